// Differential fuzz target for apstring: the fuzz input is read as a program
// of string operations on a few strings, and every operation is applied both
// to the apstring and to a plain model of what it must then hold: its
// characters, its length and its buffer size, by the class's exact buffer
// rules. Any difference aborts.
//
// The model leaves open what the class leaves open: the characters after a
// NUL that a copy did not carry (copying ends a text at its first NUL). Those
// are marked unknown, taken from the string after the operation, and held to
// from then on.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apclasses/apstring.h"
#include "tests/apstringtestaccess.h"

namespace {

constexpr int UNKNOWN = -1;
constexpr int SLOTS = 4;
constexpr std::size_t WORD_LIMIT = 1023;
// Appends that would make a string longer than this are skipped, since
// repeated self-appends double the length each time.
constexpr int LENGTH_LIMIT = 1 << 13;

[[noreturn]] void fail(const char* what, int detail)
{
    std::fprintf(stderr, "apstring differs from its model: %s (%d)\n", what, detail);
    std::abort();
}

void require(bool holds, const char* what, int detail = 0)
{
    if (!holds) {
        fail(what, detail);
    }
}

// What a string must hold: one entry per character (a byte value, or UNKNOWN)
// and the buffer size.
struct model {
    std::vector<int> chars;
    int bufferSize = 1;

