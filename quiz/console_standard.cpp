#include "quiz/console.h"

// Elsewhere than on Windows, the standard streams read and write the
// terminal as UTF-8 bytes already.
void attachConsole() {}
