// The reverse job's writer of bytes; see reverse_writer.h.
#include "dump/reverse/reverse_writer.h"

#include <cstring>

namespace {

void TellWriting(const ReverseWriter& writer, bool begins)
{
    if (writer.hooks && writer.hooks->writing)
        writer.hooks->writing(writer.hooks->context, begins, &writer.applied);
}

// After a write that failed part way: counts the bytes, and the lines
// wholly among them, that the sink says reached the file. The pending
// lines follow each other, all 16 bytes long but the last.
void CountPartialWrite(ReverseWriter* writer)
{
    uint64_t reached = 0;
    if (!writer->seekable || !writer->out->tell || !writer->out->tell(writer->out->context, &reached) || reached <= writer->at)
        return;
    uint64_t bytes = reached - writer->at < writer->filled ? reached - writer->at : writer->filled;
    writer->applied.bytesApplied += bytes;
    uint64_t end = writer->at + bytes;
    uint64_t lines = end > writer->linesAt ? (end - writer->linesAt) / DUMP_LINE_BYTES : 0;
    if (bytes == writer->filled || lines > writer->linesPending)
        lines = writer->linesPending;
    if (writer->runPending && bytes < writer->filled)
        lines = 0;
    writer->applied.linesApplied += lines;
}

bool WriteBlock(ReverseWriter* writer)
{
    DumpSink* out = writer->out;
    if (writer->seekable && writer->streamAt != writer->at) {
        if (!out->seek(out->context, writer->at, &writer->sysError))
            return false;
        writer->streamAt = writer->at;
    }
    if (!out->write(out->context, reinterpret_cast<const char*>(writer->bytes), writer->filled, &writer->sysError)
        || !out->flush(out->context, &writer->sysError)) {
        CountPartialWrite(writer);
        writer->streamAt = UINT64_MAX;
        return false;
    }
    writer->at += writer->filled;
    writer->streamAt = writer->at;
    writer->applied.bytesApplied += writer->filled;
    writer->filled = 0;
    return true;
}

} // namespace

void BeginReverseWriter(ReverseWriter* writer, DumpSink* out, bool seekable, const DumpHooks* hooks)
{
    writer->out = out;
    writer->seekable = seekable;
    writer->hooks = hooks;
    writer->streamAt = UINT64_MAX;
    writer->at = 0;
    writer->filled = 0;
    writer->linesAt = 0;
    writer->linesPending = 0;
    writer->runPending = false;
    writer->applied = DumpApplied{0, 0, 0, 0};
    writer->sysError = 0;
}

uint64_t ReverseWriterEnd(const ReverseWriter& writer)
{
    return writer.at + writer.filled;
}

bool FlushReverseWriter(ReverseWriter* writer)
{
    if (writer->filled == 0 && writer->linesPending == 0)
        return true;
    TellWriting(*writer, true);
    bool written = writer->filled == 0 || WriteBlock(writer);
    if (written) {
        writer->applied.linesApplied += writer->linesPending;
        writer->linesPending = 0;
        writer->runPending = false;
    }
    TellWriting(*writer, false);
    return written;
}

bool AppendReverseLine(ReverseWriter* writer, uint64_t offset, const unsigned char* bytes, size_t count)
{
    // A line goes whole into one block, so that the lines a block holds
    // can be counted from where its first one begins.
    if (offset != ReverseWriterEnd(*writer) || writer->filled + count > REVERSE_WRITE_BLOCK_SIZE) {
        if (!FlushReverseWriter(writer))
            return false;
        writer->at = offset;
    }
    if (writer->linesPending == 0)
        writer->linesAt = offset;
    // A full line, the most common, is copied inline rather than by a call.
    if (count == DUMP_LINE_BYTES)
        memcpy(writer->bytes + writer->filled, bytes, DUMP_LINE_BYTES);
    else
        memcpy(writer->bytes + writer->filled, bytes, count);
    writer->filled += count;
    ++writer->linesPending;
    return writer->filled < REVERSE_WRITE_BLOCK_SIZE || FlushReverseWriter(writer);
}

bool AppendReverseZeros(ReverseWriter* writer, uint64_t offset)
{
    while (ReverseWriterEnd(*writer) < offset) {
        size_t room = REVERSE_WRITE_BLOCK_SIZE - writer->filled;
        uint64_t left = offset - ReverseWriterEnd(*writer);
        size_t part = left < room ? static_cast<size_t>(left) : room;
        memset(writer->bytes + writer->filled, 0, part);
        writer->filled += part;
        if (writer->filled == REVERSE_WRITE_BLOCK_SIZE && !FlushReverseWriter(writer))
            return false;
    }
    return true;
}

bool AppendReverseRun(ReverseWriter* writer, uint64_t offset, const unsigned char* bytes, uint64_t repeats)
{
    if (offset != ReverseWriterEnd(*writer)) {
        if (!FlushReverseWriter(writer))
            return false;
        writer->at = offset;
    }
    if (writer->linesPending == 0)
        writer->linesAt = offset;
    while (repeats > 0) {
        // A block that holds part of a run counts its lines only once it
        // is written whole.
        writer->runPending = true;
        const size_t room = (REVERSE_WRITE_BLOCK_SIZE - writer->filled) / DUMP_LINE_BYTES;
        const size_t now = repeats < room ? static_cast<size_t>(repeats) : room;
        for (size_t i = 0; i < now; ++i)
            memcpy(writer->bytes + writer->filled + i * DUMP_LINE_BYTES, bytes, DUMP_LINE_BYTES);
        writer->filled += now * DUMP_LINE_BYTES;
        repeats -= now;
        if (repeats == 0)
            ++writer->linesPending;
        if (writer->filled + DUMP_LINE_BYTES > REVERSE_WRITE_BLOCK_SIZE && !FlushReverseWriter(writer))
            return false;
    }
    return true;
}
