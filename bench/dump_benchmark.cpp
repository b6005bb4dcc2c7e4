// Microbenchmarks of the dump's inner loops, each with its portable and its
// vector code, on random bytes and on Shift_JIS text: blocks of full lines
// formatted, the same lines rendered in UTF-8, and read back; besides,
// short last lines and the whole range loop from memory to /dev/null.
// bench/compare times the program as a whole against other tools.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>

#include "dump/color/color_lines.h"
#include "dump/dump.h"
#include "dump/stream/range_dump.h"
#include "dump/stream/line_views.h"
#include "dump/stream/range_writer.h"
#include "dump/files/dump_files.h"
#include "dump/reverse/dump_reader.h"

namespace {

const size_t BLOCK_LINES = 4096;  // 64 KiB of input, about 308 KiB of text
const size_t BLOCK_BYTES = BLOCK_LINES * DUMP_LINE_BYTES;

std::string RandomBytes(size_t size)
{
    std::mt19937 random(1);
    std::string bytes(size, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string Repeated(const std::string& sentence, size_t size)
{
    std::string text;
    while (!sentence.empty() && text.size() < size)
        text += sentence;
    text.resize(size);
    return text;
}

// Japanese text in Shift_JIS with ASCII between: mostly double-byte pairs,
// many of them cut by the line ends, and half-width katakana.
std::string ShiftJisText(size_t size)
{
    return Repeated("Vellumet \x82\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x88\xEA\x95\x94\x82\xF0 "
                    "16\x90\x69\x90\x94\x82\xC5\x8F\x91\x82\xAB\x8F\x6F\x82\xB7\x81\x42 \xB6\xC0\xB6\xC5 "
                    "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\x81\x42\r\n",
                    size);
}

// The same text in UTF-8: three-byte characters with ASCII between.
std::string Utf8Text(size_t size)
{
    return Repeated("Vellumet \xE3\x81\xAF\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\xAE"
                    "\xE4\xB8\x80\xE9\x83\xA8\xE3\x82\x92 16\xE9\x80\xB2\xE6\x95\xB0\xE3\x81\xA7\xE6\x9B\xB8"
                    "\xE3\x81\x8D\xE5\x87\xBA\xE3\x81\x99\xE3\x80\x82 \xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6"
                    "\xEF\xBE\x85 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD"
                    "\xE3\x82\xB9\xE3\x83\x88\xE3\x80\x82\r\n",
                    size);
}

// Real Japanese text: the tutor of a text editor and the samples of a
// language's codec tests, as scripts/setup installs them; the UTF-16 text
// is the UTF-8 text's.
const char* const TUTOR_DIR = "/usr/share/vim/vim90/tutor/";
const char* const CODEC_DIR = "/usr/lib/python3.11/test/cjkencodings/";

std::string FileBytes(const std::string& path)
{
    std::string bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char block[65536];
        size_t got;
        while ((got = fread(block, 1, sizeof block, f)) > 0)
            bytes.append(block, got);
        fclose(f);
    }
    return bytes;
}

// UTF-8 text as UTF-16, little- or big-endian; a form it cannot read is
// left out.
std::string Utf16Of(const std::string& utf8, bool bigEndian)
{
    std::string units;
    auto put = [&](uint32_t unit) {
        units += static_cast<char>(bigEndian ? unit >> 8 : unit & 0xFF);
        units += static_cast<char>(bigEndian ? unit & 0xFF : unit >> 8);
    };
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > utf8.size()) {
            ++i;
            continue;
        }
        uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        if (c >= 0x10000) {
            put(0xD800 | (c - 0x10000) >> 10);
            put(0xDC00 | (c & 0x3FF));
        } else {
            put(c);
        }
        i += length;
    }
    return units;
}

// The real Japanese text in encoding, empty where the files are missing.
std::string RealJapanese(DumpEncoding encoding)
{
    const std::string tutor = TUTOR_DIR, codec = CODEC_DIR;
    switch (encoding) {
    case DUMP_ENCODING_SHIFT_JIS:
        return FileBytes(tutor + "tutor.ja.sjis") + FileBytes(codec + "shift_jis.txt");
    case DUMP_ENCODING_EUC_JP:
        return FileBytes(tutor + "tutor.ja.euc") + FileBytes(codec + "euc_jp.txt");
    default:
        break;
    }
    const std::string utf8 = FileBytes(tutor + "tutor.ja.utf-8") + FileBytes(codec + "shift_jis-utf8.txt")
                           + FileBytes(codec + "euc_jp-utf8.txt");
    return encoding == DUMP_ENCODING_UTF8 ? utf8 : Utf16Of(utf8, encoding == DUMP_ENCODING_UTF16BE);
}

