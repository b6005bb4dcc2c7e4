// The dump reader: what it accepts besides the writer's own lines, the
// exact message for each way a line can be out of shape, and reading in
// any block sizes and through lines longer than its buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "dump_check.h"
#include "dump/reverse/dump_reader.h"
#include "memory_io.h"

namespace {

const std::string HEADER(DUMP_HEADER);
// A full line at 0x10. The address takes columns 1 to 10, a TAB column 11, and the hex column of
// 16 bytes, each "XX" plus a space between them, columns 12 to 58 (47 characters). Then come a TAB
// at column 59, the text from column 60, and CR LF. The error messages below count columns on this
// layout.
const std::string FULL = "0x00000010\t41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\tABCDEFGHIJKLMNOP\r\n";
// A short line of two bytes at 0x20, where FULL ends, so the two can follow each other; "61 62" is
// 5 characters and the 42 spaces pad it to the same 47 as a full hex column.
const std::string SHORT = "0x00000020\t61 62" + std::string(42, ' ') + "\tab\r\n";
// The bytes FULL's hex column stands for; the expected outcomes are built from it and "ab".
const std::string FULL_BYTES = "ABCDEFGHIJKLMNOP";

// Text handed to the reader at most `step` bytes per read.
struct Source {
    // The whole text to hand out.
    std::string text;
    // Index of the next byte to hand over; it only grows, up to text.size().
    size_t at;
    // Most bytes handed over per read; SIZE_MAX hands over all that is left at once.
    size_t step;
};

// Read callback for DumpSource: copies the next bytes into dst and always succeeds, leaving the
// error out-parameter untouched. Once the text is used up it reports zero bytes, still returning
// true.
bool ReadSome(void* context, unsigned char* dst, size_t size, size_t* got, int*)
{
    Source* source = static_cast<Source*>(context);
    // The least of what the reader asks for, the step and what remains. For example, FULL alone
    // (77 bytes) with step 7 goes over in eleven reads of 7, and a twelfth read gets 0.
    size_t n = std::min({size, source->step, source->text.size() - source->at});
    memcpy(dst, source->text.data() + source->at, n);
    source->at += n;
    *got = n;
    return true;
}

// What one reading of a text gave, in a form a whole case can be compared with at once.
struct Outcome {
    std::string bytes;       // every line's bytes, a '|' before each line
    // Address of the first line read, as ReadDumpLine gave it; stays 0 when no line was read.
    uint32_t firstAddress;
    std::string error;       // the description, or "" when the dump was read to its end
};

// Reads text handed over step bytes at a time; vectors false keeps the
// reader to its portable parser.
Outcome Read(const std::string& text, size_t step = SIZE_MAX, bool vectors = true, uint64_t displayOffset = 0)
{
    // Created once and reused by every call, so each Read depends on BeginDumpReader to start it
    // over, whatever the text before left in it.
    static const std::unique_ptr<DumpReader> reader(new DumpReader);  // one buffer for all the reads
    // The text is copied in, and reading starts at its first byte.
    Source chunks{text, 0, step};
    DumpSource source{&chunks, ReadSome, nullptr};
    // The parser and display offset are set after BeginDumpReader and before the first
    // ReadDumpLine, so every line of this text is read with them.
    BeginDumpReader(reader.get(), &source);
    // The parser named here, whatever the environment asks of the program.
    reader->parser = vectors && VectorCodeRuns(VECTOR_LINE_PARSER, DUMP_CODE_VECTOR) ? DUMP_CODE_VECTOR
                                                                                   : DUMP_CODE_PORTABLE;
    // Taken away from each address: with 0x100000000, the run at 0x100000020 is reported " x2 at
    // 0x20".
    reader->displayOffset = displayOffset;
    // An empty text, or one of only a header or blank lines, comes back as this: no bytes, address
    // 0, no error.
    Outcome outcome{"", 0, ""};
    DumpLine line;
    DumpSyntaxError error;
    // Ends only at DUMP_TEXT_END or at the first status that is not a line; lines read before an
    // error stay in outcome.bytes.
    for (;;) {
        DumpTextStatus status = ReadDumpLine(reader.get(), &line, &error);
        if (status == DUMP_TEXT_END)
            return outcome;
        // Only a malformed status keeps the reader's description; every other failure becomes
        // "read failed", so the expected messages are the exact text DescribeDumpSyntaxError
        // writes.
        if (status != DUMP_TEXT_LINE) {
            char described[256];
            DescribeDumpSyntaxError(error, described, sizeof described);
            outcome.error = status == DUMP_TEXT_MALFORMED ? described : "read failed";
            return outcome;
        }
        // Tested before the '|' is added. Because every line adds one, bytes is no longer empty
        // after the first line even when that line had no bytes, so only the first line's address
        // is kept.
        if (outcome.bytes.empty())
            outcome.firstAddress = line.address;
        // The marker keeps line boundaries visible: "|ABCDEFGHIJKLMNOP|ab" is two lines, not one
        // of 18 bytes.
        outcome.bytes += '|';
        outcome.bytes.append(reinterpret_cast<const char*>(line.bytes), line.count);
        // A line that stands for a run after '*'. For FULL at 0x10, '*', then a line at 0x50, the
        // run covers 0x20 to 0x4F, three copies, and is written " x3 at 0x20". Lines met once add
        // nothing here.
        if (line.repeats != 1) {
            char run[64];
            // Both values are cast to unsigned long long to match %llu and %llX; the address is
            // upper-case hex without leading zeros, as in "0x100000020".
            snprintf(run, sizeof run, " x%llu at 0x%llX", static_cast<unsigned long long>(line.repeats),
                     static_cast<unsigned long long>(line.address));
            outcome.bytes += run;
        }
    }
}

// Replaces the first occurrence of from in text by to.
std::string Edit(std::string text, const std::string& from, const std::string& to)
{
    // A failed EXPECT names the text that was not found. text.replace with npos then throws
    // std::out_of_range, so a case whose edit does not apply cannot quietly run on the unedited
    // text.
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Replaces from.size() characters at the first match only; the edited copy is returned by
    // value.
    return text.replace(at, from.size(), to);
}

// The same line ended by LF alone. It assumes the last two characters are CR LF and drops them
// whatever they are.
std::string Lf(const std::string& line)
{
    return line.substr(0, line.size() - 2) + "\n";
}

// The writer's lines, and what a person editing a dump may change without
// changing what it means.
TEST(DumpReaderTest, AcceptsTheWritersLinesAndTheTolerances)
{
    // One text the reader must accept.
    struct Case {
        // Shown by SCOPED_TRACE when the case fails.
        const char* name;
        // The text read, in full.
        std::string text;
        // The expected Outcome.bytes: a '|' and the bytes of each line.
        std::string bytes;
    } cases[] = {
        {"as written", HEADER + FULL + SHORT, "|" + FULL_BYTES + "|ab"},
        {"empty", "", ""},
        {"header only", HEADER, ""},
        {"no header", FULL + SHORT, "|" + FULL_BYTES + "|ab"},
        {"LF ends", Lf(HEADER) + Lf(FULL) + Lf(SHORT), "|" + FULL_BYTES + "|ab"},
        {"mixed ends", HEADER + Lf(FULL) + SHORT, "|" + FULL_BYTES + "|ab"},
        {"lower-case hex", Edit(FULL, "4A 4B", "4a 4b") + Edit(SHORT, "0x00000020", "0x000000a0"), "|" + FULL_BYTES + "|ab"},
        {"blanks after the text", Edit(FULL, "OP\r", "OP \t  \r") + SHORT, "|" + FULL_BYTES + "|ab"},
        {"blanks after the header", Edit(HEADER, "EF\r", "EF  \r") + FULL, "|" + FULL_BYTES},
        {"header in lower case", Edit(HEADER, "+A +B +C +D +E +F\t0123456789ABCDEF", "+a +b +c +d +e +f\t0123456789abcdef") + FULL,
         "|" + FULL_BYTES},
        {"text column edited", Edit(FULL, "ABCDEFGHIJKLMNOP", "not the bytes!!!") + SHORT, "|" + FULL_BYTES + "|ab"},
        {"text column empty", Edit(SHORT, "\tab\r", "\t\r"), "|ab"},
        {"text column longer than the bytes", Edit(SHORT, "\tab\r", "\tabcdefghijklmnop\r"), "|ab"},
        {"text column longer than a line", Edit(FULL, "OP\r", "OPQRSTUVWXYZ\r"), "|" + FULL_BYTES},
        {"text after blanks", Edit(FULL, "OP\r", "OP    x\r"), "|" + FULL_BYTES},
        {"NUL in the text", Edit(FULL, "ABC", std::string("A\0C", 3)), "|" + FULL_BYTES},
        {"lone CR in the text", Edit(FULL, "ABC", "A\rC"), "|" + FULL_BYTES},
        {"CR CR LF", Edit(FULL, "\r\n", "\r\r\n"), "|" + FULL_BYTES},
        {"TAB in the text", Edit(SHORT, "\tab\r", "\ta\tb\r"), "|ab"},
        {"text in UTF-8", Edit(FULL, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMN\xE2\x91\xA0") + SHORT, "|" + FULL_BYTES + "|ab"},
        {"header text column in UTF-8", Edit(HEADER, "0123456789ABCDEF", "\xEF\xBC\x90") + FULL, "|" + FULL_BYTES},
        {"gap between lines", HEADER + Edit(FULL, "0x00000010", "0x00000000") + SHORT, "|" + FULL_BYTES + "|ab"},
        {"short line followed by another", Edit(SHORT, "0x00000020", "0x00000000") + FULL, "|ab|" + FULL_BYTES},
        {"top of the address space", Edit(FULL, "0x00000010", "0xFFFFFFF0"), "|" + FULL_BYTES},
        {"byte order mark", "\xEF\xBB\xBF" + HEADER + FULL, "|" + FULL_BYTES},
        {"byte order mark, no header", "\xEF\xBB\xBF" + FULL, "|" + FULL_BYTES},
        {"blank line", HEADER + "\r\n" + FULL + "\n" + SHORT + " \t \r\n\t\n", "|" + FULL_BYTES + "|ab"},
        {"blank lines before the header", "\r\n \r\n" + HEADER + FULL, "|" + FULL_BYTES},
        {"blank line between a '*' and its end", FULL + "*\r\n\r\n0x00000030\r\n", "|" + FULL_BYTES + "|" + FULL_BYTES},
        {"blank last line without a line end", FULL + "  ", "|" + FULL_BYTES},
        {"no line end at the end", FULL.substr(0, FULL.size() - 2), "|" + FULL_BYTES},
        {"CR without LF at the end", FULL.substr(0, FULL.size() - 1), "|" + FULL_BYTES},
        {"short line without a line end", FULL + SHORT.substr(0, SHORT.size() - 2), "|" + FULL_BYTES + "|ab"},
        {"end line without a line end", FULL + "*\r\n0x00000030", "|" + FULL_BYTES + "|" + FULL_BYTES},
        {"terminal copy without a line end", TerminalCopy(FULL + SHORT, 8, false).substr(0, 
            TerminalCopy(FULL + SHORT, 8, false).size() - 2), "|" + FULL_BYTES + "|ab"},
    };
    // Every case is read nine ways, by three steps and both parsers, and must give the same bytes
    // with no error each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One byte per read splits every address, byte and line end across reads; SIZE_MAX hands
        // over the whole text in one read.
        for (size_t step : {size_t(1), size_t(7), SIZE_MAX}) {
            // With vectors true, Read still falls back to the portable parser where this machine
            // cannot run the vector one, so both runs then test the same code.
            for (bool vectors : {false, true}) {
                Outcome outcome = Read(c.text, step, vectors);
                EXPECT_EQ(outcome.error, "");
                EXPECT_EQ(outcome.bytes, c.bytes) << "read " << step << " bytes at a time, vectors " << vectors;
            }
        }
    }
    // A header line gives no address, so the first address is FULL's own.
    EXPECT_EQ(Read(HEADER + FULL).firstAddress, 0x10u);
}

// Every way a line can be out of shape is reported at its line and column,
// with what was expected there and what was found.
TEST(DumpReaderTest, NamesLineColumnAndWhatWasExpected)
{
    // SHORT's padding exactly; the cases take one space from it or add one.
    const std::string pad42(42, ' ');
    // One text the reader must refuse.
    struct Case {
        const char* name;
        // The text.
        std::string text;
        // The whole description expected, "line N, column M: expected ..., found ...", columns
        // counted from 1.
        const char* message;
    } cases[] = {
        {"blanks before an address", HEADER + " " + FULL,
         "line 2, column 1: expected \"0x\" starting an address, found a space"},
        {"byte order mark after the start", FULL + "\xEF\xBB\xBF" + FULL,
         "line 2, column 1: expected \"0x\" starting an address, found the byte 0xEF"},
        {"header misspelt", Edit(HEADER, "address", "adress "),
         "line 1, column 5: expected the header line, found 'r'"},
        {"header after the first line", FULL + HEADER,
         "line 2, column 1: expected \"0x\" starting an address, found a space"},
        {"capital X", Edit(FULL, "0x", "0X"), "line 1, column 2: expected \"0x\" starting an address, found 'X'"},
        {"address too short", Edit(FULL, "0x00000010", "0x0000010"),
         "line 1, column 10: expected a hex digit of the address, found a TAB"},
        {"address not hex", Edit(FULL, "0x00000010", "0x0000G010"),
         "line 1, column 7: expected a hex digit of the address, found 'G'"},
        {"address not a multiple of 16", Edit(FULL, "0x00000010", "0x00000018"),
         "line 1, column 10: expected 0 ending the address: lines start at multiples of 0x10, found '8'"},
        {"space for the TAB", HEADER + Edit(FULL, "0x00000010\t", "0x00000010 "),
         "line 2, column 11: expected a TAB after the address, found a space"},
        {"no TAB after the address", Edit(FULL, "0x00000010\t", "0x00000010-"),
         "line 1, column 11: expected a TAB or a space after the address, found '-'"},
        {"no bytes", "0x00000000\t" + std::string(47, ' ') + "\t\r\n",
         "line 1, column 12: expected a hex digit, found a space"},
        {"one digit", Edit(FULL, "43 44", "4 44"), "line 1, column 19: expected the second hex digit of a byte, found a space"},
        {"not hex", Edit(FULL, "43 44", "4G 44"), "line 1, column 19: expected the second hex digit of a byte, found 'G'"},
        {"three digits", Edit(FULL, "43 44", "434 4"), "line 1, column 20: expected a space after a byte, found '4'"},
        {"two spaces", Edit(SHORT, "61 62", "61  62"),
         "line 1, column 16: expected a space padding the hex column to 47 characters, found '6'"},
        {"padding short", Edit(SHORT, pad42, pad42.substr(1)),
         "line 1, column 58: expected a space padding the hex column to 47 characters, found a TAB"},
        {"padding long", Edit(SHORT, pad42, pad42 + " "),
         "line 1, column 59: expected a TAB after the hex column, found a space"},
        {"TAB before the text missing", Edit(FULL, "50\tA", "50 A"),
         "line 1, column 59: expected a TAB after the hex column, found a space"},
        {"line cut in the hex column", "0x00000000\t41 42\r\n",
         "line 1, column 17: expected a space after a byte, found the end of the line"},
        {"seventeenth byte", Edit(FULL, "50\tA", "50 51\tA"),
         "line 1, column 59: expected a TAB after the hex column, found a space"},
        {"last line cut in the hex column", FULL + "0x00000020\t41 42",
         "line 2, column 17: expected a space after a byte, found the end of the file"},
        {"last line cut after a byte's space", FULL + "0x00000020\t41 42 ",
         "line 2, column 18: expected a hex digit or a space, found the end of the file"},
        {"last line cut before the text's TAB", FULL.substr(0, 58),
         "line 1, column 59: expected a TAB after the hex column, found the end of the file"},
        {"last line cut in the address", FULL + "0x0000",
         "line 2, column 7: expected a hex digit of the address, found the end of the file"},
        {"last line copied from a terminal, cut in the hex column",
         TerminalCopy(FULL, 8, false) + TerminalCopy(SHORT, 8, false).substr(0, 20),
         "line 2, column 21: expected the second hex digit of a byte, found the end of the file"},
        {"address going back", FULL + Edit(FULL, "0x00000010", "0x00000000"),
         "line 2, column 3: expected an address of at least 0x00000020, after the line before, found '0'"},
        {"address repeated", FULL + FULL,
         "line 2, column 3: expected an address of at least 0x00000020, after the line before, found '0'"},
        {"lines overlapping", Edit(SHORT, "0x00000020", "0x00000010") + FULL,
         "line 2, column 3: expected an address of at least 0x00000012, after the line before, found '0'"},
    };
    // The same message is required for every step and parser, so where a read ends must not move
    // the reported line or column.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Steps of 5 here and 7 in the accepting cases split the lines at other places.
        for (size_t step : {size_t(1), size_t(5), SIZE_MAX}) {
            for (bool vectors : {false, true}) {
                EXPECT_EQ(Read(c.text, step, vectors).error, c.message)
                    << "read " << step << " bytes at a time, vectors " << vectors;
            }
        }
    }
}

// A squeezed dump: a '*' gives the run of the full line before it up to the
// next line's address, an end line ends the dump's last line or run;
// addresses of up to 16 digits, and a display offset subtracted.
TEST(DumpReaderTest, ReadsSqueezedDumpsAndWideAddresses)
{
    // A line holding only '*': the full line before it repeats up to the next line's address.
    const std::string STAR = "*\r\n";
    // FULL moved to a nine-digit address, past what 32 bits hold.
    const std::string WIDE = Edit(FULL, "0x00000010", "0x100000010");
    // One squeezed or wide-address text and the offset to read it with.
    struct Case {
        const char* name;
        std::string text;
        // Stored in reader->displayOffset before reading; 0 leaves addresses as written.
        uint64_t displayOffset;
        // Runs appear as " xN at 0xA", N copies from address A after the offset is taken away.
        std::string bytes;
    } cases[] = {
        {"run up to a line", HEADER + FULL + STAR + Edit(SHORT, "0x00000020", "0x00000050"), 0,
         "|" + FULL_BYTES + "|" + FULL_BYTES + " x3 at 0x20|ab"},
        {"run up to the end line", FULL + STAR + "0x00000040\r\n", 0, "|" + FULL_BYTES + "|" + FULL_BYTES + " x2 at 0x20"},
        {"run of none", FULL + STAR + Edit(FULL, "0x00000010", "0x00000020"), 0, "|" + FULL_BYTES + "|" + FULL_BYTES},
        {"end line after a full line", FULL + "0x00000020\r\n", 0, "|" + FULL_BYTES},
        {"end line after a short line", SHORT + "0x00000022\n", 0, "|ab"},
        {"lines after an end line", FULL + "0x00000020\r\n" + SHORT, 0, "|" + FULL_BYTES + "|ab"},
        {"copied from a terminal", "0x00000010      41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\n*\n"
         "0x00000030\n", 0, "|" + FULL_BYTES + "|" + FULL_BYTES},
        {"nine digits", WIDE + STAR + "0x100000040\r\n", 0, "|" + FULL_BYTES + "|" + FULL_BYTES + " x2 at 0x100000020"},
        {"sixteen digits", Edit(FULL, "0x00000010", "0xFFFFFFFFFFFFFFE0"), 0, "|" + FULL_BYTES},
        {"display offset", WIDE + STAR + "0x100000040\r\n", 0x100000000, "|" + FULL_BYTES + "|" + FULL_BYTES + " x2 at 0x20"},
        {"display offset reaching the address", FULL, 0x10, "|" + FULL_BYTES},
        {"display offset of 8", Edit(FULL, "0x00000010", "0x00000008") + STAR + "0x00000038\r\n"
         + Edit(SHORT, "0x00000020", "0x00000048"), 8,
         "|" + FULL_BYTES + "|" + FULL_BYTES + " x2 at 0x10|ab"},
        {"line ending at 2^64", Edit(FULL, "0x00000010", "0xFFFFFFFFFFFFFFF0"), 0, "|" + FULL_BYTES},
        {"line ending at 2^64, display offset 2^64 - 16", Edit(FULL, "0x00000010", "0xFFFFFFFFFFFFFFF0"),
         0xFFFFFFFFFFFFFFF0, "|" + FULL_BYTES},
        {"last byte at 2^64 - 1, display offset of 8", Edit(SHORT, "0x00000020\t61 62" + std::string(42, ' '),
         "0xFFFFFFFFFFFFFFF8\t41 42 43 44 45 46 47 48" + std::string(24, ' ')), 0xFFFFFFFFFFFFFFF8, "|ABCDEFGH"},
        {"display offset 2^64 - 1", "0xFFFFFFFFFFFFFFFF\t41" + std::string(45, ' ') + "\tA\r\n",
         0xFFFFFFFFFFFFFFFF, "|A"},
    };
    // As with the plain dumps, all three steps and both parsers must agree.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t step : {size_t(1), size_t(7), SIZE_MAX}) {
            for (bool vectors : {false, true}) {
                // The offset is passed on to each reading, so it is in force from the first line.
                Outcome outcome = Read(c.text, step, vectors, c.displayOffset);
                EXPECT_EQ(outcome.error, "");
                EXPECT_EQ(outcome.bytes, c.bytes) << "read " << step << " bytes at a time, vectors " << vectors;
            }
        }
    }
}

