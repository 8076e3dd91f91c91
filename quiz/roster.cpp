#include "quiz/roster.h"

#include <iterator>

namespace {

struct rosterrow {
    const char* title;
    const char* holder;
};

// The positions in index order, as the build's check of quiz/roster.tsv
// wrote them.
constexpr rosterrow ROWS[] = {
#define ROSTER_ROW(title, holder) {title, holder},
#include "rosterrows.inc"
#undef ROSTER_ROW
};

}  // namespace

// The build writes the rows only once tools/rostercheck has passed them, so
// every holder here can be answered and every title differs from the others.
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
