/*
 * Checks apstring's substr, find and operator[] by their results and, where an allocation matters,
 * by the buffer size. Two tables of literals, one for slices and one for substring searches, each
 * run through a single parameterized body. The plain tests build what a row of literals cannot
 * hold: a buffer with spare room, a NUL in the middle of the text, and a reference kept across an
 * append.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "apclasses/apstring.h"
#include "tests/apstringtestaccess.h"

namespace {

struct SliceCase {
    int pos;
    int count;
    const char* expected;

    // GoogleTest finds this by argument-dependent lookup and prints a failing case as the call it
    // stands for.
    friend void PrintTo(const SliceCase& c, std::ostream* os)
    {
        *os << "substr(" << c.pos << ", " << c.count << ")";
    }
};

class ApstringSlice : public testing::TestWithParam<SliceCase> {};

TEST_P(ApstringSlice, OfAbcdef)
{
    const SliceCase& c = GetParam();
    const apstring source("abcdef");
    const apstring slice = source.substr(c.pos, c.count);
    EXPECT_STREQ(slice.c_str(), c.expected);
    EXPECT_EQ(slice.length(), static_cast<int>(std::strlen(c.expected)));
    // A slice is sized for its own characters plus the NUL, whatever the source's buffer holds.
    EXPECT_EQ(bufferSize(slice), slice.length() + 1);
    EXPECT_STREQ(source.c_str(), "abcdef");
    EXPECT_EQ(bufferSize(source), 7);
}

// A negative pos counts as 0 and does not shorten count: {-3, 2} gives "ab". With count INT_MAX,
// pos + count would overflow an int, so {2, INT_MAX} needs the count limited to the 4 characters
// left.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApstringSlice,
    testing::Values(SliceCase{2, 3, "cde"}, SliceCase{4, 10, "ef"}, SliceCase{0, 6, "abcdef"},
                    SliceCase{-3, 2, "ab"}, SliceCase{-3, 10, "abcdef"}, SliceCase{6, 1, ""},
                    SliceCase{100, 5, ""}, SliceCase{2, 0, ""}, SliceCase{2, -5, ""},
                    SliceCase{2, INT_MAX, "cdef"}, SliceCase{0, INT_MIN, ""},
                    SliceCase{INT_MIN, INT_MAX, "abcdef"}, SliceCase{INT_MAX, INT_MAX, ""},
                    SliceCase{5, 1, "f"}, SliceCase{2, 5, "cdef"}, SliceCase{-1, 7, "abcdef"}));

TEST(ApstringSlice, EveryResultOfAnEmptyStringIsEmpty)
{
    const apstring empty;
    // The first pair fixes the element type, which bare braces cannot do.
    for (const auto& [pos, count] : {std::pair{0, 0}, {0, 5}, {-1, 3}, {1, 1}, {0, INT_MAX}}) {
        const apstring slice = empty.substr(pos, count);
        EXPECT_EQ(slice.length(), 0);
        EXPECT_EQ(bufferSize(slice), 1);
    }
}

TEST(ApstringSlice, OfAStringWithASpareBuffer)
{
    // These 36 characters leave a 37-byte buffer, which the shorter assignment below keeps.
    apstring source("a much longer text than the one kept");
    source = "C/MAJ Quimby";
    const apstring rank = source.substr(0, 5);
    EXPECT_STREQ(rank.c_str(), "C/MAJ");
    EXPECT_EQ(bufferSize(rank), 6);
    EXPECT_STREQ(source.c_str(), "C/MAJ Quimby");
}

struct FindCase {
    const char* text;
    const char* pattern;
    int expected;

    friend void PrintTo(const FindCase& c, std::ostream* os)
    {
        *os << '"' << c.pattern << "\" in \"" << c.text << '"';
    }
};

class ApstringFind : public testing::TestWithParam<FindCase> {};

TEST_P(ApstringFind, Substring)
{
    const FindCase& c = GetParam();
    EXPECT_EQ(apstring(c.text).find(apstring(c.pattern)), c.expected);
}

// An empty pattern is found at 0, even in an empty text; of several matches the first counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApstringFind,
    testing::Values(FindCase{"abcabc", "bc", 1}, FindCase{"abcabc", "abc", 0},
                    FindCase{"abcabc", "cab", 2}, FindCase{"abcabc", "abcabc", 0},
                    FindCase{"abcabc", "abd", -1}, FindCase{"abcabc", "abcabca", -1},
                    FindCase{"abcabc", "", 0}, FindCase{"", "", 0}, FindCase{"", "a", -1},
                    FindCase{"aaaa", "aa", 0}, FindCase{"abcabc", "c", 2},
                    FindCase{"C/CPT Ashby", "Ashby", 6}));

TEST(ApstringFind, Character)
{
    const apstring text("abcabc");
    EXPECT_EQ(text.find('c'), 2);
    EXPECT_EQ(text.find('a'), 0);
    EXPECT_EQ(text.find('z'), -1);
    // The terminator is not part of the text, so searching for it finds nothing.
    EXPECT_EQ(text.find('\0'), -1);
    EXPECT_EQ(apstring().find('a'), -1);
    EXPECT_EQ(apstring().find('\0'), -1);
}

TEST(ApstringFind, NulWrittenIntoTheText)
{
    apstring text("abcabc");
    text[3] = '\0';
    EXPECT_EQ(text.length(), 6);
    // The character search covers all 6 counted characters, so it passes the NUL.
    EXPECT_EQ(text.find('\0'), 3);
    EXPECT_EQ(text.find('b'), 1);
    EXPECT_EQ(text.find('a'), 0);
    // The substring search compares up to a NUL: the text now ends at 3.
    EXPECT_EQ(text.find(apstring("bc")), 1);
    EXPECT_EQ(text.find(apstring("abc")), 0);
    // Before the NUL was written, this matched at 2; its second character would now have to equal
    // the NUL at 3.
    EXPECT_EQ(text.find(apstring("cab")), -1);
}

TEST(ApstringCharacterAccess, ReadsAndWritesInRange)
{
    apstring text("abc");
    const apstring& view = text;
    EXPECT_EQ(view[0], 'a');
    EXPECT_EQ(view[2], 'c');
    EXPECT_EQ(text[1], 'b');

    const int sizeBefore = bufferSize(text);
    text[1] = 'x';
    EXPECT_STREQ(text.c_str(), "axc");
    EXPECT_EQ(text.length(), 3);
    EXPECT_EQ(bufferSize(text), sizeBefore);
}

TEST(ApstringCharacterAccess, ReferenceStaysUsableWhileTheBufferLives)
{
    // A 9-byte buffer: "abcd" needs 5, so the reference taken below is not left dangling by the
    // append.
    apstring text = apstring("abcdefgh");
    text = "abc";
    char& first = text[0];
    text += 'd';  // fits in the spare buffer: no reallocation
    first = 'z';
    EXPECT_STREQ(text.c_str(), "zbcd");
}

}  // namespace
