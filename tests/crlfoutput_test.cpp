// The Windows text mode's line ends as the harness reads them: CR LF becomes
// LF in pieces cut anywhere, a lone CR stays, and the first line end without
// its CR, and that one only, fails the test.

#include "tests/crlfoutput.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string readAll(const std::vector<std::string>& pieces)
{
    crlfoutput output;
    std::string text;
    for (const std::string& piece : pieces) {
        text += output.take(piece, text);
    }
    return text;
}

TEST(CrLfOutput, LineEndsInPiecesCutAnywhere)
{
    const std::string written = "Correct\r\n\r\nYOU ARE WRONG a\rb\r\n";
    const std::string read = "Correct\n\nYOU ARE WRONG a\rb\n";
    EXPECT_EQ(readAll({written}), read);
    for (std::size_t cut = 0; cut <= written.size(); ++cut) {
        EXPECT_EQ(readAll({written.substr(0, cut), written.substr(cut)}), read) << cut;
    }
    EXPECT_EQ(readAll({"a\r", "", "\nb"}), "a\nb");
}

TEST(CrLfOutput, TheFirstLineEndWithoutItsCrFails)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(readAll({"Correct\r\n", "\nnext\n"}), "Correct\n\nnext\n"),
                            "a line end without its CR after: Correct\n");
    EXPECT_NONFATAL_FAILURE(readAll({"a\n"}), "a line end without its CR after: a");
}

}  // namespace
