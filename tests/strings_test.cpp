// The finder of runs of text (text/text_runs.h) in memory: each encoding's
// runs at their edges, overlapping readings, runs across the blocks it
// reads, offsets past 4 GiB, the skipping to seeds against a parse of every
// byte, ASCII against a plain model of strings(1), few false runs in random
// bytes; and tables of characters (text/char_table.h): their parsing and
// their runs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "dump/text/char_table.h"
#include "memory_io.h"
#include "dump/text/text_runs.h"

namespace {

constexpr unsigned ALL = RUN_ENCODINGS_BUILT_IN;

unsigned Only(RunEncoding encoding)
{
    return 1u << encoding;
}

// Hands each run to sink as "OFFSET ENCODING TEXT", the offset in hex.
void ReadRuns(const std::string& bytes, unsigned encodings, uint64_t minimum, bool any, const CharTable* table,
              bool everyByte, const std::function<void(std::string)>& sink)
{
    // The finder of the last options is kept (its tables take a while to
    // build); only one, so that a 32-bit process does not hold the tables
    // of every set of options.
    using Options = std::tuple<unsigned, uint64_t, bool, const CharTable*, bool>;
    struct Held {
        Options options;
        TextRunFinder* finder = nullptr;
        ~Held() { DeleteTextRunFinder(finder); }
    };
    static Held held;
    const Options options = std::make_tuple(encodings, minimum, any, table, everyByte);
    if (held.finder && held.options != options) {
        DeleteTextRunFinder(held.finder);
        held.finder = nullptr;
    }
    RunEncoding missing;
    if (!held.finder) {
        held.options = options;
        held.finder = NewTextRunFinder(TextRunOptions{encodings, minimum, any, table, everyByte}, &missing);
    }
    TextRunFinder* const finder = held.finder;
    EXPECT_NE(finder, nullptr);
    if (!finder)
        return;
    MemoryInput input;
    input.bytes = bytes;
    const TextRunResult result = FindTextRuns(finder, MemoryDumpSource(&input), [](void* context, const TextRun& run) {
        char head[64];
        snprintf(head, sizeof head, "%llx %s ", static_cast<unsigned long long>(run.offset), RunEncodingName(run.encoding));
        (*static_cast<const std::function<void(std::string)>*>(context))(head + std::string(run.text, run.textLength));
        return true;
    }, const_cast<std::function<void(std::string)>*>(&sink));
    EXPECT_EQ(result.error, DUMP_OK);
    EXPECT_EQ(result.bytesRead, bytes.size());
}

// Each run as "OFFSET ENCODING TEXT", the offset in hex.
std::vector<std::string> RunsOf(const std::string& bytes, unsigned encodings, uint64_t minimum = 4, bool any = false,
                                const CharTable* table = nullptr, bool everyByte = false)
{
    std::vector<std::string> runs;
    ReadRuns(bytes, encodings, minimum, any, table, everyByte, [&runs](std::string run) { runs.push_back(std::move(run)); });
    return runs;
}

// "これはこ", "これは" and "これは日本語です" in each encoding.
const std::string SJIS4 = "\x82\xb1\x82\xea\x82\xcd\x82\xb1";
const std::string SJIS3 = "\x82\xb1\x82\xea\x82\xcd";
const std::string EUC4 = "\xa4\xb3\xa4\xec\xa4\xcf\xa4\xb3";
const std::string UTF8_4 = "\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe3\x81\x93";
const std::string LE4("\x53\x30\x8c\x30\x6f\x30\x53\x30", 8);
const std::string BE4("\x30\x53\x30\x8c\x30\x6f\x30\x53", 8);
const char* const KORE4 = "これはこ";
const char* const KORE3 = "これは";

struct EdgeCase {
    const char* name;
    std::string bytes;
    unsigned encodings;
    uint64_t minimum;
    bool any;
    std::vector<std::string> runs;
};

// Each encoding's runs at their edges: MIN - 1 and MIN characters, a run cut
// by the end of the input or by an invalid or cut sequence, byte order
// marks, UTF-16 at odd offsets, readings of the same bytes decided once.
TEST(TextRuns, RunsAtTheirEdges)
{
    const std::string X = std::string(1, '\x01');
    const EdgeCase CASES[] = {
        {"ascii below MIN", "\x01" "abc" "\x01", ALL, 4, false, {}},
        {"ascii at MIN", "\x01" "abcd" "\x01", ALL, 4, false, {"1 ascii abcd"}},
        {"ascii cut by the end", "\x01\x02" "ab\tcd", Only(RUN_ASCII), 4, false, {"2 ascii ab\tcd"}},
        {"ascii with the byte encodings alone", "hello world", Only(RUN_SHIFT_JIS), 4, false, {"0 ascii hello world"}},
        {"ascii not read by UTF-16 alone", "hello world", Only(RUN_UTF16LE) | Only(RUN_UTF16BE), 4, false, {}},
        {"ascii once, whatever reads it", "hello world", ALL, 4, true, {"0 ascii hello world"}},
        {"ascii MIN 1", "a\x01" "b", Only(RUN_ASCII), 1, false, {"0 ascii a", "2 ascii b"}},
        {"shift_jis at MIN", X + SJIS4 + X, ALL, 4, false, {std::string("1 shift_jis ") + KORE4}},
        {"shift_jis below MIN", X + SJIS3 + X, ALL, 4, false, {}},
        {"shift_jis MIN 3", X + SJIS3 + X, ALL, 3, false, {std::string("1 shift_jis ") + KORE3}},
        {"shift_jis cut by the end", SJIS4 + "\x82", Only(RUN_SHIFT_JIS), 4, false, {std::string("0 shift_jis ") + KORE4}},
        {"shift_jis before an invalid pair", SJIS4 + "\x82\x20" "ab", Only(RUN_SHIFT_JIS), 4, false,
         {std::string("0 shift_jis ") + KORE4}},
        {"shift_jis holding ascii", "abc " + SJIS4 + "\x01", ALL, 4, false,
         {std::string("0 shift_jis abc ") + KORE4}},
        {"euc-jp at MIN", X + EUC4 + X, ALL, 4, false, {std::string("1 euc-jp ") + KORE4}},
        {"euc-jp cut by the end", EUC4 + "\xa4", Only(RUN_EUC_JP), 4, false, {std::string("0 euc-jp ") + KORE4}},
        {"utf-8 at MIN", X + UTF8_4 + X, ALL, 4, false, {std::string("1 utf-8 ") + KORE4}},
        {"utf-8 cut by the end", UTF8_4 + "\xe3\x81", Only(RUN_UTF8), 4, false, {std::string("0 utf-8 ") + KORE4}},
        {"utf-8 before an invalid sequence", UTF8_4 + "\xe3\x41\x41", Only(RUN_UTF8), 4, false,
         {std::string("0 utf-8 ") + KORE4}},
        {"utf-8 after its byte order mark", "\xef\xbb\xbf" + UTF8_4, ALL, 4, false, {std::string("3 utf-8 ") + KORE4}},
        {"utf-16le at an odd offset", X + LE4 + std::string(2, '\0'), ALL, 4, false,
         {std::string("1 utf-16le ") + KORE4}},
        {"utf-16be at an even offset", X + X + BE4 + std::string(2, '\0'), ALL, 4, false,
         {std::string("2 utf-16be ") + KORE4}},
        {"utf-16le after its byte order mark", "\xff\xfe" + LE4 + std::string(2, '\0'), ALL, 4, false,
         {std::string("2 utf-16le ") + KORE4}},
        {"utf-16le cut by the end", LE4 + "\x53", Only(RUN_UTF16LE), 4, false, {std::string("0 utf-16le ") + KORE4}},
        {"utf-16le of ascii", std::string("\x01H\0e\0l\0l\0o\0\0\0", 13), ALL, 4, false, {"1 utf-16le Hello"}},
        {"utf-16be of ascii below MIN", std::string("\x01\0a\0b\0c\0\0", 10), ALL, 4, false, {}},
        {"utf-16 lone high surrogate ends the run", LE4 + std::string("\x00\xd8\x41\x00", 4), Only(RUN_UTF16LE), 4,
         false, {std::string("0 utf-16le ") + KORE4}},
        {"half-width katakana only with --any", "\x01\xb1\xb2\xb3\xb4\x01", Only(RUN_SHIFT_JIS), 4, true,
         {"1 shift_jis ｱｲｳｴ"}},
        {"half-width katakana are no Japanese run", "\x01\xb1\xb2\xb3\xb4\x01", Only(RUN_SHIFT_JIS), 4, false, {}},
        {"euc-jp over shift_jis", X + EUC4 + EUC4 + X, ALL, 4, true,
         {std::string("1 euc-jp ") + KORE4 + KORE4}},
        {"ascii kept against a reading that cuts it", std::string("hello world\0\x01" "ab\0", 16), ALL, 4, false,
         {"0 ascii hello world"}},
    };
    for (const EdgeCase& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunsOf(c.bytes, c.encodings, c.minimum, c.any), c.runs);
    }
}

