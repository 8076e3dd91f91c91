// The rules of the check of the keeper's files, edge by edge: the dates and
// versions of the changelog, the form of a rows file, and the rules for
// titles, rank words and surnames. The keeper cases (keeper_cases.cmake)
// try the same rules on whole files, as a keeper meets them; the letter
// table is compared with Unicode data by tests/letters_test.py.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/keepercheck/changelog.h"
#include "tools/keepercheck/letters.h"
#include "tools/keepercheck/rosterrules.h"
#include "tools/keepercheck/rowsfile.h"
#include "tools/keepercheck/text.h"

namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

// Indexed by weekday::c_encoding(), which counts from Sunday as 0 to Saturday as 6, so Sunday must
// stay first.
const char* const WEEKDAY_NAMES[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by the month's number less one: December, 12, is at 11.
const char* const MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A date as date -R writes it, at midnight UTC.
std::string dateText(std::chrono::weekday weekday, unsigned day, unsigned month, int year)
{
    char text[64];
    // The parts are written as given, so that a caller can ask for a day that does not exist, such
    // as "Fri, 30 Feb 2024 00:00:00 +0000". The weekday and the month are indexes, though: the
    // month must be 1 to 12. With a year of four digits the text has 31 characters, well within
    // the 64 bytes.
    std::snprintf(text, sizeof text, "%s, %02u %s %d 00:00:00 +0000",
                  WEEKDAY_NAMES[weekday.c_encoding()], day, MONTH_NAMES[month - 1], year);
    return text;
}

// The day as date -R writes it, from the standard library's calendar.
std::string dateOf(const year_month_day& day)
{
    // The weekday is worked out from the day itself by way of sys_days, so the text agrees with
    // itself as long as day is a real date. For a day that does not exist, call dateText with its
    // parts instead.
    return dateText(std::chrono::weekday{sys_days{day}}, static_cast<unsigned>(day.day()),
                    static_cast<unsigned>(day.month()), static_cast<int>(day.year()));
}

long long secondsOf(const year_month_day& day)
{
    // sys_days counts whole days from 1 January 1970 UTC, so the cast to seconds multiplies by
    // 86400 and loses nothing: 16 December 2026 is day 20803, which gives 1797379200.
    return std::chrono::duration_cast<std::chrono::seconds>(sys_days{day}.time_since_epoch())
        .count();
}

// The last day of each month of a leap year and of a common year is taken,
// with its weekday; the day after it is no date, and a day's weekday is the
// calendar's.
TEST(KeeperChangelogDate, EveryMonthOfALeapAndACommonYear)
{
    using namespace std::chrono;
    // The four years take both sides of the Gregorian rule: 2024 is divisible by 4 and a leap
    // year, 2026 is not; 2000 is divisible by 400 and a leap year, while 2100, divisible by 100
    // but not by 400, has 28 days in February.
    for (const int year : {2024, 2026, 2000, 2100}) {
        for (unsigned month = 1; month <= 12; ++month) {
            // The standard calendar finds the month's last day, from 28 to 31, so the expected
            // month lengths do not come from the code under test.
            const year_month_day last{year_month_day_last{
                std::chrono::year{year}, month_day_last{std::chrono::month{month}}}};
            std::string problem;
            const std::string lastDay = dateOf(last);
            EXPECT_EQ(parseDate(lastDay, problem), secondsOf(last)) << lastDay << ": " << problem;

            // The day after the last, with the weekday it would have.
            const std::string after = dateText(std::chrono::weekday{sys_days{last}} + days{1},
                                               static_cast<unsigned>(last.day()) + 1, month, year);
            // 29 February 2024 is a Thursday, so the text here is "Fri, 30 Feb 2024 00:00:00
            // +0000". As the weekday is the one that would follow, the day's number is the one
            // thing wrong: a parser that let the day roll over to Friday, 1 March would find the
            // weekday right and take it.
            EXPECT_FALSE(parseDate(after, problem)) << after;
            EXPECT_EQ(problem, "the date \"" + after + "\" is no date: write it as date -R does");

            const year_month_day first{std::chrono::year{year}, std::chrono::month{month},
                                       std::chrono::day{1}};
            const std::string firstDay = dateOf(first);
            EXPECT_EQ(parseDate(firstDay, problem), secondsOf(first)) << firstDay;
            std::string wrongWeekday = firstDay;
            const std::chrono::weekday next = std::chrono::weekday{sys_days{first}} + days{1};
            // Weekday arithmetic wraps from Saturday to Sunday, so next is a valid index. The name
            // fills the first three characters: "Mon, 01 Jan 2024" becomes "Tue, 01 Jan 2024", a
            // date that exists under a weekday that is not its own.
            wrongWeekday.replace(0, 3, WEEKDAY_NAMES[next.c_encoding()]);
            EXPECT_FALSE(parseDate(wrongWeekday, problem)) << wrongWeekday;
        }
    }
}

TEST(KeeperChangelogDate, TimesAndOffsets)
{
    struct datecase {
        const char* date;
        long long seconds;  // -1: refused
    };
    const long long day = 1797379200;  // Wed, 16 Dec 2026 00:00:00 +0000
    // An offset is taken off the local time to give UTC: 09:30 at +0100 is 08:30, at -0130 it is
    // 11:00, and 00:00 at +1459 falls 14 hours and 59 minutes before the day begins. The refused
    // times and offsets lie just past a limit, or have a digit too few. The "Foo" case has a
    // weekday that would be right if an unknown month were counted as a thirteenth, so the weekday
    // check cannot be what refuses it.
    const datecase cases[] = {
        {"Wed, 16 Dec 2026 23:59:59 +0000", day + 86399},
        {"Wed, 16 Dec 2026 00:00:60 +0000", -1},
        {"Wed, 16 Dec 2026 09:30:00 +0100", day + 8 * 3600 + 1800},
        {"Wed, 16 Dec 2026 09:30:00 -0130", day + 11 * 3600},
        {"Wed, 16 Dec 2026 00:00:00 +1459", day - 14 * 3600 - 59 * 60},
        {"Wed, 16 Dec 2026 24:00:00 +0000", -1},
        {"Wed, 16 Dec 2026 00:60:00 +0000", -1},
        {"Wed, 16 Dec 2026 00:00:61 +0000", -1},
        {"Wed, 16 Dec 2026 00:00:00 +1500", -1},
        {"Wed, 16 Dec 2026 00:00:00 +0060", -1},
        {"Wed, 16 Dec 2026 0:00:00 +0000", -1},
        {"Wed, 16 Dec 2026 00:0:00 +0000", -1},
        {"Wed, 16 Dec 2026 00:00:0 +0000", -1},
        {"Wed, 16 Dec 2026 00:00:00 +000", -1},
        {"Wed, 16 Dec 2026 00:00:00 0000", -1},
        {"Wed, 16 Dec 2026 00:00:00 UTC", -1},
        {"Wed, 16 Dec 26 00:00:00 +0000", -1},
        {"Wed, 016 Dec 2026 00:00:00 +0000", -1},
        {"Wed, 00 Dec 2026 00:00:00 +0000", -1},
        {"Wed 16 Dec 2026 00:00:00 +0000", -1},
        {"Wed,  16 Dec 2026 00:00:00 +0000", -1},
        {"wed, 16 Dec 2026 00:00:00 +0000", -1},
        {"Wed, 16 dec 2026 00:00:00 +0000", -1},
        {"Wed, 16 Dez 2026 00:00:00 +0000", -1},
        {"Wed, 16 December 2026 00:00:00 +0000", -1},
        {"Sat, 16 Foo 2026 00:00:00 +0000", -1},  // the weekday of 16 January 2027
        {"Wed, 16 Dec 2026 00:00:00 +0000 ", -1},
        {"Thu, 1 Jan 1970 00:00:00 +0000", 0},
        {"Sat, 01 Mar 2025 00:00:00 +0000", 1740787200},
    };
    for (const datecase& each : cases) {
        std::string problem;
        const auto seconds = parseDate(each.date, problem);
        // A negative number marks a refusal, so no case can expect a time before 1970. The epoch
        // itself, 0, is a real time: it goes to the other branch, where it is compared as a number
        // and not tested as true or false.
        if (each.seconds < 0) {
            EXPECT_FALSE(seconds) << each.date;
            // A refusal must come with a reason; its wording is left open here, while the test of
            // the months above compares it in full.
            EXPECT_NE(problem, "") << each.date;
        } else {
            EXPECT_EQ(seconds, each.seconds) << each.date << ": " << problem;
        }
    }
}

// Debian's order of versions, from its policy's rules: numbers compare as
// numbers, letters before other marks, ~ before everything, even the end.
TEST(KeeperChangelogVersion, DebiansOrder)
{
    struct ordered {
        const char* lower;
        const char* higher;
    };
    // Some pairs settle one rule apiece. "1.9" is below "1.10" because 9 and 10 compare as
    // numbers, and "1.0z" below "1.0+" because letters come before other marks, although + has the
    // lower character code. Among the other marks the code decides, so "1.0+" is below "1.0.1". An
    // epoch outweighs all that follows it: "2.0" is below "1:0.1". Epochs are numbers too, which
    // puts 9 below 10.
    const ordered cases[] = {
        {"1.0", "1.1"},        {"1.9", "1.10"},         {"1.0", "1.0.1"},
        {"1.0~rc1", "1.0"},    {"1.0~", "1.0"},         {"1.0~rc1", "1.0~rc2"},
        {"1.0~~", "1.0~"},     {"1.0", "1.0a"},         {"1.0a", "1.0b"},
        {"1.0z", "1.0+"},      {"1.0+", "1.0.1"},       {"1.0", "1.0+b1"},
        {"1.0", "1.0-1"},      {"1.0-1", "1.0-2"},      {"1.0-9", "1.0-10"},
        {"1.0-1", "1.0.1-1"},  {"2.0", "1:0.1"},        {"1:1.0", "2:0.1"},
        {"9:1.0", "10:0.1"},   {"1.0-1~bpo1", "1.0-1"}, {"1.2-3-1", "1.2-3-2"},
        {"1.0-1", "1.0-1+b1"}, {"0.9.9", "1.0"},        {"1", "2"},
        {"1.0.0", "1.0.0.1"},
    };
    for (const ordered& each : cases) {
        // Just the sign of the result counts. Both directions are tried, as a rule applied to one
        // argument alone would pass in one of them and fail in the other.
        EXPECT_LT(compareVersions(each.lower, each.higher), 0)
            << each.lower << " < " << each.higher;
        EXPECT_GT(compareVersions(each.higher, each.lower), 0)
            << each.higher << " > " << each.lower;
    }
    // Versions can be equal without being the same text: leading zeros do not count, no epoch is
    // epoch 0, and no revision is revision 0. The first element names std::pair so that the type
    // of the list can be deduced; the others follow it in plain braces.
    for (const auto& [a, b] : {std::pair{"1.0", "1.0"},
                               {"01.0", "1.00"},
                               {"0:1.0", "1.0"},
                               {"1.0-0", "1.0"},
                               {"1.0-1", "1.0-01"}}) {
        EXPECT_EQ(compareVersions(a, b), 0) << a << " = " << b;
    }
}

// The same order as dpkg's own, over versions built from the parts that
// the order treats apart: numbers with and without leading zeros, letters
// at both ends of both cases, ~, other marks, the end of a part.
TEST(KeeperChangelogVersion, DpkgsOwnOrder)
{
    // The shell's status is 0 when dpkg exists and runs. Elsewhere the test is skipped and not
    // failed, and the fixed pairs of the test above still hold the order.
    if (std::system("dpkg --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no dpkg on this machine";
    }
    // These 32 versions make 32 * 31 / 2 = 496 pairs. Some are equal under different spellings, as
    // "1.0", "1.00", "0:1.0" and "1.0-0" are, so that the answer 0 comes up as well. None holds a
    // single quote, which the script below relies on when it quotes them for the shell.
    const std::vector<std::string> versions = {
        "1",      "1.0",    "1.00",  "1.01",  "1.1",    "1.a",   "1.A",   "1.z",
        "1.Z",    "1.0a",   "1.0~",  "1.0~a", "1.0+",   "1.0.",  "1.0-1", "1.0-0",
        "1a",     "1+",     "1~",    "1:0.1", "0:1.0",  "2",     "10",    "9",
        "1.0-1~", "1.0-1a", "1.0a1", "1.0a0", "1.0.0a", "1.0z+", "1.0~~", "1.0-01"};
    // Each pair once, the lower-numbered first: the order is antisymmetric.
    std::string script;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        for (std::size_t j = i + 1; j < versions.size(); ++j) {
            const std::string& a = versions[i];
            const std::string& b = versions[j];
            // For each pair the script prints one line with -1, 0 or 1, for lower, equal or
            // higher. The lines carry no names, so their place in the output is all that ties an
            // answer to its pair: the loop that reads them must go through i and j in this same
            // order.
            script += "if dpkg --compare-versions '" + a + "' lt '" + b +
                      "'; then echo -1; elif dpkg --compare-versions '" + a + "' eq '" + b +
                      "'; then echo 0; else echo 1; fi\n";
        }
    }
    // A TMPDIR that is set but empty counts as not set; without this the file would go to the root
    // folder.
    const char* const folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                       "/corpsquiz-versions-XXXXXX";
    // mkstemp writes the name it chose over the six X's, so it needs the string's own writable
    // buffer, and path names the real file from here on.
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    // The whole script must reach the file before the shell starts, as a script cut short would
    // give fewer answers than there are pairs. The cast gives both sides of the comparison the
    // signed type that write returns.
    ASSERT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(fd);
    FILE* const shell = popen(("sh " + path).c_str(), "r");
    ASSERT_NE(shell, nullptr);
    for (std::size_t i = 0; i < versions.size(); ++i) {
        for (std::size_t j = i + 1; j < versions.size(); ++j) {
            // 2 is none of the script's answers, so a value that was not read cannot pass for one.
            int dpkg = 2;
            // This stops the test at the first answer that is missing, since every later one would
            // be matched with the wrong pair.
            ASSERT_EQ(std::fscanf(shell, "%d", &dpkg), 1);
            const int ours = compareVersions(versions[i], versions[j]);
            const int reversed = compareVersions(versions[j], versions[i]);
            // compareVersions promises no more than a sign, so its result is brought to -1, 0 or 1
            // before it is compared: a result of 7 gives 1 - 0 = 1, and -7 gives 0 - 1 = -1.
            EXPECT_EQ((ours > 0) - (ours < 0), dpkg) << versions[i] << " against " << versions[j];
            // The script asks about each pair in one direction; the other must give the opposite
            // sign, and 0 stays 0.
            EXPECT_EQ((reversed > 0) - (reversed < 0), -dpkg)
                << versions[j] << " against " << versions[i];
        }
    }
    pclose(shell);
    unlink(path.c_str());
}

TEST(KeeperChangelogVersion, WhatDebianTakes)
{
    // The accepted versions include the edges of what is allowed: an epoch of nine digits, the
    // first and last letters of both cases, and "1.2-3-1", where the last hyphen begins the
    // revision and the earlier one belongs to the version before it.
    for (const char* taken :
         {"1.0.0", "1.2.0-1", "1:1.2.0-1", "2026.12", "1.0~rc1", "1.0+dfsg-1", "9:1.0",
          "123456789:1.0", "1.0A", "1.0Z", "1.0a", "1.0z", "1.0-A.Z+a~z", "1.2-3-1", "0", "10:1",
          "1.0-1~bpo12+1", "1.2.3.4.5"}) {
        EXPECT_EQ(versionProblem(taken), "") << taken;
    }
    // Several of these hold the character next to an allowed range in ASCII: / comes before 0 and
    // : after 9, @ before A and [ after Z, ` before a and { after z. A range test that is off by
    // one would let them in. Others leave a part empty, as "1.0-" and ":1.0" do, begin with
    // something other than a digit, or have an epoch of ten digits, one more than the longest
    // taken above.
    for (const char* refused :
         {"v1.0",  "a",    ":1.0",    "x:1.0",          "1.0-", "1.0_1", "1.0-1_2",
          "1.0{",  "1.0[", "1.0@",    "1.0`",           "1.0/", "1.0:",  "1.0-1{",
          "1:2:3", "-1",   "1.0-a:b", "1234567890:1.0", ".1",   "~1"}) {
        EXPECT_NE(versionProblem(refused), "") << refused;
    }
}

std::vector<std::string> problemsOf(const std::string& changelog)
{
    std::vector<std::string> problems;
    readChangelog(changelog, "doc/changelog", problems);
    return problems;
}

// Exactly two blanks stand between the address and the date, and one before the dashes. The cases
// below cut the first or the last character off this text to break or change it, so both its
// leading blank and its line end matter.
const std::string TRAILER = " -- A Keeper <keeper@example.org>  Wed, 16 Dec 2026 00:00:00 +0000\n";
// The trailer of an entry below one that ends in TRAILER: a day earlier.
const std::string EARLIER = " -- A Keeper <keeper@example.org>  Tue, 15 Dec 2026 00:00:00 +0000\n";
// A change line and the blank lines around it.
const std::string CHANGE = "\n  * Change.\n\n";

// The first three numbers, as Windows Installer reads them, within its limits.
TEST(KeeperChangelogVersion, AsWindowsInstallerReadsIt)
{
    using installernumbers = std::array<long, 3>;
    // Reading stops at the first thing that is not a number followed by a dot, and the numbers not
    // reached are 0. So "1.2a.3" gives 1, 2, 0, and "1..2" gives 1, 0, 0, because nothing stands
    // between the dots. The epoch is passed over and the revision left out, which is why the 256
    // in "1.0-256" does not break the limit.
    const std::pair<const char*, installernumbers> read[] = {
        {"1.0.0", {1, 0, 0}},        {"1", {1, 0, 0}},         {"1.2", {1, 2, 0}},
        {"1:1.2.3-4", {1, 2, 3}},    {"1.2.3.4.5", {1, 2, 3}}, {"255.255.65535", {255, 255, 65535}},
        {"0255.000.0", {255, 0, 0}}, {"1.2~rc1", {1, 2, 0}},   {"1.2a.3", {1, 2, 0}},
        {"1..2", {1, 0, 0}},         {"1.2.3+4.5", {1, 2, 3}}, {"1.0-256", {1, 0, 0}},
        {"2.3-4.5", {2, 3, 0}},      {"9:0", {0, 0, 0}},
    };
    for (const auto& [version, expected] : read) {
        const auto numbers = installerVersion(version);
        // This must stop the test on an empty result, as the next line dereferences it.
        ASSERT_TRUE(numbers) << version;
        EXPECT_EQ(*numbers, expected) << version;
    }
    // The first three are one past a limit, in the first, second and third number in turn. The row
    // of twenty nines is larger than 64 bits can hold, so the reader must refuse it and not wrap
    // round to a small number. The last shows that an epoch and a revision do not hide a third
    // number that is too large.
    for (const char* beyond :
         {"256", "256.0.0", "1.256", "1.1.65536", "99999999999999999999", "1:1.0.70000-1"}) {
        EXPECT_FALSE(installerVersion(beyond)) << beyond;
    }
}

std::string entryOf(const std::string& version, const std::string& trailer = TRAILER)
{
    return "corpsquiz (" + version + ") unstable; urgency=medium\n" + CHANGE + trailer;
}

// A release that Windows Installer would not take for an upgrade of the one
// below it is refused on the newer entry's line, with a version to write
// that the check then takes.
TEST(KeeperChangelog, EveryReleaseUpgradesTheOneBelowItOnWindowsToo)
{
    struct ordercase {
        std::string newer;
        std::string older;
        std::string problem;  // empty: taken
    };
    const std::string refused =
        "doc/changelog:1: Windows Installer reads the first three numbers alone, ";
    const ordercase cases[] = {
        {"1.1.0", "1.0.0", ""},
        {"1.1.0-1", "1.0.0", ""},
        {"1.0.1", "1.0.0-9", ""},
        {"1.1", "1.0.65535", ""},
        {"1:2.0.1", "2.0", ""},
        {"1.1.0-2", "1.1.0-1",
         refused + "1.1.0 of 1.1.0-2 and 1.1.0 of the entry 1.1.0-1 below it on line 7, and would "
                   "not take the one for an upgrade of the other: raise the first three numbers, "
                   "as 1.1.1"},
        {"1.1.0", "1.1.0~rc1", refused + "1.1.0 of 1.1.0 and 1.1.0 of the entry 1.1.0~rc1"},
        {"1.2.3.5", "1.2.3.4", refused + "1.2.3 of 1.2.3.5 and 1.2.3 of the entry 1.2.3.4"},
        {"1.0a", "1.0", refused + "1.0.0 of 1.0a and 1.0.0 of the entry 1.0 below"},
        {"1:0.5", "2.0", refused + "0.5.0 of 1:0.5 and 2.0.0 of the entry 2.0 below"},
        {"2:1.0", "1:1.0", refused + "1.0.0 of 2:1.0 and 1.0.0 of the entry 1:1.0 below"},
        {"1.0.65535.1", "1.0.65535", refused + "1.0.65535 of 1.0.65535.1 and 1.0.65535"},
        {"1.255.65535.1", "1.255.65535", refused + "1.255.65535 of 1.255.65535.1"},
        {"255.255.65535.1", "255.255.65535",
         refused + "255.255.65535 of 255.255.65535.1 and 255.255.65535 of the entry 255.255.65535 "
                   "below it on line 7, and would not take the one for an upgrade of the other: "
                   "it holds no higher version"},
        {"256.0", "1.0",
         "doc/changelog:1: the version 256.0 is beyond what Windows Installer reads, which is at "
         "most 255.255.65535 in the first three numbers: write at most 255 in the first and the "
         "second, at most 65535 in the third"},
        {"2.0", "1.1.65536", "doc/changelog:7: the version 1.1.65536 is beyond"},
    };
    // The version advised for each newer one. It keeps the epoch and goes one step above the
    // higher of the two triples: for "1:0.5" over "2.0" that is 2.0.1, written "1:2.0.1". A number
    // at its limit carries into the one before it, so 1.0.65535 leads to 1.1.0 and 1.255.65535 to
    // 2.0.0. After 255.255.65535 there is no next version, so that case has no entry here.
    const std::map<std::string, std::string> suggested = {
        {"1.1.0-2", "1.1.1"},     {"1.1.0", "1.1.1"},         {"1.2.3.5", "1.2.4"},
        {"1.0a", "1.0.1"},        {"1:0.5", "1:2.0.1"},       {"2:1.0", "2:1.0.1"},
        {"1.0.65535.1", "1.1.0"}, {"1.255.65535.1", "2.0.0"},
    };
    for (const ordercase& each : cases) {
        // The older entry gets the earlier date, as two entries with the same date would add a
        // problem that has nothing to do with the versions.
        const std::vector<std::string> problems =
            problemsOf(entryOf(each.newer) + "\n" + entryOf(each.older, EARLIER));
        if (each.problem.empty()) {
            // problems.front() is evaluated only when the expectation fails, and then the list is
            // not empty.
            EXPECT_TRUE(problems.empty()) << each.newer << ": " << problems.front();
            continue;
        }
        ASSERT_EQ(problems.size(), 1U) << each.newer;
        // The expected text is the start of the problem, so a case can leave out the part that
        // other cases have already spelled out.
        EXPECT_EQ(problems.front().substr(0, each.problem.size()), each.problem);
        // The advice is what follows the last ", as " in the problem, five characters long. The
        // search runs from the end because the advice closes the sentence. A problem without it,
        // such as one about a limit, has nothing more to check.
        const std::size_t as = problems.front().rfind(", as ");
        if (as == std::string::npos) {
            continue;
        }
        const std::string advice = problems.front().substr(as + 5);
        EXPECT_EQ(advice, suggested.at(each.newer)) << each.newer;
        // The advice goes back in as the newer entry's version over the same older one, and the
        // whole file must then be free of problems. This also fails if the advice satisfies
        // Windows Installer but not Debian's order.
        EXPECT_EQ(problemsOf(entryOf(advice) + "\n" + entryOf(each.older, EARLIER)),
                  std::vector<std::string>{})
            << advice << " above " << each.older;
    }
}

TEST(KeeperChangelog, WhatTheNewestEntryGives)
{
    std::vector<std::string> problems;
    // The version has an epoch, five numbers and a revision, so that each field drops a different
    // part of it: unepoched loses the epoch alone, projectVersion keeps the first four numbers and
    // installerVersion the first three. The second entry differs in version and date, so a value
    // taken from it by mistake would show.
    const auto newest = readChangelog(
        "corpsquiz (1:1.2.3.4.5-2) unstable; urgency=medium\n\n  * New.\n\n" + TRAILER +
            "\ncorpsquiz (1.0) unstable; urgency=low\n\n  * Old.\n\n" + EARLIER,
        "doc/changelog", problems);
    ASSERT_TRUE(newest) << problems.front();
    EXPECT_EQ(newest->version, "1:1.2.3.4.5-2");
    EXPECT_EQ(newest->epoch, "1");
    EXPECT_EQ(newest->unepoched, "1.2.3.4.5-2");
    EXPECT_EQ(newest->projectVersion, "1.2.3.4");
    EXPECT_EQ(newest->installerVersion, "1.2.3");
    // The version has a revision after its hyphen, so the package is not native; the version 2.0
    // below has none and is.
    EXPECT_FALSE(newest->native);
    EXPECT_EQ(newest->maintainer, "A Keeper <keeper@example.org>");
    EXPECT_EQ(newest->maintainerLine, 5);
    EXPECT_EQ(newest->date, 1797379200);

    problems.clear();
    const auto native = readChangelog(
        "corpsquiz (2.0) unstable; urgency=medium\n" + CHANGE + TRAILER, "doc/changelog", problems);
    ASSERT_TRUE(native);
    EXPECT_EQ(native->epoch, "");
    EXPECT_EQ(native->unepoched, "2.0");
    EXPECT_EQ(native->projectVersion, "2.0");
    // The two forms treat a short version differently: projectVersion leaves 2.0 as it stands,
    // while installerVersion is filled up with zeros to three numbers.
    EXPECT_EQ(native->installerVersion, "2.0.0");
    EXPECT_TRUE(native->native);
}

TEST(KeeperChangelog, HeadsAndTrailers)
{
    struct changelogcase {
        std::string text;
        std::string firstProblem;  // empty: taken
    };
    const std::string entry = "corpsquiz (1.0.0) unstable; urgency=medium\n\n  * Change.\n\n";
    const changelogcase cases[] = {
        {entry + TRAILER, ""},
        {"\n\n" + entry + TRAILER, ""},
        {"corpsquiz (1.0.0) unstable experimental; urgency=high\n" + CHANGE + TRAILER, ""},
        {"corpsquiz (1.0.0) unstable; urgency=urgent\n" + CHANGE + TRAILER,
         "doc/changelog:1: expected \"corpsquiz (VERSION) unstable; urgency=medium\""},
        {"corpsquiz (1.0.0) unstable urgency=medium\n" + CHANGE + TRAILER,
         "doc/changelog:1: expected"},
        {"other (1.0.0) unstable; urgency=medium\n" + CHANGE + TRAILER,
         "doc/changelog:1: expected"},
        {"  * A change first.\n" + entry + TRAILER, "doc/changelog:1: expected"},
        {"corpsquiz (v1) unstable; urgency=medium\n" + CHANGE + TRAILER,
         "doc/changelog:1: the version \"v1\" must begin with a digit"},
        {entry + " -- A Keeper <keeper@example.org> Wed, 16 Dec 2026 00:00:00 +0000\n",
         "doc/changelog:5: expected \" -- NAME <ADDRESS>  DATE\""},
        {entry + " -- <keeper@example.org>  Wed, 16 Dec 2026 00:00:00 +0000\n",
         "doc/changelog:5: expected"},
        {entry + " -- A Keeper keeper@example.org  Wed, 16 Dec 2026 00:00:00 +0000\n",
         "doc/changelog:5: expected"},
        {entry + " -- Your Name <keeper@example.org>  Wed, 16 Dec 2026 00:00:00 +0000\n",
         "doc/changelog:5: \"Your Name <keeper@example.org>\" is the README's example"},
        {entry + " -- A Keeper <you@example.org>  Wed, 16 Dec 2026 00:00:00 +0000\n",
         "doc/changelog:5: \"A Keeper <you@example.org>\" is the README's example"},
        {entry + TRAILER + TRAILER, "doc/changelog:6: a second trailer line"},
        {entry, "doc/changelog:1: the entry 1.0.0 has no trailer line"},
        {"", "doc/changelog: no entry"},
        {"\n \n", "doc/changelog: no entry"},
    };
    for (const changelogcase& each : cases) {
        const std::vector<std::string> problems = problemsOf(each.text);
        if (each.firstProblem.empty()) {
            EXPECT_TRUE(problems.empty()) << each.text << problems.front();
        } else {
            ASSERT_FALSE(problems.empty()) << each.text;
            // Just the first problem is compared, by its start. One broken line may lead to
            // further problems, and the cases do not fix how many.
            EXPECT_EQ(problems.front().substr(0, each.firstProblem.size()), each.firstProblem)
                << problems.front();
        }
    }
}

// The lines of an entry as Debian's tools read them: change lines begin
// with two blanks, every entry has one, nothing follows its trailer, and a
// name is one contact in UTF-8; the newest entry is dated after the one
// below it; of two entries out of order, the later dated is the new one.
TEST(KeeperChangelog, EntriesAsDebianReadsThem)
{
    struct entrycase {
        std::string text;
        std::string problem;  // the first problem, or empty: taken
    };
    const std::string head = "corpsquiz (1.0.0) unstable; urgency=medium\n";
    const std::string indent = ": begin it with two blanks, as \"  * New holders.\"";
    // Writes a trailer with the name and date of the case and an address that is in order, so that
    // the name or the date is the part under test.
    const auto trailer = [](const std::string& name, const std::string& date) {
        return " -- " + name + " <keeper@example.org>  " + date + "\n";
    };
    const std::string below = "\ncorpsquiz (0.9.0) unstable; urgency=medium\n" + CHANGE;
    const std::string older = "\ncorpsquiz (1.0.0) unstable; urgency=medium\n" + CHANGE + EARLIER;
    // The cases about dates sit on both sides of a limit. 1 January 1980 at 00:00:00 UTC is taken
    // and one second earlier is not; 00:30 at +0100 on that day is refused, as it is still 23:30
    // on 31 December in UTC. The newest entry must be later than the one below it: the same second
    // is refused, one second more is taken. When the versions are out of order, the lower entry is
    // named if it is dated later, and the upper one if the dates are equal.
    const entrycase cases[] = {
        {head + CHANGE + TRAILER, ""},
        {head + "\n  * Change,\n    continued.\n  * Another.\n\n" + TRAILER, ""},
        {"corpsquiz (1.0.0) unstable; urgency=medium \t\n" + CHANGE + TRAILER, ""},
        {head + CHANGE + TRAILER.substr(0, TRAILER.size() - 1) + "  \n", ""},
        {head + "\n * Change.\n\n" + TRAILER,
         "doc/changelog:3: the change line begins with one blank" + indent},
        {head + "\n\t* Change.\n\n" + TRAILER,
         "doc/changelog:3: the change line begins with a tab" + indent},
        {head + "\n* Change.\n\n" + TRAILER,
         "doc/changelog:3: the change line is not indented" + indent},
        {head + "\n" + TRAILER,
         "doc/changelog:1: the entry 1.0.0 has no change line: write what changed between its head "
         "line and its trailer, as \"  * New holders.\""},
        {head + CHANGE + TRAILER + "  * Late.\n",
         "doc/changelog:6: this change line stands after the trailer line of the entry on line 1: "
         "move it above that trailer, or begin a new entry with its head line above it"},
        {head + CHANGE + TRAILER.substr(1),
         "doc/changelog:5: the trailer line begins with a blank before its two dashes: write \" -- "
         "NAME <ADDRESS>  DATE\""},
        {head + CHANGE + trailer("Keeper, Jane", "Wed, 16 Dec 2026 00:00:00 +0000"),
         "doc/changelog:5: the name \"Keeper, Jane\" holds \",\", which Debian's tools read as the "
         "end of a name: write the name without it, as Jane Keeper"},
        {head + CHANGE + trailer("Jane; Keeper", "Wed, 16 Dec 2026 00:00:00 +0000"),
         "doc/changelog:5: the name \"Jane; Keeper\" holds \";\""},
        {head + CHANGE + trailer("Jane \"JK\" Keeper", "Wed, 16 Dec 2026 00:00:00 +0000"),
         "doc/changelog:5: the name \"Jane \"JK\" Keeper\" holds a double quote"},
        {head + CHANGE + trailer("Jos\xe9 Keeper", "Wed, 16 Dec 2026 00:00:00 +0000"),
         "doc/changelog:5: the name and address are not UTF-8 (saved as Latin-1, say): save the "
         "file as UTF-8"},
        {head + CHANGE + trailer("Jos\xc3\xa9 Keeper", "Wed, 16 Dec 2026 00:00:00 +0000"), ""},
        {head + CHANGE + trailer("A Keeper", "Tue, 01 Jan 1980 00:00:00 +0000"), ""},
        {head + CHANGE + trailer("A Keeper", "Mon, 31 Dec 1979 23:59:59 +0000"),
         "doc/changelog:5: the date \"Mon, 31 Dec 1979 23:59:59 +0000\" is before 1980, which the "
         "packages' archives cannot hold: write the date of the release, as date -R prints it"},
        {head + CHANGE + trailer("A Keeper", "Tue, 01 Jan 1980 00:30:00 +0100"),
         "doc/changelog:5: the date \"Tue, 01 Jan 1980 00:30:00 +0100\" is before 1980"},
        {head + CHANGE + trailer("A Keeper", "Wed, 16 Dec 2026 00:00:60 +0000"),
         "doc/changelog:5: the date \"Wed, 16 Dec 2026 00:00:60 +0000\" is no date"},
        {head + CHANGE + TRAILER + below + TRAILER,
         "doc/changelog:5: the newest entry's date is not after that of the entry below it, on "
         "line "
         "11: write the date of this release, as date -R prints it"},
        {head + CHANGE + EARLIER + below + TRAILER, "doc/changelog:5: the newest entry's date"},
        {head + CHANGE + trailer("A Keeper", "Wed, 16 Dec 2026 00:00:01 +0000") + below + TRAILER,
         ""},
        {head + CHANGE + TRAILER + older,
         "doc/changelog:1: the entry 1.0.0 has the version of the entry below it on line 7: raise "
         "its version above 1.0.0"},
        {"corpsquiz (0.9.0) unstable; urgency=medium\n" + CHANGE + TRAILER + older,
         "doc/changelog:1: the entry 0.9.0 is lower than the entry below it, 1.0.0 on line 7: "
         "raise "
         "its version above 1.0.0"},
        {"corpsquiz (0.9.0) unstable; urgency=medium\n" + CHANGE + TRAILER +
             "\ncorpsquiz (1.0.0) unstable; urgency=medium\n" + CHANGE + TRAILER,
         "doc/changelog:1: the entry 0.9.0 is lower than the entry below it"},
        {"corpsquiz (0.9.0) unstable; urgency=medium\n" + CHANGE + EARLIER +
             "\ncorpsquiz (1.0.0) unstable; urgency=medium\n" + CHANGE + TRAILER,
         "doc/changelog:7: the entry 1.0.0 is newer than the entry above it, 0.9.0 on line 1: the "
         "newest entry goes first, at the top of the file, with the highest version"},
    };
    for (const entrycase& each : cases) {
        const std::vector<std::string> problems = problemsOf(each.text);
        if (each.problem.empty()) {
            // The whole list is compared with an empty one, so that a failure prints every problem
            // found.
            EXPECT_EQ(problems, std::vector<std::string>{}) << each.text;
        } else {
            ASSERT_FALSE(problems.empty()) << each.text;
            EXPECT_EQ(problems.front().substr(0, each.problem.size()), each.problem) << each.text;
        }
    }
}

// A line of any length is read in one pass, without recursion that a long
// line could take beyond the stack.
TEST(KeeperChangelog, LinesOfAnyLength)
{
    // 50000 digits go in turn into the name, the distribution, the version, the date and the
    // fourth number of a version. Digits suit all five places, so that it is the length that is
    // tried and not a forbidden character.
    const std::string many(50000, '4');
    const std::string entry = "corpsquiz (1.0.0) unstable; urgency=medium\n\n  * Change.\n\n";
    const std::string trailer = "<keeper@example.org>  Wed, 16 Dec 2026 00:00:00 +0000\n";
    EXPECT_EQ(problemsOf(entry + " -- A " + many + " " + trailer), std::vector<std::string>{});
    EXPECT_EQ(problemsOf("corpsquiz (1.0.0) " + many + "; urgency=medium\n" + CHANGE + TRAILER),
              std::vector<std::string>{});
    // To Debian a number of 50000 digits is still a version, so the one problem expected here
    // comes from Windows Installer's limit. The number must be found too large without first being
    // stored in an integer that cannot hold it.
    const std::vector<std::string> longVersion =
        problemsOf("corpsquiz (" + many + ") unstable; urgency=medium\n" + CHANGE + TRAILER);
    ASSERT_EQ(longVersion.size(), 1U);
    // rfind with the position 0 looks at the start of the text alone, so this asks whether the
    // problem begins with these words.
    EXPECT_EQ(longVersion.front().rfind("doc/changelog:1: the version 444", 0), 0U);
    const std::vector<std::string> longDate =
        problemsOf(entry + " -- A Keeper <keeper@example.org>  " + many + "\n");
    ASSERT_EQ(longDate.size(), 1U);
    EXPECT_EQ(longDate.front().rfind("doc/changelog:5: the date \"444", 0), 0U);
    std::vector<std::string> problems;
    const auto fourth = readChangelog(
        "corpsquiz (1.2.3." + many + "~rc1) unstable; urgency=medium\n" + CHANGE + TRAILER,
        "doc/changelog", problems);
    ASSERT_TRUE(fourth);
    // The fourth number is kept as text, with all its digits, and the numbers end at the ~.
    // Windows Installer does not read the fourth number, so its size does not make the version one
    // that is refused.
    EXPECT_EQ(fourth->projectVersion, "1.2.3." + many);
    EXPECT_EQ(fourth->installerVersion, "1.2.3");
}

// A rows file of one line, read as a roster's rows: the one problem it
// gives, or "" and the row.
struct linecase {
    std::string line;
    std::string problem;  // the start of the one problem, or empty
};

TEST(KeeperRowsFile, TheFormOfEachLine)
{
    // The row that is in order. Most cases change one thing about it or add something before or
    // after it.
    const std::string row = "ROSTER_ROW(\"Regimental S-3\", \"C/MAJ Smith\")";
    const std::string form = "quiz/rosterrows.inc:1: expected ROSTER_ROW(\"title\", \"holder\")";
    const linecase cases[] = {
        {row, ""},
        {" \t" + row + " \t", ""},
        {row + "// note", ""},
        {row + " // note /* with */ marks", ""},
        {row + " /* note */",
         "quiz/rosterrows.inc:1: a /* comment follows the row: write it as a // comment, "
         "ROSTER_ROW(...) // and the comment"},
        {row + "/* note */", "quiz/rosterrows.inc:1: a /* comment follows the row"},
        {row + " x", form},
        {row + ";", form},
        {"ROSTER_ROW (\"Regimental S-3\", \"C/MAJ Smith\")", form},
        {"ROSTER_ROW(\"Regimental S-3\",\"C/MAJ Smith\")", form},
        {"ROSTER_ROW(\"Regimental S-3\",  \"C/MAJ Smith\")",
         "quiz/rosterrows.inc:1: more than one blank follows the comma: write one blank between "
         "the comma and the holder"},
        {"ROSTER_ROW(\"Regimental S-3\", \t\"C/MAJ Smith\")",
         "quiz/rosterrows.inc:1: more than one blank follows the comma"},
        {"// a byte-order mark begins only the file\n\xEF\xBB\xBF" + row,
         "quiz/rosterrows.inc:2: the line holds a byte-order mark (U+FEFF), which a paste can "
         "leave and which the compiler does not take for a blank: remove it"},
        {"ROSTER_ROW(\"Regimental S-3\", \"C/MAJ Smith\"", form},
        {"ROSTER_ROW(\"Regimental \\\"S-3\", \"C/MAJ Smith\")", form},
        {"ROSTER_ROWS(\"Regimental S-3\", \"C/MAJ Smith\")", form},
        {"roster_row(\"Regimental S-3\", \"C/MAJ Smith\")", form},
        {"ROSTER_ROW(u8\"Regimental S-3\", \"C/MAJ Smith\")", form},
        {"ROSTER_ROW(R\"(Regimental S-3)\", \"C/MAJ Smith\")", form},
        {"#define ROSTER_ROW(a, b)", form},
        {"*/", form},
        {"", ""},
        {" \t ", ""},
        {"// a comment", ""},
        {"  // a comment", ""},
        {"/**/", ""},
        {"/* a comment */  ", ""},
        {"/* a /* comment */", "quiz/rosterrows.inc:1: /* stands inside a comment"},
        {"/* a comment */ x", "quiz/rosterrows.inc:1: text follows the */"},
        {"/*/", "quiz/rosterrows.inc:1: this comment is never closed"},
        {"// ends with a backslash \\", "quiz/rosterrows.inc:1: the line ends with a backslash"},
        {"// ends with a backslash \\ \t", "quiz/rosterrows.inc:1: the line ends with a backslash"},
        {"// a backslash \\ inside", ""},
        {"// ?\?/", "quiz/rosterrows.inc:1: \"?\?/\" is an old trigraph"},
        {"ROSTER_ROW(\"S-3?\?=\", \"C/MAJ Smith\")",
         "quiz/rosterrows.inc:1 (\"S-3?\?=\"): \"?\?=\" is"},
        {"ROSTER_ROW(\"S-3?\?\?=\", \"C/MAJ Smith\")",
         "quiz/rosterrows.inc:1 (\"S-3?\?\?=\"): \"?\?=\" is"},
        {"ROSTER_ROW(\"S-3?\?'\", \"C/MAJ Smith\")",
         "quiz/rosterrows.inc:1 (\"S-3?\?'\"): \"?\?'\" is"},
        {"ROSTER_ROW(\"S-3?\?(\", \"C/MAJ Smith\")",
         "quiz/rosterrows.inc:1 (\"S-3?\?(\"): \"?\?(\" is"},
        {"ROSTER_ROW(\"S-3?\?)\", \"C/MAJ Smith\")",
         "quiz/rosterrows.inc:1 (\"S-3?\?)\"): \"?\?)\" is"},
        {"ROSTER_ROW(\"S-3?\?!\", \"C/MAJ Smith\")",
         "quiz/rosterrows.inc:1 (\"S-3?\?!\"): \"?\?!\" is"},
        {"ROSTER_ROW(\"S-3?\?<\", \"C/MAJ Smith\")",
         "quiz/rosterrows.inc:1 (\"S-3?\?<\"): \"?\?<\" is"},
        {"ROSTER_ROW(\"S-3?\?>\", \"C/MAJ Smith\")",
         "quiz/rosterrows.inc:1 (\"S-3?\?>\"): \"?\?>\" is"},
        {"ROSTER_ROW(\"S-3?\?-\", \"C/MAJ Smith\")",
         "quiz/rosterrows.inc:1 (\"S-3?\?-\"): \"?\?-\" is"},
        {"ROSTER_ROW(\"Regimental S-3?\??\", \"C/MAJ Smith\")", ""},
        {"ROSTER_ROW(\"Regimental S-3?\?\", \"C/MAJ Smith\")", ""},
        {"ROSTER_ROW(\"Regimental S-3? ?=\", \"C/MAJ Smith\")", ""},
        {"// a form feed \f", "quiz/rosterrows.inc:1: the line holds a control character (U+000C)"},
        {"// a C1 control \u0085",
         "quiz/rosterrows.inc:1: the line holds a control character (U+0085)"},
        {"// the first C1 control \u0080",
         "quiz/rosterrows.inc:1: the line holds a control character (U+0080)"},
        {"// the last C1 control \u009F",
         "quiz/rosterrows.inc:1: the line holds a control character (U+009F)"},
        {"// the last C0 control \x1F",
         "quiz/rosterrows.inc:1: the line holds a control character (U+001F)"},
        {"// a no-break space \u00A0", ""},
        {"// delete \x7f", "quiz/rosterrows.inc:1: the line holds a control character (U+007F)"},
        {"// a tab \t", ""},
        {"// a carriage return \r inside",
         "quiz/rosterrows.inc:1: the line holds a carriage return"},
        {"// not UTF-8 \xff", "quiz/rosterrows.inc:1: the line is not valid UTF-8"},
        {"\u201CRegimental S-3\u201D",
         "quiz/rosterrows.inc:1: the texts stand in typographic quotes"},
    };
    for (const linecase& each : cases) {
        std::vector<std::string> problems;
        // ROSTER_ROWS selects the kind of file, and with it the one row form that is taken here.
        const std::vector<filerow> rows =
            readRows(each.line, "quiz/rosterrows.inc", ROSTER_ROWS, problems);
        if (each.problem.empty()) {
            EXPECT_TRUE(problems.empty()) << each.line << ": " << problems.front();
        } else {
            // One bad line gives one problem, not a second one that follows from the first, and it
            // gives no row.
            ASSERT_EQ(problems.size(), 1U) << each.line;
            EXPECT_EQ(problems.front().substr(0, each.problem.size()), each.problem)
                << each.line << ": " << problems.front();
            EXPECT_TRUE(rows.empty()) << each.line;
        }
    }
}

TEST(KeeperRowsFile, CommentsAcrossLinesAndLineEnds)
{
    std::vector<std::string> problems;
    const std::vector<filerow> rows = readRows(
        "\xEF\xBB\xBF/* a comment\r\n * ROSTER_ROW(\"In\", \"A Comment\")\r\n */\r\n"
        "ROSTER_ROW(\"First\", \"C/MAJ One\")\r\n\r\n"
        "ROSTER_RANK(\"Second\", \"C/MAJ\")\nROSTER_ROW(\"Third\", \"C/MAJ Three\")",
        "quiz/rosterrows.inc", ROSTER_ROWS, problems);
    ASSERT_EQ(problems.size(), 1U);
    // The first 24 characters reach just past the line number to the first letter of "expected",
    // which is enough to tell the line and the kind of problem.
    EXPECT_EQ(problems.front().substr(0, 24), "quiz/rosterrows.inc:6: e");
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].line, 4);
    EXPECT_EQ(rows[0].first, "First");
    EXPECT_EQ(rows[0].second, "C/MAJ One");
    EXPECT_EQ(rows[1].line, 7);

    problems.clear();
    readRows("\n/* open\n * still\n", "quiz/rosterrows.inc", ROSTER_ROWS, problems);
    EXPECT_EQ(problems, std::vector<std::string>{
                            "quiz/rosterrows.inc:2: this comment is never closed: end it with */"});
}

