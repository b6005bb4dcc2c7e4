// The coloured dump (color/color_lines.h): the kinds of the bytes in each
// encoding against a plain reading of the text column, the SGR sequences
// well formed and placed where the kind changes, the coloured dump equal
// to the uncoloured one once they are removed, and read back by the reader.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "dump/color/color_lines.h"
#include "dump/reverse/dump_reader.h"
#include "memory_io.h"
#include "dump/stream/range_dump.h"
#include "vector_report.h"

namespace {

// Kinds as letters, for tables and messages.
const char KIND_LETTERS[] = "NACMKO";

std::string KindLetters(const ByteKind* kinds, size_t count)
{
    std::string letters;
    for (size_t i = 0; i < count; ++i)
        letters += KIND_LETTERS[kinds[i]];
    return letters;
}

const DumpTextTable& TableOf(DumpEncoding encoding)
{
    static std::unique_ptr<DumpTextTable> tables[DUMP_ENCODING_COUNT];
    if (!tables[encoding]) {
        tables[encoding].reset(new DumpTextTable);
        EXPECT_TRUE(BuildDumpTextTable(encoding, tables[encoding].get()));
    }
    return *tables[encoding];
}

const ColorPairKinds& PairKindsOf(int encoding)
{
    static std::unique_ptr<ColorPairKinds> kinds[DUMP_ENCODING_COUNT];
    if (!kinds[encoding]) {
        kinds[encoding].reset(new ColorPairKinds);
        BuildColorPairKinds(TableOf(static_cast<DumpEncoding>(encoding)), kinds[encoding].get());
    }
    return *kinds[encoding];
}

// "ダンプ: 日本語「テキスト」ｱｲｳ abc", NUL, TAB... in each encoding, the
// kinds of its bytes beside it.
struct Fixture {
    DumpEncoding encoding;
    std::string bytes;
    std::string kinds;
};

const Fixture FIXTURES[] = {
    {DUMP_ENCODING_SHIFT_JIS,
     std::string("\x83\x5F\x83\x93\x83\x76\x3A\x20\x93\xFA\x96\x7B\x8C\xEA\x81\x75\x83\x65\x83\x4C\x83\x58\x83\x67"
                 "\x81\x76\xB1\xB2\xB3\x20\x61\x62\x63\x00\x01\x09\x0D\x0A\x7F\xFF", 40),
     "MMMMMMAAMMMMMMMMMMMMMMMMMMKKKAAAANCCCCCO"},
    {DUMP_ENCODING_EUC_JP,
     std::string("\xA5\xC0\xA5\xF3\xA5\xD7\x3A\x20\xC6\xFC\xCB\xDC\xB8\xEC\xA1\xD6\xA5\xC6\xA5\xAD\xA5\xB9\xA5\xC8"
                 "\xA1\xD7\x8E\xB1\x8E\xB2\x8E\xB3\x20\x61\x62\x63\x00\x01\x09\x0D\x0A\x7F\xFF", 43),
     "MMMMMMAAMMMMMMMMMMMMMMMMMMKKKKKKAAAANCCCCCO"},
    {DUMP_ENCODING_UTF8,
     std::string("\xE3\x83\x80\xE3\x83\xB3\xE3\x83\x97: \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x80\x8C"
                 "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3 abc\x00\x01\x09\x0D\x0A\x7F\xF0\x9D\x84\x9E\xFF", 47),
     "MMMMMMMMMAAMMMMMMMMMMMMKKKKKKKKKAAAANCCCCCMMMMO"},
};

// The UTF-16 fixture: "ダン: 日ｱ a", NUL, TAB, DEL, U+1D11E, a lone high
// surrogate; each unit's kinds.
std::string Utf16Fixture(bool bigEndian)
{
    const uint16_t units[] = {0x30C0, 0x30F3, 0x003A, 0x0020, 0x65E5, 0xFF71, 0x0020, 0x0061,
                              0x0000, 0x0009, 0x007F, 0xD834, 0xDD1E, 0xD800, 0x0041};
    std::string bytes;
    for (uint16_t u : units) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}
const char UTF16_FIXTURE_KINDS[] = "MMMMAAAAMMKKAAAANNCCCCMMMMOOAA";

// The kinds of bytes read line by line as the coloured rendering reads
// them, the first line starting at bytes[0].
std::string RenderedKinds(const DumpTextTable& table, const std::string& input,
                          const ColorPairKinds* pairKinds = nullptr)
{
    std::string padded = input + std::string(DUMP_TEXT_BYTES_READABLE, '\0');
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(padded.data());
    ColorTextState state{0, BYTE_KIND_OTHER};
    std::string kinds;
    for (size_t at = 0; at < input.size(); at += DUMP_LINE_BYTES) {
        const size_t count = input.size() - at < DUMP_LINE_BYTES ? input.size() - at : DUMP_LINE_BYTES;
        char line[COLOR_TEXT_LINE_MAX + COLOR_LINE_SPARE];
        ByteKind lineKinds[DUMP_LINE_BYTES];
        WriteColorTextDumpLine(line, bytes + at, count, input.size() - at - count, static_cast<uint32_t>(at), &state,
                               table, lineKinds, pairKinds);
        kinds += KindLetters(lineKinds, count);
    }
    return kinds;
}

std::string ExactKinds(const std::string& input)
{
    std::string kinds;
    for (size_t at = 0; at < input.size(); at += DUMP_LINE_BYTES) {
        const size_t count = input.size() - at < DUMP_LINE_BYTES ? input.size() - at : DUMP_LINE_BYTES;
        ByteKind lineKinds[DUMP_LINE_BYTES];
        ExactByteKinds(reinterpret_cast<const unsigned char*>(input.data()) + at, count, lineKinds);
        kinds += KindLetters(lineKinds, count);
    }
    return kinds;
}

// Each encoding's text has the kinds its characters have, wherever the
// line ends cut it: a character cut by a line end is of its kind on both
// lines.
TEST(ByteKindTest, FixturesHaveTheirKindsWhereverTheLinesEndInEveryEncoding)
{
    std::vector<Fixture> fixtures(std::begin(FIXTURES), std::end(FIXTURES));
    fixtures.push_back(Fixture{DUMP_ENCODING_UTF16LE, Utf16Fixture(false), UTF16_FIXTURE_KINDS});
    fixtures.push_back(Fixture{DUMP_ENCODING_UTF16BE, Utf16Fixture(true), UTF16_FIXTURE_KINDS});
    for (const Fixture& f : fixtures) {
        ASSERT_EQ(f.bytes.size(), f.kinds.size()) << DumpEncodingName(f.encoding);
        // A whole number of UTF-16 units before it keeps its units in step.
        const size_t step = f.encoding == DUMP_ENCODING_UTF16LE || f.encoding == DUMP_ENCODING_UTF16BE ? 2 : 1;
        for (size_t shift = 0; shift < DUMP_LINE_BYTES; shift += step) {
            SCOPED_TRACE(std::string(DumpEncodingName(f.encoding)) + ", shifted by " + std::to_string(shift));
            const std::string before = step == 2 ? std::string(shift, '\0') : std::string(shift, 'a');
            const std::string beforeKinds(shift, step == 2 ? 'N' : 'A');
            EXPECT_EQ(RenderedKinds(TableOf(f.encoding), before + f.bytes), beforeKinds + f.kinds);
        }
    }
    // The exact text column reads Shift_JIS line by line: unshifted, no
    // character of the fixture is cut.
    EXPECT_EQ(ExactKinds(FIXTURES[0].bytes), FIXTURES[0].kinds);
}

// The exact text column's kinds, for every pair of bytes at every place
// of a line and for random lines, against the column read byte by byte.
TEST(ByteKindTest, ExactKindsFollowTheExactTextColumn)
{
    auto model = [](const unsigned char* bytes, size_t count) {
        std::string kinds;
        for (size_t i = 0; i < count; ++i) {
            const unsigned char c = bytes[i];
            const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
            if (lead && i + 1 < count) {
                const unsigned char d = bytes[i + 1];
                const bool trail = (d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xFC);
                kinds += trail ? "MM" : "OO";
                ++i;
            } else {
                kinds += c == 0 ? 'N' : c < 0x20 || c == 0x7F ? 'C' : c < 0x7F ? 'A' : c >= 0xA1 && c <= 0xDF ? 'K' : 'O';
            }
        }
        return kinds;
    };
    unsigned char line[DUMP_LINE_BYTES];
    ByteKind kinds[DUMP_LINE_BYTES];
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            for (size_t at : {size_t(0), size_t(7), size_t(14)}) {
                memset(line, 'x', sizeof line);
                line[at] = static_cast<unsigned char>(first);
                line[at + 1] = static_cast<unsigned char>(second);
                ExactByteKinds(line, DUMP_LINE_BYTES, kinds);
                ASSERT_EQ(KindLetters(kinds, DUMP_LINE_BYTES), model(line, DUMP_LINE_BYTES))
                    << std::hex << first << ' ' << second << " at " << at;
            }
        }
    }
    const std::string random = RandomBytes(16 * 4096, 7);
    for (size_t at = 0; at + DUMP_LINE_BYTES <= random.size(); at += DUMP_LINE_BYTES) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(random.data()) + at;
        const size_t count = at / DUMP_LINE_BYTES % DUMP_LINE_BYTES + 1;
        ExactByteKinds(bytes, count, kinds);
        ASSERT_EQ(KindLetters(kinds, count), model(bytes, count)) << "line at " << at;
    }
}

