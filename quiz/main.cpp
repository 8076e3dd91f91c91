// corpsquiz: drills a cadet on who holds which position in the corps. Each
// turn shows a randomly drawn position's title, reads a two-word answer (rank
// word, surname) and grades it exactly against the position's holder. Typing
// "exit" as the rank word ends the quiz with status 42; so does the end of
// input. Every line end is a newline and a flush, and standard input is tied
// to standard output, so each prompt is on the screen before the quiz waits.
// A write that fails (a full disk, a closed output, a reader that has gone)
// ends the quiz at once with status 74 and one line on standard error; an
// output that only takes its time, a non-blocking one whose reader is slow,
// is waited for.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "apclasses/apstring.h"
#include "quiz/console.h"
#include "quiz/roster.h"

namespace {

constexpr int EXIT_STATUS = 42;
constexpr int OUTPUT_FAILED_STATUS = 74;  // sysexits.h's EX_IOERR

// The dialogue's state. The surname keeps the previous turn's word in a turn
// whose rank word is "exit", since no surname is read then.
apstring rankWord;
apstring surnameWord;
apstring joinedAnswer;
apstring playerName;
int questionIndex = 0;

void writeInstructions()
{
    std::cout << "The format of this program is as follows..." << std::endl << std::endl;
    std::cout << "You will be presented with a question, " << std::endl;
    std::cout << "Then you will provide the answer in a Rank Last Name Format" << std::endl;
    std::cout << "i.e. CMAJ HALBRICK" << std::endl << std::endl;
    std::cout << "To end the program, type exit" << std::endl << std::endl;
    std::cout << "Enter Your Name (i.e MR.OSTRAND, one word) - " << std::flush;
}

// Ends the quiz if a write to standard output has failed, naming the
// system's reason, as a standard tool does. Every write of the dialogue
// ends with a flush, so this is seen at the write that failed.
void stopIfOutputFailed()
{
    if (std::cout) {
        return;
    }
    const int reason = errno;
    std::cerr << "corpsquiz: cannot write to standard output: " << std::strerror(reason)
              << std::endl;
    std::exit(OUTPUT_FAILED_STATUS);
}

// The texts that every turn compares with or joins by, made once, so that a
// turn allocates nothing but the copy that each append makes.
struct turntexts {
    apstring exitWord{"exit"};
    apstring blank{" "};
};

// Reads one turn's answer: the rank word and, unless it is "exit", the
// surname word. Returns false when the input ended or failed first.
bool readAnswer(const turntexts& texts)
{
    if (!(std::cin >> rankWord)) {
        return false;
    }
    return rankWord == texts.exitWord || static_cast<bool>(std::cin >> surnameWord);
}

// Returns whether the answer, its two words joined by one blank, is exactly
// the holder of the current position. The joined answer is built in its own
// buffer, which grows only for a longer answer than any before.
bool answerIsRight(const turntexts& texts)
{
    joinedAnswer = rankWord;
    joinedAnswer += texts.blank;
    joinedAnswer += surnameWord;
    return joinedAnswer == positionHolders[questionIndex];
}

void writeVerdict(bool right)
{
    if (right) {
        std::cout << "Correct";
    } else {
        std::cout << "YOU ARE WRONG " << playerName << std::endl
                  << "THE CORRECT ANSWER IS - " << positionHolders[questionIndex];
    }
    std::cout << std::endl << std::endl;
}

}  // namespace

int main()
{
    // The standard streams keep buffers of their own instead of passing each
    // character through C's stdio. Every line end still flushes, and standard
    // input stays tied to standard output. A console is then read and
    // written as the platform's console wants it.
    std::ios::sync_with_stdio(false);
    attachConsole();
    fillRoster();
    writeInstructions();
    stopIfOutputFailed();
    if (!(std::cin >> playerName)) {
        return EXIT_STATUS;
    }
    std::cout << std::endl << std::endl << std::endl;
    stopIfOutputFailed();
    const turntexts texts;
    while (rankWord != texts.exitWord) {
        questionIndex = questionGenerator.randomInt(0, ROSTER_SIZE - 1);
        std::cout << positionTitles[questionIndex] << std::endl;
        stopIfOutputFailed();
        if (!readAnswer(texts)) {
            return EXIT_STATUS;
        }
        writeVerdict(answerIsRight(texts));
        stopIfOutputFailed();
    }
    return EXIT_STATUS;
}
