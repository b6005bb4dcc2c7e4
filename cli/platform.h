// The command-line front end's calls into the system: the terminal, the
// clock, file types and sizes, binary standard output, pipes, removing a
// file and signal handlers. The Windows and
// POSIX sides live in platform.cpp alone; used by main.cpp and progress.cpp.
#pragma once

#include <cstddef>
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

// Makes a pipe that f reads from hold more, where the system allows it, so
// that the program and the one writing into the pipe take turns less often.
void WidenInputPipe(FILE* f);

// The size of the regular file f is open on; false when f is no regular
// file (a pipe, a terminal, a device).
bool RegularStreamSize(FILE* f, uint64_t* size);

// True when something exists at path (a file, a folder, a link).
bool PathExists(const char* path);

// True when f is a terminal that shows UTF-8: on POSIX systems the
// character set of the user's locale, on Windows a console whose output
// code page is 65001.
bool IsUtf8Terminal(FILE* f);

// Removes the file at path; false with errno set when it cannot.
bool RemoveFile(const char* path);

// Writes length bytes of text to standard error with one system call, as a
// signal handler may.
bool WriteToStandardError(const char* text, size_t length);

// Has handler called for the signal number.
void SetSignalHandler(int number, void (*handler)(int));
