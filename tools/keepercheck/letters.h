#ifndef TOOLS_KEEPERCHECK_LETTERS_H
#define TOOLS_KEEPERCHECK_LETTERS_H

#include <string>

// What the keeper's texts may hold, by code point.
//
// The letters of a surname are those that a cadet types as one key, or one
// key and an accent: every letter of Basic Latin, the Latin-1 Supplement,
// Latin Extended-A, Latin Extended-B and Latin Extended Additional that
// Unicode 14.0 gives a case (general category Lu, a capital, or Ll, a small
// letter), except the compatibility forms that stand for two letters or for
// a letter and a mark (ĳ, ǆ, ŀ, ŉ, ſ, ẚ). The letter table in letters.cpp
// lists them, and a test compares it with the machine's Unicode data.

enum class letterkind { none, capital, small };

// The kind of the code point among the letters of a surname: none for every
// other code point.
letterkind letterKind(char32_t point);

// Whether the code point is a combining mark: an accent stored apart from its
// letter, which looks right on a screen but no cadet types.
bool isCombiningMark(char32_t point);

// What the code point is when it looks like a blank or like nothing at all
// ("a no-break space", "an invisible character"), or empty.
std::string blankLookalike(char32_t point);

// Whether the code point is one of those that look like nothing at all.
bool isInvisible(char32_t point);

// The script of a letter-like code point outside the letters of a surname
// ("a Cyrillic letter"), for a message that tells the keeper to retype it;
// empty for every other code point.
std::string otherScript(char32_t point);

// Writes the letter table, one code point a line, "U+0041 capital", for the
// test against Unicode data.
void writeLetterTable();

// Writes the code points that look like a blank, those that look like
// nothing and the combining marks, one a line, "U+00A0 space", "U+00AD
// invisible", "U+0300 combining", for the same test.
void writeMarkTable();

#endif  // TOOLS_KEEPERCHECK_LETTERS_H
