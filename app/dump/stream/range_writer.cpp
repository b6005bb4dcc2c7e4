// Writing a dump: the header, then the data lines of a byte range streamed
// from a source to a sink, read in blocks of whole lines and written in
// page-sized blocks, so that memory stays the same for any input; squeezed
// or not, and with addresses of any width. Used by WriteDumpBytes and so by
// the dump job.
#include <algorithm>
#include <cstring>

#include "dump/stream/range_writer.h"
#include "dump/stream/lane_writer.h"
#include "dump/stream/squeezed_lines.h"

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

// What the loop over a range's blocks works with.
struct RangeLoop {
    DumpTextBuffer buffer;
    SqueezeState squeeze;
    LaneLines lanes;
    int readError;
    bool readFailed;
    bool headerDue;
};

// Appends the header the writer's lines go under, once.
bool AppendHeader(RangeLoop* loop, const DumpLinesWriter& writer)
{
    if (!loop->headerDue)
        return true;
    loop->headerDue = false;
    const char* header = writer.header ? writer.header(writer.context) : DUMP_HEADER;
    return AppendDumpText(&loop->buffer, header, strlen(header));
}

// Writes the lines of bytes[0..size) at address, as options say; more says
// whether a line of the dump follows them.
bool WriteBlockLines(RangeLoop* loop, const DumpLinesWriter& writer, const DumpLineOptions& options,
                     const unsigned char* bytes, size_t size, uint64_t address, bool more)
{
    const uint64_t shown = address + options.displayOffset;
    if (size > 0 && writer.look)
        writer.look(writer.context, bytes, size, shown, more);
    if (size > 0 && !AppendHeader(loop, writer))
        return false;
    return size == 0
        || (options.squeeze ? WriteSqueezedLines(&loop->squeeze, &loop->lanes, writer, &loop->buffer, bytes, size, shown, more)
                            : WriteLinesOnLanes(&loop->lanes, writer, &loop->buffer, bytes, size, shown, more));
}

// A block of the input as read, the line held back from the block before
// at its front; more when a whole block was read and the input may go on,
// so that its last line waits for the next block.
struct InputBlock {
    unsigned char bytes[DUMP_LINE_BYTES + DUMP_READ_BLOCK_SIZE + DUMP_BLOCK_SLACK];
    size_t size;
    size_t got;    // of the bytes, read from the input
    uint64_t end;  // the offset after them
    bool more;
};

// The reading of the block after before (null: the first) into block.
struct BlockRead {
    RangeLoop* loop;
    DumpSource* in;
    uint64_t limit;
    const InputBlock* before;
    InputBlock* block;
};

void ReadBlock(void* context)
{
    const BlockRead* read = static_cast<const BlockRead*>(context);
    InputBlock* block = read->block;
    RangeLoop* loop = read->loop;
    const size_t held = read->before ? DUMP_LINE_BYTES : 0;
    if (read->before && block != read->before)
        memcpy(block->bytes, read->before->bytes + read->before->size - held, held);
    else if (read->before)
        memmove(block->bytes, block->bytes + block->size - held, held);
    const uint64_t next = read->before ? read->before->end : block->end;
    const size_t want = read->limit - next < DUMP_READ_BLOCK_SIZE ? size_t(read->limit - next) : DUMP_READ_BLOCK_SIZE;
    size_t got = 0;
    loop->readFailed = want > 0 && !read->in->read(read->in->context, block->bytes + held, want, &got, &loop->readError);
    if (loop->readFailed)
        got = 0;
    block->size = held + got;
    block->got = got;
    block->end = next + got;
    block->more = !loop->readFailed && got == want && block->end < read->limit;
    memset(block->bytes + block->size, 0, DUMP_BLOCK_SLACK);
}

