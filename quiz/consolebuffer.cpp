/*
 * Moves text between the quiz's UTF-8 streams and the console's UTF-16 calls, a buffer at a time;
 * each direction's converter keeps a character split between two buffers until the rest arrives.
 */
#include "quiz/consolebuffer.h"

#include <string_view>

consolereader::int_type consolereader::underflow()
{
    // A read may convert to no bytes, as when it gives only a CR, which is held back; reading
    // again keeps that from passing for the end of input.
    while (gptr() == egptr()) {
        if (conversion_.ended()) {
            return traits_type::eof();
        }
        char16_t units[4096];
        std::size_t read = 0;
        if (!read_(console_, units, sizeof units / sizeof units[0], read) || read == 0) {
            text_ = conversion_.finish();
            setg(text_.data(), text_.data(), text_.data() + text_.size());
            return text_.empty() ? traits_type::eof() : traits_type::to_int_type(text_[0]);
        }
        text_ = conversion_.take(std::u16string_view(units, read));
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }
    return traits_type::to_int_type(*gptr());
}

consolewriter::consolewriter(void* console, consolewrite write) : console_(console), write_(write)
{
    setp(buffer_, buffer_ + sizeof buffer_);
}

consolewriter::int_type consolewriter::overflow(int_type ch)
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

int consolewriter::sync() { return writeOut() ? 0 : -1; }

bool consolewriter::writeOut()
{
    const std::u16string units =
        conversion_.take(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
    // Emptied before writing, so a failed write drops the text instead of repeating it at the next
    // flush.
    setp(buffer_, buffer_ + sizeof buffer_);
    for (std::size_t done = 0; done < units.size();) {
        std::size_t written = 0;
        // A call may take only part: 4 of 10 units written leaves 6 for the next. Without the zero
        // test, the loop could spin forever.
        if (!write_(console_, units.data() + done, units.size() - done, written) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}
