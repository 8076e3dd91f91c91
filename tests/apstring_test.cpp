/*
 * Checks how apstring is built, assigned, appended to, compared, written and read, with holds
 * comparing text, length and buffer size at once. The sizes carry the central rule: a constructed
 * or copied string gets its characters plus a NUL, and later changes replace the buffer only when
 * the new text does not fit. withBuffer and withNulInside make the two awkward starting states,
 * spare room and a NUL within the counted length. The input tests fix what happens to stream state
 * and target together at separators, at the end of input and at the limit of 1023 characters per
 * read.
 */
#include "apclasses/apstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/apstringtestaccess.h"

namespace {

// Whether str holds exactly text, with the length of text and a buffer of
// size bytes.
testing::AssertionResult holds(const apstring& str, const char* text, int size)
{
    // The expected length ends at the first NUL, so holds cannot describe a string with a NUL
    // inside; such tests check the length themselves.
    const int length = static_cast<int>(std::strlen(text));
    if (std::strcmp(str.c_str(), text) == 0 && str.length() == length && bufferSize(str) == size) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "holds \"" << str.c_str() << "\", length " << str.length()
                                       << ", buffer " << bufferSize(str) << "; expected \"" << text
                                       << "\", length " << length << ", buffer " << size;
}

// A string whose buffer is larger than its text: built from size - 1
// characters, then assigned the shorter text.
apstring withBuffer(int size, const char* text)
{
    // size must be at least 1, and text at most size - 1 characters long, or the assignment below
    // would replace the buffer and the requested size would be lost.
    apstring str(std::string(static_cast<std::size_t>(size - 1), 'x').c_str());
    str = text;
    // The spare room reaches the caller only if this return does not copy, since a copy gets an
    // exact buffer; the copy test asserts the size before it relies on it.
    return str;
}

TEST(ApstringConstruction, SizesTheBufferExactly)
{
    EXPECT_TRUE(holds(apstring(), "", 1));
    // 11 characters and the NUL make 12 bytes.
    EXPECT_TRUE(holds(apstring("C/MAJ Ashby"), "C/MAJ Ashby", 12));
    EXPECT_TRUE(holds(apstring(""), "", 1));
}

TEST(ApstringConstruction, CopyHasAnExactBufferOfItsOwn)
{
    const apstring source = withBuffer(20, "abc");
    ASSERT_TRUE(holds(source, "abc", 20));

    apstring copy(source);
    EXPECT_TRUE(holds(copy, "abc", 4));
    EXPECT_NE(copy.c_str(), source.c_str());
    // If the two shared a buffer, this write would show up in source.
    copy = "xyz";
    EXPECT_TRUE(holds(source, "abc", 20));
}

TEST(ApstringAssignment, ReusesTheBufferWhenTheTextFitsAndNeverShrinks)
{
    apstring str = withBuffer(10, "");
    str = "abc";
    EXPECT_TRUE(holds(str, "abc", 10));
    // Kept because a new buffer of the same size would pass the size check; only the address tells
    // the two apart.
    const char* const buffer = str.c_str();
    str = "ninechars";  // exactly fills the buffer with its NUL
    EXPECT_TRUE(holds(str, "ninechars", 10));
    EXPECT_EQ(str.c_str(), buffer) << "the buffer was replaced";
    // 20 characters need 21 bytes. Assignment grows to exactly that, without the extra room that
    // appending single characters gets.
    str = "twenty characters!!!";
    EXPECT_TRUE(holds(str, "twenty characters!!!", 21));
    str = "fifth";
    EXPECT_TRUE(holds(str, "fifth", 21));

    // Assignment from another string follows the same rule.
    str = apstring("a longer text than twenty-one");
    EXPECT_TRUE(holds(str, "a longer text than twenty-one", 30));
    str = apstring("short");
    EXPECT_TRUE(holds(str, "short", 30));
}

TEST(ApstringAssignment, SelfAssignmentChangesNothing)
{
    apstring str = withBuffer(10, "abc");
    const char* const buffer = str.c_str();
    // The alias makes a self-assignment without spelling out str = str, which some compilers warn
    // about.
    const apstring& same = str;
    str = same;
    EXPECT_TRUE(holds(str, "abc", 10));
    EXPECT_EQ(str.c_str(), buffer);
}

TEST(ApstringAssignment, FromTextInsideItsOwnBuffer)
{
    apstring str("Regimental CO");
    // Index 11 is the "C" of "CO", so the source lies in the very buffer being written. The result
    // fits, and the buffer stays at 13 + 1 = 14 bytes.
    str = str.c_str() + 11;
    EXPECT_TRUE(holds(str, "CO", 14));

    // The text from one character on overlaps its destination over all but
    // one byte: a copy that is only right for disjoint ranges is caught here,
    // by its result or by the sanitizers.
    const std::string text = "Regimental Information Systems Officer, C/CPT Forsythe";
    apstring overlapping(text.c_str());
    overlapping = overlapping.c_str() + 1;
    EXPECT_TRUE(holds(overlapping, text.substr(1).c_str(), static_cast<int>(text.size()) + 1));
}

TEST(ApstringAssignment, OneCharacter)
{
    apstring empty;
    // One character needs 2 bytes and the empty string has 1, so the buffer grows, to exactly 2;
    // appending the same character would give 4.
    empty = 'x';
    EXPECT_TRUE(holds(empty, "x", 2));

    apstring longer("longer");
    longer = 'y';
    EXPECT_TRUE(holds(longer, "y", 7));

    // A NUL counts in the length; the text ends at it.
    apstring nul;
    nul = '\0';
    EXPECT_EQ(nul.length(), 1);
    EXPECT_STREQ(nul.c_str(), "");
}

// A source whose length counts a NUL written into its text: "ab", NUL, "d".
apstring withNulInside()
{
    apstring str("abcd");
    // Writing through operator[] changes the byte but not the length, which stays 4.
    str[2] = '\0';
    return str;
}

// Each operation on a string whose buffer is larger than its text and full of
// other bytes: the byte at the new length must be the NUL, also where the copy
// of a source's text stops at a NUL inside it and leaves bytes unwritten.
struct TerminatorCase {
    const char* name;
    // Must leave at most 31 characters in its target, or the test's check for a reused 32-byte
    // buffer fails.
    std::function<void(apstring&)> change;

