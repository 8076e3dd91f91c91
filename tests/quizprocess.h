#ifndef TESTS_QUIZPROCESS_H
#define TESTS_QUIZPROCESS_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/crlfoutput.h"

// How the quiz's standard input and output are connected.
enum class channel {
    pipes,     // a pipe each
    terminal,  // one pseudo-terminal for both
    writes,    // a pipe in; out, a socket that keeps each write the quiz makes apart
    // A pipe in, and out where every write fails: the full device
    // /dev/full, no descriptor at all, or a pipe whose reader has gone.
    fullDevice,
    closedOutput,
    goneReader,
    // A pipe in, and out a pipe that is non-blocking (the flag of the open
    // file that the quiz shares with whoever set it) with a slow reader: at
    // the start and before each text typed the pipe is filled to the brim,
    // and the filling is taken out only once the quiz waits for the pipe to
    // take more, so that its next write finds the pipe full.
    slowReader,
    // In a pipe that is non-blocking, written only once the quiz waits for
    // input; out a pipe.
    slowWriter,
};

// One run of the real quiz binary: this build's, or the one that
// CORPSQUIZ_BINARY names, run under the emulator that CORPSQUIZ_EMULATOR
// names (qemu-user, wine) for another machine's. Its line ends are LF, or CR
// LF where CORPSQUIZ_LINE_END says that it runs in the Windows C runtime's
// text mode; what it writes is handed on with LF line ends. Its standard error goes to a file read
// after it ends. Every read waits at most a few seconds, so a quiz that hangs fails the test
// instead of stalling it.
class quizprocess {
public:
    // Starts the quiz. The words of wrapper, if any, come first in the
    // command: a program that runs the rest of the command after it. Fails
    // with std::runtime_error naming the call and its error when a system
    // call fails.
    explicit quizprocess(channel connection = channel::pipes,
                         const std::vector<std::string>& wrapper = {});
    ~quizprocess();
    quizprocess(const quizprocess&) = delete;
    quizprocess& operator=(const quizprocess&) = delete;

    void type(const std::string& text);
    // Ends the quiz's input: closes the pipe, or on a terminal types the
    // terminal's end-of-file character at the start of a line.
    void endInput();
    // The next count bytes of output, or fewer if the output ends or stalls.
    std::string read(std::size_t count);
    // The next text.size() bytes of output, or fewer if the output ends or
    // stalls, or as soon as what has arrived differs from text.
    std::string readExpected(const std::string& text);
    // Output up to and including the next newline, or what came before it
    // ended or stalled.
    std::string readLine();
    // Whether the quiz has closed its output (it ended, or its emulator
    // failed), as against only stalled.
    bool outputClosed() const { return outputClosed_; }
    // Whether the quiz writes nothing more within milliseconds.
    bool quietFor(int milliseconds);
    // Closes the reading end of the quiz's output, as a reader that has gone
    // does: the quiz's next write fails (SIGPIPE is ignored in the tests,
    // and so in the quiz, which inherits that). With channel::slowReader,
    // once the quiz waits for the full pipe.
    void stopReading();
    // Output until the quiz closes it (or stalls, or passes a mebibyte).
    std::string readToEnd();
    // Waits for the quiz to end, killing it after the stall time: its exit
    // status, or 128 + the signal.
    int exitStatus();
    // What the quiz wrote on standard error; valid after exitStatus.
    std::string errors() const;
    // Everything read from the quiz's output so far.
    const std::string& received() const { return received_; }
    // Whether the quiz runs in the Windows C runtime's text mode: it ends its
    // lines with CR LF, and a Ctrl-Z that it reads ends its input.
    bool windowsTextMode() const { return windowsTextMode_; }
    // With channel::writes, each write that the quiz made, in order, as far
    // as its output has arrived.
    const std::vector<std::string>& writes() const { return writes_; }
    // With channel::slowReader, how often the pipe was filled; with
    // channel::slowWriter, how often text was typed. And how often the quiz
    // was then seen waiting in poll, for the full pipe before the filling was
    // taken out or for input before the text was written (rather than ended,
    // or never seen waiting within the stall time).
    int pollsAwaited() const { return pollsAwaited_; }
    int pollsSeen() const { return pollsSeen_; }

private:
    bool fill();  // reads more output into unread_; false on end or stall
    void fillOutput();
    // Until the quiz waits in poll, has ended, or the stall time has passed.
    void awaitPoll();

    pid_t pid_ = -1;
    int input_ = -1;   // closed at the end of input, except on a terminal
    int output_ = -1;  // the same descriptor as input_ on a terminal
    channel connection_;
    char endOfFile_ = '\4';  // the terminal's end-of-file character
    bool typedLineEnd_ = true;
    bool windowsTextMode_ = false;  // CR LF line ends, and Ctrl-Z ends the input
    bool outputClosed_ = false;
    crlfoutput crlf_;  // the output read in Windows text mode
    std::string errorFile_;
    std::string unread_;
    std::string received_;
    std::vector<std::string> writes_;
    std::size_t filling_ = 0;      // bytes of filling still before the quiz's output
    bool fillingAwaited_ = false;  // the quiz is yet to be seen waiting for the filled pipe
    int pollsAwaited_ = 0;
    int pollsSeen_ = 0;
    std::optional<int> status_;
};

#endif  // TESTS_QUIZPROCESS_H
