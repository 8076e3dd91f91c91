// apstring against std::string on the same work, side by side in one run.
// Each benchmark reports allocs/iter, counted by the global operator new of
// this program.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "apclasses/apstring.h"

namespace {
// Runs each string operation through a template instantiated once for apstring and once for
// std::string. The replaced operator new raises this counter, and an allocationcount declared just
// before a timed loop remembers its value. When the benchmark function returns, that object's
// destructor reports the difference. Strings and streams set up before that declaration are
// therefore not counted.
std::size_t allocations = 0;
}

// Out of line, so that the compiler does not pair the free below with a
// malloc that it has inlined into a caller's new expression.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++allocations;
    // malloc(0) may return null, which would be taken for exhausted memory here, so an empty
    // request asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// apstring's buffers come from new[]; forwarding counts each of them once.
void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// Counts the allocations made during the benchmark's timed loop.
class allocationcount {
public:
    explicit allocationcount(benchmark::State& state) : state_(state), start_(allocations) {}
    ~allocationcount()
    {
        // The library divides the value by the iterations: 3000 allocations over 1000 iterations
        // show as 3.
        state_.counters["allocs/iter"] = benchmark::Counter(
            static_cast<double>(allocations - start_), benchmark::Counter::kAvgIterations);
    }
    allocationcount(const allocationcount&) = delete;
    allocationcount& operator=(const allocationcount&) = delete;

private:
    benchmark::State& state_;
    std::size_t start_;
};

const char* text(const apstring& str) { return str.c_str(); }
const char* text(const std::string& str) { return str.c_str(); }

// A text of length characters: lower-case letters, then pattern at its end.
std::string haystack(std::size_t length, const std::string& pattern)
{
    std::string result;
    // With length 100 and an eight-character pattern, 92 letters go in front and the pattern
    // starts at 92. A pattern longer than length is returned whole.
    while (result.size() + pattern.size() < length) {
        result += static_cast<char>('a' + result.size() % 26);
    }
    return result + pattern;
}

template <class stringtype>
void WordIntoLongerWord(benchmark::State& state)
{
    std::string words;
    for (int i = 0; i < 4096; ++i) {
        words += "C/MAJ Pemberton ";
    }
    std::istringstream in(words);
    stringtype word("a word longer than any that is read");
    allocationcount count(state);
    for (auto _ : state) {
        // Once the 8192 words are used up, one iteration only rewinds. clear comes first because
        // seekg does not move a stream still marked failed.
        if (!(in >> word)) {
            in.clear();
            in.seekg(0);
        }
        benchmark::DoNotOptimize(text(word));
    }
}

template <class stringtype>
void AssignTextThatFits(benchmark::State& state)
{
    // The starting text gives apstring a buffer large enough for the 16 bytes assigned below, so
    // the loop reuses it.
    stringtype str("a text longer than what is assigned");
    allocationcount count(state);
    for (auto _ : state) {
        str = "C/MAJ Pemberton";
        benchmark::DoNotOptimize(text(str));
    }
}

template <class stringtype>
void JoinAnswer(benchmark::State& state)
{
    const stringtype rank("C/MAJ");
    const stringtype surname("Pemberton");
    stringtype joined;
    allocationcount count(state);
    for (auto _ : state) {
        joined = rank + ' ' + surname;
        benchmark::DoNotOptimize(text(joined));
    }
}

template <class stringtype>
void Equality(benchmark::State& state)
{
    const stringtype answers[] = {"C/MAJ Pemberton", "C/MAJ Pembertom", "COL Ashcombe",
                                  "C/CSGM Radcliffe"};
    const stringtype holder("C/MAJ Pemberton");
    std::size_t i = 0;
    allocationcount count(state);
    for (auto _ : state) {
        // One answer in four is equal, and the second differs only in its last character, so that
        // comparison runs the full length.
        benchmark::DoNotOptimize(answers[i++ % 4] == holder);
    }
}

template <class stringtype>
void Build1000ByCharacter(benchmark::State& state)
{
    allocationcount count(state);
    for (auto _ : state) {
        // Built anew in each iteration, so growth is timed too. For apstring, each append asks for
        // three short-lived buffers, and the text's own grows nine times, from 1 byte to 4, 10, 22
        // and finally 1534.
        stringtype str;
        for (int i = 0; i < 1000; ++i) {
            str += static_cast<char>('a' + i % 26);
        }
        benchmark::DoNotOptimize(text(str));
    }
}

template <class stringtype>
void FindShortPattern(benchmark::State& state)
{
    const stringtype pattern("Oakhurst");
    const stringtype str(haystack(static_cast<std::size_t>(state.range(0)), "Oakhurst").c_str());
    allocationcount count(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(str.find(pattern));
    }
}

template <class stringtype>
void Substr(benchmark::State& state)
{
    const stringtype str(haystack(100, "").c_str());
    allocationcount count(state);
    for (auto _ : state) {
        // apstring allocates twice here: a scratch copy of the whole text, then the exact 21-byte
        // result.
        const stringtype slice = str.substr(40, 20);
        benchmark::DoNotOptimize(text(slice));
    }
}

#define SIDE_BY_SIDE(name, ...)                     \
    BENCHMARK_TEMPLATE(name, apstring) __VA_ARGS__; \
    BENCHMARK_TEMPLATE(name, std::string) __VA_ARGS__

SIDE_BY_SIDE(WordIntoLongerWord);
SIDE_BY_SIDE(AssignTextThatFits);
SIDE_BY_SIDE(JoinAnswer);
SIDE_BY_SIDE(Equality);
SIDE_BY_SIDE(Build1000ByCharacter);
SIDE_BY_SIDE(FindShortPattern, ->Arg(100)->Arg(10000));
SIDE_BY_SIDE(Substr);

}  // namespace

// Defines main, so it stands outside the unnamed namespace.
BENCHMARK_MAIN();
