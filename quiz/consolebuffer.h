#ifndef QUIZ_CONSOLEBUFFER_H
#define QUIZ_CONSOLEBUFFER_H

#include <cstddef>
#include <streambuf>
#include <string>

#include "quiz/consoletext.h"

// The stream buffers that a Windows console stands behind: the quiz reads
// and writes UTF-8 through them, and they read and write the console in
// UTF-16 through its own calls (ReadConsoleW and WriteConsoleW, in
// quiz/console_windows.cpp), which they are given, so that a test can give
// them stand-ins. Plain C++.

// Reads count units at most into units and sets read to their number; false
// when the read fails.
using consoleread = bool (*)(void* console, char16_t* units, std::size_t count, std::size_t& read);
// Writes count units at most of units and sets written to their number;
// false when the write fails.
using consolewrite = bool (*)(void* console, const char16_t* units, std::size_t count,
                              std::size_t& written);

// Hands the quiz UTF-8 from the console. The end of input is a Ctrl-Z, or a
// read that fails or gives nothing; what was held back is handed on first.
class consolereader : public std::streambuf {
public:
    consolereader(void* console, consoleread read) : console_(console), read_(read) {}

protected:
    int_type underflow() override;

private:
    void* console_;
    consoleread read_;
    consoleinput conversion_;
    std::string text_;
};

// Writes the quiz's UTF-8 to the console in UTF-16, at each flush and
// whenever its buffer is full. A write that fails, or writes nothing, fails
// the flush (sync() gives -1) or the output of a character (overflow() gives
// the end of file), and so marks the stream bad.
class consolewriter : public std::streambuf {
public:
    consolewriter(void* console, consolewrite write);

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    bool writeOut();

    void* console_;
    consolewrite write_;
    consoleoutput conversion_;
    char buffer_[1024];
};

#endif  // QUIZ_CONSOLEBUFFER_H
