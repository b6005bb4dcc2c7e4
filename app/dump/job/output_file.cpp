// Opening an output to be replaced, and putting it in place or removing it
// when the job that wrote it ends; see output_file.h.
#include "dump/job/output_file.h"

#include <cerrno>
#include <cstdlib>

#include "dump/files/dump_files.h"

namespace {

void TellUnfinished(const DumpHooks* hooks, const char* path)
{
    if (hooks && hooks->unfinished)
        hooks->unfinished(hooks->context, path);
}

void TellSettling(const DumpHooks* hooks, bool begins)
{
    if (hooks && hooks->settling)
        hooks->settling(hooks->context, begins);
}

void Forget(DumpOutput* output)
{
    free(output->target);
    free(output->temp);
    output->target = nullptr;
    output->temp = nullptr;
}

// A device, a pipe or a file reached through /proc, written where it is:
// emptied when it is a regular file, once it is known not to be the input.
DumpResult OpenInPlace(DumpOutput* output, const char* path, FILE* in)
{
    output->stream = OpenDumpOutputUntruncated(path);
    if (!output->stream)
        return DumpFailure(DUMP_OUTPUT_FAILED, errno);
    DumpResult opened{DUMP_OK, 0};
    if (in && IsSameOpenFile(in, output->stream))
        opened = DumpFailure(DUMP_SAME_FILE, 0);
    else if (!TruncateDumpOutput(output->stream))
        opened = DumpFailure(DUMP_OUTPUT_FAILED, errno);
    if (opened.error != DUMP_OK) {
        fclose(output->stream);
        output->stream = nullptr;
        return opened;
    }
    output->sink = FileDumpSink(output->stream);
    return opened;
}

} // namespace

DumpResult OpenDumpOutput(DumpOutput* output, DumpFile file, FILE* in, const DumpHooks* hooks)
{
    *output = DumpOutput{};
    output->path = file.path;
    if (!file.path) {
        output->stream = file.stream;
        output->sink = StreamDumpSink(file.stream);
        bool same = in && IsSameOpenFile(in, file.stream);
        return same ? DumpFailure(DUMP_SAME_FILE, 0) : DumpResult{DUMP_OK, 0};
    }
    OutputPathKind kind;
    if (!LookAtOutputPath(file.path, &kind, &output->target))
        return DumpFailure(DUMP_OUTPUT_FAILED, errno);
    if (kind == OUTPUT_PATH_IN_PLACE)
        return OpenInPlace(output, file.path, in);
    if (kind == OUTPUT_PATH_REGULAR) {
        // The target must be one this user may write, and not the input.
        FILE* old = OpenExistingOutput(output->target);
        if (!old) {
            int error = errno;
            Forget(output);
            return DumpFailure(DUMP_OUTPUT_FAILED, error);
        }
        bool same = in && IsSameOpenFile(in, old);
        fclose(old);
        if (same) {
            Forget(output);
            return DumpFailure(DUMP_SAME_FILE, 0);
        }
        output->existed = true;
    }
    output->stream = OpenReplacementOutput(output->target, &output->temp);
    if (!output->stream) {
        int error = errno;
        Forget(output);
        return DumpFailure(DUMP_OUTPUT_FAILED, error);
    }
    output->sink = FileDumpSink(output->stream);
    TellUnfinished(hooks, output->temp);
    return DumpResult{DUMP_OK, 0};
}

DumpCleanup FinishDumpOutput(DumpOutput* output, bool whole, int* cleanupError, const DumpHooks* hooks,
                             int* placeError)
{
    *placeError = 0;
    DumpCleanup cleanup = DUMP_OUTPUT_KEPT;
    if (output->temp) {
        // A signal now would find the new file named to it though it may
        // already be in place or gone.
        TellSettling(hooks, true);
        if (whole && !PutReplacementInPlace(output->temp, output->target)) {
            *placeError = LastSystemError();
            whole = false;
        }
        if (!whole) {
            if (RemoveFile(output->temp)) {
                cleanup = output->existed ? DUMP_OUTPUT_UNTOUCHED : DUMP_OUTPUT_REMOVED;
            } else {
                cleanup = DUMP_OUTPUT_NOT_REMOVED;
                *cleanupError = LastSystemError();
            }
        }
        TellUnfinished(hooks, nullptr);
        TellSettling(hooks, false);
    } else if (!whole && output->existed) {
        cleanup = DUMP_OUTPUT_UNTOUCHED;  // its folder refused the new file
    }
    Forget(output);
    return cleanup;
}
