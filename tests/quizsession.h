#ifndef TESTS_QUIZSESSION_H
#define TESTS_QUIZSESSION_H

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// How the quiz's standard input and output are connected.
enum class channel {
    pipes,     // a pipe each
    terminal,  // one pseudo-terminal for both
    writes,    // a pipe in; out, a socket that keeps each write the quiz makes apart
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
    // Whether the quiz writes nothing more within milliseconds.
    bool quietFor(int milliseconds);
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

private:
    bool fill();  // reads more output into unread_; false on end or stall
    std::string asLf(std::string text);

    pid_t pid_ = -1;
    int input_ = -1;   // closed at the end of input, except on a terminal
    int output_ = -1;  // the same descriptor as input_ on a terminal
    channel connection_;
    char endOfFile_ = '\4';  // the terminal's end-of-file character
    bool typedLineEnd_ = true;
    bool windowsTextMode_ = false;  // CR LF line ends, and Ctrl-Z ends the input
    bool heldCr_ = false;           // a CR that ended the last piece of output
    bool bareLf_ = false;           // a line end without its CR was reported
    std::string errorFile_;
    std::string unread_;
    std::string received_;
    std::vector<std::string> writes_;
    std::optional<int> status_;
};

// A model of the dialogue wrapped around a quizprocess. The test types text;
// the model works out which words the quiz reads from it, and checks every
// byte that the quiz writes in reply, as far as the typed input carries it.
// Titles are drawn at random, so the model checks each against the roster and
// learns each holder from a wrong-answer message; the test can then answer
// that title right when it comes again.
class quizsession {
public:
    // Starts the quiz and checks the instructions and the name prompt.
    explicit quizsession(channel connection = channel::pipes);

    void type(const std::string& text);
    // Ends the input; the quiz must then stop at once with status 42.
    void endInput();

    // Checks that the quiz waits for input: the model says it needs another
    // word, and the quiz writes nothing meanwhile.
    void expectWaiting();

    // Answers wrongly (with a surname that begins with a small letter, which
    // no holder has) until a title whose holder is known is asked, and
    // returns that holder. REQUIRES: the quiz waits for a rank word.
    std::string untilKnownTitle();

    bool ended() const { return stage_ == stage::ended; }
    // The title asked now (or last, once ended), and every title asked so
    // far in order.
    const std::string& title() const { return title_; }
    const std::vector<std::string>& titlesAsked() const { return titlesAsked_; }
    std::optional<std::string> holderOf(const std::string& title) const;
    const std::string& playerName() const { return name_; }
    // The last graded answer as joined, and whether it was right.
    const std::string& lastAnswer() const { return lastAnswer_; }
    bool lastAnswerRight() const { return lastAnswerRight_; }
    int turnsGraded() const { return turnsGraded_; }
    // Whether the quiz showed a title or a holder that the tests' table of
    // the roster does not have: a fault of the roster, not of the dialogue.
    bool rosterDiffers() const { return rosterDiffers_; }
    // The whole output that the model expects so far.
    const std::string& expected() const { return expected_; }
    const quizprocess& process() const { return quiz_; }

    static const std::string INSTRUCTIONS;

private:
    enum class stage { name, title, rank, surname, ended };

    void advance();
    std::optional<std::string> nextWord();
    void expectOutput(const std::string& text);
    void readTitle();
    void grade();
    void expectEnd();

    quizprocess quiz_;
    stage stage_ = stage::name;
    std::string unreadInput_;
    std::string heldInputCr_;  // a CR typed last, held back in Windows text mode
    bool inputEnded_ = false;
    std::string name_;
    std::string rank_;
    std::string surname_;
    std::string title_;
    std::vector<std::string> titlesAsked_;
    std::string lastAnswer_;
    bool lastAnswerRight_ = false;
    int turnsGraded_ = 0;
    bool rosterDiffers_ = false;
    std::map<std::string, std::string> holders_;
    std::string expected_;
};

#endif  // TESTS_QUIZSESSION_H
