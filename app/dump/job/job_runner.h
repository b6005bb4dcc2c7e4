// The one body of the dump jobs (job/dump_job.cpp): the files opened,
// checked, put in place or removed around a function that writes the
// bytes. RunDumpJob (job/view_job.cpp, every view and layout) and
// RunExactDumpJob (the exact text alone, so that the Windows program links
// no view) differ only in that function.
#pragma once

#include "dump/job/dump_job.h"

// Writes the dump of request from in into out, then flushes and closes
// out, as RunDumpIntoSink does; hooks is not null.
typedef DumpBytesOutcome (*DumpIntoSinkFunction)(const DumpRequest& request, DumpSource* in, DumpSink* out,
                                                 const DumpHooks* hooks);

// RunDumpJob with dumpIntoSink writing the dump once the files are open.
DumpJobResult RunDumpJobWith(const DumpRequest& request, DumpIntoSinkFunction dumpIntoSink, const DumpHooks* hooks);

// Flushes and closes out after a dump whose outcome it returns: a flush or
// close that fails is a write failure unless the dump had failed already;
// out is closed in every case.
DumpBytesOutcome CloseDumpSink(DumpSink* out, DumpBytesOutcome outcome);
