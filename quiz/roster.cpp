#include "quiz/roster.h"

#include <iterator>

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

}  // namespace

// The rows are checked before anything is compiled (tools/keepercheck, run by
// cmake/keepercheck.cmake), so every holder here can be answered and every title differs from the
// others.
const int ROSTER_SIZE = static_cast<int>(std::size(ROWS));

// Constructed in this order at start-up, and destroyed in the reverse order.
checkedvector<apstring> positionTitles(ROSTER_SIZE);
checkedvector<apstring> positionHolders(ROSTER_SIZE);
RandomSource questionGenerator;

void fillRoster()
{
    for (int i = 0; i < ROSTER_SIZE; ++i) {
        positionTitles[i] = ROWS[i].title;
    }
    for (int i = 0; i < ROSTER_SIZE; ++i) {
        positionHolders[i] = ROWS[i].holder;
    }
}