// Which reading of Japanese text wins, and how much of it is kept: UTF-16
// of kana beside a byte that makes a kana of the other byte order a byte
// off, Shift_JIS text after a random lead byte, ASCII words beside
// Japanese text in a byte encoding.
TEST(TextRuns, ReadingsOfJapaneseText)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> runs;
    };
    const Case CASES[] = {
        {"utf-16be kana after a byte that makes a hiragana",
         "\x01\x42" "\x30\x53\x30\x8c\x30\x6f\x30\x53\x30\x68\x30\x70\x30\x02" "\x01\x01",
         {"2 utf-16be これはことば。"}},
        {"utf-16be kana after a byte that makes a small kana",
         "\x01\x63" "\x30\xd5\x30\xa1\x30\xa4\x30\xeb\x30\x6e\x30\xea\x30\xb9\x30\xc8" "\x01\x01",
         {"2 utf-16be ファイルのリスト"}},
        {"utf-16be katakana and a full stop after a byte that makes a katakana",
         "\x01\xc7" "\x30\xea\x30\xab\x30\xd0\x30\xea\x30\xe2\x30\xfc\x30\xc9\x30\x02" "\x01\x01",
         {"2 utf-16be リカバリモード。"}},
        {"utf-16le kana before a byte that makes a rare kana",
         "\x01" "\xc7\x30\xd0\x30\xc3\x30\xb0\x30\x02\x30" "\xf4\x01", {"1 utf-16le デバッグ。"}},
        {"shift_jis ascii after a lead byte keeps its first byte",
         "\x01\x84" "NOTE: " "\x82\xb1\x82\xea\x82\xcd\x82\xb1\x82\xea" "\x01",
         {"2 shift_jis NOTE: これはこれ"}},
        {"shift_jis a word beside a little Japanese", "\x01" "Vim " "\x82\xdc\x82\xb7\x81\x42" "\x01",
         {"1 shift_jis Vim ます。"}},
        {"shift_jis no word beside a little Japanese", "\x01" "V:m " "\x82\xdc\x82\xb7\x81\x42" "\x01",
         {"1 ascii V:m "}},
        {"shift_jis words and kanji without a kana", "\x01" "plain words " "\x8a\xbf\x8e\x9a\x8a\xbf\x8e\x9a" "\x01",
         {"1 ascii plain words "}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunsOf(c.bytes, ALL), c.runs);
    }
}

