#include "tools/keepercheck/letters.h"

#include <algorithm>
#include <iostream>
#include <iterator>

#include "tools/keepercheck/text.h"

namespace {

// A run of consecutive code points: all capitals, all small letters, or
// capital and small in turn (the pairs of Latin Extended-A), beginning with
// the one named.
enum class run { capitals, smalls, capitalFirst, smallFirst };

struct letterrun {
    char32_t first;
    char32_t last;
    run kind;
};

// The letters of a surname (Unicode 14.0), in order.
constexpr letterrun LETTERS[] = {
    {0x0041, 0x005A, run::capitals},      // A to Z
    {0x0061, 0x007A, run::smalls},        // a to z
    {0x00C0, 0x00D6, run::capitals},      // À to Ö
    {0x00D8, 0x00DE, run::capitals},      // Ø to Þ
    {0x00DF, 0x00F6, run::smalls},        // ß to ö
    {0x00F8, 0x00FF, run::smalls},        // ø to ÿ
    {0x0100, 0x0131, run::capitalFirst},  // Ā to ı
    {0x0134, 0x0137, run::capitalFirst},  // Ĵ to ķ
    {0x0138, 0x013E, run::smallFirst},    // ĸ to ľ
    {0x0141, 0x0148, run::capitalFirst},  // Ł to ň
    {0x014A, 0x0178, run::capitalFirst},  // Ŋ to Ÿ
    {0x0179, 0x017E, run::capitalFirst},  // Ź to ž
    {0x0180, 0x0180, run::smalls},        // ƀ
    {0x0181, 0x0182, run::capitals},      // Ɓ to Ƃ
    {0x0183, 0x0186, run::smallFirst},    // ƃ to Ɔ
    {0x0187, 0x0189, run::capitalFirst},  // Ƈ to Ɖ
    {0x018A, 0x018B, run::capitals},      // Ɗ to Ƌ
    {0x018C, 0x018D, run::smalls},        // ƌ to ƍ
    {0x018E, 0x0191, run::capitals},      // Ǝ to Ƒ
    {0x0192, 0x0192, run::smalls},        // ƒ
    {0x0193, 0x0194, run::capitals},      // Ɠ to Ɣ
    {0x0195, 0x0195, run::smalls},        // ƕ
    {0x0196, 0x0198, run::capitals},      // Ɩ to Ƙ
    {0x0199, 0x019B, run::smalls},        // ƙ to ƛ
    {0x019C, 0x019D, run::capitals},      // Ɯ to Ɲ
    {0x019E, 0x019E, run::smalls},        // ƞ
    {0x019F, 0x01A0, run::capitals},      // Ɵ to Ơ
    {0x01A1, 0x01A6, run::smallFirst},    // ơ to Ʀ
    {0x01A7, 0x01AA, run::capitalFirst},  // Ƨ to ƪ
    {0x01AB, 0x01AE, run::smallFirst},    // ƫ to Ʈ
    {0x01AF, 0x01B1, run::capitalFirst},  // Ư to Ʊ
    {0x01B2, 0x01B3, run::capitals},      // Ʋ to Ƴ
    {0x01B4, 0x01B7, run::smallFirst},    // ƴ to Ʒ
    {0x01B8, 0x01B8, run::capitals},      // Ƹ
    {0x01B9, 0x01BA, run::smalls},        // ƹ to ƺ
    {0x01BC, 0x01BC, run::capitals},      // Ƽ
    {0x01BD, 0x01BF, run::smalls},        // ƽ to ƿ
    {0x01CD, 0x01DC, run::capitalFirst},  // Ǎ to ǜ
    {0x01DD, 0x01EF, run::smallFirst},    // ǝ to ǯ
    {0x01F0, 0x01F0, run::smalls},        // ǰ
    {0x01F4, 0x01F6, run::capitalFirst},  // Ǵ to Ƕ
    {0x01F7, 0x01F8, run::capitals},      // Ƿ to Ǹ
    {0x01F9, 0x0233, run::smallFirst},    // ǹ to ȳ
    {0x0234, 0x0239, run::smalls},        // ȴ to ȹ
    {0x023A, 0x023B, run::capitals},      // Ⱥ to Ȼ
    {0x023C, 0x023C, run::smalls},        // ȼ
    {0x023D, 0x023E, run::capitals},      // Ƚ to Ⱦ
    {0x023F, 0x0240, run::smalls},        // ȿ to ɀ
    {0x0241, 0x0243, run::capitalFirst},  // Ɂ to Ƀ
    {0x0244, 0x0246, run::capitals},      // Ʉ to Ɇ
    {0x0247, 0x024F, run::smallFirst},    // ɇ to ɏ
    {0x1E00, 0x1E95, run::capitalFirst},  // Ḁ to ẕ
    {0x1E96, 0x1E99, run::smalls},        // ẖ to ẙ
    {0x1E9B, 0x1E9D, run::smalls},        // ẛ to ẝ
    {0x1E9E, 0x1EFF, run::capitalFirst},  // ẞ to ỿ
};

struct namedrange {
    char32_t first;
    char32_t last;
    // Read through the result of find_if in nameIn, which cppcheck does not follow.
    // cppcheck-suppress unusedStructMember
    const char* name;
};

// Blocks whose letters may look like Latin ones but are of another script,
// or of a Latin kind that no keyboard types.
constexpr namedrange OTHER_SCRIPTS[] = {
    {0x0250, 0x02AF, "a phonetic letter"},       {0x0370, 0x03FF, "a Greek letter"},
    {0x0400, 0x052F, "a Cyrillic letter"},       {0x0530, 0x058F, "an Armenian letter"},
    {0x13A0, 0x13FF, "a Cherokee letter"},       {0x1C80, 0x1C8F, "a Cyrillic letter"},
    {0x1D00, 0x1DBF, "a phonetic letter"},       {0x1F00, 0x1FFF, "a Greek letter"},
    {0x2100, 0x214F, "a letter-like symbol"},    {0x2C60, 0x2C7F, "a rare Latin letter"},
    {0x2DE0, 0x2DFF, "a Cyrillic letter"},       {0xA640, 0xA69F, "a Cyrillic letter"},
    {0xA720, 0xA7FF, "a rare Latin letter"},     {0xAB30, 0xAB6F, "a rare Latin letter"},
    {0xAB70, 0xABBF, "a Cherokee letter"},       {0xFF21, 0xFF5A, "a full-width letter"},
    {0x1D400, 0x1D7FF, "a mathematical letter"},
};

// Characters that show as a blank.
constexpr namedrange SPACES[] = {
    {0x00A0, 0x00A0, "a no-break space"},  {0x1680, 0x1680, "a space character"},
    {0x2000, 0x2006, "a space character"}, {0x2007, 0x2007, "a figure space"},
    {0x2008, 0x200A, "a space character"}, {0x202F, 0x202F, "a narrow no-break space"},
    {0x205F, 0x205F, "a space character"}, {0x3000, 0x3000, "a space character"},
};

// Characters that show as nothing.
constexpr namedrange INVISIBLES[] = {
    {0x00AD, 0x00AD, "an invisible soft hyphen"}, {0x034F, 0x034F, "an invisible character"},
    {0x061C, 0x061C, "an invisible character"},   {0x180E, 0x180E, "an invisible character"},
    {0x200B, 0x200F, "an invisible character"},   {0x2028, 0x202E, "an invisible character"},
    {0x2060, 0x206F, "an invisible character"},   {0xFE00, 0xFE0F, "an invisible character"},
    {0xFEFF, 0xFEFF, "an invisible character"},
};

// Blocks of combining marks.
constexpr namedrange COMBINING_MARKS[] = {
    {0x0300, 0x036F, "combining diacritical marks"},
    {0x1AB0, 0x1AFF, "combining diacritical marks extended"},
    {0x1DC0, 0x1DFF, "combining diacritical marks supplement"},
    {0x20D0, 0x20FF, "combining diacritical marks for symbols"},
    {0xFE20, 0xFE2F, "combining half marks"},
};

template <std::size_t count>
const char* nameIn(const namedrange (&ranges)[count], char32_t point)
{
    const auto found = std::find_if(
        std::begin(ranges), std::end(ranges),
        [point](const namedrange& range) { return point >= range.first && point <= range.last; });
    return found == std::end(ranges) ? nullptr : found->name;
}

}  // namespace

