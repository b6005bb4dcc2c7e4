// The dump of an exact byte range for the command-line front end, built
// around WriteDumpRange: a source that ends at the last byte wanted gives
// the short last line, a look past the last address tells an input longer
// than 4 GiB, and for the UTF-8 rendering a sink rewrites each line's text
// column from the bytes the source saw.
#include <cerrno>
#include <cstring>

#include "dump_bytes.h"

namespace {

// The bytes read for lines whose text has not yet reached the UTF-8 sink:
// WriteDumpRange holds back at most one block of text and reads at most one
// block of input ahead of it, far less than this together. Should that ever
// change, the dump fails (ENOBUFS) rather than show wrong bytes.
constexpr size_t PENDING_BYTES_SIZE = 256 * 1024;
// The UTF-8 text goes out in blocks of this size.
constexpr size_t UTF8_BLOCK_SIZE = 128 * 1024;

// Turns the exact dump text that WriteDumpRange writes into the UTF-8
// rendering: lines are cut out of the text (every one ends in LF, and no
// LF is anywhere else), and each is rendered with its bytes, taken in
// order from what the source read, once the first byte of the next line is
// known or the dump is over.
struct Utf8Sink {
    DumpSink* out;
    const DumpUtf8Table* table;
    DumpUtf8Renderer renderer;
    int sysError;                 // of the write to out that failed
    bool continued;               // the last line rendered ends with a character cut by the line end
    // Bytes read from the input for lines not yet rendered, and room for
    // the line renderers to read past the last of them.
    unsigned char pending[PENDING_BYTES_SIZE + DUMP_UTF8_BYTES_READABLE];
    size_t pendingStart;
    size_t pendingEnd;
    // The exact line waiting for the first byte of the next one, and a
    // line cut across two writes.
    char line[DUMP_LINE_MAX];
    size_t lineLength;
    bool lineComplete;
    // The UTF-8 text waiting to be written.
    char text[UTF8_BLOCK_SIZE];
    size_t filled;
};

bool FlushUtf8(Utf8Sink* sink)
{
    size_t length = sink->filled;
    sink->filled = 0;
    return length == 0 || sink->out->write(sink->out->context, sink->text, length, &sink->sysError);
}

// Makes room for one more line and the renderers' spare bytes, writing out
// the text held when there is not.
bool MakeRoomForALine(Utf8Sink* sink)
{
    return UTF8_BLOCK_SIZE - sink->filled >= DUMP_UTF8_LINE_MAX + DUMP_UTF8_SPARE || FlushUtf8(sink);
}

// Renders an exact line of length bytes (DUMP_LINE_MAX readable) with the
// next pending bytes; following is the first byte of the next line of the
// dump, or -1.
bool RenderLine(Utf8Sink* sink, const char* line, size_t length, int following)
{
    size_t count = length - DumpLineLength(0);
    if (sink->pendingEnd - sink->pendingStart < count) {
        sink->sysError = EPROTO;  // text for bytes the source never read
        return false;
    }
    if (!MakeRoomForALine(sink))
        return false;
    sink->filled += WriteUtf8DumpLine(sink->text + sink->filled, line, sink->pending + sink->pendingStart,
                                      count, following, &sink->continued, *sink->table);
    sink->pendingStart += count;
    return true;
}

bool RenderHeldLine(Utf8Sink* sink, int following)
{
    sink->lineComplete = false;
    size_t length = sink->lineLength;
    sink->lineLength = 0;
    return RenderLine(sink, sink->line, length, following);
}

// Renders the held line if the first byte of the next one is known.
bool RenderHeldLineIfReady(Utf8Sink* sink)
{
    if (!sink->lineComplete)
        return true;
    size_t count = sink->lineLength - DumpLineLength(0);
    if (sink->pendingEnd - sink->pendingStart <= count)
        return true;
    return RenderHeldLine(sink, sink->pending[sink->pendingStart + count]);
}

// How many lines, up to most, at the start of data are full lines that can
// be rendered now: whole in data, their bytes and the first byte of the
// next line read, and no line held back before them.
size_t RenderableLines(const Utf8Sink* sink, const char* data, size_t size, size_t most)
{
    if (sink->lineLength != 0)
        return 0;
    size_t pending = sink->pendingEnd - sink->pendingStart;
    size_t withNextByte = pending > 0 ? (pending - 1) / DUMP_LINE_BYTES : 0;
    size_t lines = size / DUMP_LINE_MAX;
    lines = lines < withNextByte ? lines : withNextByte;
    lines = lines < most ? lines : most;
    for (size_t k = 0; k < lines; ++k)
        if (data[k * DUMP_LINE_MAX + DUMP_LINE_MAX - 1] != '\n')
            return k;
    return lines;
}

bool WriteUtf8(void* context, const char* data, size_t size, int* sysError)
{
    Utf8Sink* sink = static_cast<Utf8Sink*>(context);
    while (size > 0) {
        if (!RenderHeldLineIfReady(sink)) {
            *sysError = sink->sysError;
            return false;
        }
        if (sink->lineComplete)
            break;  // cannot happen: the next line's bytes are read before its text
        // Full lines whole in data, each with the byte after it read:
        // rendered where they are, as many at once as the buffer takes.
        if (!MakeRoomForALine(sink)) {
            *sysError = sink->sysError;
            return false;
        }
        size_t fit = (UTF8_BLOCK_SIZE - sink->filled - DUMP_UTF8_SPARE) / DUMP_UTF8_LINE_MAX;
        size_t lines = RenderableLines(sink, data, size, fit);
        if (lines > 0) {
            sink->filled += WriteUtf8DumpLines(sink->text + sink->filled, data, sink->pending + sink->pendingStart,
                                               lines, &sink->continued, *sink->table, sink->renderer);
            sink->pendingStart += lines * DUMP_LINE_BYTES;
            data += lines * DUMP_LINE_MAX;
            size -= lines * DUMP_LINE_MAX;
            continue;
        }
        // Take text up to and with the next LF into the held line.
        size_t room = DUMP_LINE_MAX - sink->lineLength;
        size_t look = size < room ? size : room;
        const char* lf = static_cast<const char*>(memchr(data, '\n', look));
        size_t take = lf ? static_cast<size_t>(lf - data) + 1 : look;
        memcpy(sink->line + sink->lineLength, data, take);
        sink->lineLength += take;
        data += take;
        size -= take;
        if (lf) {
            sink->lineComplete = true;
        } else if (sink->lineLength == DUMP_LINE_MAX) {
            *sysError = EPROTO;  // no dump line is that long
            return false;
        }
    }
    if (size > 0) {
        *sysError = EPROTO;
        return false;
    }
    return true;
}

bool FlushUtf8Sink(void* context, int* sysError)
{
    DumpSink* out = static_cast<Utf8Sink*>(context)->out;
    return out->flush(out->context, sysError);
}

bool CloseUtf8Sink(void* context, int* sysError)
{
    DumpSink* out = static_cast<Utf8Sink*>(context)->out;
    return out->close(out->context, sysError);
}

// The input as WriteDumpRange sees it: it ends at end, and with the UTF-8
// rendering every byte read from first on is kept for the sink.
struct BoundedSource {
    DumpSource* in;
    uint64_t position;  // offset of the next byte
    uint64_t first;
    uint64_t end;
    Utf8Sink* utf8;     // null for the exact text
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
    Utf8Sink* sink = source->utf8;
    if (sink && source->position + *got > source->first) {
        size_t skip = source->position < source->first ? static_cast<size_t>(source->first - source->position) : 0;
        size_t keep = *got - skip;
        if (PENDING_BYTES_SIZE - sink->pendingEnd < keep) {
            memmove(sink->pending, sink->pending + sink->pendingStart, sink->pendingEnd - sink->pendingStart);
            sink->pendingEnd -= sink->pendingStart;
            sink->pendingStart = 0;
        }
        if (PENDING_BYTES_SIZE - sink->pendingEnd < keep) {
            *sysError = ENOBUFS;
            return false;
        }
        memcpy(sink->pending + sink->pendingEnd, dst + skip, keep);
        sink->pendingEnd += keep;
    }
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

