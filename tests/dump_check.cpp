// Whole dumps read back for the tests, by the engine's reader, and compared
// with what the writer makes of their bytes.
#include "dump_check.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dump/reverse/dump_reader.h"
#include "memory_io.h"

namespace {

bool Fail(std::string* error, uint64_t line, const std::string& what)
{
    *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

} // namespace

// Reads the dump text line by line through the engine's reader and rebuilds the bytes it stands
// for, with the address of its first line. It returns true at the reader's end, and false with a
// message on a syntax error or a line out of place.
bool ReadDumpBack(const std::string& text, ParsedDump* dump, std::string* error)
{
    dump->firstAddress = 0;
    dump->bytes.clear();
    MemoryInput input;
    input.bytes = text;
    DumpSource source = MemoryDumpSource(&input);
    // The reader stays alive until the loop returns, so every path gives it back through the
    // unique_ptr.
    std::unique_ptr<DumpReader> reader(new DumpReader);
    BeginDumpReader(reader.get(), &source);
    DumpLine parsed;
    DumpSyntaxError syntax;
    for (bool first = true;; first = false) {
        DumpTextStatus status = ReadDumpLine(reader.get(), &parsed, &syntax);
        if (status == DUMP_TEXT_END)
            return true;
        if (status != DUMP_TEXT_LINE) {
            char described[256];
            DescribeDumpSyntaxError(syntax, described, sizeof described);
            *error = described;
            return false;
        }
        if (first)
            dump->firstAddress = parsed.address;
        else if (parsed.address != dump->firstAddress + dump->bytes.size())
            return Fail(error, reader->lineNumber, "does not follow the line before");
        // A line that stands for a squeezed run counts repeats times, so its bytes are appended
        // once for each repeat.
        for (uint64_t i = 0; i < parsed.repeats; ++i)
            dump->bytes.append(reinterpret_cast<const char*>(parsed.bytes), parsed.count);
    }
}

// Round-trips a dump: it reads it back, rewrites every line with WriteDumpLine from the recovered
// bytes, and requires the text to match byte for byte.
bool ParseDumpText(const std::string& text, ParsedDump* dump, std::string* error)
{
    if (!ReadDumpBack(text, dump, error))
        return false;
    std::string expected(DUMP_HEADER, DUMP_LINE_MAX);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(dump->bytes.data());
    for (size_t at = 0; at < dump->bytes.size(); at += DUMP_LINE_BYTES) {
        char line[DUMP_LINE_MAX];
        const size_t count = std::min(DUMP_LINE_BYTES, dump->bytes.size() - at);
        expected.append(line, WriteDumpLine(line, bytes + at, count, static_cast<uint32_t>(dump->firstAddress + at)));
    }
    if (text == expected)
        return true;
    size_t at = std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first - text.begin();
    uint64_t differing = 1 + std::count(text.begin(), text.begin() + at, '\n');
    return Fail(error, differing, "differs from the writer's line at byte " + std::to_string(at));
}

// Shows the text as a terminal would lay it out.
std::string TerminalCopy(const std::string& text, size_t tabWidth, bool strip)
{
    std::string copy;
    size_t lineStart = 0;
    for (char c : text) {
        // Each TAB pads with at least one space up to the next multiple of tabWidth, counted from
        // the line's start. With tabWidth 8 and 3 characters already on the line, it adds 5
        // spaces.
        if (c == '\t') {
            do
                copy += ' ';
            while ((copy.size() - lineStart) % tabWidth != 0);
            continue;
        }
        if (c == '\r' || c == '\n') {
            // Stripping happens before CR or LF is appended. This drops trailing spaces, including
            // those a TAB produced.
            while (strip && copy.size() > lineStart && copy.back() == ' ')
                copy.pop_back();
        }
        copy += c;
        if (c == '\n')
            lineStart = copy.size();
    }
    return copy;
}
