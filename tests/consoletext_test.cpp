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
        // The edges of each range: of the UTF-8 lengths, and of the high
        // and the low surrogates, alone and in pairs.
        {"one_byte_edges", {u"\x7F\x80"}, "\x7F\xC2\x80", false},
        {"two_byte_edges", {u"\x07FF\x0800"}, "\xDF\xBF\xE0\xA0\x80", false},
        {"around_the_surrogates",
         {u"\xD7FF\xE000\xFFFF"},
         "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
         false},
        {"lowest_pair", {u"\xD800\xDC00"}, "\xF0\x90\x80\x80", false},
        {"pair_of_the_high_range_top", {u"\xDBFF\xDC00"}, "\xF4\x8F\xB0\x80", false},
        {"pair_of_the_low_range_top", {u"\xD800\xDFFF"}, "\xF0\x90\x8F\xBF", false},
        {"highest_pair", {u"\xDBFF\xDFFF"}, "\xF4\x8F\xBF\xBF", false},
        {"high_range_edges_alone",
         {u"\xD800"
          u"A\xDBFF"
          u"B"},
         "\xEF\xBF\xBD"
         "A\xEF\xBF\xBD"
         "B",
         false},
        {"low_range_edges_alone", {u"\xDC00\xDFFF"}, "\xEF\xBF\xBD\xEF\xBF\xBD", false},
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
        // The edges of every lead's range and of each second byte's.
        {"one_byte_top", "\x7F", u"\x7F"},
        {"two_byte_edges", "\xC2\x80\xDF\xBF", u"\x0080\x07FF"},
        {"below_two_byte_leads", "\xC1\xBF", u"\uFFFD\uFFFD"},
        {"three_byte_edges", "\xE0\xA0\x80\xEF\xBF\xBF", u"\x0800\xFFFF"},
        {"overlong_three_edge", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
        {"around_the_surrogates", "\xED\x9F\xBF\xEE\x80\x80", u"\xD7FF\xE000"},
        {"four_byte_edges", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\U00010000\U0010FFFF"},
        {"overlong_four_edge", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"above_four_byte_leads", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"continuation_edges", "\xC3\x80\xC3\xBF", u"\x00C0\x00FF"},
        {"beyond_continuations", "\xC3\x7F\xC3\xC0", u"\uFFFD\x7F\uFFFD\uFFFD"},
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
    // More than the buffer holds between flushes: each time a character
    // finds it full it is written out, and the stream stays good; exactly a
    // full buffer waits for the flush.
    const std::size_t lengths[] = {1023, 1024, 1025, 1500, 2048, 5000};
    for (const std::size_t length : lengths) {
        standin device;
        consolewriter writer(&device, writeStandin);
        std::ostream out(&writer);
        out << std::string(length, 'x');
        const std::size_t before = device.written.size();
        out << std::flush;
        expectTrue("a_full_buffer_written_out_before_the_flush",
                   before == (length - 1) / 1024 * 1024);
        expectTrue("every_full_buffer_and_the_rest_written",
                   device.written == std::u16string(length, u'x'));
        expectTrue("a_full_buffer_keeps_the_stream_good", out.good());
    }
    {
        standin device;
        device.failFrom = 2;
        consolewriter writer(&device, writeStandin);
        std::ostream out(&writer);
        out << std::string(1500, 'x');
        expectTrue("a_full_buffer_written_out", device.written == std::u16string(1024, u'x'));
        expectTrue("a_full_buffer_written_out_good", out.good());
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
