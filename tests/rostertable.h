#ifndef TESTS_ROSTERTABLE_H
#define TESTS_ROSTERTABLE_H

#include <array>
#include <string_view>

// The roster as the quiz must show it, from tests/rostertable.inc: each
// position's exact title and the rank word that its holder's entry begins
// with, in index order.
struct expectedposition {
    std::string_view title;
    std::string_view rank;
};

inline constexpr auto EXPECTED_ROSTER = std::to_array<expectedposition>({
#define ROSTER_RANK(title, rank) {title, rank},
#include "tests/rostertable.inc"
#undef ROSTER_RANK
});

#endif  // TESTS_ROSTERTABLE_H
