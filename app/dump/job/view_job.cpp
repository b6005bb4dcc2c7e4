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
    return CloseDumpSink(out, outcome);
}

DumpJobResult RunDumpJob(const DumpRequest& request, const DumpHooks* hooks)
{
    return RunDumpJobWith(request, RunDumpIntoSink, hooks);
}
