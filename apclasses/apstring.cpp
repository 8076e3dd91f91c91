// The counted string. A failed check's report names this file and the line the
// check stands on: each check states that line, and the build stops if it moves.

#include "apclasses/apstring.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#define APSTRING_FUNCTION std::source_location::current().function_name()
#else
#define APSTRING_FUNCTION __func__
#endif

// Writes the report of a failed check; defined at the end of this file.
static void reportFailedCheck(const char* expression, int line, const char* function);
// A new zero-filled buffer of size bytes, so no byte of it is ever unset.
static char* newBuffer(int size) { return new char[static_cast<std::size_t>(size)](); }

// A check that is never compiled out, and that must stand on the line given.
#define APSTRING_CHECK(expression, line)                                                     \
    do {                                                                                     \
        static_assert(__LINE__ == (line), "keep this check on line " #line " of this file"); \
        if (!(expression)) {                                                                 \
            reportFailedCheck(#expression, line, APSTRING_FUNCTION);                         \
            std::abort();                                                                    \
        }                                                                                    \
    } while (false)

apstring::apstring() : myLength(0), myBufferSize(1), myBuffer(newBuffer(1)) {}  // the NUL alone

// s is checked before anything else is done.
apstring::apstring(const char* s) : myLength(0), myBufferSize(0), myBuffer(nullptr)
{
    APSTRING_CHECK(s != 0, 37);
    myLength = static_cast<int>(std::strlen(s));
    myBufferSize = myLength + 1;
    myBuffer = newBuffer(myBufferSize);
    std::strcpy(myBuffer, s);
}

// The copy's buffer is exact, whatever the size of the source's.
apstring::apstring(const apstring& str)
    : myLength(str.myLength), myBufferSize(str.myLength + 1), myBuffer(newBuffer(myBufferSize))
{
    std::strcpy(myBuffer, str.myBuffer);
}

apstring::~apstring() { delete[] myBuffer; }

// The new buffer is allocated before the old one is released, so an
// allocation that throws leaves the string as it was.
void apstring::resize(int newLength)
{
    if (myBufferSize < newLength + 1) {
        adopt(newBuffer(newLength + 1), newLength + 1);
    }
    myLength = newLength;
}

// The length is str's own, which counts a NUL written into its text; the
// terminating NUL is therefore set apart from the copied text.
apstring& apstring::operator=(const apstring& str)
{
    if (this != &str) {
        resize(str.myLength);
        std::strcpy(myBuffer, str.myBuffer);
        myBuffer[myLength] = '\0';
    }
    return *this;
}

apstring& apstring::operator=(char ch)
{
    resize(1);
    myBuffer[0] = ch;
    myBuffer[1] = '\0';
    return *this;
}

// s may point into this string's own buffer: its text then fits, the buffer
// is reused, and memmove copies the overlapping text correctly.
apstring& apstring::operator=(const char* s)
{
    APSTRING_CHECK(s != 0, 87);
    resize(static_cast<int>(std::strlen(s)));
    std::memmove(myBuffer, s, static_cast<std::size_t>(myLength) + 1);
    return *this;
}

int apstring::length() const { return myLength; }

const char* apstring::c_str() const { return myBuffer; }

// When the result and its NUL do not fit, the buffer grows to exactly that
// size, or to twice that size when one character is appended, so that a text
// built a character at a time is reallocated only a few times.
apstring& apstring::operator+=(const apstring& str)
{
    // The appended text comes from a private copy, so appending a string to
    // itself never reads the buffer released below. Nothing changes until the
    // grown buffer exists: an allocation that throws leaves the string as it was.
    const apstring copy(str);
    const int oldLength = myLength;
    const int newLength = oldLength + copy.myLength;
    if (newLength >= myBufferSize) {
        int grownSize = newLength + 1;
        if (copy.myLength == 1) {
            grownSize *= 2;
        }
        char* const grown = newBuffer(grownSize);
        std::strcpy(grown, myBuffer);
        adopt(grown, grownSize);
    }
    std::strcpy(myBuffer + oldLength, copy.myBuffer);
    myLength = newLength;
    myBuffer[myLength] = '\0';
    return *this;
}

// A character is appended as a one-character string, so it follows the
// same growth rule as any other one-character append.
apstring& apstring::operator+=(char ch)
{
    apstring single;
    single = ch;
    return *this += single;
}

// The line before a failed index check. Pending standard output comes first.
static void writeIndexError(int k, const char* text)
{
    std::cerr << "index out of range: " << k << " string: " << text << std::endl;
}

// The writable form hands out a reference into the buffer.
char& apstring::operator[](int k)
{
    if (k < 0 || k >= myLength) {
        writeIndexError(k, myBuffer);
    }
    APSTRING_CHECK(0 <= k && k < myLength, 144);
    return myBuffer[k];
}

// The reading form applies the same test and yields a copy of the character,
// so nothing can be written through it. Position myLength, where the NUL lies,
// is out of range for both forms: an empty string has no valid position.
// Both forms stop before any access, so a bad index never touches memory.
char apstring::operator[](int k) const
{
    if (k < 0 || k >= myLength) {
        writeIndexError(k, myBuffer);
    }
    APSTRING_CHECK(0 <= k && k < myLength, 157);
    return myBuffer[k];
}

void apstring::adopt(char* buffer, int bufferSize)
{
    delete[] myBuffer;
    myBuffer = buffer;
    myBufferSize = bufferSize;
}

// The slice is assembled at the front of a scratch copy of the whole string,
// then copied once more so that the result's buffer is exact.
apstring apstring::substr(int pos, int count) const
{
    if (pos < 0) {
        pos = 0;
    }
    if (pos >= myLength) {
        return apstring();
    }
    // Formed in 64 bits so that no count, however large or small, overflows.
    long long last = static_cast<long long>(pos) + count - 1;
    if (last >= myLength) {
        last = myLength - 1;
    }
    const int taken = last < pos ? 0 : static_cast<int>(last - pos + 1);
    apstring scratch(*this);
    std::memmove(scratch.myBuffer, myBuffer + pos, static_cast<std::size_t>(taken));
    scratch.myBuffer[taken] = '\0';
    scratch.myLength = taken;
    return apstring(scratch);
}

int apstring::find(const apstring& str) const
{
    const auto patternLength = static_cast<std::size_t>(str.myLength);
    for (int p = 0; p <= myLength - str.myLength; ++p) {
        if (std::strncmp(myBuffer + p, str.myBuffer, patternLength) == 0) {
            return p;
        }
    }
    return -1;
}

// Bounded by myLength, not by the NUL: a NUL written into the text is found
// like any other character.
int apstring::find(char ch) const
{
    for (int p = 0; p < myLength; ++p) {
        if (myBuffer[p] == ch) {
            return p;
        }
    }
    return -1;
}

apstring operator+(const apstring& lhs, const apstring& rhs)
{
    apstring result(lhs);
    result += rhs;
    return result;
}

apstring operator+(char ch, const apstring& str)
{
    apstring result;
    result = ch;
    result += str;
    return result;
}

apstring operator+(const apstring& str, char ch)
{
    apstring result(str);
    result += ch;
    return result;
}

bool operator==(const apstring& lhs, const apstring& rhs)
{
    return std::strcmp(lhs.c_str(), rhs.c_str()) == 0;
}

bool operator!=(const apstring& lhs, const apstring& rhs) { return !(lhs == rhs); }

bool operator<(const apstring& lhs, const apstring& rhs)
{
    return std::strcmp(lhs.c_str(), rhs.c_str()) < 0;
}

bool operator<=(const apstring& lhs, const apstring& rhs) { return !(rhs < lhs); }

bool operator>(const apstring& lhs, const apstring& rhs) { return rhs < lhs; }

bool operator>=(const apstring& lhs, const apstring& rhs) { return !(lhs < rhs); }

std::ostream& operator<<(std::ostream& os, const apstring& str) { return os << str.c_str(); }

std::istream& operator>>(std::istream& is, apstring& str)
{
    // With the width set, extraction stores at most sizeof word - 1 characters
    // and a NUL; the rest of a longer word stays in the stream.
    char word[1024];
    word[0] = '\0';  // only the word read is used, so only its end is set
    is.width(sizeof word);
    if (is >> word) {
        str = word;
    }
    return is;
}

std::istream& getline(std::istream& is, apstring& str)
{
    char line[1024];
    line[0] = '\0';
    is.getline(line, sizeof line);
    // The stream's line read fails when it fills the buffer before the
    // newline; here that is no failure, the rest of the line stays for the
    // next read.
    const bool filled = is.gcount() == static_cast<std::streamsize>(sizeof line - 1);
    if (is.fail() && !is.bad() && !is.eof() && filled) {
        is.clear(is.rdstate() & ~std::ios_base::failbit);
    }
    str = line;
    return is;
}

// The platform's wording of a failed assertion. The file is named as in the
// source tree, independent of the build's paths.
static void reportFailedCheck(const char* expression, int line, const char* function)
{
    std::cerr << "apclasses/apstring.cpp:" << line << ": " << function << ": Assertion `"
              << expression << "' failed." << std::endl;
}
