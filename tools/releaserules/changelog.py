"""The changelog as a release: its entries read line by line with the forms
of Debian's own reader (python3-debian's debian.changelog), versions ordered
by Debian's rule (debian.debian_support.Version), and the newest entry held
to what a package of it needs, so that no package is made that Debian's
tools would flag for the changelog's sake, nor one that Windows Installer
or a zip cannot hold.

Each slip raises Slip, whose text is the one line the keeper reads:
"SHOWN:LINE: what is wrong: write ... instead", the line as it should stand
given whenever it can be worked out. The rules, in the keeper's words:

- the file is UTF-8, without a byte-order mark;
- each entry is a head line "corpsquiz (VERSION) DIST; urgency=URGENCY",
  change lines that begin with two blanks, and a trailer line
  " -- NAME <ADDRESS>  DATE", DATE as date -R prints it;
- a version is three numbers (at most 255.255.65535, as Windows Installer
  reads them), with Debian's epoch and revision where the keeper writes
  them (a revision only above an entry: an only entry with one is what
  Debian takes for its own first upload), and the newest is above the
  entry below it, its three numbers too;
- the newest date is after the entry below's, not more than a day ahead of
  the clock, and no earlier than 1980, the first year a zip can hold;
- the distribution is one that lintian knows (its list of Debian's
  distributions), or UNRELEASED;
- the name is one that Debian reads as one contact, holds no control
  character and nothing that shows as nothing (named as the roster's check
  names them), and is not the example of doc/keeper.md; for the Windows
  packages, in the letters of code page 1252; the address is one that mail
  reaches.

The name's own rules are releaserules/names.py's, whose name_problem()
holds a maintainer's name alone to them (Windows Installer's aside), for a
tool that reads it from a package (the publish) rather than from the
changelog.
"""

import calendar
import datetime
import difflib
import re
import time
import unicodedata

from debian import changelog as debian_changelog
from debian.debian_support import Version

from .names import EXAMPLE_NAME, name_fault, name_from_address, named_code_point


PACKAGE = "corpsquiz"
EXAMPLE_ADDRESS = "you@example.org"
CHANGE_EXAMPLE = "  * New holders for the year."
URGENCIES = ("low", "medium", "high", "emergency", "critical")
# lintian's width for a change line.
LONGEST_CHANGE_LINE = 80
# Windows Installer reads a version's first three numbers, up to these.
INSTALLER_LIMITS = (255, 255, 65535)
# A zip's first time: 1 January 1980, 00:00 UTC (the zip holds UTC times).
ZIP_EARLIEST = 315532800
# A date may be this far ahead of the clock, for a clock that is behind.
CLOCK_SLACK = 86400

WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
# Day and month names as other writings have them: English in full and
# German, as a German date prints them.
OTHER_NAMES = {
    "monday": "Mon", "tuesday": "Tue", "tues": "Tue", "wednesday": "Wed", "thursday": "Thu",
    "thurs": "Thu", "friday": "Fri", "saturday": "Sat", "sunday": "Sun",
    "mo": "Mon", "di": "Tue", "mi": "Wed", "do": "Thu", "fr": "Fri", "sa": "Sat", "so": "Sun",
    "montag": "Mon", "dienstag": "Tue", "mittwoch": "Wed", "donnerstag": "Thu",
    "freitag": "Fri", "samstag": "Sat", "sonntag": "Sun",
    "january": "Jan", "february": "Feb", "march": "Mar", "april": "Apr", "june": "Jun",
    "july": "Jul", "august": "Aug", "september": "Sep", "sept": "Sep", "october": "Oct",
    "november": "Nov", "december": "Dec",
    "januar": "Jan", "jän": "Jan", "februar": "Feb", "mär": "Mar", "märz": "Mar", "mrz": "Mar",
    "mai": "May", "juni": "Jun", "juli": "Jul", "okt": "Oct", "oktober": "Oct", "dez": "Dec",
    "dezember": "Dec",
}
# Zones that date prints by name, with their offsets.
ZONE_NAMES = {"ut": "+0000", "utc": "+0000", "gmt": "+0000", "z": "+0000", "wet": "+0000",
              "bst": "+0100", "cet": "+0100", "west": "+0100", "cest": "+0200",
              "eet": "+0200", "eest": "+0300", "est": "-0500", "edt": "-0400",
              "cst": "-0600", "cdt": "-0500", "mst": "-0700", "mdt": "-0600",
              "pst": "-0800", "pdt": "-0700"}

