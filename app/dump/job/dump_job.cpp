// The dump job: turns a request into a dump, from a file or an open stream
// into a file or an open stream. The one place where the dump's files are
// opened and closed, the same file refused and an unfinished output
// removed; run by the Windows program after OK and by vellumet-dump.
#include "dump/job/dump_job.h"

#include <cerrno>

#include "dump/files/dump_files.h"
#include "dump/job/output_file.h"

namespace {

// The input of a running job: a file it opened, or the front end's stream.
struct JobFiles {
    FILE* in;
    bool ownsIn;
};

void CloseInput(JobFiles* files)
{
    if (files->ownsIn && files->in)
        fclose(files->in);
    files->in = nullptr;
}

// Resolves a start counted from the end against the input's size. A file
// that says it is empty but has bytes (as those of /proc do) has no end
// to count from either; job->sizeKnown then stays true.
DumpResult ResolveStart(const DumpRequest& request, FILE* in, DumpJobResult* job)
{
    job->start = request.start;
    if (!request.startFromEnd)
        return DumpResult{DUMP_OK, 0};
    if (!job->sizeKnown)
        return DumpResult{DUMP_START_UNKNOWN, 0};
    if (job->inputSize == 0) {
        int first = fgetc(in);
        if (first != EOF) {
            ungetc(first, in);
            return DumpResult{DUMP_START_UNKNOWN, 0};
        }
        clearerr(in);
    }
    job->start = job->inputSize > request.start ? job->inputSize - request.start : 0;
    return DumpResult{DUMP_OK, 0};
}

// The end of the request's range once its start is known: its end, or its
// length from the start when that comes first.
uint64_t EndOfRange(const DumpRequest& request, uint64_t start)
{
    uint64_t lengthEnd = request.length > UINT64_MAX - start ? UINT64_MAX : start + request.length;
    return lengthEnd < request.end ? lengthEnd : request.end;
}

// The range's addresses as shown, the display offset added, must stay at
// or below 0xFFFFFFFFFFFFFFFF: its bytes' from the first line's on up to
// the range's end, or the input's where it is known first (from a pipe
// with no end, the first byte's), and a squeezed dump's end line, which
// holds the address after the last byte.
DumpResult CheckAddressesShown(const DumpRequest& request, DumpJobResult* job)
{
    if (request.displayOffset == 0)
        return DumpResult{DUMP_OK, 0};
    const uint64_t first = DumpLineStart(job->start);
    uint64_t end = EndOfRange(request, job->start);
    if (job->sizeKnown && job->inputSize < end)
        end = job->inputSize;
    // Of a pipe with no end given only the first line is known to come.
    if (!job->sizeKnown && end == UINT64_MAX)
        end = first + 1;
    // The first offset whose address, or whose end line's, would not fit.
    const uint64_t fits = UINT64_MAX - request.displayOffset + (request.squeeze ? 0 : 1);
    if (end <= first || end <= fits)
        return DumpResult{DUMP_OK, 0};
    job->pastTop = first > fits ? first : fits;
    return DumpResult{DUMP_ADDRESS_PAST_TOP, 0};
}

// Opens the input and looks at its size; false with job->result set.
bool OpenInput(const DumpRequest& request, JobFiles* files, DumpJobResult* job)
{
    if (request.input.path && request.output.path && IsSamePathText(request.input.path, request.output.path)) {
        job->result = DumpFailure(DUMP_SAME_FILE, 0);
        return false;
    }
    files->ownsIn = request.input.path != nullptr;
    files->in = files->ownsIn ? OpenDumpInput(request.input.path) : request.input.stream;
    if (!files->in) {
        job->result = DumpFailure(DUMP_INPUT_FAILED, errno);
        return false;
    }
    job->sizeKnown = GetRegularFileSize(files->in, &job->inputSize);
    job->result = ResolveStart(request, files->in, job);
    if (job->result.error == DUMP_OK)
        job->result = CheckAddressesShown(request, job);
    return job->result.error == DUMP_OK;
}

} // namespace

