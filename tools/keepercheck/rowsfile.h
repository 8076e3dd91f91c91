#ifndef TOOLS_KEEPERCHECK_ROWSFILE_H
#define TOOLS_KEEPERCHECK_ROWSFILE_H

#include <string>
#include <string_view>
#include <vector>

// The form of a file of rows, MACRO("first", "second") one a line, which
// the compiler reads through the macro: the roster's rows and the tests'
// table. The form is narrow on purpose, so that this reading and the
// compiler's cannot differ. Each line is one of
//   - empty, or blanks and tabs;
//   - a // comment, blanks and tabs before it;
//   - a row, blanks and tabs before it, and blanks, tabs or a // comment
//     after it; neither text may hold " or \;
//   - part of a /* */ comment that begins where a line begins (blanks and
//     tabs aside) and ends where a line ends, with no /* inside it.
// No line may end with a backslash, which would join the next line to it;
// hold "??" before one of = / ' ( ) ! < > -, an old trigraph; hold a control
// character but a tab; or be other than UTF-8. A byte-order mark may begin
// the file, as compilers skip it.

// What a file's rows are, for its messages.
struct rowsform {
    std::string_view macro;   // "ROSTER_ROW"
    std::string_view first;   // "title"
    std::string_view second;  // "holder"
};

// One row as the compiler reads it: its two texts, and the line it stands on.
struct filerow {
    int line;
    std::string first;
    std::string second;
};

// The rows of the file's text, in order. Each line not in the form adds one
// problem to problems, "SHOWN:LINE: what is wrong: what to write instead",
// SHOWN:LINE ("first") for a row; those lines give no row.
std::vector<filerow> readRows(std::string_view text, std::string_view shown, const rowsform& form,
                              std::vector<std::string>& problems);

#endif  // TOOLS_KEEPERCHECK_ROWSFILE_H
