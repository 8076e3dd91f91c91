// keepercheck: the check of the files that the roster's keeper edits, run by
// the build before anything compiles them.
//
//     keepercheck [--rows FILE SHOWN] [--table FILE SHOWN]
//                 [--changelog FILE SHOWN] [--out FOLDER]
//     keepercheck --letters | --marks
//
// Checks the roster's rows, the tests' table (and the rows against it) and
// the changelog, each named SHOWN in its messages. Each problem is one line
// on standard error, "SHOWN:LINE: what is wrong: what to write instead", and
// the status is then 1. Otherwise the status is 0, and FOLDER receives what
// the build takes from the files, one file a value: positions, rows.txt and
// table.txt (a row a line, its two texts apart by a tab), version, epoch,
// unepoched, project-version, installer-version, native, maintainer, maintainer-line and date.
// --letters writes the letter table of surnames instead, --marks the code
// points that look like a blank or like nothing and the combining marks.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/keepercheck/changelog.h"
#include "tools/keepercheck/letters.h"
#include "tools/keepercheck/rosterrules.h"
#include "tools/keepercheck/text.h"

namespace {

struct keeperfile {
    std::string path;
    std::string shown;
};

std::optional<std::string> readFile(const keeperfile& file, const std::string& needed,
                                    std::vector<std::string>& problems)
{
    std::ifstream in(file.path, std::ios::binary);
    if (!in) {
        problems.push_back(file.shown + ": the file is missing: " + needed);
        return std::nullopt;
    }
    std::string text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    if (looksLikeUtf16(text)) {
        problems.push_back(file.shown +
                           ":1: the file is saved as UTF-16 (Notepad's \"Unicode\"): save it as "
                           "UTF-8 (in Notepad, Save As with the encoding UTF-8)");
        return std::nullopt;
    }
    return text;
}

// The rows of a rows file that pass its checks, or nothing when it is missing.
template <class check>
std::optional<std::vector<filerow>> readRowsFile(const keeperfile& file, const rowsform& form,
                                                 check checkRows,
                                                 std::vector<std::string>& problems)
{
    const std::string row = std::string(form.macro) + "(\"" + std::string(form.first) + "\", \"" +
                            std::string(form.second) + "\")";
    const auto text = readFile(file, "it holds one " + row + " a line", problems);
    if (!text) {
        return std::nullopt;
    }
    const std::vector<filerow> rows = readRows(*text, file.shown, form, problems);
    if (rows.empty() && problems.empty()) {
        problems.push_back(file.shown + ": the file holds no row: write one " + row +
                           " a line, one for each position");
    }
    return checkRows(rows, file.shown, problems);
}

void writeValue(const std::filesystem::path& folder, const std::string& name,
                const std::string& value)
{
    std::ofstream(folder / name, std::ios::binary) << value;
}

std::string asLines(const std::vector<filerow>& rows)
{
    std::string lines;
    for (const filerow& row : rows) {
        lines += row.first + '\t' + row.second + '\n';
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments == std::vector<std::string>{"--letters"}) {
        writeLetterTable();
        return 0;
    }
    if (arguments == std::vector<std::string>{"--marks"}) {
        writeMarkTable();
        return 0;
    }
    std::optional<keeperfile> rowsFile;
    std::optional<keeperfile> tableFile;
    std::optional<keeperfile> changelogFile;
    std::optional<std::filesystem::path> folder;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--out" && i + 1 < arguments.size()) {
            folder = arguments[++i];
        } else if (i + 2 < arguments.size() &&
                   (option == "--rows" || option == "--table" || option == "--changelog")) {
            const keeperfile file{arguments[i + 1], arguments[i + 2]};
            i += 2;
            (option == "--rows"    ? rowsFile
             : option == "--table" ? tableFile
                                   : changelogFile) = file;
        } else {
            std::cerr << "usage: keepercheck [--rows FILE SHOWN] [--table FILE SHOWN] "
                         "[--changelog FILE SHOWN] [--out FOLDER] | --letters | --marks\n";
            return 2;
        }
    }

    std::vector<std::string> problems;
    std::optional<std::vector<filerow>> rows;
    std::optional<std::vector<filerow>> table;
    std::optional<release> newest;
    if (rowsFile) {
        rows = readRowsFile(*rowsFile, ROSTER_ROWS, checkRosterRows, problems);
    }
    if (tableFile) {
        table = readRowsFile(*tableFile, TABLE_ROWS, checkTableRows, problems);
    }
    if (rows && table && problems.empty()) {
        compareRowsWithTable(*rows, rowsFile->shown, *table, tableFile->shown, problems);
    }
    if (changelogFile) {
        if (const auto text = readFile(
                *changelogFile, "it holds the package's changelog, newest entry first", problems)) {
            newest = readChangelog(*text, changelogFile->shown, problems);
        }
    }
    for (const std::string& problem : problems) {
        std::cerr << problem << '\n';
    }
    if (!problems.empty()) {
        return 1;
    }
    if (folder) {
        std::filesystem::create_directories(*folder);
        if (rows) {
            writeValue(*folder, "positions", std::to_string(rows->size()));
            writeValue(*folder, "rows.txt", asLines(*rows));
        }
        if (table) {
            writeValue(*folder, "table.txt", asLines(*table));
        }
        if (newest) {
            writeValue(*folder, "version", newest->version);
            writeValue(*folder, "epoch", newest->epoch);
            writeValue(*folder, "unepoched", newest->unepoched);
            writeValue(*folder, "project-version", newest->projectVersion);
            writeValue(*folder, "installer-version", newest->installerVersion);
            writeValue(*folder, "native", newest->native ? "1" : "0");
            writeValue(*folder, "maintainer", newest->maintainer);
            writeValue(*folder, "maintainer-line", std::to_string(newest->maintainerLine));
            writeValue(*folder, "date", std::to_string(newest->date));
        }
    }
    return 0;
}
