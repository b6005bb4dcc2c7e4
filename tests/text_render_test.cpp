// The text column rendered in UTF-8 from every encoding (text/text_renderer.h
// through stream/range_dump.h), against the plain model of text_model.h:
// hand-written golden lines that pin the rules in bytes, every byte and
// pair, random bytes and text cut at every place, and real Japanese files;
// and the guess of an encoding (text/encoding_guess.h). POSIX: the model
// and the conversions of the real files use iconv.
#include <gtest/gtest.h>

#include <glob.h>
#include <iconv.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "dump/text/encoding_guess.h"
#include "memory_io.h"
#include "dump/stream/range_dump.h"
#include "text_model.h"
#include "dump/text/text_renderer.h"
#include "vector_report.h"

namespace {

const DumpEncoding ENCODINGS[] = {DUMP_ENCODING_SHIFT_JIS, DUMP_ENCODING_EUC_JP, DUMP_ENCODING_UTF8,
                                  DUMP_ENCODING_UTF16LE, DUMP_ENCODING_UTF16BE};

// iconv's names of the encodings, for converting the real files.
const char* IconvName(DumpEncoding encoding)
{
    static const char* const NAMES[DUMP_ENCODING_COUNT] = {"CP932", "EUC-JP", "UTF-8", "UTF-16LE", "UTF-16BE"};
    return NAMES[encoding];
}

DumpTextTable& Table(DumpEncoding encoding)
{
    static DumpTextTable* tables[DUMP_ENCODING_COUNT];
    if (!tables[encoding]) {
        tables[encoding] = new DumpTextTable;
        EXPECT_TRUE(BuildDumpTextTable(encoding, tables[encoding])) << DumpEncodingName(encoding);
    }
    return *tables[encoding];
}

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

std::string Utf16(const char* ascii, bool bigEndian)
{
    std::string s;
    for (const char* p = ascii; *p; ++p)
        s += bigEndian ? std::string(1, '\0') + *p : std::string(1, *p) + '\0';
    return s;
}

// The dump of [start, end) of input in memory, its text rendered as asked.
std::string Dump(const std::string& input, uint64_t start, uint64_t end, DumpTextRendering text,
                 DumpEncoding encoding = DUMP_ENCODING_SHIFT_JIS, DumpBytesOutcome* outcome = nullptr)
{
    static DumpTextTable* guessTable = new DumpTextTable;
    MemoryInput in;
    in.bytes = input;
    MemoryOutput out;
    DumpSource source = MemoryDumpSource(&in);
    DumpSink sink = MemoryDumpSink(&out);
    DumpTextTable* table = text == DUMP_TEXT_UTF8 ? &Table(encoding) : guessTable;
    DumpView view;
    view.text = text;
    view.table = table;
    DumpBytesOutcome result = WriteDumpBytes(&sink, &source, start, end, view);
    EXPECT_EQ(result.result.error, DUMP_OK);
    if (outcome)
        *outcome = result;
    return out.text;
}

std::string Rendered(DumpEncoding encoding, const std::string& input, uint64_t start = 0, uint64_t end = UINT64_MAX)
{
    return Dump(input, start, end, DUMP_TEXT_UTF8, encoding);
}

std::vector<std::string> SplitLines(const std::string& dump)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < dump.size()) {
        size_t lf = dump.find('\n', at);
        lf = lf == std::string::npos ? dump.size() : lf + 1;
        lines.push_back(dump.substr(at, lf - at));
        at = lf;
    }
    return lines;
}

// The two dumps line by line, so that a failure shows the lines (their hex
// column has the bytes); at most a few failures per call.
void ExpectSameLines(const std::string& rendered, const std::string& expected)
{
    const std::vector<std::string> got = SplitLines(rendered);
    const std::vector<std::string> want = SplitLines(expected);
    EXPECT_EQ(got.size(), want.size());
    int failures = 0;
    for (size_t i = 0; i < got.size() && i < want.size() && failures < 4; ++i) {
        EXPECT_EQ(got[i], want[i]) << "line " << i;
        failures += got[i] != want[i];
    }
}

// The engine's dump of [start, end) against the model's.
void ExpectAsModel(DumpEncoding encoding, const std::string& input, uint64_t start = 0, uint64_t end = UINT64_MAX)
{
    ExpectSameLines(Rendered(encoding, input, start, end), ModelRenderedDump(input, start, end, encoding));
}

// The text columns of the rendered dump of input, '|' between lines.
std::string TextColumns(const std::string& dump)
{
    std::string texts;
    const std::vector<std::string> lines = SplitLines(dump);
    for (size_t i = 1; i < lines.size(); ++i) {
        if (i > 1)
            texts += '|';
        texts += lines[i].substr(DUMP_RENDERED_TEXT_COLUMN, lines[i].size() - DUMP_RENDERED_TEXT_COLUMN - 2);
    }
    return texts;
}

