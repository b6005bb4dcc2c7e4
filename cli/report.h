// What vellumet-dump says: its exit statuses, its usage and help, and the
// messages that turn a job's result into words on standard error. Used by
// main.cpp and interrupt.cpp.
#pragma once

#include <cstddef>
#include <cstdio>

#include "dump/job/dump_job.h"
#include "options.h"
#include "dump/reverse/reverse_job.h"
#include "terminal_text.h"

constexpr char PROGRAM[] = "vellumet-dump";

enum {
    EXIT_DONE = 0,
    EXIT_FILE_ERROR = 1,
    EXIT_USAGE = 2,
};

// The character set of the user's terminal, in which names in messages
// are shown (terminal_text.h); main sets it before anything is said.
void SetMessageCharacterSet(CharacterSet charset);

// Writes "vellumet-dump: ", the message printf makes of format, and a line
// end to standard error, the message's bytes escaped as EscapeForMessage
// escapes them: every message goes out through here, so that no name or
// value from the user or the file system reaches the terminal as controls.
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void Say(const char* format, ...);

// EscapeForTerminal in the messages' character set; safe in a signal
// handler.
size_t EscapeForMessage(char* dst, size_t size, const char* text);

// The usage line and the help (help.cpp).
void PrintHelp();
// Says what is wrong with the command line; returns EXIT_USAGE.
int UsageError(const char* reason);

// The names of a job's two sides in messages: the path, or "standard
// input" and "standard output".
struct JobNames {
    const char* input;
    const char* output;
};

// The message for a failed dump, with what became of the output.
void ReportDumpFailure(const DumpJobResult& job, const JobNames& names);

// The message for a failed way back; returns its exit status.
int ReportReverseFailure(const ReverseResult& result, const JobNames& names);

// Says on standard error why a dump holds no line.
void ExplainEmptyDump(const DumpOptions& options, const DumpJobResult& job);

// The usage error of a display offset under which an address shown would
// pass 0xFFFFFFFFFFFFFFFF; returns EXIT_USAGE.
int ReportAddressPastTop(const DumpRequest& request, const DumpJobResult& job, const JobNames& names);

// The usage error of a start counted from the end of an input that cannot
// tell its size: one that cannot seek, or (sizeKnown) a file that says it
// is empty but has bytes; returns EXIT_USAGE.
int ReportUnknownStart(const DumpOptions& options, const JobNames& names, bool sizeKnown);

// Warns of a gap between the lines of a dump read back, which may be lines
// deleted by mistake; context is the dump's name. A hook of the way back.
void WarnOfGap(void* context, uint64_t lineNumber, uint64_t from, uint64_t to);

// Writes "N of M lines applied (lines F to L of DUMP), B bytes written"
// into dst (size bytes, NUL-terminated); returns its length. Makes no call
// that a signal handler may not make.
size_t FormatApplied(char* dst, size_t size, const DumpApplied& applied, const char* dumpName);
