/*
 * Judges the titles, holders and rank words of rows already read, and words what it finds as
 * messages. Both row checks run through checkRows, which tries the title, then the second text,
 * then the title against the rows passed before, and hands on the rows without a problem. Between
 * these functions an empty string means no problem, so the order of the tests decides which
 * message a row gets. compareRowsWithTable looks titles up by their exact text and expects lists
 * in which no title comes twice, as the row checks return them.
 */
#include "tools/keepercheck/rosterrules.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "tools/keepercheck/letters.h"
#include "tools/keepercheck/text.h"

namespace {

constexpr const char* EXAMPLE =
    "write the rank word, one blank and the surname, as in \"C/CPT Smith\"";

// The first code point of the text that looks like a blank or like nothing,
// or nothing.
std::optional<char32_t> firstLookalike(std::string_view text)
{
    // A text that is not UTF-8 decodes to nothing and so shows no look-alike here; readRows gives
    // no row for such a line.
    const std::u32string points = decodeUtf8(text).value_or(U"");
    const auto found = std::find_if(points.begin(), points.end(),
                                    [](char32_t point) { return !blankLookalike(point).empty(); });
    return found == points.end() ? std::nullopt : std::optional<char32_t>(*found);
}

// What looks like a blank or like nothing in the text, as "a no-break space
// (U+00A0)", or empty.
std::string blankLookalikeIn(std::string_view text)
{
    const auto point = firstLookalike(text);
    return point ? blankLookalike(*point) + " (" + codePointName(*point) + ")" : "";
}

bool holdsCombiningMark(std::string_view text)
{
    const std::u32string points = decodeUtf8(text).value_or(U"");
    return std::any_of(points.begin(), points.end(), isCombiningMark);
}

// The problem of a row, "SHOWN:LINE ("title"): what".
std::string rowProblem(std::string_view shown, const filerow& row, const std::string& what)
{
    // A row with an empty title is named by its line alone, as in "FILE:7: the title is empty".
    const std::string title = row.first.empty() ? "" : " (" + quoted(row.first) + ")";
    return std::string(shown) + ":" + std::to_string(row.line) + title + ": " + what;
}

// Checks the rows' titles and their second texts with secondProblem.
template <class rule>
std::vector<filerow> checkRows(const std::vector<filerow>& rows, std::string_view shown,
                               rule secondProblem, std::vector<std::string>& problems)
{
    std::vector<filerow> passed;
    // Keyed by the title's blanksIgnored form, so "Chief  Cook" and " Chief Cook" count as one
    // title.
    std::map<std::string, int> lineOfTitle;
    for (const filerow& row : rows) {
        // The first test that fails fills this, and the later ones run only while it is empty, so
        // a row adds at most one problem.
        std::string problem;
        // Every other control character is refused with its line already.
        if ((row.first + row.second).find('\t') != std::string::npos) {
            problem = "the row holds a tab or another control character: write blanks instead";
        }
        if (problem.empty()) {
            problem = titleProblem(row.first);
        }
        if (problem.empty()) {
            problem = secondProblem(row.second);
        }
        const std::string title = blanksIgnored(row.first);
        if (problem.empty() && lineOfTitle.count(title) != 0) {
            problem = "the title looks the same as the title on line " +
                      std::to_string(lineOfTitle[title]) +
                      ", blanks aside: every title must differ from the others";
        }
        if (problem.empty()) {
            // Only a row that passes claims its title. A row refused for its holder does not make
            // a later row with the same title a duplicate.
            lineOfTitle[title] = row.line;
            passed.push_back(row);
        } else {
            problems.push_back(rowProblem(shown, row, problem));
        }
    }
    return passed;
}

// The small words that may begin a surname before its capitalised part, as
// in da-Silva, van-der-Berg and d'Artagnan.
constexpr std::array<std::string_view, 27> PARTICLES = {
    "a",   "al", "d",  "da", "das", "de",  "degli", "dei", "del", "della", "der", "des", "di", "do",
    "dos", "du", "el", "l",  "la",  "las", "le",    "les", "lo",  "ten",   "ter", "van", "von"};

// The match is exact and in small letters, and an empty part is no particle, so a surname that
// begins with - or ' is not carried past it.
bool isParticle(std::string_view part)
{
    return std::find(PARTICLES.begin(), PARTICLES.end(), part) != PARTICLES.end();
}

// Whether the surname begins with a capital letter, or with particles before
// a part that does; parts stand apart by - or '.
bool capitalised(std::string_view surname)
{
    // In "van-der-Berg" the parts van and der are particles and are passed over, and Berg has the
    // capital, so the answer is true. In "van-smith" the last part has none, so it is false.
    for (std::string_view rest = surname;;) {
        const std::size_t end = rest.find_first_of("-'");
        const std::string_view part = rest.substr(0, end);
        const auto points = decodeUtf8(part);
        if (points && !points->empty() && letterKind(points->front()) == letterkind::capital) {
            return true;
        }
        // The test for the last part must stand here: with end at npos, end + 1 would wrap to 0,
        // nothing would be removed and a lone "van" would loop for ever.
        if (end == rest.npos || !isParticle(part)) {
            return false;
        }
        rest.remove_prefix(end + 1);
    }
}

// The surname as capitalised() takes it where a letter a to z makes the
// difference: its first part that is no particle (or its last part, when
// all are) begun with a capital.
std::string withCapital(std::string_view surname)
{
    std::string fixed(surname);
    if (capitalised(fixed)) {
        return fixed;
    }
    // Moves start past each particle that has a separator after it: in "de-la-cruz" it goes 0, 3,
    // 6 and the result is "de-la-Cruz". When the last part is a particle too, it gets the capital,
    // so "van-der" becomes "van-Der".
    std::size_t start = 0;
    for (std::size_t end = fixed.find_first_of("-'");
         end != fixed.npos && isParticle(std::string_view(fixed).substr(start, end - start));
         end = fixed.find_first_of("-'", start)) {
        start = end + 1;
    }
    // The size test covers a surname that ends in a separator, such as "van-", where start is one
    // past the last byte. A first letter outside a to z stays as it is, so a caller must ask
    // capitalised() again before it offers the result.
    if (start < fixed.size() && fixed[start] >= 'a' && fixed[start] <= 'z') {
        fixed[start] = static_cast<char>(fixed[start] - 'a' + 'A');
    }
    return fixed;
}

// The title with its blanks left out unless keepBlanks, and its letters A
// to Z made small unless keepCase: two titles that differ only in what is
// left out or made small have the same form.
std::string loosely(std::string_view title, bool keepBlanks, bool keepCase)
{
    std::string form;
    for (const char ch : title) {
        if (ch == ' ' && !keepBlanks) {
            continue;
        }
        // Works byte by byte. The bytes of a longer UTF-8 sequence are all 0x80 or above, so they
        // are copied unchanged, and "Ü" and "ü" stay different.
        form += ch >= 'A' && ch <= 'Z' && !keepCase ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    return form;
}

}  // namespace

std::string blanksIgnored(std::string_view title)
{
    std::string plain;
    for (const char ch : title) {
        // A blank is taken only after something that is not a blank. That drops the leading ones
        // and shortens each run to one, so at most one blank is left at the end for the pop_back
        // below.
        if (ch != ' ' || (!plain.empty() && plain.back() != ' ')) {
            plain += ch;
        }
    }
    if (!plain.empty() && plain.back() == ' ') {
        plain.pop_back();
    }
    return plain;
}

std::string titleProblem(std::string_view title)
{
    if (blanksIgnored(title).empty()) {
        return "the title is empty: write the position's title as cadets should see it";
    }
    const std::string lookalike = blankLookalikeIn(title);
    if (!lookalike.empty()) {
        return "the title holds " + lookalike +
               ", which makes it look like a title that has a plain blank or nothing there: "
               "write a plain blank, or nothing";
    }
    // An accented letter and the same letter with a separate mark look alike but differ in bytes,
    // so the comparisons of titles would take them for two titles.
    if (holdsCombiningMark(title)) {
        return "the title holds an accent stored as a separate mark, as a paste can give: type "
               "the accented letter itself (ü, not u and ¨)";
    }
    return "";
}

std::string rankProblem(std::string_view rank)
{
    const std::string shown = quoted(rank);
    // This must be tested by name, since exit is made of permitted letters and would pass the test
    // below.
    if (rank == "exit") {
        return "the rank word exit ends the quiz, so no answer could match: write the holder's "
               "rank";
    }
    // An empty word has no forbidden character to find, so it needs its own test. The search goes
    // by bytes, and each byte of a letter outside ASCII is refused.
    if (rank.empty() ||
        rank.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                               "0123456789/.-") != rank.npos) {
        return "the rank word " + shown +
               " may hold only the letters A to Z and a to z, digits, / . and -";
    }
    if (rank.size() > LONGEST_WORD) {
        return "a word of the holder is longer than " + std::to_string(LONGEST_WORD) +
               " bytes, the most the quiz reads as one word: shorten it";
    }
    return "";
}

