// The quiz as a user meets it: the built binary, its whole output checked
// byte for byte by the session model as the test types.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/quizsession.h"
#include "tests/rostertable.h"

namespace {

// An answer that no holder can have: the roster's check refuses a surname
// that begins with a small letter.
const std::string WRONG = "NOBODY nobody\n";

// The text with the case of each letter A to Z turned: another text exactly
// when the text holds such a letter.
std::string otherCase(std::string text)
{
    for (char& ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        ch = static_cast<char>(std::isupper(byte) != 0 ? std::tolower(byte) : std::toupper(byte));
    }
    return text;
}

bool hasLetterAToZ(const std::string& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; });
}

std::string rankOf(const std::string& holder) { return holder.substr(0, holder.find(' ')); }
std::string surnameOf(const std::string& holder) { return holder.substr(holder.find(' ') + 1); }

// Answers wrongly until a title is asked whose holder is known and passes
// wanted, and returns that holder; nothing once 60 turns per position have
// gone by. A title that some holder passes is asked at least twice in that
// time (once to learn the holder, once more to answer it) with a chance
// of 1 - 61 e^-60, for a roster of any size.
template <class predicate>
std::optional<std::string> untilKnownHolder(quizsession& quiz, predicate wanted)
{
    const int most = 60 * static_cast<int>(EXPECTED_ROSTER.size());
    for (int turn = 0; turn < most && !quiz.ended() && !testing::Test::HasFatalFailure(); ++turn) {
        const auto holder = quiz.holderOf(quiz.title());
        if (holder && wanted(*holder)) {
            return holder;
        }
        quiz.type(WRONG);
    }
    return std::nullopt;
}

// Whether some rank word of the tests' table passes wanted.
template <class predicate>
bool someRank(predicate wanted)
{
    return std::any_of(
        EXPECTED_ROSTER.begin(), EXPECTED_ROSTER.end(),
        [&](const expectedposition& position) { return wanted(std::string(position.rank)); });
}

TEST(QuizDialogue, RightAnswerWritesCorrect)
{
    quizsession quiz;
    quiz.type("Cadet\n");
    const std::string holder = quiz.untilKnownTitle();
    quiz.type(holder + "\n");
    EXPECT_TRUE(quiz.lastAnswerRight());
    EXPECT_EQ(quiz.lastAnswer(), holder);
    quiz.type("exit\n");
    EXPECT_TRUE(quiz.ended());
}

// Each answer below differs from the holder, which the test checks before it
// types it, so no holder of any roster can make it right.
TEST(QuizDialogue, RankInOtherCaseIsWrong)
{
    if (!someRank(hasLetterAToZ)) {
        GTEST_SKIP() << "no rank word of the roster has a letter A to Z";
    }
    quizsession quiz;
    quiz.type("Cadet\n");
    const auto holder = untilKnownHolder(
        quiz, [](const std::string& known) { return hasLetterAToZ(rankOf(known)); });
    ASSERT_TRUE(holder) << "no title whose rank word has a letter was asked twice";
    const std::string answer = otherCase(rankOf(*holder)) + " " + surnameOf(*holder);
    ASSERT_NE(answer, *holder);
    quiz.type(answer + "\n");
    EXPECT_EQ(quiz.lastAnswer(), answer);
    EXPECT_FALSE(quiz.lastAnswerRight());
    quiz.type("exit\n");
    EXPECT_TRUE(quiz.ended());
}

TEST(QuizDialogue, SurnameInOtherCaseIsWrong)
{
    quizsession quiz;
    quiz.type("Cadet\n");
    const auto holder = untilKnownHolder(
        quiz, [](const std::string& known) { return hasLetterAToZ(surnameOf(known)); });
    if (!holder) {
        ASSERT_FALSE(HasFatalFailure());  // the session has said what went wrong
        GTEST_SKIP() << "no surname asked has a letter A to Z";
    }
    const std::string answer = rankOf(*holder) + " " + otherCase(surnameOf(*holder));
    ASSERT_NE(answer, *holder);
    quiz.type(answer + "\n");
    EXPECT_EQ(quiz.lastAnswer(), answer);
    EXPECT_FALSE(quiz.lastAnswerRight());
    quiz.type("exit\n");
    EXPECT_TRUE(quiz.ended());
}

