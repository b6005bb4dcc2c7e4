// In-memory sources and sinks for the dump engine, with planted failures.
#include "memory_io.h"

#include <cstring>
#include <random>

namespace {

bool ReadMemory(void* context, unsigned char* dst, size_t size, size_t* got, int* sysError)
{
    MemoryInput* in = static_cast<MemoryInput*>(context);
    // The count is compared before it grows, so failReadAt 0 fails the first call. A failed read
    // still counts and leaves position where it was.
    if (in->reads++ == in->failReadAt) {
        *sysError = in->sysError;
        return false;
    }
    // A position at or past the end gives got 0 with success.
    size_t left = in->position < in->bytes.size() ? in->bytes.size() - in->position : 0;
    *got = size < left ? size : left;
    if (*got > 0)
        memcpy(dst, in->bytes.data() + in->position, *got);
    in->position += *got;
    return true;
}

bool SeekMemory(void* context, uint64_t offset)
{
    MemoryInput* in = static_cast<MemoryInput*>(context);
    // Seeks are counted even when refused, so a test can tell that a seek was tried on a pipe-like
    // input.
    ++in->seeks;
    if (!in->seekable)
        return false;
    // Offsets past the end are clamped: seeking to 90000 in 70000 bytes leaves position at 70000,
    // and later reads get 0 bytes.
    in->position = offset < in->bytes.size() ? static_cast<size_t>(offset) : in->bytes.size();
    return true;
}

bool WriteMemory(void* context, const char* data, size_t size, int* sysError)
{
    MemoryOutput* out = static_cast<MemoryOutput*>(context);
    // As with reads, the write numbered failWriteAt fails and appends nothing; flush and close
    // below follow the same rule.
    if (out->writes++ == out->failWriteAt) {
        *sysError = out->sysError;
        return false;
    }
    out->text.append(data, size);
    return true;
}

bool FlushMemory(void* context, int* sysError)
{
    MemoryOutput* out = static_cast<MemoryOutput*>(context);
    if (out->flushes++ == out->failFlushAt) {
        *sysError = out->sysError;
        return false;
    }
    return true;
}

bool CloseMemory(void* context, int* sysError)
{
    MemoryOutput* out = static_cast<MemoryOutput*>(context);
    if (out->closes++ == out->failCloseAt) {
        *sysError = out->sysError;
        return false;
    }
    return true;
}

} // namespace

DumpSource MemoryDumpSource(MemoryInput* input)
{
    return DumpSource{input, ReadMemory, SeekMemory};
}

DumpSink MemoryDumpSink(MemoryOutput* output)
{
    return DumpSink{output, WriteMemory, FlushMemory, CloseMemory, nullptr, nullptr};
}

std::string DumpInMemory(const std::string& bytes, uint32_t start, uint32_t end, DumpResult* result)
{
    MemoryInput input;
    input.bytes = bytes;
    MemoryOutput output;
    DumpSource source = MemoryDumpSource(&input);
    DumpSink sink = MemoryDumpSink(&output);
    DumpResult done = WriteDump(&sink, &source, start, DumpLinesBelow(end));
    // result is optional; without it the caller gets only the text, whether or not the dump
    // failed.
    if (result)
        *result = done;
    return output.text;
}

std::string RandomBytes(size_t size, unsigned seed)
{
    // mt19937 gives the same sequence for the same seed, and each byte takes the low 8 bits of one
    // draw.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}
