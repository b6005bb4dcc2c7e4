// The text column read through a table of characters (text/table_text.h),
// through the dump of a byte range: golden lines for small tables made for
// each rule, a model of the rules against the engine on random bytes
// (plain and coloured, on one thread or two, squeezed, cut by the range's
// end), and a table laid out as a game's encoding on random bytes and on
// text encoded with it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dump/stream/range_dump.h"
#include "dump/text/table_text.h"
#include "memory_io.h"

namespace {

const DisplayWidthTable& Widths()
{
    static DisplayWidthTable widths;
    static const bool built = (BuildDisplayWidths(&widths), true);
    (void)built;
    return widths;
}

struct LoadedTable {
    CharTable table;
    TableText text;
};

std::unique_ptr<LoadedTable> Load(const std::string& file, const DisplayWidthTable& widths = Widths())
{
    auto loaded = std::make_unique<LoadedTable>();
    const CharTableResult result = ParseCharTable(file, widths, &loaded->table);
    EXPECT_EQ(result.error, CHAR_TABLE_OK) << "line " << result.line << " column " << result.column;
    BuildTableText(loaded->table, widths, &loaded->text);
    return loaded;
}

struct DumpWith {
    bool color = false;
    bool squeeze = false;
    bool secondThread = false;
    uint64_t end = UINT64_MAX;
    uint64_t displayOffset = 0;
};

std::string Dump(const std::string& bytes, const TableText& text, const DumpWith& with = DumpWith())
{
    MemoryInput input;
    input.bytes = bytes;
    MemoryOutput output;
    DumpSource source = MemoryDumpSource(&input);
    DumpSink sink = MemoryDumpSink(&output);
    DumpView view;
    view.text = DUMP_TEXT_TABLE;
    view.charTable = &text;
    view.squeeze = with.squeeze;
    view.displayOffset = with.displayOffset;
    view.color = with.color;
    view.secondThread = with.secondThread;
    EXPECT_EQ(WriteDumpBytes(&sink, &source, 0, with.end, view).result.error, DUMP_OK);
    return output.text;
}

std::vector<std::string> Lines(const std::string& dump)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < dump.size();) {
        const size_t end = dump.find("\r\n", at);
        lines.push_back(dump.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The text columns of a plain dump's lines below 2^32.
std::vector<std::string> TextColumns(const std::string& dump)
{
    std::vector<std::string> columns;
    const std::vector<std::string> lines = Lines(dump);
    for (size_t i = 1; i < lines.size(); ++i)
        columns.push_back(lines[i].substr(DUMP_RENDERED_TEXT_COLUMN));
    return columns;
}

std::string WithoutSgrs(const std::string& text)
{
    std::string plain;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\x1b')
            at = text.find('m', at);
        else
            plain += text[at];
    }
    return plain;
}

// ---- The model: the rules as a reader states them --------------------

// An entry's TEXT as the column shows it, and its width.
std::string ModelShown(const CharEntry& entry, unsigned* width)
{
    std::string shown;
    *width = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(entry.text.data());
    for (size_t at = 0; at < entry.text.size();) {
        uint32_t cp = 0;
        const size_t n = ReadUtf8Character(s + at, entry.text.size() - at, &cp);
        if (cp == '\n') {
            at += n;
            continue;
        }
        const unsigned w = DisplayWidth(Widths(), cp);
        shown += w ? entry.text.substr(at, n) : ".";
        *width += w ? w : 1;
        at += n;
    }
    if (shown.empty() && entry.kind != CHAR_ENTRY_TEXT) {
        shown = entry.kind == CHAR_ENTRY_LINE_BREAK ? "\u21B5" : "\u2403";
        *width = 1;
    }
    return shown;
}

// The text columns of the dump of bytes, entry by entry.
std::vector<std::string> ModelColumns(const CharTable& table, const std::string& bytes)
{
    std::map<std::string, const CharEntry*> byKey;
    for (const CharEntry& e : table.entries) {
        std::string key;
        for (unsigned i = e.keyLength; i-- > 0;)
            key += static_cast<char>(e.key >> (8 * i));
        byKey[key] = &e;
    }
    std::vector<std::string> columns;
    size_t carried = 0;
    for (size_t line = 0; line < bytes.size(); line += DUMP_LINE_BYTES) {
        const size_t lineEnd = std::min(line + DUMP_LINE_BYTES, bytes.size());
        std::string column(carried, ' ');
        size_t at = line + carried;
        carried = 0;
        while (at < lineEnd) {
            const CharEntry* entry = nullptr;
            for (size_t n = CHAR_TABLE_KEY_MAX; n > 0 && !entry; --n)
                if (at + n <= bytes.size()) {
                    auto found = byKey.find(bytes.substr(at, n));
                    entry = found == byKey.end() ? nullptr : found->second;
                }
            if (!entry) {
                column += '.';
                ++at;
                continue;
            }
            unsigned width;
            column += ModelShown(*entry, &width);
            const size_t onLine = std::min<size_t>(entry->keyLength, lineEnd - at);
            column += std::string(onLine > width ? onLine - width : 0, ' ');
            if (entry->keyLength > onLine)
                carried = entry->keyLength - onLine;
            at += entry->keyLength;
        }
        columns.push_back(column);
    }
    return columns;
}

// A table laid out as a game's encoding: an end of text, line breaks and
// control codes below 10, hiragana 10-5F and katakana 60-AF a byte each,
// digits B0-BF, kanji as pairs C000-DAFF from U+4E00 on, E0-FF unmapped
// (bench/make-game-table writes the same).
std::string Utf8(uint32_t cp)
{
    std::string s;
    if (cp < 0x80)
        return std::string(1, static_cast<char>(cp));
    if (cp < 0x800)
        return {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
    return {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
}

std::string Hex2(unsigned b)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    return {DIGITS[b >> 4 & 15], DIGITS[b & 15]};
}

std::string GameTable()
{
    std::string t = "# a game's table\n/00\n*01\n*02=\\n\n03=<wait>\n04=<name>\n05=<item>\n";
    for (unsigned b = 0x10; b < 0x60; ++b)
        t += Hex2(b) + "=" + Utf8(0x3041 + b - 0x10) + "\n";
    for (unsigned b = 0x60; b < 0xB0; ++b)
        t += Hex2(b) + "=" + Utf8(0x30A1 + b - 0x60) + "\n";
    for (unsigned b = 0xB0; b < 0xC0; ++b)
        t += Hex2(b) + "=" + std::string(1, "0123456789ABCDEF"[b - 0xB0]) + "\n";
    for (unsigned b = 0xC0; b < 0xDB; ++b)
        for (unsigned s = 0; s < 256; ++s)
            t += Hex2(b) + Hex2(s) + "=" + Utf8(0x4E00 + (b - 0xC0) * 256 + s) + "\n";
    return t;
}

// Tables made for the rules: single bytes, pairs, keys of different
// lengths that begin alike, line breaks and ends of text, TEXTs with
// controls, wider and narrower than their bytes.
const char RULES_TABLE[] =
    "# made for the rules\r\n"
    "41=A\r\n"
    "42=B\n"
    "4142=<ab>\n"
    "414243=[abc]\n"
    "43=\xE3\x81\x82\n"
    "47484950=x\n"
    "\n"
    "*0A\n"
    "/00\n"
    "*0D=[cr]\\n\n"
    "/FF=<end>\n"
    "44=\t\n"
    "45=\x1b[31m\n"
    "3D==\n"
    "46= sp \n"
    "8140=\xE6\xBC\xA2\n";

// Keys of one and two bytes only, overlapping: the lines go pair by pair.
const char PAIRS_TABLE[] = "41=a\n4142=ab\n42=b\n4241=\xE3\x81\x82\n43=c\n4343=CC\n*0A\n/00\n";

struct GoldenCase {
    const char* name;
    std::string bytes;
    uint64_t end;
    std::vector<std::string> columns;
};

// The text column of each rule, line by line.
TEST(TableText, RulesLineByLine)
{
    auto rules = Load(RULES_TABLE);
    const std::string x15(15, 'x');
    const std::string dots15(15, '.');
    const GoldenCase CASES[] = {
        {"single bytes", "BA", UINT64_MAX, {"BA"}},
        {"a pair before its first byte's key", "AB", UINT64_MAX, {"<ab>"}},
        {"the longest key", "ABCABDAx", UINT64_MAX, {"[abc]<ab>.A."}},
        {"unmapped bytes are dots", "xyz\x80", UINT64_MAX, {"...."}},
        {"a wide TEXT makes the line longer", "CCC", UINT64_MAX, {"\u3042\u3042\u3042"}},
        {"spaces for the bytes beyond the width", "GHIPA", UINT64_MAX, {"x   A"}},
        {"a pair as wide as its bytes", "\x81\x40", UINT64_MAX, {"\u6F22"}},
        {"bare line break and end of text", std::string("\n\x00", 2), UINT64_MAX, {"\u21B5\u2403"}},
        {"a TEXT with \\n is shown without it", "\r\xFF", UINT64_MAX, {"[cr]<end>"}},
        {"controls inside a TEXT are dots", "DE", UINT64_MAX, {"..[31m"}},
        {"'=' and spaces in TEXT", "=F=", UINT64_MAX, {"= sp ="}},
        {"a key cut by the line end", x15 + "ABCA", UINT64_MAX, {dots15 + "[abc]", "  A"}},
        {"a long key cut by the line end", std::string(14, 'x') + "GHIPB", UINT64_MAX,
         {std::string(14, '.') + "x ", "  B"}},
        {"a key cut by the dump's end", x15 + "ABC", 16, {dots15 + "A"}},
        {"a long key the dump's end cuts", "GHI", UINT64_MAX, {"..."}},
        {"a pair at the dump's end", "x\x81", UINT64_MAX, {".."}},
    };
    for (const GoldenCase& c : CASES) {
        SCOPED_TRACE(c.name);
        DumpWith with;
        with.end = c.end;
        EXPECT_EQ(TextColumns(Dump(c.bytes, rules->text, with)), c.columns);
    }
}

// A TEXT longer than a line shows is cut at a character and ends in an
// ellipsis; the line stays within its bound.
TEST(TableText, LongTextIsCut)
{
    std::string kanji;
    for (int i = 0; i < 40; ++i)
        kanji += "\xE6\xBC\xA2";
    auto table = Load("41=" + kanji + "\n");
    const std::vector<std::string> columns = TextColumns(Dump(std::string(16, 'A'), table->text));
    ASSERT_EQ(columns.size(), 1u);
    std::string expected;
    for (int i = 0; i < 20; ++i)
        expected += "\xE6\xBC\xA2";
    expected += "\u2026";
    std::string line;
    for (int i = 0; i < 16; ++i)
        line += expected;
    EXPECT_EQ(columns[0], line);
    EXPECT_LE(Lines(Dump(std::string(16, 'A'), table->text))[1].size() + 2, TABLE_TEXT_LINE_MAX);
}

// A table in CP932 reads as the characters it holds.
TEST(TableText, Cp932Table)
{
    auto table = Load("8140=\x82\xa0\n41=\x83\x41\n*0A=\x81\x9b\n");
    EXPECT_TRUE(table->table.readAsCp932);
    EXPECT_EQ(TextColumns(Dump("\x81\x40" "A\n", table->text)), std::vector<std::string>{"\u3042\u30A2\u25CB"});
}

// Where the column is ASCII alone, the marks and characters beyond ASCII
// are dots.
TEST(TableText, AsciiColumn)
{
    static DisplayWidthTable ascii;
    BuildAsciiDisplayWidths(&ascii);
    auto table = Load(RULES_TABLE, ascii);
    EXPECT_EQ(TextColumns(Dump(std::string("C\n\x00" "A", 4), table->text)), std::vector<std::string>{"...A"});
}

// The engine against the model on random bytes drawn mostly from the
// tables' keys, for each table and range end.
TEST(TableText, MatchesTheModel)
{
    const std::string tables[] = {RULES_TABLE, PAIRS_TABLE, GameTable()};
    const std::string alphabet = std::string("ABCDEFGHIPxAB\n\r\x00\xFF\x81\x40=", 20);
    for (const std::string& file : tables) {
        auto table = Load(file);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << "table " << file.substr(0, 20) << " seed " << seed);
            std::string bytes = RandomBytes(4099, seed);
            if (seed != 3)
                for (char& b : bytes)
                    b = alphabet[static_cast<unsigned char>(b) % alphabet.size()];
            for (size_t end : {bytes.size(), size_t{4096}, size_t{4081}, size_t{17}}) {
                SCOPED_TRACE(end);
                DumpWith with;
                with.end = end;
                const std::vector<std::string> got = TextColumns(Dump(bytes, table->text, with));
                const std::vector<std::string> want = ModelColumns(table->table, bytes.substr(0, end));
                ASSERT_EQ(got.size(), want.size());
                for (size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ(got[i], want[i]) << "line " << i;
            }
        }
    }
}

// Coloured, the lines are the plain ones with SGRs: mapped places cyan,
// line breaks and ends green, unmapped bytes in the default colour, in both
// columns; a key cut by the line end colours the next line's spaces.
TEST(TableText, Colours)
{
    auto rules = Load(RULES_TABLE);
    const std::string bytes = std::string(15, 'x') + "ABC\n" + RandomBytes(3000, 7);
    DumpWith color;
    color.color = true;
    const std::string colored = Dump(bytes, rules->text, color);
    EXPECT_EQ(WithoutSgrs(colored), Dump(bytes, rules->text));
    const std::vector<std::string> lines = Lines(colored);
    EXPECT_NE(lines[1].find("\x1b[39m78 "), std::string::npos);
    EXPECT_NE(lines[1].find("\x1b[36m41 "), std::string::npos);
    EXPECT_NE(lines[1].find("\x1b[36m[abc]\x1b[0m"), std::string::npos);
    EXPECT_EQ(lines[2].find("     \x1b[36m42 43 \x1b[32m0A"), DUMP_ADDRESS_WIDTH);
    EXPECT_NE(lines[2].find("  \x1b[32m\u21B5"), std::string::npos);
}

// On two threads, squeezed, and from a display offset, the lines are those
// of one thread: every line a squeezed dump shows is the line the dump
// without squeezing has there.
TEST(TableText, GoesWithTheOtherOptions)
{
    auto game = Load(GameTable());
    auto rules = Load(RULES_TABLE);
    std::string bytes = RandomBytes(400 << 10, 11);
    // Runs of equal lines, with keys that cross their line ends.
    for (size_t at = 200 << 10; at < (200 << 10) + 64 * 16; at += 16)
        memcpy(&bytes[at], "\x41GHIPABCDEF\x81\x40xy\xC1", 16);
    for (const LoadedTable* table : {game.get(), rules.get()}) {
        for (bool color : {false, true}) {
            SCOPED_TRACE(color);
            DumpWith one;
            one.color = color;
            const std::string plain = Dump(bytes, table->text, one);
            DumpWith two = one;
            two.secondThread = true;
            EXPECT_TRUE(Dump(bytes, table->text, two) == plain);
            DumpWith squeezed = two;
            squeezed.squeeze = true;
            const std::vector<std::string> all = Lines(plain);
            std::map<std::string, std::string> byAddress;
            for (const std::string& line : all)
                byAddress[line.substr(0, 10)] = line;
            size_t shown = 0;
            for (const std::string& line : Lines(Dump(bytes, table->text, squeezed))) {
                if (line[0] != '0')
                    continue;
                auto found = byAddress.find(line.substr(0, 10));
                if (found != byAddress.end() && line.size() > 10) {
                    EXPECT_EQ(line, found->second);
                    ++shown;
                }
            }
            EXPECT_LT(shown, all.size() - 60);
        }
        DumpWith offset;
        offset.displayOffset = 0xFFFFFFF0;
        const std::vector<std::string> moved = Lines(Dump(bytes.substr(0, 64), table->text, offset));
        const std::vector<std::string> lines = Lines(Dump(bytes.substr(0, 64), table->text));
        ASSERT_EQ(moved.size(), lines.size());
        EXPECT_EQ(moved[2].substr(0, 11), "0x100000000");
        EXPECT_EQ(moved[2].substr(11), lines[2].substr(10));
    }
}

// A squeezed dump passes over a run of equal lines, learning only what each
// carries into the next: a key of eight bytes that crosses each line end of
// the run but not the last, where the line after differs only in its fifth
// to seventh bytes, carries nothing into that line, plain or coloured.
TEST(TableText, SqueezedRunEndsWithTheKeysItReads)
{
    auto table = Load("4142434445464748=<k>\n");
    const std::string repeated = std::string("BCDEFGH") + "zzzzzzzz" + "A";
    const std::string after = std::string("BCDE") + "qqq" + "rrrrrrrrr";
    std::string bytes;
    for (int i = 0; i < 6; ++i)
        bytes += repeated;
    bytes += after + "0123456789abcdef";
    for (bool color : {false, true}) {
        SCOPED_TRACE(color);
        DumpWith with;
        with.color = color;
        const std::vector<std::string> all = Lines(Dump(bytes, table->text, with));
        with.squeeze = true;
        const std::vector<std::string> squeezed = Lines(Dump(bytes, table->text, with));
        ASSERT_EQ(squeezed.size(), 6u);  // header, the first line, '*', the two lines after, the end
        EXPECT_EQ(squeezed[1], all[1]);
        EXPECT_EQ(squeezed[2], "*");
        EXPECT_EQ(squeezed[3], all[7]);
        EXPECT_EQ(squeezed[4], all[8]);
    }
}

// Text encoded with the game's table reads back as the text, the marks of
// its line breaks and end in place.
TEST(TableText, GameTextReadsBack)
{
    auto game = Load(GameTable());
    std::string bytes;
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        const unsigned pick = static_cast<unsigned>(i * 7919 % 101);
        if (pick < 50) {
            bytes += static_cast<char>(0x10 + pick);  // hiragana
            expected += Utf8(0x3041 + pick);
        } else if (pick < 98) {
            const unsigned n = pick * 131 % (27 * 256);
            bytes += static_cast<char>(0xC0 + n / 256);
            bytes += static_cast<char>(n % 256);
            expected += Utf8(0x4E00 + n);
        } else if (pick == 98) {
            bytes += '\x01';
            expected += "\u21B5";
        } else {
            bytes += '\x03';
            expected += "<wait>";
        }
    }
    bytes += '\x00';
    expected += "\u2403";
    std::string read;
    for (const std::string& column : TextColumns(Dump(bytes, game->text)))
        for (char c : column)
            if (c != ' ')
                read += c;
    EXPECT_EQ(read, expected);
}

} // namespace
