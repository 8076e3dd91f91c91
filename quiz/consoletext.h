#ifndef QUIZ_CONSOLETEXT_H
#define QUIZ_CONSOLETEXT_H

#include <string>
#include <string_view>

// The text conversion between a Windows console, which a program reads and
// writes in UTF-16, and the quiz, whose streams carry UTF-8 bytes. Plain
// C++, so that it is tested on every machine; quiz/console_windows.cpp
// uses it.

// Turns what the console hands a reader, UTF-16 code units in pieces of any
// size, into the UTF-8 bytes that the quiz reads. A surrogate pair comes
// through whole, also when a piece ends between its two halves; a surrogate
// without its partner becomes U+FFFD. CR LF becomes LF, as the C runtime
// reads a line end, also when a piece ends between the two. A Ctrl-Z
// (U+001A) ends the input: nothing from it on is handed on.
class consoleinput {
public:
    // The UTF-8 text of units, as far as it is whole; what a later piece may
    // complete is held back. REQUIRES: !ended().
    std::string take(std::u16string_view units);
    // What is held back, once the console has nothing more to read.
    std::string finish();
    // Whether a Ctrl-Z has ended the input.
    bool ended() const { return ended_; }

private:
    char16_t heldSurrogate_ = 0;  // a high surrogate that ended the last piece
    bool heldCr_ = false;         // a CR that ended the last piece
    bool ended_ = false;
};

// Turns the quiz's UTF-8 bytes, in pieces of any size, into the UTF-16 code
// units that the console is written with. A character comes through whole,
// also when a piece ends inside it; a byte that begins or continues no
// valid sequence becomes U+FFFD. LF becomes CR LF, as the C runtime writes a
// line end.
class consoleoutput {
public:
    // The UTF-16 text of bytes, as far as it is whole; the start of a
    // character that the next piece completes is held back.
    std::u16string take(std::string_view bytes);

private:
    std::string held_;
};

#endif  // QUIZ_CONSOLETEXT_H
