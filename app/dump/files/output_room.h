// How much an output file can take, asked of the platform before the way
// back writes anything: whether a regular file is (or will be) there, the
// space free for its data, and the largest size it may reach. Used by the
// reverse job (reverse/reverse_job.cpp).
#pragma once

#include <cstdint>
#include <cstdio>

struct OutputRoom {
    bool regular;          // a regular file is there, or will be created there; else a pipe, terminal or device
    uint64_t freeBytes;    // free for the file's data on its file system; UINT64_MAX when not known
    uint64_t sizeLimit;    // the largest size this process may give a file; UINT64_MAX for none
    uint64_t largestFile;  // the largest file the file system holds; UINT64_MAX when not known
};

// Looks at the output at path, or at the open stream when path is null. A
// path that names nothing yet is a regular file to be created, looked at
// through its folder; what cannot be found out is left unknown.
OutputRoom LookAtOutputRoom(const char* path, FILE* stream);
