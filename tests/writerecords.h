#ifndef TESTS_WRITERECORDS_H
#define TESTS_WRITERECORDS_H

#include <cstddef>
#include <optional>
#include <string>

// A connection that keeps each write of its writer apart, so that the tests
// see where the quiz flushes its output: a Unix socket of records
// (SOCK_SEQPACKET), one record a write. Each record carries the writer's
// credentials (SO_PASSCRED), an empty record too, which sets a write of no
// bytes apart from the end of the output, a read of no bytes without them.

// Makes the connection: ends[0] reads the records, ends[1] is the writer's;
// both close-on-exec. Nothing when it is made; else the name of the call
// that failed, with errno set.
const char* makeWriteRecords(int ends[2]);

// The next write, read from ends[0] into room of size bytes: its bytes, an
// empty text for a write of no bytes, or nothing at the end of the output or
// on an error. truncated is set when the write was longer than the room.
std::optional<std::string> readWriteRecord(int fd, char* room, std::size_t size, bool& truncated);

#endif  // TESTS_WRITERECORDS_H
