// The dump of a byte range with its text column in either rendering, for
// the dump job: the loop of range_writer.cpp with the exact lines or the
// UTF-8 rendering as its writer of lines, and a look past the last address
// that tells an input longer than 4 GiB.
#include "range_dump.h"
#include "range_writer.h"

namespace {

// The UTF-8 rendering of the lines, straight into the text buffer.
struct Utf8Lines {
    const DumpUtf8Table* table;
    DumpCode renderer;
    bool continued;  // the last line rendered ends with a character cut by the line end
};

// A line of a block is read from its start to DUMP_UTF8_BYTES_READABLE
// bytes on, and the last one may be a single byte.
static_assert(DUMP_UTF8_BYTES_READABLE <= 1 + DUMP_BLOCK_SLACK, "a line's bytes are read within the block");

// Renders the line of bytes[0..count) (count 1..16) at address alone,
// through a buffer of its own: the last line of the range, or a line that
// would reach the end of the text buffer, which AppendDumpText then splits.
bool AppendUtf8Line(Utf8Lines* lines, DumpTextBuffer* buffer, const unsigned char* bytes, size_t count,
                    uint32_t address, int following)
{
    char exact[DUMP_LINE_MAX];
    char text[DUMP_UTF8_LINE_MAX + DUMP_UTF8_SPARE];
    WriteDumpLine(exact, bytes, count, address);
    size_t length = WriteUtf8DumpLine(text, exact, bytes, count, following, &lines->continued, *lines->table);
    return AppendDumpText(buffer, text, length);
}

bool WriteUtf8Lines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                    uint32_t address, bool lineAfter)
{
    Utf8Lines* lines = static_cast<Utf8Lines*>(context);
    // Full lines with the first byte of the next one known go as many at a
    // time as the buffer takes; with no line after the block, its last line
    // goes alone.
    size_t fullLines = size / DUMP_LINE_BYTES;
    size_t batched = lineAfter || size % DUMP_LINE_BYTES != 0 ? fullLines : fullLines - 1;
    while (batched > 0) {
        size_t room = DUMP_WRITE_BLOCK_SIZE - buffer->filled;
        size_t fit = room > DUMP_UTF8_SPARE ? (room - DUMP_UTF8_SPARE) / DUMP_UTF8_LINE_MAX : 0;
        if (fit == 0) {
            if (!AppendUtf8Line(lines, buffer, bytes, DUMP_LINE_BYTES, address, bytes[DUMP_LINE_BYTES]))
                return false;
            fit = 1;
        } else {
            fit = fit < batched ? fit : batched;
            buffer->filled += WriteUtf8DumpLines(buffer->text + buffer->filled, bytes, fit, address,
                                                 &lines->continued, *lines->table, lines->renderer);
        }
        bytes += fit * DUMP_LINE_BYTES;
        size -= fit * DUMP_LINE_BYTES;
        address += static_cast<uint32_t>(fit * DUMP_LINE_BYTES);
        batched -= fit;
    }
    return size == 0 || AppendUtf8Line(lines, buffer, bytes, size, address, -1);
}

} // namespace

DumpBytesOutcome WriteDumpBytes(DumpSink* out, DumpSource* in, const DumpBytesRequest& request,
                                DumpProgressFunction progress, void* progressContext)
{
    DumpCode formatter = FastestDumpLineFormatter();
    Utf8Lines lines{request.utf8, request.renderer, false};
    DumpLinesWriter writer = request.text == DUMP_TEXT_SJIS ? DumpLinesWriter{&formatter, WriteExactLines}
                                                            : DumpLinesWriter{&lines, WriteUtf8Lines};
    DumpRangeOutcome range = WriteRangeWith(out, in, request.start, request.end, writer, progress, progressContext);
    DumpBytesOutcome outcome{range.result, range.reached - range.first, false};
    if (outcome.result.error == DUMP_OK && request.probePastEnd && range.reached == DUMP_ADDRESS_END
        && request.end > DUMP_ADDRESS_END) {
        unsigned char extra;
        size_t got = 0;
        int sysError = 0;
        outcome.inputGoesOn = in->read(in->context, &extra, 1, &got, &sysError) && got == 1;
    }
    return outcome;
}