// Dropping the "C/" of a cadet rank: "CPT" does not match "C/CPT".
TEST(QuizDialogue, ShortenedRankIsWrong)
{
    const auto cadetRank = [](const std::string& text) { return text.rfind("C/", 0) == 0; };
    if (!someRank(cadetRank)) {
        GTEST_SKIP() << "no rank word of the roster begins with C/";
    }
    quizsession quiz;
    quiz.type("Cadet\n");
    const auto holder = untilKnownHolder(quiz, cadetRank);
    ASSERT_TRUE(holder) << "no title whose rank word begins with C/ was asked twice";
    const std::string answer = holder->substr(2);
    ASSERT_NE(answer, *holder);
    quiz.type(answer + "\n");
    EXPECT_EQ(quiz.lastAnswer(), answer);
    EXPECT_FALSE(quiz.lastAnswerRight());
    quiz.type("exit\n");
    EXPECT_TRUE(quiz.ended());
}

TEST(QuizDialogue, AnswerOnTwoLinesOrSplitByBlanksAndTabs)
{
    quizsession quiz;
    quiz.type("Cadet\n");
    std::string holder = quiz.untilKnownTitle();
    const int gradedBefore = quiz.turnsGraded();
    quiz.type(rankOf(holder) + "\n");
    quiz.expectWaiting();  // for the surname
    EXPECT_EQ(quiz.turnsGraded(), gradedBefore);
    quiz.type(surnameOf(holder) + "\n");
    EXPECT_EQ(quiz.turnsGraded(), gradedBefore + 1);
    EXPECT_TRUE(quiz.lastAnswerRight());

    holder = quiz.untilKnownTitle();
    quiz.type("  " + rankOf(holder) + " \t  \t" + surnameOf(holder) + " \r\n");
    EXPECT_TRUE(quiz.lastAnswerRight());
    quiz.type("exit\n");
}

TEST(QuizDialogue, EmptyLinesAreSkipped)
{
    quizsession quiz;
    quiz.type("\n\n\n");
    quiz.expectWaiting();
    quiz.type("Cadet\n");
    EXPECT_EQ(quiz.playerName(), "Cadet");
    const std::string holder = quiz.untilKnownTitle();
    const int gradedBefore = quiz.turnsGraded();
    quiz.type("\n\n\n");
    quiz.expectWaiting();
    EXPECT_EQ(quiz.turnsGraded(), gradedBefore);
    quiz.type(holder + "\n");
    EXPECT_TRUE(quiz.lastAnswerRight());
    quiz.type("exit\n");
}

TEST(QuizDialogue, ThirdWordBecomesTheNextRankWord)
{
    quizsession quiz;
    quiz.type("Cadet\n");
    quiz.type("NOBODY Nobody Extra\n");
    EXPECT_EQ(quiz.lastAnswer(), "NOBODY Nobody");
    EXPECT_EQ(quiz.turnsGraded(), 1);
    quiz.type("Word\n");
    EXPECT_EQ(quiz.lastAnswer(), "Extra Word");
    EXPECT_EQ(quiz.turnsGraded(), 2);
    quiz.type("exit\n");
}

TEST(QuizDialogue, SecondWordOfTheNameBecomesTheFirstRankWord)
{
    quizsession quiz;
    quiz.type("Cadet Smith\n");
    EXPECT_EQ(quiz.playerName(), "Cadet");
    quiz.type("jones\n");  // no holder's surname begins with a small letter
    EXPECT_EQ(quiz.lastAnswer(), "Smith jones");
    EXPECT_FALSE(quiz.lastAnswerRight());
    quiz.type("exit\n");
}

// The holders of the rows whose surnames hold more than the letters A to Z:
// accented letters, an apostrophe, a hyphen.
std::set<std::string> holdersBeyondAToZ()
{
    std::set<std::string> holders;
    for (const expectedposition& position : EXPECTED_ROSTER) {
        const std::string holder(position.holder);
        const std::string surname = surnameOf(holder);
        if (std::any_of(surname.begin(), surname.end(), [](char ch) {
                return std::isalpha(static_cast<unsigned char>(ch)) == 0;
            })) {
            holders.insert(holder);
        }
    }
    return holders;
}

