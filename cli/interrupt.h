// What vellumet-dump does when a signal ends it during a job (SIGINT,
// SIGTERM, SIGHUP; Ctrl-C on Windows): it removes the unfinished output
// file, if one is named, or says how much of a patch reached its file; says
// so on standard error and exits with 128 plus the signal's number. Its
// functions are the job's hooks (dump_job.h). Used by main.cpp.
#pragma once

#include "dump_job.h"

// Sets the handlers; a signal before anything is named only ends the run.
void InstallInterruptHandlers();

// The hooks that keep the handlers told: of the unfinished output, and,
// patching, of how much of the dump dumpName reached outputName. The names
// must stay while the job runs.
DumpHooks InterruptHooks(const char* dumpName, const char* outputName, bool patching);
