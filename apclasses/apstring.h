#ifndef APCLASSES_APSTRING_H
#define APCLASSES_APSTRING_H

#include <iosfwd>

// apstring: an owned, counted, NUL-terminated character string with value
// semantics. Every object owns one heap buffer holding its text and a NUL;
// no two strings share a buffer.
//
// Promises, true between any two operations:
//   - myBufferSize >= myLength + 1, and myBuffer[myLength] is the NUL;
//   - construction and copying size the buffer exactly (length + 1 bytes);
//   - afterwards the buffer never shrinks: an operation reuses it when the
//     new text fits, or replaces it with a larger one.
// A violated precondition (null text, an index out of range) reports the
// failed check on standard error and aborts, in every build type.
class apstring {
public:
    // An empty string: length 0, a one-byte buffer holding the NUL.
    apstring();
    // REQUIRES: s != nullptr. A copy of the NUL-terminated text s. Not
    // explicit: text such as a literal converts wherever a string is expected.
    // cppcheck-suppress noExplicitConstructor
    apstring(const char* s);
    // A copy of str's text in an exact buffer of its own.
    apstring(const apstring& str);
    ~apstring();

    // The text becomes a copy of str's; self-assignment changes nothing.
    apstring& operator=(const apstring& str);
    // REQUIRES: s != nullptr. The text becomes a copy of s.
    apstring& operator=(const char* s);
    // The text becomes the one character ch (length 1).
    apstring& operator=(char ch);

    // The number of characters, the terminating NUL not counted.
    int length() const;
    // The NUL-terminated text. Valid until this string is next modified or
    // destroyed.
    const char* c_str() const;

    // REQUIRES: 0 <= k < length(). A reference to character k, valid until
    // the buffer is replaced by a larger one or the string is destroyed.
    char& operator[](int k);
    // REQUIRES: 0 <= k < length(). The value of character k.
    char operator[](int k) const;

    // Up to count characters from position pos, as a new string with an exact
    // buffer. A negative pos is taken as 0 (count is not shortened); a pos at
    // or past the end, or a count of 0 or less, gives the empty string.
    apstring substr(int pos, int count) const;
    // The lowest position at which str's text starts here, or -1. An empty
    // str is found at 0.
    int find(const apstring& str) const;
    // The lowest position, below length(), holding ch, or -1.
    int find(char ch) const;

    // Appends str's text; appending a string to itself is safe.
    apstring& operator+=(const apstring& str);
    // Appends the one character ch.
    apstring& operator+=(char ch);

private:
    friend struct apstringtestaccess;  // lets the tests read myBufferSize

    // Makes myLength newLength, reusing the buffer when newLength + 1 bytes
    // fit and otherwise replacing it with an exact one; the text is not kept.
    void resize(int newLength);
    // Releases the buffer and takes buffer, of bufferSize bytes, in its place.
    void adopt(char* buffer, int bufferSize);

    int myLength;
    int myBufferSize;
    char* myBuffer;
};

// Concatenations: a new string, the left operand's text then the right's.
apstring operator+(const apstring& lhs, const apstring& rhs);
apstring operator+(char ch, const apstring& str);
apstring operator+(const apstring& str, char ch);

// Comparisons by strcmp of the texts: exact, case-sensitive, byte by byte
// with unsigned bytes; a proper prefix sorts first.
bool operator==(const apstring& lhs, const apstring& rhs);
bool operator!=(const apstring& lhs, const apstring& rhs);
bool operator<(const apstring& lhs, const apstring& rhs);
bool operator<=(const apstring& lhs, const apstring& rhs);
bool operator>(const apstring& lhs, const apstring& rhs);
bool operator>=(const apstring& lhs, const apstring& rhs);

// Writes str's text as it is; nothing is added.
std::ostream& operator<<(std::ostream& os, const apstring& str);
// Skips whitespace, then reads one word of at most 1023 characters into str;
// the whitespace after it, or the rest of a longer word, stays in the stream.
// When no word can be read the stream fails and str keeps its text.
std::istream& operator>>(std::istream& is, apstring& str);
// Reads one line, at most 1023 characters, into str. A full line's newline is
// consumed and not stored; the rest of a longer line stays in the stream for
// the next read, which then does not fail. At end of input, or on a failed
// stream, str becomes empty and the stream fails.
std::istream& getline(std::istream& is, apstring& str);

#endif  // APCLASSES_APSTRING_H