// What the check advises for a surname, it then takes: a surname of several
// words joined, a small first letter made a capital, particles kept.
TEST(KeeperRosterRules, TheAdviceIsTaken)
{
    // The advice joins the words with hyphens, keeps leading particles small and makes the first
    // part that is not a particle begin with a capital. A particle needs such a part after it:
    // "de" alone becomes "De", and in "da-de" the last part becomes "De". What follows the first
    // capital part is left as it is, so "o brien" gives "O-brien".
    const std::pair<const char*, const char*> advised[] = {
        {"C/MAJ da Silva", "C/MAJ da-Silva"},
        {"C/MAJ da silva", "C/MAJ da-Silva"},
        {"C/MAJ van der Berg", "C/MAJ van-der-Berg"},
        {"C/MAJ Van Oakhurst", "C/MAJ Van-Oakhurst"},
        {"C/MAJ van-der-berg", "C/MAJ van-der-Berg"},
        {"C/MAJ d'artagnan", "C/MAJ d'Artagnan"},
        {"C/MAJ smith-Jones", "C/MAJ Smith-Jones"},
        {"C/MAJ smith", "C/MAJ Smith"},
        {"C/MAJ de", "C/MAJ De"},
        {"C/MAJ da-de", "C/MAJ da-De"},
        {"C/MAJ o brien", "C/MAJ O-brien"},
    };
    for (const auto& [holder, advice] : advised) {
        const std::string problem = holderProblem(holder);
        // An advised holder has exactly one blank, so the first blank parts the rank word from the
        // surname, which begins one character after it.
        const std::string rank = std::string(advice).substr(0, std::string(advice).find(' '));
        const std::string surname = std::string(advice).substr(rank.size() + 1);
        // A problem may advise the whole holder, when words have to be joined, or the surname
        // alone, after "write ". The leading :: calls the global quoted; without it, the
        // std::string argument could bring std::quoted into the choice.
        EXPECT_TRUE(problem.find(::quoted(advice)) != std::string::npos ||
                    problem.find("write " + ::quoted(surname)) != std::string::npos)
            << holder << ": " << problem;
        // Advice that the check would refuse in turn would send the keeper round in circles, so
        // each advised holder must pass.
        EXPECT_EQ(holderProblem(advice), "") << advice;
    }
}