// The rendered kinds against the forms the text renderer reads, classified
// plainly from what each shows, on random bytes and Japanese text.
TEST(ByteKindTest, RenderedKindsAreThoseOfTheFormsShown)
{
    auto kindOf = [](DumpEncoding encoding, const DumpTextForm& form, const unsigned char* bytes) {
        if (form.shown) {
            std::string utf8(reinterpret_cast<const char*>(&form.text), form.utf8Length);
            if (utf8.size() == 1)
                return 'A';
            if (utf8 >= "\xEF\xBD\xA1" && utf8 <= "\xEF\xBE\x9F")
                return 'K';
            return form.formBytes == 1 ? 'O' : utf8.size() == 1 ? 'A' : 'M';
        }
        unsigned value = bytes[0];
        if (form.formBytes == 2 && encoding == DUMP_ENCODING_UTF16LE)
            value = bytes[0] | bytes[1] << 8;
        else if (form.formBytes == 2 && encoding == DUMP_ENCODING_UTF16BE)
            value = bytes[0] << 8 | bytes[1];
        else if (form.formBytes != 1)
            return 'O';
        return value == 0 ? 'N' : value < 0x20 || value == 0x7F ? 'C' : 'O';
    };
    for (int e = 0; e < DUMP_ENCODING_COUNT; ++e) {
        const DumpEncoding encoding = static_cast<DumpEncoding>(e);
        SCOPED_TRACE(DumpEncodingName(encoding));
        std::string input = RandomBytes(16 * 1024, 11 + e);
        for (const Fixture& f : FIXTURES)
            input += f.bytes + "0123456" + f.bytes;
        input += Utf16Fixture(false) + "x" + Utf16Fixture(true);
        // Read form by form, and with the kinds of the pairs.
        std::unique_ptr<ColorPairKinds> pairKinds(new ColorPairKinds);
        BuildColorPairKinds(TableOf(encoding), pairKinds.get());
        const std::string got = RenderedKinds(TableOf(encoding), input);
        ASSERT_EQ(RenderedKinds(TableOf(encoding), input, pairKinds.get()), got);
        // The forms from the first byte on: the line ends cut none of them.
        std::string expected;
        const std::string padded = input + std::string(TEXT_FORM_MAX, '\0');
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(padded.data());
        for (size_t at = 0; at < input.size();) {
            const DumpTextForm form = ReadDumpTextForm(TableOf(encoding), bytes + at, input.size() - at);
            // A form that is no character and that a line end cuts is read
            // again after the cut, from the byte after it.
            const size_t lineEnd = (at / DUMP_LINE_BYTES + 1) * DUMP_LINE_BYTES;
            const size_t formBytes = !form.shown && at + form.formBytes > lineEnd ? lineEnd - at : form.formBytes;
            expected += std::string(formBytes, kindOf(encoding, form, bytes + at));
            at += formBytes;
        }
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << "byte " << i;
    }
}