// A cadet who types such a holder as the quiz shows it is right.
TEST(QuizDialogue, SurnamesBeyondAToZAreRightAsShown)
{
    const std::set<std::string> wanted = holdersBeyondAToZ();
    if (wanted.empty()) {
        GTEST_SKIP() << "no surname of the roster goes beyond A to Z";
    }
    quizsession quiz;
    quiz.type("Cadet\n");
    std::set<std::string> answered;
    const int most = 100 * static_cast<int>(EXPECTED_ROSTER.size());
    for (int turn = 0; turn < most && answered != wanted && !HasFatalFailure(); ++turn) {
        const auto shown = quiz.holderOf(quiz.title());
        if (shown && wanted.count(*shown) != 0) {
            quiz.type(*shown + "\n");
            EXPECT_TRUE(quiz.lastAnswerRight()) << *shown;
            answered.insert(*shown);
        } else {
            quiz.type(WRONG);
        }
    }
    ASSERT_FALSE(HasFatalFailure());  // the session has said what went wrong
    EXPECT_EQ(answered, wanted);
    quiz.type("exit\n");
}

TEST(QuizExit, InTheFirstTurnGradesExitAndABlank)
{
    quizsession quiz;
    quiz.type("Cadet\n");
    quiz.type("exit never read\n");
    EXPECT_EQ(quiz.lastAnswer(), "exit ");
    EXPECT_FALSE(quiz.lastAnswerRight());
    EXPECT_TRUE(quiz.ended());
}

TEST(QuizExit, InALaterTurnGradesThePreviousSurname)
{
    quizsession quiz;
    quiz.type("Cadet\n");
    quiz.type("NOBODY Nobody\n");
    quiz.type("exit\n");
    EXPECT_EQ(quiz.lastAnswer(), "exit Nobody");
    EXPECT_EQ(quiz.turnsGraded(), 2);
    EXPECT_TRUE(quiz.ended());
}

TEST(QuizExit, LookalikesAndOtherPlacesDoNotEndTheQuiz)
{
    quizsession quiz;
    quiz.type("exit\n");  // a name, not the end
    EXPECT_EQ(quiz.playerName(), "exit");
    for (const std::string rank : {"Exit", "EXIT", "exit.", "exit,"}) {
        quiz.type(rank + " Nobody\n");
        EXPECT_EQ(quiz.lastAnswer(), rank + " Nobody");
    }
    quiz.type("NOBODY exit\n");
    EXPECT_EQ(quiz.lastAnswer(), "NOBODY exit");
    EXPECT_FALSE(quiz.ended());
    quiz.type("exit\n");
    EXPECT_TRUE(quiz.ended());
}

TEST(QuizEndOfInput, AtTheNamePrompt)
{
    quizsession quiz;
    quiz.endInput();
    EXPECT_EQ(quiz.process().received(), quizsession::INSTRUCTIONS);
}

TEST(QuizEndOfInput, AtTheRankWord)
{
    quizsession quiz;
    quiz.type("Cadet\n");
    quiz.endInput();
    EXPECT_EQ(quiz.turnsGraded(), 0);
}

TEST(QuizEndOfInput, AtTheSurnameWord)
{
    quizsession quiz;
    quiz.type("Cadet\nNOBODY Nobody\nC/MAJ\n");
    quiz.endInput();
    EXPECT_EQ(quiz.turnsGraded(), 1);
}

TEST(QuizEndOfInput, LastWordWithoutALineEndIsStillRead)
{
    quizsession quiz;
    quiz.type("Cadet");
    quiz.expectWaiting();  // it cannot know yet that the word is whole
    quiz.endInput();
    EXPECT_EQ(quiz.playerName(), "Cadet");
    EXPECT_EQ(quiz.turnsGraded(), 0);

    quizsession cut;
    cut.type("Cadet\nNOBODY Nob");
    cut.endInput();
    EXPECT_EQ(cut.lastAnswer(), "NOBODY Nob");
    EXPECT_EQ(cut.turnsGraded(), 1);
}

