// The Windows console, the one part of the quiz that uses the Windows API.

#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <iostream>

#include "quiz/console.h"
#include "quiz/consolebuffer.h"

namespace {

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// The console's own calls, in the form that its stream buffers take.
bool readConsole(void* console, char16_t* units, std::size_t count, std::size_t& read)
{
    DWORD done = 0;
    const bool ok = ReadConsoleW(console, units, static_cast<DWORD>(count), &done, nullptr) != 0;
    read = done;
    return ok;
}

// A write that fails sets errno as the C runtime's own writes do, so that
// the quiz's report of a failed write gives a reason here too.
bool writeConsole(void* console, const char16_t* units, std::size_t count, std::size_t& written)
{
    DWORD done = 0;
    const bool ok = WriteConsoleW(console, units, static_cast<DWORD>(count), &done, nullptr) != 0;
    written = done;
    if (!ok || done == 0) {
        errno = EIO;
    }
    return ok;
}

// The streams that are consoles, switched for the life of the program. At
// its end they are flushed and handed back their own buffers, which the
// standard library flushes last.
class consolestreams {
public:
    consolestreams()
        : in_(GetStdHandle(STD_INPUT_HANDLE), readConsole),
          out_(GetStdHandle(STD_OUTPUT_HANDLE), writeConsole),
          err_(GetStdHandle(STD_ERROR_HANDLE), writeConsole)
    {
        if (isConsole(GetStdHandle(STD_INPUT_HANDLE))) {
            ownIn_ = std::cin.rdbuf(&in_);
        }
        if (isConsole(GetStdHandle(STD_OUTPUT_HANDLE))) {
            ownOut_ = std::cout.rdbuf(&out_);
        }
        if (isConsole(GetStdHandle(STD_ERROR_HANDLE))) {
            ownErr_ = std::cerr.rdbuf(&err_);
        }
    }
    consolestreams(const consolestreams&) = delete;
    consolestreams& operator=(const consolestreams&) = delete;
    ~consolestreams()
    {
        std::cout.flush();
        std::cerr.flush();
        if (ownIn_ != nullptr) {
            std::cin.rdbuf(ownIn_);
        }
        if (ownOut_ != nullptr) {
            std::cout.rdbuf(ownOut_);
        }
        if (ownErr_ != nullptr) {
            std::cerr.rdbuf(ownErr_);
        }
    }

private:
    consolereader in_;
    consolewriter out_;
    consolewriter err_;
    std::streambuf* ownIn_ = nullptr;
    std::streambuf* ownOut_ = nullptr;
    std::streambuf* ownErr_ = nullptr;
};

}  // namespace

void attachConsole() { static consolestreams streams; }