// The SGR of each kind as a string.
std::string Sgr(unsigned kind)
{
    return ByteKindSgr(static_cast<ByteKind>(kind));
}

// Removes "ESC [ digits ; m" sequences, checking that each is one of the
// kinds' SGRs or the reset, that the reset comes just before CR LF and
// nowhere else, and that two in a row never name the same kind.
std::string StripChecked(const std::string& line)
{
    std::string plain;
    std::string last;
    for (size_t i = 0; i < line.size();) {
        if (line[i] != '\x1b') {
            plain += line[i++];
            continue;
        }
        size_t end = line.find('m', i);
        EXPECT_NE(end, std::string::npos);
        const std::string sgr = line.substr(i, end + 1 - i);
        if (sgr == COLOR_RESET) {
            EXPECT_EQ(line.substr(end + 1), "\r\n") << "the reset ends the line";
        } else {
            bool known = false;
            for (unsigned k = 0; k < BYTE_KIND_COUNT; ++k)
                known |= sgr == Sgr(k);
            EXPECT_TRUE(known) << "unknown SGR";
            EXPECT_NE(sgr, last) << "an SGR that changes nothing";
        }
        last = sgr;
        i = end + 1;
    }
    EXPECT_TRUE(line.size() >= 6 && line.compare(line.size() - 6, 6, "\x1b[0m\r\n") == 0) << "no reset at the end";
    return plain;
}