enum Input { RANDOM_BYTES, SHIFT_JIS_TEXT, UTF8_TEXT, REAL_JAPANESE };

std::string MakeInput(Input input, size_t size)
{
    return input == RANDOM_BYTES ? RandomBytes(size) : input == SHIFT_JIS_TEXT ? ShiftJisText(size) : Utf8Text(size);
}

// A block of full lines at once, as the range loop formats them.
void FullLines(benchmark::State& state, DumpCode formatter, Input input)
{
    if (!VectorCodeRuns(VECTOR_LINE_FORMATTER, formatter)) {
        state.SkipWithError("this processor cannot run the formatter");
        return;
    }
    std::string bytes = MakeInput(input, BLOCK_BYTES);
    std::string text(BLOCK_LINES * DUMP_LINE_MAX, '\0');
    uint32_t address = 0;
    for (auto _ : state) {
        WriteFullDumpLines(&text[0], reinterpret_cast<const unsigned char*>(bytes.data()), BLOCK_LINES,
                           address, formatter);
        benchmark::DoNotOptimize(text.data());
        benchmark::ClobberMemory();
        address += BLOCK_BYTES;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BLOCK_BYTES));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(BLOCK_LINES));
}



// A block of full lines rendered in UTF-8 from one encoding, address and
// hex columns too, as vellumet-dump renders them for a terminal: with the
// portable writer (TextLines/utf-8/Random), and with the vector one where
// the encoding has one (TextLines/utf-16le/Avx512Random).
void TextLines(benchmark::State& state, DumpEncoding encoding, Input input, DumpCode code)
{
    if (!VectorCodeRuns(VECTOR_TEXT_LINES, code)) {
        state.SkipWithError("this processor cannot run the writer");
        return;
    }
    static DumpTextTable* tables[DUMP_ENCODING_COUNT];
    if (!tables[encoding]) {
        tables[encoding] = new DumpTextTable;
        if (!BuildDumpTextTable(encoding, tables[encoding])) {
            state.SkipWithError("the platform has no mapping for this encoding");
            return;
        }
    }
    // The lines' bytes and those a form at their end may read.
    std::string bytes = input == REAL_JAPANESE ? Repeated(RealJapanese(encoding), BLOCK_BYTES + DUMP_TEXT_BYTES_READABLE)
                                               : MakeInput(input, BLOCK_BYTES + DUMP_TEXT_BYTES_READABLE);
    if (bytes.empty()) {
        state.SkipWithError("the real Japanese text is not installed (scripts/setup)");
        return;
    }
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string text(BLOCK_LINES * DUMP_TEXT_LINE_MAX + DUMP_TEXT_SPARE, '\0');
    for (auto _ : state) {
        unsigned continued = 0;
        size_t length = WriteTextDumpLines(&text[0], data, BLOCK_LINES, 0, &continued, *tables[encoding], code);
        benchmark::DoNotOptimize(length);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BLOCK_BYTES));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(BLOCK_LINES));
}



// A block of full lines coloured by the kinds of their bytes: the exact
// text column with each code of its writer (ColorLines/PortableRandom,
// ColorLines/Avx2Text...), and rendered from Shift_JIS through the writer
// the line loop calls, into a sink that drops the text (ColorTextLines).
void ColorLines(benchmark::State& state, DumpCode code, Input input)
{
    if (!VectorCodeRuns(VECTOR_COLOR_LINES, code)) {
        state.SkipWithError("this processor cannot run the writer");
        return;
    }
    std::string bytes = MakeInput(input, BLOCK_BYTES);
    std::string text(BLOCK_LINES * COLOR_LINE_MAX + COLOR_LINE_SPARE, '\0');
    uint32_t address = 0;
    for (auto _ : state) {
        size_t length = WriteColorDumpLines(&text[0], reinterpret_cast<const unsigned char*>(bytes.data()),
                                            BLOCK_LINES, address, code);
        benchmark::DoNotOptimize(length);
        benchmark::ClobberMemory();
        address += BLOCK_BYTES;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BLOCK_BYTES));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(BLOCK_LINES));
}

