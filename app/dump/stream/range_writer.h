// The loop that writes the data lines of a range, and the buffer of text it
// fills, shared inside the dump engine by the exact text (range_writer.cpp)
// and the dump in either rendering (range_dump.cpp): the loop reads the
// input in blocks of whole lines, and a writer of lines turns each block
// into text.
#pragma once

#include "dump/dump.h"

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
    size_t capacity;  // DUMP_WRITE_BLOCK_SIZE but for a second lane's text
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

// How many bytes after a block a writer of lines may read: the line after
// it when there is one, zeros after the last byte of the range.
constexpr size_t DUMP_BLOCK_SLACK = 2 * DUMP_LINE_BYTES;

// Turns a block of input into text: the lines for bytes[0..size) at
// address (as shown, the display offset added), 16 bytes each but for a
// short last line at the end of the range. lineAfter says whether
// bytes[size] is the first byte of a line of the dump after them, which the
// next call will write or pass over. look and pass may be null: look sees
// each block whole before its lines are written or passed over; pass is
// told of the full lines a squeezed dump does not show, for a writer that
// carries something from one line into the next. header, when not null,
// says which header line goes before the lines (asked after the first
// look): DUMP_HEADER or DUMP_RENDERED_HEADER.
struct DumpLinesLane;
struct DumpLinesWriter {
    void* context;
    bool (*write)(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                  uint64_t address, bool lineAfter);
    void (*look)(void* context, const unsigned char* bytes, size_t size, uint64_t address, bool lineAfter);
    void (*pass)(void* context, const unsigned char* bytes, size_t size, bool lineAfter);
    const DumpLinesLane* lane;  // null: every line is written by this writer
    const char* (*header)(void* context);  // null: DUMP_HEADER
};

// A second writer of the same lines, with a context of its own, that
// writes the later lines of a block on a second thread (dump_lane.h) while
// the first writes the earlier ones. A writer that carries something from
// a line to the next (a character cut by the line end) has the lane begin
// where the lines before most likely leave it, and its text is kept only
// where the first writer's lines did leave it there; else the first writer
// writes those lines again itself.
struct DumpLinesLane {
    DumpLinesWriter writer;
    size_t lineMax;  // the most text a line of the writer takes, with its address widened
    // Readies the lane's writer for the lines from bytes[at] on: takes
    // what the first writer holds that its lines do not change (a table, a
    // guess), and works out what they will carry in from the lines before
    // at. Called before the first writer writes them; null where nothing
    // is carried.
    void (*begin)(void* context, void* laneContext, const unsigned char* bytes, size_t at);
    // Called after the first writer has written the lines before at:
    // whether it carries into them what the lane began with, and if so,
    // takes on what the lane's lines carry on. Null where nothing is carried.
    bool (*join)(void* context, void* laneContext);
};

// How many of the size bytes from address on lie below 2^32, where the
// formatters of 8-digit lines write them.
size_t DumpNarrowBytes(size_t size, uint64_t address);

// The writer of the exact lines; context points to the formatter's DumpCode.
bool WriteExactLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                     uint64_t address, bool lineAfter);

// How the lines of a range are shown: squeezed or not, and the number
// added to every address shown.
struct DumpLineOptions {
    bool squeeze = false;
    uint64_t displayOffset = 0;
    bool secondLane = false;  // write part of each large block on a second thread where the writer can
};

// What the loop did: the result, and how far it read (the offset after
// the last byte it dumped).
struct DumpRangeOutcome {
    DumpResult result;
    uint64_t first;    // the start rounded down to 16
    uint64_t reached;  // first when nothing was dumped
};

// Writes the header and then the lines of the bytes [start, end) of in
// with writer (see Byte ranges in dump.h), as options say; the header goes
// out with the first lines. Where the input fails before its first byte
// is read, nothing is written. A range whose shown addresses would pass
// 2^64 stops before them.
DumpRangeOutcome WriteRangeWith(DumpSink* out, DumpSource* in, uint64_t start, uint64_t end,
                                const DumpLinesWriter& writer, const DumpLineOptions& options,
                                DumpProgressFunction progress, void* progressContext);