DATE = re.compile(r"(%s), (\d{1,2}) (%s) (\d{4}) (\d\d):(\d\d):(\d\d) ([+-]\d{4})" %
                  ("|".join(WEEKDAYS), "|".join(MONTHS)))
THREE_NUMBERS = re.compile(r"(\d+)\.(\d+)\.(\d+)([~+][A-Za-z0-9.+~]*)?")
DASHES = "-\u2010\u2011\u2012\u2013\u2014\u2015\u2212\ufe58\ufe63\uff0d"
LABEL = re.compile(r"[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
MAILBOX = re.compile(r"[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*")
# lintian's list of the distributions that Debian knows, and the endings
# that it takes off a distribution's name before it looks the name up
# (Lintian::Check::Fields::Distribution).
KNOWN_DISTRIBUTIONS = "/usr/share/lintian/data/changes-file/known-dists"
DISTRIBUTION_ENDINGS = re.compile(r"-(backports(-sloppy)?|lts|proposed(-updates)?|updates|"
                                  r"security|volatile)$")
# The distribution of an entry that is not released yet, as dch writes it.
UNRELEASED = "UNRELEASED"


def in_code_page(character):
    """Whether Windows Installer holds the character (code page 1252)."""
    try:
        character.encode("cp1252")
    except UnicodeEncodeError:
        return False
    return True


def base_letters(character):
    """The letters of code page 1252 that a letter beyond it is written
    with: its decomposition's without the marks (Ş as S), or else the letter
    that Unicode names it after (Ł, LATIN CAPITAL LETTER L WITH STROKE, as
    L); empty for any other character."""
    parts = "".join(part for part in unicodedata.normalize("NFKD", character)
                    if in_code_page(part) and not unicodedata.combining(part))
    if parts:
        return parts
    named = re.match(r"LATIN (CAPITAL|SMALL) LETTER ([A-Z]) WITH ",
                     unicodedata.name(character, ""))
    if not named:
        return ""
    return named.group(2) if named.group(1) == "CAPITAL" else named.group(2).lower()


def western_letters(name):
    """The name in the letters of code page 1252, each other letter as its
    base letters and the rest left out; empty when no letter stays."""
    text = "".join(c if in_code_page(c) else base_letters(c) for c in name)
    text = " ".join(text.split())
    return text if any(c.isalpha() for c in text) else ""


def known_distributions():
    """lintian's list of the distributions that Debian knows, or None on a
    machine without lintian, which judges no distribution."""
    try:
        with open(KNOWN_DISTRIBUTIONS, encoding="utf-8") as stream:
            return [line.strip() for line in stream
                    if line.strip() and not line.startswith("#")]
    except OSError:
        return None


class Slip(Exception):
    """A slip in the changelog; str() is its one line."""


class Entry:
    """One entry as written: its head line's number and parts, its change
    lines, and its trailer's line number, name, address and date."""

    def __init__(self, line, package, version, distribution, urgency):
        self.line = line
        self.package = package
        self.version = version
        self.distribution = distribution
        self.urgency = urgency
        self.changes = []  # (line number, text)
        self.trailer_line = 0
        self.name = ""
        self.address = ""
        self.date = ""
        self.timestamp = 0

    def head(self, version=None):
        """The head line as it should stand, with the version given."""
        return "%s (%s) %s; urgency=%s" % (PACKAGE, version or self.version, self.distribution,
                                           self.urgency)

    def trailer(self, name=None, address=None, date=None, separator="  "):
        return " -- %s <%s>%s%s" % (name if name is not None else self.name,
                                    address if address is not None else self.address,
                                    separator, date if date is not None else self.date)

    @property
    def maintainer(self):
        return "%s <%s>" % (self.name, self.address)


def clock_date(seconds):
    """The date as date -R prints it in UTC."""
    return time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(seconds))


DATE_PARTS = ("weekday", "day", "month", "year", "hour", "minute", "second", "zone")
ISO_DATE = re.compile(r"(\d{4})-(\d{1,2})-(\d{1,2})(?:T(\d{1,2}:\d\d(?::\d\d)?))?"
                      r"(Z|[+-]\d\d:?\d\d)?")
