#ifndef TOOLS_KEEPERCHECK_ROSTERRULES_H
#define TOOLS_KEEPERCHECK_ROSTERRULES_H

#include <string>
#include <string_view>
#include <vector>

#include "tools/keepercheck/rowsfile.h"

// The rules for the roster's texts: a title that cadets can tell from every
// other, and a holder that a cadet can type exactly as the quiz shows it.
// Each function returns what is wrong and what to write instead, or an empty
// text when nothing is.

// The longest word that the quiz's word input reads whole, in bytes.
constexpr std::size_t LONGEST_WORD = 1023;

inline constexpr rowsform ROSTER_ROWS{"ROSTER_ROW", "title", "holder"};
inline constexpr rowsform TABLE_ROWS{"ROSTER_RANK", "title", "rank word"};

// A title: not empty once blanks are dropped, and nothing in it that looks
// like a blank or like nothing, or an accent stored apart from its letter.
std::string titleProblem(std::string_view title);

// The title with leading and trailing blanks dropped and each run of blanks
// taken as one: two titles alike in this form look alike on the screen.
std::string blanksIgnored(std::string_view title);

// A rank word: the letters A to Z and a to z, digits, / . and -, at most
// LONGEST_WORD bytes, and not exit.
std::string rankProblem(std::string_view rank);

// A holder: a rank word, one blank and a surname.
std::string holderProblem(std::string_view holder);

// A surname: one word of letters, with - or ' between two of them, that
// begins with a capital letter and is at most LONGEST_WORD bytes.
std::string surnameProblem(std::string_view surname);

// Checks each row of the rows file shown: its title and its holder, and its
// title against those of the rows before it. Each problem is one line,
// "SHOWN:LINE ("title"): ...". Returns the rows that pass.
std::vector<filerow> checkRosterRows(const std::vector<filerow>& rows, std::string_view shown,
                                     std::vector<std::string>& problems);

// The same for the tests' table, whose rows hold a title and a rank word.
std::vector<filerow> checkTableRows(const std::vector<filerow>& rows, std::string_view shown,
                                    std::vector<std::string>& problems);

// Compares the roster's rows with the tests' table by title: each title in
// one file only, and each rank word that differs, is one problem that names
// both files and lines.
void compareRowsWithTable(const std::vector<filerow>& rows, std::string_view rowsShown,
                          const std::vector<filerow>& table, std::string_view tableShown,
                          std::vector<std::string>& problems);

#endif  // TOOLS_KEEPERCHECK_ROSTERRULES_H