// A run across the boundaries of the blocks the finder reads, in each
// encoding, starting at each of the last few bytes of a block.
TEST(TextRuns, RunsAcrossBlocks)
{
    struct Planted {
        std::string bytes;
        const char* encoding;
    };
    const std::string ascii = "across the block";
    const Planted PLANTED[] = {
        {ascii, "ascii"}, {SJIS4 + SJIS4, "shift_jis"}, {EUC4 + EUC4, "euc-jp"}, {UTF8_4 + UTF8_4, "utf-8"},
        {LE4 + LE4, "utf-16le"}, {BE4 + BE4, "utf-16be"},
    };
    for (const Planted& planted : PLANTED) {
        for (size_t back = 1; back <= 7; ++back) {
            SCOPED_TRACE(std::string(planted.encoding) + " starting " + std::to_string(back) + " bytes before a block's end");
            std::string bytes(2 * TEXT_RUN_BLOCK + 100, '\0');
            const size_t at = TEXT_RUN_BLOCK - back;
            bytes.replace(at, planted.bytes.size(), planted.bytes);
            const std::vector<std::string> runs = RunsOf(bytes, ALL);
            ASSERT_EQ(runs.size(), 1u);
            char head[64];
            snprintf(head, sizeof head, "%zx %s ", at, planted.encoding);
            EXPECT_EQ(runs[0].substr(0, strlen(head)), head);
        }
    }
}

// A DumpSource of zeros up to a planted text far into it, without holding
// the zeros in memory.
struct FarText {
    uint64_t textAt;
    std::string text;
    uint64_t position;
};