    friend void PrintTo(const TerminatorCase& c, std::ostream* os) { *os << c.name; }
};

class ApstringTerminator : public testing::TestWithParam<TerminatorCase> {};

TEST_P(ApstringTerminator, NulAtTheLengthInAReusedBuffer)
{
    // The '#' bytes are what makes a forgotten terminator visible: the byte at the new length
    // would still be '#'.
    apstring target(std::string(31, '#').c_str());
    GetParam().change(target);
    // Stops the test here if the length lies outside the buffer, because the last check reads the
    // byte at that index.
    ASSERT_LT(target.length(), bufferSize(target));
    EXPECT_EQ(bufferSize(target), 32) << "the buffer was not reused";
    EXPECT_EQ(target.c_str()[target.length()], '\0') << "length " << target.length();
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ApstringTerminator,
    testing::Values(TerminatorCase{"assign_string", [](apstring& s) { s = apstring("short"); }},
                    TerminatorCase{"assign_string_with_nul",
                                   [](apstring& s) { s = withNulInside(); }},
                    TerminatorCase{"assign_text", [](apstring& s) { s = "short"; }},
                    TerminatorCase{"assign_character", [](apstring& s) { s = 'x'; }},
                    TerminatorCase{"assign_nul_character", [](apstring& s) { s = '\0'; }},
                    TerminatorCase{"append_string_with_nul",
                                   [](apstring& s) {
                                       s = "ab";
                                       // The source counts 4 characters but its C text ends after
                                       // 2, so copying the text alone does not reach the place
                                       // where the new terminator belongs.
                                       s += withNulInside();
                                   }},
                    TerminatorCase{"append_character",
                                   [](apstring& s) {
                                       s = "ab";
                                       s += 'c';
                                   }},
                    TerminatorCase{"read_word",
                                   [](apstring& s) {
                                       std::istringstream in("word rest");
                                       in >> s;
                                   }},
                    TerminatorCase{"read_line", [](apstring& s) {
                                       std::istringstream in("a line\nrest");
                                       getline(in, s);
                                   }}));

TEST(ApstringTerminator, NulAtTheLengthOfCopiesAndSlicesOfATextWithANul)
{
    const apstring source = withNulInside();
    // These results have buffers of their own instead of a reused one. The NUL looked for is the
    // one at length(), beyond the one inside the text.
    for (const apstring& made :
         {apstring(source), source.substr(0, 4), source + 'e', 'z' + source, source + source}) {
        EXPECT_EQ(made.c_str()[made.length()], '\0') << "length " << made.length();
    }
}

// A growth comes when the new length plus its NUL no longer fits, and doubles the bytes then
// needed. A 4-byte buffer holds 3 characters; the fourth needs 5 bytes and gets 2 * 5 = 10. The
// tenth needs 11 and gets 22.
TEST(ApstringAppend, OneCharacterAtATimeGrowsGeometrically)
{
    // (length reached, buffer size after that append) at each growth.
    const std::vector<std::pair<int, int>> growths = {
        {1, 4}, {4, 10}, {10, 22}, {22, 46}, {46, 94}};
    apstring str;
    std::string expected;
    int previousSize = bufferSize(str);
    std::vector<std::pair<int, int>> seen;
    // 60 appends pass the growth at length 46 and stop short of the next one, which would come at
    // 94.
    for (int i = 0; i < 60; ++i) {
        const char ch = static_cast<char>('a' + i % 26);
        str += ch;
        expected += ch;
        // Compared after the append, so the recorded length already includes the character that
        // caused the growth.
        if (bufferSize(str) != previousSize) {
            seen.emplace_back(str.length(), bufferSize(str));
            previousSize = bufferSize(str);
        }
    }
    EXPECT_EQ(seen, growths);
    EXPECT_TRUE(holds(str, expected.c_str(), 94));
}

TEST(ApstringAppend, LongerTextsGrowExactlyAndShortStringsLikeCharacters)
{
    apstring two;
    // Two characters grow the buffer to the 3 bytes needed. The single character below needs 2 and
    // gets 4, as if appended as a char.
    two += apstring("ab");
    EXPECT_TRUE(holds(two, "ab", 3));

    apstring one;
    one += apstring("a");
    EXPECT_TRUE(holds(one, "a", 4));

    apstring room = withBuffer(10, "abc");
    // 3 + 4 characters and the NUL take 8 of the 10 bytes, so nothing grows.
    room += apstring("defg");
    EXPECT_TRUE(holds(room, "abcdefg", 10));
}

TEST(ApstringAppend, EmptyStringChangesNothing)
{
    apstring str("abc");
    const char* const buffer = str.c_str();
    // The buffer is already full with 3 characters and the NUL; adding nothing must not count as
    // needing more room.
    str += apstring();
    EXPECT_TRUE(holds(str, "abc", 4));
    EXPECT_EQ(str.c_str(), buffer);
}

TEST(ApstringAppend, ToItself)
{
    apstring str("ab");
    // Source and target are one object, so the old text must still be readable while the string
    // grows: 4 characters and the NUL give 5 bytes.
    str += str;
    EXPECT_TRUE(holds(str, "abab", 5));

    apstring one("z");
    // A one-character source follows the doubling rule here too: "zz" needs 3 bytes and gets 6.
    one += one;
    EXPECT_TRUE(holds(one, "zz", 6));
}

TEST(ApstringConcatenation, KeepsOperandOrderAndLeavesOperandsAlone)
{
    const apstring rank("C/CPT");
    const apstring surname("Ashby");
    // The sizes are those of an exact copy of the left operand with the right one appended. The
    // middle result's spare room is not passed on, so this ends at 11 + 1 = 12.
    EXPECT_TRUE(holds(rank + ' ' + surname, "C/CPT Ashby", 12));
    EXPECT_TRUE(holds('>' + rank, ">C/CPT", 7));
    // Appending a char to a full 6-byte copy needs 7 bytes and doubles them to 14, whereas the
    // line above appends a longer string and stays exact.
    EXPECT_TRUE(holds(rank + '<', "C/CPT<", 14));
    EXPECT_TRUE(holds(rank + surname, "C/CPTAshby", 11));
    EXPECT_TRUE(holds(apstring() + apstring(), "", 1));
    EXPECT_TRUE(holds(rank, "C/CPT", 6));
    EXPECT_TRUE(holds(surname, "Ashby", 6));
}

struct OrderCase {
    const char* lhs;
    const char* rhs;
    int order;  // below 0, 0 or above 0, as lhs sorts before, with or after rhs

