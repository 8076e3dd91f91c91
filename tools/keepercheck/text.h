#ifndef TOOLS_KEEPERCHECK_TEXT_H
#define TOOLS_KEEPERCHECK_TEXT_H

#include <optional>
#include <string>
#include <string_view>

// UTF-8 as the keeper's files hold it: decoding, encoding, naming.

// The code points of the UTF-8 text, or nothing when it is not valid UTF-8:
// a stray or overlong sequence, a surrogate, or a value beyond U+10FFFF.
std::optional<std::u32string> decodeUtf8(std::string_view text);

// The UTF-8 form of the code point. REQUIRES: point is a Unicode scalar value.
std::string encodeUtf8(char32_t point);

// Whether the text is UTF-16, as Notepad's "Unicode" saves it: it begins with
// UTF-16's byte-order mark, or has a NUL byte in one of its first two bytes
// only, as an ASCII character in UTF-16 does.
bool looksLikeUtf16(std::string_view text);

// The text in double quotes, as messages show a text of the keeper's.
std::string quoted(std::string_view text);

// The code point as Unicode names it, "U+" and at least four hex digits.
std::string codePointName(char32_t point);

#endif  // TOOLS_KEEPERCHECK_TEXT_H