# The names of OTHER_NAMES that English writes; the others are German.
ENGLISH_NAMES = {"monday", "tuesday", "tues", "wednesday", "thursday", "thurs", "friday",
                 "saturday", "sunday", "january", "february", "march", "april", "june", "july",
                 "august", "september", "sept", "october", "november", "december"}


def iso_parts(match, parts):
    """The parts of a date written as ISO 8601 writes it (2026-12-17T09:30)."""
    year, month, day, moment, zone = match.groups()
    parts.update(year=year, day=day, month=MONTHS[int(month) - 1] if 1 <= int(month) <= 12
                 else "", zone=None if zone is None else "+0000" if zone == "Z"
                 else zone.replace(":", ""))
    if moment:
        parts["hour"], parts["minute"], parts["second"] = (moment.split(":") + ["00"])[:3]


def loose_date(text):
    """The parts of a date written otherwise than date -R prints it, and
    what is wrong with it; (None, None) when they cannot be read."""
    parts = dict.fromkeys(DATE_PARTS)
    named_zone = foreign = iso = False
    small = []
    for token in re.split(r"[\s,]+", text.strip()):
        lower = token.lower().rstrip(".")
        if lower in OTHER_NAMES:
            name = OTHER_NAMES[lower]
            foreign = foreign or lower not in ENGLISH_NAMES
            parts["weekday" if name in WEEKDAYS else "month"] = name
        elif token[:3].title() in WEEKDAYS and len(token) == 3:
            parts["weekday"] = token[:3].title()
        elif token[:3].title() in MONTHS and len(token) == 3:
            parts["month"] = token[:3].title()
        elif re.fullmatch(r"\d{1,2}", token):
            small.append(token)
        elif re.fullmatch(r"\d{4}", token):
            parts["year"] = token
        elif ISO_DATE.fullmatch(token):
            iso = True
            iso_parts(ISO_DATE.fullmatch(token), parts)
        elif re.fullmatch(r"\d{1,2}:\d\d(:\d\d)?", token):
            parts["hour"], parts["minute"], parts["second"] = (token.split(":") + ["00"])[:3]
        elif re.fullmatch(r"[+-]\d\d:?\d\d", token):
            parts["zone"] = token.replace(":", "")
        elif lower in ZONE_NAMES:
            parts["zone"] = ZONE_NAMES[lower]
            named_zone = True
    short_year = parts["year"] is None and len(small) == 2
    if small:
        parts["day"] = small[0]
    if short_year:
        parts["year"] = "20%02d" % int(small[1])
    if None in (parts["day"], parts["month"], parts["year"], parts["hour"]) or not parts["month"]:
        return None, None
    if parts["hour"] and len(parts["hour"]) == 1:
        parts["hour"] = "0" + parts["hour"]
    if short_year:
        wrong = "the year is written with two digits"
    elif iso:
        wrong = "the date is in another form than date -R prints"
    elif foreign:
        wrong = "the date's day or month is not in English, as date -R prints it"
    elif parts["zone"] is None:
        wrong = "the date has no time zone"
    elif re.search(r"[+-]\d\d:\d\d", text):
        wrong = "the time zone is written with a colon"
    elif named_zone or not text.startswith(tuple(WEEKDAYS)):
        wrong = "the date is in another form than date -R prints"
    else:
        wrong = "the date is not as date -R prints it"
    parts["zone"] = parts["zone"] or "+0000"
    parts["weekday"] = parts["weekday"] or ""
    return parts, wrong