// A '*' with nothing to repeat or no end, an end line in the wrong place,
// an address of the wrong width or below the display offset.
TEST(DumpReaderTest, NamesTheLineOfABadSqueezeOrAddress)
{
    // As in the test above, a line holding only '*'.
    const std::string STAR = "*\r\n";
    // Shared by every case where '*' has no full line before it; each case puts its own "line N, "
    // in front.
    const char* const NOTHING_TO_REPEAT = "column 1: expected a line of 16 bytes before '*', which it repeats, found '*'";
    // One bad squeeze or address and the offset it is read with.
    struct Case {
        const char* name;
        // The text.
        std::string text;
        // The display offset; cases with 8, 0x20 or 0xF test addresses below it or lines not
        // aligned to it.
        uint64_t displayOffset;
        // The exact description.
        std::string message;
    } cases[] = {
        {"'*' first", STAR + FULL, 0, std::string("line 1, ") + NOTHING_TO_REPEAT},
        {"'*' after the header", HEADER + STAR, 0, std::string("line 2, ") + NOTHING_TO_REPEAT},
        {"'*' after a short line", SHORT + STAR + "0x00000040\r\n", 0, std::string("line 2, ") + NOTHING_TO_REPEAT},
        {"'*' twice", FULL + STAR + STAR + "0x00000040\r\n", 0, std::string("line 3, ") + NOTHING_TO_REPEAT},
        {"'*' after an end line", FULL + "0x00000020\r\n" + STAR, 0, std::string("line 3, ") + NOTHING_TO_REPEAT},
        {"'*' at the end", FULL + STAR, 0,
         "line 3, column 1: expected a line after '*' where its run ends, found the end of the file"},
        {"run cut inside a line", FULL + STAR + "0x00000045\r\n", 0,
         "line 3, column 3: expected an address a multiple of 16 bytes after 0x00000020, ending the run of '*', "
         "found '0'"},
        {"end line past the line before", FULL + "0x00000030\r\n", 0,
         "line 2, column 3: expected the address 0x00000020, the end of the line before, found '0'"},
        {"a line after a run's end line", FULL + STAR + "0x00000040\r\n" + FULL, 0,
         "line 4, column 3: expected an address of at least 0x00000040, after the line before, found '0'"},
        {"a line after a run's data line", FULL + STAR + Edit(FULL, "0x00000010", "0x00000040") + FULL, 0,
         "line 4, column 3: expected an address of at least 0x00000050, after the line before, found '0'"},
        {"header after an end line", "0x00000000\r\n" + HEADER, 0,
         "line 2, column 1: expected \"0x\" starting an address, found a space"},
        {"end line past a short line", SHORT + "0x00000030\r\n", 0,
         "line 2, column 3: expected the address 0x00000022, the end of the line before, found '0'"},
        {"end line inside the line before", FULL + "0x00000018\r\n", 0,
         "line 2, column 3: expected an address of at least 0x00000020, after the line before, found '0'"},
        {"seventeen digits", Edit(FULL, "0x00000010", "0x" + std::string(17, '0')), 0,
         "line 1, column 19: expected a TAB or a space after the address, found '0'"},
        {"address below the display offset", FULL + SHORT, 0x20,
         "line 1, column 3: expected an address of at least 0x00000020, the display offset, found '0'"},
        {"end line below the display offset", "0x00000000\r\n", 0x20,
         "line 1, column 3: expected an address of at least 0x00000020, the display offset, found '0'"},
        {"line off the display offset's 8", FULL, 8,
         "line 1, column 10: expected 8 ending the address: the display offset starts lines there, found '0'"},
        {"line after one ending at 2^64", Edit(FULL, "0x00000010", "0xFFFFFFFFFFFFFFF0") + FULL, 0,
         "line 2, column 1: expected the end of the dump: the line before ends at 0xFFFFFFFFFFFFFFFF, found '0'"},
        {"'*' after a line ending at 2^64", Edit(FULL, "0x00000010", "0xFFFFFFFFFFFFFFF0") + STAR, 0,
         "line 3, column 1: expected a line after '*' where its run ends, found the end of the file"},
        {"bytes past 2^64 - 1", Edit(FULL, "0x00000010", "0xFFFFFFFFFFFFFFF8"), 8,
         "line 1, column 3: expected an address of at most 0xFFFFFFFFFFFFFFF0: the line's bytes would pass "
         "0xFFFFFFFFFFFFFFFF, found 'F'"},
        {"two bytes at 2^64 - 1", "0xFFFFFFFFFFFFFFFF\t41 42" + std::string(42, ' ') + "\tAB\r\n", 0xF,
         "line 1, column 3: expected an address of at most 0xFFFFFFFFFFFFFFFE: the line's bytes would pass "
         "0xFFFFFFFFFFFFFFFF, found 'F'"},
    };
    // Each message must come out the same for every step and parser.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Steps of 5, as in the other refusing cases.
        for (size_t step : {size_t(1), size_t(5), SIZE_MAX}) {
            // Both parsers must name the same place and reason.
            for (bool vectors : {false, true}) {
                // Read's last argument sets the display offset each case gives.
                EXPECT_EQ(Read(c.text, step, vectors, c.displayOffset).error, c.message)
                    << "read " << step << " bytes at a time, vectors " << vectors;
            }
        }
    }
}