    friend void PrintTo(const OrderCase& c, std::ostream* os)
    {
        *os << '"' << c.lhs << "\" vs \"" << c.rhs << '"';
    }
};

class ApstringComparison : public testing::TestWithParam<OrderCase> {};

// Checking all six operators on each pair catches one that disagrees with the others, for instance
// <= being false for equal texts.
TEST_P(ApstringComparison, AllSixOperatorsAgreeWithTheOrder)
{
    const OrderCase& c = GetParam();
    const apstring lhs(c.lhs);
    const apstring rhs(c.rhs);
    EXPECT_EQ(lhs == rhs, c.order == 0);
    EXPECT_EQ(lhs != rhs, c.order != 0);
    EXPECT_EQ(lhs < rhs, c.order < 0);
    EXPECT_EQ(lhs <= rhs, c.order <= 0);
    EXPECT_EQ(lhs > rhs, c.order > 0);
    EXPECT_EQ(lhs >= rhs, c.order >= 0);
}

// Bytes compare as unsigned values: "\xC3" sorts after "z" (0x7A), though as a signed char it
// would be negative and sort before it. Capitals precede small letters, so "Zebra" comes before
// "apple", and a text precedes any longer one that it begins.
INSTANTIATE_TEST_SUITE_P(Texts, ApstringComparison,
                         testing::Values(OrderCase{"abc", "abd", -1}, OrderCase{"ab", "abc", -1},
                                         OrderCase{"Zebra", "apple", -1},
                                         OrderCase{"\xC3\xA9", "z", 1}, OrderCase{"z", "\x80", -1},
                                         OrderCase{"abc", "abc", 0}, OrderCase{"", "", 0},
                                         OrderCase{"", "a", -1}, OrderCase{"C/CPT", "CPT", -1},
                                         OrderCase{"exit", "Exit", 1}));

TEST(ApstringComparison, TextConvertsImplicitly)
{
    const apstring word("exit");
    EXPECT_TRUE(word == "exit");
    EXPECT_TRUE(word != "exit.");
    // The literal must convert on the left side as well; 'E' sorts before 'e'.
    EXPECT_TRUE("EXIT" < word);
}

TEST(ApstringOutput, WritesTheTextAsItIs)
{
    std::ostringstream out;
    // The trailing blank must survive, and the empty string must add nothing before the bar.
    out << apstring("Professor of Naval Science ") << apstring() << '|';
    EXPECT_EQ(out.str(), "Professor of Naval Science |");
}

TEST(ApstringWordInput, SkipsSeparatorsAndLeavesTheOneAfterTheWord)
{
    std::istringstream in("  alpha   beta\n");
    apstring word;
    ASSERT_TRUE(in >> word);
    EXPECT_STREQ(word.c_str(), "alpha");
    EXPECT_EQ(in.peek(), ' ');
    ASSERT_TRUE(in >> word);
    EXPECT_STREQ(word.c_str(), "beta");
    EXPECT_EQ(in.peek(), '\n');

    // The leading run holds all six standard white-space characters. A carriage return also ends a
    // word, so input with CRLF line ends does not leave one stuck to the answer.
    std::istringstream every(" \t\n\r\v\fC/COL\r\n");
    ASSERT_TRUE(every >> word);
    EXPECT_STREQ(word.c_str(), "C/COL");
    EXPECT_EQ(every.peek(), '\r');
}

TEST(ApstringWordInput, WordAtTheEndOfInput)
{
    std::istringstream in("last");
    apstring word;
    in >> word;
    EXPECT_STREQ(word.c_str(), "last");
    // Reaching the end while reading a word sets eof but not fail, so a last word without a
    // newline still counts as read.
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.fail());
}

