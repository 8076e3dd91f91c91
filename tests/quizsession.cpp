#include "tests/quizsession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "tests/rostertable.h"

namespace {

constexpr std::size_t WORD_PIECE = 1023;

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

}  // namespace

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
            heldInputCr_.assign(1, '\r');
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
    // A quiz, or an emulator, that closed its output short names its own
    // cause on standard error.
    std::string closed;
    if (got != text && quiz_.outputClosed()) {
        const int status = quiz_.exitStatus();
        closed = "\nthe quiz closed its output and ended with status " + std::to_string(status) +
                 "; its standard error: " + quiz_.errors();
    }
    ASSERT_EQ(got, text) << "after output: " << quiz_.received().substr(0, 2000) << closed;
}

void quizsession::readTitle()
{
    std::string line = quiz_.readLine();
    ASSERT_TRUE(!line.empty() && line.back() == '\n') << "no title line, got: " << line;
    line.pop_back();
    rosterDiffers_ = !rankOf(line);
    ASSERT_FALSE(rosterDiffers_) << "the quiz asked \"" << line << "\", which is not a title of "
                                 << "the roster that the tests were built with: the quiz was built "
                                 << "from another quiz/roster.tsv";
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
            << "the tests' roster is \"" << rank << "\": the quiz was built from another "
            << "quiz/roster.tsv";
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