// Each range's edges: the rank word's marks, the surname's letters and marks.
TEST(KeeperRosterRules, HoldersThatACadetCanType)
{
    struct holdercase {
        std::string holder;
        std::string problem;  // the start of the problem, or empty
    };
    const std::string letters = "the surname \"";
    // Refused characters often sit right beside an allowed range, such as @ before A and { after z
    // in the rank word. The accents stored as separate marks come from both ends of five ranges of
    // combining marks. A particle has to be a whole part, so "dan-Silva" is refused although it
    // begins with "da". The word exit is refused in small letters alone. Length is counted in
    // bytes: Ö takes two, so it may be followed by 1021 letters, where S may be followed by 1022.
    const holdercase cases[] = {
        {"C/MAJ Smith", ""},
        {"AZaz09/.- Smith", ""},
        {"C/MAJ Öztürk", ""},
        {"C/MAJ Ąb", ""},
        {"C/MAJ Ștefănescu", ""},
        {"C/MAJ Ə", ""},
        {"C/MAJ Ỹ", ""},
        {"C/MAJ Ḁ", ""},
        {"C/MAJ Ÿ", ""},
        {"C/MAJ O'Brien-Smith", ""},
        {"C/MAJ A-b'c", ""},
        {"C/MAJ ẞ", ""},
        {"C/MAJ A", ""},
        {"C/MAJ da-Silva", ""},
        {"C/MAJ van-der-Berg", ""},
        {"C/MAJ d'Artagnan", ""},
        {"C/MAJ de-la-Fuente", ""},
        {"C/MAJ l'Öztürk", ""},
        {"C/MAJ öztürk",
         "the surname \"öztürk\" must begin with a capital letter, as every surname of the roster "
         "does (a guard against typing slips), or with particles such as da, van der or d' before "
         "a capitalised part"},
        {"C/MAJ smith",
         "the surname \"smith\" must begin with a capital letter, as every surname of the roster "
         "does (a guard against typing slips), or with particles such as da, van der or d' before "
         "a capitalised part: write \"Smith\""},
        {"C/MAJ smith-Jones", "the surname \"smith-Jones\" must begin with a capital letter"},
        {"C/MAJ da-silva", "the surname \"da-silva\" must begin with a capital letter"},
        {"C/MAJ dan-Silva", "the surname \"dan-Silva\" must begin with a capital letter"},
        {"C/MAJ ßmith", "the surname \"ßmith\" must begin with a capital letter"},
        {"C/MAJ ĸa", "the surname \"ĸa\" must begin with a capital letter"},
        {"C/MAJ ž", "the surname \"ž\" must begin with a capital letter"},
        {"C/MAJ ǆ", letters + "ǆ\" holds U+01C6 that is not a letter"},
        {"C/MAJ Ĳssel", letters + "Ĳssel\" holds U+0132 that is not a letter"},
        {"C/MAJ Aſ", letters + "Aſ\" holds U+017F that is not a letter"},
        {"C/MAJ A×", letters + "A×\" holds U+00D7 that is not a letter"},
        {"C/MAJ A÷", letters + "A÷\" holds U+00F7 that is not a letter"},
        {"C/MAJ Aª", letters + "Aª\" holds U+00AA that is not a letter"},
        {"C/MAJ Aɐ", letters + "Aɐ\" holds ɐ (U+0250), a phonetic letter"},
        {"C/MAJ Aⱡ", letters + "Aⱡ\" holds ⱡ (U+2C61), a rare Latin letter"},
        {"C/MAJ Vаsquez", letters + "Vаsquez\" holds а (U+0430), a Cyrillic letter that may look "
                                    "like a Latin one but is not: retype it as a Latin letter"},
        {"C/MAJ Αlpha", letters + "Αlpha\" holds Α (U+0391), a Greek letter"},
        {"C/MAJ Ａb", letters + "Ａb\" holds Ａ (U+FF21), a full-width letter"},
        {"C/MAJ A@", letters + "A@\" holds \"@\" that is not a letter"},
        {"C/MAJ A\u007F", letters + "A\u007F\" holds \"\u007F\" that is not a letter"},
        {"C/MAJ A\u0080", letters + "A\u0080\" holds U+0080 that is not a letter"},
        {"C/MAJ A[", letters + "A[\" holds \"[\" that is not a letter"},
        {"C/MAJ A`", letters + "A`\" holds a typographic apostrophe or accent"},
        {"C/MAJ A’b", letters + "A’b\" holds a typographic apostrophe or accent"},
        {"C/MAJ A‘b", letters + "A‘b\" holds a typographic apostrophe or accent"},
        {"C/MAJ Aʼb", letters + "Aʼb\" holds a typographic apostrophe or accent"},
        {"C/MAJ A´b", letters + "A´b\" holds a typographic apostrophe or accent"},
        {"C/MAJ Mu\u0308ller",
         letters + "Mu\u0308ller\" holds an accent stored as a separate mark"},
        {"C/MAJ A\u1AB0", letters + "A\u1AB0\" holds an accent stored as a separate mark"},
        {"C/MAJ A\u1DC0", letters + "A\u1DC0\" holds an accent stored as a separate mark"},
        {"C/MAJ A\u20D0", letters + "A\u20D0\" holds an accent stored as a separate mark"},
        {"C/MAJ A\uFE20", letters + "A\uFE20\" holds an accent stored as a separate mark"},
        {"C/MAJ A\u0300", letters + "A\u0300\" holds an accent stored as a separate mark"},
        {"C/MAJ A\u036F", letters + "A\u036F\" holds an accent stored as a separate mark"},
        {"C/MAJ A\u1AFF", letters + "A\u1AFF\" holds an accent stored as a separate mark"},
        {"C/MAJ A\u1DFF", letters + "A\u1DFF\" holds an accent stored as a separate mark"},
        {"C/MAJ A\u20FF", letters + "A\u20FF\" holds an accent stored as a separate mark"},
        {"C/MAJ A\uFE2F", letters + "A\uFE2F\" holds an accent stored as a separate mark"},
        {"C/MAJ -Smith", "in the surname \"-Smith\", - and ' must stand between two letters"},
        {"C/MAJ 'Smith", "in the surname \"'Smith\""},
        {"C/MAJ Smith'", "in the surname \"Smith'\""},
        {"C/MAJ Sm-'ith", "in the surname \"Sm-'ith\""},
        {"C/MAJ\u00A0Smith",
         "the holder holds a no-break space (U+00A0), which looks like a blank"},
        {"C/MAJ Sm\u202Fith", "the holder holds a narrow no-break space (U+202F)"},
        {"C/MAJ Sm\u200Bith",
         "the holder holds an invisible character (U+200B), which shows as nothing and no cadet "
         "can type it: delete it"},
        {"C/MAJ Sm\u00ADith",
         "the holder holds an invisible soft hyphen (U+00AD), which shows as nothing and no cadet "
         "can type it: delete it"},
        {"C/MAJ Sm\uFEFFith",
         "the holder holds an invisible character (U+FEFF), which shows as "
         "nothing"},
        {"C/MAJ Sm\u2007ith", "the holder holds a figure space (U+2007), which looks like a blank"},
        {"C/MAJ Sm\u3000ith", "the holder holds a space character (U+3000)"},
        {"C/MAJ Sm\u2007ith", "the holder holds a figure space (U+2007)"},
        {"exit Smith", "the rank word exit ends the quiz"},
        {"EXIT Smith", ""},
        {"C/MAJ, Smith", "the rank word \"C/MAJ,\" may hold only"},
        {"C_MAJ Smith", "the rank word \"C_MAJ\" may hold only"},
        {"C:MAJ Smith", "the rank word \"C:MAJ\" may hold only"},
        {"C@MAJ Smith", "the rank word \"C@MAJ\" may hold only"},
        {"C[MAJ Smith", "the rank word \"C[MAJ\" may hold only"},
        {"C`MAJ Smith", "the rank word \"C`MAJ\" may hold only"},
        {"C{MAJ Smith", "the rank word \"C{MAJ\" may hold only"},
        {"Ö Smith", "the rank word \"Ö\" may hold only"},
        {std::string(1023, 'A') + " Smith", ""},
        {std::string(1024, 'A') + " Smith", "a word of the holder is longer than 1023 bytes"},
        {"A S" + std::string(1022, 'a'), ""},
        {"A S" + std::string(1023, 'a'), "a word of the holder is longer than 1023 bytes"},
        {"A Ö" + std::string(1021, 'a'), ""},
        {"A Ö" + std::string(1022, 'a'), "a word of the holder is longer than 1023 bytes"},
    };
    for (const holdercase& each : cases) {
        const std::string problem = holderProblem(each.holder);
        if (each.problem.empty()) {
            EXPECT_EQ(problem, "") << each.holder;
        } else {
            // Taking the first characters of a problem that is shorter than expected, or empty,
            // gives what there is, so a missing problem fails the comparison and does not throw.
            EXPECT_EQ(problem.substr(0, each.problem.size()), each.problem) << each.holder;
        }
    }
}