TEST(ApstringWordInput, NoWordLeftFailsAndKeepsTheTarget)
{
    // Only separators: the read uses up the input, finds no word, and must report that without
    // clearing the target.
    std::istringstream in(" \n\t ");
    apstring word("kept");
    in >> word;
    EXPECT_TRUE(in.fail());
    EXPECT_TRUE(in.eof());
    EXPECT_STREQ(word.c_str(), "kept");

    // A failed stream gives nothing more, even with words left in it.
    std::istringstream failed("word");
    failed.setstate(std::ios_base::failbit);
    failed >> word;
    EXPECT_TRUE(failed.fail());
    EXPECT_STREQ(word.c_str(), "kept");
}

TEST(ApstringWordInput, LongWordsArriveInPiecesOfAtMost1023)
{
    // The word fills one piece exactly. The next read must go on to "next" and not return an empty
    // remainder.
    const std::string exact(1023, 'e');
    std::istringstream one(exact + " next");
    apstring word;
    ASSERT_TRUE(one >> word);
    EXPECT_EQ(word.c_str(), exact);
    ASSERT_TRUE(one >> word);
    EXPECT_STREQ(word.c_str(), "next");

    std::string huge;
    for (int i = 0; i < 5000; ++i) {
        huge += static_cast<char>('a' + i % 26);
    }
    std::istringstream in(huge + "\nafter");
    std::string rebuilt;
    std::vector<int> lengths;
    // The final read hits the end of input but still succeeds, so it is the comparison with
    // "after" that ends the loop.
    while (in >> word && word != "after") {
        lengths.push_back(word.length());
        rebuilt += word.c_str();
    }
    // 4 * 1023 + 908 = 5000: a piece that is cut off leaves its rest in the stream, and no
    // character is lost or repeated.
    EXPECT_EQ(lengths, (std::vector<int>{1023, 1023, 1023, 1023, 908}));
    EXPECT_EQ(rebuilt, huge);
    EXPECT_STREQ(word.c_str(), "after");
}

