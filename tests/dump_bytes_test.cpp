// The dump of an exact byte range (the command-line front end's writer):
// the bytes of WriteDump for whole lines, a short last line at an exact
// end, inputs that cannot seek, squeezed dumps and addresses past 4 GiB.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "dump/stream/range_dump.h"
#include "memory_io.h"
#include "sjis_model.h"

namespace {

std::string BytesDump(const std::string& input, uint64_t start, uint64_t end, DumpBytesOutcome* outcome = nullptr,
                      bool seekable = true)
{
    MemoryInput in;
    in.bytes = input;
    in.seekable = seekable;
    MemoryOutput out;
    DumpSource source = MemoryDumpSource(&in);
    DumpSink sink = MemoryDumpSink(&out);
    DumpBytesOutcome result = WriteDumpBytes(&sink, &source, start, end, DumpView{});
    EXPECT_EQ(result.result.error, DUMP_OK);
    if (outcome)
        *outcome = result;
    return out.text;
}

// The end of the last line below end: the lines WriteDump writes.
uint64_t WholeLinesEnd(uint32_t end)
{
    return (uint64_t(end) + 15) & ~uint64_t(15);
}

// For whole lines the writer gives the bytes of WriteDump, whatever the
// start, the end and the size of the input, and whether it can seek.
TEST(WriteDumpBytesTest, GivesTheBytesOfWriteDumpForWholeLines)
{
    struct Case {
        size_t size;
        uint32_t start;
        uint32_t end;
    } cases[] = {
        {0, 0, 0xFFFFFFFF},       {20, 5, 0x7FFF},          {20, 0, 0},
        {20, 0, 0x11},            {20, 0x25, 0xFFFFFFFF},   {20, 20, 0xFFFFFFFF},
        {20, 0x10, 0x10},         {16, 0, 0xFFFFFFFF},      {200000, 0, 0xFFFFFFFF},
        {200000, 0x12345, 0x2A000}, {200000, 65536 - 1, 65536 + 17}, {300000, 0, 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        for (bool seekable : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.start << " to " << c.end
                                            << (seekable ? "" : ", no seeking"));
            const std::string input = RandomBytes(c.size, static_cast<unsigned>(c.size + c.start));
            EXPECT_EQ(BytesDump(input, c.start, WholeLinesEnd(c.end), nullptr, seekable),
                      DumpInMemory(input, c.start, c.end));
        }
    }
    const std::string input = RandomBytes(1000, 1);
    EXPECT_EQ(BytesDump(input, 0, UINT64_MAX), DumpInMemory(input, 0, 0xFFFFFFFF));
}

// An exact end gives the dump of an input that ends at the byte before it:
// the lines before as they are, the last one short.
TEST(WriteDumpBytesTest, EndsExactlyAtTheByteAsked)
{
    const std::string input = RandomBytes(100, 7) + std::string("\x82\xA0\x82\xA2", 4);
    for (uint64_t start : {0, 5, 16, 17, 100}) {
        for (uint64_t length = 0; start + length <= input.size(); ++length) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", length " << length);
            DumpBytesOutcome outcome;
            std::string dump = BytesDump(input, start, start + length, &outcome);
            uint64_t first = start & ~uint64_t(15);
            std::string expected = DumpInMemory(input.substr(0, start + length), static_cast<uint32_t>(start),
                                                length == 0 ? 0 : 0xFFFFFFFF);
            EXPECT_EQ(dump, expected);
            EXPECT_EQ(outcome.bytesDumped, length == 0 ? 0 : start + length - first);
        }
    }
}

// An input of size zero bytes that can seek, too large to hold in memory.
struct ZeroInput {
    uint64_t size;
    uint64_t position;
};

DumpSource ZeroSource(ZeroInput* input)
{
    auto read = [](void* context, unsigned char* dst, size_t size, size_t* got, int*) {
        ZeroInput* in = static_cast<ZeroInput*>(context);
        uint64_t left = in->size - in->position;
        *got = size < left ? size : static_cast<size_t>(left);
        memset(dst, 0, *got);
        in->position += *got;
        return true;
    };
    auto seek = [](void* context, uint64_t offset) {
        static_cast<ZeroInput*>(context)->position = offset;
        return true;
    };
    return DumpSource{input, read, seek};
}

// Exact lines in the rendered layout: five spaces for each line's first
// TAB, one for its second.
std::string Rendered(const std::string& exact)
{
    std::string rendered;
    size_t tabs = 0;
    for (char c : exact) {
        tabs = c == '\n' ? 0 : tabs + (c == '\t');
        rendered += c != '\t' ? std::string(1, c) : tabs == 1 ? "     " : " ";
    }
    return rendered;
}

