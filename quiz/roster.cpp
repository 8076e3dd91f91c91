#include "quiz/roster.h"

#include <algorithm>
#include <iterator>
#include <string_view>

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

// The separators of word input: what isspace accepts in the default locale.
constexpr std::string_view SEPARATORS = " \t\n\v\f\r";
// The longest word that word input reads whole.
constexpr std::size_t LONGEST_WORD = 1023;

// Whether word input reads word whole, as one word.
constexpr bool isOneWord(std::string_view word)
{
    return !word.empty() && word.size() <= LONGEST_WORD &&
           word.find_first_of(SEPARATORS) == std::string_view::npos;
}

// Whether a two-word answer can equal holder: a rank word other than "exit",
// one blank, and a surname that begins with a letter A to Z.
constexpr bool canBeAnswered(std::string_view holder)
{
    const std::size_t blank = holder.find(' ');
    if (blank == std::string_view::npos) {
        return false;
    }
    const std::string_view rank = holder.substr(0, blank);
    const std::string_view surname = holder.substr(blank + 1);
    return isOneWord(rank) && rank != "exit" && isOneWord(surname) && surname[0] >= 'A' &&
           surname[0] <= 'Z';
}

// Whether title can be shown as one line of its own.
constexpr bool canBeShown(std::string_view title)
{
    return !title.empty() && title.find('\n') == std::string_view::npos;
}

constexpr auto timesListed(std::string_view title)
{
    return std::count_if(std::begin(ROWS), std::end(ROWS),
                         [title](const rosterrow& row) { return row.title == title; });
}

}  // namespace

// Every row is checked as the quiz is compiled, and a row that the quiz could
// not ask or grade stops the build with a message that names it. Nothing of
// this runs when the quiz starts.
#define ROSTER_ROW(title, holder)                                                               \
    static_assert(canBeAnswered(holder), "roster row " #title ", " #holder                      \
                                         ": the holder must be a rank word other than exit, "   \
                                         "one blank and a surname that begins with A to Z");    \
    static_assert(canBeShown(title),                                                            \
                  "roster row " #title ", " #holder ": the title must be one line, not empty"); \
    static_assert(timesListed(title) == 1,                                                      \
                  "roster row " #title ", " #holder ": another row has the same title");
#include "quiz/rosterrows.inc"
#undef ROSTER_ROW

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
