#include "tools/keepercheck/changelog.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <regex>

#include "tools/keepercheck/text.h"

namespace {

constexpr const char* HEAD = "corpsquiz (VERSION) unstable; urgency=medium";
constexpr const char* TRAILER = " -- NAME <ADDRESS>  DATE";
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::array<const char*, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The earliest date of a release: the zip's and the installer's archives
// hold no earlier time. 1 January 1980, 00:00:00 UTC.
constexpr long long EARLIEST_DATE = 315532800;
// The most that Windows Installer holds in each of the three numbers it reads.
constexpr std::array<long, 3> INSTALLER_LIMITS = {255, 255, 65535};
// 1 January 1970 was a Thursday.
constexpr std::array<const char*, 7> WEEKDAYS = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool isLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// A character's weight in Debian's comparison of the parts between numbers:
// ~ before the end of the part (or the number that follows it), that before
// letters, letters before everything else.
int weight(std::string_view text, std::size_t at)
{
    if (at >= text.size() || isDigit(text[at])) {
        return 0;
    }
    const char ch = text[at];
    if (ch == '~') {
        return -1;
    }
    return isLetter(ch) ? ch : ch + 256;
}

// Debian's comparison of two upstream versions or two revisions.
int compareParts(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        while ((i < a.size() && !isDigit(a[i])) || (j < b.size() && !isDigit(b[j]))) {
            const int difference = weight(a, i) - weight(b, j);
            if (difference != 0) {
                return difference;
            }
            ++i;
            ++j;
        }
        while (i < a.size() && a[i] == '0') {
            ++i;
        }
        while (j < b.size() && b[j] == '0') {
            ++j;
        }
        int firstDifference = 0;
        for (; i < a.size() && j < b.size() && isDigit(a[i]) && isDigit(b[j]); ++i, ++j) {
            if (firstDifference == 0) {
                firstDifference = a[i] - b[j];
            }
        }
        if (i < a.size() && isDigit(a[i])) {
            return 1;
        }
        if (j < b.size() && isDigit(b[j])) {
            return -1;
        }
        if (firstDifference != 0) {
            return firstDifference;
        }
    }
    return 0;
}

// A version cut into its epoch (empty when none), upstream version and
// Debian revision (empty when none).
struct versionparts {
    std::string_view epoch;
    std::string_view upstream;
    std::string_view revision;
    bool hasRevision;
};

versionparts split(std::string_view version)
{
    versionparts parts{{}, version, {}, false};
    const std::size_t colon = version.find(':');
    if (colon != version.npos) {
        parts.epoch = version.substr(0, colon);
        parts.upstream = version.substr(colon + 1);
    }
    const std::size_t hyphen = parts.upstream.rfind('-');
    if (hyphen != parts.upstream.npos) {
        parts.revision = parts.upstream.substr(hyphen + 1);
        parts.upstream = parts.upstream.substr(0, hyphen);
        parts.hasRevision = true;
    }
    return parts;
}

bool allOf(std::string_view text, std::string_view allowed)
{
    for (const char ch : text) {
        if (!isDigit(ch) && !isLetter(ch) && allowed.find(ch) == allowed.npos) {
            return false;
        }
    }
    return true;
}

