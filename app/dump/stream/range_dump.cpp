// The dump of a byte range with its text column exact or rendered, for the
// dump job: the loop of range_writer.cpp with the exact lines or the
// rendered ones as its writer of lines, and a look past the last address
// that tells an input longer than 4 GiB.
#include "range_dump.h"

#include "color_lines.h"
#include "range_writer.h"

namespace {

// The rendered lines, straight into the text buffer.
struct TextLines {
    const DumpTextTable* table;
    unsigned continued;  // bytes of the next line that belong to a character shown already
};

// A line of a block is read from its start to DUMP_TEXT_BYTES_READABLE
// bytes on.
static_assert(DUMP_TEXT_BYTES_READABLE <= DUMP_LINE_BYTES + DUMP_BLOCK_SLACK, "a line's bytes are read within the block");

// Renders the line of bytes[0..count) (count 1..16) at address alone,
// through a buffer of its own: a line near the end of the range, or one
// that would reach the end of the text buffer, which AppendDumpText then
// splits.
bool AppendTextLine(TextLines* lines, DumpTextBuffer* buffer, const unsigned char* bytes, size_t count,
                    uint32_t address, size_t following)
{
    char exact[DUMP_LINE_MAX];
    char text[DUMP_TEXT_LINE_MAX + DUMP_TEXT_SPARE];
    WriteDumpLine(exact, bytes, count, address);
    size_t length = WriteTextDumpLine(text, exact, bytes, count, following, &lines->continued, *lines->table);
    return AppendDumpText(buffer, text, length);
}

bool WriteTextLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                    uint32_t address, bool lineAfter)
{
    TextLines* lines = static_cast<TextLines*>(context);
    // Full lines with the longest form's bytes after them in the dump go as
    // many at a time as the buffer takes; the lines nearer the end of the
    // dump go alone, told how many bytes follow them.
    const size_t after = lineAfter ? DUMP_LINE_BYTES : 0;
    size_t fullLines = size / DUMP_LINE_BYTES;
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
            buffer->filled += WriteTextDumpLines(buffer->text + buffer->filled, bytes, fit, address,
                                                 &lines->continued, *lines->table);
        }
        bytes += fit * DUMP_LINE_BYTES;
        size -= fit * DUMP_LINE_BYTES;
        address += static_cast<uint32_t>(fit * DUMP_LINE_BYTES);
        batched -= fit;
    }
    while (size > 0) {
        size_t count = size < DUMP_LINE_BYTES ? size : DUMP_LINE_BYTES;
        if (!AppendTextLine(lines, buffer, bytes, count, address, size + after - count))
            return false;
        bytes += count;
        size -= count;
        address += static_cast<uint32_t>(count);
    }
    return true;
}

// The lines of a dump whose encoding is guessed from its first block,
// written by the writer of exact lines or of rendered ones once it is.
struct GuessedLines {
    DumpLinesWriter exactLines;
    DumpLinesWriter textLines;
    DumpTextTable* table;
    bool rawSjis;  // the exact text when the guess is Shift_JIS
    uint64_t end;  // of the range: a sample that reaches it was cut by it, not by the input's end
    bool guessed;
    bool exact;
    EncodingGuess guess;
};

bool WriteGuessedLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                       uint32_t address, bool lineAfter)
{
    GuessedLines* lines = static_cast<GuessedLines*>(context);
    if (!lines->guessed) {
        // The first block holds the sample, and the block's slack the
        // bytes a form may read after it.
        static_assert(ENCODING_GUESS_SAMPLE <= DUMP_READ_BLOCK_SIZE, "the first block holds the sample");
        const size_t available = size + (lineAfter ? DUMP_LINE_BYTES : 0);
        const size_t sample = available < ENCODING_GUESS_SAMPLE ? available : ENCODING_GUESS_SAMPLE;
        const bool inputGoesOn = lineAfter || available > sample || address + available >= lines->end;
        lines->guess = GuessDumpEncoding(bytes, sample, address > 0, inputGoesOn, lines->table);
        lines->guessed = true;
        lines->exact = (lines->rawSjis && lines->guess.encoding == DUMP_ENCODING_SHIFT_JIS)
                    || !BuildDumpTextTable(lines->guess.encoding, lines->table);
    }
    const DumpLinesWriter& writer = lines->exact ? lines->exactLines : lines->textLines;
    return writer.write(writer.context, buffer, bytes, size, address, lineAfter);
}

} // namespace

DumpBytesOutcome WriteDumpBytes(DumpSink* out, DumpSource* in, const DumpBytesRequest& request,
                                DumpProgressFunction progress, void* progressContext)
{
    DumpCode formatter = FastestDumpLineFormatter();
    DumpCode colorWriter = FastestColorLinesWriter();
    TextLines lines{request.table, 0};
    ColorTextLines colorLines{request.table, ColorTextState{0, BYTE_KIND_OTHER}, false, {}};
    const DumpLinesWriter exactWriter = request.color ? DumpLinesWriter{&colorWriter, WriteColorExactLines}
                                                      : DumpLinesWriter{&formatter, WriteExactLines};
    const DumpLinesWriter textWriter = request.color ? DumpLinesWriter{&colorLines, WriteColorTextLines}
                                                     : DumpLinesWriter{&lines, WriteTextLines};
    GuessedLines guessed{exactWriter, textWriter, request.table, request.text == DUMP_TEXT_GUESS_RAW_SJIS,
                         request.end, false,      false,         {}};
    DumpLinesWriter writer = exactWriter;
    if (request.text == DUMP_TEXT_UTF8)
        writer = textWriter;
    else if (request.text != DUMP_TEXT_SJIS)
        writer = DumpLinesWriter{&guessed, WriteGuessedLines};
    DumpRangeOutcome range = WriteRangeWith(out, in, request.start, request.end, writer, progress, progressContext);
    DumpBytesOutcome outcome{range.result, range.reached - range.first, false, guessed.guessed, guessed.guess};
    if (outcome.result.error == DUMP_OK && request.probePastEnd && range.reached == DUMP_ADDRESS_END
        && request.end > DUMP_ADDRESS_END) {
        unsigned char extra;
        size_t got = 0;
        int sysError = 0;
        outcome.inputGoesOn = in->read(in->context, &extra, 1, &got, &sysError) && got == 1;
    }
    return outcome;
}
