/*
 * Keeps no state here: the sequence belongs to the C library.
 */
#include "quiz/generator.h"

#include <cstdlib>

int nextGeneratorValue() { return std::rand(); }

void seedGenerator(unsigned seed) { std::srand(seed); }
