// Whole dumps read back for the tests, by the engine's reader, and compared
// with what the writer makes of their bytes.
#include "dump_check.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dump_reader.h"
#include "memory_io.h"

namespace {

bool Fail(std::string* error, uint64_t line, const std::string& what)
{
    *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

} // namespace

bool ParseDumpText(const std::string& text, ParsedDump* dump, std::string* error)
{
    dump->firstAddress = 0;
    dump->bytes.clear();
    MemoryInput input;
    input.bytes = text;
    DumpSource source = MemoryDumpSource(&input);
    std::unique_ptr<DumpReader> reader(new DumpReader);
    BeginDumpReader(reader.get(), &source);

    char line[DUMP_LINE_MAX];
    std::string expected(DUMP_HEADER, DUMP_LINE_MAX);
    DumpLine parsed;
    DumpSyntaxError syntax;
    uint64_t lineNumber = 1;
    for (;;) {
        DumpTextStatus status = ReadDumpLine(reader.get(), &parsed, &syntax);
        if (status == DUMP_TEXT_END)
            break;
        if (status != DUMP_TEXT_LINE) {
            char described[256];
            DescribeDumpSyntaxError(syntax, described, sizeof described);
            *error = described;
            return false;
        }
        if (++lineNumber == 2) {
            dump->firstAddress = parsed.address;
        } else if (parsed.address != dump->firstAddress + dump->bytes.size()) {
            return Fail(error, lineNumber, "does not follow the line before");
        }
        dump->bytes.append(reinterpret_cast<const char*>(parsed.bytes), parsed.count);
        expected.append(line, WriteDumpLine(line, parsed.bytes, parsed.count, parsed.address));
    }
    if (text == expected)
        return true;
    size_t at = std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first - text.begin();
    uint64_t differing = 1 + std::count(text.begin(), text.begin() + at, '\n');
    return Fail(error, differing, "differs from the writer's line at byte " + std::to_string(at));
}
