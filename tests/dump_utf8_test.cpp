// The UTF-8 rendering of the dump text: the code page 932 table against the
// C library's converter, and whole dumps (every pair of bytes, random
// bytes, Japanese text cut at every place) with each renderer against
// their exact dump converted line by line by the rules (utf8_reference.h).
// POSIX: the reference uses iconv.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "dump.h"
#include "range_dump.h"
#include "memory_io.h"
#include "temp_dir.h"
#include "utf8_reference.h"

namespace {

const DumpUtf8Table& Table()
{
    return Utf8Table();
}

// The dump of input in memory, its text column rendered as text wants.
std::string DumpAs(DumpTextRendering text, const std::string& input, uint64_t start = 0, uint64_t end = UINT64_MAX,
                   DumpCode renderer = DUMP_CODE_PORTABLE)
{
    MemoryInput in;
    in.bytes = input;
    MemoryOutput out;
    DumpSource source = MemoryDumpSource(&in);
    DumpSink sink = MemoryDumpSink(&out);
    DumpBytesOutcome outcome =
        WriteDumpBytes(&sink, &source, DumpBytesRequest{start, end, text, &Table(), false, renderer});
    EXPECT_EQ(outcome.result.error, DUMP_OK);
    return out.text;
}

// Compares line by line, so that a failure names the line.
void ExpectRenderedByTheRules(DumpCode renderer, const std::string& input, uint64_t start = 0,
                              uint64_t end = UINT64_MAX)
{
    std::vector<std::string> expected = SplitLines(ReferenceUtf8Dump(DumpAs(DUMP_TEXT_SJIS, input, start, end)));
    std::vector<std::string> rendered = SplitLines(DumpAs(DUMP_TEXT_UTF8, input, start, end, renderer));
    ASSERT_EQ(rendered.size(), expected.size());
    size_t failures = 0;
    for (size_t i = 0; i < expected.size() && failures < 10; ++i) {
        EXPECT_EQ(rendered[i], expected[i]) << "line " << i;
        failures += rendered[i] != expected[i];
    }
}

// Japanese prose with kana, kanji, full-width signs and the odd half-width
// katakana and ASCII among them.
const char JAPANESE[] =
    "このため、ファイルの一部を十六進数で書き出す道具を作りました。アドレスと"
    "バイトの列に加えて、同じバイトをシフトＪＩＳの文字として読んだ列が並びます。"
    "全角の記号（①、㈱、№、∵）や機種依存文字も、ﾊﾝｶｸｶﾀｶﾅも、ASCII の 0x5C も"
    "そのまま見えるはずです。髙﨑さんの「表」と「ソ」は二バイト目が 0x5C です。";

// Single characters and pairs as the table gives them.
TEST(DumpUtf8TableTest, MapsCharactersAsCodePage932)
{
    struct Case {
        unsigned char first;
        unsigned char second;
        const char* utf8;  // "" where the pair is not shown as a character
    } cases[] = {
        {'A', 0, "A"},          {0x5C, 0, "\\"},       {0x7E, 0, "~"},        {'.', 0, "."},
        {0xA1, 0, "\uFF61"},    {0xB1, 0, "\uFF71"},   {0xDF, 0, "\uFF9F"},
        // A byte alone is the same whatever byte follows it.
        {'A', 0x82, "A"},       {0xB1, 0xFF, "\uFF71"}, {0x00, 0x01, "."},     {0xFF, 0x40, "."},
        {0x82, 0xA0, "\u3042"}, {0x81, 0x5F, "\uFF3C"}, {0x81, 0x60, "\uFF5E"}, {0x87, 0x40, "\u2460"},
        {0xED, 0x40, "\u7E8A"}, {0xFA, 0x40, "\u2170"}, {0x88, 0x9F, "\u4E9C"}, {0x95, 0x5C, "\u8868"},
        {0x85, 0x40, ""},       {0xF0, 0x40, ""},      {0xEB, 0x40, ""},      {0x88, 0x41, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.first) << " " << int(c.second));
        const DumpUtf8Entry& entry = Table().entries[DumpUtf8Index(c.first, c.second)];
        std::string shown(entry.utf8, DumpUtf8Length(entry));
        if (IsLead(c.first)) {
            EXPECT_TRUE(entry.info & DUMP_UTF8_STEP_TWO);
            EXPECT_EQ(shown, *c.utf8 ? std::string(c.utf8) : std::string(".."));
            EXPECT_EQ(!!(entry.info & DUMP_UTF8_ASSIGNED), *c.utf8 != 0);
        } else {
            EXPECT_EQ(shown, c.utf8);
            EXPECT_FALSE(entry.info & (DUMP_UTF8_STEP_TWO | DUMP_UTF8_ASSIGNED));
        }
    }
}

