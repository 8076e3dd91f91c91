#ifndef TESTS_QUIZSESSION_H
#define TESTS_QUIZSESSION_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/quizprocess.h"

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