// Full lines ending in CR LF take a fast path, with vectors or without;
// lines ending in LF alone are read byte by byte. Every byte value at every
// place of a full line gives the same outcome on all three (CR and LF
// apart, which end the line differently with and without CR LF after it).
TEST(DumpReaderTest, FastPathsAgreeWithTheBytewiseParser)
{
    // FULL without its CR LF, so each variant can be ended by LF alone or by CR LF.
    const std::string line = FULL.substr(0, FULL.size() - 2);
    // Every place of the line's 75 characters, from the address to the text column's last byte.
    for (size_t at = 0; at < line.size(); ++at) {
        for (int value = 0; value < 256; ++value) {
            // A CR or LF inside the line would end it there, and the two endings then split it
            // differently, so these values are left out.
            if (value == '\r' || value == '\n')
                continue;
            // The line with one byte replaced; all other bytes stay as in FULL.
            std::string changed = line;
            changed[at] = static_cast<char>(value);
            // The LF-ended copy, read whole with the default parser, is the reference for the two
            // CR LF readings below.
            Outcome bytewise = Read(changed + "\n");
            for (bool vectors : {false, true}) {
                // Both parsers on the CR LF copy, each compared with the same reference.
                Outcome fast = Read(changed + "\r\n", SIZE_MAX, vectors);
                // Names the byte value and place when a comparison fails.
                std::string where = "byte " + std::to_string(value) + " at " + std::to_string(at);
                // ASSERT stops at the first disagreement, so one wrong place does not bring
                // thousands of messages.
                ASSERT_EQ(fast.bytes, bytewise.bytes) << where;
                ASSERT_EQ(fast.error, bytewise.error) << where;
            }
        }
    }
}