bool ReadFar(void* context, unsigned char* dst, size_t size, size_t* got, int*)
{
    FarText& far = *static_cast<FarText*>(context);
    const uint64_t end = far.textAt + far.text.size();
    size_t n = 0;
    while (n < size && far.position < end) {
        if (far.position < far.textAt) {
            const size_t zeros = static_cast<size_t>(std::min<uint64_t>(size - n, far.textAt - far.position));
            memset(dst + n, 0, zeros);
            n += zeros;
            far.position += zeros;
        } else {
            dst[n++] = static_cast<unsigned char>(far.text[far.position - far.textAt]);
            ++far.position;
        }
    }
    *got = n;
    return true;
}

// Offsets past 4 GiB, in every encoding, with the zeros before them read.
TEST(TextRuns, OffsetsPastFourGiB)
{
    RunEncoding missing;
    TextRunFinder* finder = NewTextRunFinder(TextRunOptions{ALL, 4, false, nullptr, false}, &missing);
    ASSERT_NE(finder, nullptr);
    FarText far{(uint64_t(4) << 30) + 3, "far " + SJIS4 + std::string(1, '\0') + "text", 0};
    std::vector<std::string> runs;
    const TextRunResult result = FindTextRuns(finder, DumpSource{&far, ReadFar, nullptr}, [](void* context, const TextRun& run) {
        char head[64];
        snprintf(head, sizeof head, "%llx %s ", static_cast<unsigned long long>(run.offset), RunEncodingName(run.encoding));
        static_cast<std::vector<std::string>*>(context)->push_back(head + std::string(run.text, run.textLength));
        return true;
    }, &runs);
    DeleteTextRunFinder(finder);
    EXPECT_EQ(result.error, DUMP_OK);
    EXPECT_EQ(result.bytesRead, far.textAt + far.text.size());
    EXPECT_EQ(runs, (std::vector<std::string>{std::string("100000003 shift_jis far ") + KORE4, "100000010 ascii text"}));
}

// Random bytes with Japanese text planted in every encoding: skipping from
// seed to seed finds what a parse of every byte finds.
TEST(TextRuns, SeedsFindWhatEveryByteFinds)
{
    std::string bytes = RandomBytes(3 * TEXT_RUN_BLOCK + 12345, 7);
    const std::string texts[] = {SJIS4 + SJIS4, EUC4 + EUC4, UTF8_4, LE4 + LE4, BE4 + BE4, "plain words"};
    std::mt19937 random(3);
    for (int i = 0; i < 400; ++i) {
        const std::string& text = texts[i % 6];
        bytes.replace(random() % (bytes.size() - text.size()), text.size(), text);
    }
    for (bool any : {false, true}) {
        SCOPED_TRACE(any ? "every run" : "Japanese runs");
        const std::vector<std::string> skipping = RunsOf(bytes, ALL, 4, any, nullptr, false);
        // The parse of every byte is compared run by run as it comes: two
        // lists of every run here would crowd a 32-bit process.
        size_t count = 0;
        std::string firstDifference;
        ReadRuns(bytes, ALL, 4, any, nullptr, true, [&](std::string run) {
            if (firstDifference.empty() && (count >= skipping.size() || skipping[count] != run))
                firstDifference = "run " + std::to_string(count) + ": " + run + " against "
                                + (count < skipping.size() ? skipping[count] : std::string("none"));
            ++count;
        });
        EXPECT_EQ(firstDifference, "");
        EXPECT_EQ(count, skipping.size());
        if (!any) {
            EXPECT_GE(skipping.size(), 400u);
        }
    }
}

// ASCII runs are those of strings -a: printable ASCII and TAB, at least MIN.
TEST(TextRuns, AsciiAsStrings)
{
    // Long runs too, of 62 to 66 bytes and more, across the 64 bytes read
    // at a time.
    std::string bytes = RandomBytes(TEXT_RUN_BLOCK + 4321, 11) + "tail";
    std::mt19937 random(5);
    for (size_t length : {62u, 63u, 64u, 65u, 66u, 127u, 128u, 129u, 300u, 5000u})
        for (int i = 0; i < 8; ++i)
            bytes.replace(random() % (bytes.size() - length), length, std::string(length, "ab\tc"[i % 4]));
    for (uint64_t minimum : {1u, 4u, 7u, 63u, 64u, 65u, 200u}) {
        SCOPED_TRACE(minimum);
        std::vector<std::string> model;
        size_t start = 0;
        for (size_t i = 0; i <= bytes.size(); ++i) {
            const unsigned char c = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
            if ((c >= 0x20 && c < 0x7F) || c == '\t')
                continue;
            if (i - start >= minimum) {
                char head[32];
                snprintf(head, sizeof head, "%zx ascii ", start);
                model.push_back(head + bytes.substr(start, i - start));
            }
            start = i + 1;
        }
        EXPECT_EQ(RunsOf(bytes, Only(RUN_ASCII), minimum), model);
    }
}

