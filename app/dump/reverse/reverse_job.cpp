// The reverse job: checks the whole dump before the output is touched, then
// reads it again and writes its bytes through reverse_writer.cpp. Opens
// and closes its files itself; the dump is read as a DumpSource and the
// output written as a DumpSink. Run by vellumet-dump --reverse.
#include "dump/reverse/reverse_job.h"

#include <cerrno>
#include <cstring>

#include "dump/files/dump_files.h"
#include "dump/job/output_file.h"
#include "dump/files/output_room.h"
#include "dump/formats/plain_reader.h"
#include "dump/reverse/reverse_writer.h"

namespace {

// Adds a line to a running hash of a dump's lines, by which the second
// reading of a dump is known to be the one that was checked. Each step is
// a one-to-one map of the hash for a given word, so a dump that differs in
// one line always hashes differently.
uint64_t HashLine(uint64_t hash, const DumpLine& line)
{
    const uint64_t PRIME = 0x100000001B3;
    unsigned char bytes[DUMP_LINE_BYTES] = {};
    // A full line, the most common, is copied inline rather than by a call.
    if (line.count == DUMP_LINE_BYTES)
        memcpy(bytes, line.bytes, DUMP_LINE_BYTES);
    else
        memcpy(bytes, line.bytes, line.count);
    uint64_t words[2];
    static_assert(sizeof words == DUMP_LINE_BYTES, "a line is two words");
    memcpy(words, bytes, sizeof words);
    hash = (hash ^ line.address) * PRIME;
    hash = (hash ^ (line.repeats << 8 | line.count)) * PRIME;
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
    result.cleanup = DUMP_OUTPUT_KEPT;
    return result;
}

// A job under way: its request and the files it has open.
struct ReverseRun {
    const DumpRequest* request;
    const DumpHooks* hooks;
    bool patch;
    FILE* dump;
    bool dumpIsFile;    // a regular file, which can be read again
    FILE* spool;        // the copy of a dump that cannot be read again
    uint64_t dumpStart; // where the dump begins in its file
    uint64_t outputSize;  // of the file to patch
    FILE* patched;      // the file to patch, opened before the dump is read
    uint64_t first;     // the first line's address
    uint64_t hash;
    bool plain;         // the dump is plain hex
    DumpReader reader;
    PlainHexReader plainReader;
};

void BeginReading(ReverseRun* run, DumpSource* text, DumpSink* spool)
{
    if (run->plain) {
        BeginPlainHexReader(&run->plainReader, text, spool);
        return;
    }
    BeginDumpReader(&run->reader, text, spool);
    run->reader.displayOffset = run->request->view.displayOffset;
}

DumpTextStatus ReadLine(ReverseRun* run, DumpLine* line, DumpSyntaxError* error)
{
    return run->plain ? ReadPlainHexLine(&run->plainReader, line, error) : ReadDumpLine(&run->reader, line, error);
}

uint64_t LineNumber(const ReverseRun* run)
{
    return run->plain ? run->plainReader.lineNumber : run->reader.lineNumber;
}

int ReadError(const ReverseRun* run)
{
    return run->plain ? run->plainReader.sysError : run->reader.sysError;
}

uint64_t SumOrMax(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Counts the bytes [address, last] of a line in the output's size and its
// data bytes: replacing from the first line's address on, patching past
// the file's end.
void AddToSize(const ReverseRun* run, uint64_t address, uint64_t last, ReverseResult* result)
{
    if (!run->patch) {
        result->size = SumOrMax(last - run->first, 1);
        result->dataBytes = SumOrMax(result->dataBytes, last - address + 1);
        return;
    }
    const uint64_t size = SumOrMax(last, 1);
    if (size > result->size)
        result->size = size;
    if (last >= run->outputSize) {
        const uint64_t from = address > run->outputSize ? address : run->outputSize;
        result->dataBytes = SumOrMax(result->dataBytes, last - from + 1);
    }
}

// Whether the checked dump's result fits its output, asked before the
// output is created, emptied or written.
ReverseResult CheckRoom(const ReverseRun* run, ReverseResult result)
{
    const DumpFile& output = run->request->output;
    const OutputRoom room = LookAtOutputRoom(output.path, output.stream);
    // Into the front end's stream, which may append, gaps are written too.
    if (!output.path && !run->patch)
        result.dataBytes = result.size;
    struct {
        bool over;
        ReverseLimit limit;
        uint64_t bytes;
    } const checks[] = {
        // A patch stays within its device, or fails to grow it.
        {!room.regular && !run->patch && result.size > run->request->streamLimit, REVERSE_LIMIT_STREAM,
         run->request->streamLimit},
        {room.regular && result.size > room.sizeLimit, REVERSE_LIMIT_FILE_SIZE, room.sizeLimit},
        {room.regular && result.size > room.largestFile, REVERSE_LIMIT_LARGEST_FILE, room.largestFile},
        {room.regular && result.dataBytes > room.freeBytes, REVERSE_LIMIT_FREE_SPACE, room.freeBytes},
    };
    for (const auto& check : checks) {
        if (check.over) {
            result.error = REVERSE_TOO_LARGE;
            result.limit = check.limit;
            result.limitBytes = check.bytes;
            break;
        }
    }
    return result;
}

// Reads and checks the whole dump. Patching without growing, no line may
// reach past the output's end.
ReverseResult CheckDump(ReverseRun* run)
{
    run->hash = HASH_START;
    DumpSource text = FileDumpSource(run->dump);
    DumpSink spool = StreamDumpSink(run->spool);
    BeginReading(run, &text, run->spool ? &spool : nullptr);
    ReverseResult result = Result(REVERSE_OK);
    result.patch = run->patch;
    result.size = run->patch ? run->outputSize : 0;
    DumpLine line;
    for (;;) {
        DumpTextStatus status = ReadLine(run, &line, &result.syntax);
        if (status == DUMP_TEXT_END)
            return result;
        if (status != DUMP_TEXT_LINE) {
            result.error = status == DUMP_TEXT_MALFORMED     ? REVERSE_MALFORMED
                           : status == DUMP_TEXT_SPOOL_FAILED ? REVERSE_SPOOL_FAILED
                                                              : REVERSE_READ_FAILED;
            result.sysError = status == DUMP_TEXT_MALFORMED ? 0 : ReadError(run);
            return result;
        }
        if (result.applied.linesChecked++ == 0) {
            run->first = line.address;
            result.applied.firstLine = LineNumber(run);
        }
        run->hash = HashLine(run->hash, line);
        // No sum here wraps: a line's last byte is at most 2^64 - 1.
        const uint64_t bytes = line.count * line.repeats;
        const uint64_t last = line.address + (bytes - 1);
        if (run->request->mode == DUMP_OUTPUT_PATCH && last >= run->outputSize) {
            result.error = REVERSE_PAST_END;
            result.syntax.line = LineNumber(run);
            result.outputSize = run->outputSize;
            result.pastEnd = line;
            return result;
        }
        AddToSize(run, line.address, last, &result);
    }
}

// Reads the checked dump again and writes its bytes; the dump changing in
// between shows as a line out of shape, another line count or another hash
// of the lines, found as soon as the change is read or at the end. Where
// the output can seek, gaps are skipped, which leaves zeros (and takes no
// disk space where the file system can); elsewhere they are written.
void ApplyDump(ReverseRun* run, DumpSink* out, bool seekable, ReverseResult* result)
{
    FILE* file = run->spool ? run->spool : run->dump;
    clearerr(file);
    if ((run->spool && fflush(run->spool) != 0) || !SeekStream(file, run->dumpStart)) {
        result->error = run->spool ? REVERSE_SPOOL_FAILED : REVERSE_READ_FAILED;
        result->sysError = LastSystemError();
        return;
    }
    DumpSource text = FileDumpSource(file);
    BeginReading(run, &text, nullptr);
    ReverseWriter writer;
    BeginReverseWriter(&writer, out, seekable, run->hooks);
    writer.applied = result->applied;
    uint64_t lines = 0, hash = HASH_START;
    bool written = true;
    DumpLine line;
    while (written) {
        DumpTextStatus status = ReadLine(run, &line, &result->syntax);
        if (status == DUMP_TEXT_END)
            break;
        if (status != DUMP_TEXT_LINE || ++lines > result->applied.linesChecked) {
            result->error = status == DUMP_TEXT_READ_FAILED ? REVERSE_READ_FAILED : REVERSE_DUMP_CHANGED;
            result->sysError = ReadError(run);
            break;
        }
        hash = HashLine(hash, line);
        uint64_t offset = run->patch ? line.address : line.address - run->first;
        uint64_t end = ReverseWriterEnd(writer);
        if (!run->patch && offset > end) {
            if (run->hooks->gap)
                run->hooks->gap(run->hooks->context, LineNumber(run), end, offset);
            written = seekable || AppendReverseZeros(&writer, offset);
        }
        written = written && (line.repeats == 1 ? AppendReverseLine(&writer, offset, line.bytes, line.count)
                                                : AppendReverseRun(&writer, offset, line.bytes, line.repeats));
    }
    if (written && result->error == REVERSE_OK && (lines != result->applied.linesChecked || hash != run->hash))
        result->error = REVERSE_DUMP_CHANGED;
    if (written && result->error == REVERSE_OK)
        written = FlushReverseWriter(&writer);
    if (!written) {
        result->error = REVERSE_WRITE_FAILED;
        result->sysError = writer.sysError;
    }
    result->applied = writer.applied;
}

// Looks at the output before the dump is read: a file to patch is opened
// (it must exist), a new one only compared with the dump.
ReverseResult LookAtOutput(ReverseRun* run)
{
    const DumpFile& output = run->request->output;
    if (!output.path)
        return Result(run->dumpIsFile && IsSameOpenFile(run->dump, output.stream) ? REVERSE_SAME_FILE : REVERSE_OK);
    if (!run->patch)
        return Result(run->dumpIsFile && IsOpenFileAtPath(run->dump, output.path) ? REVERSE_SAME_FILE : REVERSE_OK);
    run->patched = OpenOutputForPatch(output.path);
    if (!run->patched)
        return Result(REVERSE_OUTPUT_FAILED, errno);
    if (run->dumpIsFile && IsSameOpenFile(run->dump, run->patched))
        return Result(REVERSE_SAME_FILE);
    if (!GetStreamSize(run->patched, &run->outputSize))
        return Result(REVERSE_OUTPUT_FAILED, LastSystemError());
    return Result(REVERSE_OK);
}

// Opens the dump, looks at the output, and makes the dump readable twice.
ReverseResult Prepare(ReverseRun* run)
{
    const DumpRequest& request = *run->request;
    if (run->patch && !request.output.path)
        return Result(REVERSE_OUTPUT_FAILED, EINVAL);
    if (request.input.path && request.output.path && IsSamePathText(request.input.path, request.output.path))
        return Result(REVERSE_SAME_FILE);
    run->dump = request.input.path ? OpenDumpInput(request.input.path) : request.input.stream;
    if (!run->dump)
        return Result(REVERSE_DUMP_FAILED, errno);
    run->dumpIsFile = IsRegularFile(run->dump);
    ReverseResult result = LookAtOutput(run);
    // A dump that cannot be read twice is copied as it is checked.
    bool readAgain = run->dumpIsFile && GetStreamPosition(run->dump, &run->dumpStart);
    if (result.error == REVERSE_OK && !readAgain && !(run->spool = OpenSpoolFile()))
        result = Result(REVERSE_SPOOL_FAILED, errno);
    return result;
}

// Checks the dump, opens the output and applies the dump to it.
ReverseResult CheckAndApply(ReverseRun* run)
{
    ReverseResult result = CheckDump(run);
    if (result.error == REVERSE_OK)
        result = CheckRoom(run, result);
    if (result.error != REVERSE_OK)
        return result;
    DumpOutput output;
    if (run->patch) {
        output = DumpOutput{FileDumpSink(run->patched), run->patched, run->request->output.path, nullptr, nullptr,
                            false};
        run->patched = nullptr;
    } else {
        DumpResult opened = OpenDumpOutput(&output, run->request->output, run->dumpIsFile ? run->dump : nullptr,
                                           run->hooks);
        if (opened.error != DUMP_OK) {
            result.error = opened.error == DUMP_SAME_FILE ? REVERSE_SAME_FILE : REVERSE_OUTPUT_FAILED;
            result.sysError = opened.sysError;
            int placeError;
            result.cleanup = FinishDumpOutput(&output, false, &result.cleanupError, run->hooks, &placeError);
            return result;
        }
    }
    result.outputTouched = true;
    bool seekable = output.path && (run->patch || IsRegularFile(output.stream));
    ApplyDump(run, &output.sink, seekable, &result);
    int sysError = 0;
    bool flushed = output.sink.flush(output.sink.context, &sysError);
    if (!output.sink.close(output.sink.context, &sysError) || !flushed) {
        if (result.error == REVERSE_OK) {
            result.error = REVERSE_WRITE_FAILED;
            result.sysError = sysError;
        }
    }
    int placeError;
    result.cleanup = FinishDumpOutput(&output, result.error == REVERSE_OK, &result.cleanupError, run->hooks,
                                      &placeError);
    if (placeError) {
        result.error = REVERSE_WRITE_FAILED;
        result.sysError = placeError;
    }
    return result;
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
    case REVERSE_TOO_LARGE: return "the bytes of the dump cannot fit the output";
    }
    return "unknown error";
}

ReverseResult RunReverseJob(const DumpRequest& request, const DumpHooks* hooks)
{
    DumpHooks none{};
    ReverseRun run;
    memset(static_cast<void*>(&run), 0, sizeof run);
    run.request = &request;
    run.hooks = hooks ? hooks : &none;
    run.patch = request.mode != DUMP_OUTPUT_REPLACE;
    run.plain = request.layout.kind == DUMP_LAYOUT_PLAIN;
    ReverseResult result = Prepare(&run);
    if (result.error == REVERSE_OK)
        result = CheckAndApply(&run);
    result.patch = run.patch;
    if (run.patched)
        fclose(run.patched);
    if (run.spool)
        fclose(run.spool);
    if (run.dump && request.input.path)
        fclose(run.dump);
    return result;
}