// iconv of text from one encoding to another; false when a character
// does not convert.
bool Convert(const std::string& text, const char* from, const char* to, std::string* converted)
{
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    std::vector<char> in(text.begin(), text.end());
    std::vector<char> out(text.size() * 4 + 16);
    char* inAt = in.data();
    char* outAt = out.data();
    size_t inLeft = in.size();
    size_t outLeft = out.size();
    bool ok = iconv(converter, &inAt, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(converter);
    converted->assign(out.data(), out.size() - outLeft);
    return ok;
}

std::string Encode(DumpEncoding encoding, const std::string& utf8)
{
    std::string converted;
    EXPECT_TRUE(Convert(utf8, "UTF-8", IconvName(encoding), &converted)) << DumpEncodingName(encoding);
    return converted;
}

// ---- The rules in bytes ----------------------------------------------------

const std::string A15 = std::string(15, 'a');
const std::string A7_UTF16LE = Utf16("aaaaaaa", false);

// Golden text columns, written by hand from the rules, for the engine and
// the model alike.
TEST(TextRenderGoldenTest, ShowsWhatTheRulesSay)
{
    struct Case {
        DumpEncoding encoding;
        std::string input;
        const char* texts;  // the text columns, '|' between lines
    } cases[] = {
        // A character, then a space for each byte beyond its width.
        {DUMP_ENCODING_UTF8, "\xE6\x97\xA5", "\u65E5 "},
        {DUMP_ENCODING_UTF8, "a\xC3\xA9z", "a\u00E9 z"},
        {DUMP_ENCODING_UTF8, "\xF0\x9F\x98\x80", "\U0001F600  "},
        {DUMP_ENCODING_UTF16LE, Utf16("A", false), "A "},
        {DUMP_ENCODING_UTF16BE, Utf16("A", true), "A "},
        {DUMP_ENCODING_UTF16LE, Bytes({0x3D, 0xD8, 0x00, 0xDE}), "\U0001F600  "},
        {DUMP_ENCODING_UTF16BE, Bytes({0xD8, 0x3D, 0xDE, 0x00}), "\U0001F600  "},
        {DUMP_ENCODING_EUC_JP, Bytes({0x8E, 0xB1}), "\uFF71 "},
        {DUMP_ENCODING_EUC_JP, Bytes({0xA4, 0xA2, 'A'}), "\u3042A"},
        {DUMP_ENCODING_EUC_JP, Bytes({0x8F, 0xB0, 0xA1}), "\u4E02 "},
        {DUMP_ENCODING_SHIFT_JIS, Bytes({0x82, 0xA0, 0xB1, 0x5C, 0x7E}), "\u3042\uFF71\\~"},
        {DUMP_ENCODING_SHIFT_JIS, Bytes({0x83, 0xBF, 0x87, 0x40, 0x84, 0x9F}), "\u03B1 \u2460 \u2500 "},
        // Dots: controls, format characters, combining and zero-width marks,
        // private use, unassigned codes, lone surrogates; a well-formed form
        // whole, a byte that begins none alone.
        {DUMP_ENCODING_UTF8, "\x01\x7F\t", "..."},
        {DUMP_ENCODING_UTF8, "\xC2\x85\xC2\xADx", "....x"},
        {DUMP_ENCODING_UTF8, "\xEF\xBB\xBF" "a", "...a"},
        {DUMP_ENCODING_UTF8, "e\xCC\x81\xE2\x80\x8B", "e....."},
        {DUMP_ENCODING_UTF8, "\xEE\x80\x80\xF3\xB0\x80\x80", "......."},
        {DUMP_ENCODING_UTF8, "\xC0\x80" "a\xE0\x80\x80" "b", "..a...b"},
        {DUMP_ENCODING_UTF8, "\xED\xA0\x80\xF4\x90\x80\x80", "......."},
        {DUMP_ENCODING_UTF8, "\xE6\x97" "a\x80\xFF", "..a.."},
        {DUMP_ENCODING_UTF16LE, Bytes({0xFF, 0xFE, 0xAD, 0x00}), "...."},
        {DUMP_ENCODING_UTF16LE, Bytes({0x00, 0xD8, 'A', 0x00, 0x00, 0xDC, 'B', 0x00}), "..A ..B "},
        {DUMP_ENCODING_UTF16BE, Bytes({0xD8, 0x00, 0x00, 'A', 0xDC, 0x00, 0x00, 'B'}), "..A ..B "},
        {DUMP_ENCODING_UTF16LE, Bytes({0x00, 0xE0, 0x01, 0x00}), "...."},
        {DUMP_ENCODING_SHIFT_JIS, Bytes({0x81, 0x20, 0x85, 0x40, 0xF0, 0x40}), "......"},
        {DUMP_ENCODING_SHIFT_JIS, Bytes({0x80, 0xA0, 0xA1, 0xFD, 0x01}), "..\uFF61.."},
        {DUMP_ENCODING_EUC_JP, Bytes({0x8E, 0xE0, 'A', 0x80, 0xA0, 0xFF}), "..A..."},
        {DUMP_ENCODING_EUC_JP, Bytes({0x8F, 0xA1, 0xA1, 0x8F, 0xB0, 'A'}), ".....A"},
        // The dump ends inside a form: a dot for each byte.
        {DUMP_ENCODING_UTF8, "A\xE6\x97", "A.."},
        {DUMP_ENCODING_SHIFT_JIS, "A\x82", "A."},
        {DUMP_ENCODING_EUC_JP, Bytes({0x8F, 0xB0}), ".."},
        {DUMP_ENCODING_UTF16LE, Bytes({'A', 0, 0x3D, 0xD8, 0x00}), "A ..."},
        {DUMP_ENCODING_UTF16BE, Bytes({0, 'A', 0}), "A ."},
        // A character the line end cuts: whole where it starts, spaces for
        // its bytes on the next line.
        {DUMP_ENCODING_UTF8, A15 + "\xE6\x97\xA5" "b", "aaaaaaaaaaaaaaa\u65E5|  b"},
        {DUMP_ENCODING_UTF8, std::string(14, 'a') + "\xE6\x97\xA5" "b", "aaaaaaaaaaaaaa\u65E5| b"},
        {DUMP_ENCODING_UTF8, std::string(13, 'a') + "\xF0\x9F\x98\x80" "b", "aaaaaaaaaaaaa\U0001F600 | b"},
        {DUMP_ENCODING_SHIFT_JIS, A15 + "\x82\xA0" "b", "aaaaaaaaaaaaaaa\u3042| b"},
        {DUMP_ENCODING_SHIFT_JIS, A15 + "\x83\xBF" "b", "aaaaaaaaaaaaaaa\u03B1| b"},
        {DUMP_ENCODING_EUC_JP, std::string(14, 'a') + "\x8F\xB0\xA1" "b", "aaaaaaaaaaaaaa\u4E02| b"},
        {DUMP_ENCODING_UTF16LE, A7_UTF16LE + Bytes({0x3D, 0xD8, 0x00, 0xDE, 'b', 0}),
         "a a a a a a a \U0001F600|  b "},
        // A form the line end cuts that is not shown: dots on its line; the
        // next line is read from its first byte.
        {DUMP_ENCODING_UTF8, A15 + "\xEF\xBB\xBF" "b", "aaaaaaaaaaaaaaa.|..b"},
        {DUMP_ENCODING_UTF8, A15 + "\xE6\x97" "\xE6\x97\xA5", "aaaaaaaaaaaaaaa.|.\u65E5 "},
        {DUMP_ENCODING_SHIFT_JIS, A15 + "\x81\x41\x42", "aaaaaaaaaaaaaaa\u3001| B"},
        {DUMP_ENCODING_SHIFT_JIS, A15 + "\x85\x41\x42", "aaaaaaaaaaaaaaa.|AB"},
        {DUMP_ENCODING_UTF16LE, A7_UTF16LE + Bytes({0xBF, 0xDB, 0xFD, 0xDF, 'b', 0}), "a a a a a a a ..|..b "},
        // The line end cuts a form, and the dump ends after the line: dots.
        {DUMP_ENCODING_UTF8, A15 + "\xE6\x97", "aaaaaaaaaaaaaaa.|."},
        {DUMP_ENCODING_SHIFT_JIS, A15 + "\x82", "aaaaaaaaaaaaaaa."},
        {DUMP_ENCODING_UTF16LE, A7_UTF16LE + Bytes({0x3D, 0xD8}), "a a a a a a a .."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << DumpEncodingName(c.encoding) << " " << testing::PrintToString(c.input));
        EXPECT_EQ(TextColumns(Rendered(c.encoding, c.input)), c.texts);
        EXPECT_EQ(TextColumns(ModelRenderedDump(c.input, 0, UINT64_MAX, c.encoding)), c.texts);
    }
}

// ---- Every byte and pair ------------------------------------------------------

std::string AllPairs()
{
    std::string pairs;
    for (int first = 0; first < 256; ++first)
        for (int second = 0; second < 256; ++second)
            pairs += Bytes({first, second});
    return pairs;
}

class TextRenderTest : public testing::TestWithParam<DumpEncoding> {};

// The 65,536 pairs in a row, from an even place and from an odd one: every
// pair of bytes at every place of a line, read on by what follows.
TEST_P(TextRenderTest, RendersAllPairsInARowAsTheModel)
{
    const std::string pairs = AllPairs();
    ExpectAsModel(GetParam(), pairs);
    ExpectAsModel(GetParam(), "a" + pairs);
}

// Each byte and each pair alone, at the start and at the end of a line with
// the dump ending after them: the bytes after them in memory are never read
// as part of a form.
TEST_P(TextRenderTest, RendersEachPairBeforeTheDumpsEndAsTheModel)
{
    const DumpEncoding encoding = GetParam();
    const DumpTextTable& table = Table(encoding);
    int failures = 0;
    for (int first = 0; first < 256 && failures < 10; ++first) {
        for (int second = -1; second < 256 && failures < 10; ++second) {
            for (size_t place : {size_t(0), DUMP_LINE_BYTES - 2}) {
                const size_t count = place + (second < 0 ? 1 : 2);
                // Bytes after the dump that would complete most forms.
                unsigned char bytes[DUMP_TEXT_BYTES_READABLE + DUMP_LINE_BYTES];
                memset(bytes, 'a', place);
                memset(bytes + place, 0xA1, sizeof bytes - place);
                bytes[place] = static_cast<unsigned char>(first);
                if (second >= 0)
                    bytes[place + 1] = static_cast<unsigned char>(second);
                char exact[DUMP_LINE_MAX];
                WriteDumpLine(exact, bytes, count, 0);
                char line[DUMP_TEXT_LINE_MAX + DUMP_TEXT_SPARE];
                unsigned continued = 0;
                const size_t length = WriteTextDumpLine(line, exact, bytes, count, 0, &continued, table);
                const std::string text(line + DUMP_RENDERED_TEXT_COLUMN, length - DUMP_RENDERED_TEXT_COLUMN - 2);
                const std::string expected = ModelTextLines(encoding, bytes, count)[0];
                if (text != expected || continued != 0) {
                    ++failures;
                    ADD_FAILURE() << std::hex << "bytes " << first << " " << second << " at " << place << ": "
                                  << testing::PrintToString(text) << ", the model "
                                  << testing::PrintToString(expected) << ", continued " << continued;
                }
            }
        }
    }
}

// ---- Random bytes and text ------------------------------------------------------

// Random text in the encoding: characters of every kind the rules tell
// apart (of one and two columns, of every length, hidden ones), with a raw
// byte here and there.
std::string RandomText(DumpEncoding encoding, size_t characters, unsigned seed)
{
    struct Range {
        uint32_t first;
        uint32_t last;
    } const RANGES[] = {
        {0x20, 0x7E},     {0x00, 0x1F},     {0x80, 0xFF},     {0x391, 0x3C9},   {0x300, 0x36F},
        {0x2000, 0x206F}, {0x2460, 0x2473}, {0x2500, 0x257F}, {0x3000, 0x30FF}, {0x4E00, 0x9FFF},
        {0xE000, 0xE0FF}, {0xFEFF, 0xFEFF}, {0xFF61, 0xFF9F}, {0x1F300, 0x1F6FF}, {0xF0000, 0xF00FF},
    };
    std::mt19937 random(seed);
    std::string text;
    while (characters-- > 0) {
        if (random() % 16 == 0) {
            text += static_cast<char>(random());
            continue;
        }
        const Range& range = RANGES[random() % (sizeof RANGES / sizeof RANGES[0])];
        const uint32_t c = range.first + random() % (range.last - range.first + 1);
        const std::string utf32 = Bytes({int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16), 0});
        std::string encoded;
        if (Convert(utf32, "UTF-32LE", IconvName(encoding), &encoded))
            text += encoded;
    }
    return text;
}

