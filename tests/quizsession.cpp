#include "tests/quizsession.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/rostertable.h"

namespace {

// How long the quiz may take to write what the model expects. Its replies
// take microseconds, or milliseconds under an emulator (seconds for wine's
// first start), which a loaded machine can stretch many times over. A wrong
// byte fails the test as soon as it arrives; only a quiz that writes too
// little waits this long.
int stallMilliseconds() { return std::getenv("CORPSQUIZ_EMULATOR") != nullptr ? 30000 : 10000; }
constexpr std::size_t WORD_PIECE = 1023;

// The binary to drive: CORPSQUIZ_BINARY from the environment if set (a quiz
// built another way, with another library, for another machine), else the
// one of this build.
const char* quizBinary()
{
    const char* fromEnvironment = std::getenv("CORPSQUIZ_BINARY");
    return fromEnvironment != nullptr ? fromEnvironment : CORPSQUIZ_BINARY;
}

// The command that runs the quiz: the emulator that CORPSQUIZ_EMULATOR names,
// with its arguments separated by blanks (qemu-user, wine), then the binary.
std::vector<std::string> quizCommand()
{
    std::vector<std::string> words;
    std::istringstream emulator(
        std::getenv("CORPSQUIZ_EMULATOR") != nullptr ? std::getenv("CORPSQUIZ_EMULATOR") : "");
    for (std::string word; emulator >> word;) {
        words.push_back(word);
    }
    words.emplace_back(quizBinary());
    return words;
}

// Whether the quiz's streams are in the Windows C runtime's text mode
// (CORPSQUIZ_LINE_END=CRLF), which ends each line written with CR LF and
// takes a Ctrl-Z read as the end of the input, rather than LF alone
// (CORPSQUIZ_LINE_END=LF, the default).
bool lineEndIsCrLf()
{
    const char* const named = std::getenv("CORPSQUIZ_LINE_END");
    const std::string lineEnd = named != nullptr ? named : "LF";
    if (lineEnd != "LF" && lineEnd != "CRLF") {
        throw std::runtime_error("CORPSQUIZ_LINE_END must be LF or CRLF, not " + lineEnd);
    }
    return lineEnd == "CRLF";
}

// A folder for temporary files: TMPDIR if set, else /tmp.
std::string temporaryFolder()
{
    const char* const fromEnvironment = std::getenv("TMPDIR");
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "/tmp";
}

bool isSeparator(char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }

// The rank word that the roster gives the holder of title, if it is a title.
std::optional<std::string> rankOf(const std::string& title)
{
    for (const expectedposition& position : EXPECTED_ROSTER) {
        if (position.title == title) {
            return std::string(position.rank);
        }
    }
    return std::nullopt;
}

// The failed system call, with its error: the test that meets it fails with
// this message. (A std::system_error would ask its error category for the
// text, a virtual call that the sanitizers check with a descriptor of their
// own, which a test of exhausted descriptors does not leave them.)
[[noreturn]] void systemCallFailed(const std::string& call)
{
    throw std::runtime_error(call + ": " + std::strerror(errno));
}

// The descriptor moved above the standard streams' numbers, still
// close-on-exec, so that the child's dup2 calls never overwrite one of the
// quiz's descriptors with another, even when the tests start with 0, 1 or 2
// closed. A negative descriptor is handed back as it is, errno kept.
int aboveStandardStreams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

// The descriptors and the file that a quizprocess has made so far, closed
// and removed again if its constructor fails half-way.
class madesofar {
public:
    madesofar() = default;
    madesofar(const madesofar&) = delete;
    madesofar& operator=(const madesofar&) = delete;
    ~madesofar()
    {
        for (const int fd : descriptors_) {
            close(fd);
        }
        if (!file_.empty()) {
            unlink(file_.c_str());
        }
    }

    // fd, moved above the standard streams; fails the call named if either fails.
    int keep(int fd, const std::string& call)
    {
        fd = aboveStandardStreams(fd);
        if (fd < 0) {
            systemCallFailed(call);
        }
        descriptors_.push_back(fd);
        return fd;
    }
    void keepFile(const std::string& path) { file_ = path; }
    // The constructor has succeeded: everything is the process's own.
    void release()
    {
        descriptors_.clear();
        file_.clear();
    }

private:
    std::vector<int> descriptors_;
    std::string file_;
};

}  // namespace

