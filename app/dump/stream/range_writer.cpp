// Writing a dump: the header, then the data lines of a byte range streamed
// from a source to a sink, read in blocks of whole lines and written in
// page-sized blocks, so that memory stays the same for any input; squeezed
// or not, and with addresses of any width. Used by WriteDumpBytes and so by
// the dump job.
#include <algorithm>
#include <cstring>

#include "range_writer.h"
#include "lane_writer.h"

bool FlushDumpText(DumpTextBuffer* buffer)
{
    size_t length = buffer->filled;
    buffer->filled = 0;
    return length == 0 || buffer->out->write(buffer->out->context, buffer->text, length, &buffer->sysError);
}

bool AppendDumpText(DumpTextBuffer* buffer, const char* text, size_t length)
{
    while (length > 0) {
        size_t room = buffer->capacity - buffer->filled;
        size_t part = length < room ? length : room;
        memcpy(buffer->text + buffer->filled, text, part);
        buffer->filled += part;
        text += part;
        length -= part;
        if (buffer->filled == buffer->capacity && !FlushDumpText(buffer))
            return false;
    }
    return true;
}

bool AppendLargeDumpText(DumpTextBuffer* buffer, const char* text, size_t length)
{
    const size_t room = buffer->capacity - buffer->filled;
    if (length < room + DUMP_PAGE_SIZE)
        return AppendDumpText(buffer, text, length);
    if (!AppendDumpText(buffer, text, room))
        return false;
    const size_t pages = (length - room) / DUMP_PAGE_SIZE * DUMP_PAGE_SIZE;
    if (!buffer->out->write(buffer->out->context, text + room, pages, &buffer->sysError))
        return false;
    return AppendDumpText(buffer, text + room + pages, length - room - pages);
}

namespace {

// Appends the full lines for lineCount * 16 bytes, formatted in place; the
// one line that does not fit at the end of the buffer is split.
bool AppendFullLines(DumpTextBuffer* buffer, const unsigned char* bytes, size_t lineCount, uint32_t address,
                     DumpCode formatter)
{
    while (lineCount > 0) {
        size_t fit = (buffer->capacity - buffer->filled) / DUMP_LINE_MAX;
        size_t now = lineCount < fit ? lineCount : fit;
        WriteFullDumpLines(buffer->text + buffer->filled, bytes, now, address, formatter);
        buffer->filled += now * DUMP_LINE_MAX;
        bytes += now * DUMP_LINE_BYTES;
        address += static_cast<uint32_t>(now * DUMP_LINE_BYTES);
        lineCount -= now;
        if (lineCount > 0) {
            char line[DUMP_LINE_MAX];
            WriteFullDumpLines(line, bytes, 1, address, formatter);
            if (!AppendDumpText(buffer, line, DUMP_LINE_MAX))
                return false;
            bytes += DUMP_LINE_BYTES;
            address += DUMP_LINE_BYTES;
            --lineCount;
        }
    }
    return true;
}

// Moves the source to offset; where it cannot seek (a pipe), reads and
// drops the bytes before offset into scratch. Reaching the end of the input
// first is no failure: the dump is then empty.
bool SkipTo(DumpSource* in, uint64_t offset, unsigned char* scratch, size_t scratchSize, int* sysError)
{
    if (in->seek && in->seek(in->context, offset))
        return true;
    while (offset > 0) {
        size_t want = offset < scratchSize ? static_cast<size_t>(offset) : scratchSize;
        size_t got = 0;
        if (!in->read(in->context, scratch, want, &got, sysError))
            return false;
        if (got < want)
            return true;
        offset -= got;
    }
    return true;
}

} // namespace

namespace {

// Appends the lines for bytes[0..size) at an address of 2^32 or more, one
// at a time: each formatted with the low 32 bits of its address, then
// widened.
bool AppendWideLines(DumpTextBuffer* buffer, const unsigned char* bytes, size_t size, uint64_t address)
{
    for (size_t at = 0; at < size; at += DUMP_LINE_BYTES) {
        char line[DUMP_WIDE_LINE_MAX];
        const size_t count = size - at < DUMP_LINE_BYTES ? size - at : DUMP_LINE_BYTES;
        size_t length = WriteDumpLine(line, bytes + at, count, static_cast<uint32_t>(address + at));
        length = WidenDumpAddress(line, length, address + at);
        if (!AppendDumpText(buffer, line, length))
            return false;
    }
    return true;
}

} // namespace

size_t DumpNarrowBytes(size_t size, uint64_t address)
{
    return address >= DUMP_WIDE_ADDRESSES ? 0 : DUMP_WIDE_ADDRESSES - address < size ? size_t(DUMP_WIDE_ADDRESSES - address) : size;
}