// Random bytes and random text, from starts in their first lines to every
// end in their first lines, and long enough for the engine's batches of
// lines and more than one read block.
TEST_P(TextRenderTest, RendersRandomInputsFromEveryStartToEveryEndAsTheModel)
{
    const DumpEncoding encoding = GetParam();
    for (unsigned seed = 1; seed <= 4; ++seed) {
        for (const std::string& input : {RandomBytes(100, seed), RandomText(encoding, 40, seed)}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << testing::PrintToString(input));
            // The dump begins at the start's line: starts in three lines.
            for (uint64_t start : {0, 7, 16, 21, 32})
                for (uint64_t end = start; end <= input.size() && end < 72; ++end)
                    ExpectAsModel(encoding, input, start, end);
        }
    }
    // Past the first read block, and in the batches of full lines.
    for (unsigned seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE(testing::Message() << "long input, seed " << seed);
        ExpectAsModel(encoding, RandomBytes(DUMP_READ_BLOCK_SIZE + 5000, seed));
        std::string text;
        while (text.size() <= DUMP_READ_BLOCK_SIZE + 1001)
            text += RandomText(encoding, 10000, seed + static_cast<unsigned>(text.size()));
        ExpectAsModel(encoding, text);
        ExpectAsModel(encoding, text, 5, text.size() - 3);
        ExpectAsModel(encoding, text, 65536 + 7, DUMP_READ_BLOCK_SIZE + 1001);
    }
}