class Reader:
    """Reads the changelog's text into entries, raising Slip at the first
    slip. REQUIRES: text is the file's content, decoded."""

    def __init__(self, shown, now):
        self.shown = shown
        self.now = now
        self.entries = []
        self.lines = []

    def slip(self, line, what):
        raise Slip("%s:%d: %s" % (self.shown, line, what))

    def read(self, text):
        if not text.strip():
            self.slip(1, "the file is empty: write the release's entry, as doc/keeper.md's A "
                      "release shows it, beginning with \"%s (1.0.0) unstable; "
                      "urgency=medium\"" % PACKAGE)
        entry = None
        self.lines = text.split("\n")
        for number, line in enumerate(self.lines, 1):
            if entry is None:
                if line.strip():
                    entry = self.read_head(number, line)
            elif line.startswith("  ") and line.strip():
                entry.changes.append((number, line))
            elif not line.strip():
                continue
            elif self.is_trailer(line):
                self.read_trailer(number, line, entry)
                self.entries.append(entry)
                entry = None
            elif debian_changelog.topline.match(line):
                self.slip(number, "the entry of line %d has no trailer line before the next "
                          "entry: write its trailer line above this one, as \"%s\"" %
                          (entry.line, entry.trailer(*self.maintainer_after(number),
                                                     clock_date(self.now))))
            else:
                self.read_change_slip(number, line)
        if entry is not None:
            self.slip(len(self.lines) - (1 if self.lines[-1] == "" else 0), "the entry of line "
                      "%d has no trailer line: write it after its change lines, as \"%s\"" %
                      (entry.line, entry.trailer(EXAMPLE_NAME, EXAMPLE_ADDRESS,
                                                 clock_date(self.now))))
        return self.entries

    def version_after(self, number):
        """The version of the first head line after line number that Debian
        reads, or None."""
        for line in self.lines[number:]:
            match = debian_changelog.topline.match(line)
            if match and readable(match.group(2)):
                return match.group(2)
        return None

    def maintainer_after(self, number):
        """The name and address of the first trailer line after line number
        that gives both, the entry below's; the example's where none does."""
        for line in self.lines[number:]:
            found = re.match(r" -- (.*?)\s*<([^<>]+)>", line)
            if found and found.group(1):
                return found.group(1), found.group(2)
        return EXAMPLE_NAME, EXAMPLE_ADDRESS

    def head_guess(self, number, line):
        """What is wrong with a head line that is not in Debian's form, and
        the line as it should stand."""
        bracketed = re.match(r"\s*(\S*?)\s*\(([^()]*)\)\s*([^;]*?)\s*(;?)\s*(.*?)\s*$", line)
        bare = re.match(r"\s*(\S+)\s+([^\s();]+)\s+([^\s;]+)\s*(;?)\s*(.*?)\s*$", line)
        found = bracketed or bare
        if found:
            version, distribution = found.group(2).strip(), found.group(3) or "unstable"
            urgency = re.sub(r"^urgency\s*=\s*", "", found.group(5), flags=re.I).lower()
        else:
            version, distribution, urgency = "", "unstable", "medium"
        below = self.version_after(number)
        if not releasable(version, below):
            version = meant_version(version, below)[0]
        guess = Entry(number, PACKAGE, version, distribution,
                      urgency if urgency in URGENCIES else "medium")
        if found and not found.group(4) and "urgency" in line:
            return "the head line has no semicolon before urgency", guess
        if line.startswith((" ", "\t")):
            return "the head line begins with a blank", guess
        if bracketed:
            return "the head line is not in Debian's form", guess
        if bare:
            return "the head line has no parentheses around the version", guess
        return "the line stands where an entry's head line belongs", guess

    def read_head(self, number, line):
        match = debian_changelog.topline.match(line)
        what, guess = self.head_guess(number, line)
        if not match:
            self.slip(number, "%s: write it as \"%s\"" % (what, guess.head()))
        package, version = match.group(1), match.group(2)
        distribution = match.group(3).strip()
        if package != PACKAGE:
            self.slip(number, "the entry is for the package \"%s\": begin its line with %s, "
                      "\"%s\"" % (package, PACKAGE, guess.head()))
        urgency = None
        for pair in line.split(";", 1)[1].split(","):
            key_value = debian_changelog.keyvalue.match(pair.strip())
            if key_value and key_value.group(1).lower() == "urgency":
                urgency = key_value.group(2)
        if urgency is None or urgency.lower() not in URGENCIES:
            self.slip(number, "the head line's urgency is not one of %s: write it as \"%s\"" %
                      (", ".join(URGENCIES), guess.head()))
        if not readable(version):
            self.slip(number, "the version %s is not one that Debian reads: write three numbers "
                      "apart by dots, as \"%s\"" % (version, guess.head()))
        return Entry(number, package, version, distribution, urgency)

    @staticmethod
    def is_trailer(line):
        """A line that is meant as a trailer: one that begins with dashes
        after at most one blank, holding an address or two dashes."""
        stripped = line.lstrip(" \t")
        indent = line[:len(line) - len(stripped)]
        return (len(indent) < 2 and stripped[:1] in tuple(DASHES) and
                ("@" in line or "<" in line or stripped.startswith("--")))

    def read_change_slip(self, number, line):
        stripped = line.lstrip(" \t")
        indent = line[:len(line) - len(stripped)]
        if "\t" in indent:
            what = "the change line is indented by a tab"
        elif indent:
            what = "the change line begins with one blank"
        else:
            what = "the change line is not indented"
        self.slip(number, "%s: begin it with two blanks, \"  %s\"" % (what, stripped))

    def read_trailer(self, number, line, entry):
        entry.trailer_line = number
        stripped = line.lstrip(" \t")
        dashes = stripped[:len(stripped) - len(stripped.lstrip(DASHES))]
        rest = stripped[len(dashes):].strip()
        addressed = re.match(r"(.*)<([^<>]*)>(\s*)(.*)$", rest)
        if addressed:
            name, address, separator, date = addressed.groups()
        else:
            bare = re.match(r"(.*?)\s*(\S+@\S+)(\s*)(.*)$", rest)
            if not bare:
                self.slip(number, "the trailer line has no address: write it as \"%s\"" %
                          entry.trailer(EXAMPLE_NAME, EXAMPLE_ADDRESS, clock_date(self.now)))
            name, address, separator, date = bare.groups()
            address = address.strip("<>")
        entry.name, entry.address, entry.date = name.strip(), address, date.strip()
        fixed_date, date_slip = self.read_date(entry.date)
        right = entry.trailer(date=fixed_date or entry.date)
        if not line.startswith(" -- "):
            self.slip(number, "the trailer line begins with \"%s\", not with a blank, two "
                      "dashes and a blank: write it as \"%s\"" %
                      (line[:len(line) - len(line.lstrip(" \t" + DASHES))], right))
        if not addressed:
            self.slip(number, "the address %s is not in angle brackets: write the line as "
                      "\"%s\"" % (address, right))
        self.check_name(number, entry, fixed_date or entry.date)
        self.check_address(number, entry)
        if separator != "  ":
            self.slip(number, "%s before the date: write two blanks, \"%s\"" %
                      ("no blank stands" if not separator else "one blank stands"
                       if separator == " " else "\"%s\" stands" % separator, right))
        if date_slip:
            self.slip(number, "%s: write the line as \"%s\"" % (date_slip, right))
        entry.timestamp = self.timestamp(entry.date)

    def check_name(self, number, entry, date):
        name = entry.name
        if not name:
            self.slip(number, "the trailer line has no name before the address: write your "
                      "name, as \"%s\"" % entry.trailer(name=name_from_address(entry.address),
                                                        date=date))
        fault = name_fault(name)
        if fault and name != EXAMPLE_NAME:
            what, fix, better = fault
            self.slip(number, "%s: %s, as \"%s\"" % (what, fix,
                                                     entry.trailer(name=better, date=date)))
        if name == EXAMPLE_NAME or entry.address == EXAMPLE_ADDRESS:
            self.slip(number, "\"%s\" is the example of doc/keeper.md: write your own name and "
                      "address" % entry.maintainer)

    def check_address(self, number, entry):
        user, at, host = entry.address.rpartition("@")
        labels = host.split(".")
        if (not at or not MAILBOX.fullmatch(user) or len(labels) < 2 or
                not all(LABEL.fullmatch(label) for label in labels) or labels[-1].isdigit()):
            self.slip(number, "the address \"%s\" is not one that mail reaches: write it as "
                      "NAME@HOST, the host with a dot and only letters A to Z, digits and "
                      "dashes, as in \"%s\"" % (entry.address, entry.trailer(
                          address="keeper@school.example.org", date=entry.date)))

    def read_date(self, text):
        """The date as it should stand, and what is wrong with it as
        written (None when nothing is); today's date where the one written
        cannot be read as a moment."""
        match = DATE.fullmatch(text)
        if match:
            parts, wrong = dict(zip(DATE_PARTS, match.groups())), None
        else:
            parts, wrong = loose_date(text)
        if parts is None:
            return clock_date(self.now), "the date is not as date -R prints it"
        time_of_day = "%s:%s:%s" % (parts["hour"], parts["minute"], parts["second"])
        if not re.fullmatch(r"([01]\d|2[0-3]):[0-5]\d:[0-5]\d", time_of_day):
            return clock_date(self.now), ("the time %s is not a time of day (the day runs "
                                          "from 00:00:00 to 23:59:59)" % time_of_day)
        try:
            moment = datetime.date(int(parts["year"]), MONTHS.index(parts["month"]) + 1,
                                   int(parts["day"]))
        except ValueError:
            return clock_date(self.now), "the date %s is not a day of the calendar" % text
        weekday = WEEKDAYS[moment.weekday()]
        fixed = "%s, %02d %s %s %s %s" % (weekday, moment.day, parts["month"], parts["year"],
                                          time_of_day, parts["zone"])
        if wrong is None and parts["weekday"] != weekday:
            wrong = "%d %s %s is a %s, not a %s" % (
                moment.day, parts["month"], parts["year"], moment.strftime("%A"),
                datetime.date(2024, 1, WEEKDAYS.index(parts["weekday"]) + 1).strftime("%A"))
        return fixed, wrong

    @staticmethod
    def timestamp(date):
        match = DATE.fullmatch(date)
        _, day, month, year, hour, minute, second, zone = match.groups()
        offset = (int(zone[1:3]) * 60 + int(zone[3:])) * 60 * (-1 if zone[0] == "-" else 1)
        return calendar.timegm((int(year), MONTHS.index(month) + 1, int(day), int(hour),
                                int(minute), int(second))) - offset


