// Feeds the real quiz binary random byte streams and checks, through the
// dialogue model of the end-to-end tests, every byte that it writes: each run
// must end by itself with status 42, show only roster titles, write nothing
// on standard error and follow the dialogue exactly. The streams hold NUL,
// bytes above 127, CR, form feed and the other separators, words of 1 to 5000
// characters and "exit" now and then, arrive cut into pieces anywhere and end
// anywhere, with or without a final newline.
//
// Bounded: QUIZ_FUZZ_RUNS runs (default 100) within QUIZ_FUZZ_SECONDS
// (default 30), from QUIZ_FUZZ_SEED (default fixed, so a run can be
// repeated). The inputs kept in the corpus folder are replayed first.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "tests/quizsession.h"

namespace {

long setting(const char* name, long fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtol(value, nullptr, 10) : fallback;
}

// A random stream of words and separators.
std::string randomInput(std::mt19937& random)
{
    const std::string separators = " \t\n\r\v\f";
    const std::string words[] = {"exit", "Exit", "EXIT", "exit.", "C/MAJ", "COL", "Nobody"};
    auto pick = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::string input;
    const std::size_t pieces = pick(40) + 1;
    for (std::size_t i = 0; i < pieces; ++i) {
        const std::size_t separatorRun = pick(4);
        for (std::size_t s = 0; s < separatorRun; ++s) {
            input += separators[pick(separators.size())];
        }
        switch (pick(10)) {
            case 0:
                input += words[pick(std::size(words))];
                break;
            case 1: {  // a long word, up to 5000 characters
                const std::size_t length = pick(5000) + 1;
                for (std::size_t c = 0; c < length; ++c) {
                    input += static_cast<char>('A' + pick(26));
                }
                break;
            }
            default: {  // a short word of any bytes but separators
                const std::size_t length = pick(12) + 1;
                for (std::size_t c = 0; c < length; ++c) {
                    char ch = static_cast<char>(pick(256));
                    input += separators.find(ch) == std::string::npos ? ch : 'x';
                }
                break;
            }
        }
        input += i + 1 < pieces || pick(2) == 0 ? std::string(1, '\n') : std::string();
    }
    return input;
}

// Types input to a new quiz in pieces cut at random, then ends the input,
// unless the quiz ended on "exit" first. Returns whether the quiz's roster
// differed from the tests' table.
bool play(const std::string& input, std::mt19937& random)
{
    quizsession quiz;
    std::size_t typed = 0;
    while (typed < input.size() && !quiz.ended() && !testing::Test::HasFatalFailure()) {
        const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 4096)(random);
        quiz.type(input.substr(typed, piece));
        typed += piece;
    }
    if (!quiz.ended() && !testing::Test::HasFatalFailure()) {
        quiz.endInput();
    }
    return quiz.rosterDiffers();
}

TEST(QuizInputFuzz, CorpusInputs)
{
    std::mt19937 random(1);
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUIZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string input{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        SCOPED_TRACE(entry.path().string());
        play(input, random);
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

TEST(QuizInputFuzz, RandomInputs)
{
    const long runs = setting("QUIZ_FUZZ_RUNS", 100);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(setting("QUIZ_FUZZ_SECONDS", 30));
    const auto seed = static_cast<unsigned>(setting("QUIZ_FUZZ_SEED", 20261215));
    std::mt19937 random(seed);
    long run = 0;
    for (; run < runs && std::chrono::steady_clock::now() < deadline; ++run) {
        const std::string input = randomInput(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(run));
        if (play(input, random)) {
            FAIL() << "the quiz's roster differs from the one the tests were built with; no input "
                      "is to blame";
        }
        if (HasFailure()) {
            const std::string kept =
                "quiz-failure-" + std::to_string(seed) + "-" + std::to_string(run);
            std::ofstream(kept, std::ios::binary) << input;
            FAIL() << "the input is kept in " << kept << "; add it to the corpus";
        }
    }
    std::cout << run << " random inputs from seed " << seed << std::endl;
}

}  // namespace