TEST(ApstringWordInput, ReusesTheBufferOfALongerWord)
{
    std::istringstream in("C/CSGM Pemberton MAJ");
    apstring word = withBuffer(32, "");
    in >> word >> word;
    EXPECT_STREQ(word.c_str(), "Pemberton");
    in >> word;
    EXPECT_STREQ(word.c_str(), "MAJ");
    // The longest word read has 9 characters, so 32 bytes suffice throughout.
    EXPECT_EQ(bufferSize(word), 32);
}

TEST(ApstringLineInput, LinesAndTheEndOfInput)
{
    std::istringstream in("first line\n\nsecond");
    apstring line;
    ASSERT_TRUE(getline(in, line));
    EXPECT_STREQ(line.c_str(), "first line");
    // Two newlines in a row make an empty line, which is a successful read and not the end of
    // input.
    ASSERT_TRUE(getline(in, line));
    EXPECT_STREQ(line.c_str(), "");
    getline(in, line);
    EXPECT_STREQ(line.c_str(), "second");
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.fail());
    // With nothing left, the read fails and empties the target, unlike word input, which keeps the
    // old text.
    getline(in, line);
    EXPECT_STREQ(line.c_str(), "");
    EXPECT_TRUE(in.fail());
}

TEST(ApstringLineInput, LeadingBlanksAreKept)
{
    std::istringstream in("  two blanks\n");
    apstring line;
    // Unlike >>, a line read skips no white space first.
    getline(in, line);
    EXPECT_STREQ(line.c_str(), "  two blanks");
}

TEST(ApstringLineInput, FailedStreamGivesEmptyText)
{
    std::istringstream in("unread\n");
    in.setstate(std::ios_base::failbit);
    apstring line("old");
    // Even when nothing can be read, the old text goes, so a caller that ignores the stream state
    // does not see the previous line again.
    getline(in, line);
    EXPECT_STREQ(line.c_str(), "");
    EXPECT_TRUE(in.fail());
}

TEST(ApstringLineInput, LongLineArrivesInTwoReadsWithoutFailing)
{
    const std::string head(1023, 'h');
    const std::string tail(477, 't');
    std::istringstream in(head + tail + "\nnext\n");
    apstring line;
    // The standard istream::getline sets failbit when its array fills before the newline. Here the
    // stream must stay good, or the remaining 477 characters could not be read.
    ASSERT_TRUE(getline(in, line));
    EXPECT_EQ(line.c_str(), head);
    ASSERT_TRUE(getline(in, line));
    EXPECT_EQ(line.c_str(), tail);
    ASSERT_TRUE(getline(in, line));
    EXPECT_STREQ(line.c_str(), "next");
}

TEST(ApstringLineInput, LineOfExactly1023Characters)
{
    const std::string full(1023, 'f');
    std::istringstream withNewline(full + "\nnext\n");
    apstring line;
    ASSERT_TRUE(getline(withNewline, line));
    EXPECT_EQ(line.c_str(), full);
    // The newline belongs to the full line before it; if it were left in the stream, this read
    // would give an empty line.
    ASSERT_TRUE(getline(withNewline, line));
    EXPECT_STREQ(line.c_str(), "next");

    std::istringstream atEnd(full);
    // Here the end of input directly follows the 1023rd character, and the read must still count
    // as a success.
    getline(atEnd, line);
    EXPECT_EQ(line.c_str(), full);
    EXPECT_TRUE(atEnd.eof());
    EXPECT_FALSE(atEnd.fail());
}

}  // namespace
