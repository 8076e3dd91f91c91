/*
 * Checks how RandomSource scales generator values into reals and bounded integers, and when it
 * seeds the generator. A draw test queues raw values, calls the source, then compares the result
 * and the number of draws; the queue and the counter are globals shared with the generator
 * functions, so the fixture resets them before each test and fails a test that leaves values
 * unused. The seeding tests instead run a list of requests in a child process and match the seeds
 * it prints.
 */
#include "quiz/randomsource.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <iostream>
#include <vector>

#include "quiz/generator.h"
#include "tests/rostertable.h"

// This test program links a scripted generator in place of the standard
// one: it hands out the raw values queued below, and seeding only records its
// seed. Each generator value v (0 to 32767) is queued as the widest raw value
// that the source must reduce to v, so any low bits it failed to drop would
// show.
namespace {

// The number of raw values that reduce to one generator value: 65536 when RAND_MAX is 2147483647,
// 1 when it is 32767. Adding 1LL makes the sum a long long, since RAND_MAX + 1 can overflow an
// int.
constexpr long long STEP = (RAND_MAX + 1LL) / 32768;

std::deque<int> scriptedValues;
std::vector<unsigned> seedsReceived;
int randCalls = 0;

void queue(std::initializer_list<int> generatorValues)
{
    for (const int v : generatorValues) {
        // With a STEP of 65536, v = 1 is queued as 65536 + 65535 = 131071. The highest v, 32767,
        // gives RAND_MAX itself, so the cast back to int loses nothing.
        scriptedValues.push_back(static_cast<int>(v * STEP + (STEP - 1)));
    }
}

}  // namespace

// Stands outside the unnamed namespace, as seedGenerator does, because the quiz's code can link
// only to a function with external linkage.
int nextGeneratorValue()
{
    ++randCalls;
    // ADD_FAILURE records the failure but does not stop the test, so the function must return
    // here: front() on an empty deque is undefined.
    if (scriptedValues.empty()) {
        ADD_FAILURE() << "the generator was drawn with no scripted value left";
        return 0;
    }
    const int value = scriptedValues.front();
    scriptedValues.pop_front();
    return value;
}

void seedGenerator(unsigned seed) { seedsReceived.push_back(seed); }

namespace {

class RandomSourceDraws : public testing::Test {
protected:
    void SetUp() override
    {
        scriptedValues.clear();
        randCalls = 0;
    }
    // A value left over means that the source drew less often than the test expected.
    void TearDown() override { EXPECT_TRUE(scriptedValues.empty()) << "scripted values unused"; }

    // Constructed before SetUp runs, so its seed may already be in seedsReceived, which SetUp does
    // not clear; the draw tests must not rely on that list.
    RandomSource source{1};
};

TEST_F(RandomSourceDraws, RealRunsFromZeroUpToButExcludingOne)
{
    queue({0, 32767, 16384, 1});
    EXPECT_EQ(source.randomReal(), 0.0);
    // This is 32767 / 32768, which a double holds exactly, so the tests can compare with EXPECT_EQ
    // and need no tolerance.
    EXPECT_EQ(source.randomReal(), 0.999969482421875);
    EXPECT_EQ(source.randomReal(), 0.5);
    EXPECT_EQ(source.randomReal(), 1.0 / 32768);
    EXPECT_EQ(randCalls, 4);
}

struct LimitCase {
    int limit;
    int generatorValue;
    int expected;

    // GoogleTest finds this by argument-dependent lookup and shows its text for the parameter when
    // a case fails.
    friend void PrintTo(const LimitCase& c, std::ostream* os)
    {
        *os << "randomInt(" << c.limit << ") on " << c.generatorValue;
    }
};

class RandomSourceLimit : public RandomSourceDraws,
                          public testing::WithParamInterface<LimitCase> {};

TEST_P(RandomSourceLimit, ScalesOneGeneratorValue)
{
    const LimitCase& c = GetParam();
    queue({c.generatorValue});
    EXPECT_EQ(source.randomInt(c.limit), c.expected);
    EXPECT_EQ(randCalls, 1);
}

// The result is limit * value / 32768 cut toward zero. For a limit of 78, 420 gives 32760 / 32768,
// so 0, and 421 gives 32838 / 32768, so 1. For -5, 32767 gives -4.99..., so -4. A limit above
// 32768 cannot reach each integer below it: 100000 tops out at 99996.
INSTANTIATE_TEST_SUITE_P(Cases, RandomSourceLimit,
                         testing::Values(LimitCase{1, 32767, 0}, LimitCase{1, 0, 0},
                                         LimitCase{0, 32767, 0}, LimitCase{78, 0, 0},
                                         LimitCase{78, 420, 0}, LimitCase{78, 421, 1},
                                         LimitCase{78, 32767, 77}, LimitCase{2, 16383, 0},
                                         LimitCase{2, 16384, 1}, LimitCase{-5, 32767, -4},
                                         LimitCase{-5, 0, 0}, LimitCase{-1, 32767, 0},
                                         LimitCase{100000, 32767, 99996}));

struct BoundsCase {
    int low;
    int high;
    int generatorValue;
    int expected;

