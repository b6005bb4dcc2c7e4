// The command-line front end's calls into the system: the terminal, the
// clock, binary standard output, pipes and signal handlers (files are
// asked about in the engine's dump_files.h). The Windows and
// POSIX sides live in platform.cpp alone; used by main.cpp and progress.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "terminal_text.h"

// Seconds on a clock that only goes forward.
double MonotonicSeconds();

// True when f is a terminal.
bool IsTerminal(FILE* f);

// Makes f pass bytes through unchanged: no LF to CR LF on Windows, where
// standard output starts in text mode; elsewhere there is nothing to do.
void SetBinaryMode(FILE* f);

// Makes a pipe that f reads from hold more, where the system allows it, so
// that the program and the one writing into the pipe take turns less often.
void WidenInputPipe(FILE* f);

// The character set text written to f is read in: on POSIX systems that of
// the user's locale (LC_ALL, LC_CTYPE, LANG), whatever f is; on Windows
// UTF-8 for any console, which is handed the text as UTF-16
// (console_text.h) whatever its code page, or else the ANSI code page
// (65001 UTF-8, 932 Shift_JIS).
CharacterSet UserCharacterSet(FILE* f);

// True when f is a terminal that shows the colours of SGR sequences; on
// Windows this turns on the console's processing of them, which consoles
// before Windows 10 do not have.
bool EnableTerminalColor(FILE* f);

// Writes length bytes of text to standard error with one system call, as a
// signal handler may.
bool WriteToStandardError(const char* text, size_t length);

// Has handler called for the signal number.
void SetSignalHandler(int number, void (*handler)(int));

// True when the signal number was ignored when the program started (as
// nohup and shells running a job in the background leave SIGHUP, SIGINT
// and SIGQUIT).
bool SignalIsIgnored(int number);

// Ends the program by the signal number as if it had no handler; may be
// called from a handler.
void EndBySignal(int number);

// Has the signal number ignored.
void IgnoreSignal(int number);

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed, so that no file opened later takes its number. Returns a mask of
// those that were closed: 1 standard input, 2 output, 4 error; -1 when
// one could not be opened. Windows: 0.
int OpenClosedStandardDescriptors();

// Holds the handled signals back (hold true) until they are let through
// again, where the system can.
void HoldSignals(bool hold);
