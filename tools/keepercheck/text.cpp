/*
 * Decodes and encodes UTF-8 and formats code points and texts for messages. decodeUtf8 gives the
 * whole text or nothing, so one malformed sequence loses all its points.
 */
#include "tools/keepercheck/text.h"

#include <cstdio>

#include "quiz/utf8.h"

std::optional<std::u32string> decodeUtf8(std::string_view text)
{
    std::u32string points;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at++]);
        int following = 0;
        char32_t point = lead;
        // The smallest point that needs this many bytes; a smaller one was written too long and is
        // refused below.
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            following = 1;
            point = lead & 0x1FU;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            following = 2;
            point = lead & 0x0FU;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            following = 3;
            point = lead & 0x07U;
            least = 0x10000;
        } else if (lead >= 0x80) {
            return std::nullopt;
        }
        // For ü, bytes C3 BC, the lead leaves 3, and 3 * 64 + 0x3C gives 252, U+00FC. The end is
        // tested before the byte is read, so a sequence cut short is refused.
        for (; following > 0; --following, ++at) {
            if (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U) {
                return std::nullopt;
            }
            point = (point << 6U) | (static_cast<unsigned char>(text[at]) & 0x3FU);
        }
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return std::nullopt;
        }
        points.push_back(point);
    }
    return points;
}

std::string encodeUtf8(char32_t point)
{
    std::string bytes;
    appendUtf8(bytes, point);
    return bytes;
}

bool looksLikeUtf16(std::string_view text)
{
    // Without a mark, exactly one zero among the first two bytes is the sign, as in 41 00 for "A".
    return text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF" ||
           (text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0'));
}

std::string codePointName(char32_t point)
{
    char name[16];
    (void)std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
    return name;
}

std::string quoted(std::string_view text)
{
    std::string shown = "\"";
    shown += text;
    shown += '"';
    return shown;
}