// Past 0xFFFFFFFF an address has as many digits as it needs and the
// columns after it move right, in every rendering, squeezed or not, with a
// display offset that carries a line across 2^32 or not.
TEST(WriteDumpBytesTest, WritesWideAddressesPastFourGiB)
{
    const std::string ZEROS = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\t";
    const std::string SHORT = "00 00 00 00 00 00 00 00" + std::string(24, ' ') + "\t";
    struct Case {
        const char* name;
        uint64_t start;
        uint64_t end;
        bool squeeze;
        uint64_t displayOffset;
        std::string lines;
    } cases[] = {
        {"across 2^32", 0xFFFFFFF5, 0x100000028, false, 0,
         "0xFFFFFFF0\t" + ZEROS + "................\r\n"
         "0x100000000\t" + ZEROS + "................\r\n"
         "0x100000010\t" + ZEROS + "................\r\n"
         "0x100000020\t" + SHORT + "........\r\n"},
        {"squeezed across 2^32", 0xFFFFFFF5, 0x100000028, true, 0,
         "0xFFFFFFF0\t" + ZEROS + "................\r\n*\r\n"
         "0x100000020\t" + SHORT + "........\r\n0x100000028\r\n"},
        {"displayed across 2^32", 0x20, 0x40, false, 0xFFFFFFF0,
         "0x100000010\t" + ZEROS + "................\r\n"
         "0x100000020\t" + ZEROS + "................\r\n"},
        {"the widest addresses", 0, 0x20, true, 0xFFFFFFFFFFFFFF00,
         "0xFFFFFFFFFFFFFF00\t" + ZEROS + "................\r\n*\r\n0xFFFFFFFFFFFFFF20\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (DumpTextRendering text : {DUMP_TEXT_SJIS, DUMP_TEXT_UTF8}) {
            static DumpTextTable table;
            ASSERT_TRUE(BuildDumpTextTable(DUMP_ENCODING_UTF8, &table));
            ZeroInput zeros{0x100000028, 0};
            DumpSource source = ZeroSource(&zeros);
            MemoryOutput out;
            DumpSink sink = MemoryDumpSink(&out);
            DumpView view;
            view.text = text;
            view.table = &table;
            view.squeeze = c.squeeze;
            view.displayOffset = c.displayOffset;
            DumpBytesOutcome outcome = WriteDumpBytes(&sink, &source, c.start, c.end, view);
            EXPECT_EQ(outcome.result.error, DUMP_OK);
            EXPECT_EQ(out.text, text == DUMP_TEXT_UTF8 ? Rendered(std::string(DUMP_HEADER) + c.lines)
                                                       : std::string(DUMP_HEADER) + c.lines)
                << (text == DUMP_TEXT_UTF8 ? "UTF-8" : "exact");
        }
    }
}

// The dump of input [start, end) in a rendering, squeezed or not, in
// colour or not.
std::string RenderedDump(const std::string& input, uint64_t start, uint64_t end, DumpTextRendering text,
                         DumpTextTable* table, bool squeeze, bool seekable, bool color = false)
{
    MemoryInput in;
    in.bytes = input;
    in.seekable = seekable;
    MemoryOutput out;
    DumpSource source = MemoryDumpSource(&in);
    DumpSink sink = MemoryDumpSink(&out);
    DumpView view;
    view.text = text;
    view.table = table;
    view.squeeze = squeeze;
    view.color = color;
    EXPECT_EQ(WriteDumpBytes(&sink, &source, start, end, view).result.error, DUMP_OK);
    return out.text;
}

std::string Repeat(const std::string& bytes, size_t times)
{
    std::string repeated;
    for (size_t i = 0; i < times; ++i)
        repeated += bytes;
    return repeated;
}

