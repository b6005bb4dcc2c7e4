// The reverse job: from a dump back to bytes, into a new file, standard
// output or, patching, into an existing file in place. Checks the whole dump
// before the output is touched, then reads it again to apply it. Run by
// vellumet-dump --reverse.
#include <cerrno>
#include <cstring>

#include "dump_files.h"
#include "dump_reader.h"

namespace {

constexpr size_t WRITE_BLOCK_SIZE = 128 * 1024;

// Bytes waiting to be written at offset `at` of the output. Lines count as
// applied once their last byte has been written out.
struct ByteBuffer {
    FILE* out;
    bool seekable;          // true: each run of bytes is written at its offset
    uint64_t streamAt;      // where the stream stands, when seekable
    uint64_t at;
    size_t filled;
    uint64_t linesPending;  // lines whose last byte is in the buffer
    uint64_t linesApplied;
    unsigned char bytes[WRITE_BLOCK_SIZE];
};

void BeginByteBuffer(ByteBuffer* buffer, FILE* out, bool seekable)
{
    buffer->out = out;
    buffer->seekable = seekable;
    buffer->streamAt = UINT64_MAX;
    buffer->at = 0;
    buffer->filled = 0;
    buffer->linesPending = 0;
    buffer->linesApplied = 0;
}

bool Flush(ByteBuffer* buffer)
{
    if (buffer->filled > 0) {
        if (buffer->seekable && buffer->streamAt != buffer->at && !SeekStream(buffer->out, buffer->at))
            return false;
        if (fwrite(buffer->bytes, 1, buffer->filled, buffer->out) != buffer->filled || fflush(buffer->out) != 0)
            return false;
        buffer->at += buffer->filled;
        buffer->streamAt = buffer->at;
        buffer->filled = 0;
    }
    buffer->linesApplied += buffer->linesPending;
    buffer->linesPending = 0;
    return true;
}

// Appends length bytes for offset; bytes null appends zeros. endsLine
// counts a line as pending once its last byte is in the buffer.
bool Append(ByteBuffer* buffer, uint64_t offset, const unsigned char* bytes, uint64_t length, bool endsLine)
{
    if (offset != buffer->at + buffer->filled) {
        if (!Flush(buffer))
            return false;
        buffer->at = offset;
    }
    while (length > 0) {
        size_t room = WRITE_BLOCK_SIZE - buffer->filled;
        size_t part = length < room ? static_cast<size_t>(length) : room;
        if (bytes) {
            memcpy(buffer->bytes + buffer->filled, bytes, part);
            bytes += part;
        } else {
            memset(buffer->bytes + buffer->filled, 0, part);
        }
        buffer->filled += part;
        length -= part;
        if (length == 0 && endsLine)
            ++buffer->linesPending;
        if (buffer->filled == WRITE_BLOCK_SIZE && !Flush(buffer))
            return false;
    }
    return true;
}

// Adds a line to a running hash of a dump's lines, by which the second
// reading of a dump is known to be the one that was checked. Each step is
// a one-to-one map of the hash for a given word, so a dump that differs in
// one line always hashes differently.
uint64_t HashLine(uint64_t hash, const DumpLine& line)
{
    const uint64_t PRIME = 0x100000001B3;
    unsigned char bytes[DUMP_LINE_BYTES] = {};
    memcpy(bytes, line.bytes, line.count);
    uint64_t words[2];
    static_assert(sizeof words == DUMP_LINE_BYTES, "a line is two words");
    memcpy(words, bytes, sizeof words);
    hash = (hash ^ (uint64_t(line.address) << 8 | line.count)) * PRIME;
    hash = (hash ^ words[0]) * PRIME;
    return (hash ^ words[1]) * PRIME;
}

constexpr uint64_t HASH_START = 0xCBF29CE484222325;

ReverseResult Result(ReverseError error, int sysError = 0)
{
    ReverseResult result;
    memset(&result, 0, sizeof result);
    result.error = error;
    result.sysError = sysError;
    return result;
}

bool IsStandardStream(const char* path)
{
    return !path || strcmp(path, "-") == 0;
}

// The dump as the job reads it: the file, or the spool that holds a copy.
struct ReverseInput {
    FILE* file;
    FILE* spool;      // null when the file itself can be read again
    uint64_t start;   // where the dump begins in file
};

// Reads and checks the whole dump; fills *first with the first line's
// address. With patch and no grow, no line may reach past outputSize.
ReverseResult CheckDump(DumpReader* reader, const ReverseInput& source, const ReverseRequest& request,
                        uint64_t outputSize, uint32_t* first, uint64_t* hash)
{
    *hash = HASH_START;
    DumpSource text = FileDumpSource(source.file);
    DumpSink spool = StreamDumpSink(source.spool);
    BeginDumpReader(reader, &text, source.spool ? &spool : nullptr);
    ReverseResult result = Result(REVERSE_OK);
    DumpLine line;
    for (;;) {
        switch (ReadDumpLine(reader, &line, &result.syntax)) {
        case DUMP_TEXT_LINE:
            if (result.linesChecked++ == 0)
                *first = line.address;
            *hash = HashLine(*hash, line);
            if (request.patch && !request.grow && uint64_t(line.address) + line.count > outputSize) {
                result.error = REVERSE_PAST_END;
                result.syntax.line = reader->lineNumber;
                result.outputSize = outputSize;
                result.pastEnd = line;
                return result;
            }
            break;
        case DUMP_TEXT_END:
            return result;
        case DUMP_TEXT_MALFORMED:
            result.error = REVERSE_MALFORMED;
            return result;
        case DUMP_TEXT_READ_FAILED:
            result.error = REVERSE_READ_FAILED;
            result.sysError = reader->sysError;
            return result;
        case DUMP_TEXT_SPOOL_FAILED:
            result.error = REVERSE_SPOOL_FAILED;
            result.sysError = reader->sysError;
            return result;
        }
    }
}

// Reads the checked dump again and writes its bytes; the dump changing in
// between shows as a line out of shape, another line count or another hash
// of the lines, found as soon as the change is read or at the end.
// A new file the job created gets its gaps by seeking past them, which
// leaves zeros (and takes no disk space where the file system can);
// standard output gets them written.
void ApplyDump(DumpReader* reader, const ReverseInput& source, const ReverseRequest& request, FILE* out,
               bool createdOutput, uint32_t first, uint64_t checkedHash, ReverseGapFunction gap,
               void* gapContext, ReverseResult* result)
{
    FILE* file = source.spool ? source.spool : source.file;
    clearerr(file);
    if ((source.spool && fflush(source.spool) != 0) || !SeekStream(file, source.start)) {
        result->error = source.spool ? REVERSE_SPOOL_FAILED : REVERSE_READ_FAILED;
        result->sysError = errno ? errno : EIO;
        return;
    }
    DumpSource text = FileDumpSource(file);
    BeginDumpReader(reader, &text);

    ByteBuffer buffer;
    BeginByteBuffer(&buffer, out, request.patch || createdOutput);
    uint64_t lines = 0;
    uint64_t hash = HASH_START;
    DumpLine line;
    ReverseError error = REVERSE_OK;
    int sysError = 0;
    for (;;) {
        DumpTextStatus status = ReadDumpLine(reader, &line, &result->syntax);
        if (status == DUMP_TEXT_END)
            break;
        if (status != DUMP_TEXT_LINE || ++lines > result->linesChecked) {
            error = status == DUMP_TEXT_READ_FAILED ? REVERSE_READ_FAILED : REVERSE_DUMP_CHANGED;
            sysError = reader->sysError;
            break;
        }
        hash = HashLine(hash, line);
        uint64_t offset = request.patch ? line.address : uint64_t(line.address) - first;
        uint64_t written = buffer.at + buffer.filled;
        if (!request.patch && offset > written) {
            if (gap)
                gap(gapContext, reader->lineNumber, written, offset);
            if (!createdOutput && !Append(&buffer, written, nullptr, offset - written, false)) {
                error = REVERSE_WRITE_FAILED;
                sysError = errno ? errno : EIO;
                break;
            }
        }
        if (!Append(&buffer, offset, line.bytes, line.count, true)) {
            error = REVERSE_WRITE_FAILED;
            sysError = errno ? errno : EIO;
            break;
        }
    }
    if (error == REVERSE_OK && (lines != result->linesChecked || hash != checkedHash))
        error = REVERSE_DUMP_CHANGED;
    if (error == REVERSE_OK && !Flush(&buffer)) {
        error = REVERSE_WRITE_FAILED;
        sysError = errno ? errno : EIO;
    }
    result->error = error;
    result->sysError = sysError;
    result->linesApplied = buffer.linesApplied;
}

// Flushes and closes an output the job opened; false when anything written
// did not arrive.
bool CloseOutput(FILE* out, int* sysError)
{
    bool ok = fflush(out) == 0 && !ferror(out);
    if (!ok)
        *sysError = errno ? errno : EIO;
    if (fclose(out) != 0 && ok) {
        ok = false;
        *sysError = errno ? errno : EIO;
    }
    return ok;
}

// Opens the output once the dump has been checked: the existing file to
// patch was opened before; a new one is created or emptied now.
ReverseError OpenCheckedOutput(const ReverseRequest& request, FILE* dump, FILE** out, int* sysError)
{
    if (request.patch || IsStandardStream(request.outputPath))
        return REVERSE_OK;
    *out = OpenDumpOutputUntruncated(request.outputPath);
    if (!*out) {
        *sysError = errno;
        return REVERSE_OUTPUT_FAILED;
    }
    if (IsRegularFile(dump) && IsSameOpenFile(dump, *out))
        return REVERSE_SAME_FILE;
    if (!TruncateDumpOutput(*out)) {
        *sysError = errno;
        return REVERSE_OUTPUT_FAILED;
    }
    return REVERSE_OK;
}

} // namespace

