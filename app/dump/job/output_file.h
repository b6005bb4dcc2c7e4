// The output of a job that replaces it: opened without emptying it until it
// is known not to be the input, named to the front end as unfinished while
// the job runs, and removed when the job fails. Shared by the dump job and
// the way back; the only place that decides what is left of an output.
#pragma once

#include <cstdio>

#include "dump_job.h"

struct DumpOutput {
    DumpSink sink;
    FILE* stream;      // the open output: the job's file or the front end's stream
    const char* path;  // the file's path, null for the front end's stream
    bool unfinished;   // a regular file the job created or emptied
};

// Opens output to be replaced: the front end's stream as it is, or the file
// at its path, created when missing and emptied once it is known not to be
// the file `in` is open on (null: not to be compared). A regular file the
// job creates or empties is told to hooks->unfinished. On failure nothing
// is left open.
DumpResult OpenDumpOutput(DumpOutput* output, DumpFile file, FILE* in, const DumpHooks* hooks);

// Ends the job's use of the output, whose sink is closed: when the job did
// not finish (whole false), an unfinished output is removed. Tells
// hooks->unfinished that nothing is left to remove.
DumpCleanup FinishDumpOutput(DumpOutput* output, bool whole, int* cleanupError, const DumpHooks* hooks);
