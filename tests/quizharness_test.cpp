// The end-to-end tests' harness under what a machine can do to it: system
// calls that fail, standard descriptors closed when the tests start, and
// writes that the socket of channel::writes must not let pass unnoticed.

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/quizsession.h"

namespace {

// The death tests below read what their child writes on standard error, and
// count descriptors from the first free one. When the tests start with a
// standard descriptor closed, the first file opened would take its number,
// so each closed one is opened on /dev/null first. The harness itself needs
// no such help, as StandardDescriptorsClosedAtTheStartChangeNothing shows.
const bool STANDARD_DESCRIPTORS_OPEN = [] {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) {
            return false;
        }
    }
    return true;
}();

// A limit on descriptor numbers that leaves the process exactly count more
// descriptors: the number of the free one after count free ones.
rlim_t limitLeaving(int count)
{
    int fd = 0;
    for (int free = 0;; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && free++ == count) {
            return static_cast<rlim_t>(fd);
        }
    }
}

// Starts a quiz on connection with the soft limit on resource lowered to
// limit, and returns the error it fails with, or "started". The limit is
// lifted before the error is looked at, since the sanitizers need
// descriptors and processes of their own for that.
std::string startUnderLimit(channel connection, int resource, rlim_t limit)
{
    rlimit original{};
    getrlimit(resource, &original);
    const rlimit lowered{limit, original.rlim_max};
    setrlimit(resource, &lowered);
    std::string report = "started";
    try {
        const quizprocess quiz(connection);
    } catch (const std::runtime_error& error) {
        setrlimit(resource, &original);
        report = error.what();
    }
    setrlimit(resource, &original);
    return report;
}

// Writes the report on standard error and ends the process with status 0 at
// once, with no exit-time work that could write more.
[[noreturn]] void reportAndExit(const std::string& report)
{
    std::fputs(report.c_str(), stderr);
    std::_Exit(0);
}

// With only count more descriptors to be had.
[[noreturn]] void startWithDescriptorsLeft(channel connection, int count)
{
    reportAndExit(startUnderLimit(connection, RLIMIT_NOFILE, limitLeaving(count)));
}

// Whether every user may pass through the folder and each folder above it.
bool passableByAll(const std::string& folder)
{
    for (std::string path = folder; !path.empty(); path = path.substr(0, path.rfind('/'))) {
        struct stat status {};
        if (stat(path.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
            return false;
        }
    }
    return true;
}

// With no process to be had. A limit on processes binds root only once it
// is another user, who gets a folder of its own for the errors file: in
// TMPDIR where that user may reach it, else in /tmp.
[[noreturn]] void startWithNoProcessLeft()
{
    std::string folder;
    if (geteuid() == 0) {
        constexpr uid_t NOBODY = 65534;
        const char* const temporary = std::getenv("TMPDIR");
        const bool inTmpdir =
            temporary != nullptr && temporary[0] == '/' && passableByAll(temporary);
        folder = std::string(inTmpdir ? temporary : "/tmp") + "/corpsquiz-harness-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr || chown(folder.c_str(), NOBODY, NOBODY) != 0 ||
            setenv("TMPDIR", folder.c_str(), 1) != 0 || setgid(NOBODY) != 0 ||
            setuid(NOBODY) != 0) {
            std::_Exit(2);
        }
    }
    const std::string report = startUnderLimit(channel::pipes, RLIMIT_NPROC, 0);
    if (!folder.empty()) {
        rmdir(folder.c_str());
    }
    reportAndExit(report);
}

struct exhaustedcall {
    const char* name;
    channel connection;
    int descriptorsLeft;  // how many more descriptors the process may open
    const char* message;  // the start of the error the test fails with
};

class QuizHarnessDescriptors : public testing::TestWithParam<exhaustedcall> {};

// Each call that makes a descriptor, made to fail in turn by the limit on
// open descriptors, fails the test with its name and its error.
TEST_P(QuizHarnessDescriptors, AFailedCallFailsTheTestWithItsError)
{
    ASSERT_TRUE(STANDARD_DESCRIPTORS_OPEN);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const exhaustedcall& call = GetParam();
    EXPECT_EXIT(startWithDescriptorsLeft(call.connection, call.descriptorsLeft),
                testing::ExitedWithCode(0),
                std::string("^") + call.message + ".*: Too many open files$");
}