std::string longWord(std::size_t length)
{
    std::string word;
    for (std::size_t i = 0; i < length; ++i) {
        word += static_cast<char>('A' + i % 26);
    }
    return word;
}

TEST(QuizLongWords, A5000CharacterNameArrivesInPieces)
{
    const std::string word = longWord(5000);
    quizsession quiz;
    quiz.type(word + "\n");
    EXPECT_EQ(quiz.playerName(), word.substr(0, 1023));
    EXPECT_EQ(quiz.turnsGraded(), 2);
    EXPECT_EQ(quiz.lastAnswer(), word.substr(3 * 1023, 1023) + " " + word.substr(4 * 1023));
    quiz.type("exit\n");
    EXPECT_TRUE(quiz.ended());
}

TEST(QuizLongWords, A5000CharacterAnswer)
{
    const std::string word = longWord(5000);
    quizsession quiz;
    quiz.type("Cadet\n");
    quiz.type(word + "\n");
    EXPECT_EQ(quiz.turnsGraded(), 2);
    quiz.type("Nobody\n");
    EXPECT_EQ(quiz.lastAnswer(), word.substr(4 * 1023) + " Nobody");
    quiz.type("exit\n");
    EXPECT_TRUE(quiz.ended());
}

// A roster of N positions draws each title with a chance of about 1 in N a
// turn, so a sound draw misses some title in 30 N turns with a chance of
// about N * e^-30, below 10^-10 for any roster of a corps. The model checks
// that each title line is a roster title, byte for byte.
TEST(QuizDraw, EveryTitleIsAskedAndNothingElse)
{
    const int TURNS = 30 * static_cast<int>(EXPECTED_ROSTER.size());
    constexpr int TURNS_TYPED_AT_ONCE = 10;
    quizsession quiz;
    quiz.type("Cadet\n");
    std::string answers;
    for (int turn = 0; turn < TURNS_TYPED_AT_ONCE; ++turn) {
        answers += WRONG;
    }
    for (int turn = 0; turn < TURNS && !HasFatalFailure(); turn += TURNS_TYPED_AT_ONCE) {
        quiz.type(answers);
    }
    ASSERT_FALSE(HasFatalFailure());  // the session has said what went wrong
    EXPECT_EQ(quiz.turnsGraded(), TURNS);
    const std::set<std::string> asked(quiz.titlesAsked().begin(), quiz.titlesAsked().end());
    std::string neverAsked;
    for (const expectedposition& position : EXPECTED_ROSTER) {
        if (asked.count(std::string(position.title)) == 0) {
            neverAsked += " \"" + std::string(position.title) + '"';
        }
    }
    EXPECT_EQ(neverAsked, "") << "titles of the roster never asked in " << TURNS << " turns";
    quiz.type("exit\n");
}

// The number of turns after which two runs of a sound draw over N positions
// ask the same titles with a chance of N^-turns, at most 10^-12.
int turnsToTellRunsApart(int positions)
{
    return static_cast<int>(std::ceil(12 * std::log(10.0) / std::log(positions)));
}

// The titles of a run's first turns.
std::vector<std::string> titlesOfARun(int turns)
{
    quizsession quiz;
    quiz.type("Cadet\n");
    for (int turn = 1; turn < turns; ++turn) {
        quiz.type(WRONG);
    }
    quiz.type("exit\n");
    EXPECT_TRUE(quiz.ended() || testing::Test::HasFatalFailure());
    return quiz.titlesAsked();
}