    int length() const { return static_cast<int>(chars.size()); }
    // Where the text ends for copying, comparison and output.
    int visibleLength() const
    {
        for (int k = 0; k < length(); ++k) {
            if (chars[static_cast<std::size_t>(k)] == 0) {
                return k;
            }
        }
        return length();
    }
    std::string visible() const
    {
        std::string text;
        const int end = visibleLength();
        for (int k = 0; k < end; ++k) {
            text += static_cast<char>(chars[static_cast<std::size_t>(k)]);
        }
        return text;
    }
};

// Characters as copied by strcpy into a string of the given length: the
// visible text and its NUL; whatever follows is left open.
std::vector<int> copiedChars(const model& source, int length)
{
    std::vector<int> chars(static_cast<std::size_t>(length), UNKNOWN);
    const int visible = source.visibleLength();
    for (int k = 0; k < visible && k < length; ++k) {
        chars[static_cast<std::size_t>(k)] = source.chars[static_cast<std::size_t>(k)];
    }
    if (visible < length) {
        chars[static_cast<std::size_t>(visible)] = 0;
    }
    return chars;
}

model fromText(const std::string& text)
{
    model m;
    for (const char ch : text) {
        m.chars.push_back(static_cast<unsigned char>(ch));
    }
    m.bufferSize = m.length() + 1;
    return m;
}

model copyOf(const model& source)
{
    model m;
    m.chars = copiedChars(source, source.length());
    m.bufferSize = source.length() + 1;
    return m;
}

// The buffer rule of assignment: reuse when n + 1 bytes fit, else exact.
void assignSize(model& target, int newLength)
{
    if (target.bufferSize < newLength + 1) {
        target.bufferSize = newLength + 1;
    }
}

void assignModel(model& target, const model& source)
{
    assignSize(target, source.length());
    target.chars = copiedChars(source, source.length());
}

void assignText(model& target, const std::string& text)
{
    const std::string upToNul = text.substr(0, text.find('\0'));
    assignSize(target, static_cast<int>(upToNul.size()));
    target.chars = fromText(upToNul).chars;
}

void assignChar(model& target, char ch)
{
    if (target.bufferSize < 2) {
        target.bufferSize = 2;
    }
    target.chars = {static_cast<unsigned char>(ch)};
}

void append(model& target, const model& argument)
{
    const model copy = copyOf(argument);
    const int oldLength = target.length();
    const int newLength = oldLength + copy.length();
    if (newLength >= target.bufferSize) {
        target.bufferSize = newLength + 1;
        if (copy.length() == 1) {
            target.bufferSize *= 2;
        }
        target.chars = copiedChars(target, oldLength);  // the old text moves by strcpy
    }
    target.chars.resize(static_cast<std::size_t>(newLength), UNKNOWN);
    const std::vector<int> added = copiedChars(copy, copy.length());
    for (int k = 0; k < copy.length(); ++k) {
        target.chars[static_cast<std::size_t>(oldLength + k)] = added[static_cast<std::size_t>(k)];
    }
}

void appendChar(model& target, char ch)
{
    model single;
    assignChar(single, ch);
    append(target, single);
}

model sliceOf(const model& source, int pos, int count)
{
    pos = pos < 0 ? 0 : pos;
    if (pos >= source.length()) {
        return model{};
    }
    const long long last =
        std::min<long long>(static_cast<long long>(pos) + count - 1, source.length() - 1);
    model selected;
    for (long long k = pos; k <= last; ++k) {
        selected.chars.push_back(source.chars[static_cast<std::size_t>(k)]);
    }
    return copyOf(selected);
}

int strncmpModel(const model& text, int from, const model& pattern)
{
    for (int k = 0; k < pattern.length(); ++k) {
        const int a = text.chars[static_cast<std::size_t>(from + k)];
        const int b = pattern.chars[static_cast<std::size_t>(k)];
        if (a != b) {
            return a - b;
        }
        if (a == 0) {
            return 0;
        }
    }
    return 0;
}

int findModel(const model& text, const model& pattern)
{
    for (int p = 0; p <= text.length() - pattern.length(); ++p) {
        if (strncmpModel(text, p, pattern) == 0) {
            return p;
        }
    }
    return -1;
}

int findCharModel(const model& text, char ch)
{
    for (int p = 0; p < text.length(); ++p) {
        if (text.chars[static_cast<std::size_t>(p)] == static_cast<unsigned char>(ch)) {
            return p;
        }
    }
    return -1;
}

// Holds the string to its model, and takes every character the model left
// open from the string.
void check(const apstring& str, model& m)
{
    require(str.length() == m.length(), "length", str.length());
    require(bufferSize(str) == m.bufferSize, "buffer size", bufferSize(str));
    require(bufferSize(str) >= str.length() + 1, "buffer too small", bufferSize(str));
    require(str.c_str()[str.length()] == '\0', "no NUL at the length", str.length());
    for (int k = 0; k < m.length(); ++k) {
        const int actual = static_cast<unsigned char>(str[k]);
        int& expected = m.chars[static_cast<std::size_t>(k)];
        if (expected == UNKNOWN) {
            expected = actual;
        }
        require(actual == expected, "character", k);
    }
    require(std::strlen(str.c_str()) == static_cast<std::size_t>(m.visibleLength()), "text end",
            m.visibleLength());
}

// The fuzz input, consumed from the front; an exhausted reader yields zeros.
class bytereader {
public:
    bytereader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[position_++]; }
    int integer()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = value << 8 | byte();
        }
        return static_cast<int>(value);
    }
    // A small integer, or now and then any 32-bit one.
    int position()
    {
        const std::uint8_t kind = byte();
        return kind < 200 ? static_cast<int>(kind % 40) - 4 : integer();
    }
    std::string text(std::size_t most)
    {
        std::size_t length = byte();
        if (length == 255) {
            length = static_cast<std::size_t>(byte()) << 8 | byte();
        }
        length = std::min({length, most, size_ - std::min(position_, size_)});
        std::string taken(reinterpret_cast<const char*>(data_ + position_), length);
        position_ += length;
        return taken;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// A stream of fuzzed bytes and the model of where it stands.
struct inputmodel {
    std::string bytes;
    std::size_t position = 0;
    bool failed = false;
    bool atEnd = false;

    static bool isSeparator(char ch) { return std::strchr(" \t\n\v\f\r", ch) != nullptr && ch; }

    // The word that word input takes, or false when it fails.
    bool word(std::string& taken)
    {
        if (failed || atEnd) {
            failed = true;
            return false;
        }
        while (position < bytes.size() && isSeparator(bytes[position])) {
            ++position;
        }
        const std::size_t start = position;
        while (position < bytes.size() && position - start < WORD_LIMIT &&
               !isSeparator(bytes[position])) {
            ++position;
        }
        // A word cut off at the limit ends there without a look at what
        // follows, so only a word that the input's end cut off meets it.
        atEnd = position == bytes.size() && position - start < WORD_LIMIT;
        failed = position == start;
        taken = bytes.substr(start, position - start);
        return !failed;
    }

    // The line that line input takes; failed when nothing was left.
    std::string line()
    {
        if (failed || atEnd) {
            failed = true;
            return {};
        }
        const std::size_t start = position;
        while (position < bytes.size() && position - start < WORD_LIMIT &&
               bytes[position] != '\n') {
            ++position;
        }
        std::string taken = bytes.substr(start, position - start);
        if (position < bytes.size() && bytes[position] == '\n') {
            ++position;
        } else if (position == bytes.size()) {
            atEnd = true;
            failed = taken.empty();
        }
        return taken;
    }
};

void checkStream(const std::istream& in, const inputmodel& expected)
{
    require(in.fail() == expected.failed, "stream failed", in.fail());
    require(in.eof() == expected.atEnd, "stream at end", in.eof());
}

void checkComparisons(const apstring& a, const apstring& b, const model& ma, const model& mb)
{
    const int order = std::string(ma.visible()).compare(mb.visible());
    require((a == b) == (order == 0), "==");
    require((a != b) == (order != 0), "!=");
    require((a < b) == (order < 0), "<");
    require((a <= b) == (order <= 0), "<=");
    require((a > b) == (order > 0), ">");
    require((a >= b) == (order >= 0), ">=");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    bytereader input(data, size);
    std::vector<apstring> strings(SLOTS);
    std::vector<model> models(SLOTS);
    inputmodel streamModel;
    streamModel.bytes = input.text(4000);
    std::istringstream stream(streamModel.bytes);

    for (int step = 0; step < 64 && !input.empty(); ++step) {
        const int op = input.byte() % 20;
        const auto i = static_cast<std::size_t>(input.byte() % SLOTS);
        const auto j = static_cast<std::size_t>(input.byte() % SLOTS);
        apstring& a = strings[i];
        model& ma = models[i];
        const apstring& b = strings[j];
        const model mb = models[j];
        if (ma.length() + mb.length() > LENGTH_LIMIT) {
            continue;
        }
        switch (op) {
            case 0: {  // a fresh string from text (no NUL: text ends at one)
                std::string text = input.text(2000);
                text = text.substr(0, text.find('\0'));
                std::destroy_at(&a);
                std::construct_at(&a, text.c_str());
                ma = fromText(text);
                break;
            }
            case 1: {  // a fresh copy, possibly of itself
                const apstring copy(b);
                std::destroy_at(&a);
                std::construct_at(&a, copy);
                ma = copyOf(copyOf(mb));
                break;
            }
            case 2:
                a = b;
                if (i != j) {
                    assignModel(ma, mb);
                }
                break;
            case 3: {  // text from a string's own buffer, possibly this one's
                const int offset = std::min(input.byte() % 40, mb.visibleLength());
                a = b.c_str() + offset;
                assignText(ma, mb.visible().substr(static_cast<std::size_t>(offset)));
                break;
            }
            case 4: {
                const char ch = static_cast<char>(input.byte());
                a = ch;
                assignChar(ma, ch);
                break;
            }
            case 5:
                a += b;
                append(ma, mb);
                break;
            case 6: {
                const char ch = static_cast<char>(input.byte());
                a += ch;
                appendChar(ma, ch);
                break;
            }
            case 7: {
                const apstring sum = a + b;
                model sumModel = copyOf(ma);
                append(sumModel, mb);
                check(sum, sumModel);
                break;
            }
            case 8: {
                const char ch = static_cast<char>(input.byte());
                const apstring sum = ch + b;
                model sumModel;
                assignChar(sumModel, ch);
                append(sumModel, mb);
                check(sum, sumModel);
                break;
            }
            case 9: {
                const char ch = static_cast<char>(input.byte());
                const apstring sum = b + ch;
                model sumModel = copyOf(mb);
                appendChar(sumModel, ch);
                check(sum, sumModel);
                break;
            }
            case 10:
                checkComparisons(a, b, ma, mb);
                break;
            case 11: {
                const int pos = input.position();
                const int count = input.position();
                const apstring slice = b.substr(pos, count);
                model sliceModel = sliceOf(mb, pos, count);
                check(slice, sliceModel);
                break;
            }
            case 12:
                require(a.find(b) == findModel(ma, mb), "find", a.find(b));
                break;
            case 13: {
                const char ch = static_cast<char>(input.byte());
                require(a.find(ch) == findCharModel(ma, ch), "find character", a.find(ch));
                break;
            }
            case 14:
            case 15: {  // in-range character access, reading and writing
                if (ma.length() == 0) {
                    break;
                }
                const int k = input.byte() % ma.length();
                const char ch = static_cast<char>(op == 15 ? 0 : input.byte());
                const apstring& view = a;
                require(
                    static_cast<unsigned char>(view[k]) == ma.chars[static_cast<std::size_t>(k)],
                    "character read", k);
                a[k] = ch;
                ma.chars[static_cast<std::size_t>(k)] = static_cast<unsigned char>(ch);
                break;
            }
            case 16:
            case 17: {
                std::string word;
                const model before = ma;
                stream >> a;
                if (streamModel.word(word)) {
                    assignText(ma, word);
                } else {
                    ma = before;
                }
                checkStream(stream, streamModel);
                break;
            }
            case 18:
                getline(stream, a);
                assignText(ma, streamModel.line());
                checkStream(stream, streamModel);
                break;
            case 19: {
                std::ostringstream out;
                out << b;
                require(out.str() == mb.visible(), "output", static_cast<int>(out.str().size()));
                break;
            }
        }
        for (int k = 0; k < SLOTS; ++k) {
            check(strings[static_cast<std::size_t>(k)], models[static_cast<std::size_t>(k)]);
        }
    }
    return 0;
}