std::string holderProblem(std::string_view holder)
{
    // These parts are cut before the tests but hold good only after them: without a blank, rank is
    // the whole holder and surname is empty, and the one-word test returns before either is used.
    const std::string lookalike = blankLookalikeIn(holder);
    const std::size_t blank = holder.find(' ');
    const std::string_view rank = holder.substr(0, blank);
    const std::string_view surname = blank == holder.npos ? "" : holder.substr(blank + 1);
    if (holder.empty()) {
        return std::string("the holder is empty: ") + EXAMPLE;
    }
    // A non-empty lookalike means that firstLookalike found a point, so its result can be
    // dereferenced. These two tests come before those for plain blanks: a no-break space between
    // rank and surname would otherwise be reported as a holder of one word.
    if (!lookalike.empty() && isInvisible(*firstLookalike(holder))) {
        return "the holder holds " + lookalike +
               ", which shows as nothing and no cadet can type it: delete it";
    }
    if (!lookalike.empty()) {
        return "the holder holds " + lookalike +
               ", which looks like a blank but no cadet can type it: write a plain blank";
    }
    // front() and back() need a holder that is not empty, which the first test has made sure of.
    if (holder.front() == ' ') {
        return "the holder begins with a blank: remove it";
    }
    if (holder.back() == ' ') {
        return "the holder ends with a blank: remove it";
    }
    if (blank == holder.npos) {
        return "the holder " + quoted(holder) + " is one word: " + EXAMPLE;
    }
    // Must come before the test of the surname's words: "CPT  Smith" gives the surname " Smith",
    // which would be joined to "-Smith" in the advice.
    if (holder.find("  ") != holder.npos) {
        return "the holder has two blanks in a row: write one blank between the rank word and "
               "the surname";
    }
    // For "CPT de la cruz" the surname is "de la cruz", the joined form "de-la-cruz", and the
    // advice "CPT de-la-Cruz".
    if (surname.find(' ') != surname.npos) {
        std::string joined(surname);
        std::replace(joined.begin(), joined.end(), ' ', '-');
        return "the surname " + quoted(surname) +
               " is more than one word: join its words with a hyphen, " +
               quoted(std::string(rank) + " " + withCapital(joined)) +
               ", as cadets must then type it";
    }
    // The surname is checked only when the rank word passes, so the rank's problem is the one
    // reported when both are wrong.
    const std::string problem = rankProblem(rank);
    return problem.empty() ? surnameProblem(surname) : problem;
}