    friend void PrintTo(const BoundsCase& c, std::ostream* os)
    {
        *os << "randomInt(" << c.low << ", " << c.high << ") on " << c.generatorValue;
    }
};

class RandomSourceBounds : public RandomSourceDraws,
                           public testing::WithParamInterface<BoundsCase> {};

TEST_P(RandomSourceBounds, OffsetsTheSpanByLow)
{
    const BoundsCase& c = GetParam();
    queue({c.generatorValue});
    EXPECT_EQ(source.randomInt(c.low, c.high), c.expected);
    EXPECT_EQ(randCalls, 1);
}

// Both bounds count, so the span is high - low + 1, scaled as a limit is and added to low. For 10
// and 7 it is -2: 32767 scales to -1.99..., cut to -1, which gives 9. For INT_MIN and INT_MAX it
// wraps to 0, which leaves low.
INSTANTIATE_TEST_SUITE_P(
    Cases, RandomSourceBounds,
    testing::Values(BoundsCase{0, 77, 0, 0}, BoundsCase{0, 77, 32767, 77},
                    BoundsCase{-3, 3, 32767, 3}, BoundsCase{-3, 3, 0, -3},
                    BoundsCase{5, 5, 32767, 5}, BoundsCase{5, 4, 32767, 5}, BoundsCase{5, 4, 0, 5},
                    // high below low - 1: from high + 2 to low.
                    BoundsCase{10, 7, 32767, 9}, BoundsCase{10, 7, 0, 10},
                    BoundsCase{10, 0, 32767, 2},
                    // Spans that do not fit in an int wrap instead of overflowing.
                    BoundsCase{INT_MIN, INT_MAX, 32767, INT_MIN},
                    BoundsCase{INT_MAX, INT_MIN, 32767, INT_MIN}));

// Over the 32768 generator values each of the roster's positions is drawn
// 32768 / positions times, rounded down or up: 420 or 421 for 78 positions.
TEST_F(RandomSourceDraws, QuestionDrawSpreadsEvenlyOverEveryGeneratorValue)
{
    const int positions = static_cast<int>(EXPECTED_ROSTER.size());
    std::vector<int> hits(EXPECTED_ROSTER.size(), 0);
    for (int v = 0; v < 32768; ++v) {
        queue({v});
        const int index = source.randomInt(0, positions - 1);
        // These must be ASSERTs: a wrong index would write outside hits on the next line.
        ASSERT_GE(index, 0);
        ASSERT_LT(index, positions);
        ++hits[static_cast<std::size_t>(index)];
    }
    // For 78 positions 32768 / 78 is 420 with 8 left over, so 8 positions are drawn 421 times.
    const int fewest = 32768 / positions;
    for (int index = 0; index < positions; ++index) {
        const int n = hits[static_cast<std::size_t>(index)];
        EXPECT_TRUE(n == fewest || n == fewest + 1)
            << "index " << index << " drawn " << n << " times";
    }
}

// Each case runs in a fresh process, where nothing has seeded yet, and writes
// the seeds that the generator received.
struct SeedingCase {
    const char* name;
    std::function<void()> requests;
    const char* expectedSeeds;

    friend void PrintTo(const SeedingCase& c, std::ostream* os) { *os << c.name; }
};

class RandomSourceSeeding : public testing::TestWithParam<SeedingCase> {};

TEST_P(RandomSourceSeeding, OnlyTheFirstRequestSeeds)
{
    // The threadsafe style starts the test program anew for the child instead of only forking, so
    // seeding done by earlier tests does not carry over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // EXPECT_EXIT matches the child's standard error, hence std::cerr. The pattern is anchored at
    // both ends, so a second seed, as in "seeds: 11 12", fails the case. Each expected text begins
    // with the blank printed before a seed.
    EXPECT_EXIT(
        {
            GetParam().requests();
            std::cerr << "seeds:";
            for (const unsigned seed : seedsReceived) {
                std::cerr << ' ' << seed;
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), std::string("^seeds:") + GetParam().expectedSeeds + "$");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RandomSourceSeeding,
    testing::Values(SeedingCase{"SeededConstructor",
                                [] {
                                    const RandomSource first(11);
                                    const RandomSource second(12);
                                    RandomSource::seedOnce(13);
                                    const RandomSource third;
                                },
                                " 11"},
                    SeedingCase{"SeedOnce",
                                [] {
                                    RandomSource::seedOnce(13);
                                    RandomSource::seedOnce(14);
                                    const RandomSource second(12);
                                    const RandomSource third;
                                },
                                " 13"},
                    SeedingCase{"DefaultConstructorUsesTheClock",
                                [] {
                                    // The clock is read on both sides of the construction, since a
                                    // second may pass in between; the seed must lie within the two
                                    // readings.
                                    const auto before = static_cast<unsigned>(std::time(nullptr));
                                    const RandomSource first;
                                    const auto after = static_cast<unsigned>(std::time(nullptr));
                                    const RandomSource second(12);
                                    RandomSource::seedOnce(13);
                                    // The size is tested first, which guards the index and also
                                    // shows that the two later requests added no seed.
                                    const bool fromClock = seedsReceived.size() == 1 &&
                                                           seedsReceived[0] >= before &&
                                                           seedsReceived[0] <= after;
                                    // A clock seed differs from run to run, so the list is
                                    // replaced by a fixed verdict, 1 or 0, that the pattern can
                                    // match.
                                    seedsReceived.assign(1, fromClock ? 1U : 0U);
                                },
                                " 1"}),
    [](const testing::TestParamInfo<SeedingCase>& named) { return named.param.name; });

}  // namespace