TEST(KeeperRosterRules, Titles)
{
    EXPECT_EQ(titleProblem("Regimental S-3"), "");
    // A title is free text: it may begin with a blank, with a small letter or a mark, and hold
    // letters beyond ASCII.
    EXPECT_EQ(titleProblem(" Ünterführer Straße ?!"), "");
    EXPECT_NE(titleProblem(""), "");
    EXPECT_NE(titleProblem("   "), "");
    // What a title may not hold are characters that look like something else or like nothing: a
    // no-break space, a zero-width joiner, and an accent stored apart from its letter.
    EXPECT_NE(titleProblem("Regimental\u00A0S-3"), "");
    EXPECT_NE(titleProblem("Regimental S-3\u200D"), "");
    EXPECT_NE(titleProblem("Re\u0301gimental"), "");
    // Blanks at both ends go and each run between words becomes one, so that two titles that
    // differ in spacing alone come out the same. A tab is not a blank here and stays, and a title
    // of blanks alone becomes empty.
    EXPECT_EQ(blanksIgnored("  Regimental   S-3  "), "Regimental S-3");
    EXPECT_EQ(blanksIgnored("Regimental\tS-3"), "Regimental\tS-3");
    EXPECT_EQ(blanksIgnored(" "), "");
}

// The letter table's own edges, beside the test against Unicode data.
TEST(KeeperLetters, TheEdgesOfTheRuns)
{
    // The character on each side of A to Z and of a to z is tried along with the first and last
    // letter, which would show a bound that is off by one.
    EXPECT_EQ(letterKind(U'@'), letterkind::none);
    EXPECT_EQ(letterKind(U'A'), letterkind::capital);
    EXPECT_EQ(letterKind(U'Z'), letterkind::capital);
    EXPECT_EQ(letterKind(U'['), letterkind::none);
    EXPECT_EQ(letterKind(U'`'), letterkind::none);
    EXPECT_EQ(letterKind(U'a'), letterkind::small);
    EXPECT_EQ(letterKind(U'z'), letterkind::small);
    EXPECT_EQ(letterKind(U'{'), letterkind::none);
    // Here capitals and small letters alternate, with the capital on the even number: U+0100, then
    // U+0101. From U+0139 on it is the other way round, and the capital has the odd number, as
    // U+0141 and U+017D do. A table that kept to one rule for the whole block would swap the two
    // kinds in part of it.
    EXPECT_EQ(letterKind(U'\u0100'), letterkind::capital);
    EXPECT_EQ(letterKind(U'\u0101'), letterkind::small);
    EXPECT_EQ(letterKind(U'\u0141'), letterkind::capital);
    EXPECT_EQ(letterKind(U'\u0142'), letterkind::small);
    EXPECT_EQ(letterKind(U'\u017D'), letterkind::capital);
    EXPECT_EQ(letterKind(U'\u017E'), letterkind::small);
    // U+0138 is a small letter without a capital beside it, and it is what shifts the pairs from
    // even to odd: U+0139, the next one, is a capital.
    EXPECT_EQ(letterKind(U'\u0138'), letterkind::small);
    EXPECT_EQ(letterKind(U'\u0139'), letterkind::capital);
    EXPECT_EQ(letterKind(U'\u1EFE'), letterkind::capital);
    EXPECT_EQ(letterKind(U'\u1EFF'), letterkind::small);
    // The neighbours of the runs: U+1F00 follows U+1EFF, the last small letter taken, and U+0250
    // follows U+024F. U+1DFF lies just below U+1E00, where another run of Latin letters begins.
    EXPECT_EQ(letterKind(U'\u1F00'), letterkind::none);
    EXPECT_EQ(letterKind(U'\u1DFF'), letterkind::none);
    EXPECT_EQ(letterKind(U'\u0250'), letterkind::none);
    EXPECT_EQ(letterKind(U'\u024F'), letterkind::small);
}

