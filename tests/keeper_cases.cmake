# The edits that a roster's keeper may make to the files the keeper edits,
# each with the first line that the build's check must write, or "" (or, for
# the changelog, what it must read) where it must pass. Each edit is made in
# a fixture of tests/keeper/ named like the file (keeper_case.cmake says how).
# Each is a CTest test of its own: keeper.<name>. In the expected line,
# @LINE@ stands for the number of the line edited.

set(S3 [["Regimental S-3"]])
set(S4 [["Regimental S-4"]])
set(HOLDER [["C/MAJ Oakhurst"]])
set(AT [[quiz/rosterrows.inc:@LINE@ ("Regimental S-3"): ]])
set(FORM [[expected ROSTER_ROW("title", "holder"), the title and the holder each in double quotes (neither may hold " or \), with a comma and one blank between them]])
set(EXAMPLE [[write the rank word, one blank and the surname, as in "C/CPT Smith"]])
set(LETTERS [[a surname holds only letters, with - or ' between two of them; remove it]])
string(REPEAT "x" 1022 LONGEST)  # with a capital before it, the longest word
string(ASCII 255 NOT_UTF8)
string(ASCII 13 CR)
string(ASCII 194 160 NBSP)
string(ASCII 239 187 191 BOM)
set(TABLE_FORM [[expected ROSTER_RANK("title", "rank word"), the title and the rank word each in double quotes (neither may hold " or \), with a comma and one blank between them]])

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
keeper_case(no_break_space_in_the_surname quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Oak hurst"]] "${AT}the holder holds a no-break space (U+00A0), which looks like a blank but no cadet can type it: write a plain blank")
keeper_case(hyphen_at_the_end quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Oakhurst-"]] "${AT}in the surname \"Oakhurst-\", - and ' must stand between two letters")
keeper_case(doubled_hyphen quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Oak--hurst"]] "${AT}in the surname \"Oak--hurst\", - and ' must stand between two letters")
keeper_case(not_utf8 quiz/rosterrows.inc "${HOLDER}" "\"C/MAJ Oak${NOT_UTF8}hurst\"" "${AT}the row is not valid UTF-8: save the file as UTF-8")

# Titles that could not be told apart or shown.
keeper_case(repeated_title quiz/rosterrows.inc [["Regimental S-4"]] "${S3}" "quiz/rosterrows.inc:@LINE@ (\"Regimental S-3\"): the title looks the same as the title on line 5, blanks aside: every title must differ from the others")
keeper_case(title_alike_but_for_blanks quiz/rosterrows.inc [["Regimental S-4"]] [["Regimental  S-3 "]] "quiz/rosterrows.inc:@LINE@ (\"Regimental  S-3 \"): the title looks the same as the title on line 5, blanks aside: every title must differ from the others")
keeper_case(empty_title quiz/rosterrows.inc "${S3}" [[""]] "quiz/rosterrows.inc:@LINE@: the title is empty: write the position's title as cadets should see it")
keeper_case(title_of_blanks quiz/rosterrows.inc "${S3}" [["   "]] "quiz/rosterrows.inc:@LINE@ (\"   \"): the title is empty: write the position's title as cadets should see it")

# What the compiler reads is what the check reads: comments, line ends and
# marks as editors and keepers write them.
keeper_case(row_after_a_one_line_comment quiz/rosterrows.inc "${HOLDER})" "${HOLDER})\n/* Company rows */ ROSTER_ROW(\"Mess Officer\", \"C/MAJ  smith\")" "quiz/rosterrows.inc:6: text follows the */ that ends a comment, and the compiler reads it: put the comment and the text on lines of their own")
keeper_case(row_after_the_end_of_a_comment quiz/rosterrows.inc "this file. */" "this file. */ ROSTER_ROW(\"Mess Officer\", \"C/MAJ Smith\")" "quiz/rosterrows.inc:@LINE@: text follows the */ that ends a comment, and the compiler reads it: put the comment and the text on lines of their own")
keeper_case(comment_inside_a_comment quiz/rosterrows.inc "A few rows" "A few /* rows" "quiz/rosterrows.inc:@LINE@: /* stands inside a comment, which compilers warn about: remove it")
keeper_case(comment_ending_in_a_backslash quiz/rosterrows.inc "ROSTER_ROW(${S3}" "// rows from C:\\roster\\\nROSTER_ROW(${S3}" "quiz/rosterrows.inc:@LINE@: the line ends with a backslash, which joins the next line to this one for the compiler: remove it")
keeper_case(comment_line_with_a_note quiz/rosterrows.inc "ROSTER_ROW(${S3}" "// New this year: S-3 and S-4.\nROSTER_ROW(${S3}" "")
keeper_case(row_with_a_note quiz/rosterrows.inc "${HOLDER})" "${HOLDER})  // new this year" "")
keeper_case(indented_row quiz/rosterrows.inc "ROSTER_ROW(${S3}" "    ROSTER_ROW(${S3}" "")
keeper_case(byte_order_mark quiz/rosterrows.inc "/* A few" "${BOM}/* A few" "")
keeper_case(windows_line_ends quiz/rosterrows.inc "\n" "\r\n" "" ALL)
keeper_case(table_with_windows_line_ends tests/rostertable.inc "\n" "\r\n" "" ALL)
keeper_case(carriage_return_inside_a_line quiz/rosterrows.inc "${HOLDER})" "${HOLDER}) // note${CR}ROSTER_ROW(\"Mess Officer\", \"C/MAJ  smith\")" "${AT}the line holds a carriage return that ends no line, which the compiler takes for a line end: remove it")
keeper_case(typographic_quotes quiz/rosterrows.inc "${S3}" "“Regimental S-3”" "quiz/rosterrows.inc:@LINE@: the texts stand in typographic quotes (“ ”), which the compiler does not take for quotes: expected ROSTER_ROW(\"title\", \"holder\"), in plain double quotes")
keeper_case(trigraph_in_a_title quiz/rosterrows.inc "${S3}" [["Regimental S-3??!"]] "quiz/rosterrows.inc:@LINE@ (\"Regimental S-3??!\"): \"??!\" is an old trigraph, which compilers warn about: write a blank between the question marks, \"? ?!\"")
keeper_case(preprocessor_line quiz/rosterrows.inc "ROSTER_ROW(${S3}" "#if 0\nROSTER_ROW(${S3}" "quiz/rosterrows.inc:@LINE@: ${FORM}")
keeper_case(no_rows quiz/rosterrows.inc "ROSTER_ROW(\"Professor" "" "quiz/rosterrows.inc: the file holds no row: write one ROSTER_ROW(\"title\", \"holder\") a line, one for each position" REST)
keeper_case(rows_file_missing quiz/rosterrows.inc "/*" "/*" "quiz/rosterrows.inc: the file is missing: it holds one ROSTER_ROW(\"title\", \"holder\") a line" MISSING)

# Letters of every Latin alphabet, and look-alikes of them.
keeper_case(surname_beginning_with_s_comma quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Ștefănescu"]] "")
keeper_case(surname_beginning_with_schwa quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Əliyev"]] "")
keeper_case(cyrillic_letter_in_a_surname quiz/rosterrows.inc "${HOLDER}" [["C/MAJ Vаsquez"]] "${AT}the surname \"Vаsquez\" holds а (U+0430), a Cyrillic letter that may look like a Latin one but is not: retype it as a Latin letter")
keeper_case(no_break_space_for_the_blank quiz/rosterrows.inc "${HOLDER}" "\"C/MAJ${NBSP}Oakhurst\"" "${AT}the holder holds a no-break space (U+00A0), which looks like a blank but no cadet can type it: write a plain blank")
keeper_case(title_alike_but_for_a_no_break_space quiz/rosterrows.inc "${S4}" "\"Regimental${NBSP}S-3\"" "quiz/rosterrows.inc:@LINE@ (\"Regimental${NBSP}S-3\"): the title holds a no-break space (U+00A0), which makes it look like a title that has a plain blank or nothing there: write a plain blank, or nothing")
keeper_case(title_with_a_separate_accent quiz/rosterrows.inc "${S4}" [["Regimental Sécretary"]] "quiz/rosterrows.inc:@LINE@ (\"Regimental Sécretary\"): the title holds an accent stored as a separate mark, as a paste can give: type the accented letter itself (ü, not u and ¨)")

# The rows against the tests' table.
keeper_case(rank_word_in_small_letters quiz/rosterrows.inc "${HOLDER}" [["c/maj Oakhurst"]] "${AT}the rank word is \"c/maj\", but tests/rostertable.inc:5 has \"C/MAJ\": write the same rank word in both files")
keeper_case(title_changed_in_the_rows_alone quiz/rosterrows.inc "${S3}" [["Regimental S-6"]] "quiz/rosterrows.inc:@LINE@ (\"Regimental S-6\"): the title is not in tests/rostertable.inc: add ROSTER_RANK(\"Regimental S-6\", \"C/MAJ\") there, or correct the title")
keeper_case(title_changed_in_the_table_alone tests/rostertable.inc "${S3}" [["Regimental S-6"]] "quiz/rosterrows.inc:5 (\"Regimental S-3\"): the title is not in tests/rostertable.inc: add ROSTER_RANK(\"Regimental S-3\", \"C/MAJ\") there, or correct the title")
keeper_case(table_unedited tests/rostertable.inc "${S3}" "${S3}" "")
keeper_case(table_missing_comma tests/rostertable.inc "${S3}, " "${S3} " "tests/rostertable.inc:@LINE@: ${TABLE_FORM}")
keeper_case(table_holds_the_holder tests/rostertable.inc "\"C/MAJ\")\nROSTER_RANK(${S4}" "\"C/MAJ Oakhurst\")\nROSTER_RANK(${S4}" "tests/rostertable.inc:@LINE@ (\"Regimental S-3\"): the rank word \"C/MAJ Oakhurst\" holds a blank: write the rank word alone, \"C/MAJ\"")

# The changelog: its newest entry, and the order of all.
set(HEAD "corpsquiz (1.0.0) unstable; urgency=medium")
set(TRAILER " -- corpsquiz developers <corpsquiz@example.org>  Wed, 16 Dec 2026 00:00:00 +0000")
set(HEAD_FORM [[expected "corpsquiz (VERSION) unstable; urgency=medium", with VERSION as 1.2.0 or, with a Debian revision, 1.2.0-1]])
set(TRAILER_FORM [[expected " -- NAME <ADDRESS>  DATE", a blank, two dashes and a blank first, two blanks before the date as date -R writes it]])
keeper_case(changelog_unedited doc/changelog "${HEAD}" "${HEAD}" "version 1.0.0, upstream 1.0.0, installer 1.0.0, maintainer corpsquiz developers <corpsquiz@example.org>, date 1797379200")
keeper_case(changelog_debian_revision doc/changelog "(1.0.0)" "(1.2.0-1)" "version 1.2.0-1, upstream 1.2.0, installer 1.2.0, maintainer corpsquiz developers <corpsquiz@example.org>, date 1797379200")
keeper_case(changelog_new_entry doc/changelog "${HEAD}" "corpsquiz (1.1.0-1) unstable; urgency=medium\n\n  * New holders.\n\n -- A Keeper <keeper@example.org>  Thu, 17 Dec 2026 09:30:00 +0100\n\n${HEAD}" "version 1.1.0-1, upstream 1.1.0, installer 1.1.0, maintainer A Keeper <keeper@example.org>, date 1797496200")
keeper_case(changelog_head_without_parentheses doc/changelog "(1.0.0)" "1.0.0" "doc/changelog:1: ${HEAD_FORM}")
keeper_case(changelog_version_without_digits doc/changelog "(1.0.0)" "(one)" "doc/changelog:1: the version \"one\" must begin with a digit, as 1.2.0 does")
keeper_case(changelog_trailer_with_one_blank doc/changelog ">  Wed" "> Wed" "doc/changelog:8: ${TRAILER_FORM}")
keeper_case(changelog_date_not_as_date_writes_it doc/changelog "Wed, 16 Dec 2026 00:00:00 +0000" "2026-12-16" "doc/changelog:8: the date \"2026-12-16\" is not as date -R writes it, e.g. \"Wed, 16 Dec 2026 09:00:00 +0000\"")
keeper_case(changelog_wrong_weekday doc/changelog "Wed, 16 Dec" "Tue, 16 Dec" "doc/changelog:8: the date \"Tue, 16 Dec 2026 00:00:00 +0000\" gives the weekday Tue, but that day is a Wed: write the date as date -R does")
keeper_case(changelog_without_trailer doc/changelog "${TRAILER}" "" "doc/changelog:1: the entry 1.0.0 has no trailer line \" -- NAME <ADDRESS>  DATE\": add it after its changes, at the end of the file")
set(ENTRY "corpsquiz (1.1.0) unstable; urgency=medium\n\n  * New holders.\n\n -- A Keeper <keeper@example.org>  Thu, 17 Dec 2026 09:30:00 +0100\n\n")
keeper_case(changelog_epoch doc/changelog "(1.0.0)" "(1:1.2.0-1)" "version 1:1.2.0-1, upstream 1.2.0, installer 1.2.0, maintainer corpsquiz developers <corpsquiz@example.org>, date 1797379200")
keeper_case(changelog_unreleased doc/changelog "unstable" "UNRELEASED" "version 1.0.0, upstream 1.0.0, installer 1.0.0, maintainer corpsquiz developers <corpsquiz@example.org>, date 1797379200")
keeper_case(changelog_five_numbers doc/changelog "(1.0.0)" "(1.2.3.4.5)" "version 1.2.3.4.5, upstream 1.2.3.4, installer 1.2.3, maintainer corpsquiz developers <corpsquiz@example.org>, date 1797379200")
keeper_case(changelog_same_version_again doc/changelog "${HEAD}" "corpsquiz (1.0.0) unstable; urgency=medium\n\n  * New holders.\n\n -- A Keeper <keeper@example.org>  Thu, 17 Dec 2026 09:30:00 +0100\n\n${HEAD}" "doc/changelog:7: the entry 1.0.0 has the version of the entry above it on line 1: give the newest entry, at the top, a higher version than every entry below it")
keeper_case(changelog_lower_version doc/changelog "${HEAD}" "corpsquiz (0.9.0) unstable; urgency=medium\n\n  * New holders.\n\n -- A Keeper <keeper@example.org>  Thu, 17 Dec 2026 09:30:00 +0100\n\n${HEAD}" "doc/changelog:7: the entry 1.0.0 is newer than the entry above it, 0.9.0 on line 1: the newest entry goes first, at the top of the file, with the highest version")
keeper_case(changelog_new_revision_alone doc/changelog "${HEAD}" "corpsquiz (1.0.0-1) unstable; urgency=medium\n\n  * New holders.\n\n -- A Keeper <keeper@example.org>  Thu, 17 Dec 2026 09:30:00 +0100\n\n${HEAD}" "doc/changelog:1: Windows Installer reads the first three numbers alone, 1.0.0 of 1.0.0-1 and 1.0.0 of the entry 1.0.0 below it on line 7, and would not take the one for an upgrade of the other: raise the first three numbers, as 1.0.1")
keeper_case(changelog_new_entry_at_the_bottom doc/changelog "+0000" "+0000\n\n${ENTRY}" "doc/changelog:10: the entry 1.1.0 is newer than the entry above it, 1.0.0 on line 1: the newest entry goes first, at the top of the file, with the highest version")
keeper_case(changelog_new_entry_without_trailer doc/changelog "${HEAD}" "corpsquiz (1.1.0) unstable; urgency=medium\n\n  * New holders.\n\n${HEAD}" "doc/changelog:1: the entry 1.1.0 has no trailer line \" -- NAME <ADDRESS>  DATE\": add it after its changes, before line 5")
keeper_case(changelog_template_maintainer doc/changelog "corpsquiz developers <corpsquiz@example.org>" "Your Name <you@example.org>" "doc/changelog:8: \"Your Name <you@example.org>\" is the README's example: write your own name and address")
keeper_case(changelog_byte_order_mark doc/changelog "${HEAD}" "${BOM}${HEAD}" "doc/changelog:1: the file begins with a byte-order mark (the bytes EF BB BF), which Debian's tools do not read: save it as UTF-8 without a byte-order mark")
keeper_case(changelog_windows_line_ends doc/changelog "\n" "\r\n" "version 1.0.0, upstream 1.0.0, installer 1.0.0, maintainer corpsquiz developers <corpsquiz@example.org>, date 1797379200" ALL)
keeper_case(changelog_missing doc/changelog "${HEAD}" "${HEAD}" "doc/changelog: the file is missing: it holds the package's changelog, newest entry first" MISSING)
