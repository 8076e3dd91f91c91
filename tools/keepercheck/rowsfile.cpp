/*
 * Splits a text into lines, reads the rows among them and words a problem for each line outside
 * the form. readRows runs the loop and carries the one state that outlives a line, the start of an
 * open comment. takeRow works through a line from the left with takePrefix and takeQuoted, which
 * shorten the view they are given only when they succeed. lineProblem then judges the whole line,
 * and what it finds replaces any problem of the row. A line with a problem gives no row, so the
 * texts returned are valid UTF-8 without control characters other than tabs.
 */
#include "tools/keepercheck/rowsfile.h"

#include <optional>

#include "tools/keepercheck/text.h"

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::string_view BLANKS = " \t";

// True for an empty text as well.
bool onlyBlanks(std::string_view text) { return text.find_first_not_of(BLANKS) == text.npos; }

// What is wrong with the line as a whole, whatever it holds.
std::string lineProblem(std::string_view line, const char* what)
{
    const auto points = decodeUtf8(line);
    if (!points) {
        return std::string("the ") + what + " is not valid UTF-8: save the file as UTF-8";
    }
    for (const char32_t point : *points) {
        // readRows has already taken off a mark that begins the file, so one found here stands
        // somewhere else.
        if (point == 0xFEFF) {
            return "the line holds a byte-order mark (U+FEFF), which a paste can leave and which "
                   "the compiler does not take for a blank: remove it";
        }
        // readRows strips one carriage return from the end of a line, so this one stands inside
        // the line or is the first of two at its end.
        if (point == '\r') {
            return "the line holds a carriage return that ends no line, which the compiler takes "
                   "for a line end: remove it";
        }
        if ((point < 0x20 && point != '\t') || point == 0x7F || (point >= 0x80 && point < 0xA0)) {
            return "the line holds a control character (" + codePointName(point) + "): remove it";
        }
    }
    for (std::size_t at = line.find("??"); at != line.npos; at = line.find("??", at + 1)) {
        if (at + 2 < line.size() && std::string_view("=/'()!<>-").find(line[at + 2]) != line.npos) {
            const std::string trigraph(line.substr(at, 3));
            return quoted(trigraph) +
                   " is an old trigraph, which compilers warn about: write a blank between the "
                   "question marks, " +
                   quoted("? " + trigraph.substr(1));
        }
    }
    // Blanks after the backslash are passed over, because GCC joins the lines even when blanks
    // follow it.
    const std::size_t last = line.find_last_not_of(BLANKS);
    if (last != line.npos && line[last] == '\\') {
        return "the line ends with a backslash, which joins the next line to this one for the "
               "compiler: remove it";
    }
    return "";
}

// The text in double quotes at the start of rest, taken off it.
std::optional<std::string> takeQuoted(std::string_view& rest)
{
    if (rest.empty() || rest.front() != '"') {
        return std::nullopt;
    }
    // Stops at the first quote or backslash, whichever comes first. Refusing the backslash means
    // that a text has no escapes, so its bytes are what the compiler reads.
    const std::size_t end = rest.find_first_of("\"\\", 1);
    if (end == rest.npos || rest[end] != '"') {
        return std::nullopt;
    }
    // The copy must be made before the prefix is removed, since end counts from the opening quote.
    // For "" end is 1 and the text is empty, which is allowed here.
    std::string text(rest.substr(1, end - 1));
    rest.remove_prefix(end + 1);
    return text;
}

bool takePrefix(std::string_view& rest, std::string_view prefix)
{
    // substr stops at the end of rest, so a rest shorter than the prefix compares unequal and is
    // left as it was.
    if (rest.substr(0, prefix.size()) != prefix) {
        return false;
    }
    rest.remove_prefix(prefix.size());
    return true;
}

