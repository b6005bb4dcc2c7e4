// The dump of an exact byte range for the command-line front end, built
// around the loop of WriteDumpRange: a source that ends at the last byte
// wanted gives the short last line, a look past the last address tells an
// input longer than 4 GiB, and the UTF-8 rendering is a writer of lines of
// its own.
#include "dump_bytes.h"
#include "dump_range.h"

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

// The input as WriteDumpRange sees it: it ends at end.
struct BoundedSource {
    DumpSource* in;
    uint64_t position;  // offset of the next byte
    uint64_t end;
};

bool ReadBounded(void* context, unsigned char* dst, size_t size, size_t* got, int* sysError)
{
    BoundedSource* source = static_cast<BoundedSource*>(context);
    uint64_t left = source->end > source->position ? source->end - source->position : 0;
    if (size > left)
        size = static_cast<size_t>(left);
    *got = 0;
    if (size > 0 && !source->in->read(source->in->context, dst, size, got, sysError))
        return false;
    source->position += *got;
    return true;
}

bool SeekBounded(void* context, uint64_t offset)
{
    BoundedSource* source = static_cast<BoundedSource*>(context);
    if (!source->in->seek || !source->in->seek(source->in->context, offset))
        return false;
    source->position = offset;
    return true;
}

// WriteDumpRange's argument for lines up to end (at most DUMP_ADDRESS_END):
// lines are written while their address is below it.
uint32_t RangeEnd(uint64_t end)
{
    return end >= DUMP_ADDRESS_END ? UINT32_MAX : static_cast<uint32_t>(end);
}

} // namespace

DumpBytesOutcome WriteDumpBytes(DumpSink* out, DumpSource* in, const DumpBytesRequest& request,
                                DumpProgressFunction progress, void* progressContext)
{
    DumpBytesOutcome outcome{WriteDumpHeader(out), 0, false};
    const uint64_t first = request.start & ~uint64_t(DUMP_LINE_BYTES - 1);
    const uint64_t end = request.end < DUMP_ADDRESS_END ? request.end : DUMP_ADDRESS_END;
    // Nothing is wanted when the end is not above the start, even if the
    // start's line begins below it.
    if (outcome.result.error != DUMP_OK || request.start >= end)
        return outcome;

    BoundedSource bounded{in, 0, end};
    DumpSource source{&bounded, ReadBounded, SeekBounded};
    if (request.text == DUMP_TEXT_SJIS) {
        outcome.result = WriteDumpRange(out, &source, static_cast<uint32_t>(first), RangeEnd(end), progress,
                                        progressContext);
    } else {
        Utf8Lines lines{request.utf8, request.renderer, false};
        DumpLinesWriter writer{&lines, WriteUtf8Lines};
        outcome.result = WriteRangeWith(out, nullptr, 0, &source, static_cast<uint32_t>(first), RangeEnd(end), writer,
                                        progress, progressContext);
    }
    outcome.bytesDumped = bounded.position > first ? bounded.position - first : 0;
    if (outcome.result.error == DUMP_OK && request.probePastEnd && bounded.position == DUMP_ADDRESS_END) {
        unsigned char extra;
        size_t got = 0;
        int sysError = 0;
        outcome.inputGoesOn = in->read(in->context, &extra, 1, &got, &sysError) && got == 1;
    }
    return outcome;
}