TEST(KeeperText, Utf16)
{
    using namespace std::string_literals;
    // Both byte orders are tried, with and without a byte-order mark. Without one, a zero in
    // exactly one of the first two bytes gives the encoding away, as an ASCII character has it in
    // UTF-16. The s suffix matters: it keeps the zeros inside the strings, where a plain literal
    // turned into a string would end at the first.
    for (const std::string& utf16 : {"\xFF\xFE/\0*\0"s, "\xFE\xFF\0/\0*"s, "/\0*\0"s, "\0/\0*"s}) {
        EXPECT_TRUE(looksLikeUtf16(utf16)) << utf16;
    }
    // Texts of no byte and of one byte must be answered without looking at a second. Two zeros are
    // no ASCII character in either byte order, and two FF bytes are no byte-order mark.
    for (const std::string& other :
         {"/* A\n"s, "\xEF\xBB\xBF/*"s, ""s, "/"s, "\xFF"s, "\xFE"s, "\0\0"s, "\xFF\xFF"s}) {
        EXPECT_FALSE(looksLikeUtf16(other)) << other;
    }
}

TEST(KeeperText, Utf8)
{
    // The text takes one, two, two, three and four bytes for its five characters, so every length
    // of a sequence comes up.
    EXPECT_EQ(decodeUtf8("A\u00D6\u0218\u20AC\U0001D400"), U"A\u00D6\u0218\u20AC\U0001D400");
    // In turn: a continuation byte without a lead, encodings longer than their character needs, a
    // surrogate, a value past U+10FFFF, a lead byte that cannot occur, sequences cut short, a
    // second byte that is no continuation, and the last surrogate. A lenient decoder that just
    // gathers the bits would take several of them.
    for (const char* invalid : {"\x80", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xED\xA0\x80",
                                "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xC3",
                                "\xE2\x82", "\xC3\x28", "\xFF", "\xED\xBF\xBF"}) {
        EXPECT_FALSE(decodeUtf8(invalid)) << invalid;
    }
    // The first and the last character of two, three and four bytes, and the two characters on
    // either side of the surrogates, U+D7FF and U+E000. They are the nearest valid neighbours of
    // sequences refused above.
    for (const char* valid :
         {"\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xEF\xBF\xBF", "\xED\x9F\xBF", "\xEE\x80\x80",
          "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"}) {
        const auto points = decodeUtf8(valid);
        ASSERT_TRUE(points) << valid;
        ASSERT_EQ(points->size(), 1U) << valid;
        // Encoding the one character again must give the same bytes, which checks the encoder at
        // the same edges.
        EXPECT_EQ(encodeUtf8(points->front()), valid);
    }
    // The name has at least four digits, filled up with zeros, and more where the number needs
    // them.
    EXPECT_EQ(codePointName(U'\u00A0'), "U+00A0");
    EXPECT_EQ(codePointName(U'\U0001D400'), "U+1D400");
}

}  // namespace
