# The edits that a roster's keeper may make to the two files the keeper
# edits, each with the first line that the build's check must write, or ""
# (or, for the changelog, what it must read) where it must pass. Each edit is
# made in a fixture of tests/keeper/ named like the file. Each is a
# CTest test of its own: keeper.<name>. In the expected line, @LINE@ stands
# for the number of the line edited, @PREVIOUS@ for the line before it.

set(S3 [["Regimental S-3"]])
set(HOLDER [["C/MAJ Oakhurst"]])
set(AT [[quiz/rosterrows.inc:@LINE@ ("Regimental S-3"): ]])
set(FORM [[expected ROSTER_ROW("title", "holder"), the title and the holder each in double quotes (neither may hold " or \), with a comma and one blank between them]])
set(EXAMPLE [[write the rank word, one blank and the surname, as in "C/CPT Smith"]])
set(LETTERS [[a surname holds only letters, with - or ' between two of them; remove it]])
string(REPEAT "x" 1022 LONGEST)  # with a capital before it, the longest word
string(ASCII 255 NOT_UTF8)

# The rows as they stand, and surnames of other alphabets' letters.
keeper_case(rows_unedited quiz/rosterrows.inc "${HOLDER}" "${HOLDER}" "")
keeper_case(surname_with_umlauts quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Öztürk"]] "")
keeper_case(surname_with_accents quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Núñez"]] "")
keeper_case(surname_with_apostrophe quiz/rosterrows.inc "${HOLDER}" [["C/MAJ O'Brien"]] "")
keeper_case(surname_with_hyphen quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Smith-Jones"]] "")
keeper_case(surname_with_polish_letter quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Łukasiewicz"]] "")
keeper_case(surname_beginning_with_thorn quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Þórsson"]] "")
keeper_case(surname_of_1023_bytes quiz/rosterrows.inc "${HOLDER}" "\"C/MAJ O${LONGEST}\"" "")

# Slips of the row's form.
keeper_case(missing_comma quiz/rosterrows.inc "${S3}, " "${S3} " "quiz/rosterrows.inc:@LINE@: ${FORM}")
keeper_case(missing_closing_quote quiz/rosterrows.inc "Oakhurst\"" "Oakhurst" "quiz/rosterrows.inc:@LINE@: ${FORM}")
keeper_case(missing_parenthesis quiz/rosterrows.inc "${HOLDER})" "${HOLDER}" "quiz/rosterrows.inc:@LINE@: ${FORM}")
keeper_case(quote_inside_a_title quiz/rosterrows.inc "${S3}" [["Regimental "S-3""]] "quiz/rosterrows.inc:@LINE@: ${FORM}")
keeper_case(lower_case_macro quiz/rosterrows.inc "ROSTER_ROW(${S3}" "roster_row(${S3}" "quiz/rosterrows.inc:@LINE@: ${FORM}")
keeper_case(comment_never_closed quiz/rosterrows.inc "this file. */" "this file." "quiz/rosterrows.inc:1: this comment is never closed: end it with */")

# Holders that a cadet could not answer.
keeper_case(two_word_surname quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Van Oakhurst"]] "${AT}the surname \"Van Oakhurst\" is more than one word: join its words with a hyphen, \"C/MAJ Van-Oakhurst\", as cadets must then type it")
keeper_case(lower_case_surname quiz/rosterrows.inc "${HOLDER}" [["C/MAJ oakhurst"]] "${AT}the surname \"oakhurst\" must begin with a capital letter, as every surname of the roster does (a guard against typing slips): write \"Oakhurst\"")
keeper_case(doubled_blank quiz/rosterrows.inc "${HOLDER}" [["C/MAJ  Oakhurst"]] "${AT}the holder has two blanks in a row: write one blank between the rank word and the surname")
keeper_case(trailing_blank quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Oakhurst "]] "${AT}the holder ends with a blank: remove it")
keeper_case(leading_blank quiz/rosterrows.inc "${HOLDER}" [[" C/MAJ Oakhurst"]] "${AT}the holder begins with a blank: remove it")
keeper_case(tab_for_the_blank quiz/rosterrows.inc "${HOLDER}" "\"C/MAJ\tOakhurst\"" "${AT}the row holds a tab or another control character: write blanks instead")
keeper_case(no_rank_word quiz/rosterrows.inc "${HOLDER}" [["Oakhurst"]] "${AT}the holder \"Oakhurst\" is one word: ${EXAMPLE}")
keeper_case(empty_holder quiz/rosterrows.inc "${HOLDER}" [[""]] "${AT}the holder is empty: ${EXAMPLE}")
keeper_case(rank_word_exit quiz/rosterrows.inc "${HOLDER}" [["exit Oakhurst"]] "${AT}the rank word exit ends the quiz, so no answer could match: write the holder's rank")
keeper_case(rank_word_with_other_marks quiz/rosterrows.inc "${HOLDER}" [["C/MAJ* Oakhurst"]] "${AT}the rank word \"C/MAJ*\" may hold only the letters A to Z and a to z, digits, / . and -")
keeper_case(surname_over_1023_bytes quiz/rosterrows.inc "${HOLDER}" "\"C/MAJ Oxx${LONGEST}\"" "${AT}a word of the holder is longer than 1023 bytes, the most the quiz reads as one word: shorten it")
keeper_case(decomposed_accent quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Müller"]] "${AT}the surname \"Müller\" holds an accent stored as a separate mark, as a paste can give: type the accented letter itself (ü, not u and ¨)")
keeper_case(decomposed_grave_accent quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Lefèvre"]] "${AT}the surname \"Lefèvre\" holds an accent stored as a separate mark, as a paste can give: type the accented letter itself (ü, not u and ¨)")
keeper_case(typographic_apostrophe quiz/rosterrows.inc "${HOLDER}" [["C/MAJ O’Brien"]] "${AT}the surname \"O’Brien\" holds a typographic apostrophe or accent: write the plain apostrophe ' instead")
keeper_case(comma_after_the_surname quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Oakhurst,"]] "${AT}the surname \"Oakhurst,\" holds \",\" that is not a letter: ${LETTERS}")
keeper_case(period_after_the_surname quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Oakhurst."]] "${AT}the surname \"Oakhurst.\" holds \".\" that is not a letter: ${LETTERS}")
keeper_case(no_break_space_in_the_surname quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Oak hurst"]] "${AT}the surname \"Oak hurst\" holds U+00A0 that is not a letter: ${LETTERS}")
keeper_case(hyphen_at_the_end quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Oakhurst-"]] "${AT}in the surname \"Oakhurst-\", - and ' must stand between two letters")
keeper_case(doubled_hyphen quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Oak--hurst"]] "${AT}in the surname \"Oak--hurst\", - and ' must stand between two letters")
keeper_case(not_utf8 quiz/rosterrows.inc "${HOLDER}" "\"C/MAJ Oak${NOT_UTF8}hurst\"" "${AT}the row is not valid UTF-8: save the file as UTF-8")

# Titles that could not be told apart or shown.
keeper_case(repeated_title quiz/rosterrows.inc [["Regimental S-4"]] "${S3}" "quiz/rosterrows.inc:@LINE@ (\"Regimental S-3\"): the title looks the same as the title on line @PREVIOUS@, blanks aside: every title must differ from the others")
keeper_case(title_alike_but_for_blanks quiz/rosterrows.inc [["Regimental S-4"]] [["Regimental  S-3 "]] "quiz/rosterrows.inc:@LINE@ (\"Regimental  S-3 \"): the title looks the same as the title on line @PREVIOUS@, blanks aside: every title must differ from the others")
keeper_case(empty_title quiz/rosterrows.inc "${S3}" [[""]] "quiz/rosterrows.inc:@LINE@: the title is empty: write the position's title as cadets should see it")
keeper_case(title_of_blanks quiz/rosterrows.inc "${S3}" [["   "]] "quiz/rosterrows.inc:@LINE@ (\"   \"): the title is empty: write the position's title as cadets should see it")

# The changelog's newest entry.
set(HEAD "corpsquiz (1.0.0) unstable; urgency=medium")
set(TRAILER " -- corpsquiz developers <corpsquiz@example.org>  Wed, 16 Dec 2026 00:00:00 +0000")
set(HEAD_FORM [[expected "corpsquiz (VERSION) unstable; urgency=medium", with VERSION as 1.2.0 or, with a Debian revision, 1.2.0-1]])
set(TRAILER_FORM [[expected " -- NAME <ADDRESS>  DATE", a blank, two dashes and a blank first, two blanks before the date as date -R writes it]])
keeper_case(changelog_unedited doc/changelog "${HEAD}" "${HEAD}" "version 1.0.0, upstream 1.0.0, maintainer corpsquiz developers <corpsquiz@example.org>, date 1797379200")
keeper_case(changelog_debian_revision doc/changelog "(1.0.0)" "(1.2.0-1)" "version 1.2.0-1, upstream 1.2.0, maintainer corpsquiz developers <corpsquiz@example.org>, date 1797379200")
keeper_case(changelog_new_entry doc/changelog "${HEAD}" "corpsquiz (1.1.0-1) unstable; urgency=medium\n\n  * New holders.\n\n -- A Keeper <keeper@example.org>  Thu, 17 Dec 2026 09:30:00 +0100\n\n${HEAD}" "version 1.1.0-1, upstream 1.1.0, maintainer A Keeper <keeper@example.org>, date 1797496200")
keeper_case(changelog_head_without_parentheses doc/changelog "(1.0.0)" "1.0.0" "doc/changelog:1: ${HEAD_FORM}")
keeper_case(changelog_version_without_digits doc/changelog "(1.0.0)" "(one)" "doc/changelog:1: ${HEAD_FORM}")
keeper_case(changelog_trailer_with_one_blank doc/changelog ">  Wed" "> Wed" "doc/changelog:8: ${TRAILER_FORM}")
keeper_case(changelog_date_not_as_date_writes_it doc/changelog "Wed, 16 Dec 2026 00:00:00 +0000" "2026-12-16" "doc/changelog:8: the date \"2026-12-16\" is not as date -R writes it, e.g. \"Wed, 16 Dec 2026 09:00:00 +0000\"")
keeper_case(changelog_wrong_weekday doc/changelog "Wed, 16 Dec" "Tue, 16 Dec" "doc/changelog:8: the date \"Tue, 16 Dec 2026 00:00:00 +0000\" gives the weekday Tue, but that day is a Wed: write the date as date -R does")
keeper_case(changelog_without_trailer doc/changelog "${TRAILER}" "" "doc/changelog:1: the entry has no trailer line \" -- NAME <ADDRESS>  DATE\"")
