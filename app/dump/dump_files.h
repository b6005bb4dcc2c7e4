// Opening the dump job's files, and telling whether two open files are one.
// The one place in the dump engine that asks the platform; used by the dump
// job and the reverse job.
#pragma once

#include <cstdint>
#include <cstdio>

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