// The row that begins rest, MACRO("first", "second") with blanks or a //
// comment after it, or nothing; problem then says what is wrong with it
// where that is plain, and stays empty where the form as a whole is wrong.
std::optional<filerow> takeRow(std::string_view rest, int number, const rowsform& form,
                               std::string& problem)
{
    std::optional<std::string> first;
    std::optional<std::string> second;
    // The steps depend on their order from left to right, as each one shortens rest for the next.
    // rest is this function's own copy, so the caller's view stays whole.
    if (!takePrefix(rest, form.macro) || !takePrefix(rest, "(") || !(first = takeQuoted(rest))) {
        return std::nullopt;
    }
    if (!takePrefix(rest, ", ")) {
        return std::nullopt;
    }
    if (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
        problem =
            "more than one blank follows the comma: write one blank between the comma and "
            "the " +
            std::string(form.second);
        return std::nullopt;
    }
    if (!(second = takeQuoted(rest)) || !takePrefix(rest, ")")) {
        return std::nullopt;
    }
    // When only blanks or nothing is left, the search gives npos; min brings it down to the size,
    // since removing more than the view holds is undefined.
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(BLANKS)));
    if (rest.substr(0, 2) == "/*") {
        problem = "a /* comment follows the row: write it as a // comment, " +
                  std::string(form.macro) + "(...) // and the comment";
        return std::nullopt;
    }
    if (!rest.empty() && !takePrefix(rest, "//")) {
        return std::nullopt;
    }
    return filerow{number, *first, *second};
}

std::string formProblem(std::string_view line, const rowsform& form)
{
    // For the roster's form this gives: expected ROSTER_ROW("title", "holder").
    const std::string expected = "expected " + std::string(form.macro) + "(\"" +
                                 std::string(form.first) + "\", \"" + std::string(form.second) +
                                 "\")";
    for (const std::string_view quote : {"\u201C", "\u201D", "\u201E", "\u201F", "\u2033"}) {
        if (line.find(quote) != line.npos) {
            return "the texts stand in typographic quotes (\u201C \u201D), which the compiler "
                   "does not take for quotes: " +
                   expected + ", in plain double quotes";
        }
    }
    return expected + ", the " + std::string(form.first) + " and the " + std::string(form.second) +
           " each in double quotes (neither may hold \" or \\), with a comma and one blank "
           "between them";
}

// The text of a comment, up to the */ that ends it, must not open another
// comment: compilers warn of a /* inside a comment.
std::string insideComment(std::string_view rest)
{
    if (rest.find("/*") != rest.npos) {
        return "/* stands inside a comment, which compilers warn about: remove it";
    }
    return "";
}

}  // namespace

std::vector<filerow> readRows(std::string_view text, std::string_view shown, const rowsform& form,
                              std::vector<std::string>& problems)
{
    if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
        text.remove_prefix(BYTE_ORDER_MARK.size());
    }
    std::vector<filerow> rows;
    int commentStart = 0;  // the line of the /* of an open comment, or 0
    int number = 0;
    while (!text.empty()) {
        // A last line without a line end gives npos: substr then takes all that is left, and the
        // line after this must not add 1 to it, which would wrap to 0 and never empty the text.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == text.npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        ++number;

        std::optional<filerow> row;
        std::string problem;
        // A line that is empty or all blanks leaves rest empty and so gives neither a row nor a
        // form problem.
        std::string_view rest = line.substr(std::min(line.size(), line.find_first_not_of(BLANKS)));
        if (commentStart == 0 && takePrefix(rest, "/*")) {
            commentStart = number;
        }
        if (commentStart != 0) {
            const std::size_t close = rest.find("*/");
            problem = insideComment(rest.substr(0, close));
            if (close != rest.npos) {
                // The comment ends even when its line has a problem; otherwise the rows after it
                // would be taken for comment text.
                commentStart = 0;
                if (problem.empty() && !onlyBlanks(rest.substr(close + 2))) {
                    problem =
                        "text follows the */ that ends a comment, and the compiler reads "
                        "it: put the comment and the text on lines of their own";
                }
            }
        } else if (!rest.empty() && !takePrefix(rest, "//")) {
            row = takeRow(rest, number, form, problem);
            if (!row && problem.empty()) {
                problem = formProblem(line, form);
            }
        }
        // Runs for each line, comments and blank lines included, because a stray control character
        // or a backslash at the end matters there too.
        const std::string whole = lineProblem(line, row ? "row" : "line");
        if (!whole.empty()) {
            problem = whole;
        }
        if (!problem.empty()) {
            // A row is at hand here only when lineProblem refused a line whose form was right, so
            // only then can the title be given.
            const std::string title = row ? " (" + quoted(row->first) + ")" : "";
            problems.push_back(std::string(shown) + ":" + std::to_string(number) + title + ": " +
                               problem);
        } else if (row) {
            rows.push_back(*row);
        }
    }
    // Reported at the line that opened the comment, as the end of the text would not show where to
    // look.
    if (commentStart != 0) {
        problems.push_back(std::string(shown) + ":" + std::to_string(commentStart) +
                           ": this comment is never closed: end it with */");
    }
    return rows;
}