// A squeezed dump is the dump without squeezing with the repeated lines
// left out, in every rendering: runs across the blocks the input is read
// in, at the start and the end, after an unaligned start, before a short
// last line, and runs of lines that a character cut by the line end joins
// (each line then begins with the bytes of a character started on the line
// before, which is not shown), a run whose last line's character is cut by
// the line after the run, or by a line that differs further on (so that
// what the run carries into it is what its equal lines carried), from a
// file and from a pipe, in colour or not.
TEST(WriteDumpBytesTest, SqueezesRepeatedLinesInEveryRendering)
{
    const std::string CUT_UTF8 = "\x81\x82" "ABCDEFGHIJKLM" "\xE3";  // あ cut after its first byte
    const std::string CUT_SJIS = "\xA0" "ABCDEFGHIJKLMN" "\x82";     // あ cut after its lead byte
    struct Case {
        const char* name;
        std::string input;
        uint64_t start;
        uint64_t end;
    } cases[] = {
        {"zeros across blocks", std::string(300000, '\0'), 0, UINT64_MAX},
        {"runs between bytes", RandomBytes(1000, 3) + std::string(200000, '\0') + RandomBytes(33, 4), 0, UINT64_MAX},
        {"unaligned start and end", RandomBytes(40, 5) + std::string(500, 'x') + RandomBytes(40, 6), 21, 530},
        {"alternating lines, then a run", Repeat(std::string(16, 'a') + std::string(16, 'b'), 50) + std::string(64, 'a'),
         0, UINT64_MAX},
        {"a run that ends one line in", std::string(32, 'z') + "y", 0, UINT64_MAX},
        {"UTF-8 cut by every line end", Repeat(CUT_UTF8, 20000) + "\x81\x82 and the end", 0, UINT64_MAX},
        {"Shift_JIS cut by every line end", Repeat(CUT_SJIS, 20000) + "\xA0 end", 0, UINT64_MAX},
        {"UTF-8 cut by every line end into a different line", Repeat(CUT_UTF8, 100) + "\x81\x82" "ABCDEFGHIJKLMZ", 0,
         UINT64_MAX},
        {"Shift_JIS cut by every line end into a different line", Repeat(CUT_SJIS, 100) + "\xA0" "ABCDEFGHIJKLMNZ", 0,
         UINT64_MAX},
        {"a run's last line cut by the line after it", Repeat(std::string(15, 'A') + "\xE3", 100) + "\x81\x82 after",
         0, UINT64_MAX},
        {"one line", std::string(16, '\0'), 0, UINT64_MAX},
        {"empty", "", 0, UINT64_MAX},
    };
    static DumpTextTable sjis, utf8, guessed;
    ASSERT_TRUE(BuildDumpTextTable(DUMP_ENCODING_SHIFT_JIS, &sjis));
    ASSERT_TRUE(BuildDumpTextTable(DUMP_ENCODING_UTF8, &utf8));
    const struct {
        DumpTextRendering text;
        DumpTextTable* table;
    } renderings[] = {{DUMP_TEXT_SJIS, nullptr}, {DUMP_TEXT_UTF8, &sjis}, {DUMP_TEXT_UTF8, &utf8},
                      {DUMP_TEXT_GUESS_UTF8, &guessed}};
    for (const Case& c : cases) {
        for (size_t r = 0; r < sizeof renderings / sizeof renderings[0]; ++r) {
            for (bool color : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << ", rendering " << r << (color ? ", colour" : ""));
                const std::string plain = RenderedDump(c.input, c.start, c.end, renderings[r].text,
                                                       renderings[r].table, false, true, color);
                const std::string expected = ModelSqueezedDump(plain, c.input, c.start, c.end);
                for (bool seekable : {true, false}) {
                    EXPECT_EQ(RenderedDump(c.input, c.start, c.end, renderings[r].text, renderings[r].table, true,
                                           seekable, color),
                              expected)
                        << (seekable ? "file" : "pipe");
                }
            }
        }
    }
}

// Reads and writes that fail are reported, in every rendering.
TEST(WriteDumpBytesTest, ReportsFailures)
{
    DumpTextTable* table = new DumpTextTable;
    ASSERT_TRUE(BuildDumpTextTable(DUMP_ENCODING_UTF8, table));
    for (DumpTextRendering text : {DUMP_TEXT_SJIS, DUMP_TEXT_UTF8, DUMP_TEXT_GUESS_UTF8}) {
        for (int failAt : {0, 1, 3}) {
            std::string readBeforeFailure;  // the dump up to a read that failed, on one thread
            for (bool secondThread : {false, true}) {
                SCOPED_TRACE(testing::Message() << "rendering " << text << ", call " << failAt
                                                << (failAt == 1 ? ", squeezed" : "") << (secondThread ? ", two threads" : ""));
                MemoryInput in;
                in.bytes = RandomBytes(1 << 20, 5);
                MemoryOutput out;
                out.failWriteAt = failAt;
                DumpSource source = MemoryDumpSource(&in);
                DumpSink sink = MemoryDumpSink(&out);
                DumpView view;
                view.text = text;
                view.table = table;
                view.squeeze = failAt == 1;
                view.secondThread = secondThread;
                DumpBytesOutcome outcome = WriteDumpBytes(&sink, &source, 0, UINT64_MAX, view);
                EXPECT_EQ(outcome.result.error, DUMP_WRITE_FAILED);
                EXPECT_EQ(outcome.result.sysError, ENOSPC);

                MemoryInput failingIn;
                failingIn.bytes = in.bytes;
                failingIn.failReadAt = failAt;
                MemoryOutput fine;
                source = MemoryDumpSource(&failingIn);
                sink = MemoryDumpSink(&fine);
                outcome = WriteDumpBytes(&sink, &source, 0, UINT64_MAX, view);
                EXPECT_EQ(outcome.result.error, DUMP_READ_FAILED);
                EXPECT_EQ(outcome.result.sysError, EIO);
                if (!secondThread)
                    readBeforeFailure = fine.text;
                else
                    EXPECT_TRUE(fine.text == readBeforeFailure) << "not what one thread wrote";
            }
        }
    }
    delete table;
}

} // namespace
