// Plain hex and C arrays in memory: line breaks at every column count,
// blocks that end inside a line, a range from a pipe, failures carried as
// results; the plain hex reader's lines, its white space and its errors
// with their line and column, also where a byte spans two blocks.
#include <gtest/gtest.h>

#include <string>

#include "dump/formats/layout_writer.h"
#include "memory_io.h"
#include "dump/formats/plain_reader.h"

namespace {

std::string Layout(const std::string& bytes, DumpLayout layout, unsigned columns, uint64_t start = 0,
                   uint64_t end = UINT64_MAX, bool seekable = true, const char* name = nullptr, bool upper = false)
{
    MemoryInput input{bytes};
    input.seekable = seekable;
    MemoryOutput output;
    DumpSource in = MemoryDumpSource(&input);
    DumpSink out = MemoryDumpSink(&output);
    uint64_t dumped = 0;
    LayoutView view;
    view.kind = layout;
    view.columns = columns;
    view.upper = upper;
    view.name = name;
    DumpResult result = WriteLayoutBytes(&out, &in, start, end, view, &dumped);
    EXPECT_EQ(result.error, DUMP_OK);
    return output.text;
}

// The plain hex of bytes as the writer should make it, by the definition.
std::string PlainModel(const std::string& bytes, unsigned columns)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        text += digits[b >> 4];
        text += digits[b & 15];
        if (columns && (i + 1) % columns == 0)
            text += '\n';
    }
    if (!bytes.empty() && (columns == 0 || bytes.size() % columns))
        text += '\n';
    return text;
}

// Every column count that puts a line end at or near a block's end writes
// what the definition says, for sizes around the writer's blocks.
TEST(LayoutTest, PlainBreaksLinesAtEveryColumnCount)
{
    for (size_t size : {size_t(0), size_t(1), size_t(29), size_t(30), size_t(31), size_t(32768), size_t(100001)}) {
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        for (unsigned columns : {0u, 1u, 2u, 15u, 16u, 29u, 30u, 31u, 256u, 65536u}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, " << columns << " columns");
            EXPECT_EQ(Layout(bytes, DUMP_LAYOUT_PLAIN, columns), PlainModel(bytes, columns));
        }
    }
}

// The range is exact, from a source that seeks and from one that cannot.
TEST(LayoutTest, RangeIsExactWithAndWithoutSeeking)
{
    const std::string bytes = RandomBytes(70000, 5);
    struct Case {
        uint64_t start, end;
    } const cases[] = {{0, 0}, {1, 2}, {33, 33000}, {40000, UINT64_MAX}, {69999, 80000}, {70000, 70001}, {90000, 1}};
    for (const Case& c : cases)
        for (bool seekable : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << (seekable ? " seek" : " pipe"));
            const size_t from = std::min<size_t>(c.start, bytes.size());
            const size_t to = std::min<uint64_t>(std::max(c.end, c.start), bytes.size());
            EXPECT_EQ(Layout(bytes, DUMP_LAYOUT_PLAIN, 30, c.start, c.end, seekable),
                      PlainModel(bytes.substr(from, to - from), 30));
        }
}

