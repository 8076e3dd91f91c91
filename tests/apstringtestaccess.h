#ifndef TESTS_APSTRINGTESTACCESS_H
#define TESTS_APSTRINGTESTACCESS_H

#include "apclasses/apstring.h"

// The tests' view of a string's buffer size, which its interface keeps private.
struct apstringtestaccess {
    static int bufferSize(const apstring& str) { return str.myBufferSize; }
};

inline int bufferSize(const apstring& str) { return apstringtestaccess::bufferSize(str); }

#endif  // TESTS_APSTRINGTESTACCESS_H
