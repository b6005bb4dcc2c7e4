// Opening the dump job's and the reverse job's files, telling whether two
// open files are one, what kind of file and how big, removing an unfinished
// output, and open files as the dump's source and sink. The one place in
// the engine and the command line that asks the platform about files; used
// by both jobs and by vellumet-dump.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dump/dump.h"

// Opens the input for reading in binary. Null with errno set when it cannot
// be opened or is a folder.
FILE* OpenDumpInput(const char* path);

// Opens the output for writing in binary without truncating it, creating it
// only when it does not exist yet. Null with errno set on failure.
FILE* OpenDumpOutputUntruncated(const char* path);

// What stands at an output's path, its symbolic links followed.
enum OutputPathKind {
    OUTPUT_PATH_NEW,        // nothing: the file would be created
    OUTPUT_PATH_REGULAR,    // a regular file
    OUTPUT_PATH_IN_PLACE,   // a device, a pipe, a terminal, or a file reached
                            // through /proc (/dev/stdout): written where it is
};

// Looks at the output path: follows its chain of symbolic links to the
// file it names, which *resolved (malloc'd, freed by the caller) is set to
// for a new or a regular file. OUTPUT_PATH_IN_PLACE leaves *resolved null.
// False with errno set when the chain cannot be followed (ELOOP).
bool LookAtOutputPath(const char* path, OutputPathKind* kind, char** resolved);

// Opens an existing file for writing without creating or truncating it:
// to ask whether it may be written and what it is. Null with errno set.
FILE* OpenExistingOutput(const char* path);

// Creates a new, empty file in the folder of target, named after it
// (".NAME.vellumet-unfinished-XXXXXX"), with the permission bits of the
// existing target or, for a new one, those a new file gets (0666 less the
// umask); unbuffered like OpenDumpOutputUntruncated. *tempPath (malloc'd)
// is its path. Null with errno set when the folder refuses it.
FILE* OpenReplacementOutput(const char* target, char** tempPath);

// Puts the finished file at tempPath in place of target in one step,
// replacing target when it exists. False with errno set.
bool PutReplacementInPlace(const char* tempPath, const char* target);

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

// The size of the regular file f is open on; false when f is no regular
// file (a pipe, a terminal, a device).
bool GetRegularFileSize(FILE* f, uint64_t* size);

// True when something exists at path (a file, a folder, a link).
bool PathExists(const char* path);

// Removes the file at path; false with errno set when it cannot. Safe in a
// signal handler.
bool RemoveFile(const char* path);

// True when the two paths name one file by their text alone: the same
// bytes, and on Windows, whose file names ignore case, the same bytes but
// for the case of ASCII letters.
bool IsSamePathText(const char* a, const char* b);

// Opens an existing file for reading and writing in place, without
// truncating it and without a stream buffer, so that the file's position
// tells what reached it. Null with errno set when it cannot, or is a folder.
FILE* OpenOutputForPatch(const char* path);

// Moves f to offset from its beginning; offsets beyond 2 GiB work too.
bool SeekStream(FILE* f, uint64_t offset);

// Where f stands, from the beginning of its file.
bool GetStreamPosition(FILE* f, uint64_t* offset);

// The size of the file f is open on, found by seeking to its end.
bool GetStreamSize(FILE* f, uint64_t* size);

// Where the file f is open on has been written up to: its position in the
// file itself, past any buffer; exact after a failed write when f has no
// stream buffer.
bool TellFileWritten(FILE* f, uint64_t* offset);

// A new temporary file for reading and writing, removed when closed, in the
// folder TMPDIR names (on Windows the user's temporary folder). Null with
// errno set on failure.
FILE* OpenSpoolFile();

// An open input as a source; the caller closes it.
DumpSource FileDumpSource(FILE* in);
// An open output as a sink whose close closes the file; its seek and tell
// work where the file can seek.
DumpSink FileDumpSink(FILE* out);
// An open stream (standard output) as a sink whose close only flushes it
// and leaves it open.
DumpSink StreamDumpSink(FILE* out);