// A failed read, and a failed write of the spool, end the reading with
// their own status and the system's reason; the lines before are kept.
TEST(DumpReaderTest, ReportsFailedReadsAndSpoolWrites)
{
    // Lines of sixteen zero bytes at 0, 0x10, 0x20 and on, until the text is at least two read
    // blocks long, so reading has to come back for a second block.
    std::string text = HEADER;
    for (uint32_t i = 0; text.size() < 2 * DUMP_READ_BLOCK_SIZE; ++i) {
        char line[DUMP_LINE_MAX];
        const unsigned char bytes[DUMP_LINE_BYTES] = {};
        // WriteDumpLine returns the length it wrote, so only that much of the buffer is appended.
        text.append(line, WriteDumpLine(line, bytes, DUMP_LINE_BYTES, 16 * i));
    }
    // A reader of its own, not the one Read shares, started over by each BeginDumpReader below.
    std::unique_ptr<DumpReader> reader(new DumpReader);
    DumpLine line;
    DumpSyntaxError error;

    MemoryInput input;
    input.bytes = text;
    // Going by the count checked below, the first read gives a block of text and the next one
    // fails.
    input.failReadAt = 1;
    // The system error the failing read reports; it must show in reader->sysError.
    input.sysError = EIO;
    DumpSource source = MemoryDumpSource(&input);
    BeginDumpReader(reader.get(), &source);
    size_t lines = 0;
    DumpTextStatus status;
    // Counts lines until the first status that is not a line.
    while ((status = ReadDumpLine(reader.get(), &line, &error)) == DUMP_TEXT_LINE)
        ++lines;
    EXPECT_EQ(status, DUMP_TEXT_READ_FAILED);
    EXPECT_EQ(reader->sysError, EIO);
    // Only lines that lie whole in the first block are returned, with the header in front of them;
    // the line cut by the block's end is not returned before the failure.
    EXPECT_EQ(lines, DUMP_READ_BLOCK_SIZE / DUMP_LINE_MAX - 1);  // the whole lines of the first block

    MemoryInput whole;
    whole.bytes = HEADER + FULL + SHORT;
    MemoryOutput spool;
    // Fails the first write to the spool, so the first ReadDumpLine already fails.
    spool.failWriteAt = 0;
    spool.sysError = ENOSPC;
    DumpSource wholeSource = MemoryDumpSource(&whole);
    DumpSink spoolSink = MemoryDumpSink(&spool);
    // The third argument gives the reader a sink it writes the text to as it reads.
    BeginDumpReader(reader.get(), &wholeSource, &spoolSink);
    EXPECT_EQ(ReadDumpLine(reader.get(), &line, &error), DUMP_TEXT_SPOOL_FAILED);
    EXPECT_EQ(reader->sysError, ENOSPC);

    MemoryOutput copy;
    // Rewinds the same input, so the third reading sees the same text from its start.
    whole.position = 0;
    DumpSink copySink = MemoryDumpSink(&copy);
    BeginDumpReader(reader.get(), &wholeSource, &copySink);
    while (ReadDumpLine(reader.get(), &line, &error) == DUMP_TEXT_LINE) {
    }
    // A working spool gets every byte read: the header, each line and its line end, exactly as
    // given.
    EXPECT_EQ(copy.text, whole.bytes);
}