// Random bytes give few runs that are not ASCII by default.
TEST(TextRuns, FewFalseRunsInRandomBytes)
{
    const std::vector<std::string> runs = RunsOf(RandomBytes(4 * TEXT_RUN_BLOCK, 5), ALL);
    size_t notAscii = 0;
    for (const std::string& run : runs)
        notAscii += run.find(" ascii ") == std::string::npos;
    EXPECT_LE(notAscii, 4u * 20u);
}

// A run longer than the finder holds is cut into runs that follow each
// other, the whole text kept.
TEST(TextRuns, LongRunCut)
{
    const std::string bytes(2 * TEXT_RUN_BYTES_MAX + 777, 'a');
    const std::vector<std::string> runs = RunsOf(bytes, ALL);
    ASSERT_GT(runs.size(), 1u);
    uint64_t next = 0;
    for (const std::string& run : runs) {
        const size_t space = run.find(' ');
        EXPECT_EQ(std::stoull(run.substr(0, space), nullptr, 16), next);
        next += run.size() - run.find(' ', space + 1) - 1;
    }
    EXPECT_EQ(next, bytes.size());
}

// A failed read, and a report that asks to stop.
TEST(TextRuns, ReadFailureAndStop)
{
    RunEncoding missing;
    TextRunFinder* finder = NewTextRunFinder(TextRunOptions{ALL, 4, false, nullptr, false}, &missing);
    ASSERT_NE(finder, nullptr);
    MemoryInput failing;
    failing.bytes = std::string(3 * TEXT_RUN_BLOCK, 'x');
    failing.failReadAt = 1;
    TextRunResult result = FindTextRuns(finder, MemoryDumpSource(&failing), [](void*, const TextRun&) { return true; },
                                        nullptr);
    EXPECT_EQ(result.error, DUMP_READ_FAILED);
    EXPECT_EQ(result.sysError, EIO);
    MemoryInput input;
    input.bytes = "first\x01second\x01third";
    int calls = 0;
    result = FindTextRuns(finder, MemoryDumpSource(&input), [](void* context, const TextRun&) {
        return ++*static_cast<int*>(context) < 2;
    }, &calls);
    EXPECT_EQ(result.error, DUMP_WRITE_FAILED);
    EXPECT_EQ(calls, 2);
    DeleteTextRunFinder(finder);
}

DisplayWidthTable& Widths()
{
    static DisplayWidthTable* widths = [] {
        DisplayWidthTable* table = new DisplayWidthTable;
        BuildDisplayWidths(table);
        return table;
    }();
    return *widths;
}

struct ParseCase {
    const char* name;
    std::string file;
    CharTableError error;
    unsigned line;
    unsigned column;
};

// Table files that cannot be read name the line and column; the kinds of
// line the reader skips and keys defined twice are noted.
TEST(CharTables, ParseErrors)
{
    const ParseCase CASES[] = {
        {"no equals", "41=A\n4243\n", CHAR_TABLE_NO_EQUALS, 2, 5},
        {"empty key", "# c\n\n=A\n", CHAR_TABLE_EMPTY_KEY, 3, 1},
        {"odd digits", "41=A\r\n414=B\r\n", CHAR_TABLE_ODD_DIGITS, 2, 4},
        {"not hex", "4G=A\n", CHAR_TABLE_NOT_HEX, 1, 2},
        {"not hex after a mark", "*0x=A\n", CHAR_TABLE_NOT_HEX, 1, 3},
        {"too long", "414243444546474849=A\n", CHAR_TABLE_KEY_TOO_LONG, 1, 17},
        {"line break without equals", "*0A\n/00\n41=A", CHAR_TABLE_OK, 0, 0},
        {"space in key", "4 1=A\n", CHAR_TABLE_NOT_HEX, 1, 2},
    };
    for (const ParseCase& c : CASES) {
        SCOPED_TRACE(c.name);
        CharTable table;
        const CharTableResult result = ParseCharTable(c.file, Widths(), &table);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.line, c.line);
        EXPECT_EQ(result.column, c.column);
    }
}

