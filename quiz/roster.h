#ifndef QUIZ_ROSTER_H
#define QUIZ_ROSTER_H

#include "apclasses/apstring.h"
#include "quiz/checkedvector.h"
#include "quiz/randomsource.h"

// The quiz's roster: ROSTER_SIZE positions, each a title (the question) and
// its holder (the answer: a rank word, one blank and a one-word surname).
// Entry i of positionTitles and entry i of positionHolders belong to the same
// position. The tables hold empty strings until fillRoster runs.

// The number of positions; constant from program load on.
extern const int ROSTER_SIZE;

extern checkedvector<apstring> positionTitles;
extern checkedvector<apstring> positionHolders;

// The quiz's one random source, seeded from the clock at start-up.
extern RandomSource questionGenerator;

// Stores every title, then every holder, each entry exactly once.
void fillRoster();

#endif  // QUIZ_ROSTER_H
