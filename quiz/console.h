#ifndef QUIZ_CONSOLE_H
#define QUIZ_CONSOLE_H

// The platform's console. On Windows, where a console hands a program that
// reads bytes each letter beyond ASCII as a NUL and shows the bytes that it
// writes in the console's code page, each standard stream that is a console
// is switched to the console's own UTF-16 (ReadConsoleW, WriteConsoleW),
// converted to and from the UTF-8 of the quiz's texts (quiz/consoletext.h):
// every title, holder and name then shows as written, and what the cadet
// types reaches the quiz as UTF-8, whatever the console's code page. The
// console's settings are not changed, so it is left as it was found however
// the quiz ends. On Windows a stream that is a pipe or a file is left as it
// is, byte for byte. On every other system standard input and output are
// read and written straight through their descriptors, byte for byte, and
// one that is non-blocking is waited for with poll when it is not ready, as
// if it blocked.
// REQUIRES: called once, before the first read or write, after
// std::ios::sync_with_stdio(false), which replaces the streams' buffers.
void attachConsole();

#endif  // QUIZ_CONSOLE_H
