// Fuzz target for the dump reader: arbitrary text is read as a dump, whole
// and in small reads, with and without the vector parser, and every way
// must agree. When the text is accepted, each line must be one the writer
// could have written, but for the tolerated differences (LF ends, lower-case
// hex, no header, any text column, runs of spaces for the TABs, SGR
// sequences anywhere, a byte order mark, blank lines, no line end after
// the last line): its address and hex columns, in upper case, are
// exactly what the writer makes of the bytes read from it, every line has
// the first one's form, and the addresses start at multiples of 16 and
// increase; a '*' gives the full line before it again up to the next line,
// and an end line holds an address alone.
//
// Input: a byte whose low bits choose the size of the small reads, then
// the text.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dump/reverse/dump_reader.h"
#include "fuzz_check.h"

namespace {

struct Source {
    const char* text;
    size_t size;
    size_t at;
    size_t step;
};

bool ReadSome(void* context, unsigned char* dst, size_t size, size_t* got, int*)
{
    Source* source = static_cast<Source*>(context);
    size_t n = source->size - source->at;
    if (n > size)
        n = size;
    if (n > source->step)
        n = source->step;
    memcpy(dst, source->text + source->at, n);
    source->at += n;
    *got = n;
    return true;
}

struct Outcome {
    std::vector<DumpLine> lines;
    std::vector<uint64_t> lineNumbers;
    DumpTextStatus status;
    DumpSyntaxError error;
};

Outcome Read(const char* text, size_t size, size_t step, bool vectors)
{
    static std::unique_ptr<DumpReader> reader(new DumpReader);
    Source chunks{text, size, 0, step};
    DumpSource source{&chunks, ReadSome, nullptr};
    BeginDumpReader(reader.get(), &source);
    if (!vectors)
        reader->parser = DUMP_CODE_PORTABLE;
    Outcome outcome;
    for (;;) {
        DumpLine line;
        outcome.status = ReadDumpLine(reader.get(), &line, &outcome.error);
        if (outcome.status != DUMP_TEXT_LINE)
            return outcome;
        outcome.lines.push_back(line);
        outcome.lineNumbers.push_back(reader->lineNumber);
    }
}

bool SameOutcome(const Outcome& a, const Outcome& b)
{
    if (a.status != b.status || a.lines.size() != b.lines.size() || a.lineNumbers != b.lineNumbers)
        return false;
    for (size_t i = 0; i < a.lines.size(); ++i)
        if (a.lines[i].address != b.lines[i].address || a.lines[i].count != b.lines[i].count
            || a.lines[i].repeats != b.lines[i].repeats || memcmp(a.lines[i].bytes, b.lines[i].bytes, a.lines[i].count) != 0)
            return false;
    if (a.status == DUMP_TEXT_MALFORMED)
        return a.error.line == b.error.line && a.error.column == b.error.column && a.error.found == b.error.found
            && strcmp(a.error.expected, b.error.expected) == 0;
    return true;
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A line as the reader reads it: without its SGR sequences (ESC, '[',
// digits and ';', 'm'), which a coloured dump carries.
std::string WithoutSgrs(const std::string& line)
{
    std::string plain;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            size_t j = i + 2;
            while (j < line.size() && (isdigit(static_cast<unsigned char>(line[j])) || line[j] == ';'))
                ++j;
            if (j < line.size() && line[j] == 'm') {
                i = j;
                continue;
            }
        }
        plain += line[i];
    }
    return plain;
}

// The lines of text without their line ends (LF, and a CR before it) and
// without their SGRs, the last one also without a line end, a byte order
// mark before the first left out.
std::vector<std::string> SplitLines(const char* text, size_t size)
{
    std::vector<std::string> lines;
    size_t begin = size >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    for (size_t i = begin; i <= size; ++i) {
        if (i < size && text[i] != '\n')
            continue;
        if (i == size && begin == size)
            break;
        size_t end = i > begin && text[i - 1] == '\r' ? i - 1 : i;
        lines.push_back(WithoutSgrs(std::string(text + begin, end - begin)));
        begin = i + 1;
    }
    return lines;
}

// Empty, or only spaces and TABs.
bool IsBlankLine(const std::string& line)
{
    return line.find_first_not_of(" \t") == std::string::npos;
}

// The address and hex columns of an accepted line and their separators as
// a dump with TABs writes them (DUMP_TEXT_COLUMN bytes): in the form with
// spaces, each run of spaces before a column becomes a TAB and a line that
// ends early is padded with spaces. *tabs says which form the line has.
std::string AsWritten(const std::string& line, bool* tabs)
{
    FUZZ_CHECK(line.size() > DUMP_ADDRESS_WIDTH, "a line of %zu bytes", line.size());
    *tabs = line[DUMP_ADDRESS_WIDTH] == '\t';
    if (*tabs) {
        FUZZ_CHECK(line.size() >= DUMP_TEXT_COLUMN, "a line of %zu bytes", line.size());
        return line.substr(0, DUMP_TEXT_COLUMN);
    }
    size_t hex = DUMP_ADDRESS_WIDTH;
    while (hex < line.size() && line[hex] == ' ')
        ++hex;
    FUZZ_CHECK(hex > DUMP_ADDRESS_WIDTH, "no separator after the address");
    std::string columns = line.substr(0, DUMP_ADDRESS_WIDTH) + "\t" + line.substr(hex, DUMP_HEX_WIDTH);
    FUZZ_CHECK(line.size() <= hex + DUMP_HEX_WIDTH || line[hex + DUMP_HEX_WIDTH] == ' ',
               "no space after the hex column");
    columns.resize(DUMP_TEXT_COLUMN - 1, ' ');
    return columns + "\t";
}

// The value of an end line, "0x" and 8 to 16 hex digits alone; false for
// any other line.
bool ReadEndLine(const std::string& line, uint64_t* address)
{
    if (line.size() < DUMP_ADDRESS_WIDTH || line.size() > 2 + DUMP_ADDRESS_DIGITS_MAX || line.compare(0, 2, "0x") != 0)
        return false;
    *address = 0;
    for (size_t i = 2; i < line.size(); ++i) {
        const char c = Upper(line[i]);
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
        *address = *address << 4 | static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return true;
}

// A data line with an address of more than 8 digits, as the line of its
// low 32 bits: the digits beyond 8 must be those of address.
std::string Narrowed(const std::string& line, uint64_t address)
{
    size_t digits = 0;
    while (2 + digits < line.size() && digits < DUMP_ADDRESS_DIGITS_MAX && isxdigit(static_cast<unsigned char>(line[2 + digits])))
        ++digits;
    if (digits <= DUMP_ADDRESS_DIGITS)
        return line;
    const size_t extra = digits - DUMP_ADDRESS_DIGITS;
    FUZZ_CHECK(strtoull(line.substr(2, extra).c_str(), nullptr, 16) == address >> 32, "the high digits of an address");
    return "0x" + line.substr(2 + extra);
}

void CheckAccepted(const char* text, size_t size, const Outcome& outcome)
{
    std::vector<std::string> lines = SplitLines(text, size);
    size_t next = 0;
    uint64_t nextAddress = 0;
    bool firstTabs = false;
    bool formKnown = false;  // from the first line with columns
    const DumpLine* before = nullptr;  // the line a '*' repeats
    bool first = true;  // no line but blank ones before
    for (size_t i = 0; i < lines.size(); ++i) {
        uint64_t endAddress;
        if (IsBlankLine(lines[i]))
            continue;
        const bool firstLine = first;
        first = false;
        if (lines[i] == "*") {
            FUZZ_CHECK(before && before->count == DUMP_LINE_BYTES, "a '*' on line %zu with no full line before", i + 1);
            if (next < outcome.lines.size() && outcome.lineNumbers[next] == i + 1) {
                const DumpLine& run = outcome.lines[next++];
                FUZZ_CHECK(run.repeats > 0 && run.address == nextAddress && run.count == DUMP_LINE_BYTES
                               && memcmp(run.bytes, before->bytes, DUMP_LINE_BYTES) == 0,
                           "the run of line %zu", i + 1);
                nextAddress += run.repeats * DUMP_LINE_BYTES;
            }
            before = nullptr;
            continue;
        }
        if (ReadEndLine(lines[i], &endAddress)) {
            FUZZ_CHECK(endAddress >= nextAddress, "end line %zu goes back", i + 1);
            nextAddress = endAddress;
            before = nullptr;
            continue;
        }
        const bool data = next < outcome.lines.size() && outcome.lineNumbers[next] == i + 1;
        bool tabs;
        const std::string columns = AsWritten(data ? Narrowed(lines[i], outcome.lines[next].address) : lines[i], &tabs);
        if (!formKnown)
            firstTabs = tabs;
        formKnown = true;
        FUZZ_CHECK(tabs == firstTabs, "line %zu has another form than the first", i + 1);
        if (next == outcome.lines.size() || outcome.lineNumbers[next] != i + 1) {
            // Only the first line may be something else: the header.
            FUZZ_CHECK(firstLine, "line %zu skipped", i + 1);
            for (size_t k = 0; k < DUMP_TEXT_COLUMN; ++k)
                FUZZ_CHECK(Upper(columns[k]) == Upper(DUMP_HEADER[k]), "header differs at %zu", k);
            continue;
        }
        const DumpLine& parsed = outcome.lines[next++];
        FUZZ_CHECK(parsed.count >= 1 && parsed.count <= DUMP_LINE_BYTES && parsed.repeats == 1, "a line of %u bytes",
                   parsed.count);
        FUZZ_CHECK(parsed.address % DUMP_LINE_BYTES == 0, "address %llX", static_cast<unsigned long long>(parsed.address));
        FUZZ_CHECK(parsed.address >= nextAddress, "address %llX goes back", static_cast<unsigned long long>(parsed.address));
        nextAddress = parsed.address + parsed.count;
        before = &parsed;

        char written[DUMP_LINE_MAX];
        WriteDumpLine(written, parsed.bytes, parsed.count, static_cast<uint32_t>(parsed.address));
        for (size_t k = 0; k < DUMP_TEXT_COLUMN; ++k) {
            char c = k >= 2 ? Upper(columns[k]) : columns[k];
            FUZZ_CHECK(c == written[k], "line %zu differs from the writer's at %zu", i + 1, k);
        }
    }
    FUZZ_CHECK(next == outcome.lines.size(), "lines returned that the text does not hold");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t step = 1 + (data[0] & 0x3F);
    const char* text = reinterpret_cast<const char*>(data + 1);
    size -= 1;

    Outcome whole = Read(text, size, SIZE_MAX, true);
    FUZZ_CHECK(whole.status != DUMP_TEXT_READ_FAILED && whole.status != DUMP_TEXT_SPOOL_FAILED, "a failure");
    FUZZ_CHECK(SameOutcome(whole, Read(text, size, SIZE_MAX, false)), "the vector parser disagrees");
    FUZZ_CHECK(SameOutcome(whole, Read(text, size, step, true)), "reading %zu bytes at a time disagrees", step);
    if (whole.status == DUMP_TEXT_END)
        CheckAccepted(text, size, whole);
    return 0;
}
