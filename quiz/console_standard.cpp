// The standard streams of every system but Windows, read and written
// straight through the descriptors with read and write: the terminal, a pipe
// or a file takes the quiz's UTF-8 bytes as they are. A descriptor that is
// non-blocking, a flag of the open file that the quiz shares with whatever
// set it, makes the quiz wait with poll until it takes or gives more, as if
// it blocked: a reader that is only slow is no failed write, and a writer
// that is only slow is no end of input.

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iostream>
#include <streambuf>

#include "quiz/console.h"

namespace {

// Whether a call that failed with the current errno is worth making again
// once the descriptor is ready for events; waits for them first.
bool waitedFor(int fd, short events)
{
    if (errno == EINTR) {
        return true;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return false;
    }
    pollfd ready{fd, events, 0};
    while (poll(&ready, 1, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Writes what the stream holds to a descriptor at each flush and whenever
// its buffer is full, in one write call when the descriptor takes it all. A
// write that fails fails the flush (sync() gives -1) or the output of a
// character (overflow() gives the end of file), errno telling why, and so
// marks the stream bad; what was held is then dropped.
class descriptorwriter : public std::streambuf {
public:
    explicit descriptorwriter(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }

protected:
    int_type overflow(int_type ch) override
    {
        if (!writeOut()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

    int sync() override { return writeOut() ? 0 : -1; }

private:
    bool writeOut()
    {
        const char* next = pbase();
        const char* const end = pptr();
        setp(buffer_, buffer_ + sizeof buffer_);
        while (next < end) {
            const ssize_t written = write(fd_, next, static_cast<std::size_t>(end - next));
            if (written > 0) {
                next += written;
            } else if (written == 0 || !waitedFor(fd_, POLLOUT)) {
                if (written == 0) {
                    errno = EIO;
                }
                return false;
            }
        }
        return true;
    }

    int fd_;
    char buffer_[8192] = {};
};

// Reads a descriptor into the stream's buffer, one read call a buffer. The
// end of input is a read of no bytes, or one that fails.
class descriptorreader : public std::streambuf {
public:
    explicit descriptorreader(int fd) : fd_(fd) {}

protected:
    int_type underflow() override
    {
        if (gptr() == egptr()) {
            ssize_t got = 0;
            while ((got = read(fd_, buffer_, sizeof buffer_)) < 0 && waitedFor(fd_, POLLIN)) {
            }
            if (got <= 0) {
                return traits_type::eof();
            }
            setg(buffer_, buffer_, buffer_ + got);
        }
        return traits_type::to_int_type(*gptr());
    }

private:
    int fd_;
    char buffer_[8192] = {};
};

// Standard input and output, switched for the life of the program. At its
// end output is flushed and both are handed back their own buffers, which
// the standard library flushes last.
class standardstreams {
public:
    standardstreams()
        : in_(STDIN_FILENO),
          out_(STDOUT_FILENO),
          ownIn_(std::cin.rdbuf(&in_)),
          ownOut_(std::cout.rdbuf(&out_))
    {
    }
    standardstreams(const standardstreams&) = delete;
    standardstreams& operator=(const standardstreams&) = delete;
    ~standardstreams()
    {
        std::cout.flush();
        std::cin.rdbuf(ownIn_);
        std::cout.rdbuf(ownOut_);
    }

private:
    descriptorreader in_;
    descriptorwriter out_;
    std::streambuf* ownIn_;
    std::streambuf* ownOut_;
};

}  // namespace

void attachConsole() { static standardstreams streams; }
