/*
 * Checks that a checkedvector cannot be copied, starts out with empty strings, and gives out
 * references to its own elements, for reading and for writing.
 */
#include "quiz/checkedvector.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "apclasses/apstring.h"

namespace {

static_assert(!std::is_copy_constructible_v<checkedvector<apstring>>);
static_assert(!std::is_copy_assignable_v<checkedvector<apstring>>);

TEST(Checkedvector, HoldsCountDefaultConstructedElements)
{
    checkedvector<apstring> table(78);
    for (int k = 0; k < 78; ++k) {
        EXPECT_EQ(table[k].length(), 0) << "element " << k;
    }
}

TEST(Checkedvector, ElementsAreWrittenAndReadInPlace)
{
    checkedvector<apstring> table(3);
    table[0] = "first";
    table[2] = "last";
    apstring& last = table[2];
    last += '!';
    EXPECT_STREQ(table[0].c_str(), "first");
    EXPECT_STREQ(table[1].c_str(), "");
    EXPECT_STREQ(table[2].c_str(), "last!");
    // Equal addresses show that indexing returns the stored element itself and not a copy.
    EXPECT_EQ(&table[2], &last);
}

}  // namespace
