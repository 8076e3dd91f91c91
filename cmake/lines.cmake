# Helpers for the checks of the files that the roster's keeper edits.

# Takes the first line off the text in the variable <_textVar> and puts it,
# without its line end (LF or CR LF), in <_lineVar>. Semicolons and brackets stay
# as they are, since the text is never treated as a list.
function(corpsquiz_take_line _textVar _lineVar)
  string(FIND "${${_textVar}}" "\n" end)
  if(end EQUAL -1)
    set(first "${${_textVar}}")
    set(rest "")
  else()
    string(SUBSTRING "${${_textVar}}" 0 ${end} first)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${${_textVar}}" ${end} -1 rest)
  endif()
  string(REGEX REPLACE "\r$" "" first "${first}")
  set(${_lineVar} "${first}" PARENT_SCOPE)
  set(${_textVar} "${rest}" PARENT_SCOPE)
endfunction()

# Writes one problem, "FILE:LINE: what is wrong: what to write instead", on
# standard error, and counts it in the variable <_counter>.
function(corpsquiz_problem _counter _text)
  message(NOTICE "${_text}")
  math(EXPR _counted "${${_counter}} + 1")
  set(${_counter} ${_counted} PARENT_SCOPE)
endfunction()
