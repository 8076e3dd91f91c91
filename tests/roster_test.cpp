#include "quiz/roster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/rostertable.h"

namespace {

const char* const ROWS_FILE = "quiz/rosterrows.inc";
const char* const TABLE_FILE = "tests/rostertable.h";

// A row as the rows file has it, with the line it stands on.
struct filerow {
    std::string title;
    std::string holder;
    int line;
};

const std::vector<filerow> FILE_ROWS = {
#define ROSTER_ROW(title, holder) {title, holder, __LINE__},
#include "quiz/rosterrows.inc"
#undef ROSTER_ROW
};

// The line of the tests' table on which "text" stands in double quotes, or 0.
int tableLineOf(const std::string& text)
{
    std::ifstream table(std::string(CORPSQUIZ_SOURCE_DIR) + "/" + TABLE_FILE);
    const std::string quoted = '"' + text + '"';
    std::string line;
    for (int number = 1; std::getline(table, line); ++number) {
        if (line.find(quoted) != std::string::npos) {
            return number;
        }
    }
    return 0;
}

std::string rankOf(const std::string& holder) { return holder.substr(0, holder.find(' ')); }

TEST(Roster, TablesHoldEmptyStringsUntilFilled)
{
    // Run in a fresh process, where no test has filled the roster yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int filled = 0;
            for (int i = 0; i < ROSTER_SIZE; ++i) {
                filled += positionTitles[i].length() + positionHolders[i].length();
            }
            std::cerr << "characters before fillRoster: " << filled;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^characters before fillRoster: 0$");
}

TEST(Roster, FillRosterStoresEveryRowInOrder)
{
    fillRoster();
    ASSERT_EQ(ROSTER_SIZE, static_cast<int>(FILE_ROWS.size()));
    for (int i = 0; i < ROSTER_SIZE; ++i) {
        const filerow& row = FILE_ROWS[static_cast<std::size_t>(i)];
        EXPECT_EQ(std::string(positionTitles[i].c_str()), row.title) << "index " << i;
        EXPECT_EQ(std::string(positionHolders[i].c_str()), row.holder) << "index " << i;
    }
}

// The rows and the tests' table, compared by title: a row lost or added, or a
// title or a rank word changed in one of the two files alone, gives a short
// report that names each title concerned and its line in each file.
TEST(Roster, RowsAgreeWithTheTestsTable)
{
    std::map<std::string, const filerow*> rows;
    for (const filerow& row : FILE_ROWS) {
        rows[row.title] = &row;
    }
    std::map<std::string, std::string> table;
    for (const expectedposition& position : EXPECTED_ROSTER) {
        table[std::string(position.title)] = std::string(position.rank);
    }

    std::ostringstream report;
    if (FILE_ROWS.size() != EXPECTED_ROSTER.size()) {
        report << ROWS_FILE << " has " << FILE_ROWS.size() << " rows, " << TABLE_FILE << " "
               << EXPECTED_ROSTER.size() << " positions.\n";
    }
    for (const filerow& row : FILE_ROWS) {
        if (table.count(row.title) == 0) {
            report << ROWS_FILE << ':' << row.line << ": \"" << row.title << "\" is not in "
                   << TABLE_FILE << ".\n";
        }
    }
    for (const expectedposition& position : EXPECTED_ROSTER) {
        const std::string title(position.title);
        if (rows.count(title) == 0) {
            report << TABLE_FILE << ':' << tableLineOf(title) << ": \"" << title << "\" is not in "
                   << ROWS_FILE << ".\n";
        }
    }
    for (const filerow& row : FILE_ROWS) {
        const auto expected = table.find(row.title);
        if (expected != table.end() && rankOf(row.holder) != expected->second) {
            report << '"' << row.title << "\": the rank word is \"" << rankOf(row.holder)
                   << "\" in " << ROWS_FILE << ':' << row.line << ", \"" << expected->second
                   << "\" in " << TABLE_FILE << ':' << tableLineOf(row.title) << ".\n";
        }
    }
    if (!report.str().empty()) {
        ADD_FAILURE() << "The roster's rows and the tests' table differ; a change of a title or "
                         "a rank word, a row added or removed, goes into both:\n"
                      << report.str();
    }
}

TEST(Roster, TitlesAreDistinct)
{
    fillRoster();
    std::set<std::string> titles;
    for (int i = 0; i < ROSTER_SIZE; ++i) {
        titles.insert(positionTitles[i].c_str());
    }
    EXPECT_EQ(titles.size(), static_cast<std::size_t>(ROSTER_SIZE));
}

TEST(Roster, QuestionDrawCoversEveryIndexAndNoOther)
{
    const int positions = static_cast<int>(EXPECTED_ROSTER.size());
    ASSERT_EQ(ROSTER_SIZE, positions) << "the rows and the tests' table differ: see the test "
                                         "Roster.RowsAgreeWithTheTestsTable";
    std::set<int> seen;
    for (int draw = 0; draw < 300 * positions; ++draw) {
        const int index = questionGenerator.randomInt(0, ROSTER_SIZE - 1);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, positions);
        seen.insert(index);
    }
    EXPECT_EQ(seen.size(), EXPECTED_ROSTER.size());
}

}  // namespace
