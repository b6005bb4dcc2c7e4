// Nothing a terminal acts on comes out of a view of the dump that can reach
// one: every pair of bytes at both alignments, every three-byte UTF-8 form,
// EUC-JP's three-byte forms and the C1, bidi and invisible characters in
// each encoding, through each encoding's rendering in UTF-8 and in ASCII,
// coloured or not, squeezed or not, the guessed renderings and the exact
// column (for a Shift_JIS terminal, read as Shift_JIS). And the ASCII
// rendering's rules in bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dump/color/color_lines.h"
#include "memory_io.h"
#include "dump/stream/range_dump.h"
#include "vector_report.h"

namespace {

// How a terminal reads the text: UTF-8, ASCII alone, or Shift_JIS.
enum Reading { READ_UTF8, READ_ASCII, READ_SHIFT_JIS };

// The code points a terminal acts on or shows as nothing: C1 controls,
// bidi controls, invisible marks and separators, other format characters.
bool IsHidden(uint32_t c)
{
    static const struct {
        uint32_t first, last;
    } HIDDEN[] = {
        {0x80, 0x9F},     {0xAD, 0xAD},     {0x600, 0x605},   {0x61C, 0x61C},   {0x6DD, 0x6DD},
        {0x70F, 0x70F},   {0x180E, 0x180E}, {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x2064},
        {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    for (const auto& range : HIDDEN)
        if (c >= range.first && c <= range.last)
            return true;
    return false;
}

// The SGRs of --color: ESC [ n m with the kinds' colours and the reset.
size_t SgrLength(const std::string& text, size_t at)
{
    for (const char* sgr : {"\x1b[0m", "\x1b[31m", "\x1b[32m", "\x1b[36m", "\x1b[39m", "\x1b[90m", "\x1b[95m"})
        if (text.compare(at, strlen(sgr), sgr) == 0)
            return strlen(sgr);
    return 0;
}

// The strict UTF-8 form at text[at]: its length and code point, or 0.
size_t Utf8At(const std::string& text, size_t at, uint32_t* codePoint)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    uint32_t c = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char b = static_cast<unsigned char>(text[at + i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (b & 0x3F);
    }
    static const uint32_t LEAST[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < LEAST[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *codePoint = c;
    return length;
}

// The first place in text that a terminal reading it so would act on, or
// show as nothing, described with its line; "" when there is none.
std::string FirstUnsafePlace(const std::string& text, Reading reading)
{
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        size_t length = 1;
        bool safe;
        if (c == 0x1B) {
            length = SgrLength(text, at);
            safe = length > 0;
            length = safe ? length : 1;
        } else if (c < 0x20) {
            safe = c == '\t' || (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
                || (c == '\n' && at > 0 && text[at - 1] == '\r');
        } else if (c < 0x7F) {
            safe = true;
        } else if (c == 0x7F || reading == READ_ASCII) {
            safe = false;
        } else if (reading == READ_UTF8) {
            uint32_t codePoint = 0;
            length = Utf8At(text, at, &codePoint);
            safe = length > 0 && !IsHidden(codePoint);
            length = safe ? length : 1;
        } else {
            const unsigned char t = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
            const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
            const bool trail = (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC);
            safe = (c >= 0xA1 && c <= 0xDF) || (lead && trail);
            length = lead && trail ? 2 : 1;
        }
        if (!safe) {
            const size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
            const size_t lineEnd = text.find('\n', at);
            char where[64];
            snprintf(where, sizeof where, "byte 0x%02X at %zu in the line: ", c, at);
            return where + text.substr(lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
        }
        at += length;
    }
    return "";
}

void AppendUtf8(std::string* s, uint32_t c)
{
    if (c < 0x80) {
        *s += static_cast<char>(c);
    } else if (c < 0x800) {
        *s += static_cast<char>(0xC0 | c >> 6);
        *s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *s += static_cast<char>(0xE0 | c >> 12);
        *s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *s += static_cast<char>(0xF0 | c >> 18);
        *s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Every pair of bytes at an even offset, then again at an odd one (a pair
// across a line end among them); every three-byte UTF-8 form and EUC-JP's
// three-byte forms, which start at every offset of a line in turn; the
// hidden characters in UTF-8 and as UTF-16 surrogate pairs, each also at
// every offset; and runs of repeated lines of them, for the squeeze.
const std::string& SweepInput()
{
    static std::string input;
    if (!input.empty())
        return input;
    std::string pairs;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            pairs += {static_cast<char>(a), static_cast<char>(b)};
    input = pairs + "x" + pairs;
    for (int a = 0xE0; a <= 0xEF; ++a)
        for (int b = 0x80; b <= 0xBF; ++b)
            for (int c = 0x80; c <= 0xBF; ++c)
                input += {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
    for (int b = 0xA1; b <= 0xFE; ++b)
        for (int c = 0xA1; c <= 0xFE; ++c)
            input += {'\x8F', static_cast<char>(b), static_cast<char>(c)};
    std::string hidden;
    for (uint32_t c = 0; c < 0x110000; c = c == 0xFFFF ? 0xE0000 : c + 1) {
        if (!IsHidden(c))
            continue;
        AppendUtf8(&hidden, c);
        if (c >= 0x10000) {
            const uint32_t v = c - 0x10000, high = 0xD800 + (v >> 10), low = 0xDC00 + (v & 0x3FF);
            hidden += {static_cast<char>(high & 0xFF), static_cast<char>(high >> 8), static_cast<char>(low & 0xFF),
                       static_cast<char>(low >> 8)};
            hidden += {static_cast<char>(high >> 8), static_cast<char>(high & 0xFF), static_cast<char>(low >> 8),
                       static_cast<char>(low & 0xFF)};
        }
    }
    for (int shift = 0; shift < 16; ++shift)
        input += std::string(static_cast<size_t>(shift), 'a') + hidden;
    const std::string lines[] = {std::string("\xE2\x80\xAE\xC2\x9B\xEF\xBB\xBF\x1B[2J\x9B\x31J\x00\x7F", 16),
                                 std::string(16, '\x9B')};
    for (const std::string& line : lines)
        for (int repeat = 0; repeat < 40; ++repeat)
            input += line;
    return input;
}

struct Dumped {
    std::string text;
    DumpBytesOutcome outcome;
};

// The dump of the whole of input, shown as view says.
Dumped DumpOf(const std::string& input, const DumpView& view)
{
    MemoryInput in;
    in.bytes = input;
    MemoryOutput out;
    DumpSource source = MemoryDumpSource(&in);
    DumpSink sink = MemoryDumpSink(&out);
    DumpBytesOutcome outcome = WriteDumpBytes(&sink, &source, 0, UINT64_MAX, view);
    EXPECT_EQ(outcome.result.error, DUMP_OK);
    return Dumped{out.text, outcome};
}

const DumpTextTable& TableOf(DumpEncoding encoding, bool ascii)
{
    static std::unique_ptr<DumpTextTable> tables[2][DUMP_ENCODING_COUNT];
    std::unique_ptr<DumpTextTable>& table = tables[ascii][encoding];
    if (!table) {
        table.reset(new DumpTextTable);
        if (ascii)
            BuildAsciiDumpTextTable(encoding, table.get());
        else
            EXPECT_TRUE(BuildDumpTextTable(encoding, table.get()));
    }
    return *table;
}

const char* const ENCODING_NAMES[DUMP_ENCODING_COUNT] = {"shift_jis", "euc-jp", "utf-8", "utf-16le", "utf-16be"};

// Each encoding's rendering in UTF-8 and in ASCII, coloured or not,
// squeezed or not, wide addresses or not: nothing a terminal acts on.
TEST(TerminalSafetyTest, RenderedViewsHoldNothingATerminalActsOn)
{
    const std::string& input = SweepInput();
    for (int e = 0; e < DUMP_ENCODING_COUNT; ++e) {
        for (bool ascii : {false, true}) {
            for (int variant = 0; variant < 3; ++variant) {
                const bool color = variant > 0, squeeze = variant != 1;
                SCOPED_TRACE(testing::Message() << ENCODING_NAMES[e] << (ascii ? ", ascii" : ", utf-8")
                                                << (color ? ", coloured" : "") << (squeeze ? ", squeezed" : ""));
                DumpTextTable* table = const_cast<DumpTextTable*>(&TableOf(static_cast<DumpEncoding>(e), ascii));
                const uint64_t displayOffset = color ? 0xFFFFFFFFFF000000 : 0;
                DumpView view;
                view.text = DUMP_TEXT_UTF8;
                view.table = table;
                view.squeeze = squeeze;
                view.displayOffset = displayOffset;
                view.color = color;
                view.secondThread = true;
                Dumped dump = DumpOf(input, view);
                EXPECT_EQ(FirstUnsafePlace(dump.text, ascii ? READ_ASCII : READ_UTF8), "");
                if (squeeze) {
                    EXPECT_NE(dump.text.find("\r\n*\r\n"), std::string::npos) << "nothing squeezed";
                }
            }
        }
    }
}

// Full lines through each writer this processor runs, the portable one and
// the vector variant, in every encoding's UTF-8 and ASCII rendering; the
// variant writes what the portable writer does.
TEST(TerminalSafetyTest, EveryWriterOfFullLinesIsSafe)
{
    const std::string& input = SweepInput();
    const size_t lineCount = input.size() / DUMP_LINE_BYTES - 1;
    std::vector<char> text(lineCount * DUMP_TEXT_LINE_MAX + DUMP_TEXT_SPARE);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(input.data());
    for (int e = 0; e < DUMP_ENCODING_COUNT; ++e) {
        for (bool ascii : {false, true}) {
            std::string portable;
            for (DumpCode code : {DUMP_CODE_PORTABLE, DUMP_CODE_VECTOR}) {
                if (!RunsHere(VECTOR_TEXT_LINES, code))
                    continue;
                SCOPED_TRACE(testing::Message() << VectorCodeName(VECTOR_TEXT_LINES, code) << ", " << ENCODING_NAMES[e]
                                                << (ascii ? ", ascii" : ", utf-8"));
                unsigned continued = 0;
                const size_t length = WriteTextDumpLines(text.data(), bytes, lineCount, 0, &continued,
                                                         TableOf(static_cast<DumpEncoding>(e), ascii), code);
                const std::string lines(text.data(), length);
                EXPECT_EQ(FirstUnsafePlace(lines, ascii ? READ_ASCII : READ_UTF8), "");
                if (code == DUMP_CODE_PORTABLE)
                    portable = lines;
                else
                    EXPECT_TRUE(lines == portable) << "the variant's lines differ from the portable writer's";
            }
        }
    }
}

// The guessed renderings in ASCII stay ASCII, or are the exact column where
// the exact one is asked for and the guess is Shift_JIS.
TEST(TerminalSafetyTest, GuessedAsciiRenderingsAreAscii)
{
    const std::string utf8Text = "Vellumet \xE3\x83\x80\xE3\x83\xB3\xE3\x83\x97: \xE3\x81\x93\xE3\x81\xAE\xE3\x81\x9F"
                                 "\xE3\x82\x81\xE3\x80\x81\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86"
                                 "\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x82\x82\xE3\x80\x8C\xE2\x91\xA0\xE3\x80\x8D"
                                 "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3\r\n";
    // "Vellumet ダンプ: このため、日本語のテキストも「①」ｱｲｳ"
    const std::string sjisText = "Vellumet \x83\x5F\x83\x93\x83\x76: \x82\xB1\x82\xCC\x82\xBD\x82\xDF\x81\x41"
                                 "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\x82\xE0"
                                 "\x81\x75\x87\x40\x81\x76\xB1\xB2\xB3\r\n";
    struct Case {
        DumpTextRendering text;
        std::string input;
        DumpEncoding encoding;
        bool exactExpected;
    } cases[] = {
        {DUMP_TEXT_GUESS_ASCII, utf8Text, DUMP_ENCODING_UTF8, false},
        {DUMP_TEXT_GUESS_ASCII, sjisText, DUMP_ENCODING_SHIFT_JIS, false},
        {DUMP_TEXT_GUESS_RAW_SJIS_OR_ASCII, utf8Text, DUMP_ENCODING_UTF8, false},
        {DUMP_TEXT_GUESS_RAW_SJIS_OR_ASCII, sjisText, DUMP_ENCODING_SHIFT_JIS, true},
    };
    std::unique_ptr<DumpTextTable> table(new DumpTextTable);
    for (const Case& c : cases) {
        for (bool color : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.text << " on " << ENCODING_NAMES[c.encoding]
                                            << (color ? ", coloured" : ""));
            std::string input;
            for (int i = 0; i < 200; ++i)
                input += c.input;
            DumpView view;
            view.text = c.text;
            view.table = table.get();
            view.squeeze = true;
            view.color = color;
            view.secondThread = true;
            Dumped dump = DumpOf(input, view);
            ASSERT_TRUE(dump.outcome.guessed);
            EXPECT_EQ(dump.outcome.guess.encoding, c.encoding);
            const Reading reading = c.exactExpected ? READ_SHIFT_JIS : READ_ASCII;
            EXPECT_EQ(FirstUnsafePlace(dump.text, reading), "");
            // The exact column shows the kanji as their bytes.
            EXPECT_EQ(dump.text.find("\x93\xFA\x96\x7B") != std::string::npos, c.exactExpected);
        }
    }
}

// The exact column reaches only a Shift_JIS terminal: there, read as
// Shift_JIS, it holds no control either, coloured or not.
TEST(TerminalSafetyTest, ExactColumnIsSafeOnAShiftJisTerminal)
{
    const std::string& input = SweepInput();
    for (bool color : {false, true}) {
        SCOPED_TRACE(color ? "coloured" : "plain");
        DumpView view;
        view.squeeze = true;
        view.color = color;
        view.secondThread = true;
        Dumped dump = DumpOf(input, view);
        EXPECT_EQ(FirstUnsafePlace(dump.text, READ_SHIFT_JIS), "");
    }
}

// The checker itself finds what it is there to find.
TEST(TerminalSafetyTest, CheckerFindsWhatATerminalActsOn)
{
    struct Case {
        std::string text;
        Reading reading;
        bool safe;
    } cases[] = {
        {"0x00\tAB CD\t\xE6\x97\xA5.\r\n", READ_UTF8, true},
        {"\x1b[95mA\x1b[0m\r\n", READ_UTF8, true},
        {"\x1b[2J", READ_UTF8, false},
        {"\x1b[9m", READ_UTF8, false},
        {"a\rb", READ_UTF8, false},
        {"a\nb", READ_UTF8, false},
        {"\x7F", READ_UTF8, false},
        {"\x07", READ_UTF8, false},
        {"\xC2\x9B", READ_UTF8, false},
        {"\x9B", READ_UTF8, false},
        {"\xE2\x80\xAE", READ_UTF8, false},
        {"\xE2\x81\xA6", READ_UTF8, false},
        {"\xE2\x80\x8B", READ_UTF8, false},
        {"\xEF\xBB\xBF", READ_UTF8, false},
        {"\xC3\xA9", READ_UTF8, true},
        {"\xC3\xA9", READ_ASCII, false},
        {"\x93\xFA\xB1", READ_SHIFT_JIS, true},
        {"\x80", READ_SHIFT_JIS, false},
        {"\x81\x0A", READ_SHIFT_JIS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(FirstUnsafePlace(c.text, c.reading).empty(), c.safe);
    }
}

// The ASCII rendering shows printable ASCII characters and a dot for each
// byte of anything else, by the encoding's forms and the rendering's rules:
// a character of several bytes is followed by a space for each byte beyond
// the first, a character cut by the line end is shown where it starts.
TEST(AsciiRenderingTest, ShowsAsciiAloneByTheRenderingsRules)
{
    struct Case {
        DumpEncoding encoding;
        std::string bytes;
        std::string column;
    } cases[] = {
        {DUMP_ENCODING_SHIFT_JIS, "AB\x82\xA0\xB1\\~\x1B\x7F\x81", "AB...\\~..."},
        {DUMP_ENCODING_SHIFT_JIS, "\x81\x40@", "..@"},
        {DUMP_ENCODING_EUC_JP, "A\xA4\xA2\x8E\xB1\x8F\xB0\xA1z", "A.......z"},
        {DUMP_ENCODING_UTF8, "e\xC3\xA9\xE6\x97\xA5\xE2\x80\xAE\xC2\x9B!", "e..........!"},
        {DUMP_ENCODING_UTF16LE, std::string("A\0\x42\x30\x1B\0z\0", 8), "A ....z "},
        {DUMP_ENCODING_UTF16BE, std::string("\0A\xD8\x3D\xDE\x00\0z", 8), "A ....z "},
        // A surrogate pair cut by the line end: dots for its bytes there.
        {DUMP_ENCODING_UTF16LE, std::string("a\0a\0a\0a\0a\0a\0a\0\x3D\xD8\x00\xDE", 18), "a a a a a a a ..\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << ENCODING_NAMES[c.encoding] << " " << testing::PrintToString(c.bytes));
        DumpTextTable* table = const_cast<DumpTextTable*>(&TableOf(c.encoding, true));
        DumpView view;
        view.text = DUMP_TEXT_UTF8;
        view.table = table;
        Dumped dump = DumpOf(c.bytes, view);
        const size_t firstLine = dump.text.find("\r\n") + 2;
        const size_t column = firstLine + DUMP_RENDERED_TEXT_COLUMN;
        EXPECT_EQ(dump.text.substr(column, c.column.size()), c.column) << dump.text;
    }
}

} // namespace
