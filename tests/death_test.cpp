// The failure paths of the string and the container: each ends the process
// with an exact report on standard error. This file is built twice, with
// assertions enabled and with NDEBUG, and the reports must not differ.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "apclasses/apstring.h"
#include "quiz/checkedvector.h"

#ifdef NDEBUG
constexpr bool BUILT_WITH_NDEBUG = true;
#else
constexpr bool BUILT_WITH_NDEBUG = false;
#endif
static_assert(BUILT_WITH_NDEBUG == (EXPECT_NDEBUG == 1), "this variant's build mode");

namespace {

// Sends standard output to standard error, so that the expected report can
// show what was pending on standard output when the process ended.
void mergeOutputIntoErrors() { dup2(STDERR_FILENO, STDOUT_FILENO); }

TEST(CheckedvectorIndexError, ReportsTheIndexAndExitsWithStatus1)
{
    checkedvector<apstring> table(78);
    EXPECT_EXIT(static_cast<void>(table[-1]), testing::ExitedWithCode(1),
                "^Illegal vector index: -1 max index = 77\n$");
    EXPECT_EXIT(static_cast<void>(table[78]), testing::ExitedWithCode(1),
                "^Illegal vector index: 78 max index = 77\n$");
    EXPECT_EXIT(static_cast<void>(table[-2147483647 - 1]), testing::ExitedWithCode(1),
                "^Illegal vector index: -2147483648 max index = 77\n$");
}

TEST(CheckedvectorIndexError, EmptyContainerRejectsEveryIndex)
{
    checkedvector<apstring> none(0);
    EXPECT_EXIT(static_cast<void>(none[0]), testing::ExitedWithCode(1),
                "^Illegal vector index: 0 max index = -1\n$");
    EXPECT_EXIT(static_cast<void>(none[-1]), testing::ExitedWithCode(1),
                "^Illegal vector index: -1 max index = -1\n$");
}

TEST(CheckedvectorIndexError, PendingOutputIsWrittenFirst)
{
    checkedvector<apstring> table(78);
    EXPECT_EXIT(
        {
            mergeOutputIntoErrors();
            std::cout << "Regimental CO";
            static_cast<void>(table[78]);
        },
        testing::ExitedWithCode(1), "^Regimental COIllegal vector index: 78 max index = 77\n$");
}

// The process ends through exit: the exit-time handlers run (last registered,
// first run), then the streams write out what they still hold.
TEST(CheckedvectorIndexError, EndsThroughExit)
{
    checkedvector<apstring> table(78);
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("exit-time handler ran\n", stderr); });
            std::FILE* const held = fdopen(dup(STDERR_FILENO), "w");
            std::setvbuf(held, nullptr, _IOFBF, BUFSIZ);
            std::fputs("held in a stream's buffer\n", held);
            static_cast<void>(table[78]);
        },
        testing::ExitedWithCode(1),
        "^Illegal vector index: 78 max index = 77\nexit-time handler ran\nheld in a stream's "
        "buffer\n$");
}

// An access in range, at the first and at the last position, of either form,
// returns the element and writes nothing on standard error.
TEST(IndexInRange, WritesNothingOnStandardError)
{
    EXPECT_EXIT(
        {
            checkedvector<apstring> table(78);
            table[0] = "first";
            table[77] = "last";
            apstring str("abc");
            const apstring& view = str;
            str[0] = 'x';
            str[2] = 'z';
            const bool read = view[0] == 'x' && view[2] == 'z' && table[0] == "first";
            std::exit(read && table[77] == "last" && str == "xbz" ? 0 : 2);
        },
        testing::ExitedWithCode(0), "^$");
}

TEST(ApstringNullText, ConstructorAborts)
{
    const char* const none = nullptr;
    EXPECT_EXIT(apstring{none}, testing::KilledBySignal(SIGABRT),
                "^apclasses/apstring\\.cpp:37: .*: Assertion `s != 0' failed\\.\n$");
}

TEST(ApstringNullText, AssignmentAborts)
{
    const char* const none = nullptr;
    apstring str("kept");
    EXPECT_EXIT(str = none, testing::KilledBySignal(SIGABRT),
                "^apclasses/apstring\\.cpp:87: .*: Assertion `s != 0' failed\\.\n$");
}

struct IndexCase {
    const char* text;
    int k;
    const char* line;  // the index error line that precedes the report

    friend void PrintTo(const IndexCase& c, std::ostream* os)
    {
        *os << "index " << c.k << " of \"" << c.text << '"';
    }
};

class ApstringIndexError : public testing::TestWithParam<IndexCase> {};

TEST_P(ApstringIndexError, WritableFormReportsLine144)
{
    const IndexCase& c = GetParam();
    apstring str(c.text);
    EXPECT_EXIT(str[c.k] = 'x', testing::KilledBySignal(SIGABRT),
                std::string("^") + c.line +
                    "\napclasses/apstring\\.cpp:144: .*: Assertion `0 <= k && k < myLength' "
                    "failed\\.\n$");
    EXPECT_STREQ(str.c_str(), c.text);
}

TEST_P(ApstringIndexError, ReadingFormReportsLine157)
{
    const IndexCase& c = GetParam();
    const apstring str(c.text);
    EXPECT_EXIT(static_cast<void>(str[c.k]), testing::KilledBySignal(SIGABRT),
                std::string("^") + c.line +
                    "\napclasses/apstring\\.cpp:157: .*: Assertion `0 <= k && k < myLength' "
                    "failed\\.\n$");
}

INSTANTIATE_TEST_SUITE_P(Cases, ApstringIndexError,
                         testing::Values(IndexCase{"abc", 3, "index out of range: 3 string: abc"},
                                         IndexCase{"abc", -1, "index out of range: -1 string: abc"},
                                         IndexCase{"", 0, "index out of range: 0 string: "},
                                         IndexCase{"", -7, "index out of range: -7 string: "}));

TEST(ApstringIndexError, PendingOutputIsWrittenFirst)
{
    const apstring str("abc");
    EXPECT_EXIT(
        {
            mergeOutputIntoErrors();
            std::cout << "Correct";
            static_cast<void>(str[3]);
        },
        testing::KilledBySignal(SIGABRT), "^Correctindex out of range: 3 string: abc\n");
}

}  // namespace
