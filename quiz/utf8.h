#ifndef QUIZ_UTF8_H
#define QUIZ_UTF8_H

#include <string>

// Appends the UTF-8 form of point, one to four bytes, to text.
// REQUIRES: point is a Unicode scalar value (at most U+10FFFF, no surrogate).
inline void appendUtf8(std::string& text, char32_t point)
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

#endif  // QUIZ_UTF8_H
