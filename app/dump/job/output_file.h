// The output of a job that replaces it. A regular file, or a path where
// none exists yet, is never written in place: the job writes a new file
// beside it (beside the file its symbolic links lead to) and puts that in
// its place only once the job has succeeded, so that a job that fails or is
// interrupted leaves the old file, or its absence, as it was. Devices,
// pipes, terminals and what /proc's links reach are written where they
// are. Shared by the dump job and the way back; the only place that decides
// what is left of an output.
#pragma once

#include <cstdio>

#include "dump/job/dump_job.h"

struct DumpOutput {
    DumpSink sink;
    FILE* stream;      // the open output: the new file, the file written in place or the front end's stream
    const char* path;  // the path asked for, null for the front end's stream
    char* target;      // the file the new one is to replace (malloc'd), null when written in place
    char* temp;        // the new file beside it (malloc'd), null when written in place
    bool existed;      // target was there before the job
};

// Opens output to be replaced: the front end's stream as it is, a device or
// the like in place, or a new file beside the target, once the target is
// known to be writable and not the file `in` is open on (null: not to be
// compared). The new file is told to hooks->unfinished. On failure nothing
// is left open or created.
DumpResult OpenDumpOutput(DumpOutput* output, DumpFile file, FILE* in, const DumpHooks* hooks);

// Ends the job's use of the output, whose sink is closed: when the job
// finished (whole true) the new file takes the target's place, otherwise
// it is removed. *placeError is set to the system's error when the new
// file could not be put in place (it is then removed), else to 0. Tells
// hooks->unfinished that nothing is left to remove.
DumpCleanup FinishDumpOutput(DumpOutput* output, bool whole, int* cleanupError, const DumpHooks* hooks,
                             int* placeError);