// Every descriptor is opened close-on-exec, so the quiz holds no end of a
// pipe but its own standard streams (dup2 clears the mark on those).
quizprocess::quizprocess(channel connection, const std::vector<std::string>& wrapper)
    : connection_(connection)
{
    std::signal(SIGPIPE, SIG_IGN);
    madesofar made;
    std::string errorTemplate = temporaryFolder() + "/corpsquiz-stderr-XXXXXX";
    const int errorFd =
        made.keep(mkostemp(errorTemplate.data(), O_CLOEXEC), "mkostemp in " + temporaryFolder());
    made.keepFile(errorTemplate);

    int childIn = -1;
    int childOut = -1;
    if (connection == channel::terminal) {
        const int master = made.keep(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
        if (grantpt(master) != 0 || unlockpt(master) != 0) {
            systemCallFailed("grantpt or unlockpt");
        }
        const char* const slave = ptsname(master);
        if (slave == nullptr) {
            systemCallFailed("ptsname");
        }
        // The child makes this its controlling terminal once it has a session.
        childIn = childOut = made.keep(open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC), "open");
        termios settings{};
        if (tcgetattr(childIn, &settings) != 0) {
            systemCallFailed("tcgetattr");
        }
        endOfFile_ = static_cast<char>(settings.c_cc[VEOF]);
        input_ = output_ = master;
    } else {
        int toQuiz[2];
        if (pipe2(toQuiz, O_CLOEXEC) != 0) {
            systemCallFailed("pipe2");
        }
        childIn = made.keep(toQuiz[0], "pipe2");
        input_ = made.keep(toQuiz[1], "pipe2");
        int fromQuiz[2];
        if (connection == channel::writes) {
            if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fromQuiz) != 0) {
                systemCallFailed("socketpair");
            }
        } else if (pipe2(fromQuiz, O_CLOEXEC) != 0) {
            systemCallFailed("pipe2");
        }
        output_ = made.keep(fromQuiz[0], "the quiz's output");
        childOut = made.keep(fromQuiz[1], "the quiz's output");
        // Each record then carries the writer's credentials, an empty one
        // too, which sets a write of no bytes apart from the end of output.
        const int on = 1;
        if (connection == channel::writes &&
            setsockopt(output_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
            systemCallFailed("setsockopt SO_PASSCRED");
        }
    }

    std::vector<std::string> command = wrapper;
    for (std::string& word : quizCommand()) {
        command.push_back(std::move(word));
    }
    std::vector<char*> arguments;
    for (const std::string& word : command) {
        arguments.push_back(const_cast<char*>(word.c_str()));
    }
    arguments.push_back(nullptr);
    windowsTextMode_ = connection != channel::terminal && lineEndIsCrLf();
    const pid_t child = fork();
    if (child < 0) {
        systemCallFailed("fork");
    }
    if (child == 0) {
        // At a terminal the quiz leads a session of its own, whose
        // controlling terminal is the pseudo-terminal, as at a console.
        if (connection == channel::terminal &&
            (setsid() < 0 || ioctl(childIn, TIOCSCTTY, 0) != 0)) {
            _exit(126);
        }
        if (dup2(childIn, STDIN_FILENO) < 0 || dup2(childOut, STDOUT_FILENO) < 0 ||
            dup2(errorFd, STDERR_FILENO) < 0) {
            _exit(126);
        }
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    pid_ = child;
    made.release();
    errorFile_ = errorTemplate;
    close(errorFd);
    close(childIn);
    if (childOut != childIn) {
        close(childOut);
    }
}

quizprocess::~quizprocess()
{
    if (!status_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0 && input_ != output_) {
        close(input_);
    }
    close(output_);
    unlink(errorFile_.c_str());
}

void quizprocess::type(const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(input_, text.data() + written, text.size() - written);
        if (n <= 0) {
            ADD_FAILURE() << "the quiz stopped reading its input";
            return;
        }
        written += static_cast<std::size_t>(n);
    }
    if (!text.empty()) {
        typedLineEnd_ = text.back() == '\n';
    }
}

