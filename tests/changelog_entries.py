"""Changelogs as a keeper writes them, for the release's tests: each case is
(name, the changelog's bytes, the one line that the package step stops with,
None when it makes the packages, and whose rule it is).

A line that ends with "..." is the beginning of the line, for those that go
on with the clock's date. The rule is "debian" where Debian's tools (lintian
or dpkg) flag the entry, and otherwise the rule that the release keeps
beside them: "windows" (what Windows Installer reads), "zip" (the dates a
zip holds), "clock" (a date ahead of the clock), "keeper" (the example name
of doc/keeper.md), "unseen" (a control character or one that shows as
nothing, which the roster's check refuses too). Where the line gives a fix,
typing it makes a changelog that the release takes.
tests/changelog_lintian_test.py holds each case to Debian's own tools;
tests/release_test.py to its line and its fix."""

HEAD = "corpsquiz (1.0.0) unstable; urgency=medium"
TRAILER = " -- corpsquiz developers <corpsquiz@example.org>  Wed, 16 Dec 2026 00:00:00 +0000"
FIXTURE = HEAD + """

  * First release: the 78 positions of the corps, drawn at random, each
    answer graded exactly against its holder.
  * The build refuses a roster row that the quiz could not ask or grade.
  * Built as a Debian package, with the quiz in /usr/games.

""" + TRAILER + "\n"
KEEPER = "Dana Keeper <dana@example.org>"
DATE = "Thu, 17 Dec 2026 09:30:00 +0100"
RIGHT = " -- %s  %s" % (KEEPER, DATE)


def entry(version="1.1.0", keeper=KEEPER, date=DATE, trailer=None, changes="  * New holders.",
          head=None):
    """A new entry, as the keeper writes one above the others."""
    head = head or "corpsquiz (%s) unstable; urgency=medium" % version
    trailer = trailer if trailer is not None else " -- %s  %s" % (keeper, date)
    return "%s\n\n%s\n%s\n\n" % (head, changes + "\n" if changes else "", trailer)


def edited(old, new, text=FIXTURE):
    if old not in text:
        raise AssertionError("the fixture no longer holds %r" % old)
    return text.replace(old, new, 1)


def above(*arguments, **keywords):
    return (entry(*arguments, **keywords) + FIXTURE).encode("utf-8")


AT = "debian/changelog:"

TAKEN = [
    ("unedited", FIXTURE.encode(), None, "debian"),
    ("windows_line_ends", (entry() + FIXTURE).replace("\n", "\r\n").encode(), None, "debian"),
    ("new_entry_with_a_revision", above("1.1.0-1"), None, "debian"),
    ("epoch", edited("(1.0.0)", "(1:1.2.0)").encode(), None, "debian"),
    ("epoch_above_none", above("1:1.0.1"), None, "debian"),
    ("tilde_and_plus", above("1.2.0~rc1+corps-1"), None, "debian"),
    ("unreleased", above(head="corpsquiz (1.1.0) UNRELEASED; urgency=medium"), None, "debian"),
    ("highest_urgency_with_blanks_after", above(
        head="corpsquiz (1.1.0) unstable; urgency=critical  "), None, "debian"),
    ("continued_change_line", above(changes="  * New holders for the year, and a title\n"
                                    "    mended."), None, "debian"),
    ("far_west_time_zone", above(date="Wed, 16 Dec 2026 13:00:00 -1200"), None, "debian"),
    ("blanks_after_the_date", above(date=DATE + "  "), None, "debian"),
    ("name_with_a_particle", above(keeper="José da Silva d'Ávila <keeper+corps@example.org>"),
     None, "debian"),
    ("name_of_marks_that_cmake_and_xml_read",
     above(keeper='K ${X} $ENV{PWD} & "q" <keeper@example.org>'), None, "debian"),
    ("marks_in_double_quotes", above(keeper='"Keeper, Jane; K\\\\n ${X} <x> \\"q\\"" '
                                     '<keeper@example.org>'), None, "debian"),
    ("name_with_a_comment", above(keeper="Dana (Band) Keeper <dana@example.org>"), None,
     "debian"),
    ("name_with_initials", above(keeper="J. R. Keeper <jr@example.org>"), None, "debian"),
    ("romanian_name", above(keeper="Ştefan Ăla <stefan@example.org>"), None, "debian"),
    ("chinese_name", above(keeper="李小龍 <li@example.org>"), None, "debian"),
    ("greek_name", above(keeper="Ἀθηνᾶ Παππᾶ <athina@example.org>"), None, "debian"),
    ("russian_name", above(keeper="Владимир Ёлкин <v@example.org>"), None, "debian"),
    ("arabic_name", above(keeper="محمد الكبير <m@example.org>"), None, "debian"),
    ("hindi_name", above(keeper="अनीता शर्मा <anita@example.org>"), None, "debian"),
    ("turkish_name", above(keeper="Ayşe Öztürk <ayse@example.org>"), None, "debian"),
    ("typographic_quotes_around_no_mark", above(keeper="Dana \u201cDee\u201d Keeper "
                                                "<dana@example.org>"), None, "debian"),
    ("address_with_a_dot_before_the_at", above(keeper="Corps Quiz <corps.quiz@example.org>"),
     None, "debian"),
    ("change_lines_apart_by_a_line_of_blanks", above(changes="  * New holders.\n    \n"
                                                     "  * A title mended."), None, "debian"),
    ("experimental", above(head="corpsquiz (1.1.0) experimental; urgency=medium"), None,
     "debian"),
]

