// Writing a dump: the header, then the data lines of a byte range streamed
// from a source to a sink, read in blocks of whole lines and written in
// page-sized blocks, so that memory stays the same for any input; squeezed
// or not, and with addresses of any width. Used by WriteDumpBytes and so by
// the dump job.
#include <algorithm>
#include <cstring>

#include "dump/stream/range_writer.h"
#include "dump/stream/line_views.h"
#include "dump/stream/thread_lines.h"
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

size_t DumpNarrowBytes(size_t size, uint64_t address)
{
    return address >= DUMP_WIDE_ADDRESSES ? 0 : DUMP_WIDE_ADDRESSES - address < size ? size_t(DUMP_WIDE_ADDRESSES - address) : size;
}

namespace {

// Appends the line of bytes[0..count) at address alone, through a buffer
// of its own, which AppendDumpText splits where the output buffer ends;
// at 2^32 or more, written at the low 32 bits of its address and widened.
bool AppendViewLine(DumpLineView& view, DumpTextBuffer* buffer, const unsigned char* bytes, size_t count,
                    uint64_t address, size_t following, bool full)
{
    char line[DUMP_VIEW_LINE_MAX + DUMP_ADDRESS_EXTRA_MAX + DUMP_VIEW_SPARE_MAX];
    const uint32_t low = static_cast<uint32_t>(address);
    size_t length = full ? view.WriteFullLines(line, bytes, 1, low, following)
                         : view.WriteLine(line, bytes, count, low, following);
    if (address >> 32)
        length = WidenDumpAddress(line, length, address);
    return AppendDumpText(buffer, line, length);
}

} // namespace

bool WriteViewLines(DumpLineView& view, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                    uint64_t address, bool lineAfter)
{
    const size_t after = lineAfter ? DUMP_LINE_BYTES : 0;
    const size_t lineMax = view.LineMax();
    const size_t spare = view.Spare();
    size_t fullLines = DumpNarrowBytes(size, address) / DUMP_LINE_BYTES;
    while (fullLines > 0 && fullLines * DUMP_LINE_BYTES + view.BatchFollowing() > size + after)
        --fullLines;
    while (fullLines > 0) {
        const size_t room = buffer->capacity - buffer->filled;
        size_t fit = room > spare ? (room - spare) / lineMax : 0;
        if (fit == 0) {
            if (!AppendViewLine(view, buffer, bytes, DUMP_LINE_BYTES, address, size + after - DUMP_LINE_BYTES, true))
                return false;
            fit = 1;
        } else {
            fit = fit < fullLines ? fit : fullLines;
            buffer->filled += view.WriteFullLines(buffer->text + buffer->filled, bytes, fit,
                                                  static_cast<uint32_t>(address),
                                                  size + after - fit * DUMP_LINE_BYTES);
        }
        bytes += fit * DUMP_LINE_BYTES;
        size -= fit * DUMP_LINE_BYTES;
        address += fit * DUMP_LINE_BYTES;
        fullLines -= fit;
    }
    while (size > 0) {
        const size_t count = size < DUMP_LINE_BYTES ? size : DUMP_LINE_BYTES;
        if (!AppendViewLine(view, buffer, bytes, count, address, size + after - count, false))
            return false;
        bytes += count;
        size -= count;
        address += count;
    }
    return true;
}

namespace {

// What the loop over a range's blocks works with.
struct RangeLoop {
    DumpTextBuffer buffer;
    SqueezeState squeeze;
    ThreadLines threads;
    int readError;
    bool readFailed;
    bool headerDue;
};

// Appends the header the view's lines go under, once.
bool AppendHeader(RangeLoop* loop, const DumpLineView& view)
{
    if (!loop->headerDue)
        return true;
    loop->headerDue = false;
    const char* header = view.Header();
    return AppendDumpText(&loop->buffer, header, strlen(header));
}

// Writes the lines of bytes[0..size) at address, as options say; more says
// whether a line of the dump follows them.
bool WriteBlockLines(RangeLoop* loop, DumpLineView& view, const DumpLineOptions& options,
                     const unsigned char* bytes, size_t size, uint64_t address, bool more)
{
    const uint64_t shown = address + options.displayOffset;
    if (size > 0)
        view.Look(bytes, size, shown, more);
    if (size > 0 && !AppendHeader(loop, view))
        return false;
    return size == 0
        || (options.squeeze ? WriteSqueezedLines(&loop->squeeze, &loop->threads, view, &loop->buffer, bytes, size, shown, more)
                            : WriteLinesOnThreads(&loop->threads, view, &loop->buffer, bytes, size, shown, more));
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
// known. With a second thread, the next block is read into a second
// buffer while that thread writes lines of this one; else after this one.
bool WriteBlocks(RangeLoop* loop, DumpSource* in, uint64_t limit, DumpLineView& view,
                 const DumpLineOptions& options, DumpRangeOutcome* outcome, DumpProgressFunction progress,
                 void* progressContext)
{
    InputBlock first;
    InputBlock* ahead = options.secondThread ? static_cast<InputBlock*>(malloc(sizeof *ahead)) : nullptr;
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
            SetThreadMeanwhile(&loop->threads, ReadBlock, &read);
        written = WriteBlockLines(loop, view, options, block->bytes, now, outcome->reached, more);
        if (!written)
            break;
        RunThreadMeanwhile(&loop->threads);
        outcome->reached += now;
        if (got > 0 && progress)
            progress(progressContext, end - outcome->first);
        if (more && !ahead)
            ReadBlock(&read);
        block = more ? read.block : nullptr;
    }
    SetThreadMeanwhile(&loop->threads, nullptr, nullptr);
    free(ahead);
    return written;
}

} // namespace

DumpRangeOutcome WriteRangeWith(DumpSink* out, DumpSource* in, uint64_t start, uint64_t end,
                                DumpLineView& view, const DumpLineOptions& options,
                                DumpProgressFunction progress, void* progressContext)
{
    char text[DUMP_WRITE_BLOCK_SIZE];
    RangeLoop loop{DumpTextBuffer{out, 0, 0, sizeof text, text}, SqueezeState{}, {}, 0, false, true};

    // No byte's address shown passes 2^64 - 1, nor the end line's of a
    // squeezed dump, the address after the last byte.
    const uint64_t shownEnd = options.displayOffset == 0 || options.squeeze ? UINT64_MAX - options.displayOffset
                                                                             : UINT64_MAX - options.displayOffset + 1;
    const uint64_t limit = end < shownEnd ? end : shownEnd;
    DumpRangeOutcome outcome{DumpResult{DUMP_OK, 0}, DumpLineStart(start), DumpLineStart(start)};
    BeginThreadLines(&loop.threads, options.secondThread);
    const bool written = start >= limit
                      || WriteBlocks(&loop, in, limit, view, options, &outcome, progress, progressContext);
    EndThreadLines(&loop.threads);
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
    if ((!nothingRead && !AppendHeader(&loop, view)) || !FlushDumpText(&loop.buffer))
        outcome.result = DumpFailure(DUMP_WRITE_FAILED, loop.buffer.sysError);
    else if (loop.readFailed)
        outcome.result = DumpFailure(DUMP_READ_FAILED, loop.readError);
    return outcome;
}

DumpResult WriteDump(DumpSink* out, DumpSource* in, uint64_t start, uint64_t end,
                     DumpProgressFunction progress, void* progressContext)
{
    ExactLinesView view;
    return WriteRangeWith(out, in, start, end, view, DumpLineOptions{false, 0, nullptr}, progress, progressContext)
        .result;
}