def three_numbers(version):
    """The first three numbers of the version's upstream part, or None when
    it is not three numbers (with a suffix after ~ or +)."""
    match = THREE_NUMBERS.fullmatch(Version(version).upstream_version)
    return tuple(int(number) for number in match.groups()[:3]) if match else None


def with_numbers(version, numbers):
    """The version with its upstream part's three numbers replaced."""
    parsed = Version(version)
    text = "%d.%d.%d" % numbers
    if parsed.epoch:
        text = parsed.epoch + ":" + text
    if parsed.debian_revision:
        text += "-" + parsed.debian_revision
    return text


def next_numbers(numbers):
    """The three numbers that follow, within Windows Installer's limits."""
    major, minor, build = numbers
    if build < INSTALLER_LIMITS[2]:
        return major, minor, build + 1
    if minor < INSTALLER_LIMITS[1]:
        return major, minor + 1, 0
    return major + 1, 0, 0


def readable(version):
    """Whether Debian reads the text as a version."""
    try:
        Version(version)
    except ValueError:
        return False
    return True


def releasable(version, below):
    """Whether the version is a release's (three numbers that Windows
    Installer reads) above the version below (None: no entry below), in
    Debian's order and in its three numbers."""
    if not readable(version) or three_numbers(version) is None:
        return False
    numbers = three_numbers(version)
    if any(number > limit for number, limit in zip(numbers, INSTALLER_LIMITS)):
        return False
    return below is None or (Version(version) > Version(below) and
                             numbers > (three_numbers(below) or (0, 0, 0)))


