// The conversion between the Windows console's UTF-16 and the quiz's UTF-8,
// as a table of cases, and the stream buffers over a stand-in console whose
// reads and writes succeed, come in pieces or fail. Plain C++ without a test
// library, so that every machine the project builds for runs it, under its
// emulator where it is not this one: it writes each case that fails and ends
// with status 1.

#include "quiz/consoletext.h"

#include <cstdio>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "quiz/consolebuffer.h"

namespace {

int failures = 0;

std::string shown(const std::string& text)
{
    std::string hex;
    for (const char ch : text) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned char>(ch));
        hex += byte;
    }
    return hex;
}

std::string shown(const std::u16string& text)
{
    std::string hex;
    for (const char16_t unit : text) {
        char word[8];
        std::snprintf(word, sizeof word, "%04X ", static_cast<unsigned>(unit));
        hex += word;
    }
    return hex;
}

template <class text>
void expect(const char* name, const text& got, const text& wanted)
{
    if (got != wanted) {
        std::printf("FAILED %s: got %s, wanted %s\n", name, shown(got).c_str(),
                    shown(wanted).c_str());
        ++failures;
    }
}

struct inputcase {
    const char* name;
    std::vector<std::u16string> pieces;  // as ReadConsoleW hands them over
    std::string text;                    // what the quiz must read
    bool ended;                          // whether a Ctrl-Z ended the input
};

void testInput()
{
    const std::u16string longLine(5000, u'x');
    const std::vector<inputcase> cases = {
        {"ascii_line", {u"Cadet\r\n"}, "Cadet\n", false},
        {"two_lines", {u"C/MAJ\r\nSmith\r\n"}, "C/MAJ\nSmith\n", false},
        {"latin_two_bytes", {u"C/MAJ \u00D6zt\u00FCrk\r\n"}, "C/MAJ \xC3\x96zt\xC3\xBCrk\n", false},
        {"latin_three_bytes", {u"\u1E00\u0218\u20AC"}, "\xE1\xB8\x80\xC8\x98\xE2\x82\xAC", false},
        {"surrogate_pair", {u"\U0001D400"}, "\xF0\x9D\x90\x80", false},
        {"pair_split_across_reads",
         {u"a\xD835",
          u"\xDC00"
          u"b"},
         "a\xF0\x9D\x90\x80"
         "b",
         false},
        {"high_surrogate_alone",
         {u"\xD835"
          u"A"},
         "\xEF\xBF\xBD"
         "A",
         false},
        {"low_surrogate_alone", {u"A\xDC00"}, "A\xEF\xBF\xBD", false},
        {"two_high_surrogates", {u"\xD835\xD835\xDC00"}, "\xEF\xBF\xBD\xF0\x9D\x90\x80", false},
        {"high_surrogate_at_the_end", {u"A\xD835"}, "A\xEF\xBF\xBD", false},
        {"cr_lf_split_across_reads", {u"abc\r", u"\ndef"}, "abc\ndef", false},
        {"cr_alone", {u"a\rb"}, "a\rb", false},
        {"cr_at_the_end", {u"a\r"}, "a\r", false},
        {"ctrl_z_at_a_line_start", {u"Cadet\r\n", u"\x1A\r\n"}, "Cadet\n", true},
        {"ctrl_z_inside_a_line",
         {u"ab\x1A"
          u"cd\r\n"},
         "ab",
         true},
        {"ctrl_z_after_a_held_cr", {u"ab\r", u"\x1A"}, "ab\r", true},
        {"line_longer_than_the_buffer",
         {longLine.substr(0, 4096), longLine.substr(4096) + u"\r\n"},
         std::string(5000, 'x') + "\n",
         false},
        {"empty_read", {u"", u"a"}, "a", false},
    };
    for (const inputcase& each : cases) {
        consoleinput conversion;
        std::string text;
        for (const std::u16string& piece : each.pieces) {
            if (!conversion.ended()) {
                text += conversion.take(piece);
            }
        }
        if (!conversion.ended()) {
            text += conversion.finish();
        }
        expect(each.name, text, each.text);
        if (conversion.ended() != each.ended) {
            std::printf("FAILED %s: ended is %d\n", each.name, conversion.ended());
            ++failures;
        }
    }
}

struct outputcase {
    const char* name;
    std::string bytes;    // what the quiz writes
    std::u16string text;  // what the console must be written
};