bool WriteExactLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                     uint64_t address, bool)
{
    const DumpCode formatter = *static_cast<const DumpCode*>(context);
    const size_t narrow = DumpNarrowBytes(size, address);
    size_t fullLines = narrow / DUMP_LINE_BYTES;
    if (!AppendFullLines(buffer, bytes, fullLines, static_cast<uint32_t>(address), formatter))
        return false;
    size_t lineAt = fullLines * DUMP_LINE_BYTES;
    if (narrow > lineAt) {
        char line[DUMP_LINE_MAX];
        size_t length = WriteDumpLine(line, bytes + lineAt, narrow - lineAt, static_cast<uint32_t>(address + lineAt));
        if (!AppendDumpText(buffer, line, length))
            return false;
    }
    return AppendWideLines(buffer, bytes + narrow, size - narrow, address + narrow);
}

namespace {

// What a squeezed dump carries from one block to the next.
struct SqueezeState {
    bool havePrevious;
    bool inRun;  // the last line was passed over, and the '*' is written
    unsigned char previous[DUMP_LINE_BYTES];
};

// Whether the full line at bytes[at] repeats the line before it.
bool RepeatsLineBefore(const SqueezeState& state, const unsigned char* bytes, size_t at, size_t size)
{
    if (at + DUMP_LINE_BYTES > size)
        return false;
    const unsigned char* before = at == 0 ? (state.havePrevious ? state.previous : nullptr) : bytes + at - DUMP_LINE_BYTES;
    return before && memcmp(bytes + at, before, DUMP_LINE_BYTES) == 0;
}

// Whether each full line of bytes[at..end) holds the 16 bytes of line: a
// slice at a time with no branch per line, in 16-byte vectors where the
// processor has them (the compiler's vector extension; plain words
// elsewhere), four lines to a step. end - at is a multiple of 64.
typedef uint64_t LineVector __attribute__((vector_size(DUMP_LINE_BYTES)));

bool AllLinesAre(const unsigned char* bytes, size_t at, size_t end, const unsigned char* line)
{
    LineVector pattern;
    memcpy(&pattern, line, sizeof pattern);
    LineVector differ[4] = {};
    for (; at < end; at += 4 * DUMP_LINE_BYTES) {
        for (size_t k = 0; k < 4; ++k) {
            LineVector words;
            memcpy(&words, bytes + at + k * DUMP_LINE_BYTES, sizeof words);
            differ[k] |= words ^ pattern;
        }
    }
    const LineVector all = differ[0] | differ[1] | differ[2] | differ[3];
    return (all[0] | all[1]) == 0;
}

// The end of the run of repeated lines that begins at bytes[at]: whole
// slices of the block that are all the same line are taken at once, the
// rest line by line. The comparison is most of the time of a squeezed dump
// of an input that is mostly one line, such as the zeros of an image.
size_t EndOfRepeats(const SqueezeState& state, const unsigned char* bytes, size_t at, size_t size)
{
    const size_t SLICE = 4096;
    const size_t STEP = 4 * DUMP_LINE_BYTES;
    const size_t whole = size - size % STEP;
    unsigned char line[DUMP_LINE_BYTES];
    memcpy(line, at == 0 ? state.previous : bytes + at - DUMP_LINE_BYTES, DUMP_LINE_BYTES);
    while (at + STEP <= whole) {
        const size_t sliceEnd = at + std::min(SLICE, (whole - at) / STEP * STEP);
        if (!AllLinesAre(bytes, at, sliceEnd, line))
            break;
        at = sliceEnd;
    }
    while (RepeatsLineBefore(state, bytes, at, size))
        at += DUMP_LINE_BYTES;
    return at;
}

// Writes the lines of a block of a squeezed dump: those that differ from
// the line before them, and a '*' in place of each run of the others,
// which the writer is told of.
bool WriteSqueezedLines(SqueezeState* state, LaneLines* lanes, const DumpLinesWriter& writer,
                        DumpTextBuffer* buffer, const unsigned char* bytes, size_t size, uint64_t address,
                        bool lineAfter)
{
    size_t at = 0;
    while (at < size) {
        size_t shown = at;
        while (shown < size && !RepeatsLineBefore(*state, bytes, shown, size))
            shown += DUMP_LINE_BYTES;
        shown = shown < size ? shown : size;
        if (shown > at) {
            if (!WriteLinesOnLanes(lanes, writer, buffer, bytes + at, shown - at, address + at,
                                   shown < size || lineAfter))
                return false;
            state->inRun = false;
        }
        if (shown == size)
            break;
        const size_t repeats = EndOfRepeats(*state, bytes, shown, size);
        if (!state->inRun && !AppendDumpText(buffer, DUMP_SQUEEZE_LINE, DUMP_SQUEEZE_LINE_LENGTH))
            return false;
        state->inRun = true;
        if (writer.pass)
            writer.pass(writer.context, bytes + shown, repeats - shown, repeats < size || lineAfter);
        at = repeats;
    }
    if (size >= DUMP_LINE_BYTES) {
        memcpy(state->previous, bytes + size - DUMP_LINE_BYTES, DUMP_LINE_BYTES);
        state->havePrevious = true;
    }
    return true;
}

} // namespace