// A character of each length, shown or not, at every place of a line, the
// dump going on after it or ending after its line or anywhere inside it.
TEST_P(TextRenderTest, RendersFormsCutAtEveryPlaceAsTheModel)
{
    const DumpEncoding encoding = GetParam();
    const char* const CHARACTERS[] = {
        "A", "\u00E9", "\u03B1", "\u2460", "\u3042", "\u4E02", "\uFF71", "\U0001F600", "\u00AD", "\uFEFF",
        "\u0301", "\uE000", "\U000F0000", "\t",
    };
    for (const char* utf8 : CHARACTERS) {
        std::string character;
        if (!Convert(utf8, "UTF-8", IconvName(encoding), &character))
            continue;
        for (size_t place = 0; place < 2 * DUMP_LINE_BYTES; ++place) {
            const std::string input = std::string(place, 'a') + character + RandomText(encoding, 20, 3);
            SCOPED_TRACE(testing::Message() << testing::PrintToString(input));
            ExpectAsModel(encoding, input);
            ExpectAsModel(encoding, input, 0, DumpLinesBelow(place + 1));
            for (size_t end = place + 1; end < place + character.size(); ++end)
                ExpectAsModel(encoding, input, 0, end);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, TextRenderTest, testing::ValuesIn(ENCODINGS),
                         [](const testing::TestParamInfo<DumpEncoding>& info) {
                             std::string name = DumpEncodingName(info.param);
                             std::string id;
                             for (char c : name)
                                 if (isalnum(static_cast<unsigned char>(c)))
                                     id += c;
                             return id;
                         });

// ---- Real Japanese files ----------------------------------------------------------

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The path of a file installed by scripts/setup, "" (and a failure naming
// the package) when it is missing.
std::string InstalledFile(const char* pattern, const char* package)
{
    glob_t found;
    std::string path;
    if (glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0)
        path = found.gl_pathv[found.gl_pathc - 1];
    globfree(&found);
    if (path.empty())
        ADD_FAILURE() << pattern << " is missing: install the package " << package << " (scripts/setup)";
    return path;
}

// One real text in one encoding.
struct RealText {
    std::string name;
    DumpEncoding encoding;
    std::string bytes;
};

// The tutor and the codec samples, each in the encodings it comes in and in
// those iconv converts its UTF-8 to.
const std::vector<RealText>& RealTexts()
{
    static std::vector<RealText>* texts = [] {
        auto* all = new std::vector<RealText>;
        struct Source {
            const char* name;
            const char* package;
            const char* utf8Pattern;
            const char* sjisPattern;
            const char* eucPattern;
        } const SOURCES[] = {
            {"tutor", "vim-runtime", "/usr/share/vim/vim*/tutor/tutor.ja.utf-8", "/usr/share/vim/vim*/tutor/tutor.ja.sjis",
             "/usr/share/vim/vim*/tutor/tutor.ja.euc"},
            {"shift_jis sample", "libpython3.11-testsuite", "/usr/lib/python3*/test/cjkencodings/shift_jis-utf8.txt",
             "/usr/lib/python3*/test/cjkencodings/shift_jis.txt", nullptr},
            {"euc_jp sample", "libpython3.11-testsuite", "/usr/lib/python3*/test/cjkencodings/euc_jp-utf8.txt",
             nullptr, "/usr/lib/python3*/test/cjkencodings/euc_jp.txt"},
        };
        for (const Source& source : SOURCES) {
            const std::string utf8Path = InstalledFile(source.utf8Pattern, source.package);
            if (utf8Path.empty())
                continue;
            const std::string utf8 = ReadWholeFile(utf8Path);
            for (DumpEncoding encoding : ENCODINGS) {
                const char* pattern = encoding == DUMP_ENCODING_SHIFT_JIS ? source.sjisPattern
                                    : encoding == DUMP_ENCODING_EUC_JP    ? source.eucPattern
                                                                          : nullptr;
                const std::string path = pattern ? InstalledFile(pattern, source.package) : "";
                if (!path.empty())
                    all->push_back(RealText{source.name, encoding, ReadWholeFile(path)});
                else if (!pattern)
                    all->push_back(RealText{source.name, encoding, Encode(encoding, utf8)});
            }
        }
        return all;
    }();
    return *texts;
}

// Each real text in each encoding, from several starts, as the model
// renders it.
TEST(TextRenderRealTextTest, RendersJapaneseTextsAsTheModel)
{
    ASSERT_EQ(RealTexts().size(), 15u);
    for (const RealText& text : RealTexts()) {
        SCOPED_TRACE(text.name + " in " + DumpEncodingName(text.encoding));
        for (uint64_t start : {0, 1, 7, 15, 17, 1000})
            ExpectAsModel(text.encoding, text.bytes, start);
    }
}

// The guessed rendering of each real text is that of its encoding; the
// guess with the exact text for Shift_JIS gives the bytes of the exact dump.
TEST(TextRenderRealTextTest, GuessedRenderingIsThatOfTheTextsEncoding)
{
    for (const RealText& text : RealTexts()) {
        SCOPED_TRACE(text.name + " in " + DumpEncodingName(text.encoding));
        DumpBytesOutcome outcome;
        const std::string guessed = Dump(text.bytes, 0, UINT64_MAX, DUMP_TEXT_GUESS_UTF8, DUMP_ENCODING_SHIFT_JIS, &outcome);
        EXPECT_TRUE(outcome.guessed);
        EXPECT_EQ(outcome.guess.encoding, text.encoding);
        ExpectSameLines(guessed, ModelRenderedDump(text.bytes, 0, UINT64_MAX, text.encoding));
        const std::string raw = Dump(text.bytes, 0, UINT64_MAX, DUMP_TEXT_GUESS_RAW_SJIS);
        if (text.encoding == DUMP_ENCODING_SHIFT_JIS)
            EXPECT_TRUE(raw == Dump(text.bytes, 0, UINT64_MAX, DUMP_TEXT_SJIS)) << "not the exact dump";
        else
            EXPECT_TRUE(raw == guessed) << "not the rendered dump";
    }
}

// ---- The writers of full lines ----------------------------------------------------

// input's full lines from start on, but for the bytes the last form may
// read after them, with code: the text, and the continued after each batch.
std::string WrittenLines(const std::string& input, size_t start, const DumpTextTable& table, DumpCode code)
{
    const size_t lines = (input.size() - start - (TEXT_FORM_MAX - 1)) / DUMP_LINE_BYTES;
    std::vector<unsigned char> bytes(input.begin() + static_cast<std::ptrdiff_t>(start), input.end());
    std::string text(lines * DUMP_TEXT_LINE_MAX + DUMP_TEXT_SPARE, '\0');
    std::string continuedAfter;
    unsigned continued = 0;
    size_t length = 0;
    // Batches of odd sizes, so that a character cut between two calls is
    // carried too.
    for (size_t line = 0, batch = 1; line < lines; line += batch, batch = batch * 2 + 1) {
        const size_t count = batch < lines - line ? batch : lines - line;
        length += WriteTextDumpLines(&text[length], bytes.data() + line * DUMP_LINE_BYTES, count,
                                     static_cast<uint32_t>(line * DUMP_LINE_BYTES), &continued, table, code);
        continuedAfter += static_cast<char>('0' + continued);
    }
    text.resize(length);
    return continuedAfter + "\n" + text;
}

// Each code of the writer of full lines writes the portable writer's bytes,
// its lines starting at every place of the inputs' characters: every pair,
// random bytes and text, the real texts, the characters of every kind
// after every number of bytes.
TEST(TextLinesWriterTest, EveryCodeWritesThePortableBytes)
{
    for (DumpEncoding encoding : ENCODINGS) {
        std::vector<std::string> inputs = {AllPairs(), RandomBytes(1 << 16, 5), RandomText(encoding, 20000, 5)};
        for (const RealText& real : RealTexts())
            if (real.encoding == encoding)
                inputs.push_back(real.bytes);
        std::string kinds;
        for (const char* utf8 : {"A", "\u00E9", "\u0080", "\u3042", "\uFF71", "\u2460", "\U0001F600",
                                 "\U00010000", "\uFEFF", "\u0301", "\uE000", "\U000F0000", "\uFFFF"}) {
            std::string character;
            if (Convert(utf8, "UTF-8", IconvName(encoding), &character))
                for (size_t before = 0; before < 2 * DUMP_LINE_BYTES; ++before)
                    kinds += std::string(before, 'a') + character;
        }
        inputs.push_back(kinds);
        for (int c = 0; c < DUMP_CODE_COUNT; ++c) {
            const DumpCode code = static_cast<DumpCode>(c);
            if (!RunsHere(VECTOR_TEXT_LINES, code))
                continue;
            for (size_t i = 0; i < inputs.size(); ++i) {
                for (size_t start = 0; start < DUMP_LINE_BYTES; ++start) {
                    SCOPED_TRACE(testing::Message() << DumpEncodingName(encoding) << ", " << VectorCodeName(VECTOR_TEXT_LINES, code)
                                                    << ", input " << i << " from " << start);
                    ExpectSameLines(WrittenLines(inputs[i], start, Table(encoding), code),
                                    WrittenLines(inputs[i], start, Table(encoding), DUMP_CODE_PORTABLE));
                }
            }
        }
    }
}

// ---- The guess ------------------------------------------------------------------------

// GuessDumpEncoding on the first bytes of input (at most the sample), the
// input going on after them when it is longer.
EncodingGuess Guess(const std::string& input, bool goesOn = false)
{
    static DumpTextTable* scratch = new DumpTextTable;
    const size_t size = input.size() < ENCODING_GUESS_SAMPLE ? input.size() : ENCODING_GUESS_SAMPLE;
    std::vector<unsigned char> sample(input.begin(), input.begin() + size);
    sample.resize(size + TEXT_FORM_MAX, 0xA1);
    return GuessDumpEncoding(sample.data(), size, false, goesOn || input.size() > size, scratch);
}

// Each real text is recognised in each encoding, UTF-16 with and without a
// byte order mark, and the model agrees.
TEST(EncodingGuessTest, RecognisesEachRealText)
{
    for (const RealText& text : RealTexts()) {
        SCOPED_TRACE(text.name + " in " + DumpEncodingName(text.encoding));
        const EncodingGuess guess = Guess(text.bytes);
        EXPECT_EQ(guess.encoding, text.encoding);
        EXPECT_EQ(guess.reason, ENCODING_BY_CHARACTERS);
        EXPECT_GT(guess.characters, 0u);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.bytes.data());
        const size_t size = text.bytes.size() < ENCODING_GUESS_SAMPLE ? text.bytes.size() : ENCODING_GUESS_SAMPLE;
        EXPECT_EQ(ModelGuessEncoding(bytes, size, text.bytes.size() > size), text.encoding);
        const char* mark = text.encoding == DUMP_ENCODING_UTF16LE   ? "\xFF\xFE"
                         : text.encoding == DUMP_ENCODING_UTF16BE ? "\xFE\xFF"
                         : text.encoding == DUMP_ENCODING_UTF8    ? "\xEF\xBB\xBF"
                                                                  : nullptr;
        if (mark) {
            const EncodingGuess marked = Guess(mark + text.bytes);
            EXPECT_EQ(marked.encoding, text.encoding);
            EXPECT_EQ(marked.reason, ENCODING_BY_BYTE_ORDER_MARK);
        }
    }
}

// A dump that starts inside the input may start inside a character: the
// bytes of it that the sample holds are not held against the encoding.
TEST(EncodingGuessTest, RecognisesEachRealTextFromInsideACharacter)
{
    static DumpTextTable* scratch = new DumpTextTable;
    for (const RealText& text : RealTexts()) {
        // Lines a third of the way in, where one of them starts inside a
        // character in every encoding with characters of several bytes.
        for (size_t line = 0; line < 6; ++line) {
            const size_t from = DumpLineStart(text.bytes.size() / 3) + line * DUMP_LINE_BYTES;
            SCOPED_TRACE(text.name + " in " + DumpEncodingName(text.encoding) + " from "
                         + std::to_string(from));
            const std::string rest = text.bytes.substr(from);
            const size_t size = rest.size() < ENCODING_GUESS_SAMPLE ? rest.size() : ENCODING_GUESS_SAMPLE;
            std::vector<unsigned char> sample(rest.begin(), rest.begin() + size);
            sample.resize(size + TEXT_FORM_MAX, 0xA1);
            EXPECT_EQ(GuessDumpEncoding(sample.data(), size, true, rest.size() > size, scratch).encoding,
                      text.encoding);
        }
    }
}

// Short and made-up inputs, by the engine and by the model.
TEST(EncodingGuessTest, DecidesByMarkThenByCharactersThenShiftJis)
{
    // U+00E0 (no EUC-JP, no Shift_JIS), U+0627 at an even and at an odd
    // place (a lone surrogate in UTF-16BE and in UTF-16LE), then a's.
    const std::string utf8Prefix = "\xC3\xA0\xD8\xA7x\xD8\xA7";
    const std::string utf8Cut = utf8Prefix + std::string(ENCODING_GUESS_SAMPLE - 1 - utf8Prefix.size(), 'a')
                              + "\xE6\x97\xA5";
    // U+00E0, then daggers; read big-endian, E0 00 is private use.
    const std::string utf16Cut = std::string("\xE0\x00", 2) + std::string(ENCODING_GUESS_SAMPLE - 4, ' ')
                               + std::string("\x3D\xD8\x00\xDE", 4);
    struct Case {
        const char* name;
        std::string input;
        DumpEncoding encoding;
        EncodingGuessReason reason;
    } cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF", DUMP_ENCODING_UTF8, ENCODING_BY_BYTE_ORDER_MARK},
        {"UTF-16LE mark", "\xFF\xFE", DUMP_ENCODING_UTF16LE, ENCODING_BY_BYTE_ORDER_MARK},
        {"UTF-16BE mark", "\xFE\xFF", DUMP_ENCODING_UTF16BE, ENCODING_BY_BYTE_ORDER_MARK},
        {"UTF-16LE mark before Shift_JIS", "\xFF\xFE\x82\xA0", DUMP_ENCODING_UTF16LE, ENCODING_BY_BYTE_ORDER_MARK},
        {"half a mark", "\xFE", DUMP_ENCODING_SHIFT_JIS, ENCODING_BY_DEFAULT},
        {"empty", "", DUMP_ENCODING_SHIFT_JIS, ENCODING_BY_SINGLE_BYTES},
        {"ASCII ties", "Plain text,\r\n\twith TAB, CR and LF.\n", DUMP_ENCODING_SHIFT_JIS, ENCODING_BY_SINGLE_BYTES},
        {"hi", "hi\n", DUMP_ENCODING_SHIFT_JIS, ENCODING_BY_SINGLE_BYTES},
        {"binary", RandomBytes(4096, 9), DUMP_ENCODING_SHIFT_JIS, ENCODING_BY_DEFAULT},
        {"a control", "text\x01", DUMP_ENCODING_SHIFT_JIS, ENCODING_BY_DEFAULT},
        // Shift_JIS reads あい in UTF-8 as three characters, a kanji among
        // them: more characters, fewer kana.
        {"UTF-8 over Shift_JIS pairs of its bytes", "\xE3\x81\x82\xE3\x81\x84", DUMP_ENCODING_UTF8,
         ENCODING_BY_CHARACTERS},
        {"a byte alone is no LF in UTF-16", "voil\xC3\xA0\n", DUMP_ENCODING_UTF8, ENCODING_BY_CHARACTERS},
        {"EUC-JP", "\xA4\xA2\xA4\xA4\n", DUMP_ENCODING_EUC_JP, ENCODING_BY_CHARACTERS},
        {"Shift_JIS", "\x82\xA0\x82\xA2\n", DUMP_ENCODING_SHIFT_JIS, ENCODING_BY_CHARACTERS},
        {"UTF-16LE", Utf16("text\r\n", false), DUMP_ENCODING_UTF16LE, ENCODING_BY_CHARACTERS},
        {"UTF-16BE", Utf16("text\r\n", true), DUMP_ENCODING_UTF16BE, ENCODING_BY_CHARACTERS},
        // A character cut by the sample's end counts against an encoding
        // only when the input ends there.
        {"UTF-8 cut, going on", utf8Cut, DUMP_ENCODING_UTF8, ENCODING_BY_CHARACTERS},
        {"UTF-8 cut, ending", utf8Cut.substr(0, ENCODING_GUESS_SAMPLE), DUMP_ENCODING_SHIFT_JIS, ENCODING_BY_DEFAULT},
        {"UTF-16LE cut, going on", utf16Cut, DUMP_ENCODING_UTF16LE, ENCODING_BY_CHARACTERS},
        {"UTF-16LE cut, ending", utf16Cut.substr(0, ENCODING_GUESS_SAMPLE), DUMP_ENCODING_SHIFT_JIS,
         ENCODING_BY_DEFAULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodingGuess guess = Guess(c.input);
        EXPECT_EQ(guess.encoding, c.encoding);
        EXPECT_EQ(guess.reason, c.reason);
        const size_t size = c.input.size() < ENCODING_GUESS_SAMPLE ? c.input.size() : ENCODING_GUESS_SAMPLE;
        EXPECT_EQ(ModelGuessEncoding(reinterpret_cast<const unsigned char*>(c.input.data()), size, c.input.size() > size),
                  c.encoding);
    }
}

// Whether the guess read sample[0..size) as encoding, or as one that
// shows the same text there.
::testing::AssertionResult ReadsAs(DumpEncoding guessed, DumpEncoding encoding, const std::string& sample)
{
    if (guessed == encoding)
        return ::testing::AssertionSuccess();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(sample.data());
    const std::vector<std::string> want = ModelTextLines(encoding, bytes, sample.size());
    const std::vector<std::string> got = ModelTextLines(guessed, bytes, sample.size());
    if (got == want)
        return ::testing::AssertionSuccess();
    std::string shown;
    for (const std::string& line : got)
        shown += line + "|";
    return ::testing::AssertionFailure() << "read as " << DumpEncodingName(guessed) << ": " << shown;
}

// Each real text's first bytes, few or many, a character cut at their end
// allowed, are read as the text's encoding or one that shows them alike.
TEST(EncodingGuessTest, ReadsTheFirstBytesOfEachRealText)
{
    for (const RealText& text : RealTexts()) {
        for (size_t size : {16, 32, 64, 128, 256}) {
            SCOPED_TRACE(text.name + " in " + DumpEncodingName(text.encoding) + ", first " + std::to_string(size));
            const std::string sample = text.bytes.substr(0, size);
            const EncodingGuess guess = Guess(sample, true);
            EXPECT_EQ(guess.sampleBytes, sample.size());
            EXPECT_TRUE(ReadsAs(guess.encoding, text.encoding, sample));
            std::vector<unsigned char> padded(sample.begin(), sample.end());
            padded.resize(sample.size() + TEXT_FORM_MAX, 0xA1);
            EXPECT_TRUE(ReadsAs(ModelGuessEncoding(padded.data(), sample.size(), true), text.encoding, sample));
        }
    }
}

// Short inputs a person would read at a glance: ASCII is never UTF-16, and
// UTF-16 needs its NUL bytes; Japanese wins over what the bytes would also
// be in another encoding.
TEST(EncodingGuessTest, ReadsShortInputsAsAPersonWould)
{
    struct Case {
        const char* name;
        std::string input;
        bool goesOn;
        DumpEncoding encoding;
    } cases[] = {
        {"eight letters", "abcdefgh", false, DUMP_ENCODING_SHIFT_JIS},
        {"a line", "Hello world!\r\n", false, DUMP_ENCODING_SHIFT_JIS},
        {"a run of =", std::string(62, '=') + "\r\n", true, DUMP_ENCODING_SHIFT_JIS},
        {"kana and kanji in UTF-8", Encode(DUMP_ENCODING_UTF8, "\u3053\u3093\u306B\u3061\u306F\u4E16\u754C"), false,
         DUMP_ENCODING_UTF8},
        {"kanji in UTF-8", Encode(DUMP_ENCODING_UTF8, "\u6771\u4EAC"), false, DUMP_ENCODING_UTF8},
        // Shift_JIS pairs the lead of a cut kanji with the byte before it,
        // or cuts a pair of its own: two kanji for UTF-8's one and a half.
        {"a kanji in UTF-8 before a cut one", ".SH \xE5\x90\x8D\xE5", true, DUMP_ENCODING_UTF8},
        {"a kanji in UTF-8 at the end", ".SH \xE5\x90\x8D", true, DUMP_ENCODING_UTF8},
        {"katakana in Shift_JIS", Encode(DUMP_ENCODING_SHIFT_JIS, "name=\u30C6\u30B9\u30C8"), false,
         DUMP_ENCODING_SHIFT_JIS},
        {"an address in Shift_JIS",
         Encode(DUMP_ENCODING_SHIFT_JIS, "\u6771\u4EAC\u90FD\u5343\u4EE3\u7530\u533A" "1-1"), false,
         DUMP_ENCODING_SHIFT_JIS},
        {"an address in EUC-JP", Encode(DUMP_ENCODING_EUC_JP, "\u6771\u4EAC\u90FD\u5343\u4EE3\u7530\u533A" "1-1"),
         false, DUMP_ENCODING_EUC_JP},
        {"kana in EUC-JP", Encode(DUMP_ENCODING_EUC_JP, "\u3067\u3059"), false, DUMP_ENCODING_EUC_JP},
        {"ASCII in UTF-16LE", Utf16("abcdefgh", false), false, DUMP_ENCODING_UTF16LE},
        {"ASCII in UTF-16BE", Utf16("abcdefgh", true), false, DUMP_ENCODING_UTF16BE},
        // Both orders have NUL bytes where they want them: little-endian
        // reads A, an ideographic space and あ; big-endian CJK extension A.
        {"kana over CJK extension A", Bytes({0x41, 0x00, 0x00, 0x30, 0x42, 0x30}), false, DUMP_ENCODING_UTF16LE},
        // Without NUL bytes kana in UTF-16 are some other text.
        {"kana in UTF-16 without ASCII", Encode(DUMP_ENCODING_UTF16LE, "\u3042\u3044"), false,
         DUMP_ENCODING_SHIFT_JIS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodingGuess guess = Guess(c.input, c.goesOn);
        EXPECT_TRUE(ReadsAs(guess.encoding, c.encoding, c.input));
        std::vector<unsigned char> padded(c.input.begin(), c.input.end());
        padded.resize(c.input.size() + TEXT_FORM_MAX, 0xA1);
        EXPECT_TRUE(ReadsAs(ModelGuessEncoding(padded.data(), c.input.size(), c.goesOn), c.encoding, c.input));
    }
}

// Random samples of every kind, with and without more input after them,
// as the model guesses.
TEST(EncodingGuessTest, GuessesRandomSamplesAsTheModel)
{
    static DumpTextTable* scratch = new DumpTextTable;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        for (DumpEncoding encoding : ENCODINGS) {
            std::string text = RandomText(encoding, 30, seed);
            std::mt19937 random(seed);
            // Mostly clean text: a raw byte here and there is common in
            // RandomText, so half the samples keep to the first characters.
            if (seed % 2 == 0)
                text = Encode(encoding, "\u3042\u3044 text \u4E9C\r\n") + text.substr(0, random() % 4);
            for (bool goesOn : {false, true}) {
                SCOPED_TRACE(testing::Message() << DumpEncodingName(encoding) << ", "
                                                << testing::PrintToString(text) << (goesOn ? ", going on" : ""));
                std::vector<unsigned char> sample(text.begin(), text.end());
                sample.resize(text.size() + TEXT_FORM_MAX, 0xA1);
                EXPECT_EQ(GuessDumpEncoding(sample.data(), text.size(), false, goesOn, scratch).encoding,
                          ModelGuessEncoding(sample.data(), text.size(), goesOn));
            }
        }
    }
}

// ---- Second thread ---------------------------------------------------------------------

// The dump of [start, end) of input written with a second thread or
// without, as view asks but for that.
std::string SecondThreadDump(const std::string& input, uint64_t start, uint64_t end, DumpView view,
                             bool secondThread)
{
    MemoryInput in;
    in.bytes = input;
    MemoryOutput out;
    DumpSource source = MemoryDumpSource(&in);
    DumpSink sink = MemoryDumpSink(&out);
    view.secondThread = secondThread;
    EXPECT_EQ(WriteDumpBytes(&sink, &source, start, end, view).result.error, DUMP_OK);
    return out.text;
}

// Inputs of several read blocks, so that their lines are split between the
// threads, in every encoding: random bytes; random text; a real text; lines
// repeated for the squeezed dump; and a run of bytes that pair either way
// (EUC-JP A1 A1...) begun at an odd place, where the second thread's first lines
// cannot tell how the bytes before them paired, and its text is dropped.
std::vector<std::string> SecondThreadInputs(DumpEncoding encoding)
{
    const size_t SIZE = 3 * DUMP_READ_BLOCK_SIZE + 1000;
    std::vector<std::string> inputs = {RandomBytes(SIZE, 7)};
    std::string text;
    while (text.size() < SIZE)
        text += RandomText(encoding, 10000, static_cast<unsigned>(text.size()));
    inputs.push_back(text);
    for (const RealText& real : RealTexts()) {
        if (real.encoding != encoding)
            continue;
        std::string repeated;
        while (repeated.size() < SIZE)
            repeated += real.bytes;
        inputs.push_back(repeated);
        break;
    }
    inputs.push_back(std::string(SIZE / 3, '\0') + RandomBytes(SIZE / 3, 8) + std::string(SIZE / 3, 'x'));
    inputs.push_back("x" + std::string(SIZE, '\xA1'));
    return inputs;
}

// Every view of the lines, its text in every form and encoding, in colour
// or not, squeezed or not, writes the same bytes with a second thread as
// without one, for ranges that begin and end in the middle of lines, and
// with addresses shown that cross 2^32, where the lines widen.
TEST(SecondThreadTest, WritesTheBytesOfOne)
{
    static DumpTextTable* guessTable = new DumpTextTable;
    for (DumpEncoding encoding : ENCODINGS) {
        const std::vector<std::string> inputs = SecondThreadInputs(encoding);
        for (size_t i = 0; i < inputs.size(); ++i) {
            for (DumpTextRendering text : {DUMP_TEXT_SJIS, DUMP_TEXT_UTF8, DUMP_TEXT_GUESS_UTF8}) {
                if (text == DUMP_TEXT_SJIS && encoding != DUMP_ENCODING_SHIFT_JIS)
                    continue;
                DumpTextTable* table = text == DUMP_TEXT_UTF8 ? &Table(encoding) : guessTable;
                for (int variant = 0; variant < 4; ++variant) {
                    const bool color = variant & 1;
                    const bool squeeze = variant & 2;
                    SCOPED_TRACE(testing::Message() << DumpEncodingName(encoding) << ", input " << i << ", text "
                                                    << text << (color ? ", colour" : "")
                                                    << (squeeze ? ", squeezed" : ""));
                    for (uint64_t start : {0, 5}) {
                        const uint64_t end = inputs[i].size() - start * 3;
                        const uint64_t offset = start == 0 ? 0 : (uint64_t(1) << 32) - DUMP_READ_BLOCK_SIZE - 80;
                        DumpView view;
                        view.text = text;
                        view.table = table;
                        view.squeeze = squeeze;
                        view.displayOffset = offset;
                        view.color = color;
                        ExpectSameLines(SecondThreadDump(inputs[i], start, end, view, true),
                                        SecondThreadDump(inputs[i], start, end, view, false));
                    }
                }
            }
        }
    }
}

} // namespace
