#ifndef QUIZ_GENERATOR_H
#define QUIZ_GENERATOR_H

// The standard generator under the quiz's own names: the one place where the
// random source meets std::rand and std::srand. The quiz links
// quiz/generator.cpp, which forwards to them; the random source's tests link
// a scripted generator in its place, under the same names.

// The next value of the standard generator, from 0 to RAND_MAX.
int nextGeneratorValue();
// Seeds the standard generator with seed.
void seedGenerator(unsigned seed);

#endif  // QUIZ_GENERATOR_H
