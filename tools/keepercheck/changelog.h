#ifndef TOOLS_KEEPERCHECK_CHANGELOG_H
#define TOOLS_KEEPERCHECK_CHANGELOG_H

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The package's changelog, in Debian's form, newest entry first:
//
//     corpsquiz (1.2.0-1) unstable; urgency=medium
//
//       * What changed.
//
//      -- Name <address>  Wed, 16 Dec 2026 09:00:00 +0000
//
// Every entry has its head line and its trailer line, and each version is
// lower, in Debian's order, than the one above it, and lower as Windows
// Installer reads versions too: a release that the cadets' machines would not
// take as newer is refused.

// What the newest entry gives the package.
struct release {
    std::string version;           // as written: 1:1.2.0-1
    std::string epoch;             // the epoch, or empty: 1
    std::string unepoched;         // the version without its epoch: 1.2.0-1
    std::string projectVersion;    // its first numbers, at most four, for CMake: 1.2.0
    std::string installerVersion;  // as Windows Installer reads it: 1.2.0
    bool native = true;            // no Debian revision
    std::string maintainer;        // Name <address>
    int maintainerLine = 0;        // the line of the trailer that names the maintainer
    long long date = 0;            // seconds since 1970, UTC
};

// Compares two valid Debian versions in Debian's order: negative when a is
// lower, 0 when they are equal, positive when a is higher.
int compareVersions(std::string_view a, std::string_view b);

// The version as Windows Installer reads it: the first three numbers of its
// upstream part, a missing one read as 0; the epoch, the Debian revision and
// whatever follows the third number it does not read. Nothing when a number
// is beyond what Windows Installer holds, 255.255.65535.
// REQUIRES: versionProblem(version) is empty.
std::optional<std::array<long, 3>> installerVersion(std::string_view version);

// What is wrong with the version, as Debian reads versions, or empty.
std::string versionProblem(std::string_view version);

// The date as date -R writes it ("Wed, 16 Dec 2026 09:00:00 +0000") in
// seconds since 1970, or what is wrong with it in problem.
std::optional<long long> parseDate(std::string_view date, std::string& problem);

// Reads the changelog's text; each problem adds one line "SHOWN:LINE: ..."
// to problems. Returns the newest entry's release when there is no problem.
std::optional<release> readChangelog(std::string_view text, std::string_view shown,
                                     std::vector<std::string>& problems);

#endif  // TOOLS_KEEPERCHECK_CHANGELOG_H
