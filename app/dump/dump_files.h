// Opening the dump job's and the reverse job's files, telling whether two
// open files are one, and open files as the dump's source and sink. The one
// place in the dump engine that asks the platform; used by both jobs.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dump.h"

// Opens the input for reading in binary. Null with errno set when it cannot
// be opened or is a folder.
FILE* OpenDumpInput(const char* path);

// Opens the output for writing in binary without truncating it, creating it
// only when it does not exist yet. Null with errno set on failure.
FILE* OpenDumpOutputUntruncated(const char* path);

// Empties an output from OpenDumpOutputUntruncated; streams that are no
// regular file (a device, a pipe) are left as they are.
bool TruncateDumpOutput(FILE* out);

// True when both streams are open on the same file, by the file system's
// identity of the file rather than by name.
bool IsSameOpenFile(FILE* a, FILE* b);

// True when path names the file that f is open on; false when it names
// nothing or another file.
bool IsOpenFileAtPath(FILE* f, const char* path);

// True when f is open on a regular file, which can be read again.
bool IsRegularFile(FILE* f);

// Opens an existing file for reading and writing in place, without
// truncating it. Null with errno set when it cannot, or is a folder.
FILE* OpenOutputForPatch(const char* path);

// Moves f to offset from its beginning; offsets beyond 2 GiB work too.
bool SeekStream(FILE* f, uint64_t offset);

// Where f stands, from the beginning of its file.
bool GetStreamPosition(FILE* f, uint64_t* offset);

// The size of the file f is open on, found by seeking to its end.
bool GetStreamSize(FILE* f, uint64_t* size);

// A new temporary file for reading and writing, removed when closed. Null
// with errno set on failure.
FILE* OpenSpoolFile();

// An open input as a source; the caller closes it.
DumpSource FileDumpSource(FILE* in);
// An open output as a sink whose close closes the file.
DumpSink FileDumpSink(FILE* out);
// An open stream (standard output) as a sink whose close only flushes it
// and leaves it open.
DumpSink StreamDumpSink(FILE* out);
