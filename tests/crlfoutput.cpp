/*
 * Drops the CR of a CR LF pair while copying output, and carries a CR at the end over to the next
 * call's piece.
 */
#include "tests/crlfoutput.h"

#include <gtest/gtest.h>

std::string crlfoutput::take(std::string piece, const std::string& before)
{
    if (heldCr_) {
        piece = '\r' + piece;
    }
    heldCr_ = !piece.empty() && piece.back() == '\r';
    if (heldCr_) {
        piece.pop_back();
    }
    std::string lf;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == '\r' && i + 1 < piece.size() && piece[i + 1] == '\n') {
            continue;
        }
        // At i == 0 the LF is bare, as a held CR was put in front.
        if (piece[i] == '\n' && (i == 0 || piece[i - 1] != '\r') && !bareLf_) {
            bareLf_ = true;
            ADD_FAILURE() << "a line end without its CR after: " << before << lf;
        }
        lf += piece[i];
    }
    return lf;
}