def mended_version(written):
    """The version as the keeper meant it, and what was wrong, a phrase
    each: a v before it, commas for dots, a letter for a digit, the third
    number (or the second) left out."""
    mended, wrong = written.strip(), []
    if re.match(r"[vV]\d", mended):
        mended = mended[1:]
        wrong.append("a version begins with its first number, not with v")
    mended = mended.replace(",", ".")
    if not readable(mended):
        return mended, wrong
    upstream = Version(mended).upstream_version
    numbers, suffix = re.match(r"([^~+]*)(.*)", upstream).groups()
    digits = numbers.translate(str.maketrans("Ool", "001"))
    if digits != numbers and re.fullmatch(r"\d+(\.\d+){0,2}", digits):
        numbers = digits
        wrong.append("a letter stands for a digit")
    if re.fullmatch(r"\d+(\.\d+)?", numbers):
        wrong.append("the third number is left out" if "." in numbers
                     else "the second and the third numbers are left out")
        numbers += ".0" * (2 - numbers.count("."))
    return mended.replace(upstream, numbers + suffix, 1), wrong


def meant_version(written, below):
    """The version that the keeper meant by the one written, above the
    version below (None: no entry below), and what was wrong with it (a
    phrase each); where no mend makes it a release's, the three numbers
    after those of the entry below, and no phrase."""
    mended, wrong = mended_version(written)
    if releasable(mended, below):
        return mended, wrong
    below_numbers = three_numbers(below) if below else None
    numbers = next_numbers(below_numbers or (1, 0, -1))
    after = with_numbers(written, numbers) if readable(written) else "%d.%d.%d" % numbers
    if below and Version(below).epoch and not Version(after).epoch:
        after = Version(below).epoch + ":" + after
    return after, []


