# Compiles quiz/roster.cpp against copies of the roster's rows, each with one
# edit that leaves a row the quiz could not ask or grade, and expects each
# compile to fail with a message that names the edited row. The unedited
# copy must compile, so that each failure is the edit's own.
# Run with -DCXX=<compiler> -DSOURCE_DIR=<project root> -DWORK_DIR=<scratch>.

file(READ "${SOURCE_DIR}/quiz/rosterrows.inc" shipped)
set(failures "")

# Replaces the first `from` in the rows with `to`, compiles, and expects the
# compiler's message to name the row by `named`; an empty `named` expects
# the compile to succeed.
function(try_rows name from to named)
  string(FIND "${shipped}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: the rows no longer hold ${from}; update this test")
  endif()
  string(SUBSTRING "${shipped}" 0 ${at} before)
  string(LENGTH "${from}" fromLength)
  math(EXPR after "${at} + ${fromLength}")
  string(SUBSTRING "${shipped}" ${after} -1 rest)
  file(WRITE "${WORK_DIR}/quiz/rosterrows.inc" "${before}${to}${rest}")

  execute_process(
    COMMAND "${CXX}" -std=c++20 -fsyntax-only -I "${WORK_DIR}" -I "${SOURCE_DIR}"
      "${SOURCE_DIR}/quiz/roster.cpp"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(named STREQUAL "")
    if(NOT status EQUAL 0)
      set(problem "did not compile:\n${output}")
    endif()
  elseif(status EQUAL 0)
    set(problem "compiled, though the quiz could not use the row")
  else()
    string(FIND "${output}" "roster row" reported)
    string(FIND "${output}" "${named}" names)
    if(reported EQUAL -1 OR names EQUAL -1)
      set(problem "the compiler's message does not name the row (${named}):\n${output}")
    endif()
  endif()
  if(DEFINED problem)
    set(failures "${failures}${name}: ${problem}\n" PARENT_SCOPE)
  endif()
endfunction()

set(holder [["C/MAJ Oakhurst"]])
string(REPEAT "x" 1023 longest)
try_rows("shipped rows" "${holder}" "${holder}" "")
try_rows("two-word surname" "${holder}" [["C/MAJ Van Oakhurst"]] "C/MAJ Van Oakhurst")
try_rows("lower-case surname" "${holder}" [["C/MAJ oakhurst"]] "C/MAJ oakhurst")
try_rows("doubled blank" "${holder}" [["C/MAJ  Oakhurst"]] "C/MAJ  Oakhurst")
try_rows("trailing blank" "${holder}" [["C/MAJ Oakhurst "]] "C/MAJ Oakhurst ")
try_rows("leading blank" "${holder}" [[" C/MAJ Oakhurst"]] " C/MAJ Oakhurst")
try_rows("tab for the blank" "${holder}" [["C/MAJ\tOakhurst"]] [[C/MAJ\tOakhurst]])
try_rows("no rank word" "${holder}" [["Oakhurst"]] "Oakhurst")
try_rows("rank word exit" "${holder}" [["exit Oakhurst"]] "exit Oakhurst")
try_rows("surname over 1023 characters" "${holder}" "\"C/MAJ O${longest}\"" "C/MAJ O${longest}")
try_rows("repeated title" [["Regimental S-4"]] [["Regimental S-3"]] "Regimental S-3")
try_rows("empty title" [["Regimental S-3"]] [[""]] "C/MAJ Oakhurst")
try_rows("title of two lines" [["Regimental S-3"]] [["Regimental\nS-3"]] [[Regimental\nS-3]])

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
