// The command-line front end's calls into the system: the terminal, the
// clock, file types and sizes, and binary standard output. The Windows and
// POSIX sides live in platform.cpp alone; used by main.cpp and progress.cpp.
#pragma once

#include <cstdint>
#include <cstdio>

// Seconds on a clock that only goes forward.
double MonotonicSeconds();

// True when f is a terminal.
bool IsTerminal(FILE* f);
// True when f is open on a regular file, not a pipe or a device.
bool IsRegularFileStream(FILE* f);
// The size of the regular file at path; 0 when it is none or cannot be
// looked at.
uint64_t RegularFileSize(const char* path);

// Makes f pass bytes through unchanged: no LF to CR LF on Windows, where
// standard output starts in text mode; elsewhere there is nothing to do.
void SetBinaryMode(FILE* f);