long long daysSince1970(long long year, int month, int day)
{
    // Counted from 1 March, so that a leap day ends its year.
    const long long shiftedYear = month <= 2 ? year - 1 : year;
    const int shiftedMonth = month <= 2 ? month + 9 : month - 3;
    const long long era = shiftedYear / 400;
    const long long yearOfEra = shiftedYear - era * 400;
    const long long dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int daysInMonth(long long year, int month)
{
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

// One entry as read so far.
struct entry {
    int line;
    std::string version;  // empty when its head line is wrong
    bool hasTrailer = false;
    std::string maintainer;
    long long date = 0;  // 0 until a right date is read
    int trailerLine = 0;
    bool hasChanges = false;
};

std::string installerText(const std::array<long, 3>& numbers)
{
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
           std::to_string(numbers[2]);
}

// The lowest version that Windows Installer reads as higher than numbers, or
// nothing when numbers is the highest it holds.
std::optional<std::array<long, 3>> nextInstallerVersion(std::array<long, 3> numbers)
{
    for (std::size_t field = numbers.size(); field-- > 0;) {
        if (numbers[field] < INSTALLER_LIMITS[field]) {
            ++numbers[field];
            return numbers;
        }
        numbers[field] = 0;
    }
    return std::nullopt;
}

std::string at(std::string_view shown, int line)
{
    return std::string(shown) + ":" + std::to_string(line) + ": ";
}

std::string named(const entry& item)
{
    return item.version.empty() ? "the entry" : "the entry " + item.version;
}

// The start of the text that holds its first numbers, at most count of them,
// apart by dots: 1.2.3 of 1.2.3~rc1, 1.2.3.4 of 1.2.3.4.5 for a count of 4.
std::string_view leadingNumbers(std::string_view text, int count)
{
    std::size_t end = 0;
    for (int field = 0; field < count; ++field) {
        std::size_t next = field == 0 ? 0 : end + 1;
        if ((field > 0 && (next >= text.size() || text[end] != '.')) || next >= text.size() ||
            !isDigit(text[next])) {
            break;
        }
        while (next < text.size() && isDigit(text[next])) {
            ++next;
        }
        end = next;
    }
    return text.substr(0, end);
}

// A word of the distributions of a head line, as unstable or UNRELEASED.
bool isDistribution(std::string_view word)
{
    return !word.empty() && (isDigit(word.front()) || isLetter(word.front())) && allOf(word, ".+-");
}

// The version of a head line "corpsquiz (VERSION) DISTRIBUTION...;
// urgency=URGENCY", blanks after it allowed as dpkg allows them, or nothing
// when the line has another form. Read without backtracking, so a line of
// any length takes time in proportion to it.
std::optional<std::string_view> headVersion(std::string_view line)
{
    constexpr std::string_view START = "corpsquiz (";
    constexpr std::string_view URGENCY = "; urgency=";
    if (line.substr(0, START.size()) != START) {
        return std::nullopt;
    }
    line.remove_prefix(START.size());
    const std::size_t close = line.find(") ");
    const std::string_view version = line.substr(0, close);
    if (close == line.npos || version.empty() || version.find_first_of(" ()") != line.npos) {
        return std::nullopt;
    }
    line.remove_prefix(close + 2);
    const std::size_t urgency = line.find(URGENCY);
    if (urgency == line.npos) {
        return std::nullopt;
    }
    // The distributions, apart by blanks, as many as dpkg allows.
    for (std::string_view words = line.substr(0, urgency);;) {
        words.remove_prefix(std::min(words.size(), words.find_first_not_of(' ')));
        const std::size_t blank = words.find(' ');
        if (!isDistribution(words.substr(0, blank))) {
            return std::nullopt;
        }
        if (blank == words.npos) {
            break;
        }
        words.remove_prefix(blank);
    }
    std::string_view level = line.substr(urgency + URGENCY.size());
    level = level.substr(0, level.find_last_not_of(" \t") + 1);
    constexpr std::array<std::string_view, 5> LEVELS = {"low", "medium", "high", "emergency",
                                                        "critical"};
    if (std::find(LEVELS.begin(), LEVELS.end(), level) == LEVELS.end()) {
        return std::nullopt;
    }
    return version;
}

// The parts of a trailer line " -- NAME <ADDRESS>  DATE".
struct trailerfields {
    std::string_view maintainer;  // NAME <ADDRESS>
    std::string_view name;
    std::string_view address;
    std::string_view date;
};

// The fields of a trailer line, or nothing when it has another form: a name
// that ends in no blank, an address with an @ inside and no blank, neither
// with < or >, and two blanks before the date. Read without backtracking.
std::optional<trailerfields> trailerOf(std::string_view line)
{
    constexpr std::string_view START = " -- ";
    if (line.substr(0, START.size()) != START) {
        return std::nullopt;
    }
    line.remove_prefix(START.size());
    const std::size_t open = line.find('<');
    const std::size_t close = line.find('>');
    if (open == line.npos || close == line.npos || close < open || open < 2 ||
        line[open - 1] != ' ' || line[open - 2] == ' ') {
        return std::nullopt;
    }
    trailerfields fields;
    fields.name = line.substr(0, open - 1);
    fields.address = line.substr(open + 1, close - open - 1);
    const std::size_t atSign = fields.address.find('@', 1);
    if (atSign == line.npos || atSign + 1 >= fields.address.size() ||
        fields.address.find_first_of(" <") != line.npos || line.substr(close + 1, 2) != "  ") {
        return std::nullopt;
    }
    fields.maintainer = line.substr(0, close + 1);
    fields.date = line.substr(close + 3);
    return fields;
}

// Why Windows Installer would not take the entry above for an upgrade of the
// one below it, and the lowest version that it would take, in the epoch of
// the entry above (at least that of the entry below, since Debian's order
// holds already).
std::string installerOrderProblem(const entry& above, const entry& below)
{
    const std::array<long, 3> lower = *installerVersion(below.version);
    const std::string problem = "Windows Installer reads the first three numbers alone, " +
                                installerText(*installerVersion(above.version)) + " of " +
                                above.version + " and " + installerText(lower) + " of the entry " +
                                below.version + " below it on line " + std::to_string(below.line) +
                                ", and would not take the one for an upgrade of the other";
    const auto next = nextInstallerVersion(lower);
    if (!next) {
        return problem + ": it holds no higher version";
    }
    const versionparts parts = split(above.version);
    const std::string epoch = parts.epoch.empty() ? "" : std::string(parts.epoch) + ":";
    return problem + ": raise the first three numbers, as " + epoch + installerText(*next);
}

// What is wrong with the head line, or empty; sets the entry's version
// when it is right.
std::string readHead(std::string_view line, entry& item)
{
    const auto version = headVersion(line);
    if (!version) {
        return std::string("expected \"") + HEAD +
               "\", with VERSION as 1.2.0 or, with a Debian revision, 1.2.0-1";
    }
    if (std::string problem = versionProblem(*version); !problem.empty()) {
        return problem;
    }
    if (!installerVersion(*version)) {
        return "the version " + std::string(*version) +
               " is beyond what Windows Installer reads, which is at most 255.255.65535 in the "
               "first three numbers: write at most 255 in the first and the second, at most 65535 "
               "in the third";
    }
    item.version = *version;
    return "";
}

// What is wrong with the trailer line, or empty; marks the entry's trailer
// as read, and sets its maintainer and date when they are right.
std::string readTrailer(std::string_view line, int number, entry& item)
{
    if (item.hasTrailer) {
        return "a second trailer line for the entry on line " + std::to_string(item.line) +
               ": remove it";
    }
    item.hasTrailer = true;
    if (line.front() != ' ') {
        return "the trailer line begins with a blank before its two dashes: write \"" +
               std::string(TRAILER) + "\"";
    }
    // Blanks after the date are no part of it, as dpkg reads it.
    const auto fields = trailerOf(line.substr(0, line.find_last_not_of(" \t") + 1));
    if (!fields) {
        return std::string("expected \"") + TRAILER +
               "\", a blank, two dashes and a blank first, two blanks before the date as date -R "
               "writes it";
    }
    if (fields->name == "Your Name" || fields->address == "you@example.org") {
        return quoted(fields->maintainer) +
               " is the README's example: write your own name and "
               "address";
    }
    if (!decodeUtf8(fields->maintainer)) {
        return "the name and address are not UTF-8 (saved as Latin-1, say): save the file as "
               "UTF-8";
    }
    if (const std::size_t mark = fields->name.find_first_of(",;\""); mark != line.npos) {
        return "the name " + quoted(fields->name) + " holds " +
               (fields->name[mark] == '"' ? std::string("a double quote")
                                          : "\"" + std::string(1, fields->name[mark]) + "\"") +
               ", which Debian's tools read as the end of a name: write the name without it, "
               "as Jane Keeper";
    }
    std::string problem;
    const auto date = parseDate(fields->date, problem);
    if (!date) {
        return problem;
    }
    if (*date < EARLIEST_DATE) {
        return "the date " + quoted(fields->date) +
               " is before 1980, which the packages' archives cannot hold: write the date of the "
               "release, as date -R prints it";
    }
    item.maintainer = fields->maintainer;
    item.trailerLine = number;
    item.date = *date;
    return "";
}

// What is wrong with the indentation of a change line, or empty: Debian's
// tools take a change line that begins with two blanks.
std::string changeLineProblem(std::string_view line)
{
    const std::string write = ": begin it with two blanks, as \"  * New holders.\"";
    if (line.rfind("  ", 0) == 0) {
        return "";
    }
    if (line.front() == '\t') {
        return "the change line begins with a tab" + write;
    }
    if (line.front() == ' ') {
        return "the change line begins with one blank" + write;
    }
    return "the change line is not indented" + write;
}

// The problems of the entries' order: each version higher than the one
// below it, in Debian's order and as Windows Installer reads it, and the
// newest entry dated after the one below it. Of two entries out of order,
// the one with the later date is taken for the new one.
void orderProblems(const std::vector<entry>& entries, std::string_view shown,
                   std::vector<std::string>& problems)
{
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const entry& above = entries[i - 1];
        const entry& below = entries[i];
        if (above.version.empty() || below.version.empty()) {
            continue;
        }
        const int order = compareVersions(below.version, above.version);
        const std::string raise =
            " on line " + std::to_string(below.line) + ": raise its version above " + below.version;
        if (order == 0) {
            problems.push_back(at(shown, above.line) + named(above) +
                               " has the version of the entry below it" + raise);
        } else if (order > 0 && below.date > above.date) {
            problems.push_back(at(shown, below.line) + named(below) +
                               " is newer than the entry above it, " + above.version + " on line " +
                               std::to_string(above.line) +
                               ": the newest entry goes first, at the top of the file, with the "
                               "highest version");
        } else if (order > 0) {
            problems.push_back(at(shown, above.line) + named(above) +
                               " is lower than the entry below it, " + below.version + raise);
        } else if (*installerVersion(above.version) <= *installerVersion(below.version)) {
            problems.push_back(at(shown, above.line) + installerOrderProblem(above, below));
        }
    }
    if (entries.size() > 1 && entries[0].date != 0 && entries[1].date != 0 &&
        entries[0].date <= entries[1].date) {
        problems.push_back(at(shown, entries[0].trailerLine) +
                           "the newest entry's date is not after that of the entry below it, on "
                           "line " +
                           std::to_string(entries[1].trailerLine) +
                           ": write the date of this release, as date -R prints it");
    }
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b)
{
    const versionparts left = split(a);
    const versionparts right = split(b);
    const auto number = [](std::string_view digits) {
        return std::accumulate(digits.begin(), digits.end(), 0LL,
                               [](long long value, char ch) { return value * 10 + (ch - '0'); });
    };
    if (number(left.epoch) != number(right.epoch)) {
        return number(left.epoch) < number(right.epoch) ? -1 : 1;
    }
    const int upstream = compareParts(left.upstream, right.upstream);
    return upstream != 0 ? upstream : compareParts(left.revision, right.revision);
}

std::optional<std::array<long, 3>> installerVersion(std::string_view version)
{
    std::string_view numbers = leadingNumbers(split(version).upstream, 3);
    std::array<long, 3> values{0, 0, 0};
    for (std::size_t field = 0; !numbers.empty(); ++field) {
        const std::size_t dot = numbers.find('.');
        for (const char digit : numbers.substr(0, dot)) {
            values[field] = values[field] * 10 + (digit - '0');
            if (values[field] > INSTALLER_LIMITS[field]) {
                return std::nullopt;
            }
        }
        numbers.remove_prefix(dot == numbers.npos ? numbers.size() : dot + 1);
    }
    return values;
}

std::string versionProblem(std::string_view version)
{
    const versionparts parts = split(version);
    const std::string shown = quoted(version);
    // An epoch of at most nine digits, so that it fits an int.
    if (version.find(':') != version.npos &&
        (parts.epoch.empty() || parts.epoch.size() > 9 ||
         parts.epoch.find_first_not_of("0123456789") != parts.epoch.npos)) {
        return "the epoch of the version " + shown +
               " must be a number before a colon, as the 1 of 1:1.2.0";
    }
    if (parts.upstream.empty() || !isDigit(parts.upstream.front())) {
        return "the version " + shown + " must begin with a digit, as 1.2.0 does";
    }
    if (!allOf(parts.upstream, parts.hasRevision ? ".+~-" : ".+~")) {
        return "the version " + shown +
               " may hold only letters, digits and . + ~, and a - before a Debian revision, as "
               "1.2.0 or 1.2.0-1";
    }
    if (parts.hasRevision && (parts.revision.empty() || !allOf(parts.revision, ".+~"))) {
        return "the Debian revision of the version " + shown +
               " may hold only letters, digits and . + ~, as the 1 of 1.2.0-1";
    }
    return "";
}

std::optional<long long> parseDate(std::string_view date, std::string& problem)
{
    static const std::regex FORM(
        "([A-Z][a-z][a-z]), ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) "
        "([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-])([0-9][0-9])([0-9][0-9])");
    const std::string text(date);
    std::smatch field;
    if (!std::regex_match(text, field, FORM)) {
        problem = "the date " + quoted(text) +
                  " is not as date -R writes it, e.g. \"Wed, 16 Dec 2026 09:00:00 +0000\"";
        return std::nullopt;
    }
    const auto number = [&field](std::size_t index) { return std::stoi(field[index].str()); };
    int month = 0;
    while (month < 12 && field[3].str() != MONTHS[static_cast<std::size_t>(month)]) {
        ++month;
    }
    ++month;
    const int year = number(4);
    if (month > 12 || number(2) < 1 || number(2) > daysInMonth(year, month) || number(5) > 23 ||
        number(6) > 59 || number(7) > 59 || number(9) > 14 || number(10) > 59) {
        problem = "the date " + quoted(text) + " is no date: write it as date -R does";
        return std::nullopt;
    }
    const long long days = daysSince1970(year, month, number(2));
    const std::string weekday = WEEKDAYS[static_cast<std::size_t>(((days % 7) + 7) % 7)];
    if (field[1].str() != weekday) {
        problem = "the date " + quoted(text) + " gives the weekday " + field[1].str() +
                  ", but that day is a " + weekday + ": write the date as date -R does";
        return std::nullopt;
    }
    const long long offset = (field[8].str() == "-" ? -60LL : 60LL) * (number(9) * 60 + number(10));
    const long long seconds = 3600LL * number(5) + 60LL * number(6) + number(7);
    return days * 86400 + seconds - offset;
}

std::optional<release> readChangelog(std::string_view text, std::string_view shown,
                                     std::vector<std::string>& problems)
{
    const std::size_t before = problems.size();
    if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
        problems.push_back(at(shown, 1) +
                           "the file begins with a byte-order mark (the bytes EF BB BF), which "
                           "Debian's tools do not read: save it as UTF-8 without a byte-order "
                           "mark");
        return std::nullopt;
    }
    std::vector<entry> entries;
    const auto noTrailer = [&](const entry& item, const std::string& where) {
        problems.push_back(at(shown, item.line) + named(item) + " has no trailer line \"" +
                           TRAILER + "\": add it " + where);
    };
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == text.npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        ++number;
        if (line.find_first_not_of(" \t") == line.npos) {
            continue;
        }
        // A line is a trailer (with or without its leading blank); a head:
        // the first line, a line at the margin after a trailer, or one that
        // begins "corpsquiz"; or else a change line, of the open entry or
        // stray after a trailer.
        const bool indented = line.front() == ' ' || line.front() == '\t';
        const bool inEntry = !entries.empty() && !entries.back().hasTrailer;
        std::string problem;
        if (!entries.empty() && (line.rfind(" --", 0) == 0 || line.rfind("--", 0) == 0)) {
            problem = readTrailer(line, number, entries.back());
        } else if (entries.empty() ||
                   (!indented && (!inEntry || line.rfind("corpsquiz", 0) == 0))) {
            if (inEntry) {
                noTrailer(entries.back(),
                          "after its changes, before line " + std::to_string(number));
            }
            entries.push_back(entry{number, {}, false, {}, 0});
            problem = readHead(line, entries.back());
        } else if (!inEntry) {
            problem = "this change line stands after the trailer line of the entry on line " +
                      std::to_string(entries.back().line) +
                      ": move it above that trailer, or begin a new entry with its head line "
                      "above it";
        } else {
            problem = changeLineProblem(line);
            entries.back().hasChanges = true;
        }
        if (!problem.empty()) {
            problems.push_back(at(shown, number) + problem);
        }
    }
    if (entries.empty()) {
        problems.push_back(std::string(shown) +
                           ": no entry; the newest entry comes first and begins \"" + HEAD + "\"");
    } else if (!entries.back().hasTrailer) {
        noTrailer(entries.back(), "after its changes, at the end of the file");
    }
    for (const entry& item : entries) {
        if (item.hasTrailer && !item.hasChanges) {
            problems.push_back(at(shown, item.line) + named(item) +
                               " has no change line: write what changed between its head line and "
                               "its trailer, as \"  * New holders.\"");
        }
    }
    orderProblems(entries, shown, problems);
    if (problems.size() != before) {
        return std::nullopt;
    }
    const entry& newest = entries.front();
    const versionparts parts = split(newest.version);
    release result;
    result.version = newest.version;
    result.epoch = std::string(parts.epoch);
    result.unepoched = newest.version.substr(parts.epoch.empty() ? 0 : parts.epoch.size() + 1);
    result.projectVersion = std::string(leadingNumbers(parts.upstream, 4));
    result.installerVersion = installerText(*installerVersion(newest.version));
    result.native = !parts.hasRevision;
    result.maintainer = newest.maintainer;
    result.maintainerLine = newest.trailerLine;
    result.date = newest.date;
    return result;
}
