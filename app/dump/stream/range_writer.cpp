// Writing a dump: the header, then the data lines of a byte range streamed
// from a source to a sink, read in blocks of whole lines and written in
// page-sized blocks, so that memory stays the same for any input. Used by
// WriteDumpBytes and so by the dump job.
#include <cstring>

#include "range_writer.h"

bool FlushDumpText(DumpTextBuffer* buffer)
{
    size_t length = buffer->filled;
    buffer->filled = 0;
    return length == 0 || buffer->out->write(buffer->out->context, buffer->text, length, &buffer->sysError);
}

bool AppendDumpText(DumpTextBuffer* buffer, const char* text, size_t length)
{
    while (length > 0) {
        size_t room = DUMP_WRITE_BLOCK_SIZE - buffer->filled;
        size_t part = length < room ? length : room;
        memcpy(buffer->text + buffer->filled, text, part);
        buffer->filled += part;
        text += part;
        length -= part;
        if (buffer->filled == DUMP_WRITE_BLOCK_SIZE && !FlushDumpText(buffer))
            return false;
    }
    return true;
}

namespace {

// Appends the full lines for lineCount * 16 bytes, formatted in place; the
// one line that does not fit at the end of the buffer is split.
bool AppendFullLines(DumpTextBuffer* buffer, const unsigned char* bytes, size_t lineCount, uint32_t address,
                     DumpCode formatter)
{
    while (lineCount > 0) {
        size_t fit = (DUMP_WRITE_BLOCK_SIZE - buffer->filled) / DUMP_LINE_MAX;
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

bool WriteExactLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                     uint32_t address, bool)
{
    const DumpCode formatter = *static_cast<const DumpCode*>(context);
    size_t fullLines = size / DUMP_LINE_BYTES;
    if (!AppendFullLines(buffer, bytes, fullLines, address, formatter))
        return false;
    size_t rest = size % DUMP_LINE_BYTES;
    if (rest == 0)
        return true;
    char line[DUMP_LINE_MAX];
    size_t lineAt = fullLines * DUMP_LINE_BYTES;
    size_t length = WriteDumpLine(line, bytes + lineAt, rest, static_cast<uint32_t>(address + lineAt));
    return AppendDumpText(buffer, line, length);
}

DumpRangeOutcome WriteRangeWith(DumpSink* out, DumpSource* in, uint64_t start, uint64_t end,
                                const DumpLinesWriter& writer, DumpProgressFunction progress,
                                void* progressContext)
{
    // The last line of a block is held back and written with the next
    // block, once the first byte after it is known; the next block is read
    // in after it.
    unsigned char bytes[DUMP_LINE_BYTES + DUMP_READ_BLOCK_SIZE + DUMP_BLOCK_SLACK];
    DumpTextBuffer buffer;
    buffer.out = out;
    buffer.sysError = 0;
    buffer.filled = 0;
    AppendDumpText(&buffer, DUMP_HEADER, DUMP_LINE_MAX);  // less than a block: nothing is written yet

    // The one place where the 32-bit addresses of the dump cut a range.
    const uint64_t limit = end < DUMP_ADDRESS_END ? end : DUMP_ADDRESS_END;
    uint64_t address = DumpLineStart(start);
    DumpRangeOutcome outcome{DumpResult{DUMP_OK, 0}, address, address};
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
        if (now > 0 && !writer.write(writer.context, &buffer, bytes, now, static_cast<uint32_t>(address), more)) {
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
    DumpLinesWriter writer{&formatter, WriteExactLines};
    return WriteRangeWith(out, in, start, end, writer, progress, progressContext).result;
}
