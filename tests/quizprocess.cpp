#include "tests/quizprocess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/writerecords.h"

namespace {

// How long the quiz may take to write what the model expects. Its replies
// take microseconds, or milliseconds under an emulator (seconds for wine's
// first start), which a loaded machine can stretch many times over. A wrong
// byte fails the test as soon as it arrives; only a quiz that writes too
// little waits this long.
int stallMilliseconds() { return std::getenv("CORPSQUIZ_EMULATOR") != nullptr ? 30000 : 10000; }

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

// Sets the flag on the open file of fd, which the quiz then shares.
void makeNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        systemCallFailed("fcntl O_NONBLOCK");
    }
}

// Whether a process whose /proc/PID/syscall reads number is in poll. (The
// file gives the call that the process waits in; under an emulator, the
// emulator's call on this machine.)
bool isPollCall(long number)
{
#ifdef SYS_poll
    if (number == SYS_poll) {
        return true;
    }
#endif
    return number == SYS_ppoll;
}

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
        if (connection == channel::slowWriter) {
            makeNonBlocking(childIn);
        }
        int fromQuiz[2];
        if (connection == channel::fullDevice) {
            childOut = made.keep(open("/dev/full", O_WRONLY | O_CLOEXEC), "open /dev/full");
        } else if (connection != channel::closedOutput) {
            if (connection == channel::writes) {
                if (const char* const failed = makeWriteRecords(fromQuiz)) {
                    systemCallFailed(failed);
                }
            } else if (pipe2(fromQuiz, O_CLOEXEC) != 0) {
                systemCallFailed("pipe2");
            }
            childOut = made.keep(fromQuiz[1], "the quiz's output");
            if (connection == channel::goneReader) {
                // Gone before the quiz starts, so that its first write
                // meets no reader however late this process runs again.
                close(fromQuiz[0]);
            } else {
                output_ = made.keep(fromQuiz[0], "the quiz's output");
            }
        }
        if (connection == channel::slowReader) {
            makeNonBlocking(childOut);
            fillOutput();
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
        const bool outputMade =
            childOut >= 0 ? dup2(childOut, STDOUT_FILENO) >= 0 : close(STDOUT_FILENO) == 0;
        if (dup2(childIn, STDIN_FILENO) < 0 || !outputMade || dup2(errorFd, STDERR_FILENO) < 0) {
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
    if (childOut != childIn && childOut >= 0) {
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
    if (output_ >= 0) {
        close(output_);
    }
    unlink(errorFile_.c_str());
}

void quizprocess::type(const std::string& text)
{
    fillOutput();
    if (connection_ == channel::slowWriter) {
        awaitPoll();
    }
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

void quizprocess::stopReading()
{
    if (fillingAwaited_) {
        fillingAwaited_ = false;
        awaitPoll();
    }
    if (output_ >= 0 && output_ != input_) {
        close(output_);
        output_ = -1;
    }
}

// The pipe is filled through a file of its own, opened afresh on its reading
// end's descriptor, so that the quiz's output still ends when the quiz closes
// its end. It is filled only when all the quiz has written is read, so the
// filling is the first thing in it, to be taken out before the quiz's output.
void quizprocess::fillOutput()
{
    int unread = 0;
    if (connection_ != channel::slowReader || output_ < 0 || filling_ > 0 ||
        ioctl(output_, FIONREAD, &unread) != 0 || unread != 0) {
        return;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(output_);
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        systemCallFailed("open " + path);
    }
    static const char FILLING[4096] = {};
    for (std::size_t size = sizeof FILLING; size > 0; size = size > 1 ? size / 2 : 0) {
        for (ssize_t n; (n = write(fd, FILLING, size)) > 0;) {
            filling_ += static_cast<std::size_t>(n);
        }
        if (errno != EAGAIN) {
            const int error = errno;
            close(fd);
            errno = error;
            systemCallFailed("write to the quiz's output");
        }
    }
    close(fd);
    fillingAwaited_ = true;
}

// Once the quiz was not seen waiting, it is not waited for again, so that a
// quiz that never waits fails its test after one stall time.
void quizprocess::awaitPoll()
{
    if (pollsSeen_ < pollsAwaited_++) {
        return;
    }
    const std::string path = "/proc/" + std::to_string(pid_) + "/syscall";
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(stallMilliseconds());
    while (std::chrono::steady_clock::now() < deadline) {
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == pid_) {
            return;
        }
        std::ifstream file(path);
        if (!file) {
            ADD_FAILURE() << "cannot read " << path << ", which shows where the quiz waits";
            return;
        }
        long call = -1;
        if (file >> call && isPollCall(call)) {
            ++pollsSeen_;
            return;
        }
        usleep(1000);
    }
}

bool quizprocess::fill()
{
    if (output_ < 0) {
        return false;
    }
    if (fillingAwaited_) {
        fillingAwaited_ = false;
        awaitPoll();
    }
    pollfd ready{output_, POLLIN, 0};
    if (poll(&ready, 1, stallMilliseconds()) <= 0) {
        return false;
    }
    // Larger than any one write of the quiz, so that a read from the socket
    // of channel::writes takes one whole write.
    static char chunk[1 << 16];
    std::string piece;
    if (connection_ == channel::writes) {
        bool truncated = false;
        const auto record = readWriteRecord(output_, chunk, sizeof chunk, truncated);
        if (!record) {
            outputClosed_ = true;
            return false;
        }
        if (truncated) {
            ADD_FAILURE() << "the quiz made a write longer than " << sizeof chunk << " bytes";
        }
        if (record->empty()) {
            ADD_FAILURE() << "the quiz made a write of no bytes after: " << received_ << unread_;
        }
        piece = *record;
    } else {
        // A pipe's or a terminal's end of output, or its error, is a read of
        // no bytes.
        const ssize_t n = ::read(output_, chunk, sizeof chunk);
        if (n <= 0) {
            outputClosed_ = true;
            return false;
        }
        const std::size_t filled = std::min(filling_, static_cast<std::size_t>(n));
        if (std::any_of(chunk, chunk + filled, [](char ch) { return ch != '\0'; })) {
            ADD_FAILURE() << "the quiz's output came before the pipe's filling";
        }
        filling_ -= filled;
        piece.assign(chunk + filled, static_cast<std::size_t>(n) - filled);
    }
    const std::string text = windowsTextMode_ ? crlf_.take(piece, received_ + unread_) : piece;
    unread_ += text;
    if (connection_ == channel::writes) {
        writes_.push_back(text);
    }
    return true;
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