// A line longer than the reader's buffer: its text is read through to the
// line end in constant memory, whatever it holds; a line whose hex column
// the buffer cuts is refused, not cut short.
TEST(DumpReaderTest, ReadsThroughLinesLongerThanItsBuffer)
{
    // A text column longer than three read blocks; the reader has to pass through it across
    // several buffer fills.
    const std::string text(3 * DUMP_READ_BLOCK_SIZE + 5, 'x');
    const std::string longLine = Edit(FULL, "OP\r", "OP" + text + "\r");
    // Reads of 4093 bytes, and the whole text in one read.
    for (size_t step : {size_t(4093), SIZE_MAX}) {
        SCOPED_TRACE(step);
        Outcome good = Read(HEADER + longLine + SHORT, step);
        EXPECT_EQ(good.error, "");
        EXPECT_EQ(good.bytes, "|" + FULL_BYTES + "|ab");

        // The last line end may be missing after a long text too.
        Outcome unended = Read(longLine.substr(0, longLine.size() - 2), step);
        EXPECT_EQ(unended.error, "");
        EXPECT_EQ(unended.bytes, "|" + FULL_BYTES);

        // Blank lines longer than the buffer are passed over; one that
        // holds something after its blanks is refused where it does.
        const std::string blanks(DUMP_READ_BLOCK_SIZE + 100, ' ');
        // A blank line ending in TAB CR LF, and a last blank line with no line end, both longer
        // than the buffer, give no lines.
        EXPECT_EQ(Read(FULL + blanks + "\t\r\n" + SHORT + blanks, step).bytes, "|" + FULL_BYTES + "|ab");
        // The column is the one just after the blanks, where 'x' is, even though the buffer was
        // refilled before it was reached.
        EXPECT_EQ(Read(FULL + blanks + "x\r\n", step).error,
                  "line 2, column " + std::to_string(blanks.size() + 1)
                      + ": expected a line end: a line that begins with spaces or TABs is blank, found 'x'");

        // Two blocks of 'z' on one line: it is refused at its first byte, with the header as the
        // other thing that could have been there.
        Outcome garbage = Read(std::string(2 * DUMP_READ_BLOCK_SIZE, 'z') + "\n", step);
        EXPECT_EQ(garbage.error, "line 1, column 1: expected \"0x\" starting an address, or the header line, found 'z'");

        // A header past the first line, its text column longer than the
        // buffer: named by its own first byte, not by what the buffer holds
        // once its end has been read.
        Outcome lateHeader = Read(FULL + Edit(HEADER, "EF\r", "EF" + text + "\r"), step);
        // Its first byte, a space, is what rules the header out after the first line.
        EXPECT_EQ(lateHeader.error, "line 2, column 1: expected \"0x\" starting an address, found a space");

        // Spaces after the address up to the buffer's end, which falls just
        // after the first byte's two digits: the hex column is too far.
        const std::string spaces(DUMP_READ_BLOCK_SIZE - DUMP_ADDRESS_WIDTH - 2, ' ');
        Outcome hexCut = Read("0x00000000" + spaces + "41 42 43\n", step);
        EXPECT_EQ(hexCut.error, "line 1, column " + std::to_string(DUMP_READ_BLOCK_SIZE + 1)
                                    + ": expected the hex column within the line's first 131072 bytes, found a space");

        // Spaces after the address past the buffer's end: the byte after
        // them is named at its own column.
        const std::string manySpaces(200000, ' ');
        // What ends the second line after its spaces, and the message parts expected for it.
        struct After {
            // Appended after the spaces; "" leaves the file ending in them.
            std::string end;
            // How the message names that first byte.
            std::string found;
            // What the message says was expected there.
            const char* expected;
        } const afters[] = {
            {"\r\n", "the end of the line", "a hex digit"},
            {"", "the end of the file", "a hex digit"},
            {"z\n", "'z'", "a hex digit"},
            {"41 42\n", "'4'", "the hex column within the line's first 131072 bytes"},
        };
        for (const After& after : afters) {
            EXPECT_EQ(Read(TerminalCopy(FULL, 8, false) + "0x00000020" + manySpaces + after.end, step).error,
                      "line 2, column " + std::to_string(DUMP_ADDRESS_WIDTH + manySpaces.size() + 1) + ": expected "
                          + after.expected + ", found " + after.found);
        }
    }
}

