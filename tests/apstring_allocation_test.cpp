// The string under failing allocations. This program replaces the global
// array new and delete: array new can be told to throw at its n-th call. Every
// operation that changes a string is run once for each allocation it makes,
// with that allocation failing; the string must then be exactly as it was
// (text, length, buffer and buffer size) and be destroyed cleanly, which the
// sanitizers and the C library's own checks of free watch.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <sstream>
#include <string>

#include "apclasses/apstring.h"
#include "tests/apstringtestaccess.h"

namespace {

// The number of array allocations still to succeed before one throws; below
// 0, none throws.
int allocationsBeforeFailure = -1;

}  // namespace

void* operator new[](std::size_t size)
{
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) {
        --allocationsBeforeFailure;
    }
    if (void* const memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

struct AllocationCase {
    const char* name;
    const char* initial;  // the target's text; its buffer is exact
    std::function<void(apstring&)> change;

    friend void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }
};

class ApstringFailedAllocation : public testing::TestWithParam<AllocationCase> {};

// What a string holds, down to the address of its buffer.
struct snapshot {
    std::string text;
    int length;
    int bufferSize;
    const char* buffer;

    explicit snapshot(const apstring& str)
        : text(str.c_str()),
          length(str.length()),
          bufferSize(::bufferSize(str)),
          buffer(str.c_str())
    {
    }
    bool operator==(const snapshot&) const = default;

    friend void PrintTo(const snapshot& s, std::ostream* os)
    {
        *os << '"' << s.text << "\", length " << s.length << ", buffer size " << s.bufferSize;
    }
};

TEST_P(ApstringFailedAllocation, LeavesTheStringAsItWas)
{
    const AllocationCase& c = GetParam();
    int failures = 0;
    for (int allowed = 0;; ++allowed) {
        apstring target(c.initial);
        const snapshot before(target);
        allocationsBeforeFailure = allowed;
        bool threw = false;
        try {
            c.change(target);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool failedInside = allocationsBeforeFailure == -1;
        allocationsBeforeFailure = -1;
        if (!threw) {
            EXPECT_FALSE(failedInside) << "an allocation failed and the operation went on";
            break;
        }
        ++failures;
        EXPECT_EQ(snapshot(target), before) << "allocation " << allowed << " failed";
        EXPECT_EQ(target.c_str()[target.length()], '\0');
        ASSERT_LT(allowed, 10) << "the operation never completes";
    }
    EXPECT_GT(failures, 0) << "the operation allocates nothing";
}

const std::string LONG_TEXT(40, 'L');

INSTANTIATE_TEST_SUITE_P(
    Operations, ApstringFailedAllocation,
    testing::Values(
        AllocationCase{"assign_longer_string", "abc",
                       [](apstring& s) { s = apstring(LONG_TEXT.c_str()); }},
        AllocationCase{"assign_longer_text", "abc", [](apstring& s) { s = LONG_TEXT.c_str(); }},
        AllocationCase{"assign_character_to_empty", "", [](apstring& s) { s = 'x'; }},
        AllocationCase{"append_longer_string", "abc",
                       [](apstring& s) { s += apstring(LONG_TEXT.c_str()); }},
        AllocationCase{"append_string_that_fits", "abc", [](apstring& s) { s += apstring(); }},
        AllocationCase{"append_character", "abc", [](apstring& s) { s += 'x'; }},
        AllocationCase{"append_to_itself", "abc", [](apstring& s) { s += s; }},
        AllocationCase{"concatenate_into", "abc", [](apstring& s) { s = s + ' ' + s; }},
        AllocationCase{"slice_into", "abcdef", [](apstring& s) { s = s.substr(1, 3); }},
        AllocationCase{"read_a_longer_word", "abc",
                       [](apstring& s) {
                           std::istringstream in(LONG_TEXT);
                           in >> s;
                       }},
        AllocationCase{"read_a_longer_line", "abc", [](apstring& s) {
                           std::istringstream in(LONG_TEXT + "\n");
                           getline(in, s);
                       }}));

}  // namespace
