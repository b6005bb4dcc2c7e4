// Opening an output to be replaced and removing it when the job that wrote
// it fails; see output_file.h.
#include "output_file.h"

#include <cerrno>

#include "dump_files.h"

namespace {

void TellUnfinished(const DumpHooks* hooks, const char* path)
{
    if (hooks && hooks->unfinished)
        hooks->unfinished(hooks->context, path);
}

} // namespace

DumpResult OpenDumpOutput(DumpOutput* output, DumpFile file, FILE* in, const DumpHooks* hooks)
{
    output->path = file.path;
    output->unfinished = false;
    if (!file.path) {
        output->stream = file.stream;
        output->sink = StreamDumpSink(file.stream);
        bool same = in && IsSameOpenFile(in, file.stream);
        return same ? DumpFailure(DUMP_SAME_FILE, 0) : DumpResult{DUMP_OK, 0};
    }
    bool existed = PathExists(file.path);
    output->stream = OpenDumpOutputUntruncated(file.path);
    if (!output->stream)
        return DumpFailure(DUMP_OUTPUT_FAILED, errno);
    DumpResult opened{DUMP_OK, 0};
    const bool regular = IsRegularFile(output->stream);
    if (in && IsSameOpenFile(in, output->stream)) {
        opened = DumpFailure(DUMP_SAME_FILE, 0);
    } else {
        // A file this run creates is unfinished from the start, one that
        // existed once it is emptied.
        output->unfinished = regular && !existed;
        if (output->unfinished)
            TellUnfinished(hooks, file.path);
        if (!TruncateDumpOutput(output->stream)) {
            opened = DumpFailure(DUMP_OUTPUT_FAILED, errno);
        } else if (regular && !output->unfinished) {
            output->unfinished = true;
            TellUnfinished(hooks, file.path);
        }
    }
    if (opened.error != DUMP_OK) {
        fclose(output->stream);
        output->stream = nullptr;
        return opened;
    }
    output->sink = FileDumpSink(output->stream);
    return opened;
}

DumpCleanup FinishDumpOutput(DumpOutput* output, bool whole, int* cleanupError, const DumpHooks* hooks)
{
    DumpCleanup cleanup = DUMP_OUTPUT_KEPT;
    if (!whole && output->unfinished) {
        cleanup = RemoveFile(output->path) ? DUMP_OUTPUT_REMOVED : DUMP_OUTPUT_NOT_REMOVED;
        if (cleanup == DUMP_OUTPUT_NOT_REMOVED)
            *cleanupError = LastSystemError();
    }
    output->unfinished = false;
    TellUnfinished(hooks, nullptr);
    return cleanup;
}
