#include "quiz/roster.h"

#include <gtest/gtest.h>

#include <cctype>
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
                filled += positionTitles[i].length() + positionHolders[i].length();
            }
            std::cerr << "characters before fillRoster: " << filled;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^characters before fillRoster: 0$");
}

TEST(Roster, TitlesAreExactlyTheRosterTitles)
{
    fillRoster();
    ASSERT_EQ(ROSTER_SIZE, static_cast<int>(EXPECTED_ROSTER.size()));
    for (int i = 0; i < ROSTER_SIZE; ++i) {
        EXPECT_EQ(positionTitles[i].c_str(), EXPECTED_ROSTER[static_cast<std::size_t>(i)].title)
            << "index " << i;
    }
    EXPECT_EQ(positionTitles[1].length(), 27);  // "Professor of Naval Science " and its blank
}

TEST(Roster, EveryHolderIsTheRankWordOneBlankAndOneSurname)
{
    fillRoster();
    for (int i = 0; i < ROSTER_SIZE; ++i) {
        const std::string holder = positionHolders[i].c_str();
        const std::string rank(EXPECTED_ROSTER[static_cast<std::size_t>(i)].rank);
        ASSERT_GT(holder.size(), rank.size() + 1) << "index " << i;
        EXPECT_EQ(holder.substr(0, rank.size() + 1), rank + ' ') << "index " << i;
        const std::string surname = holder.substr(rank.size() + 1);
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(surname[0]))) << holder;
        for (const char ch : surname) {
            EXPECT_FALSE(std::isspace(static_cast<unsigned char>(ch))) << holder;
        }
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
    std::set<int> seen;
    for (int draw = 0; draw < 20000; ++draw) {
        const int index = questionGenerator.randomInt(0, ROSTER_SIZE - 1);
        ASSERT_GE(index, 0);
        ASSERT_LE(index, 77);
        seen.insert(index);
    }
    EXPECT_EQ(seen.size(), 78U);
}

}  // namespace
