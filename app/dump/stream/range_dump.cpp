// The dump of a byte range with its text column exact or rendered, for the
// dump job: the loop of range_writer.cpp with the exact lines, the rendered
// ones or those of a guessed encoding as its writer of lines.
#include <cstring>

#include "range_dump.h"
#include "color_lines.h"
#include "range_writer.h"

namespace {

// A line's rendering, for the lines a squeezed dump passes over: what is
// carried into the next line, from the bytes a line's text is read from and
// what was carried into it. A run of equal lines asks the same again and
// again, so the last line's answers are kept.
struct CarriedLines {
    bool known;
    unsigned char key[DUMP_TEXT_BYTES_READABLE];
    unsigned char carried[TEXT_FORM_MAX];  // by what came in, or CARRIED_UNKNOWN
};
constexpr unsigned char CARRIED_UNKNOWN = 0xFF;

// The rendered lines, straight into the text buffer.
struct TextLines {
    const DumpTextTable* table;
    unsigned continued;  // bytes of the next line that belong to a character shown already
    CarriedLines carried;
};

// A line of a block is read from its start to DUMP_TEXT_BYTES_READABLE
// bytes on.
static_assert(DUMP_TEXT_BYTES_READABLE <= DUMP_LINE_BYTES + DUMP_BLOCK_SLACK, "a line's bytes are read within the block");

// Renders the line of bytes[0..count) (count 1..16) at address alone,
// through a buffer of its own: a line near the end of the range, one that
// would reach the end of the text buffer, which AppendDumpText then splits,
// or one at 2^32 or more, which is widened.
bool AppendTextLine(TextLines* lines, DumpTextBuffer* buffer, const unsigned char* bytes, size_t count,
                    uint64_t address, size_t following)
{
    char exact[DUMP_LINE_MAX];
    char text[DUMP_TEXT_LINE_MAX + DUMP_ADDRESS_EXTRA_MAX + DUMP_TEXT_SPARE];
    WriteDumpLine(exact, bytes, count, static_cast<uint32_t>(address));
    size_t length = WriteTextDumpLine(text, exact, bytes, count, following, &lines->continued, *lines->table);
    length = WidenDumpAddress(text, length, address);
    return AppendDumpText(buffer, text, length);
}

bool WriteTextLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                    uint64_t address, bool lineAfter)
{
    TextLines* lines = static_cast<TextLines*>(context);
    // Full lines below 2^32 with the longest form's bytes after them in the
    // dump go as many at a time as the buffer takes; the lines nearer the
    // end of the dump go alone, told how many bytes follow them, and so do
    // the lines of wider addresses.
    const size_t after = lineAfter ? DUMP_LINE_BYTES : 0;
    size_t fullLines = DumpNarrowBytes(size, address) / DUMP_LINE_BYTES;
    while (fullLines > 0 && (fullLines * DUMP_LINE_BYTES + TEXT_FORM_MAX - 1 > size + after))
        --fullLines;
    size_t batched = fullLines;
    while (batched > 0) {
        size_t room = DUMP_WRITE_BLOCK_SIZE - buffer->filled;
        size_t fit = room > DUMP_TEXT_SPARE ? (room - DUMP_TEXT_SPARE) / DUMP_TEXT_LINE_MAX : 0;
        if (fit == 0) {
            if (!AppendTextLine(lines, buffer, bytes, DUMP_LINE_BYTES, address, size + after - DUMP_LINE_BYTES))
                return false;
            fit = 1;
        } else {
            fit = fit < batched ? fit : batched;
            buffer->filled += WriteTextDumpLines(buffer->text + buffer->filled, bytes, fit,
                                                 static_cast<uint32_t>(address), &lines->continued, *lines->table);
        }
        bytes += fit * DUMP_LINE_BYTES;
        size -= fit * DUMP_LINE_BYTES;
        address += fit * DUMP_LINE_BYTES;
        batched -= fit;
    }
    while (size > 0) {
        size_t count = size < DUMP_LINE_BYTES ? size : DUMP_LINE_BYTES;
        if (!AppendTextLine(lines, buffer, bytes, count, address, size + after - count))
            return false;
        bytes += count;
        size -= count;
        address += count;
    }
    return true;
}

// The full lines of bytes[0..size) that a squeezed dump passes over: only
// what each carries into the next line is worked out.
void PassTextLines(void* context, const unsigned char* bytes, size_t size, bool lineAfter)
{
    TextLines* lines = static_cast<TextLines*>(context);
    CarriedLines& carried = lines->carried;
    const size_t after = lineAfter ? DUMP_LINE_BYTES : 0;
    for (size_t at = 0; at < size; at += DUMP_LINE_BYTES) {
        const unsigned char* line = bytes + at;
        const size_t following = size + after - at - DUMP_LINE_BYTES;
        // Beyond the end of the dump the block holds zeros, not the input.
        const bool keyed = following >= DUMP_TEXT_BYTES_READABLE - DUMP_LINE_BYTES;
        if (keyed && carried.known && memcmp(carried.key, line, sizeof carried.key) == 0
            && carried.carried[lines->continued] != CARRIED_UNKNOWN) {
            lines->continued = carried.carried[lines->continued];
            continue;
        }
        if (keyed && !(carried.known && memcmp(carried.key, line, sizeof carried.key) == 0)) {
            memcpy(carried.key, line, sizeof carried.key);
            memset(carried.carried, CARRIED_UNKNOWN, sizeof carried.carried);
            carried.known = true;
        }
        char exact[DUMP_LINE_MAX] = {};
        char text[DUMP_TEXT_LINE_MAX + DUMP_TEXT_SPARE];
        const unsigned before = lines->continued;
        WriteTextDumpLine(text, exact, line, DUMP_LINE_BYTES, following, &lines->continued, *lines->table);
        if (keyed)
            carried.carried[before] = static_cast<unsigned char>(lines->continued);
    }
}

