// Fuzz target for the dump writer: arbitrary bytes and ranges are dumped
// from memory and the text is compared byte for byte with a plain model of
// the format, then checked for its shape (header, line lengths, TABs after
// the address and the hex column, no control byte in the text column, CR LF
// ends); and the full lines are formatted at once by each line formatter
// this processor runs, at the start address, and compared with the model,
// and coloured by each writer of coloured lines and compared with the
// writer of one line;
// and the full lines rendered from that encoding by each writer of rendered
// lines are compared with the portable writer's;
// and the range up to the exact end rendered in UTF-8 from one encoding is
// compared with the model of the rendered dump (text_model.h); squeezed, the
// rendered range is the model's squeeze of it.
// The output of a dump is bounded by its input, so memory is too.
//
// Input: a mode byte, start and end (4 bytes each, little-endian), then the
// file's bytes. Mode bits 0 and 1 bring start and end near the file, bits
// 2 to 4 choose the encoding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dump/color/color_lines.h"
#include "dump/dump.h"
#include "dump/stream/range_dump.h"
#include "fuzz_check.h"
#include "memory_io.h"
#include "sjis_model.h"
#include "dump/text/text_renderer.h"
#include "text_model.h"

namespace {

// The full lines of the file, formatted at once by each formatter this
// processor runs into a buffer of exactly their size, at address.
void CheckFormatters(const unsigned char* file, size_t size, uint32_t address)
{
    size_t lineCount = size / DUMP_LINE_BYTES;
    if (lineCount == 0)
        return;
    std::string expected;
    for (size_t i = 0; i < lineCount; ++i)
        expected += ModelDumpLine(std::string(reinterpret_cast<const char*>(file) + i * DUMP_LINE_BYTES,
                                              DUMP_LINE_BYTES),
                                  address + static_cast<uint32_t>(i * DUMP_LINE_BYTES));
    for (int f = 0; f < DUMP_CODE_COUNT; ++f) {
        DumpCode formatter = static_cast<DumpCode>(f);
        if (!VectorCodeRuns(VECTOR_LINE_FORMATTER, formatter))
            continue;
        char* lines = static_cast<char*>(malloc(lineCount * DUMP_LINE_MAX));
        WriteFullDumpLines(lines, file, lineCount, address, formatter);
        FUZZ_CHECK(std::string(lines, lineCount * DUMP_LINE_MAX) == expected,
                   "the %s formatter's %zu lines differ from the model", VectorCodeName(VECTOR_LINE_FORMATTER, formatter), lineCount);
        free(lines);
    }
}

// The full lines of the file coloured at once by each writer of coloured
// lines this processor runs, compared with the lines the writer of one line
// writes.
void CheckColorWriters(const unsigned char* file, size_t size, uint32_t address)
{
    const size_t lineCount = size / DUMP_LINE_BYTES;
    if (lineCount == 0)
        return;
    std::string expected;
    char line[COLOR_LINE_MAX + COLOR_LINE_SPARE];
    for (size_t i = 0; i < lineCount; ++i)
        expected.append(line, WriteColorDumpLine(line, file + i * DUMP_LINE_BYTES, DUMP_LINE_BYTES,
                                                 address + static_cast<uint32_t>(i * DUMP_LINE_BYTES)));
    for (int c = 0; c < DUMP_CODE_COUNT; ++c) {
        const DumpCode code = static_cast<DumpCode>(c);
        if (!VectorCodeRuns(VECTOR_COLOR_LINES, code))
            continue;
        std::string lines(lineCount * COLOR_LINE_MAX + COLOR_LINE_SPARE, '\0');
        lines.resize(WriteColorDumpLines(&lines[0], file, lineCount, address, code));
        FUZZ_CHECK(lines == expected, "the %s writer's %zu coloured lines differ from the one-line writer's",
                   VectorCodeName(VECTOR_COLOR_LINES, code), lineCount);
    }
}

// What does not depend on the input is made once for every input: the
// table of each encoding and the kinds of its pairs of bytes that the
// coloured lines read.
struct EncodingSetUp {
    DumpTextTable table;
    ColorPairKinds pairKinds;
};

EncodingSetUp& SetUpOf(DumpEncoding encoding)
{
    static EncodingSetUp* setUps[DUMP_ENCODING_COUNT];
    if (!setUps[encoding]) {
        setUps[encoding] = new EncodingSetUp;
        FUZZ_CHECK(BuildDumpTextTable(encoding, &setUps[encoding]->table), "no %s table",
                   DumpEncodingName(encoding));
        BuildColorPairKinds(setUps[encoding]->table, &setUps[encoding]->pairKinds);
    }
    return *setUps[encoding];
}

DumpTextTable& TableOf(DumpEncoding encoding)
{
    return SetUpOf(encoding).table;
}

// The full lines of the file that have the longest form's bytes after
// them, rendered from encoding by each writer of rendered lines this
// processor runs, compared with the portable writer's.
void CheckTextWriters(const unsigned char* file, size_t size, uint32_t address, DumpEncoding encoding)
{
    if (size < TEXT_FORM_MAX - 1)
        return;
    const size_t lineCount = (size - (TEXT_FORM_MAX - 1)) / DUMP_LINE_BYTES;
    std::string expected;
    for (int c = 0; c < DUMP_CODE_COUNT; ++c) {
        const DumpCode code = static_cast<DumpCode>(c);
        if (!VectorCodeRuns(VECTOR_TEXT_LINES, code))
            continue;
        std::string lines(lineCount * DUMP_TEXT_LINE_MAX + DUMP_TEXT_SPARE, '\0');
        unsigned continued = 0;
        lines.resize(WriteTextDumpLines(&lines[0], file, lineCount, address, &continued, TableOf(encoding), code));
        lines += static_cast<char>('0' + continued);
        if (code == DUMP_CODE_PORTABLE)
            expected = lines;
        FUZZ_CHECK(lines == expected, "the %s writer's %zu %s lines differ from the portable writer's",
                   VectorCodeName(VECTOR_TEXT_LINES, code), lineCount, DumpEncodingName(encoding));
    }
}

// The range [start, end) rendered in UTF-8 from encoding, coloured or
// squeezed or neither.
std::string RenderedDump(const std::string& file, uint32_t start, uint32_t end, DumpEncoding encoding, bool color,
                         bool squeeze)
{
    MemoryInput in;
    in.bytes = file;
    MemoryOutput out;
    DumpSource source = MemoryDumpSource(&in);
    DumpSink sink = MemoryDumpSink(&out);
    DumpView view;
    view.text = DUMP_TEXT_UTF8;
    view.table = &TableOf(encoding);
    view.squeeze = squeeze;
    view.color = color;
    view.pairKinds = &SetUpOf(encoding).pairKinds;
    DumpBytesOutcome outcome = WriteDumpBytes(&sink, &source, start, end, view);
    FUZZ_CHECK(outcome.result.error == DUMP_OK, "the %s dump failed: %d", DumpEncodingName(encoding),
               outcome.result.error);
    return out.text;
}

// text without its SGR sequences (ESC [ ... m).
std::string WithoutSgrs(const std::string& text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\x1b') {
            plain += text[i];
            continue;
        }
        const size_t end = text.find('m', i);
        FUZZ_CHECK(end != std::string::npos, "an SGR without its end");
        i = end;
    }
    return plain;
}

