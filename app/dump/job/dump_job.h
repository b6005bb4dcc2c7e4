// The dump job and its request: what a front end asks for (which file or
// open stream to read, which to write, the byte range, the text column and
// how to treat the output), the hooks through which it hears of the job,
// and what the job did. The job opens, refuses the same file, writes,
// flushes, closes and removes an output it left unfinished. Used by the
// Windows program's main flow and by vellumet-dump; the way back
// (reverse/reverse_job.h) takes the same request.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dump/dump.h"
#include "dump/formats/layout_writer.h"
#include "dump/stream/range_dump.h"

// One side of a job: a file by its path, or a stream the front end has
// open (standard input or output) when path is null.
struct DumpFile {
    const char* path;
    FILE* stream;
};

// How the output is treated. The dump always creates or empties it; the
// way back may instead write into an existing file in place.
enum DumpOutputMode {
    DUMP_OUTPUT_REPLACE,      // created, or emptied when it exists
    DUMP_OUTPUT_PATCH,        // the way back: each line's bytes at its address
    DUMP_OUTPUT_PATCH_GROW,   // the same, and lines may reach past the end
};

struct DumpRequest {
    DumpFile input;            // for the way back, the dump text
    DumpFile output;
    uint64_t start;            // the range [start, end), as in dump.h
    uint64_t end;
    bool startFromEnd;         // start counts bytes back from the input's end
    uint64_t length;           // the range ends at most this many bytes after the start
    DumpTextRendering text;
    DumpTextTable* table;      // for the rendered text: as in DumpBytesRequest
    DumpOutputMode mode;
    bool color;                // coloured by the kinds of the bytes, as in DumpBytesRequest
    bool squeeze;              // the dump: a '*' for lines that repeat the line before
    uint64_t displayOffset;    // added to every address the dump shows; the way back subtracts it
    bool secondLane;           // the dump's large blocks written on two threads, as in DumpBytesRequest
    uint64_t streamLimit;      // the way back: the most bytes it writes into an output that is no regular file
    // Plain hex or a C array in place of the dump's lines (layout_writer.h):
    // [start, end) exact, no text, colour, squeeze or display offset. The
    // way back reads plain hex, from the output's offset 0 on.
    DumpLayout layout = DUMP_LAYOUT_DUMP;
    unsigned columns = 0;      // bytes a line of plain hex or C
    bool upper = false;        // upper-case digits
    const char* name = nullptr;  // the C array's name, or null
    const TableText* charTable = nullptr;  // DUMP_TEXT_TABLE: as in DumpBytesRequest
};

// The way back's default streamLimit: a dump of a few lines may stand for
// any amount of zeros or repeats, which a pipe or terminal would take
// without end.
constexpr uint64_t DUMP_STREAM_LIMIT = uint64_t{64} << 30;

// A request for the whole of input into output: start 0, no end or
// length, the exact text, not squeezed, no display offset, the output
// replaced, one thread, DUMP_STREAM_LIMIT.
DumpRequest WholeDumpRequest(DumpFile input, DumpFile output);

// What the front end hears during a job; any function may be null.
struct DumpHooks {
    void* context;
    // The dump is about to read total bytes (0 when it cannot tell).
    void (*begin)(void* context, uint64_t total);
    DumpProgressFunction progress;
    // path is the new file the job writes in place of its output, which it
    // would remove should the run end now; null once it is in place or
    // removed. An interrupt handler removes the file named last.
    void (*unfinished)(void* context, const char* path);
    // The way back: a gap before the dump's line lineNumber, the output's
    // bytes [from, to) written as zeros.
    void (*gap)(void* context, uint64_t lineNumber, uint64_t from, uint64_t to);
    // The way back: a write into the output begins (begins true), or it
    // has ended and *applied tells what has reached the output. A front end
    // that reports the counts from a signal handler holds its signals in
    // between, so that what it says is what reached the file.
    void (*writing)(void* context, bool begins, const struct DumpApplied* applied);
    // The new file is being put in place of the output or removed (begins
    // true), or that is over and unfinished has been told. A front end that
    // removes the unfinished file from a signal handler holds its signals
    // in between.
    void (*settling)(void* context, bool begins);
};

// How much of a dump read back has reached the output: the first
// linesApplied of its linesChecked data lines, the first on the dump's line
// firstLine (the data lines follow each other), and bytesApplied bytes,
// which may hold part of the line after them.
struct DumpApplied {
    uint64_t linesChecked;
    uint64_t firstLine;
    uint64_t linesApplied;
    uint64_t bytesApplied;
};

// What became of an output after a failure.
enum DumpCleanup {
    DUMP_OUTPUT_KEPT,         // nothing to remove: done, not opened, or written in place
    DUMP_OUTPUT_REMOVED,      // the unfinished new file was removed; no output was created
    DUMP_OUTPUT_UNTOUCHED,    // the unfinished new file was removed; the existing output is as it was
    DUMP_OUTPUT_NOT_REMOVED,  // removing the new file failed (cleanupError says why); the output is as it was
};

struct DumpJobResult {
    DumpResult result;
    uint64_t start;            // the start, counted from the input's beginning
    bool sizeKnown;            // the input is a regular file of inputSize bytes
    uint64_t inputSize;
    uint64_t bytesDumped;      // bytes shown on the data lines
    bool guessed;              // the text's encoding was guessed, as guess says
    EncodingGuess guess;
    DumpCleanup cleanup;
    int cleanupError;
    uint64_t pastTop;          // DUMP_ADDRESS_PAST_TOP: the first offset of the input whose address would pass
    uint64_t inputSizeAfter;   // DUMP_INPUT_CHANGED: the input's size when the dump ended
};

// Runs the dump of request. Refuses, before anything is created or
// emptied, a range of the input under whose display offset an address
// shown would pass 0xFFFFFFFFFFFFFFFF (the byte's, and where squeezed the
// end line's, after the last byte), as far as the input's size tells it
// beforehand; and an output that is the input file: by the file's identity, and on
// Windows also by the text of the two paths ignoring the case of ASCII
// letters. The input is only ever read; streams of the request are left
// open, files the job opened are closed.
DumpJobResult RunDumpJob(const DumpRequest& request, const DumpHooks* hooks = nullptr);

// RunDumpJob for the exact text alone, plain and on one thread: the range,
// squeezing and display offset of request, whatever its text, colour,
// layout and second thread say. It links none of the views (the library
// dump_core), and so is what the Windows program runs.
DumpJobResult RunExactDumpJob(const DumpRequest& request, const DumpHooks* hooks = nullptr);

// The dump of in into out, then out flushed and closed: what RunDumpJob
// does once its files are open. A flush or close that fails is a write
// failure unless the dump had failed already; out is closed in every case.
DumpBytesOutcome RunDumpIntoSink(const DumpRequest& request, DumpSource* in, DumpSink* out,
                                 const DumpHooks* hooks = nullptr);