// The generator is seeded from the clock in seconds, once a run, so two runs
// started in different seconds draw from different seeds.
TEST(QuizDraw, RunsStartedInDifferentSecondsAskDifferentTitles)
{
    const int positions = static_cast<int>(EXPECTED_ROSTER.size());
    if (positions < 2) {
        GTEST_SKIP() << "a roster of one position asks the same title in every run";
    }
    const int turns = turnsToTellRunsApart(positions);
    const std::vector<std::string> first = titlesOfARun(turns);
    ASSERT_FALSE(HasFatalFailure());                    // the session has said what went wrong
    const std::time_t firstEnded = std::time(nullptr);  // not before its seed
    while (std::time(nullptr) == firstEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::vector<std::string> second = titlesOfARun(turns);
    ASSERT_EQ(first.size(), static_cast<std::size_t>(turns));
    ASSERT_EQ(second.size(), static_cast<std::size_t>(turns));
    EXPECT_NE(first, second);
}

// A terminal ends each line with a carriage return and a newline.
std::string asOnScreen(const std::string& text)
{
    std::string onScreen;
    for (const char ch : text) {
        onScreen += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    }
    return onScreen;
}

TEST(QuizTerminal, NamePromptShowsBeforeAnythingIsTyped)
{
    quizprocess quiz(channel::terminal);
    EXPECT_EQ(quiz.read(asOnScreen(quizsession::INSTRUCTIONS).size()),
              asOnScreen(quizsession::INSTRUCTIONS));
    quiz.type("Cadet\nexit\n");
    quiz.readToEnd();
    EXPECT_EQ(quiz.exitStatus(), 42);
    EXPECT_EQ(quiz.errors(), "");
}

// The terminal echoes what is typed; its end-of-file character is not echoed
// and ends the quiz at once, also after a word typed without a line end.
TEST(QuizTerminal, EndOfFileCharacterEndsTheQuiz)
{
    quizprocess quiz(channel::terminal);
    const std::string instructions = asOnScreen(quizsession::INSTRUCTIONS);
    ASSERT_EQ(quiz.read(instructions.size()), instructions);
    quiz.type("Cadet");
    quiz.endInput();
    const std::string rest = quiz.readToEnd();
    EXPECT_EQ(rest.substr(0, 11), "Cadet\r\n\r\n\r\n");
    EXPECT_EQ(quiz.exitStatus(), 42);
    EXPECT_EQ(quiz.errors(), "");
}

// Every line end is a newline and a flush, and nothing else is flushed but
// the name prompt, by the read that follows it: seen write by write, the
// quiz's output is its lines, each in a write of its own, and the prompt.
TEST(QuizWrites, EachLineEndEndsAWriteAndSoDoesTheNamePrompt)
{
    quizsession quiz(channel::writes);
    quiz.type("Cadet\n");
    quiz.type(quiz.untilKnownTitle() + "\n");
    ASSERT_TRUE(quiz.lastAnswerRight());
    quiz.type("NOBODY Nobody\nexit\n");
    ASSERT_TRUE(quiz.ended());

    const std::string prompt = "Enter Your Name (i.e MR.OSTRAND, one word) - ";
    std::vector<std::string> expected;
    std::string::size_type start = 0;
    for (std::string::size_type end; start < quiz.expected().size(); start = end) {
        end = quiz.expected().find('\n', start);
        end = end == std::string::npos ? quiz.expected().size() : end + 1;
        if (quiz.expected().compare(start, prompt.size(), prompt) == 0) {
            end = start + prompt.size();
        }
        expected.push_back(quiz.expected().substr(start, end - start));
    }
    EXPECT_EQ(quiz.process().writes(), expected);
}

// A write that fails ends the quiz at once with status 74 and one line on
// standard error: the program's name, what failed and the system's reason.
// The Windows C runtime ends that line with CR LF too, and gives EINVAL for
// a pipe whose reader has gone, as Windows reports no broken pipe there.
std::string outputFailure(const quizprocess& quiz, int error)
{
    if (quiz.windowsTextMode() && error == EPIPE) {
        error = EINVAL;
    }
    return "corpsquiz: cannot write to standard output: " + std::string(std::strerror(error)) +
           (quiz.windowsTextMode() ? "\r\n" : "\n");
}

// Nothing is typed and the input stays open, so a quiz that went on to read
// the name would wait until it is killed.
TEST(QuizOutputFails, TheFirstWriteThatFailsEndsTheQuiz)
{
    const struct {
        const char* output;
        channel connection;
        int error;
    } cases[] = {
        {"/dev/full", channel::fullDevice, ENOSPC},
        {"closed", channel::closedOutput, EBADF},
        {"a pipe whose reader has gone", channel::goneReader, EPIPE},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.output);
        quizprocess quiz(each.connection);
        EXPECT_EQ(quiz.exitStatus(), 74);
        EXPECT_EQ(quiz.errors(), outputFailure(quiz, each.error));
    }
}