// A dump copied from a terminal, its TABs turned into runs of spaces, is
// read as the dump it was: the hex column ends after 16 bytes or at a short
// line's padding, so a text that looks like hex stays text.
TEST(DumpReaderTest, ReadsDumpsWhoseTabsBecameSpaces)
{
    // A text column of hex-like groups: the hex column must end after the 16th byte, so these stay
    // text.
    const std::string hexText = Edit(FULL, "ABCDEFGHIJKLMNOP", "AB CD EF 01 23 45");
    // A short line whose text "AB CD" also looks like hex; the padding, not the look, ends its hex
    // column.
    const std::string shortHexText = Edit(SHORT, "\tab\r", "\tAB CD\r");
    // Two 0x20 bytes with a text column of two spaces; the case that passes true to TerminalCopy
    // expects just these two bytes back.
    const std::string spacesText = "0x00000020\t20 20" + std::string(42, ' ') + "\t  \r\n";
    // A text column of a three-byte UTF-8 character among spaces, in place of "ab".
    const std::string utf8Text = Edit(SHORT, "\tab\r", "\t \xE3\x81\x82    \r");
    // A terminal copy and the bytes it must give.
    struct Case {
        const char* name;
        std::string text;
        // Expected Outcome.bytes, as in the other accepting cases.
        std::string bytes;
    } cases[] = {
        {"tab stops of 8", TerminalCopy(HEADER + FULL + SHORT, 8, false), "|" + FULL_BYTES + "|ab"},
        {"tab stops of 4", TerminalCopy(HEADER + FULL + SHORT, 4, false), "|" + FULL_BYTES + "|ab"},
        {"one space for each TAB", TerminalCopy(HEADER + FULL + SHORT, 1, false), "|" + FULL_BYTES + "|ab"},
        {"no header, LF ends", TerminalCopy(Lf(FULL) + Lf(SHORT), 8, false), "|" + FULL_BYTES + "|ab"},
        {"lower-case hex", TerminalCopy(Edit(FULL, "4A 4B", "4a 4b"), 8, false), "|" + FULL_BYTES},
        {"text that looks like hex", TerminalCopy(hexText + shortHexText, 8, false), "|" + FULL_BYTES + "|ab"},
        {"text of spaces dropped", TerminalCopy(HEADER + spacesText, 8, true), "|  "},
        {"text dropped from a full line", TerminalCopy(FULL, 8, false).substr(0, 63) + "\r\n", "|" + FULL_BYTES},
        {"text in UTF-8, padded", TerminalCopy(HEADER + FULL + utf8Text, 8, false), "|" + FULL_BYTES + "|ab"},
    };
    // The same rule of three steps and both parsers as for the writer's own dumps.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Byte-at-a-time reads split the runs of spaces that stand for TABs.
        for (size_t step : {size_t(1), size_t(7), SIZE_MAX}) {
            for (bool vectors : {false, true}) {
                // No display offset here.
                Outcome outcome = Read(c.text, step, vectors);
                EXPECT_EQ(outcome.error, "");
                EXPECT_EQ(outcome.bytes, c.bytes) << "read " << step << " bytes at a time, vectors " << vectors;
            }
        }
    }
}