// What a table file's lines define.
TEST(CharTables, Entries)
{
    CharTable table;
    const std::string file = "\xef\xbb\xbf# comment\r\n"
                             "1502= that \r\n"
                             "3D==\n"
                             "@bookmark\n"
                             "(8000)switch\n"
                             "41=A\n"
                             "41=a\n"
                             "0a0B=x\\ny\n"
                             "$x\n";
    ASSERT_EQ(ParseCharTable(file, Widths(), &table).error, CHAR_TABLE_OK);
    EXPECT_FALSE(table.readAsCp932);
    const unsigned char bytes[] = {0x15, 0x02, 0x3D, 0x41, 0x0A, 0x0B};
    const CharEntry* e = MatchCharEntry(table, bytes, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, " that ");
    ASSERT_NE(e = MatchCharEntry(table, bytes + 2, 1), nullptr);
    EXPECT_EQ(e->text, "=");
    ASSERT_NE(e = MatchCharEntry(table, bytes + 3, 1), nullptr);
    EXPECT_EQ(e->text, "a");
    EXPECT_EQ(e->line, 7u);
    ASSERT_NE(e = MatchCharEntry(table, bytes + 4, 2), nullptr);
    EXPECT_EQ(e->text, "x\ny");
    std::string notes;
    for (const CharTableNote& n : table.notes)
        notes += std::string(1, n.kind) + std::to_string(n.line) + (n.kind == '=' ? "/" + std::to_string(n.firstLine) : "") + " ";
    EXPECT_EQ(notes, "@4 (5 =7/6 $9 ");
}

// A file that is not UTF-8 is read as CP932.
TEST(CharTables, Cp932File)
{
    CharTable table;
    ASSERT_EQ(ParseCharTable("8140=\x82\xa0\n", Widths(), &table).error, CHAR_TABLE_OK);
    EXPECT_TRUE(table.readAsCp932);
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0].text, "あ");
}

// A table's runs: the longest key at each place, line breaks and ends of
// text, a byte no key begins, a text the text column would not show.
TEST(CharTables, Runs)
{
    static CharTable table;  // the finder kept by RunsOf points at it
    const std::string file = "01=あ\n0102=い\n02=う\n03=え\n*FF\n/00=。\n04=\\nお\n05=\x07\n";
    ASSERT_EQ(ParseCharTable(file, Widths(), &table).error, CHAR_TABLE_OK);
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t minimum;
        std::vector<std::string> runs;
    };
    const Case CASES[] = {
        {"longest key", "\x01\x02\x01\x02\x03\x01", 4, {"0 table いいえあ"}},
        {"below MIN", "\x01\x03\x02", 4, {}},
        {"line break", "\x01\x03\x02\xff\x01\x01\x03\x01", 3, {"0 table あえう", "4 table ああえあ"}},
        {"end of text with its text", std::string("\x01\x03\x02\x00\x03\x03\x03", 7), 3,
         {"0 table あえう。", "4 table えええ"}},
        {"text after a break begins the next run", "\x01\x03\x02\x04\x01\x03", 3, {"0 table あえう", "4 table おあえ"}},
        {"a byte no key begins", "\x01\x03\x02\x99\x02\x03\x01", 3, {"0 table あえう", "4 table うえあ"}},
        {"a text not shown", "\x01\x03\x02\x05\x02\x03\x01", 3, {"0 table あえう", "4 table うえあ"}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunsOf(c.bytes, Only(RUN_TABLE), c.minimum, false, &table), c.runs);
    }
}

// A table of 100,000 entries loads and reads.
TEST(CharTables, LargeTable)
{
    std::string file;
    char line[32];
    for (unsigned i = 0; i < 100000; ++i) {
        snprintf(line, sizeof line, "%06X=%c\n", i + 0x100000, 'a' + i % 26);
        file += line;
    }
    CharTable table;
    ASSERT_EQ(ParseCharTable(file, Widths(), &table).error, CHAR_TABLE_OK);
    EXPECT_EQ(table.entries.size(), 100000u);
    const unsigned char bytes[] = {0x11, 0x86, 0x9F};
    const CharEntry* e = MatchCharEntry(table, bytes, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, std::string(1, 'a' + (0x11869F - 0x100000) % 26));
}

} // namespace