// A reader that goes in the middle of the dialogue: the verdict is the write
// that fails, also on "exit", after which the quiz would end anyway.
TEST(QuizOutputFails, AReaderThatGoesMidwayEndsTheQuizAtTheNextWrite)
{
    for (const std::string& answer : {WRONG, std::string("exit\n")}) {
        SCOPED_TRACE(answer);
        quizprocess quiz;
        ASSERT_EQ(quiz.read(quizsession::INSTRUCTIONS.size()), quizsession::INSTRUCTIONS);
        quiz.type("Cadet\n");
        ASSERT_EQ(quiz.read(3), "\n\n\n");
        const std::string title = quiz.readLine();
        ASSERT_TRUE(!title.empty() && title.back() == '\n') << "no title, got: " << title;
        quiz.stopReading();
        quiz.type(answer);
        EXPECT_EQ(quiz.exitStatus(), 74);
        EXPECT_EQ(quiz.errors(), outputFailure(quiz, EPIPE));
    }
}

// A non-blocking output, the flag of an open file that the quiz shares with
// whoever set it, whose reader is only slow: each write that finds the pipe
// full waits until it takes more, and the whole dialogue arrives byte for
// byte. A reader that goes while the quiz waits still ends it with 74.
// The Windows build's writes to a pipe are the C runtime's own, and under
// wine its process also waits in poll for wine's own work, so that the
// harness cannot tell when it waits for the pipe.
bool writesAreTheWindowsRuntimes()
{
    const char* const lineEnd = std::getenv("CORPSQUIZ_LINE_END");
    return lineEnd != nullptr && std::string(lineEnd) == "CRLF";
}

TEST(QuizSlowReader, AWriteThatFindsTheOutputFullWaitsForIt)
{
    if (writesAreTheWindowsRuntimes()) {
        GTEST_SKIP() << "the Windows C runtime's writes, under wine";
    }
    quizsession quiz(channel::slowReader);
    quiz.type("Cadet\n");
    quiz.type(quiz.untilKnownTitle() + "\n");
    EXPECT_TRUE(quiz.lastAnswerRight());
    quiz.type("NOBODY\nNobody\n");
    quiz.type("exit\n");
    EXPECT_TRUE(quiz.ended());  // with status 42, no errors and every byte as expected
    // At the start, and after the name and each answer.
    EXPECT_EQ(quiz.process().pollsAwaited(), quiz.turnsGraded() + 2);
    EXPECT_EQ(quiz.process().pollsSeen(), quiz.process().pollsAwaited());
}

TEST(QuizSlowReader, AReaderThatGoesWhileTheQuizWaitsEndsIt)
{
    if (writesAreTheWindowsRuntimes()) {
        GTEST_SKIP() << "the Windows C runtime's writes, under wine";
    }
    quizprocess quiz(channel::slowReader);
    quiz.stopReading();
    EXPECT_EQ(quiz.pollsSeen(), 1);
    EXPECT_EQ(quiz.exitStatus(), 74);
    EXPECT_EQ(quiz.errors(), outputFailure(quiz, EPIPE));
}

// The same of a non-blocking input: a writer that is only slow is no end of
// input. Each text is typed once the quiz waits for it.
TEST(QuizSlowWriter, AReadThatFindsNoInputWaitsForIt)
{
    if (writesAreTheWindowsRuntimes()) {
        GTEST_SKIP() << "the Windows C runtime's reads, under wine";
    }
    quizsession quiz(channel::slowWriter);
    quiz.type("Cadet\n");
    quiz.type("NOBODY ");
    quiz.type("Nobody\n");
    quiz.type("exit\n");
    EXPECT_TRUE(quiz.ended());  // with status 42, no errors and every byte as expected
    EXPECT_EQ(quiz.turnsGraded(), 2);
    EXPECT_EQ(quiz.process().pollsAwaited(), 4);
    EXPECT_EQ(quiz.process().pollsSeen(), 4);
}

}  // namespace
