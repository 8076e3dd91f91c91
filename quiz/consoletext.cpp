#include "quiz/consoletext.h"

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr char16_t CTRL_Z = 0x1A;

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Appends the UTF-8 form of point, one to four bytes, to text.
// REQUIRES: point is a Unicode scalar value (at most U+10FFFF, no surrogate).
void appendUtf8(std::string& text, char32_t point)
{
    const auto byte = [&text](char32_t value) { text.push_back(static_cast<char>(value)); };
    if (point < 0x80) {
        byte(point);
    } else if (point < 0x800) {
        byte(0xC0 | (point >> 6U));
        byte(0x80 | (point & 0x3FU));
    } else if (point < 0x10000) {
        byte(0xE0 | (point >> 12U));
        byte(0x80 | ((point >> 6U) & 0x3FU));
        byte(0x80 | (point & 0x3FU));
    } else {
        byte(0xF0 | (point >> 18U));
        byte(0x80 | ((point >> 12U) & 0x3FU));
        byte(0x80 | ((point >> 6U) & 0x3FU));
        byte(0x80 | (point & 0x3FU));
    }
}

void appendUtf16(std::u16string& text, char32_t point)
{
    if (point < 0x10000) {
        text.push_back(static_cast<char16_t>(point));
    } else {
        text.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10U)));
        text.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FFU)));
    }
}

// The number of bytes of the UTF-8 sequence that lead begins, or 0 when it
// begins none.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Whether the byte at position at (1 to 3) of the sequence, whose first
// byte is its lead, can stand there: a continuation byte, in the narrower
// range that the second byte has after E0, ED, F0 and F4, so that no
// overlong form, surrogate or value beyond U+10FFFF is taken.
bool continues(std::string_view sequence, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(sequence[0]);
    const auto byte = static_cast<unsigned char>(sequence[at]);
    unsigned char least = 0x80;
    unsigned char most = 0xBF;
    if (at == 1) {
        least = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : least;
        most = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : most;
    }
    return byte >= least && byte <= most;
}

}  // namespace

std::string consoleinput::take(std::u16string_view units)
{
    std::string text;
    for (const char16_t unit : units) {
        if (heldSurrogate_ != 0) {
            const char16_t high = heldSurrogate_;
            heldSurrogate_ = 0;
            if (isLowSurrogate(unit)) {
                appendUtf8(text, 0x10000U + ((char32_t{high} - 0xD800U) << 10U) +
                                     (char32_t{unit} - 0xDC00U));
                continue;
            }
            appendUtf8(text, REPLACEMENT);
        }
        if (heldCr_) {
            heldCr_ = false;
            if (unit != u'\n') {
                text.push_back('\r');
            }
        }
        if (unit == CTRL_Z) {
            ended_ = true;
            return text;
        }
        if (unit == u'\r') {
            heldCr_ = true;
        } else if (isHighSurrogate(unit)) {
            heldSurrogate_ = unit;
        } else {
            appendUtf8(text, isLowSurrogate(unit) ? REPLACEMENT : unit);
        }
    }
    return text;
}

std::string consoleinput::finish()
{
    std::string text;
    if (heldSurrogate_ != 0) {
        appendUtf8(text, REPLACEMENT);
    }
    if (heldCr_) {
        text.push_back('\r');
    }
    heldSurrogate_ = 0;
    heldCr_ = false;
    return text;
}

std::u16string consoleoutput::take(std::string_view bytes)
{
    std::u16string units;
    const std::string text = held_ + std::string(bytes);
    held_.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = sequenceLength(lead);
        // The bytes from at that belong to the sequence, as far as they go.
        std::size_t whole = length == 0 ? 0 : 1;
        while (whole > 0 && whole < length && at + whole < text.size() &&
               continues(std::string_view(text).substr(at), whole)) {
            ++whole;
        }
        if (whole < length && at + whole == text.size()) {
            held_ = text.substr(at);  // completed, or not, by the next piece
            break;
        }
        if (whole == 0 || whole < length) {
            units.push_back(static_cast<char16_t>(REPLACEMENT));
            at += whole == 0 ? 1 : whole;
            continue;
        }
        char32_t point = length == 1 ? lead : lead & (0x7FU >> length);
        for (std::size_t i = 1; i < length; ++i) {
            point = (point << 6U) | (static_cast<unsigned char>(text[at + i]) & 0x3FU);
        }
        if (point == U'\n') {
            units.push_back(u'\r');
        }
        appendUtf16(units, point);
        at += length;
    }
    return units;
}