std::string surnameProblem(std::string_view surname)
{
    const std::string shown = quoted(surname);
    std::string betweenLetters =
        "in the surname " + shown + ", - and ' must stand between two letters";
    // An empty surname, or one that does not decode, gives no points. The loop is then skipped,
    // afterLetter stays false and the test after the loop refuses it.
    const std::u32string points = decodeUtf8(surname).value_or(U"");
    // Whether the point before this one was a letter. It starts false, which refuses a leading
    // separator, and a separator sets it back to false, which refuses two in a row, as in
    // "O'-Brien".
    bool afterLetter = false;
    for (const char32_t point : points) {
        const bool letter = letterKind(point) != letterkind::none;
        if (isCombiningMark(point)) {
            return "the surname " + shown +
                   " holds an accent stored as a separate mark, as a paste can give: type the "
                   "accented letter itself (ü, not u and ¨)";
        }
        // Tested ahead of the general refusal further down, so that the message can name the plain
        // apostrophe as the replacement.
        if (point == U'\u2019' || point == U'\u2018' || point == U'\u02BC' || point == U'`' ||
            point == U'\u00B4') {
            return "the surname " + shown +
                   " holds a typographic apostrophe or accent: write the plain apostrophe ' "
                   "instead";
        }
        if ((point == U'-' || point == U'\'') && !afterLetter) {
            return betweenLetters;
        }
        if (!letter && point != U'-' && point != U'\'') {
            const std::string script = otherScript(point);
            if (!script.empty()) {
                return "the surname " + shown + " holds " + encodeUtf8(point) + " (" +
                       codePointName(point) + "), " + script +
                       " that may look like a Latin one but is not: retype it as a Latin "
                       "letter";
            }
            // An ASCII character is shown as itself in quotes, such as "3"; another one by its
            // number, since it may not be visible in the message.
            const std::string character =
                point < 0x80 ? quoted(encodeUtf8(point)) : codePointName(point);
            return "the surname " + shown + " holds " + character +
                   " that is not a letter: a surname holds only letters, with - or ' between "
                   "two of them; remove it";
        }
        afterLetter = letter;
    }
    // After the loop this speaks of the last point, so "Smith-" is refused here.
    if (!afterLetter) {
        return betweenLetters;
    }
    // Counts bytes, not letters: ü takes two bytes, so 600 of them make 1200 and are over the
    // limit of 1023.
    if (surname.size() > LONGEST_WORD) {
        return "a word of the holder is longer than " + std::to_string(LONGEST_WORD) +
               " bytes, the most the quiz reads as one word: shorten it";
    }
    if (!capitalised(surname)) {
        std::string problem =
            "the surname " + shown +
            " must begin with a capital letter, as every surname of the roster does (a guard "
            "against typing slips), or with particles such as da, van der or d' before a "
            "capitalised part";
        // A correction is offered only when it would pass: "smith" gets "Smith", while "ünal"
        // comes back unchanged from withCapital and gets the rule alone.
        const std::string fixed = withCapital(surname);
        if (capitalised(fixed)) {
            problem += ": write " + quoted(fixed);
        }
        return problem;
    }
    return "";
}