INSTANTIATE_TEST_SUITE_P(
    Calls, QuizHarnessDescriptors,
    testing::Values(exhaustedcall{"errors_file", channel::pipes, 0, "mkostemp in "},
                    exhaustedcall{"input_pipe", channel::pipes, 1, "pipe2"},
                    exhaustedcall{"output_pipe", channel::pipes, 3, "pipe2"},
                    exhaustedcall{"socket", channel::writes, 3, "socketpair"},
                    exhaustedcall{"terminal", channel::terminal, 1, "posix_openpt"},
                    exhaustedcall{"terminal_other_end", channel::terminal, 2, "open"}),
    [](const testing::TestParamInfo<exhaustedcall>& tried) { return tried.param.name; });

// With no process to be had, fork fails the test with its error, and no
// process id of -1 reaches kill or waitpid, which would signal or reap
// every process that the test may touch (the test's own among them).
TEST(QuizHarness, AFailedForkFailsTheTestWithItsError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startWithNoProcessLeft(), testing::ExitedWithCode(0),
                "^fork: Resource temporarily unavailable$");
}

// Runs the quiz under a shell that first writes "noise" on standard error,
// with the standard descriptor fd closed in the tests' process: the harness
// must still give the quiz its own three streams and see the noise. Ends
// the process with 0 if it does.
[[noreturn]] void playWithDescriptorClosed(int fd)
{
    close(fd);
    bool asExpected = false;
    {
        quizprocess quiz(channel::pipes, {"/bin/sh", "-c", "echo noise >&2; exec \"$@\"", "sh"});
        quiz.type("Cadet\nexit\n");
        const std::string output = quiz.readToEnd();
        asExpected = output.rfind(quizsession::INSTRUCTIONS, 0) == 0 && quiz.exitStatus() == 42 &&
                     quiz.errors() == "noise\n";
    }
    std::exit(asExpected ? 0 : 1);
}

TEST(QuizHarness, StandardDescriptorsClosedAtTheStartChangeNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        EXPECT_EXIT(playWithDescriptorClosed(fd), testing::ExitedWithCode(0), "") << "fd " << fd;
    }
}

// At the pseudo-terminal the quiz has it as its controlling terminal, as at
// a console: /dev/tty opens.
TEST(QuizTerminal, IsTheQuizsControllingTerminal)
{
    quizprocess quiz(
        channel::terminal,
        {"/bin/sh", "-c",
         "if (: </dev/tty) 2>/dev/null; then echo controlling >&2; fi; exec \"$@\"", "sh"});
    quiz.type("Cadet\nexit\n");
    quiz.readToEnd();
    EXPECT_EQ(quiz.exitStatus(), 42);
    EXPECT_EQ(quiz.errors(), "controlling\n");
}

// Runs the record writer in place of the quiz, writing records of the given
// sizes, and reads its output to the end.
void readRecords(const std::vector<std::string>& sizes)
{
    std::vector<std::string> command = {RECORD_WRITER};
    command.insert(command.end(), sizes.begin(), sizes.end());
    command.emplace_back("--");  // the quiz's own command follows, unused
    quizprocess writer(channel::writes, command);
    writer.readToEnd();
    EXPECT_EQ(writer.exitStatus(), 0);
}

TEST(QuizHarness, AWriteOfNoBytesIsNoEndOfOutput)
{
    EXPECT_NONFATAL_FAILURE(readRecords({"3", "0", "2"}), "a write of no bytes");
}

TEST(QuizHarness, AWriteLongerThanTheReadIsNotCutUnnoticed)
{
    EXPECT_NONFATAL_FAILURE(readRecords({"70000"}), "a write longer than 65536 bytes");
}

TEST(QuizHarness, WritesArriveOneRecordEach)
{
    quizprocess writer(channel::writes, {RECORD_WRITER, "3", "1", "2", "--"});
    EXPECT_EQ(writer.readToEnd(), "xxxxxx");
    EXPECT_EQ(writer.writes(), (std::vector<std::string>{"xxx", "x", "xx"}));
}

}  // namespace
