// The loop that writes the data lines of a range, and the buffer of text it
// fills, shared inside the dump engine by the exact text (range_writer.cpp)
// and the dump in any view (range_dump.cpp): the loop reads the input in
// blocks of whole lines, and a view of the lines (line_view.h) turns each
// block into text.
#pragma once

#include "dump/dump.h"
#include "dump/stream/line_view.h"

// The text waiting to be written. It goes out in writes of exactly
// DUMP_WRITE_BLOCK_SIZE bytes, a multiple of the page size, so that every
// write but the last fills whole pages of the output file: writes that end
// part way into a page cost the system half as much again.
constexpr size_t DUMP_WRITE_BLOCK_SIZE = 256 * 1024;
constexpr size_t DUMP_PAGE_SIZE = 4096;  // or a multiple of it, on every system the dump runs on
static_assert(DUMP_WRITE_BLOCK_SIZE % DUMP_PAGE_SIZE == 0, "the writes fill whole pages");

struct DumpTextBuffer {
    DumpSink* out;
    int sysError;  // of the write that failed
    size_t filled;
    size_t capacity;  // DUMP_WRITE_BLOCK_SIZE but for the second thread's text
    char* text;
};

// Writes out what the buffer holds.
bool FlushDumpText(DumpTextBuffer* buffer);
// Appends length bytes, writing the buffer out each time it fills.
bool AppendDumpText(DumpTextBuffer* buffer, const char* text, size_t length);
// The same for a large text that is in memory already: the buffer is
// filled and written out, then the whole pages of the rest are written
// straight from text, and what is left is appended.
bool AppendLargeDumpText(DumpTextBuffer* buffer, const char* text, size_t length);

// How many bytes after a block a view may read: the line after
// it when there is one, zeros after the last byte of the range.
constexpr size_t DUMP_BLOCK_SLACK = 2 * DUMP_LINE_BYTES;

// How many of the size bytes from address on lie below 2^32, where the
// formatters of 8-digit lines write them.
size_t DumpNarrowBytes(size_t size, uint64_t address);

// The line loop: the lines of bytes[0..size) at address (as shown, the
// display offset added), 16 bytes each but for a short last line at the
// end of the range, written with view. lineAfter says whether bytes[size]
// is the first byte of a line of the dump after them, which the next call
// will write or pass over; the block has DUMP_BLOCK_SLACK readable bytes
// after its end. Full lines below 2^32 go as many at a time as the buffer
// takes; the one that would reach its end, a short last line, the lines
// too near the dump's end for a batch and those of wider addresses go
// alone.
bool WriteViewLines(DumpLineView& view, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                    uint64_t address, bool lineAfter);

// How the lines of a range are shown: squeezed or not, and the number
// added to every address shown.
struct DumpLineOptions {
    bool squeeze = false;
    uint64_t displayOffset = 0;
    // A second view of the same kind, which writes the later lines of each
    // large block on a second thread (stream/thread_lines.h); null: one
    // thread.
    DumpLineView* secondThread = nullptr;
};

// What the loop did: the result, and how far it read (the offset after
// the last byte it dumped).
struct DumpRangeOutcome {
    DumpResult result;
    uint64_t first;    // the start rounded down to 16
    uint64_t reached;  // first when nothing was dumped
};

// Writes the header and then the lines of the bytes [start, end) of in
// with view (see Byte ranges in dump.h), as options say; the header goes
// out with the first lines. Where the input fails before its first byte
// is read, nothing is written. A range whose shown addresses would pass
// 2^64 stops before them.
DumpRangeOutcome WriteRangeWith(DumpSink* out, DumpSource* in, uint64_t start, uint64_t end,
                                DumpLineView& view, const DumpLineOptions& options,
                                DumpProgressFunction progress, void* progressContext);
