#ifndef TESTS_CRLFOUTPUT_H
#define TESTS_CRLFOUTPUT_H

#include <string>

// The quiz's output as the tests read it from a quiz that runs in the
// Windows C runtime's text mode, which writes every line end as CR LF. Each
// CR LF becomes the LF that the dialogue's model expects, and the first line
// end without its CR fails the test, with what came before it; later ones
// pass without a word, as the first names the fault. The output comes in
// pieces of any size: a CR that ends one piece waits for the next, which may
// begin with its LF. A CR that no LF follows stays a CR.
class crlfoutput {
public:
    // The text of piece with LF line ends, as far as it is whole. before is
    // the output read so far, for the failure's message.
    std::string take(std::string piece, const std::string& before);

private:
    bool heldCr_ = false;  // a CR that ended the last piece
    bool bareLf_ = false;  // a line end without its CR was reported
};

#endif  // TESTS_CRLFOUTPUT_H