const char* DescribeReverseError(ReverseError error)
{
    switch (error) {
    case REVERSE_OK: return "done";
    case REVERSE_SAME_FILE: return "the output is the dump file";
    case REVERSE_DUMP_FAILED: return "cannot open the dump";
    case REVERSE_READ_FAILED: return "cannot read the dump";
    case REVERSE_SPOOL_FAILED: return "cannot keep a temporary copy of the dump";
    case REVERSE_MALFORMED: return "the dump is out of shape";
    case REVERSE_PAST_END: return "a line lies past the end of the output";
    case REVERSE_OUTPUT_FAILED: return "cannot open the output";
    case REVERSE_WRITE_FAILED: return "cannot write the output";
    case REVERSE_DUMP_CHANGED: return "the dump changed while it was read";
    }
    return "unknown error";
}

ReverseResult RunReverseJob(const ReverseRequest& request, FILE* stream, ReverseGapFunction gap, void* gapContext)
{
    const bool dumpIsStdin = IsStandardStream(request.dumpPath);
    const bool toStream = IsStandardStream(request.outputPath);
    if (request.patch && toStream)
        return Result(REVERSE_OUTPUT_FAILED, EINVAL);
    if (!dumpIsStdin && !toStream && IsSamePathName(request.dumpPath, request.outputPath))
        return Result(REVERSE_SAME_FILE);

    ReverseInput source{dumpIsStdin ? stdin : OpenDumpInput(request.dumpPath), nullptr, 0};
    if (!source.file)
        return Result(REVERSE_DUMP_FAILED, errno);
    const bool dumpIsFile = IsRegularFile(source.file);
    ReverseResult result = Result(REVERSE_OK);

    // The output is looked at before the dump is read: a patched file is
    // opened (it must exist), a new one only compared with the dump.
    FILE* out = toStream ? stream : nullptr;
    uint64_t outputSize = 0;
    if (toStream) {
        if (dumpIsFile && IsSameOpenFile(source.file, stream))
            result = Result(REVERSE_SAME_FILE);
    } else if (request.patch) {
        out = OpenOutputForPatch(request.outputPath);
        if (!out)
            result = Result(REVERSE_OUTPUT_FAILED, errno);
        else if (dumpIsFile && IsSameOpenFile(source.file, out))
            result = Result(REVERSE_SAME_FILE);
        else if (!GetStreamSize(out, &outputSize))
            result = Result(REVERSE_OUTPUT_FAILED, errno ? errno : ESPIPE);
    } else if (dumpIsFile && IsOpenFileAtPath(source.file, request.outputPath)) {
        result = Result(REVERSE_SAME_FILE);
    }

    // A dump that cannot be read twice is copied as it is checked.
    if (result.error == REVERSE_OK) {
        bool readAgain = dumpIsFile && GetStreamPosition(source.file, &source.start);
        if (!readAgain && !(source.spool = OpenSpoolFile()))
            result = Result(REVERSE_SPOOL_FAILED, errno);
    }

    DumpReader reader;
    uint32_t first = 0;
    uint64_t hash = 0;
    if (result.error == REVERSE_OK)
        result = CheckDump(&reader, source, request, outputSize, &first, &hash);
    if (result.error == REVERSE_OK) {
        int sysError = 0;
        ReverseError error = OpenCheckedOutput(request, source.file, &out, &sysError);
        if (error != REVERSE_OK) {
            result.error = error;
            result.sysError = sysError;
        }
    }
    if (result.error == REVERSE_OK) {
        result.outputTouched = true;
        ApplyDump(&reader, source, request, out, !request.patch && !toStream, first, hash, gap, gapContext,
                  &result);
    }

    if (out && out != stream) {
        int closeError = 0;
        if (!CloseOutput(out, &closeError) && result.error == REVERSE_OK) {
            result.error = REVERSE_WRITE_FAILED;
            result.sysError = closeError;
        }
    } else if (out && result.error == REVERSE_OK && (fflush(out) != 0 || ferror(out))) {
        result.error = REVERSE_WRITE_FAILED;
        result.sysError = errno ? errno : EIO;
    }
    if (source.spool)
        fclose(source.spool);
    if (!dumpIsStdin)
        fclose(source.file);
    return result;
}