// The colour in force at each hex place of a coloured line matches the
// kind of its byte.
void ExpectHexColours(const std::string& line, const ByteKind* kinds, size_t count, size_t hexColumn)
{
    size_t at = hexColumn;
    std::string colour;
    for (size_t i = 0; i < count; ++i) {
        while (line[at] == '\x1b') {
            const size_t end = line.find('m', at);
            colour = line.substr(at, end + 1 - at);
            at = end + 1;
        }
        ASSERT_EQ(colour, Sgr(kinds[i])) << "hex place " << i;
        at += DUMP_HEX_STEP;
    }
}

// A coloured line is the uncoloured one with well-formed SGRs that say
// each byte's kind, in the exact and the rendered text column alike.
TEST(ColorLineTest, ColouredLinesAreTheUncolouredOnesWithTheKindsColours)
{
    std::string input = RandomBytes(16 * 2048, 3);
    for (const Fixture& f : FIXTURES)
        input += f.bytes + "x" + f.bytes;
    input += Utf16Fixture(false) + Utf16Fixture(true);
    input += std::string(DUMP_TEXT_BYTES_READABLE, '\0');
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(input.data());
    const size_t size = input.size() - DUMP_TEXT_BYTES_READABLE;
    for (int e = -1; e < DUMP_ENCODING_COUNT; ++e) {
        SCOPED_TRACE(e < 0 ? "exact" : DumpEncodingName(static_cast<DumpEncoding>(e)));
        unsigned continued = 0;
        ColorTextState state{0, BYTE_KIND_OTHER};
        for (size_t at = 0, n = 0; at < size; at += DUMP_LINE_BYTES, ++n) {
            // Every length of line, as the last line of a dump has.
            size_t count = n % 8 == 7 ? n / 8 % DUMP_LINE_BYTES + 1 : DUMP_LINE_BYTES;
            count = size - at < count ? size - at : count;
            char exact[DUMP_LINE_MAX];
            const size_t exactLength = WriteDumpLine(exact, bytes + at, count, static_cast<uint32_t>(at));
            char colored[COLOR_TEXT_LINE_MAX + COLOR_LINE_SPARE];
            char plain[DUMP_TEXT_LINE_MAX + DUMP_TEXT_SPARE];
            ByteKind kinds[DUMP_LINE_BYTES];
            size_t coloredLength, plainLength;
            if (e < 0) {
                coloredLength = WriteColorDumpLine(colored, bytes + at, count, static_cast<uint32_t>(at));
                ASSERT_LE(coloredLength, COLOR_LINE_MAX);
                memcpy(plain, exact, exactLength);
                plainLength = exactLength;
                ExactByteKinds(bytes + at, count, kinds);
            } else {
                const DumpTextTable& table = TableOf(static_cast<DumpEncoding>(e));
                const size_t following = size - at - count;
                // Every other line with the kinds of the pairs.
                coloredLength = WriteColorTextDumpLine(colored, bytes + at, count, following, static_cast<uint32_t>(at),
                                                       &state, table, kinds, n % 2 ? &PairKindsOf(e) : nullptr);
                ASSERT_LE(coloredLength, COLOR_TEXT_LINE_MAX);
                plainLength = WriteTextDumpLine(plain, exact, bytes + at, count, following, &continued, table);
            }
            const std::string line(colored, coloredLength);
            ASSERT_EQ(StripChecked(line), std::string(plain, plainLength)) << "line at " << at;
            ExpectHexColours(line, kinds, count, e < 0 ? DUMP_HEX_COLUMN : DUMP_RENDERED_HEX_COLUMN);
            if (count < DUMP_LINE_BYTES)
                at -= DUMP_LINE_BYTES - count;
        }
    }
}