void ColorTextLines(benchmark::State& state, Input input)
{
    static DumpTextTable* table;
    if (!table) {
        table = new DumpTextTable;
        if (!BuildDumpTextTable(DUMP_ENCODING_SHIFT_JIS, table)) {
            state.SkipWithError("the platform has no mapping for Shift_JIS");
            return;
        }
    }
    std::string bytes = MakeInput(input, BLOCK_BYTES + DUMP_BLOCK_SLACK);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    DumpSink drop{};
    drop.write = [](void*, const char*, size_t, int*) { return true; };
    static char text[DUMP_WRITE_BLOCK_SIZE];
    static DumpTextBuffer buffer;
    buffer.out = &drop;
    buffer.filled = 0;
    buffer.capacity = sizeof text;
    buffer.text = text;
    static ColorTextLinesView* view;
    if (!view)
        view = new ColorTextLinesView(table, nullptr);
    for (auto _ : state) {
        bool written = WriteViewLines(*view, &buffer, data, BLOCK_BYTES, 0, true);
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BLOCK_BYTES));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(BLOCK_LINES));
}

BENCHMARK_CAPTURE(ColorTextLines, Random, RANDOM_BYTES);
BENCHMARK_CAPTURE(ColorTextLines, Text, SHIFT_JIS_TEXT);

// One line at a time through WriteDumpLine, as the last line of a dump is
// made; the argument is the line's byte count.
void OneLine(benchmark::State& state)
{
    size_t count = static_cast<size_t>(state.range(0));
    std::string bytes = MakeInput(RANDOM_BYTES, BLOCK_BYTES);
    char line[DUMP_LINE_MAX];
    size_t offset = 0;
    for (auto _ : state) {
        size_t length = WriteDumpLine(line, reinterpret_cast<const unsigned char*>(bytes.data()) + offset,
                                      count, static_cast<uint32_t>(offset));
        benchmark::DoNotOptimize(length);
        benchmark::ClobberMemory();
        offset = (offset + DUMP_LINE_BYTES) % BLOCK_BYTES;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(OneLine)->Arg(1)->Arg(7)->Arg(15)->Arg(16);

// A dump held in memory, handed to the reader in blocks as a file would.
struct TextSource {
    const std::string* text;
    size_t at;
};

bool ReadText(void* context, unsigned char* dst, size_t size, size_t* got, int*)
{
    TextSource* source = static_cast<TextSource*>(context);
    size_t n = std::min(size, source->text->size() - source->at);
    memcpy(dst, source->text->data() + source->at, n);
    source->at += n;
    *got = n;
    return true;
}

// Reading a block of full lines back, as the way back reads a dump: the
// header and the lines of 64 KiB of input.
void ReadLines(benchmark::State& state, DumpCode parser, Input input)
{
    if (!VectorCodeRuns(VECTOR_LINE_PARSER, parser)) {
        state.SkipWithError("this processor cannot run the parser");
        return;
    }
    std::string bytes = MakeInput(input, BLOCK_BYTES);
    std::string text(DUMP_HEADER);
    text.resize(DUMP_LINE_MAX + BLOCK_LINES * DUMP_LINE_MAX);
    WriteFullDumpLines(&text[DUMP_LINE_MAX], reinterpret_cast<const unsigned char*>(bytes.data()), BLOCK_LINES, 0,
                       DUMP_CODE_PORTABLE);
    static DumpReader* reader = new DumpReader;
    for (auto _ : state) {
        TextSource memory{&text, 0};
        DumpSource source{&memory, ReadText, nullptr};
        BeginDumpReader(reader, &source);
        reader->parser = parser;
        DumpLine line;
        DumpSyntaxError error;
        size_t lines = 0;
        while (ReadDumpLine(reader, &line, &error) == DUMP_TEXT_LINE)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BLOCK_BYTES));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(BLOCK_LINES));
}

