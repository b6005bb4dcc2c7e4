// Writing a dump: the header, then the data lines streamed from a source to
// a sink, read in blocks of whole lines and written in page-sized blocks,
// so that memory stays the same for any input. Used by the dump job.
#include <cstring>

#include "dump.h"
#include "dump_lines.h"

namespace {

// The text waiting to be written. It goes out in writes of exactly
// WRITE_BLOCK_SIZE bytes, a multiple of the page size, so that every write
// but the last fills whole pages of the output file: writes that end part
// way into a page cost the system half as much again.
constexpr size_t WRITE_BLOCK_SIZE = 256 * 1024;

struct TextBuffer {
    DumpSink* out;
    int sysError;  // of the write that failed
    size_t filled;
    char text[WRITE_BLOCK_SIZE];
};

bool FlushText(TextBuffer* buffer)
{
    size_t length = buffer->filled;
    buffer->filled = 0;
    return length == 0 || buffer->out->write(buffer->out->context, buffer->text, length, &buffer->sysError);
}

// Appends length bytes, writing the buffer out each time it fills.
bool AppendText(TextBuffer* buffer, const char* text, size_t length)
{
    while (length > 0) {
        size_t room = WRITE_BLOCK_SIZE - buffer->filled;
        size_t part = length < room ? length : room;
        memcpy(buffer->text + buffer->filled, text, part);
        buffer->filled += part;
        text += part;
        length -= part;
        if (buffer->filled == WRITE_BLOCK_SIZE && !FlushText(buffer))
            return false;
    }
    return true;
}

// Appends the full lines for lineCount * 16 bytes, formatted in place; the
// one line that does not fit at the end of the buffer is split.
bool AppendFullLines(TextBuffer* buffer, const unsigned char* bytes, size_t lineCount, uint32_t address,
                     DumpLineFormatter formatter)
{
    while (lineCount > 0) {
        size_t fit = (WRITE_BLOCK_SIZE - buffer->filled) / DUMP_LINE_MAX;
        size_t now = lineCount < fit ? lineCount : fit;
        WriteFullDumpLines(buffer->text + buffer->filled, bytes, now, address, formatter);
        buffer->filled += now * DUMP_LINE_MAX;
        bytes += now * DUMP_LINE_BYTES;
        address += static_cast<uint32_t>(now * DUMP_LINE_BYTES);
        lineCount -= now;
        if (lineCount > 0) {
            char line[DUMP_LINE_MAX];
            WriteFullDumpLines(line, bytes, 1, address, formatter);
            if (!AppendText(buffer, line, DUMP_LINE_MAX))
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

// The data lines of WriteDumpRange, after the text in before (the header,
// or nothing), which goes out with the first lines.
DumpResult WriteTextAndRange(DumpSink* out, const char* before, size_t beforeLength, DumpSource* in,
                             uint32_t start, uint32_t end, DumpProgressFunction progress, void* progressContext)
{
    // Input is read in blocks of whole lines, large enough that the calls
    // cost little beside the copying.
    const size_t READ_BLOCK_SIZE = 128 * 1024;
    static_assert(READ_BLOCK_SIZE % DUMP_LINE_BYTES == 0, "blocks hold whole lines");
    unsigned char bytes[READ_BLOCK_SIZE];
    TextBuffer buffer;
    buffer.out = out;
    buffer.sysError = 0;
    buffer.filled = 0;
    AppendText(&buffer, before, beforeLength);

    // Lines are written while their address is below end. Addresses are 32
    // bits, so no line starts past 0xFFFFFFF0 whatever the input's size.
    uint64_t address = start & ~uint32_t(DUMP_LINE_BYTES - 1);
    const uint64_t limit = (uint64_t(end) + DUMP_LINE_BYTES - 1) & ~uint64_t(DUMP_LINE_BYTES - 1);
    int readError = 0;
    if (address < limit && !SkipTo(in, address, bytes, sizeof bytes, &readError)) {
        if (!FlushText(&buffer))
            return DumpFailure(DUMP_WRITE_FAILED, buffer.sysError);
        return DumpFailure(DUMP_READ_FAILED, readError);
    }

    const DumpLineFormatter formatter = FastestDumpLineFormatter();
    const uint64_t first = address;
    while (address < limit) {
        size_t want = limit - address < READ_BLOCK_SIZE ? size_t(limit - address) : READ_BLOCK_SIZE;
        size_t got = 0;
        if (!in->read(in->context, bytes, want, &got, &readError)) {
            if (!FlushText(&buffer))
                return DumpFailure(DUMP_WRITE_FAILED, buffer.sysError);
            return DumpFailure(DUMP_READ_FAILED, readError);
        }

        size_t fullLines = got / DUMP_LINE_BYTES;
        bool written = AppendFullLines(&buffer, bytes, fullLines, static_cast<uint32_t>(address), formatter);
        size_t rest = got % DUMP_LINE_BYTES;
        if (written && rest > 0) {
            char line[DUMP_LINE_MAX];
            size_t lineAt = fullLines * DUMP_LINE_BYTES;
            size_t length = WriteDumpLine(line, bytes + lineAt, rest, static_cast<uint32_t>(address + lineAt));
            written = AppendText(&buffer, line, length);
        }
        if (!written)
            return DumpFailure(DUMP_WRITE_FAILED, buffer.sysError);
        address += got;
        if (progress)
            progress(progressContext, address - first);
        if (got < want)
            break;
    }
    if (!FlushText(&buffer))
        return DumpFailure(DUMP_WRITE_FAILED, buffer.sysError);
    return DumpResult{DUMP_OK, 0};
}

} // namespace

DumpResult WriteDumpHeader(DumpSink* out)
{
    int sysError = 0;
    if (!out->write(out->context, DUMP_HEADER, DUMP_LINE_MAX, &sysError))
        return DumpFailure(DUMP_WRITE_FAILED, sysError);
    return DumpResult{DUMP_OK, 0};
}

DumpResult WriteDumpRange(DumpSink* out, DumpSource* in, uint32_t start, uint32_t end,
                          DumpProgressFunction progress, void* progressContext)
{
    return WriteTextAndRange(out, nullptr, 0, in, start, end, progress, progressContext);
}

DumpResult WriteDump(DumpSink* out, DumpSource* in, uint32_t start, uint32_t end,
                     DumpProgressFunction progress, void* progressContext)
{
    // The header goes out with the first lines: written on its own, it
    // would put every block of lines after it part way into a page.
    return WriteTextAndRange(out, DUMP_HEADER, DUMP_LINE_MAX, in, start, end, progress,
                             progressContext);
}