// Each code of the writer of full lines writes the lines of the one-line
// writer, byte for byte, on random bytes, Japanese text, and every byte
// at every place.
TEST(ColorLineTest, EveryCodeWritesTheSameLines)
{
    std::string input = RandomBytes(16 * 1024, 13);
    for (const Fixture& f : FIXTURES)
        input += f.bytes;
    for (int b = 0; b < 256 + 15; ++b)
        input += static_cast<char>(b & 0xFF);
    input.resize(input.size() / DUMP_LINE_BYTES * DUMP_LINE_BYTES);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(input.data());
    const size_t lineCount = input.size() / DUMP_LINE_BYTES;
    std::string expected;
    for (size_t n = 0; n < lineCount; ++n) {
        char line[COLOR_LINE_MAX + COLOR_LINE_SPARE];
        const uint32_t address = 0xFFFF0000u + static_cast<uint32_t>(n * DUMP_LINE_BYTES);
        expected.append(line, WriteColorDumpLine(line, bytes + n * DUMP_LINE_BYTES, DUMP_LINE_BYTES, address));
    }
    for (int c = 0; c < DUMP_CODE_COUNT; ++c) {
        const DumpCode code = static_cast<DumpCode>(c);
        if (!RunsHere(VECTOR_COLOR_LINES, code))
            continue;
        SCOPED_TRACE(VectorCodeName(VECTOR_COLOR_LINES, code));
        std::string text(lineCount * COLOR_LINE_MAX + COLOR_LINE_SPARE, '\0');
        text.resize(WriteColorDumpLines(&text[0], bytes, lineCount, 0xFFFF0000u, code));
        ASSERT_EQ(text.size(), expected.size());
        for (size_t i = 0; i < text.size(); i += COLOR_LINE_MAX)
            ASSERT_EQ(text.substr(i, COLOR_LINE_MAX), expected.substr(i, COLOR_LINE_MAX)) << "at " << i;
    }
}

