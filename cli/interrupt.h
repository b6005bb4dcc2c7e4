// What vellumet-dump does when a signal ends it during a job (any signal
// whose default ends a program and that can be caught, SIGXFSZ aside;
// Ctrl-C on Windows): it removes the unfinished new file of its output, if
// one is named, says how much of a patch reached its file, or that
// standard output is incomplete; says so on standard error, on a line of
// its own after a progress line, and exits with 128 plus the signal's
// number. Its functions are the job's hooks (dump_job.h). Used by main.cpp.
#pragma once

#include "dump/job/dump_job.h"
#include "progress.h"

// Sets the handlers, but for signals ignored from the start; a signal
// before anything is named only ends the run. SIGPIPE with nothing to
// remove or account for ends it quietly.
void InstallInterruptHandlers();

// The hooks that keep the handlers told: of the unfinished output, and,
// patching, of how much of the dump dumpName reached outputName. toStandardOutput:
// the output is standard output, which is never removed. The names must
// stay while the job runs.
DumpHooks InterruptHooks(const char* dumpName, const char* outputName, bool patching, bool toStandardOutput);

// The progress line the handlers end before their message; it must stay
// while the job runs.
void WatchProgressLine(const ProgressLine* line);
