// The bytes of a dump read back on their way into the output: gathered into
// blocks, written at their offsets through a sink, and counted, so that
// the reverse job can say which lines and how many bytes reached the
// output, also after a write that failed part way. Used by reverse_job.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dump/job/dump_job.h"

constexpr size_t REVERSE_WRITE_BLOCK_SIZE = 128 * 1024;

struct ReverseWriter {
    DumpSink* out;
    bool seekable;          // each run of bytes is written at its offset; gaps are skipped
    const DumpHooks* hooks;
    uint64_t streamAt;      // where the sink stands, when seekable; UINT64_MAX when not known
    uint64_t at;            // offset of bytes[0]
    size_t filled;
    uint64_t linesAt;       // where the first pending line begins
    uint64_t linesPending;  // lines wholly in the block, none split across blocks
    bool runPending;        // the one pending line is a run, which began before linesAt
    DumpApplied applied;
    int sysError;           // of the write that failed
    unsigned char bytes[REVERSE_WRITE_BLOCK_SIZE];
};

void BeginReverseWriter(ReverseWriter* writer, DumpSink* out, bool seekable, const DumpHooks* hooks);

// Appends a line's bytes for offset.
bool AppendReverseLine(ReverseWriter* writer, uint64_t offset, const unsigned char* bytes, size_t count);

// Appends a run of repeats full lines of the same 16 bytes from offset on,
// counted as one line: applied once its last byte has been written.
bool AppendReverseRun(ReverseWriter* writer, uint64_t offset, const unsigned char* bytes, uint64_t repeats);

// Appends zeros up to offset, where the output must get them written.
bool AppendReverseZeros(ReverseWriter* writer, uint64_t offset);

// Where the next byte would go.
uint64_t ReverseWriterEnd(const ReverseWriter& writer);

// Writes out what the block holds.
bool FlushReverseWriter(ReverseWriter* writer);