void testOutput()
{
    const std::vector<outputcase> cases = {
        {"ascii_line", "Correct\n\n", u"Correct\r\n\r\n"},
        {"latin_two_bytes", "C/MAJ \xC3\x96zt\xC3\xBCrk\n", u"C/MAJ \u00D6zt\u00FCrk\r\n"},
        {"latin_three_bytes", "\xE1\xB8\x80\xC8\x98\xE2\x82\xAC", u"\u1E00\u0218\u20AC"},
        {"four_bytes", "\xF0\x9D\x90\x80", u"\U0001D400"},
        {"highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"stray_continuation",
         "a\x80"
         "b",
         u"a\uFFFD"
         u"b"},
        {"no_lead", "\xFF\xFE", u"\uFFFD\uFFFD"},
        {"cut_sequence", "\xC3(", u"\uFFFD("},
        {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong_three", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond_unicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cr_kept", "a\rb", u"a\rb"},
    };
    for (const outputcase& each : cases) {
        consoleoutput whole;
        expect(each.name, whole.take(each.bytes), each.text);
        // Cut in two at every place, as a flush may cut it.
        for (std::size_t cut = 1; cut < each.bytes.size(); ++cut) {
            consoleoutput pieces;
            std::u16string text = pieces.take(each.bytes.substr(0, cut));
            text += pieces.take(each.bytes.substr(cut));
            expect(each.name, text, each.text);
        }
    }
    consoleoutput held;
    expect("start_held_back", held.take("\xC3"), std::u16string());
    expect("start_completed", held.take("\xB6"), std::u16string(u"\u00F6"));
}

// A console that hands out its pieces in turn, then fails to read, and
// takes at most perWrite units a write. From the write numbered failFrom on
// (0: none), each write fails: it says so when saysSo is set, and otherwise
// says it succeeded but writes nothing.
struct standin {
    std::vector<std::u16string> pieces;
    std::size_t perWrite = 1000000;
    int failFrom = 0;
    bool saysSo = true;
    std::u16string written;
    int writes = 0;
    std::size_t nextPiece = 0;
};

bool readStandin(void* console, char16_t* units, std::size_t count, std::size_t& read)
{
    standin& device = *static_cast<standin*>(console);
    if (device.nextPiece == device.pieces.size()) {
        return false;
    }
    const std::u16string& piece = device.pieces[device.nextPiece++];
    read = piece.copy(units, count);
    return true;
}

bool writeStandin(void* console, const char16_t* units, std::size_t count, std::size_t& written)
{
    standin& device = *static_cast<standin*>(console);
    ++device.writes;
    if (device.failFrom != 0 && device.writes >= device.failFrom) {
        written = 0;
        return !device.saysSo;
    }
    written = count < device.perWrite ? count : device.perWrite;
    device.written.append(units, written);
    return true;
}

void expectTrue(const char* name, bool holds)
{
    if (!holds) {
        std::printf("FAILED %s\n", name);
        ++failures;
    }
}

void testBuffers()
{
    {
        standin device;
        device.perWrite = 3;
        consolewriter writer(&device, writeStandin);
        std::ostream out(&writer);
        out << "Correct\n\n\xC3\x96" << std::flush;
        expect("writes_in_pieces", device.written, std::u16string(u"Correct\r\n\r\n\u00D6"));
        expectTrue("writes_in_pieces_good", out.good());
    }
    for (const bool saysSo : {true, false}) {
        standin device;
        device.failFrom = 1;
        device.saysSo = saysSo;
        consolewriter writer(&device, writeStandin);
        std::ostream out(&writer);
        out << "Correct" << std::flush;
        expectTrue(saysSo ? "a_failed_write_marks_the_stream_bad"
                          : "a_write_of_nothing_marks_the_stream_bad",
                   out.bad());
    }
    {
        standin device;
        device.failFrom = 2;
        consolewriter writer(&device, writeStandin);
        std::ostream out(&writer);
        out << std::string(1500, 'x');
        expectTrue("a_full_buffer_written_out", device.written == std::u16string(1024, u'x'));
        out << std::string(1024, 'y');
        expectTrue("a_full_buffer_that_fails_marks_the_stream_bad", out.bad());
    }
    {
        standin device;
        device.pieces = {u"Cadet\r\nC/MAJ \u00D6zt", u"\u00FCrk\r\n", u"\x1A\r\n", u"never"};
        consolereader reader(&device, readStandin);
        std::istream in(&reader);
        std::string name;
        std::string rank;
        std::string surname;
        in >> name >> rank >> surname;
        expect("reads_words", name + "|" + rank + "|" + surname,
               std::string("Cadet|C/MAJ|\xC3\x96zt\xC3\xBCrk"));
        in >> name;
        expectTrue("ctrl_z_ends_the_input", in.eof() && device.nextPiece == 3);
    }
    {
        standin device;
        device.pieces = {u"A\xD835"};
        consolereader reader(&device, readStandin);
        std::istream in(&reader);
        std::string word;
        in >> word;
        expect("a_failed_read_ends_the_input_after_what_was_held", word,
               std::string("A\xEF\xBF\xBD"));
        expectTrue("a_failed_read_is_the_end", in.eof());
    }
}

}  // namespace

int main()
{
    testInput();
    testOutput();
    testBuffers();
    std::printf("%s\n", failures == 0 ? "console text: every case passed" : "console text: FAILED");
    return failures == 0 ? 0 : 1;
}
