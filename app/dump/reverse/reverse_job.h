// The way back: from a dump's text to bytes, into a new file, an open
// stream or, patching, an existing file in place. Takes the dump job's
// request (dump_job.h): its input is the dump text, its output mode says
// whether to patch. Used by vellumet-dump --reverse.
#pragma once

#include "dump/job/dump_job.h"
#include "dump/reverse/dump_reader.h"

enum ReverseError {
    REVERSE_OK,
    REVERSE_SAME_FILE,       // the output names the dump
    REVERSE_DUMP_FAILED,     // the dump cannot be opened, or is a folder
    REVERSE_READ_FAILED,     // reading the dump failed
    REVERSE_SPOOL_FAILED,    // the temporary copy of a piped dump failed
    REVERSE_MALFORMED,       // the dump is out of shape; see syntax
    REVERSE_PAST_END,        // patching: a line lies past the output's end; see syntax
    REVERSE_OUTPUT_FAILED,   // the output cannot be opened, created or sized
    REVERSE_WRITE_FAILED,    // writing the output failed part way
    REVERSE_DUMP_CHANGED,    // the dump changed between checking and applying it
    REVERSE_TOO_LARGE,       // the result cannot fit the output; see size and limit
};

// What a result too large for its output meets.
enum ReverseLimit {
    REVERSE_LIMIT_STREAM,        // the request's streamLimit, for an output that is no regular file
    REVERSE_LIMIT_FREE_SPACE,    // the space free for the data bytes on the output's file system
    REVERSE_LIMIT_FILE_SIZE,     // the process's limit on the size of a file
    REVERSE_LIMIT_LARGEST_FILE,  // the largest file the output's file system holds
};

struct ReverseResult {
    ReverseError error;
    int sysError;             // errno behind a failure, or 0
    DumpSyntaxError syntax;   // for REVERSE_MALFORMED; its line for REVERSE_PAST_END
    uint64_t outputSize;      // for REVERSE_PAST_END: the output's size
    DumpLine pastEnd;         // for REVERSE_PAST_END: the line that reaches past it
    DumpApplied applied;      // what reached the output
    bool patch;               // the request patched its output in place
    uint64_t size;            // of the output once written: from the first line's address to the last byte
                              // replacing, the file's size patching; UINT64_MAX for 2^64
    uint64_t dataBytes;       // bytes to write where gaps are holes: of the lines; patching, those past
                              // the file's end; into the front end's stream, size
    ReverseLimit limit;       // for REVERSE_TOO_LARGE: what size or dataBytes exceeds
    uint64_t limitBytes;      // and its value
    bool outputTouched;       // the output was created, emptied or written to
    DumpCleanup cleanup;      // what became of an output the job replaced
    int cleanupError;
};

// Writes the bytes of the dump request.input into request.output. The whole
// dump is read and checked before the output is created, emptied or
// changed; a dump that cannot be read twice (standard input, a pipe) is
// copied to a temporary file as it is checked. Replacing, the output gets
// the lines' bytes from the first line's address on, gaps filled with
// zeros, and is removed when the job fails after creating or emptying it;
// patching, each line's bytes go to its address in the existing file and
// no other byte changes. An output that is the dump under any name is
// refused before anything is written. The range and text of the request
// are not used. The output's size is known once the dump is checked: into
// a regular file (gaps are holes) it must fit the file system's free space
// and largest file and the process's file size limit, into anything else
// the request's streamLimit, or nothing is written.
ReverseResult RunReverseJob(const DumpRequest& request, const DumpHooks* hooks = nullptr);

const char* DescribeReverseError(ReverseError error);