// A terminal's end-of-file character ends the input only at the start of a
// line; after other text it first hands that text to the reader.
void quizprocess::endInput()
{
    if (connection_ == channel::terminal) {
        type(std::string(typedLineEnd_ ? 1 : 2, endOfFile_));
        return;
    }
    close(input_);
    input_ = -1;
}

bool quizprocess::fill()
{
    pollfd ready{output_, POLLIN, 0};
    if (poll(&ready, 1, stallMilliseconds()) <= 0) {
        return false;
    }
    // Larger than any one write of the quiz, so that a read from the socket
    // of channel::writes takes one whole write.
    static char chunk[1 << 16];
    iovec into{chunk, sizeof chunk};
    alignas(cmsghdr) char credentials[CMSG_SPACE(sizeof(ucred))];
    msghdr record{};
    record.msg_iov = &into;
    record.msg_iovlen = 1;
    if (connection_ == channel::writes) {
        record.msg_control = credentials;
        record.msg_controllen = sizeof credentials;
    }
    // A pipe's or a terminal's end of output, or its error, is a read of no
    // bytes; a record of the socket always carries credentials, so one of no
    // bytes is a write of no bytes, and the end of output carries none.
    const ssize_t n = connection_ == channel::writes ? recvmsg(output_, &record, 0)
                                                     : ::read(output_, chunk, sizeof chunk);
    if (n < 0 || (n == 0 && record.msg_controllen == 0)) {
        return false;
    }
    if ((record.msg_flags & MSG_TRUNC) != 0) {
        ADD_FAILURE() << "the quiz made a write longer than " << sizeof chunk << " bytes";
    }
    if (n == 0) {
        ADD_FAILURE() << "the quiz made a write of no bytes after: " << received_ << unread_;
    }
    const std::string text = asLf(std::string(chunk, static_cast<std::size_t>(n)));
    unread_ += text;
    if (connection_ == channel::writes) {
        writes_.push_back(text);
    }
    return true;
}

// Where the quiz ends its lines with CR LF, each CR LF becomes the LF that
// the model expects, and the first line end without its CR fails the test.
// A CR at the end of one piece of output waits for the next.
std::string quizprocess::asLf(std::string text)
{
    if (!windowsTextMode_) {
        return text;
    }
    if (heldCr_) {
        text = '\r' + text;
    }
    heldCr_ = !text.empty() && text.back() == '\r';
    if (heldCr_) {
        text.pop_back();
    }
    std::string lf;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r') && !bareLf_) {
            bareLf_ = true;
            ADD_FAILURE() << "a line end without its CR after: " << received_ << lf;
        }
        lf += text[i];
    }
    return lf;
}

std::string quizprocess::read(std::size_t count)
{
    while (unread_.size() < count && fill()) {
    }
    std::string taken = unread_.substr(0, count);
    unread_.erase(0, taken.size());
    received_ += taken;
    return taken;
}

std::string quizprocess::readExpected(const std::string& text)
{
    const auto differs = [&] { return text.compare(0, unread_.size(), unread_) != 0; };
    while (unread_.size() < text.size() && !differs() && fill()) {
    }
    return read(std::min(unread_.size(), text.size()));
}

std::string quizprocess::readLine()
{
    std::size_t newline;
    while ((newline = unread_.find('\n')) == std::string::npos && fill()) {
    }
    return read(newline == std::string::npos ? unread_.size() : newline + 1);
}

bool quizprocess::quietFor(int milliseconds)
{
    pollfd ready{output_, POLLIN, 0};
    return unread_.empty() && poll(&ready, 1, milliseconds) == 0;
}

std::string quizprocess::readToEnd()
{
    // A quiz that never stops writing is cut off here.
    constexpr std::size_t MOST = std::size_t{1} << 20;
    while (unread_.size() < MOST && fill()) {
    }
    return read(unread_.size());
}

int quizprocess::exitStatus()
{
    if (!status_) {
        // A quiz that does not end by itself is ended after the stall time.
        // pid_ is the child's, never -1: the constructor fails without one.
        int raw = 0;
        for (int waited = 0; waitpid(pid_, &raw, WNOHANG) == 0; waited += 10) {
            if (waited >= stallMilliseconds()) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &raw, 0);
                break;
            }
            usleep(10000);
        }
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return *status_;
}

