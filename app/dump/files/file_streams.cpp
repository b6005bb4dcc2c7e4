// Open files as the engine's sources and sinks: reads, writes, flushes and
// closes through the C library, seeks and the written length through
// dump_files_posix.cpp and dump_files_windows.cpp. Used by both jobs and
// the benchmarks.
#include "dump/files/dump_files.h"

namespace {

// Fills dst from the stream and returns true on a short count with no stream error, so the caller
// learns of the file's end from got alone.
bool ReadSource(void* context, unsigned char* dst, size_t size, size_t* got, int* sysError)
{
    FILE* in = static_cast<FILE*>(context);
    *got = fread(dst, 1, size, in);
    if (*got < size && ferror(in)) {
        *sysError = LastSystemError();
        return false;
    }
    return true;
}

bool SeekSource(void* context, uint64_t offset)
{
    return SeekStream(static_cast<FILE*>(context), offset);
}

bool SeekSink(void* context, uint64_t offset, int* sysError)
{
    if (SeekStream(static_cast<FILE*>(context), offset))
        return true;
    *sysError = LastSystemError();
    return false;
}

bool TellSink(void* context, uint64_t* offset)
{
    return TellFileWritten(static_cast<FILE*>(context), offset);
}

bool WriteSink(void* context, const char* data, size_t size, int* sysError)
{
    if (fwrite(data, 1, size, static_cast<FILE*>(context)) == size)
        return true;
    *sysError = LastSystemError();
    return false;
}

bool FlushSink(void* context, int* sysError)
{
    FILE* out = static_cast<FILE*>(context);
    // ferror also catches a failure left by an earlier fwrite, so a flush that succeeds still
    // reports it.
    if (fflush(out) == 0 && !ferror(out))
        return true;
    *sysError = LastSystemError();
    return false;
}

bool CloseSink(void* context, int* sysError)
{
    FILE* out = static_cast<FILE*>(context);
    // The error flag is read before fclose because the stream may not be used after it, and fclose
    // runs even when writing had already failed.
    bool kept = !ferror(out);
    if (fclose(out) != 0)
        kept = false;
    if (!kept)
        *sysError = LastSystemError();
    return kept;
}

} // namespace

DumpSource FileDumpSource(FILE* in)
{
    return DumpSource{in, ReadSource, SeekSource};
}

DumpSink FileDumpSink(FILE* out)
{
    return DumpSink{out, WriteSink, FlushSink, CloseSink, SeekSink, TellSink};
}

DumpSink StreamDumpSink(FILE* out)
{
    // The close slot only flushes, so closing this sink leaves the stream open for whoever owns
    // it; seek and tell are null here.
    return DumpSink{out, WriteSink, FlushSink, FlushSink, nullptr, nullptr};
}
