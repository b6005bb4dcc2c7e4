// In-memory sources and sinks for the dump engine, with a failure planted
// at any call: the format, job and round-trip tests, the fuzz targets and
// the benchmarks run the engine on these, on every platform.
#pragma once

#include <cerrno>
#include <string>

#include "dump/dump.h"

// An input held in memory. Reads and seeks are counted; the read numbered
// failReadAt (from 0) fails with sysError and reads nothing.
struct MemoryInput {
    std::string bytes;
    size_t position = 0;
    bool seekable = true;  // false: like a pipe, the dump must read and drop
    int failReadAt = -1;
    int sysError = EIO;
    int reads = 0;
    int seeks = 0;
};

// An output kept in memory. The write numbered failWriteAt (from 0), the
// flush numbered failFlushAt and the close numbered failCloseAt fail with
// sysError; a failing write keeps nothing of its bytes.
struct MemoryOutput {
    std::string text;
    int failWriteAt = -1;
    int failFlushAt = -1;
    int failCloseAt = -1;
    int sysError = ENOSPC;
    int writes = 0;
    int flushes = 0;
    int closes = 0;
};

DumpSource MemoryDumpSource(MemoryInput* input);
DumpSink MemoryDumpSink(MemoryOutput* output);

// The dump of bytes from start up to the last line whose address is below
// end, as the dialog asks for it, written by WriteDump into memory;
// the result is checked by the caller through *result when it is given.
std::string DumpInMemory(const std::string& bytes, uint32_t start, uint32_t end, DumpResult* result = nullptr);

// size random bytes, the same for the same seed.
std::string RandomBytes(size_t size, unsigned seed);