// A code's name as a benchmark's part: "avx2" as "Avx2".
std::string Capitalized(const char* name)
{
    std::string capitalized = name;
    capitalized[0] = static_cast<char>(toupper(static_cast<unsigned char>(capitalized[0])));
    return capitalized;
}

// Each loop with each code this build has, on both inputs:
// FullLines/PortableRandom, ReadLines/Ssse3Text...
void RegisterLoop(const char* name, VectorLoop loop, void (*run)(benchmark::State&, DumpCode, Input))
{
    for (int c = 0; c < DUMP_CODE_COUNT; ++c) {
        DumpCode code = static_cast<DumpCode>(c);
        const std::string prefix = std::string(name) + "/" + Capitalized(VectorCodeName(loop, code));
        benchmark::RegisterBenchmark((prefix + "Random").c_str(), run, code, RANDOM_BYTES);
        benchmark::RegisterBenchmark((prefix + "Text").c_str(), run, code, SHIFT_JIS_TEXT);
    }
}

// The rendered lines of every encoding on random bytes and on real
// Japanese text of the encoding (TextLines/utf-8/Japanese), and with the
// vector code for the encodings it reads (TextLines/utf-16le/Avx512Japanese);
// besides, the made-up Shift_JIS and UTF-8 sentences (Text).
void RegisterTextLines()
{
    for (int e = 0; e < DUMP_ENCODING_COUNT; ++e) {
        const DumpEncoding encoding = static_cast<DumpEncoding>(e);
        const bool vectorReads = encoding == DUMP_ENCODING_UTF16LE || encoding == DUMP_ENCODING_UTF16BE;
        for (int c = 0; c < (vectorReads ? DUMP_CODE_COUNT : 1); ++c) {
            const DumpCode code = static_cast<DumpCode>(c);
            const std::string prefix = std::string("TextLines/") + DumpEncodingName(encoding) + "/"
                                     + (code == DUMP_CODE_PORTABLE ? "" : Capitalized(VectorCodeName(VECTOR_TEXT_LINES, code)));
            benchmark::RegisterBenchmark((prefix + "Random").c_str(), TextLines, encoding, RANDOM_BYTES, code);
            benchmark::RegisterBenchmark((prefix + "Japanese").c_str(), TextLines, encoding, REAL_JAPANESE, code);
        }
    }
    benchmark::RegisterBenchmark("TextLines/shift_jis/Text", TextLines, DUMP_ENCODING_SHIFT_JIS, SHIFT_JIS_TEXT,
                                 DUMP_CODE_PORTABLE);
    benchmark::RegisterBenchmark("TextLines/utf-8/Text", TextLines, DUMP_ENCODING_UTF8, UTF8_TEXT, DUMP_CODE_PORTABLE);
}

const bool LOOPS_REGISTERED = [] {
    RegisterLoop("FullLines", VECTOR_LINE_FORMATTER, FullLines);
    RegisterLoop("ColorLines", VECTOR_COLOR_LINES, ColorLines);
    RegisterTextLines();
    RegisterLoop("ReadLines", VECTOR_LINE_PARSER, ReadLines);
    return true;
}();

// The whole range loop: 16 MiB from a file in memory to /dev/null, with
// the header, the page-sized writes and the stream calls.
void WholeDump(benchmark::State& state, Input input)
{
    const size_t SIZE = 16 * 1024 * 1024;
    std::string bytes = MakeInput(input, SIZE);
    FILE* in = tmpfile();
    FILE* out = fopen("/dev/null", "wb");
    if (!in || !out || fwrite(bytes.data(), 1, SIZE, in) != SIZE) {
        state.SkipWithError("cannot set up the files");
    } else {
        for (auto _ : state) {
            rewind(in);
            DumpSource source = FileDumpSource(in);
            DumpSink sink = StreamDumpSink(out);
            DumpResult result = WriteDump(&sink, &source, 0, 0xFFFFFFFF);
            if (result.error != DUMP_OK)
                state.SkipWithError(DescribeDumpError(result.error));
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SIZE));
    }
    if (out)
        fclose(out);
    if (in)
        fclose(in);
}

BENCHMARK_CAPTURE(WholeDump, Random, RANDOM_BYTES)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeDump, Text, SHIFT_JIS_TEXT)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