    BoundedSource bounded{in, 0, first, end, nullptr};
    DumpSource source{&bounded, ReadBounded, SeekBounded};
    if (request.text == DUMP_TEXT_SJIS) {
        outcome.result = WriteDumpRange(out, &source, static_cast<uint32_t>(first), RangeEnd(end), progress,
                                        progressContext);
    } else {
        Utf8Sink utf8;
        utf8.out = out;
        utf8.table = request.utf8;
        utf8.renderer = request.renderer;
        utf8.sysError = 0;
        utf8.continued = false;
        utf8.pendingStart = utf8.pendingEnd = 0;
        // What the renderers read past the bytes read is never shown, but
        // is not left undefined either.
        memset(utf8.pending, 0, sizeof utf8.pending);
        utf8.lineLength = 0;
        utf8.lineComplete = false;
        utf8.filled = 0;
        bounded.utf8 = &utf8;
        DumpSink sink{&utf8, WriteUtf8, FlushUtf8Sink, CloseUtf8Sink};
        outcome.result = WriteDumpRange(&sink, &source, static_cast<uint32_t>(first), RangeEnd(end), progress,
                                        progressContext);
        // The last line has no next one in this dump.
        if (outcome.result.error == DUMP_OK && utf8.lineComplete && !RenderHeldLine(&utf8, -1))
            outcome.result = DumpFailure(DUMP_WRITE_FAILED, utf8.sysError);
        if (!FlushUtf8(&utf8) && outcome.result.error == DUMP_OK)
            outcome.result = DumpFailure(DUMP_WRITE_FAILED, utf8.sysError);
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
