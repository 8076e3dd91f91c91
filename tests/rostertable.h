#ifndef TESTS_ROSTERTABLE_H
#define TESTS_ROSTERTABLE_H

#include <array>
#include <string_view>

// The roster as the quiz must show it, from the rows that the build's check
// wrote from quiz/roster.tsv: each position's exact title, its holder, and
// the rank word that the holder begins with, in index order. The tests take
// every title and rank from here, so that no test depends on the year's
// holders, and a position added or removed needs no edit of a test.
struct expectedposition {
    std::string_view title;
    std::string_view holder;
    std::string_view rank;
};

// The holder's first word.
constexpr std::string_view rankWordOf(std::string_view holder)
{
    return holder.substr(0, holder.find(' '));
}

inline constexpr auto EXPECTED_ROSTER = std::to_array<expectedposition>({
#define ROSTER_ROW(title, holder) {title, holder, rankWordOf(holder)},
#include "rosterrows.inc"
#undef ROSTER_ROW
});

#endif  // TESTS_ROSTERTABLE_H