// Removes every SGR sequence, unchecked.
std::string StripAll(const std::string& text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b')
            i = text.find('m', i);
        else
            plain += text[i];
    }
    return plain;
}

std::string DumpOf(const std::string& input, uint64_t start, uint64_t end, DumpTextRendering text,
                   DumpTextTable* table, bool color)
{
    MemoryInput in;
    in.bytes = input;
    MemoryOutput out;
    DumpSource source = MemoryDumpSource(&in);
    DumpSink sink = MemoryDumpSink(&out);
    DumpView view;
    view.text = text;
    view.table = table;
    view.color = color;
    DumpBytesOutcome outcome = WriteDumpBytes(&sink, &source, start, end, view);
    EXPECT_EQ(outcome.result.error, DUMP_OK);
    return out.text;
}

// Through the streaming loop, in blocks and across the output's buffer,
// in every rendering: the coloured dump less its SGRs is the uncoloured one.
TEST(ColorDumpTest, ColouredDumpLessItsColoursIsTheUncolouredDump)
{
    std::string input = RandomBytes(700 * 1024 + 7, 5);
    for (const Fixture& f : FIXTURES)
        input.replace(300000, f.bytes.size(), f.bytes);
    DumpTextTable* table = new DumpTextTable;
    struct Case {
        DumpTextRendering text;
        int encoding;  // -1: none
        uint64_t start;
        uint64_t end;
    } cases[] = {
        {DUMP_TEXT_SJIS, -1, 0, UINT64_MAX},
        {DUMP_TEXT_SJIS, -1, 0x123, 0x20005},
        {DUMP_TEXT_GUESS_RAW_SJIS, -1, 0, UINT64_MAX},
        {DUMP_TEXT_GUESS_UTF8, -1, 5, 0x40009},
        {DUMP_TEXT_UTF8, DUMP_ENCODING_SHIFT_JIS, 0, UINT64_MAX},
        {DUMP_TEXT_UTF8, DUMP_ENCODING_EUC_JP, 0, 0x30003},
        {DUMP_TEXT_UTF8, DUMP_ENCODING_UTF8, 0x11, UINT64_MAX},
        {DUMP_TEXT_UTF8, DUMP_ENCODING_UTF16LE, 0, 0x30001},
        {DUMP_TEXT_UTF8, DUMP_ENCODING_UTF16BE, 0, UINT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.text) + " " + std::to_string(c.encoding) + " from " + std::to_string(c.start));
        if (c.encoding >= 0) {
            ASSERT_TRUE(BuildDumpTextTable(static_cast<DumpEncoding>(c.encoding), table));
        }
        const std::string plain = DumpOf(input, c.start, c.end, c.text, table, false);
        const std::string colored = DumpOf(input, c.start, c.end, c.text, table, true);
        ASSERT_EQ(StripAll(colored), plain);
        EXPECT_GT(colored.size(), plain.size());
    }
    delete table;
}

// A caller that dumps with one table many times may hand over the pair
// kinds it built for that table: the coloured rendered dump is the same,
// on one thread and on two.
TEST(ColorDumpTest, PairKindsOfTheCallerGiveTheSameDump)
{
    std::string input = RandomBytes(400 * 1024 + 3, 9);
    for (const Fixture& f : FIXTURES)
        input.replace(200000, f.bytes.size(), f.bytes);
    for (int encoding = 0; encoding < DUMP_ENCODING_COUNT; ++encoding) {
        for (bool secondThread : {false, true}) {
            SCOPED_TRACE(std::string(DumpEncodingName(static_cast<DumpEncoding>(encoding))) +
                         (secondThread ? " on two threads" : " on one thread"));
            DumpTextTable* table = const_cast<DumpTextTable*>(&TableOf(static_cast<DumpEncoding>(encoding)));
            DumpView view;
            view.text = DUMP_TEXT_UTF8;
            view.table = table;
            view.color = true;
            view.secondThread = secondThread;
            std::string dumps[2];
            for (int given = 0; given < 2; ++given) {
                view.pairKinds = given ? &PairKindsOf(encoding) : nullptr;
                MemoryInput in;
                in.bytes = input;
                MemoryOutput out;
                DumpSource source = MemoryDumpSource(&in);
                DumpSink sink = MemoryDumpSink(&out);
                ASSERT_EQ(WriteDumpBytes(&sink, &source, 1, input.size(), view).result.error, DUMP_OK);
                dumps[given] = out.text;
            }
            ASSERT_EQ(dumps[1], dumps[0]);
        }
    }
}