// The range [start, end) rendered in UTF-8 from encoding against the
// model; in colour, the same text with SGRs; squeezed, the model's squeeze
// of it.
void CheckRendering(const std::string& file, uint32_t start, uint32_t end, DumpEncoding encoding)
{
    const std::string rendered = RenderedDump(file, start, end, encoding, false, false);
    const std::string expected = ModelRenderedDump(file, start, end, encoding);
    FUZZ_CHECK(rendered == expected, "the %s dump (%zu bytes) differs from the model (%zu bytes)",
               DumpEncodingName(encoding), rendered.size(), expected.size());
    FUZZ_CHECK(WithoutSgrs(RenderedDump(file, start, end, encoding, true, false)) == rendered,
               "the coloured %s dump less its colours is not the plain one", DumpEncodingName(encoding));
    FUZZ_CHECK(RenderedDump(file, start, end, encoding, false, true) == ModelSqueezedDump(rendered, file, start, end),
               "the squeezed %s dump differs from the model's", DumpEncodingName(encoding));
}

void CheckShape(const std::string& dump)
{
    size_t pos = 0;
    while (pos < dump.size()) {
        size_t lf = dump.find('\n', pos);
        FUZZ_CHECK(lf != std::string::npos, "the last line has no LF");
        size_t length = lf + 1 - pos;
        FUZZ_CHECK(length >= DumpLineLength(1) && length <= DUMP_LINE_MAX, "a line of %zu bytes", length);
        FUZZ_CHECK(dump[pos + DUMP_ADDRESS_WIDTH] == '\t' && dump[pos + DUMP_TEXT_COLUMN - 1] == '\t',
                   "TABs out of place");
        FUZZ_CHECK(dump[lf - 1] == '\r', "LF without CR");
        for (size_t i = pos + DUMP_TEXT_COLUMN; i < lf - 1; ++i) {
            unsigned char c = static_cast<unsigned char>(dump[i]);
            FUZZ_CHECK(c >= 0x20 && c != 0x7F && c < 0xFD, "byte %02X in the text column", c);
        }
        pos = lf + 1;
    }
}

