// The dump job with every view of the text column and every layout: the
// job of dump_job.cpp with the writers of stream/range_dump.h and
// formats/layout_writer.h. Used by vellumet-dump; the Windows program runs
// RunExactDumpJob, which links none of them.
#include "dump/job/dump_job.h"

#include "dump/job/job_runner.h"

DumpBytesOutcome RunDumpIntoSink(const DumpRequest& request, DumpSource* in, DumpSink* out,
                                 const DumpHooks* hooks)
{
    DumpHooks none{};
    if (!hooks)
        hooks = &none;
    DumpBytesOutcome outcome{};
    if (request.layout.kind != DUMP_LAYOUT_DUMP)
        outcome.result = WriteLayoutBytes(out, in, request.start, request.end, request.layout, &outcome.bytesDumped,
                                          hooks->progress, hooks->context);
    else
        outcome = WriteDumpBytes(out, in, request.start, request.end, request.view, hooks->progress, hooks->context);
    return CloseDumpSink(out, outcome);
}

DumpJobResult RunDumpJob(const DumpRequest& request, const DumpHooks* hooks)
{
    return RunDumpJobWith(request, RunDumpIntoSink, hooks);
}