// The bytes a dump text gives back through the reader, or the error.
std::string ReadBack(const std::string& text, std::string* error)
{
    MemoryInput in;
    in.bytes = text;
    DumpSource source = MemoryDumpSource(&in);
    std::unique_ptr<DumpReader> reader(new DumpReader);
    BeginDumpReader(reader.get(), &source);
    std::string bytes;
    DumpLine line;
    DumpSyntaxError syntax;
    for (;;) {
        DumpTextStatus status = ReadDumpLine(reader.get(), &line, &syntax);
        if (status == DUMP_TEXT_END)
            return bytes;
        if (status != DUMP_TEXT_LINE) {
            char message[256];
            DescribeDumpSyntaxError(syntax, message, sizeof message);
            *error = message;
            return bytes;
        }
        bytes.append(reinterpret_cast<const char*>(line.bytes), line.count);
    }
}

// A coloured exact dump reads back to its bytes: random bytes and text in
// every encoding.
TEST(ColorDumpTest, ColouredDumpReadsBack)
{
    std::string input = RandomBytes(300 * 1024 + 9, 9);
    for (const Fixture& f : FIXTURES)
        input += f.bytes;
    input += Utf16Fixture(false) + Utf16Fixture(true);
    std::string error;
    EXPECT_EQ(ReadBack(DumpOf(input, 0, UINT64_MAX, DUMP_TEXT_SJIS, nullptr, true), &error), input);
    EXPECT_EQ(error, "");
}

// The reader ignores SGR sequences anywhere in a line, and reports any
// other ESC as the byte it is.
TEST(ColorDumpTest, ReaderIgnoresSgrSequencesAnywhere)
{
    char exact[DUMP_LINE_MAX];
    const std::string line(exact, WriteDumpLine(exact, reinterpret_cast<const unsigned char*>("AB"), 2, 0));
    const size_t textEnd = line.size() - 2;
    struct Case {
        size_t at;          // where in the line
        const char* insert;
        bool readable;
    } cases[] = {
        {0, "\x1b[90m", true},
        {5, "\x1b[1;31m", true},
        {DUMP_HEX_COLUMN + 1, "\x1b[m", true},
        {DUMP_TEXT_COLUMN - 1, "\x1b[0m\x1b[36m", true},
        {textEnd, "\x1b[0m", true},
        {textEnd, "  \x1b[0m", true},
        {textEnd, "\x1b[0m  ", true},
        {DUMP_HEX_COLUMN, "\x1b[31", false},
        {DUMP_HEX_COLUMN, "\x1b]0;x\x07", false},
        {DUMP_HEX_COLUMN, "\x1b", false},
    };
    for (const Case& c : cases) {
        for (const char* end : {"", "\n"}) {
            std::string text = std::string(DUMP_HEADER) + line;
            text.insert(DUMP_LINE_MAX + c.at, c.insert);
            if (*end)
                text.replace(text.size() - 2, 2, end);  // LF alone
            SCOPED_TRACE(text);
            std::string error;
            const std::string bytes = ReadBack(text, &error);
            if (c.readable) {
                EXPECT_EQ(error, "");
                EXPECT_EQ(bytes, "AB");
            } else {
                EXPECT_NE(error, "");
            }
        }
    }
}

} // namespace