DumpRequest WholeDumpRequest(DumpFile input, DumpFile output)
{
    return DumpRequest{input, output, 0, UINT64_MAX, false, UINT64_MAX, DUMP_TEXT_SJIS, nullptr, DUMP_OUTPUT_REPLACE,
                       false, false, 0, false, DUMP_STREAM_LIMIT};
}

DumpBytesOutcome RunDumpIntoSink(const DumpRequest& request, DumpSource* in, DumpSink* out,
                                 const DumpHooks* hooks)
{
    DumpHooks none{};
    if (!hooks)
        hooks = &none;
    DumpBytesOutcome outcome{};
    if (request.layout != DUMP_LAYOUT_DUMP) {
        const LayoutRequest layout{request.layout, request.start, request.end, request.columns, request.upper,
                                   request.name};
        outcome.result = WriteLayoutBytes(out, in, layout, &outcome.bytesDumped, hooks->progress, hooks->context);
    } else {
        DumpBytesRequest bytes{request.start,   request.end,           request.text,  request.table,
                               request.squeeze, request.displayOffset, request.color, request.secondLane};
        bytes.charTable = request.charTable;
        outcome = WriteDumpBytes(out, in, bytes, hooks->progress, hooks->context);
    }
    int sysError = 0;
    bool flushed = out->flush(out->context, &sysError);
    if (outcome.result.error == DUMP_OK && !flushed)
        outcome.result = DumpFailure(DUMP_WRITE_FAILED, sysError);
    if (!out->close(out->context, &sysError) && outcome.result.error == DUMP_OK)
        outcome.result = DumpFailure(DUMP_WRITE_FAILED, sysError);
    return outcome;
}

DumpJobResult RunDumpJob(const DumpRequest& request, const DumpHooks* hooks)
{
    DumpHooks none{};
    if (!hooks)
        hooks = &none;
    DumpJobResult job{DumpResult{DUMP_OK, 0}, request.start, false, 0, 0, false, {}, DUMP_OUTPUT_KEPT, 0, 0};
    JobFiles files{nullptr, false};
    if (!OpenInput(request, &files, &job)) {
        CloseInput(&files);
        return job;
    }
    DumpOutput output;
    job.result = OpenDumpOutput(&output, request.output, files.in, hooks);
    int placeError = 0;
    if (job.result.error != DUMP_OK) {
        job.cleanup = FinishDumpOutput(&output, false, &job.cleanupError, hooks, &placeError);
        CloseInput(&files);
        return job;
    }
    // The range as offsets from the input's beginning.
    DumpRequest resolved = request;
    resolved.start = job.start;
    resolved.end = EndOfRange(request, job.start);
    if (hooks->begin)
        hooks->begin(hooks->context, job.sizeKnown ? DumpRangeBytes(job.inputSize, job.start, resolved.end) : 0);
    DumpSource source = FileDumpSource(files.in);
    DumpBytesOutcome outcome = RunDumpIntoSink(resolved, &source, &output.sink, hooks);
    job.result = outcome.result;
    job.bytesDumped = outcome.bytesDumped;
    job.guessed = outcome.guessed;
    job.guess = outcome.guess;
    // A file that grew or shrank while it was read has no dump that is true
    // to it: the dump is not put in place.
    if (job.result.error == DUMP_OK && job.sizeKnown && GetRegularFileSize(files.in, &job.inputSizeAfter)
        && job.inputSizeAfter != job.inputSize)
        job.result = DumpResult{DUMP_INPUT_CHANGED, 0};
    job.cleanup = FinishDumpOutput(&output, job.result.error == DUMP_OK, &job.cleanupError, hooks, &placeError);
    if (placeError)
        job.result = DumpFailure(DUMP_WRITE_FAILED, placeError);
    CloseInput(&files);
    return job;
}