std::string quizprocess::errors() const
{
    std::ifstream file(errorFile_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

const std::string quizsession::INSTRUCTIONS =
    "The format of this program is as follows...\n"
    "\n"
    "You will be presented with a question, \n"
    "Then you will provide the answer in a Rank Last Name Format\n"
    "i.e. CMAJ HALBRICK\n"
    "\n"
    "To end the program, type exit\n"
    "\n"
    "Enter Your Name (i.e MR.OSTRAND, one word) - ";

quizsession::quizsession(channel connection) : quiz_(connection) { expectOutput(INSTRUCTIONS); }

// Once the dialogue has gone wrong nothing more is typed, so a test that goes
// on typing ends at once instead of waiting out a stall at every turn.
void quizsession::type(const std::string& text)
{
    if (testing::Test::HasFatalFailure()) {
        return;
    }
    ASSERT_FALSE(inputEnded_) << "typing after the end of input";
    std::string typed = heldInputCr_ + text;
    heldInputCr_.clear();
    if (quiz_.windowsTextMode()) {
        // In the Windows C runtime's text mode a Ctrl-Z ends the input; what
        // follows it is never typed. A CR read last makes the reader wait for
        // the next byte, to see whether a CR LF begins there, so a CR that
        // ends what is typed waits for the next text or the end of input.
        const std::size_t endMark = typed.find('\x1a');
        if (endMark != std::string::npos) {
            quiz_.type(typed.substr(0, endMark + 1));
            unreadInput_ += typed.substr(0, endMark);
            inputEnded_ = true;
            return advance();
        }
        if (!typed.empty() && typed.back() == '\r') {
            heldInputCr_ = "\r";
            typed.pop_back();
        }
    }
    quiz_.type(typed);
    unreadInput_ += typed;
    advance();
}

void quizsession::endInput()
{
    quiz_.type(heldInputCr_);
    unreadInput_ += heldInputCr_;
    heldInputCr_.clear();
    quiz_.endInput();
    inputEnded_ = true;
    advance();
    EXPECT_TRUE(ended()) << "the quiz went on after the end of its input";
}

void quizsession::expectWaiting()
{
    ASSERT_FALSE(ended()) << "the quiz has ended";
    EXPECT_TRUE(quiz_.quietFor(200))
        << "the quiz wrote while it should wait: " << quiz_.readToEnd();
}

std::string quizsession::untilKnownTitle()
{
    // Among ROSTER_SIZE titles a repeat comes within ROSTER_SIZE + 1 turns.
    for (std::size_t turn = 0; turn <= EXPECTED_ROSTER.size() && !ended(); ++turn) {
        if (testing::Test::HasFatalFailure()) {
            return {};
        }
        if (const auto holder = holderOf(title_)) {
            return *holder;
        }
        type("NOBODY nobody\n");
    }
    ADD_FAILURE() << "no title was asked twice";
    return {};
}

std::optional<std::string> quizsession::holderOf(const std::string& title) const
{
    const auto found = holders_.find(title);
    if (found == holders_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Runs the dialogue as far as the input typed so far carries it.
void quizsession::advance()
{
    while (!testing::Test::HasFatalFailure()) {
        std::optional<std::string> word;
        switch (stage_) {
            case stage::name:
                if (!(word = nextWord())) {
                    return expectEnd();
                }
                name_ = *word;
                expectOutput("\n\n\n");
                stage_ = stage::title;
                break;
            case stage::title:
                readTitle();
                stage_ = stage::rank;
                break;
            case stage::rank:
                if (!(word = nextWord())) {
                    return expectEnd();
                }
                rank_ = *word;
                if (rank_ == "exit") {
                    grade();
                    inputEnded_ = true;  // nothing after "exit" is read
                    return expectEnd();
                }
                stage_ = stage::surname;
                break;
            case stage::surname:
                if (!(word = nextWord())) {
                    return expectEnd();
                }
                surname_ = *word;
                grade();
                stage_ = stage::title;
                break;
            case stage::ended:
                return;
        }
    }
}

// The next word that the quiz's word input takes from the typed text: leading
// separators skipped, at most WORD_PIECE characters, and only once the quiz
// can see where the word ends (a character after it, or the end of input).
// The string that receives it holds the word up to a NUL typed in it.
std::optional<std::string> quizsession::nextWord()
{
    const auto start = std::find_if_not(unreadInput_.begin(), unreadInput_.end(), isSeparator);
    const auto stop = std::find_if(start, unreadInput_.end(), isSeparator);
    const auto end = start + std::min<std::ptrdiff_t>(stop - start, WORD_PIECE);
    if (start == end || (end == unreadInput_.end() && !inputEnded_)) {
        return std::nullopt;
    }
    std::string word(start, std::find(start, end, '\0'));
    unreadInput_.erase(unreadInput_.begin(), end);
    return word;
}

void quizsession::expectOutput(const std::string& text)
{
    expected_ += text;
    const std::string got = quiz_.readExpected(text);
    ASSERT_EQ(got, text) << "after output: " << quiz_.received().substr(0, 2000);
}

void quizsession::readTitle()
{
    std::string line = quiz_.readLine();
    ASSERT_TRUE(!line.empty() && line.back() == '\n') << "no title line, got: " << line;
    line.pop_back();
    rosterDiffers_ = !rankOf(line);
    ASSERT_FALSE(rosterDiffers_) << "the quiz asked \"" << line << "\", which is not a title of "
                                 << "tests/rostertable.inc: the quiz was built from other rows "
                                 << "than those the build compared with the table";
    title_ = line;
    titlesAsked_.push_back(line);
    expected_ += line + '\n';
}

// Checks the verdict on the joined answer, learning the holder when unknown.
void quizsession::grade()
{
    lastAnswer_ = rank_ + ' ' + surname_;
    ++turnsGraded_;
    if (!holderOf(title_)) {
        const std::string first = quiz_.readLine();
        std::string holder = lastAnswer_;
        lastAnswerRight_ = first == "Correct\n";
        if (!lastAnswerRight_) {
            const std::string wrongLine = "YOU ARE WRONG " + name_ + "\n";
            const std::string lead = "THE CORRECT ANSWER IS - ";
            ASSERT_EQ(first, wrongLine);
            const std::string second = quiz_.readLine();
            ASSERT_EQ(second.substr(0, lead.size()), lead);
            ASSERT_EQ(second.back(), '\n');
            holder = second.substr(lead.size(), second.size() - lead.size() - 1);
            ASSERT_NE(holder, lastAnswer_) << "a right answer was graded wrong";
        }
        const std::string rank = *rankOf(title_);
        const std::string surname = holder.substr(std::min(holder.size(), rank.size() + 1));
        rosterDiffers_ = holder.substr(0, rank.size() + 1) != rank + ' ';
        ASSERT_FALSE(rosterDiffers_)
            << "the holder of \"" << title_ << "\" is \"" << holder << "\", but its rank word in "
            << "tests/rostertable.inc is \"" << rank << "\": the quiz was built from other rows "
            << "than those the build compared with the table";
        ASSERT_TRUE(!surname.empty() && std::none_of(surname.begin(), surname.end(), isSeparator))
            << "holder " << holder;
        holders_[title_] = holder;
        expected_ += quiz_.received().substr(expected_.size());
        return expectOutput("\n");
    }
    lastAnswerRight_ = lastAnswer_ == holders_[title_];
    if (lastAnswerRight_) {
        return expectOutput("Correct\n\n");
    }
    expectOutput("YOU ARE WRONG " + name_ + "\nTHE CORRECT ANSWER IS - " + holders_[title_] +
                 "\n\n");
}

// Once the quiz has read its last word, or found the end of its input, it
// writes nothing more, ends with status 42 and has written nothing on
// standard error.
void quizsession::expectEnd()
{
    if (!inputEnded_) {
        return;  // the quiz waits for more input
    }
    stage_ = stage::ended;
    EXPECT_EQ(quiz_.readToEnd(), "") << "output after the last read";
    EXPECT_EQ(quiz_.exitStatus(), 42);
    EXPECT_EQ(quiz_.errors(), "");
    EXPECT_EQ(quiz_.received(), expected_);
}