// Every pair with a lead byte, against the converter.
TEST(DumpUtf8TableTest, AgreesWithTheConverterOnEveryPair)
{
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLead(static_cast<unsigned char>(lead)))
            continue;
        for (int second = 0x40; second <= 0xFC; ++second) {
            if (second == 0x7F)
                continue;
            const DumpUtf8Entry& entry = Table().entries[DumpUtf8Index(lead, second)];
            std::string expected = ReferencePair(static_cast<unsigned char>(lead), static_cast<unsigned char>(second));
            ASSERT_EQ(std::string(entry.utf8, DumpUtf8Length(entry)), expected.empty() ? ".." : expected)
                << std::hex << lead << " " << second;
        }
    }
}

// The rendering by each renderer of full lines this processor runs
// (lines at the end of a read, and short lines, are the portable
// renderer's).
class DumpUtf8Test : public testing::TestWithParam<DumpCode> {
protected:
    void SetUp() override
    {
        if (!IsDumpUtf8RendererAvailable(GetParam()))
            GTEST_SKIP() << "this processor cannot run the renderer";
    }

    std::string Rendered(const std::string& input, uint64_t start = 0, uint64_t end = UINT64_MAX)
    {
        return DumpAs(DUMP_TEXT_UTF8, input, start, end, GetParam());
    }

    void ExpectByTheRules(const std::string& input, uint64_t start = 0, uint64_t end = UINT64_MAX)
    {
        ExpectRenderedByTheRules(GetParam(), input, start, end);
    }
};

std::vector<DumpCode> AllRenderers()
{
    std::vector<DumpCode> renderers;
    for (int r = 0; r < DUMP_CODE_COUNT; ++r)
        renderers.push_back(static_cast<DumpCode>(r));
    return renderers;
}

INSTANTIATE_TEST_SUITE_P(Renderers, DumpUtf8Test, testing::ValuesIn(AllRenderers()),
                         [](const testing::TestParamInfo<DumpCode>& info) {
                             std::string name = DumpUtf8RendererName(info.param);
                             name[0] = static_cast<char>(toupper(static_cast<unsigned char>(name[0])));
                             return name;
                         });

// A character cut by the line end is shown whole where it starts, and a
// space takes the place of its second byte, where the exact dump shows a
// dot and a half-width katakana.
TEST_P(DumpUtf8Test, ShowsACutCharacterWhole)
{
    const std::string input = std::string(15, 'x') + ToCp932("このため");
    std::string exact = DumpAs(DUMP_TEXT_SJIS, input);
    EXPECT_NE(exact.find("\txxxxxxxxxxxxxxx.\r\n"), std::string::npos);
    EXPECT_NE(exact.find("\t\xB1\x82\xCC\x82\xBD\x82\xDF\r\n"), std::string::npos);
    std::string rendered = Rendered(input);
    EXPECT_NE(rendered.find("\txxxxxxxxxxxxxxx\u3053\r\n"), std::string::npos);
    EXPECT_NE(rendered.find("\t \u306E\u305F\u3081\r\n"), std::string::npos);

    // Where the dump ends after the lead byte, or the pair is unassigned,
    // the lead byte stays a dot.
    rendered = Rendered(input, 0, 16);
    EXPECT_NE(rendered.find("\txxxxxxxxxxxxxxx.\r\n"), std::string::npos);
    rendered = Rendered(std::string(15, 'x') + "\x85\x40zz");
    EXPECT_NE(rendered.find("\txxxxxxxxxxxxxxx.\r\n"), std::string::npos);
    EXPECT_NE(rendered.find("\t@zz\r\n"), std::string::npos);

    // The same where the lead byte is the last of a block of input read.
    rendered = Rendered(std::string(DUMP_READ_BLOCK_SIZE - 1, 'x') + ToCp932("このため"));
    EXPECT_NE(rendered.find("\txxxxxxxxxxxxxxx\u3053\r\n"), std::string::npos);
    EXPECT_NE(rendered.find("\t \u306E\u305F\u3081\r\n"), std::string::npos);
}

