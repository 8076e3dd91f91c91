#include "quiz/randomsource.h"

#include <cstdlib>
#include <ctime>

#include "quiz/generator.h"

namespace {

// The generator values run from 0 to GENERATOR_SPAN - 1.
constexpr int GENERATOR_SPAN = 32768;

static_assert((RAND_MAX + 1LL) % GENERATOR_SPAN == 0,
              "rand must yield a whole number of 15-bit spans");

// The next generator value reduced to 15 bits. Keeping the top bits of a
// wider value keeps the spread even, since RAND_MAX + 1 is a multiple of the
// span.
int nextSpanValue()
{
    constexpr long long STEP = (RAND_MAX + 1LL) / GENERATOR_SPAN;
    return static_cast<int>(nextGeneratorValue() / STEP);
}

}  // namespace

int RandomSource::seeded = 0;

RandomSource::RandomSource() { seedOnce(static_cast<int>(std::time(nullptr))); }

RandomSource::RandomSource(int seed) { seedOnce(seed); }

void RandomSource::seedOnce(int seed)
{
    if (seeded == 0) {
        seeded = 1;
        seedGenerator(static_cast<unsigned>(seed));
    }
}

int RandomSource::randomInt(int limit) const { return static_cast<int>(randomReal() * limit); }

// The span and the sum wrap around as in two's complement instead of
// overflowing, so bounds whose span does not fit in an int still give a value;
// whenever the span fits, this is plain int arithmetic.
int RandomSource::randomInt(int low, int high) const
{
    const unsigned span = static_cast<unsigned>(high) - static_cast<unsigned>(low) + 1U;
    const int offset = randomInt(static_cast<int>(span));
    return static_cast<int>(static_cast<unsigned>(low) + static_cast<unsigned>(offset));
}

double RandomSource::randomReal() const { return nextSpanValue() / double{GENERATOR_SPAN}; }