// In a dump whose TABs became spaces, a line out of shape is refused at its
// line and column: a mistyped or misplaced hex group is never taken for
// the start of the text.
TEST(DumpReaderTest, NamesWhereALineWithSpacesIsOutOfShape)
{
    // With tab stops of 8 the address's TAB becomes spaces up to column 16, so columns in the
    // messages below are shifted from the TAB layout: "4 44" is named at 24, not 19.
    const std::string full = TerminalCopy(FULL, 8, false);  // the hex column at column 17
    // SHORT with its TABs turned into spaces the same way.
    const std::string shortLine = TerminalCopy(SHORT, 8, false);
    // One copied line out of shape and its message.
    struct Case {
        const char* name;
        // The text.
        std::string text;
        // The exact description; several differ from their TAB-layout twins in what they expect,
        // such as "a space after the address" for a TAB on a later line.
        const char* message;
    } cases[] = {
        {"address not hex", Edit(full, "0x00000010", "0x0000G010"),
         "line 1, column 7: expected a hex digit of the address, found 'G'"},
        {"no bytes", "0x00000000      \r\n", "line 1, column 17: expected a hex digit, found the end of the line"},
        {"one digit", Edit(full, "43 44", "4 44"), "line 1, column 24: expected the second hex digit of a byte, found a space"},
        {"three digits", Edit(full, "43 44", "434 4"), "line 1, column 25: expected a space after a byte, found '4'"},
        {"two spaces between bytes", Edit(shortLine, "61 62", "61  62"),
         "line 1, column 21: expected a space padding the hex column to 47 characters, found '6'"},
        {"text right after a short line's bytes", Edit(shortLine, "62  ", "62 x"),
         "line 1, column 23: expected a hex digit or a space, found 'x'"},
        {"padding too short for the text", Edit(shortLine, "          ab", "ab"),
         "line 1, column 55: expected a space padding the hex column to 47 characters, found 'a'"},
        {"seventeenth byte against the text", Edit(full, "50 A", "50A"),
         "line 1, column 64: expected a space after the hex column, found 'A'"},
        {"TAB on a later line", full + FULL, "line 2, column 11: expected a space after the address, found a TAB"},
        {"TAB after the hex column", Edit(full, "50 A", "50\tA"),
         "line 1, column 64: expected a space after the hex column, found a TAB"},
        {"header on the second line", TerminalCopy(HEADER + HEADER, 8, false),
         "line 2, column 1: expected \"0x\" starting an address, found a space"},
        {"header misspelt", Edit(TerminalCopy(HEADER, 8, false), "+C", "+G"),
         "line 1, column 54: expected the header line, found 'G'"},
    };
    // Every message must hold for all three steps and both parsers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Steps of 5, as in the other refusing tests.
        for (size_t step : {size_t(1), size_t(5), SIZE_MAX}) {
            // Both parsers must give the same line, column and message.
            for (bool vectors : {false, true}) {
                EXPECT_EQ(Read(c.text, step, vectors).error, c.message)
                    << "read " << step << " bytes at a time, vectors " << vectors;
            }
        }
    }
}

} // namespace