// The full lines of bytes[0..size) that a squeezed dump passes over, in
// colour: what each carries into the next line, as PassTextLines.
void PassColorTextLines(void* context, const unsigned char* bytes, size_t size, bool lineAfter)
{
    ColorTextLines* lines = static_cast<ColorTextLines*>(context);
    const size_t after = lineAfter ? DUMP_LINE_BYTES : 0;
    for (size_t at = 0; at < size; at += DUMP_LINE_BYTES) {
        char text[COLOR_TEXT_LINE_MAX + COLOR_LINE_SPARE];
        WriteColorTextDumpLine(text, bytes + at, DUMP_LINE_BYTES, size + after - at - DUMP_LINE_BYTES, 0,
                               &lines->state, *lines->table);
    }
}

// The lines of a dump whose encoding is guessed from its first block,
// written by the writer of exact lines or of rendered ones once it is.
struct GuessedLines {
    DumpLinesWriter exactLines;
    DumpLinesWriter textLines;
    DumpTextTable* table;
    bool rawSjis;  // the exact text when the guess is Shift_JIS
    uint64_t end;  // of the range, as shown: a sample that reaches it was cut by it, not by the input's end
    uint64_t displayOffset;  // the shown address of the input's first byte
    bool guessed;
    bool exact;
    EncodingGuess guess;
};

// Guesses from the first block, whose slack holds the bytes a form may
// read after it.
void GuessFromFirstBlock(void* context, const unsigned char* bytes, size_t size, uint64_t address, bool lineAfter)
{
    GuessedLines* lines = static_cast<GuessedLines*>(context);
    if (lines->guessed)
        return;
    static_assert(ENCODING_GUESS_SAMPLE <= DUMP_READ_BLOCK_SIZE, "the first block holds the sample");
    const size_t available = size + (lineAfter ? DUMP_LINE_BYTES : 0);
    const size_t sample = available < ENCODING_GUESS_SAMPLE ? available : ENCODING_GUESS_SAMPLE;
    const bool inputGoesOn = lineAfter || available > sample || address + available >= lines->end;
    lines->guess = GuessDumpEncoding(bytes, sample, address > lines->displayOffset, inputGoesOn, lines->table);
    lines->guessed = true;
    lines->exact = (lines->rawSjis && lines->guess.encoding == DUMP_ENCODING_SHIFT_JIS)
                || !BuildDumpTextTable(lines->guess.encoding, lines->table);
}

const DumpLinesWriter& ChosenLines(const GuessedLines& lines)
{
    return lines.exact ? lines.exactLines : lines.textLines;
}

bool WriteGuessedLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                       uint64_t address, bool lineAfter)
{
    const DumpLinesWriter& writer = ChosenLines(*static_cast<GuessedLines*>(context));
    return writer.write(writer.context, buffer, bytes, size, address, lineAfter);
}

void PassGuessedLines(void* context, const unsigned char* bytes, size_t size, bool lineAfter)
{
    const DumpLinesWriter& writer = ChosenLines(*static_cast<GuessedLines*>(context));
    if (writer.pass)
        writer.pass(writer.context, bytes, size, lineAfter);
}

} // namespace

DumpBytesOutcome WriteDumpBytes(DumpSink* out, DumpSource* in, const DumpBytesRequest& request,
                                DumpProgressFunction progress, void* progressContext)
{
    DumpCode formatter = FastestDumpLineFormatter();
    DumpCode colorWriter = FastestColorLinesWriter();
    TextLines lines{request.table, 0, {}};
    ColorTextLines colorLines{request.table, ColorTextState{0, BYTE_KIND_OTHER}, false, {}};
    const DumpLinesWriter exactWriter = request.color ? DumpLinesWriter{&colorWriter, WriteColorExactLines, nullptr, nullptr}
                                                      : DumpLinesWriter{&formatter, WriteExactLines, nullptr, nullptr};
    const DumpLinesWriter textWriter = request.color
                                         ? DumpLinesWriter{&colorLines, WriteColorTextLines, nullptr, PassColorTextLines}
                                         : DumpLinesWriter{&lines, WriteTextLines, nullptr, PassTextLines};
    const uint64_t shownEnd = request.end > UINT64_MAX - request.displayOffset ? UINT64_MAX
                                                                                : request.end + request.displayOffset;
    GuessedLines guessed{exactWriter, textWriter, request.table, request.text == DUMP_TEXT_GUESS_RAW_SJIS,
                         shownEnd,    request.displayOffset, false, false, {}};
    DumpLinesWriter writer = exactWriter;
    if (request.text == DUMP_TEXT_UTF8)
        writer = textWriter;
    else if (request.text != DUMP_TEXT_SJIS)
        writer = DumpLinesWriter{&guessed, WriteGuessedLines, GuessFromFirstBlock, PassGuessedLines};
    const DumpLineOptions options{request.squeeze, request.displayOffset};
    DumpRangeOutcome range = WriteRangeWith(out, in, request.start, request.end, writer, options, progress,
                                            progressContext);
    return DumpBytesOutcome{range.result, range.reached - range.first, guessed.guessed, guessed.guess};
}