class Release:
    """The newest entry of the changelog, held to the release's rules."""

    def __init__(self, data, shown, now, windows=False):
        """REQUIRES: data is the changelog's bytes. Raises Slip."""
        self.shown = shown
        text = self.decoded(data)
        reader = Reader(shown, now)
        entries = reader.read(text)
        self.check_with_debian(text)
        self.newest = entries[0]
        self.below = entries[1] if len(entries) > 1 else None
        self.check_version()
        self.check_distribution()
        self.check_date(now)
        self.check_changes()
        if windows:
            self.check_windows_name()

    def slip(self, line, what):
        raise Slip("%s:%d: %s" % (self.shown, line, what))

    def decoded(self, data):
        if data.startswith(b"\xef\xbb\xbf"):
            self.slip(1, "the file begins with a byte-order mark (the bytes EF BB BF), which "
                      "Debian's tools do not read: save it as UTF-8 without a byte-order mark")
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError as error:
            number = data[:error.start].count(b"\n") + 1
            line = data.split(b"\n")[number - 1].rstrip(b"\r").decode("cp1252", "replace")
            self.slip(number, "the line is not UTF-8 (the byte %02X is a letter of another "
                      "character set): save the file as UTF-8, where the line reads \"%s\"" %
                      (data[error.start], line))
        return text

    def check_with_debian(self, text):
        """Debian's reader, strict, as the last word on the form."""
        try:
            debian_changelog.Changelog(text, strict=True)
        except debian_changelog.ChangelogParseError as error:
            said = str(error)
            number = 1
            for index, line in enumerate(text.split("\n"), 1):
                if line.strip() and said.endswith(line):
                    number = index
            self.slip(number, "Debian's changelog reader says: %s: write the line as the "
                      "entries below write theirs (doc/keeper.md, A release)" % said)

    def check_version(self):
        newest, below = self.newest, self.below
        numbers = three_numbers(newest.version)
        if numbers is None:
            better, wrong = meant_version(newest.version, below.version if below else None)
            self.slip(newest.line, "the version %s is not three numbers apart by dots%s, as a "
                      "release's version is (an epoch before and a Debian revision after where "
                      "you write them, 1:1.1.0-1): write the line as \"%s\"" % (
                          newest.version, " (%s)" % "; ".join(wrong) if wrong else "",
                          newest.head(better)))
        if any(number > limit for number, limit in zip(numbers, INSTALLER_LIMITS)):
            self.slip(newest.line, "the version %s is beyond what Windows Installer reads, which "
                      "is at most 255.255.65535 in the first three numbers: write at most 255 "
                      "in the first and the second, at most 65535 in the third" %
                      newest.version)
        self.installer_version = "%d.%d.%d" % numbers
        if below is None:
            if Version(newest.version).debian_revision:
                self.slip(newest.line, "the version %s of the only entry has a Debian revision, "
                          "which makes it the first upload of a package of Debian's own, one "
                          "that closes a request for it: write it without, as \"%s\"" % (
                              newest.version, newest.head(with_numbers(newest.version.rsplit(
                                  "-", 1)[0], numbers))))
            return
        below_numbers = three_numbers(below.version) or (0, 0, 0)
        if (not Version(newest.version) > Version(below.version) and
                below.timestamp > newest.timestamp):
            self.slip(newest.line, "the entry %s of line %d is newer than this one, %s, in its "
                      "version and its date, and the newest entry goes first: move its lines, "
                      "%d to %d, to the top of the file" % (
                          below.version, below.line, newest.version, below.line,
                          below.trailer_line))
        if not Version(newest.version) > Version(below.version):
            self.slip(newest.line, "the version %s is not above %s, the version of the entry "
                      "below it on line %d: raise it above %s; the newest entry goes first, at "
                      "the top of the file, as \"%s\"" % (
                          newest.version, below.version, below.line, below.version,
                          newest.head(with_numbers(newest.version, next_numbers(
                              max(numbers, below_numbers))))))
        if numbers <= below_numbers:
            self.slip(newest.line, "Windows Installer reads the first three numbers alone, %s "
                      "of %s and %d.%d.%d of the entry %s below it on line %d, and would not "
                      "take the one for an upgrade of the other: raise the first three "
                      "numbers, as \"%s\"" % (
                          self.installer_version, newest.version, *below_numbers,
                          below.version, below.line,
                          newest.head(with_numbers(newest.version, next_numbers(
                              below_numbers)))))

    def check_distribution(self):
        """The newest entry's distribution, as lintian holds a package's to
        its list of Debian's (its endings such as -backports taken off)."""
        known = known_distributions()
        newest = self.newest
        names = newest.distribution.split()
        if known is None or names == [UNRELEASED]:
            return
        unknown = [name for name in names
                   if name != UNRELEASED and DISTRIBUTION_ENDINGS.sub("", name) not in known]
        if len(names) == 1 and not unknown:
            return
        meant = (difflib.get_close_matches(unknown[0], known + [UNRELEASED], 1) or
                 ["unstable"])[0] if unknown else names[0]
        what = ("the distribution \"%s\" is not one that Debian knows" % unknown[0] if unknown
                else "the head line names more than one distribution, which Debian refuses")
        self.slip(newest.line, "%s: write the line as \"%s\"" % (what, Entry(
            newest.line, PACKAGE, newest.version, meant, newest.urgency).head()))

    def check_date(self, now):
        newest, below = self.newest, self.below
        line = newest.trailer_line
        today = clock_date(now)
        if newest.timestamp < ZIP_EARLIEST:
            self.slip(line, "the date %s is before 1980, the first year that a zip and a "
                      "Windows installer can hold: write the date of the release, as \"%s\"" %
                      (newest.date, newest.trailer(date=today)))
        if newest.timestamp > now + CLOCK_SLACK:
            self.slip(line, "the date is more than a day ahead of this machine's clock (today "
                      "is %s): write the date of the release, as \"%s\"" %
                      (today[:16], newest.trailer(date=today)))
        if below is not None and newest.timestamp <= below.timestamp:
            self.slip(line, "the date %s is not after %s, the date of the entry below it on "
                      "line %d: write the date of the release, as \"%s\"" %
                      (newest.date, below.date, below.trailer_line,
                       newest.trailer(date=today if now > below.timestamp
                                      else clock_date(below.timestamp + 1))))

    def check_changes(self):
        newest = self.newest
        if not newest.changes:
            self.slip(newest.line + 1, "the entry has no change line: write what the release "
                      "changes under its head line, as \"%s\"" % CHANGE_EXAMPLE)
        for number, line in newest.changes:
            if len(line) > LONGEST_CHANGE_LINE:
                self.slip(number, "the change line is %d characters long, more than the %d of "
                          "Debian's changelogs: break it before \"%s\", going on in a line that "
                          "begins with four blanks" % (
                              len(line), LONGEST_CHANGE_LINE,
                              line[:LONGEST_CHANGE_LINE].rsplit(" ", 1)[-1] +
                              line[LONGEST_CHANGE_LINE:].split(" ", 1)[0]))

    def check_windows_name(self):
        newest = self.newest
        beyond = [c for c in newest.name if not in_code_page(c)]
        if beyond:
            better = western_letters(newest.name) or name_from_address(newest.address)
            self.slip(newest.trailer_line, "the Windows installer cannot hold the character "
                      "\"%s\" (%s) of the name \"%s\" as its publisher, since Windows Installer "
                      "holds only the letters of Western Europe (code page 1252): write the name "
                      "in those letters, as \"%s\"" % (beyond[0], named_code_point(beyond[0]),
                                                      newest.name, newest.trailer(name=better)))

    def values(self):
        """What the packages take from the release, by name."""
        newest = self.newest
        version = Version(newest.version)
        revision = version.debian_revision or ""
        return {
            "version": newest.version,
            "epoch": version.epoch or "",
            "upstream": version.upstream_version,
            "revision": revision,
            "file-version": newest.version.split(":", 1)[-1],
            "installer-version": self.installer_version,
            "maintainer": newest.maintainer,
            "name": newest.name,
            "address": newest.address,
            "trailer-line": str(newest.trailer_line),
            "timestamp": str(newest.timestamp),
            "changelog-name": "changelog.Debian.gz" if revision else "changelog.gz",
            "below": self.below.version if self.below else "",
        }