// Every pair of bytes, at even and at odd places.
TEST_P(DumpUtf8Test, RendersEveryPairByTheRules)
{
    std::string pairs;
    for (int i = 0; i < 65536; ++i) {
        pairs += static_cast<char>(i >> 8);
        pairs += static_cast<char>(i & 0xFF);
    }
    ExpectByTheRules(pairs);
    ExpectByTheRules("A" + pairs);
}

// Random bytes, whole and in ranges that end inside a line.
TEST_P(DumpUtf8Test, RendersRandomBytesByTheRules)
{
    std::mt19937 random(10);
    std::string input(300000, '\0');
    for (char& c : input)
        c = static_cast<char>(random() & 0xFF);
    ExpectByTheRules(input);
    ExpectByTheRules(input, 0x12345, 0x12345 + 1000);
    ExpectByTheRules(input, 17, 33);
}

// Japanese text cut by the line ends at every place.
TEST_P(DumpUtf8Test, RendersJapaneseTextByTheRules)
{
    const std::string text = ToCp932(JAPANESE);
    ASSERT_GT(text.size(), 200u);
    for (size_t shift = 0; shift < DUMP_LINE_BYTES; ++shift) {
        SCOPED_TRACE(shift);
        ExpectByTheRules(std::string(shift, ' ') + text);
    }
}

// The address and hex columns a renderer writes of full lines at any
// address, against the exact lines'.
TEST_P(DumpUtf8Test, WritesTheExactAddressAndHexColumns)
{
    const size_t LINES = 8;
    std::mt19937 random(11);
    unsigned char bytes[LINES * DUMP_LINE_BYTES + DUMP_UTF8_BYTES_READABLE];
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random() & 0xFF);
    for (uint32_t address : {0x00000000u, 0x12345670u, 0x89ABCDE0u, 0xFEDCBA90u, 0xFFFFFF70u}) {
        SCOPED_TRACE(testing::Message() << std::hex << address);
        std::string text(LINES * DUMP_UTF8_LINE_MAX + DUMP_UTF8_SPARE, '\0');
        bool continued = false;
        text.resize(WriteUtf8DumpLines(&text[0], bytes, LINES, address, &continued, Table(), GetParam()));
        std::vector<std::string> lines = SplitLines(text);
        ASSERT_EQ(lines.size(), LINES);
        for (size_t k = 0; k < LINES; ++k) {
            char exact[DUMP_LINE_MAX];
            WriteDumpLine(exact, bytes + k * DUMP_LINE_BYTES, DUMP_LINE_BYTES,
                          address + static_cast<uint32_t>(k * DUMP_LINE_BYTES));
            EXPECT_EQ(lines[k].substr(0, DUMP_TEXT_COLUMN), std::string(exact, DUMP_TEXT_COLUMN)) << "line " << k;
        }
    }
}

// Text files of the machine, named in VELLUMET_JAPANESE_FILES (separated
// by ':'), cut by the line ends at every place; skipped when none is named.
TEST_P(DumpUtf8Test, RendersTheFilesNamedInTheEnvironment)
{
    const char* list = getenv("VELLUMET_JAPANESE_FILES");
    if (!list || !*list)
        GTEST_SKIP() << "VELLUMET_JAPANESE_FILES names no file";
    std::string names = list;
    for (size_t at = 0; at <= names.size();) {
        size_t colon = names.find(':', at);
        std::string name = names.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        at = colon == std::string::npos ? names.size() + 1 : colon + 1;
        if (name.empty())
            continue;
        SCOPED_TRACE(name);
        std::string text = ReadFile(name);
        ASSERT_FALSE(text.empty());
        for (size_t shift = 0; shift < DUMP_LINE_BYTES; ++shift)
            ExpectByTheRules(std::string(shift, ' ') + text);
    }
}

} // namespace

