#ifndef TESTS_APSTRINGTESTACCESS_H
#define TESTS_APSTRINGTESTACCESS_H

#include <gtest/gtest.h>

#include <cstring>

#include "apclasses/apstring.h"

// The tests' view of a string's buffer size, which its interface keeps private.
struct apstringtestaccess {
    static int bufferSize(const apstring& str) { return str.myBufferSize; }
};

inline int bufferSize(const apstring& str) { return apstringtestaccess::bufferSize(str); }

// Whether str holds exactly text, with the length of text and a buffer of
// size bytes.
inline testing::AssertionResult holds(const apstring& str, const char* text, int size)
{
    const int length = static_cast<int>(std::strlen(text));
    if (std::strcmp(str.c_str(), text) == 0 && str.length() == length && bufferSize(str) == size) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "holds \"" << str.c_str() << "\", length " << str.length()
                                       << ", buffer " << bufferSize(str) << "; expected \"" << text
                                       << "\", length " << length << ", buffer " << size;
}

#endif  // TESTS_APSTRINGTESTACCESS_H
