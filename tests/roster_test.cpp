#include "quiz/roster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/rostertable.h"

namespace {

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

// What the build's check read from a file: its rows, one a line, the two
// texts apart by a tab.
std::vector<std::pair<std::string, std::string>> checkedRows(const std::string& file)
{
    std::ifstream in(std::string(KEEPER_READING) + "/" + file, std::ios::binary);
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return rows;
}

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

// The build checks the rows and the tests' table as it reads them; what the
// compiler reads must be the same, row by row, or a row could escape the
// check.
TEST(Roster, CompiledRowsAreTheRowsTheBuildChecked)
{
    std::vector<std::pair<std::string, std::string>> compiled;
    for (const filerow& row : FILE_ROWS) {
        compiled.emplace_back(row.title, row.holder);
    }
    EXPECT_EQ(compiled, checkedRows("rows.txt"));
}

TEST(Roster, CompiledTableIsTheTableTheBuildChecked)
{
    std::vector<std::pair<std::string, std::string>> compiled;
    for (const expectedposition& position : EXPECTED_ROSTER) {
        compiled.emplace_back(position.title, position.rank);
    }
    EXPECT_EQ(compiled, checkedRows("table.txt"));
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
    ASSERT_EQ(ROSTER_SIZE, positions);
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
