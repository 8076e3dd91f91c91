#include "quiz/roster.h"

#include <iterator>

const int ROSTER_SIZE = 78;

// Constructed in this order at start-up, and destroyed in the reverse order.
checkedvector<apstring> positionTitles(ROSTER_SIZE);
checkedvector<apstring> positionHolders(ROSTER_SIZE);
RandomSource questionGenerator;

namespace {

struct rosterrow {
    const char* title;
    const char* holder;
};

// The positions in index order.
constexpr rosterrow ROWS[] = {
#define ROSTER_ROW(title, holder) {title, holder},
#include "quiz/rosterrows.inc"
#undef ROSTER_ROW
};

static_assert(std::size(ROWS) == ROSTER_SIZE, "every position has one row");

}  // namespace

void fillRoster()
{
    for (int i = 0; i < static_cast<int>(std::size(ROWS)); ++i) {
        positionTitles[i] = ROWS[i].title;
    }
    for (int i = 0; i < static_cast<int>(std::size(ROWS)); ++i) {
        positionHolders[i] = ROWS[i].holder;
    }
}