uint32_t ReadLittleEndian(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

// A quarantine of freed memory smaller than ASan's 256 MiB: an input frees
// far less than 16 MiB, so a use after free within it is still caught, and
// each input reuses the memory of the ones before it instead of faulting in
// new pages. ASAN_OPTIONS may still set another.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    uint8_t mode = data[0];
    uint32_t start = ReadLittleEndian(data + 1);
    uint32_t end = ReadLittleEndian(data + 5);
    const unsigned char* file = data + 9;
    size_t fileSize = size - 9;
    if (mode & 1)
        start %= fileSize + 33;
    if (mode & 2)
        end %= fileSize + 33;

    DumpResult result;
    std::string dump = DumpInMemory(std::string(reinterpret_cast<const char*>(file), fileSize), start, end, &result);
    FUZZ_CHECK(result.error == DUMP_OK, "WriteDump failed: %d", result.error);
    std::string expected = ModelDump(std::string(reinterpret_cast<const char*>(file), fileSize), start, end);
    FUZZ_CHECK(dump == expected, "the dump (%zu bytes) differs from the model (%zu bytes)", dump.size(),
               expected.size());
    CheckShape(dump);
    FUZZ_CHECK(dump.size() <= DUMP_LINE_MAX * (fileSize / DUMP_LINE_BYTES + 2), "%zu bytes of dump from %zu", dump.size(), fileSize);

    CheckFormatters(file, fileSize, start & ~uint32_t(DUMP_LINE_BYTES - 1));
    CheckColorWriters(file, fileSize, start & ~uint32_t(DUMP_LINE_BYTES - 1));
    const DumpEncoding encoding = static_cast<DumpEncoding>((mode >> 2 & 7) % DUMP_ENCODING_COUNT);
    CheckTextWriters(file, fileSize, start & ~uint32_t(DUMP_LINE_BYTES - 1), encoding);
    CheckRendering(std::string(reinterpret_cast<const char*>(file), fileSize), start, end, encoding);

    // Each line formatted on its own into a buffer of exactly a full line.
    for (size_t offset = 0; offset < fileSize && offset < 4 * DUMP_LINE_BYTES; offset += DUMP_LINE_BYTES) {
        size_t count = fileSize - offset < DUMP_LINE_BYTES ? fileSize - offset : DUMP_LINE_BYTES;
        char* line = static_cast<char*>(malloc(DUMP_LINE_MAX));
        size_t length = WriteDumpLine(line, file + offset, count, static_cast<uint32_t>(offset) ^ start);
        FUZZ_CHECK(length == DumpLineLength(count), "WriteDumpLine: %zu bytes for %zu", length, count);
        FUZZ_CHECK(std::string(line + DUMP_TEXT_COLUMN, count) == ModelTextColumn(file + offset, count),
                   "WriteDumpLine text");
        free(line);
    }
    return 0;
}
