/*
 * Compares the quiz's global title and holder tables with the expected roster, and checks that
 * question draws stay within the tables and reach each index. Tests that read the filled tables
 * call fillRoster themselves, so each can run alone or in any order.
 */
#include "quiz/roster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>

#include "tests/rostertable.h"

namespace {

TEST(Roster, TablesHoldEmptyStringsUntilFilled)
{
    // Run in a fresh process, where no test has filled the roster yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int filled = 0;
            for (int i = 0; i < ROSTER_SIZE; ++i) {
                // Lengths are summed over both tables, so a single character in any string makes
                // the total differ from 0.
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
    // An ASSERT, because the loop indexes EXPECTED_ROSTER up to ROSTER_SIZE and would run past its
    // end if the sizes differed.
    ASSERT_EQ(ROSTER_SIZE, static_cast<int>(EXPECTED_ROSTER.size()));
    for (int i = 0; i < ROSTER_SIZE; ++i) {
        const expectedposition& row = EXPECTED_ROSTER[static_cast<std::size_t>(i)];
        EXPECT_EQ(std::string(positionTitles[i].c_str()), row.title) << "index " << i;
        EXPECT_EQ(std::string(positionHolders[i].c_str()), row.holder) << "index " << i;
    }
}

TEST(Roster, TitlesAreDistinct)
{
    fillRoster();
    std::set<std::string> titles;
    for (int i = 0; i < ROSTER_SIZE; ++i) {
        titles.insert(positionTitles[i].c_str());
    }
    // The set drops duplicates, so a repeated title makes it smaller than the roster.
    EXPECT_EQ(titles.size(), static_cast<std::size_t>(ROSTER_SIZE));
}

TEST(Roster, QuestionDrawCoversEveryIndexAndNoOther)
{
    const int positions = static_cast<int>(EXPECTED_ROSTER.size());
    ASSERT_EQ(ROSTER_SIZE, positions);
    std::set<int> seen;
    // With 300 even draws per position, the chance of missing a given index is below e^-300, so a
    // random failure is not a concern.
    for (int draw = 0; draw < 300 * positions; ++draw) {
        const int index = questionGenerator.randomInt(0, ROSTER_SIZE - 1);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, positions);
        seen.insert(index);
    }
    EXPECT_EQ(seen.size(), EXPECTED_ROSTER.size());
}

}  // namespace
