#include "quiz/roster.h"

#include <algorithm>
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

// The separators of word input: what isspace accepts in the default locale.
constexpr bool isSeparator(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// The longest word that word input reads whole.
constexpr int LONGEST_WORD = 1023;

// The number of characters at text before a separator or the end.
constexpr int wordLength(const char* text)
{
    int length = 0;
    while (text[length] != '\0' && !isSeparator(text[length])) {
        ++length;
    }
    return length;
}

// Whether text begins with prefix.
constexpr bool hasPrefix(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (*text != *prefix) {
            return false;
        }
    }
    return true;
}

constexpr bool sameText(const char* a, const char* b) { return hasPrefix(a, b) && hasPrefix(b, a); }

// Whether a two-word answer can equal holder: a rank word other than "exit",
// exactly one blank, and a surname that begins with a letter A to Z, each
// word of 1 to LONGEST_WORD characters, with nothing before or after.
constexpr bool canBeAnswered(const char* holder)
{
    const int rank = wordLength(holder);
    if (rank == 0 || rank > LONGEST_WORD || holder[rank] != ' ' || hasPrefix(holder, "exit ")) {
        return false;
    }
    const char* const surname = holder + rank + 1;
    const int length = wordLength(surname);
    return length > 0 && length <= LONGEST_WORD && surname[length] == '\0' && surname[0] >= 'A' &&
           surname[0] <= 'Z';
}

// Whether title can be shown as one line of its own.
constexpr bool canBeShown(const char* title)
{
    if (*title == '\0') {
        return false;
    }
    for (; *title != '\0'; ++title) {
        if (*title == '\n') {
            return false;
        }
    }
    return true;
}

constexpr auto timesListed(const char* title)
{
    return std::count_if(std::begin(ROWS), std::end(ROWS),
                         [title](const rosterrow& row) { return sameText(row.title, title); });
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