std::vector<filerow> checkRosterRows(const std::vector<filerow>& rows, std::string_view shown,
                                     std::vector<std::string>& problems)
{
    return checkRows(rows, shown, holderProblem, problems);
}

std::vector<filerow> checkTableRows(const std::vector<filerow>& rows, std::string_view shown,
                                    std::vector<std::string>& problems)
{
    const auto tableRankProblem = [](std::string_view rank) -> std::string {
        const std::size_t blank = rank.find(' ');
        // Comes first so that a holder copied from the roster gets a useful answer: for "CPT
        // Smith" the advice is "CPT".
        if (blank != rank.npos) {
            return "the rank word " + quoted(rank) + " holds a blank: write the rank word alone, " +
                   quoted(rank.substr(0, blank));
        }
        // rankProblem would refuse these bytes too, but its message would not name the character,
        // which cannot be told from a blank or cannot be seen at all.
        const std::string lookalike = blankLookalikeIn(rank);
        if (!lookalike.empty()) {
            return "the rank word holds " + lookalike + ": remove it";
        }
        return rankProblem(rank);
    };
    return checkRows(rows, shown, tableRankProblem, problems);
}

void compareRowsWithTable(const std::vector<filerow>& rows, std::string_view rowsShown,
                          const std::vector<filerow>& table, std::string_view tableShown,
                          std::vector<std::string>& problems)
{
    // The maps hold pointers into the two lists, which must stay unchanged for the whole call.
    std::map<std::string, const filerow*> inTable;
    std::map<std::string, const filerow*> looselyInTable;
    for (const filerow& entry : table) {
        inTable[entry.first] = &entry;
        // Two entries may share this form, such as "Chief Cook" and "ChiefCook"; the later one
        // then stands for both. The exact map is asked first, so this matters only for a title
        // with no exact match.
        looselyInTable[loosely(entry.first, false, false)] = &entry;
    }
    std::map<std::string, const filerow*> inRows;
    for (const filerow& row : rows) {
        inRows[row.first] = &row;
        const auto found = inTable.find(row.first);
        const auto alike = looselyInTable.find(loosely(row.first, false, false));
        // The rank word is what stands before the first blank; without a blank, find gives npos
        // and the whole text is taken.
        const std::string rank = row.second.substr(0, row.second.find(' '));
        if (found == inTable.end() && alike != looselyInTable.end()) {
            const filerow& entry = *alike->second;
            // The two titles are already known to agree once blanks and capitals are both set
            // aside. If they also agree with the capitals kept, only blanks differ, as in "Chief
            // Cook" and "ChiefCook".
            const bool blanks =
                loosely(row.first, false, true) == loosely(entry.first, false, true);
            // The same with the blanks kept: "Chief Cook" and "chief cook" differ only in
            // capitals. "Chief Cook" and "chiefcook" fail both tests, which gives "blanks and
            // capitals".
            const bool capitals =
                loosely(row.first, true, false) == loosely(entry.first, true, false);
            const char* how = blanks ? "its blanks" : capitals ? "capitals" : "blanks and capitals";
            problems.push_back(rowProblem(rowsShown, row,
                                          "the title differs from " + quoted(entry.first) + " of " +
                                              std::string(tableShown) + ":" +
                                              std::to_string(entry.line) + " only in " + how +
                                              ": write the title the same in both files"));
            // Marks the table's spelling as met too, so that the last loop does not report the
            // same difference a second time from the table's side.
            inRows[entry.first] = &row;
        } else if (found == inTable.end()) {
            problems.push_back(rowProblem(rowsShown, row,
                                          "the title is not in " + std::string(tableShown) +
                                              ": add ROSTER_RANK(\"" + row.first + "\", \"" + rank +
                                              "\") there, or correct the title"));
        } else if (found->second->second != rank) {
            problems.push_back(rowProblem(
                rowsShown, row,
                "the rank word is " + quoted(rank) + ", but " + std::string(tableShown) + ":" +
                    std::to_string(found->second->line) + " has " + quoted(found->second->second) +
                    ": write the same rank word in both files"));
        }
    }
    // Runs after all rows are entered in inRows, since a table entry may match any of them.
    for (const filerow& entry : table) {
        if (inRows.count(entry.first) == 0) {
            problems.push_back(rowProblem(tableShown, entry,
                                          "the title is in no row of " + std::string(rowsShown) +
                                              ": remove it here, or add its row there"));
        }
    }
}
