// The registry of vector code (app/dump/vector_code.h), walked row by row:
// each variant this processor runs writes or reads what its loop's
// portable code does, on random bytes and on Japanese text; a variant it
// cannot run is reported by name as skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dump/color/color_lines.h"
#include "dump/dump.h"
#include "dump/reverse/dump_reader.h"
#include "dump/text/text_renderer.h"
#include "memory_io.h"
#include "vector_report.h"

namespace {

const size_t LINE_COUNT = 4099;  // not a multiple of the variants' batches
const size_t INPUT_SIZE = LINE_COUNT * DUMP_LINE_BYTES;

// Random bytes, then Japanese text in each encoding, then every byte value
// in a row; with the bytes a rendered form may read after the last line.
std::string Input()
{
    std::string input = RandomBytes(INPUT_SIZE / 2, 11);
    const std::string text[] = {
        "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67 \xB6\xC0\xB6\xC5\r\n",  // Shift_JIS
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD \xEF\xBD\xB6\r\n",  // UTF-8
        std::string("\xE5\x65\x2C\x67\x9E\x8A\x6E\x30\x46\x00\x20\x00\x3D\xD8\x00\xDE\x0D\x00\x0A\x00", 20),  // UTF-16LE
        std::string("\x65\xE5\x67\x2C\x8A\x9E\x30\x6E\x00\x46\x00\x20\xD8\x3D\xDE\x00\x00\x0D\x00\x0A", 20),  // UTF-16BE
    };
    for (size_t k = 0; input.size() < INPUT_SIZE - 256; ++k)
        input += text[k / 64 % 4];
    input.resize(INPUT_SIZE - 256);
    for (int b = 0; b < 256; ++b)
        input += static_cast<char>(b);
    return input + std::string(DUMP_TEXT_BYTES_READABLE, '\x82');
}

const unsigned char* Bytes(const std::string& input)
{
    return reinterpret_cast<const unsigned char*>(input.data());
}

// The exact lines, from an address whose lines reach 2^32 unless the
// reader is to read them.
std::string FullLines(const std::string& input, DumpCode code, uint32_t address = 0xFFFF0000u)
{
    std::string text(LINE_COUNT * DUMP_LINE_MAX, '\0');
    WriteFullDumpLines(&text[0], Bytes(input), LINE_COUNT, address, code);
    return text;
}

std::string ColorLines(const std::string& input, DumpCode code)
{
    std::string text(LINE_COUNT * COLOR_LINE_MAX + COLOR_LINE_SPARE, '\0');
    text.resize(WriteColorDumpLines(&text[0], Bytes(input), LINE_COUNT, 0xFFFF0000u, code));
    return text;
}

// The rendered lines of every encoding, with what each carries to the next.
std::string TextLines(const std::string& input, DumpCode code)
{
    std::string all;
    for (int e = 0; e < DUMP_ENCODING_COUNT; ++e) {
        DumpTextTable table;
        if (!BuildDumpTextTable(static_cast<DumpEncoding>(e), &table))
            continue;
        std::string text(LINE_COUNT * DUMP_TEXT_LINE_MAX + DUMP_TEXT_SPARE, '\0');
        unsigned continued = 0;
        text.resize(WriteTextDumpLines(&text[0], Bytes(input), LINE_COUNT, 0, &continued, table, code));
        all += text + static_cast<char>('0' + continued);
    }
    return all;
}

// A dump held in memory, handed to the reader in blocks.
struct TextSource {
    const std::string* text;
    size_t at;
};

bool ReadText(void* context, unsigned char* dst, size_t size, size_t* got, int*)
{
    TextSource* source = static_cast<TextSource*>(context);
    const size_t n = std::min(size, source->text->size() - source->at);
    memcpy(dst, source->text->data() + source->at, n);
    source->at += n;
    *got = n;
    return true;
}

// The input's exact dump read back with code: each line's address and
// bytes; empty where the reader stopped before the end.
std::string ReadLines(const std::string& input, DumpCode code)
{
    const std::string dump = std::string(DUMP_HEADER) + FullLines(input, DUMP_CODE_PORTABLE, 0);
    static DumpReader reader;  // large; one for every read
    TextSource memory{&dump, 0};
    DumpSource source{&memory, ReadText, nullptr};
    BeginDumpReader(&reader, &source);
    reader.parser = code;
    std::string read;
    DumpLine line;
    DumpSyntaxError error;
    DumpTextStatus status;
    while ((status = ReadDumpLine(&reader, &line, &error)) == DUMP_TEXT_LINE) {
        read += std::to_string(line.address) + ":";
        read.append(reinterpret_cast<const char*>(line.bytes), line.count);
    }
    return status == DUMP_TEXT_END ? read : "";
}

// What a loop writes or reads with code.
std::string Output(VectorLoop loop, const std::string& input, DumpCode code)
{
    switch (loop) {
    case VECTOR_LINE_FORMATTER:
        return FullLines(input, code);
    case VECTOR_COLOR_LINES:
        return ColorLines(input, code);
    case VECTOR_TEXT_LINES:
        return TextLines(input, code);
    case VECTOR_LINE_PARSER:
        return ReadLines(input, code);
    case VECTOR_LOOP_COUNT:
        break;
    }
    return "";
}

// The first place where two outputs differ, with a few bytes around it.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n && a.size() == b.size())
        return "";
    const size_t from = i < 40 ? 0 : i - 40;
    return "at " + std::to_string(i) + " of " + std::to_string(a.size()) + " and " + std::to_string(b.size())
         + ": \"" + a.substr(from, 80) + "\" against \"" + b.substr(from, 80) + "\"";
}

class VectorVariantTest : public testing::TestWithParam<VectorLoop> {};

std::vector<VectorLoop> AllLoops()
{
    std::vector<VectorLoop> loops;
    for (int l = 0; l < VECTOR_LOOP_COUNT; ++l)
        loops.push_back(static_cast<VectorLoop>(l));
    return loops;
}

// Each variant writes or reads what its loop's portable code does; one
// this processor cannot run is skipped with its name.
TEST_P(VectorVariantTest, DoesWhatThePortableCodeDoes)
{
    const VectorLoop loop = GetParam();
    if (!VectorCodeRuns(loop, DUMP_CODE_VECTOR))
        GTEST_SKIP() << VariantNotRun(loop);
    static const std::string input = Input();
    const std::string portable = Output(loop, input, DUMP_CODE_PORTABLE);
    ASSERT_FALSE(portable.empty());
    EXPECT_EQ(FirstDifference(Output(loop, input, DUMP_CODE_VECTOR), portable), "");
}

INSTANTIATE_TEST_SUITE_P(Registry, VectorVariantTest, testing::ValuesIn(AllLoops()),
                         [](const testing::TestParamInfo<VectorLoop>& info) {
                             std::string name;
                             bool upper = true;
                             for (const char* c = VECTOR_VARIANTS[info.param].loop; *c; ++c) {
                                 if (isalnum(static_cast<unsigned char>(*c)))
                                     name += static_cast<char>(upper ? toupper(static_cast<unsigned char>(*c)) : *c);
                                 upper = !isalnum(static_cast<unsigned char>(*c));
                             }
                             return name;
                         });

} // namespace