// The C array: its lines, its end, upper case and the bytes alone.
TEST(LayoutTest, CArrayLines)
{
    struct Case {
        std::string bytes;
        unsigned columns;
        const char* name;
        bool upper;
        std::string expected;
    } const cases[] = {
        {"", 12, "a", false, "unsigned char a[] = {\n};\nunsigned int a_len = 0;\n"},
        {"", 12, nullptr, false, ""},
        {"\x01", 12, "a", false, "unsigned char a[] = {\n  0x01\n};\nunsigned int a_len = 1;\n"},
        {"\xab\xcd\xef", 2, nullptr, false, "  0xab, 0xcd,\n  0xef\n"},
        {"\xab\xcd", 2, nullptr, true, "  0XAB, 0XCD\n"},
        {std::string("\x00\x01\x02", 3), 1, "x_1", false,
         std::string("unsigned char x_1[] = {\n  0x00,\n  0x01,\n  0x02\n};\nunsigned int x_1_len = 3;\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Layout(c.bytes, DUMP_LAYOUT_C, c.columns, 0, UINT64_MAX, true, c.name, c.upper), c.expected);
    }
}

// A failed read or write is the result, not a shorter output called done.
TEST(LayoutTest, FailuresAreResults)
{
    for (int failRead : {-1, 0, 1}) {
        MemoryInput input{RandomBytes(300000, 1)};
        input.failReadAt = failRead;
        MemoryOutput output;
        output.failWriteAt = failRead < 0 ? 1 : -1;
        DumpSource in = MemoryDumpSource(&input);
        DumpSink out = MemoryDumpSink(&output);
        uint64_t dumped = 0;
        LayoutView view;
        view.kind = DUMP_LAYOUT_C;
        view.columns = 12;
        view.name = "n";
        DumpResult result = WriteLayoutBytes(&out, &in, 0, UINT64_MAX, view, &dumped);
        EXPECT_EQ(result.error, failRead < 0 ? DUMP_WRITE_FAILED : DUMP_READ_FAILED) << failRead;
    }
}

// Names made from paths, as the C array takes them.
TEST(LayoutTest, NamesFromPaths)
{
    struct Case {
        const char* path;
        const char* name;
    } const cases[] = {
        {"data.bin", "data_bin"}, {"dir/a-b.c d", "dir_a_b_c_d"}, {"9x", "__9x"}, {"./9x", "__9x"},
        {"n\xc3\xa9", "n__"}, {"Ab_z", "Ab_z"}, {"-", "_"},
    };
    char name[64];
    for (const Case& c : cases) {
        ASSERT_TRUE(LayoutNameFromPath(c.path, name, sizeof name)) << c.path;
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_FALSE(LayoutNameFromPath("12345", name, 6));
    for (const char* good : {"a", "_", "x9", "A_b"})
        EXPECT_TRUE(IsLayoutName(good)) << good;
    for (const char* bad : {"", "9a", "a-b", "a b", "a\n", "\xc3\xa9"})
        EXPECT_FALSE(IsLayoutName(bad)) << bad;
    EXPECT_TRUE(IsLayoutName(std::string(LAYOUT_NAME_MAX, 'a').c_str()));
    EXPECT_FALSE(IsLayoutName(std::string(LAYOUT_NAME_MAX + 1, 'a').c_str()));
}

struct ReadBack {
    DumpTextStatus status;
    std::string bytes;
    DumpSyntaxError error;
    uint64_t lastAddress;
};

ReadBack ReadPlain(const std::string& text)
{
    MemoryInput input{text};
    DumpSource source = MemoryDumpSource(&input);
    static PlainHexReader reader;
    BeginPlainHexReader(&reader, &source);
    ReadBack back{DUMP_TEXT_END, "", {}, 0};
    DumpLine line;
    for (;;) {
        back.status = ReadPlainHexLine(&reader, &line, &back.error);
        if (back.status != DUMP_TEXT_LINE)
            return back;
        EXPECT_EQ(line.address, back.bytes.size());
        EXPECT_EQ(line.repeats, 1u);
        back.bytes.append(reinterpret_cast<const char*>(line.bytes), line.count);
    }
}

// White space anywhere, also inside a byte, either case, any line end.
TEST(LayoutTest, PlainReaderTakesWhiteSpaceAnywhere)
{
    struct Case {
        std::string text;
        std::string bytes;
    } const cases[] = {
        {"", ""},
        {"\n\n \t", ""},
        {"41", "A"},
        {"4 1\n4\n2 43", "ABC"},
        {"41\r\n42\r\n", "AB"},
        {"aBcD\n", "\xab\xcd"},
        {"\v41\f42\t", "AB"},
        {std::string(2 * 17, 'f'), std::string(17, '\xff')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReadBack back = ReadPlain(c.text);
        EXPECT_EQ(back.status, DUMP_TEXT_END);
        EXPECT_EQ(back.bytes, c.bytes);
    }
}

// Anything else, and an odd last digit, with its line and column; also
// past a block's end.
TEST(LayoutTest, PlainReaderRefusesWithLineAndColumn)
{
    const std::string longLine(DUMP_READ_BLOCK_SIZE + 1, '0');  // odd: one digit left over
    struct Case {
        std::string text;
        uint64_t line, column;
        int found;
    } const cases[] = {
        {"41 4g42", 1, 5, 'g'},
        {"41\r\n42\r\nx", 3, 1, 'x'},
        {"0x41", 1, 2, 'x'},
        {"41\n424", 2, 4, DUMP_FOUND_FILE_END},
        {"4", 1, 2, DUMP_FOUND_FILE_END},
        {"41\n4  \n", 2, 2, DUMP_FOUND_FILE_END},
        {"\n" + longLine, 2, DUMP_READ_BLOCK_SIZE + 2, DUMP_FOUND_FILE_END},
        {std::string(DUMP_READ_BLOCK_SIZE - 1, ' ') + "4\n1-", 2, 2, '-'},
        {std::string("41\0", 3), 1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        ReadBack back = ReadPlain(c.text);
        ASSERT_EQ(back.status, DUMP_TEXT_MALFORMED);
        EXPECT_EQ(back.error.line, c.line);
        EXPECT_EQ(back.error.column, c.column);
        EXPECT_EQ(back.error.found, c.found);
    }
}

// A byte whose two digits lie in two blocks reads whole.
TEST(LayoutTest, PlainReaderJoinsDigitsAcrossBlocks)
{
    for (size_t pad : {DUMP_READ_BLOCK_SIZE - 1, DUMP_READ_BLOCK_SIZE - 2, DUMP_READ_BLOCK_SIZE}) {
        const std::string text = std::string(pad, '\n') + "a5" + PlainModel(RandomBytes(1000, 2), 7);
        ReadBack back = ReadPlain(text);
        EXPECT_EQ(back.status, DUMP_TEXT_END) << pad;
        EXPECT_EQ(back.bytes, "\xa5" + RandomBytes(1000, 2)) << pad;
    }
}

} // namespace