// Reads the blocks of the range from outcome->first to limit and writes
// their lines; false when a write fails. The last line of a block is held
// back and written with the next block, once the first byte after it is
// known. With a second lane, the next block is read into a second buffer
// while the lane writes lines of this one; else after this one.
bool WriteBlocks(RangeLoop* loop, DumpSource* in, uint64_t limit, const DumpLinesWriter& writer,
                 const DumpLineOptions& options, DumpRangeOutcome* outcome, DumpProgressFunction progress,
                 void* progressContext)
{
    InputBlock first;
    InputBlock* ahead = options.secondLane && writer.lane ? static_cast<InputBlock*>(malloc(sizeof *ahead)) : nullptr;
    loop->readFailed = !SkipTo(in, outcome->first, first.bytes, sizeof first.bytes, &loop->readError);
    first.end = outcome->first;
    BlockRead read{loop, in, limit, nullptr, &first};
    bool written = true;
    InputBlock* block = loop->readFailed ? nullptr : &first;
    if (block)
        ReadBlock(&read);
    while (block) {
        // Without a second buffer the next block is read over this one.
        const bool more = block->more;
        const size_t now = more ? block->size - DUMP_LINE_BYTES : block->size;
        const size_t got = block->got;
        const uint64_t end = block->end;
        read = BlockRead{loop, in, limit, block, ahead && block == &first ? ahead : &first};
        if (more && ahead)
            SetLaneMeanwhile(&loop->lanes, ReadBlock, &read);
        written = WriteBlockLines(loop, writer, options, block->bytes, now, outcome->reached, more);
        if (!written)
            break;
        RunLaneMeanwhile(&loop->lanes);
        outcome->reached += now;
        if (got > 0 && progress)
            progress(progressContext, end - outcome->first);
        if (more && !ahead)
            ReadBlock(&read);
        block = more ? read.block : nullptr;
    }
    SetLaneMeanwhile(&loop->lanes, nullptr, nullptr);
    free(ahead);
    return written;
}

} // namespace

DumpRangeOutcome WriteRangeWith(DumpSink* out, DumpSource* in, uint64_t start, uint64_t end,
                                const DumpLinesWriter& writer, const DumpLineOptions& options,
                                DumpProgressFunction progress, void* progressContext)
{
    char text[DUMP_WRITE_BLOCK_SIZE];
    RangeLoop loop{DumpTextBuffer{out, 0, 0, sizeof text, text}, SqueezeState{false, false, {}}, {}, 0, false, true};

    // No byte's address shown passes 2^64 - 1, nor the end line's of a
    // squeezed dump, the address after the last byte.
    const uint64_t shownEnd = options.displayOffset == 0 || options.squeeze ? UINT64_MAX - options.displayOffset
                                                                             : UINT64_MAX - options.displayOffset + 1;
    const uint64_t limit = end < shownEnd ? end : shownEnd;
    DumpRangeOutcome outcome{DumpResult{DUMP_OK, 0}, DumpLineStart(start), DumpLineStart(start)};
    BeginLaneLines(&loop.lanes, options.secondLane ? writer.lane : nullptr);
    const bool written = start >= limit
                      || WriteBlocks(&loop, in, limit, writer, options, &outcome, progress, progressContext);
    EndLaneLines(&loop.lanes);
    if (!written) {
        outcome.result = DumpFailure(DUMP_WRITE_FAILED, loop.buffer.sysError);
        return outcome;
    }
    // A squeezed dump's run of repeated lines at its end ends where the
    // end line says.
    if (options.squeeze && !loop.readFailed && outcome.reached > outcome.first) {
        char line[DUMP_END_LINE_MAX];
        const size_t length = WriteDumpEndLine(line, outcome.reached + options.displayOffset);
        if (!AppendDumpText(&loop.buffer, line, length)) {
            outcome.result = DumpFailure(DUMP_WRITE_FAILED, loop.buffer.sysError);
            return outcome;
        }
    }
    // A dump with no line has its header, but for an input that failed
    // before its first byte.
    const bool nothingRead = loop.readFailed && outcome.reached == outcome.first;
    if ((!nothingRead && !AppendHeader(&loop, writer)) || !FlushDumpText(&loop.buffer))
        outcome.result = DumpFailure(DUMP_WRITE_FAILED, loop.buffer.sysError);
    else if (loop.readFailed)
        outcome.result = DumpFailure(DUMP_READ_FAILED, loop.readError);
    return outcome;
}

DumpResult WriteDump(DumpSink* out, DumpSource* in, uint64_t start, uint64_t end,
                     DumpProgressFunction progress, void* progressContext)
{
    DumpCode formatter = FastestDumpLineFormatter();
    DumpLinesWriter writer{&formatter, WriteExactLines, nullptr, nullptr, nullptr, nullptr};
    return WriteRangeWith(out, in, start, end, writer, DumpLineOptions{}, progress, progressContext).result;
}