DumpRangeOutcome WriteRangeWith(DumpSink* out, DumpSource* in, uint64_t start, uint64_t end,
                                const DumpLinesWriter& writer, const DumpLineOptions& options,
                                DumpProgressFunction progress, void* progressContext)
{
    // The last line of a block is held back and written with the next
    // block, once the first byte after it is known; the next block is read
    // in after it.
    unsigned char bytes[DUMP_LINE_BYTES + DUMP_READ_BLOCK_SIZE + DUMP_BLOCK_SLACK];
    char text[DUMP_WRITE_BLOCK_SIZE];
    DumpTextBuffer buffer{out, 0, 0, sizeof text, text};
    AppendDumpText(&buffer, DUMP_HEADER, DUMP_LINE_MAX);  // less than a block: nothing is written yet

    // No address shown passes 2^64, with the end line's after the last.
    const uint64_t shownEnd = DumpLineStart(UINT64_MAX - options.displayOffset);
    const uint64_t limit = end < shownEnd ? end : shownEnd;
    uint64_t address = DumpLineStart(start);
    DumpRangeOutcome outcome{DumpResult{DUMP_OK, 0}, address, address};
    SqueezeState squeeze{false, false, {}};
    LaneLines lanes;
    BeginLaneLines(&lanes, options.secondLane ? writer.lane : nullptr);
    int readError = 0;
    bool readFailed = start < limit && !SkipTo(in, address, bytes, sizeof bytes, &readError);
    size_t held = 0;  // the bytes of the line held back at the front of bytes
    while (start < limit && !readFailed) {
        const uint64_t next = address + held;
        const size_t want = limit - next < DUMP_READ_BLOCK_SIZE ? size_t(limit - next) : DUMP_READ_BLOCK_SIZE;
        size_t got = 0;
        readFailed = want > 0 && !in->read(in->context, bytes + held, want, &got, &readError);
        if (readFailed)
            got = 0;
        // After a whole block the input may go on, so its last line waits.
        const size_t size = held + got;
        const bool more = !readFailed && got == want && next + got < limit;
        const size_t now = more ? size - DUMP_LINE_BYTES : size;
        memset(bytes + size, 0, DUMP_BLOCK_SLACK);
        const uint64_t shown = address + options.displayOffset;
        if (now > 0 && writer.look)
            writer.look(writer.context, bytes, now, shown, more);
        const bool written = now == 0
                          || (options.squeeze ? WriteSqueezedLines(&squeeze, &lanes, writer, &buffer, bytes, now, shown, more)
                                              : WriteLinesOnLanes(&lanes, writer, &buffer, bytes, now, shown, more));
        if (!written) {
            EndLaneLines(&lanes);
            outcome.result = DumpFailure(DUMP_WRITE_FAILED, buffer.sysError);
            return outcome;
        }
        address += now;
        outcome.reached = address;
        if (got > 0 && progress)
            progress(progressContext, next + got - outcome.first);
        if (!more)
            break;
        memmove(bytes, bytes + now, DUMP_LINE_BYTES);
        held = DUMP_LINE_BYTES;
    }
    EndLaneLines(&lanes);
    // A squeezed dump's run of repeated lines at its end ends where the
    // end line says.
    if (options.squeeze && !readFailed && outcome.reached > outcome.first) {
        char line[DUMP_END_LINE_MAX];
        const size_t length = WriteDumpEndLine(line, outcome.reached + options.displayOffset);
        if (!AppendDumpText(&buffer, line, length)) {
            outcome.result = DumpFailure(DUMP_WRITE_FAILED, buffer.sysError);
            return outcome;
        }
    }
    if (!FlushDumpText(&buffer))
        outcome.result = DumpFailure(DUMP_WRITE_FAILED, buffer.sysError);
    else if (readFailed)
        outcome.result = DumpFailure(DUMP_READ_FAILED, readError);
    return outcome;
}

DumpResult WriteDump(DumpSink* out, DumpSource* in, uint64_t start, uint64_t end,
                     DumpProgressFunction progress, void* progressContext)
{
    DumpCode formatter = FastestDumpLineFormatter();
    DumpLinesWriter writer{&formatter, WriteExactLines, nullptr, nullptr, nullptr};
    return WriteRangeWith(out, in, start, end, writer, DumpLineOptions{false, 0, false}, progress, progressContext)
        .result;
}