REFUSED = [
    # What Debian's tools flag.
    ("comma_in_the_name", above(keeper="Keeper, Jane <keeper@example.org>"),
     AT + '5: the name "Keeper, Jane" holds a comma, which Debian reads as the end of one '
     'contact and the start of another: write it without, as " -- Jane Keeper '
     '<keeper@example.org>  Thu, 17 Dec 2026 09:30:00 +0100"', "debian"),
    ("semicolon_in_the_name", above(keeper="Keeper; Jane <keeper@example.org>"),
     AT + '5: the name "Keeper; Jane" holds a semicolon: write it in double quotes, as " -- '
     '"Keeper; Jane" <keeper@example.org>  Thu, 17 Dec 2026 09:30:00 +0100"', "debian"),
    ("backslash_in_the_name", above(keeper="Keeper \\ Jane <keeper@example.org>"),
     AT + '5: the name "Keeper \\ Jane" holds a backslash: write it in double quotes, as " -- '
     '"Keeper \\\\ Jane" <keeper@example.org>  Thu, 17 Dec 2026 09:30:00 +0100"', "debian"),
    ("angle_brackets_in_the_name", above(keeper="Jane <x> Keeper <keeper@example.org>"),
     AT + '5: the name "Jane <x> Keeper" holds an angle bracket: write it in double quotes, as '
     '" -- "Jane <x> Keeper" <keeper@example.org>  Thu, 17 Dec 2026 09:30:00 +0100"', "debian"),
    ("a_double_quote_that_none_closes", above(keeper='Jane "Q Keeper <keeper@example.org>'),
     AT + '5: the name "Jane "Q Keeper" holds a double quote or a parenthesis that none '
     'closes: write it without, as " -- Jane Q Keeper <keeper@example.org>  Thu, 17 Dec 2026 '
     '09:30:00 +0100"', "debian"),
    ("typographic_quotes_around_a_comma", above(keeper="\u201cKeeper, Jane\u201d "
                                                "<keeper@example.org>"),
     AT + '5: the name "\u201cKeeper, Jane\u201d" is in typographic quotes (\u201c \u201d), '
     'which Debian does not read as quotes: write it in plain double quotes, as " -- "Keeper, '
     'Jane" <keeper@example.org>  Thu, 17 Dec 2026 09:30:00 +0100"', "debian"),
    ("nul_in_the_name", above(keeper="Dana\x00Keeper <dana@example.org>"),
     AT + '5: the name holds a control character (U+0000) after "Dana": delete it, as " -- '
     'DanaKeeper <dana@example.org>  Thu, 17 Dec 2026 09:30:00 +0100"', "debian"),
    ("bell_in_the_name", above(keeper="Dana Keeper\x07 <dana@example.org>"),
     AT + '5: the name holds a control character (U+0007) after "Dana Keeper": delete it, as '
     '" -- Dana Keeper <dana@example.org>  Thu, 17 Dec 2026 09:30:00 +0100"', "debian"),
    ("trailer_without_a_name", above(trailer=" -- <dana.keeper@example.org>  " + DATE),
     AT + '5: the trailer line has no name before the address: write your name, as " -- Dana '
     'Keeper <dana.keeper@example.org>  Thu, 17 Dec 2026 09:30:00 +0100"', "debian"),
    ("address_without_a_dot", above(keeper="Dana Keeper <dana@localhost>"),
     AT + '5: the address "dana@localhost" is not one that mail reaches: write it as '
     'NAME@HOST, the host with a dot and only letters A to Z, digits and dashes, as in " -- '
     'Dana Keeper <keeper@school.example.org>  Thu, 17 Dec 2026 09:30:00 +0100"', "debian"),
    ("address_of_numbers", above(keeper="Dana Keeper <dana@192.0.2.1>"),
     AT + '5: the address "dana@192.0.2.1" is not one that mail reaches: write it as '
     'NAME@HOST, the host with a dot and only letters A to Z, digits and dashes, as in " -- '
     'Dana Keeper <keeper@school.example.org>  Thu, 17 Dec 2026 09:30:00 +0100"', "debian"),
    ("date_of_the_entry_below", above(date="Wed, 16 Dec 2026 00:00:00 +0000"),
     AT + '5: the date Wed, 16 Dec 2026 00:00:00 +0000 is not after Wed, 16 Dec 2026 00:00:00 '
     '+0000, the date of the entry below it on line 14: write the date of the release, as " -- '
     'Dana Keeper <dana@example.org>  ...', "debian"),
    ("a_year_before_the_entry_below", above(date="Tue, 16 Dec 2025 10:00:00 +0000"),
     AT + "5: the date Tue, 16 Dec 2025 10:00:00 +0000 is not after Wed, 16 Dec 2026 00:00:00 "
     "+0000, the date of the entry below it on line 14: write the date of the release, as...",
     "debian"),
    ("before_1980", above(date="Wed, 31 Dec 1969 23:59:59 +0000"),
     AT + "5: the date Wed, 31 Dec 1969 23:59:59 +0000 is before 1980, the first year that a "
     "zip and a Windows installer can hold: write the date of the release, as...", "debian"),
    ("latin_1", above(keeper="José Keeper <jose@example.org>").decode().encode("latin-1"),
     AT + '5: the line is not UTF-8 (the byte E9 is a letter of another character set): save '
     'the file as UTF-8, where the line reads " -- José Keeper <jose@example.org>  Thu, 17 Dec '
     '2026 09:30:00 +0100"', "debian"),
    ("weekday_of_another_day", above(date="Fri, 17 Dec 2026 09:30:00 +0100"),
     AT + '5: 17 Dec 2026 is a Thursday, not a Friday: write the line as " -- Dana Keeper '
     '<dana@example.org>  Thu, 17 Dec 2026 09:30:00 +0100"', "debian"),
    ("en_dash_for_the_two_dashes", above(trailer=" \u2013 " + KEEPER + "  " + DATE),
     AT + '5: the trailer line begins with " \u2013 ", not with a blank, two dashes and a '
     'blank: write it as "' + RIGHT + '"', "debian"),
    ("trailer_with_one_dash", above(trailer=" - " + KEEPER + "  " + DATE),
     AT + '5: the trailer line begins with " - ", not with a blank, two dashes and a blank: '
     'write it as "' + RIGHT + '"', "debian"),
    ("trailer_without_its_blank", above(trailer="-- " + KEEPER + "  " + DATE),
     AT + '5: the trailer line begins with "-- ", not with a blank, two dashes and a blank: '
     'write it as "' + RIGHT + '"', "debian"),
    ("one_blank_before_the_date", above(trailer=" -- " + KEEPER + " " + DATE),
     AT + '5: one blank stands before the date: write two blanks, "' + RIGHT + '"', "debian"),
    ("the_date_as_date_prints_it", above(date="Thu Dec 17 09:30:00 CET 2026"),
     AT + '5: the date is in another form than date -R prints: write the line as "' + RIGHT +
     '"', "debian"),
    ("iso_date", above(date="2026-12-17 09:30"),
     AT + '5: the date is in another form than date -R prints: write the line as " -- Dana '
     'Keeper <dana@example.org>  Thu, 17 Dec 2026 09:30:00 +0000"', "debian"),
    ("iso_date_and_time_zone", above(date="2026-12-17T09:30:00+01:00"),
     AT + '5: the date is in another form than date -R prints: write the line as "' + RIGHT +
     '"', "debian"),
    ("half_past_midnight_as_24_30", above(date="Thu, 17 Dec 2026 24:30:00 +0100"),
     AT + "5: the time 24:30:00 is not a time of day (the day runs from 00:00:00 to 23:59:59): "
     'write the line as " -- Dana Keeper <dana@example.org>  ...', "debian"),
    ("two_digit_year", above(date="Thu, 17 Dec 26 09:30:00 +0100"),
     AT + '5: the year is written with two digits: write the line as "' + RIGHT + '"',
     "debian"),
    ("a_date_that_cannot_be_read", above(date="yesterday"),
     AT + '5: the date is not as date -R prints it: write the line as " -- Dana Keeper '
     '<dana@example.org>  ...', "debian"),
    ("no_time_zone", above(date="Thu, 17 Dec 2026 09:30:00"),
     AT + '5: the date has no time zone: write the line as " -- Dana Keeper '
     '<dana@example.org>  Thu, 17 Dec 2026 09:30:00 +0000"', "debian"),
    ("time_zone_with_a_colon", above(date="Thu, 17 Dec 2026 09:30:00 +01:00"),
     AT + '5: the time zone is written with a colon: write the line as "' + RIGHT + '"',
     "debian"),
    ("german_day_and_month", above(date="Do, 17 Dez 2026 09:30:00 +0100"),
     AT + "5: the date's day or month is not in English, as date -R prints it: write the line "
     'as "' + RIGHT + '"', "debian"),
    ("address_without_angle_brackets", above(trailer=" -- Dana Keeper dana@example.org  " +
                                             DATE),
     AT + '5: the address dana@example.org is not in angle brackets: write the line as "' +
     RIGHT + '"', "debian"),
    ("change_line_not_indented", above(changes="* New holders."),
     AT + '3: the change line is not indented: begin it with two blanks, "  * New holders."',
     "debian"),
    ("change_line_indented_by_a_tab", above(changes="\t* New holders."),
     AT + '3: the change line is indented by a tab: begin it with two blanks, "  * New '
     'holders."', "debian"),
    ("change_line_with_one_blank", above(changes=" * New holders."),
     AT + '3: the change line begins with one blank: begin it with two blanks, "  * New '
     'holders."', "debian"),
    ("change_line_of_blanks_alone", above(changes="    "),
     AT + '2: the entry has no change line: write what the release changes under its head '
     'line, as "  * New holders for the year."', "debian"),
    ("no_change_line", above(changes=""),
     AT + '2: the entry has no change line: write what the release changes under its head '
     'line, as "  * New holders for the year."', "debian"),
    ("change_line_too_long", above(changes="  * New holders for the year, and the band "
                                   "company's titles written as the band itself writes them."),
     AT + '3: the change line is 99 characters long, more than the 80 of Debian\'s changelogs: '
     'break it before "itself", going on in a line that begins with four blanks', "debian"),
    ("no_semicolon_before_urgency", above(head="corpsquiz (1.1.0) unstable urgency=medium"),
     AT + '1: the head line has no semicolon before urgency: write it as "corpsquiz (1.1.0) '
     'unstable; urgency=medium"', "debian"),
    ("head_line_without_parentheses", above(head="corpsquiz 1.1.0 unstable; urgency=medium"),
     AT + '1: the head line has no parentheses around the version: write it as "corpsquiz '
     '(1.1.0) unstable; urgency=medium"', "debian"),
    ("commas_for_the_dots", above("1,1,0"),
     AT + '1: the version 1,1,0 is not one that Debian reads: write three numbers apart by '
     'dots, as "corpsquiz (1.1.0) unstable; urgency=medium"', "debian"),
    ("commas_for_the_dots_at_the_same_release", above("1,0,0"),
     AT + '1: the version 1,0,0 is not one that Debian reads: write three numbers apart by '
     'dots, as "corpsquiz (1.0.1) unstable; urgency=medium"', "debian"),
    ("a_v_before_the_version", above("v1.1.0"),
     AT + "1: the version v1.1.0 is not three numbers apart by dots (a version begins with its "
     "first number, not with v), as a release's version is (an epoch before and a Debian "
     "revision after where you write them, 1:1.1.0-1): write the line as \"corpsquiz (1.1.0) "
     "unstable; urgency=medium\"", "debian"),
    ("misspelt_distribution", above(head="corpsquiz (1.1.0) unstabel; urgency=medium"),
     AT + '1: the distribution "unstabel" is not one that Debian knows: write the line as '
     '"corpsquiz (1.1.0) unstable; urgency=medium"', "debian"),
    ("two_distributions", above(head="corpsquiz (1.1.0) unstable experimental; urgency=medium"),
     AT + "1: the head line names more than one distribution, which Debian refuses: write the "
     'line as "corpsquiz (1.1.0) unstable; urgency=medium"', "debian"),
    ("empty_file", b"", AT + "1: the file is empty: write the release's entry, as "
     "doc/keeper.md's A release shows it, beginning with \"corpsquiz (1.0.0) unstable; "
     "urgency=medium\"", "debian"),
    ("no_trailer", above(trailer=""),
     AT + "7: the entry of line 1 has no trailer line before the next entry: write its trailer "
     "line above this one, as...", "debian"),
    ("other_package", edited("corpsquiz (", "corpsquizz (").encode(),
     AT + '1: the entry is for the package "corpsquizz": begin its line with corpsquiz, '
     '"corpsquiz (1.0.0) unstable; urgency=medium"', "debian"),
    ("same_version_again", above("1.0.0"),
     AT + "1: the version 1.0.0 is not above 1.0.0, the version of the entry below it on line "
     "7: raise it above 1.0.0; the newest entry goes first, at the top of the file, as "
     "\"corpsquiz (1.0.1) unstable; urgency=medium\"", "debian"),
    ("lower_version", above("0.9.0"),
     AT + "1: the version 0.9.0 is not above 1.0.0, the version of the entry below it on line "
     "7: raise it above 1.0.0; the newest entry goes first, at the top of the file, as "
     "\"corpsquiz (1.0.1) unstable; urgency=medium\"", "debian"),
    ("new_entry_at_the_bottom", (FIXTURE + "\n" + entry()).encode(),
     AT + "1: the entry 1.1.0 of line 10 is newer than this one, 1.0.0, in its version and its "
     "date, and the newest entry goes first: move its lines, 10 to 14, to the top of the file",
     "debian"),
    ("byte_order_mark", b"\xef\xbb\xbf" + FIXTURE.encode(),
     AT + "1: the file begins with a byte-order mark (the bytes EF BB BF), which Debian's tools "
     "do not read: save it as UTF-8 without a byte-order mark", "debian"),
    ("only_entry_with_a_revision", edited("(1.0.0)", "(1:1.2.0-1)").encode(),
     AT + '1: the version 1:1.2.0-1 of the only entry has a Debian revision, which makes it the '
     "first upload of a package of Debian's own, one that closes a request for it: write it "
     'without, as "corpsquiz (1:1.2.0) unstable; urgency=medium"', "debian"),
    # What the release keeps beside them.
    ("letter_o_for_a_zero", above("1.1.O"),
     AT + "1: the version 1.1.O is not three numbers apart by dots (a letter stands for a "
     "digit), as a release's version is (an epoch before and a Debian revision after where you "
     "write them, 1:1.1.0-1): write the line as \"corpsquiz (1.1.0) unstable; "
     "urgency=medium\"", "windows"),
    ("two_numbers", above("1.1"),
     AT + "1: the version 1.1 is not three numbers apart by dots (the third number is left "
     "out), as a release's version is (an epoch before and a Debian revision after where you "
     "write them, 1:1.1.0-1): write the line as \"corpsquiz (1.1.0) unstable; "
     "urgency=medium\"", "windows"),
    ("one_number_and_a_revision", above("2-1"),
     AT + "1: the version 2-1 is not three numbers apart by dots (the second and the third "
     "numbers are left out), as a release's version is (an epoch before and a Debian revision "
     "after where you write them, 1:1.1.0-1): write the line as \"corpsquiz (2.0.0-1) "
     "unstable; urgency=medium\"", "windows"),
    ("a_fourth_number", above("1.0.0.1"),
     AT + "1: the version 1.0.0.1 is not three numbers apart by dots, as a release's version is "
     "(an epoch before and a Debian revision after where you write them, 1:1.1.0-1): write the "
     "line as \"corpsquiz (1.0.1) unstable; urgency=medium\"", "windows"),
    ("new_revision_alone", above("1.0.0-1"),
     AT + "1: Windows Installer reads the first three numbers alone, 1.0.0 of 1.0.0-1 and "
     "1.0.0 of the entry 1.0.0 below it on line 7, and would not take the one for an upgrade "
     "of the other: raise the first three numbers, as \"corpsquiz (1.0.1-1) unstable; "
     "urgency=medium\"", "windows"),
    ("beyond_windows_installer", above("256.0.0"),
     AT + "1: the version 256.0.0 is beyond what Windows Installer reads, which is at most "
     "255.255.65535 in the first three numbers: write at most 255 in the first and the second, "
     "at most 65535 in the third", "windows"),
    ("only_entry_before_1980", edited("Wed, 16 Dec 2026", "Wed, 31 Dec 1975").encode(),
     AT + "8: the date Wed, 31 Dec 1975 00:00:00 +0000 is before 1980, the first year that a "
     "zip and a Windows installer can hold: write the date of the release, as...", "zip"),
    ("terminal_escape_in_the_name", above(keeper="\x9b31mDana Keeper <dana@example.org>"),
     AT + '5: the name holds a control character (U+009B) at its start: delete it, as " -- '
     '31mDana Keeper <dana@example.org>  Thu, 17 Dec 2026 09:30:00 +0100"', "unseen"),
    ("tab_in_the_name", above(keeper="Dana\tKeeper <dana@example.org>"),
     AT + '5: the name holds a control character (U+0009) after "Dana": write a blank for it, '
     'as " -- Dana Keeper <dana@example.org>  Thu, 17 Dec 2026 09:30:00 +0100"', "unseen"),
    ("right_to_left_override_in_the_name", above(keeper="Dana \u202eKeeper\u202c "
                                                 "<dana@example.org>"),
     AT + '5: the name holds an invisible character (U+202E RIGHT-TO-LEFT OVERRIDE) after '
     '"Dana ": delete them, as " -- Dana Keeper <dana@example.org>  Thu, 17 Dec 2026 09:30:00 '
     '+0100"', "unseen"),
    ("invisible_character_in_the_name", above(keeper="Dana\u200bKeeper <dana@example.org>"),
     AT + '5: the name holds an invisible character (U+200B ZERO WIDTH SPACE) after "Dana": '
     'delete it, as " -- DanaKeeper <dana@example.org>  Thu, 17 Dec 2026 09:30:00 +0100"',
     "invisible"),
    ("a_year_ahead", above(date="Sun, 17 Dec 2062 10:00:00 +0000"),
     AT + "5: the date is more than a day ahead of this machine's clock (today is...", "clock"),
    ("example_of_doc_keeper_md", edited("corpsquiz developers <corpsquiz@example.org>",
                                        "Your Name <you@example.org>").encode(),
     AT + '8: "Your Name <you@example.org>" is the example of doc/keeper.md: write your own '
     'name and address', "keeper"),
]


def matches(line, expected):
    """Whether the line is the one expected ("..." at its end: begins with)."""
    if expected.endswith("..."):
        return line.startswith(expected[:-3])
    return line == expected
