#ifndef QUIZ_RANDOMSOURCE_H
#define QUIZ_RANDOMSOURCE_H

// RandomSource: pseudo-random numbers drawn from the standard library's
// generator (srand and rand). The generator is seeded at most once per
// process, by whichever seeding request comes first; every later request,
// whatever its seed, leaves the sequence untouched. Each randomInt or
// randomReal call consumes exactly one rand value, reduced to 15 bits (0 to
// 32767) so that results are the same wherever RAND_MAX is 2^15 - 1 or wider.
class RandomSource {
public:
    // Seeds the generator from the clock (time in seconds) unless it is seeded.
    RandomSource();
    // Seeds the generator with seed unless it is seeded.
    explicit RandomSource(int seed);

    // Seeds the generator with seed unless it is seeded.
    static void seedOnce(int seed);

    // For limit > 0, a value from 0 to limit - 1; for limit < 0, from limit + 1
    // to 0; for limit 0, 0. The generator value r gives r * limit / 32768,
    // truncated toward zero.
    int randomInt(int limit) const;
    // For low <= high, a value from low to high inclusive: low +
    // randomInt(high - low + 1). Any other bounds give a value, never an error.
    int randomInt(int low, int high) const;
    // A value from 0.0 up to but not including 1.0: r / 32768.0.
    double randomReal() const;

private:
    static int seeded;  // 0 until the first seeding, then 1 for good
};

#endif  // QUIZ_RANDOMSOURCE_H
