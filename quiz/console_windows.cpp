// The Windows console, the one part of the quiz that uses the Windows API.

#include <windows.h>

#include <iostream>
#include <streambuf>
#include <string>

#include "quiz/console.h"
#include "quiz/consoletext.h"

namespace {

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Reads the console in UTF-16 and hands the quiz UTF-8. The end of input is
// a Ctrl-Z, or a read that fails or gives nothing.
class consolereader : public std::streambuf {
public:
    explicit consolereader(HANDLE handle) : handle_(handle) {}

protected:
    int_type underflow() override
    {
        while (gptr() == egptr()) {
            if (conversion_.ended()) {
                return traits_type::eof();
            }
            wchar_t units[4096];
            DWORD read = 0;
            if (ReadConsoleW(handle_, units, 4096, &read, nullptr) == 0 || read == 0) {
                text_ = conversion_.finish();
                setg(text_.data(), text_.data(), text_.data() + text_.size());
                return text_.empty() ? traits_type::eof() : traits_type::to_int_type(text_[0]);
            }
            text_ = conversion_.take(
                std::u16string_view(reinterpret_cast<const char16_t*>(units), read));
            setg(text_.data(), text_.data(), text_.data() + text_.size());
        }
        return traits_type::to_int_type(*gptr());
    }

private:
    HANDLE handle_;
    consoleinput conversion_;
    std::string text_;
};

// Writes the quiz's UTF-8 to the console in UTF-16, at each flush and
// whenever its buffer is full.
class consolewriter : public std::streambuf {
public:
    explicit consolewriter(HANDLE handle) : handle_(handle)
    {
        setp(buffer_, buffer_ + sizeof buffer_);
    }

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
        const std::u16string units =
            conversion_.take(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
        setp(buffer_, buffer_ + sizeof buffer_);
        for (std::size_t done = 0; done < units.size();) {
            DWORD written = 0;
            if (WriteConsoleW(handle_, units.data() + done, static_cast<DWORD>(units.size() - done),
                              &written, nullptr) == 0 ||
                written == 0) {
                return false;
            }
            done += written;
        }
        return true;
    }

    HANDLE handle_;
    consoleoutput conversion_;
    char buffer_[1024];
};

// The streams that are consoles, switched for the life of the program. At
// its end they are flushed and handed back their own buffers, which the
// standard library flushes last.
class consolestreams {
public:
    consolestreams()
        : in_(GetStdHandle(STD_INPUT_HANDLE)),
          out_(GetStdHandle(STD_OUTPUT_HANDLE)),
          err_(GetStdHandle(STD_ERROR_HANDLE))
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