letterkind letterKind(char32_t point)
{
    for (const letterrun& letters : LETTERS) {
        if (point < letters.first || point > letters.last) {
            continue;
        }
        const bool evenStep = (point - letters.first) % 2 == 0;
        switch (letters.kind) {
            case run::capitals:
                return letterkind::capital;
            case run::smalls:
                return letterkind::small;
            case run::capitalFirst:
                return evenStep ? letterkind::capital : letterkind::small;
            case run::smallFirst:
                return evenStep ? letterkind::small : letterkind::capital;
        }
    }
    return letterkind::none;
}

bool isCombiningMark(char32_t point) { return nameIn(COMBINING_MARKS, point) != nullptr; }

std::string blankLookalike(char32_t point)
{
    const char* const space = nameIn(SPACES, point);
    const char* const invisible = nameIn(INVISIBLES, point);
    return space != nullptr ? space : invisible != nullptr ? invisible : "";
}

bool isInvisible(char32_t point) { return nameIn(INVISIBLES, point) != nullptr; }

std::string otherScript(char32_t point)
{
    const char* const name = nameIn(OTHER_SCRIPTS, point);
    return name != nullptr ? name : "";
}

void writeMarkTable()
{
    const auto write = [](const auto& ranges, const char* kind) {
        for (const namedrange& range : ranges) {
            for (char32_t point = range.first; point <= range.last; ++point) {
                std::cout << codePointName(point) << ' ' << kind << '\n';
            }
        }
    };
    write(SPACES, "space");
    write(INVISIBLES, "invisible");
    write(COMBINING_MARKS, "combining");
}

void writeLetterTable()
{
    for (const letterrun& letters : LETTERS) {
        for (char32_t point = letters.first; point <= letters.last; ++point) {
            std::cout << codePointName(point) << ' '
                      << (letterKind(point) == letterkind::capital ? "capital" : "small") << '\n';
        }
    }
}
