// Writes the rows of rows.inc, found on the include path, as the compiler
// reads them: one a line, the two texts apart by a tab. It is built with a
// rows file in either form, the roster's rows or the tests' table.

#include <cstdio>

namespace {

struct row {
    const char* first;
    const char* second;
};

const row ROWS[] = {
#define ROSTER_ROW(first, second) {first, second},
#define ROSTER_RANK(first, second) {first, second},
#include "rows.inc"
#undef ROSTER_RANK
#undef ROSTER_ROW
};

}  // namespace

int main()
{
    for (const row& each : ROWS) {
        std::printf("%s\t%s\n", each.first, each.second);
    }
}
