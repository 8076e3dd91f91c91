// Writes the roster's rows of rows.inc, found on the include path, as the
// compiler reads them: one a line, the title and the holder apart by a tab.

#include <cstdio>

namespace {

struct row {
    const char* title;
    const char* holder;
};

const row ROWS[] = {
#define ROSTER_ROW(title, holder) {title, holder},
#include "rows.inc"
#undef ROSTER_ROW
};

}  // namespace

int main()
{
    for (const row& each : ROWS) {
        std::printf("%s\t%s\n", each.title, each.holder);
    }
}
