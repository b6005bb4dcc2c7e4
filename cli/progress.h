// The progress line of vellumet-dump: bytes done, percent of the range and
// rate, redrawn on standard error while a long dump runs, only when
// standard error is a terminal. Used by main.cpp.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ProgressLine {
    FILE* terminal;          // where the line is drawn
    uint64_t total;          // bytes the dump reads, 0 when not known
    double startSeconds;     // when the dump began
    double drawnSeconds;     // when the line was last drawn
    uint64_t done;           // bytes read so far
    size_t drawnLength;      // length of the line on the terminal, 0 before the first
    volatile sig_atomic_t open;  // 1 while a drawn line waits for its line feed; read
                                 // by the signal handlers (interrupt.cpp)
};

// The line is first drawn this long after the start, so a short dump shows
// nothing, and then at most this often.
constexpr double PROGRESS_DELAY_SECONDS = 1.0;
constexpr double PROGRESS_INTERVAL_SECONDS = 0.25;

// Formats the line's text into dst (size bytes) and returns its length:
//   "vellumet-dump: 12.0 MiB of 256.0 MiB (4%), 310.5 MiB/s"
// without " of ..." and the percent when total is 0.
size_t FormatProgress(char* dst, size_t size, uint64_t done, uint64_t total, double seconds);

// True when the line should be drawn at now.
bool IsProgressDue(const ProgressLine& line, double now);

void BeginProgressLine(ProgressLine* line, FILE* terminal, uint64_t total, double now);
// Notes that done bytes are read and redraws the line when it is due.
void UpdateProgressLine(ProgressLine* line, uint64_t done, double now);
// Draws the line a last time and ends it with a line feed, if it was drawn
// at all, so that what comes next starts on a line of its own.
void EndProgressLine(ProgressLine* line, double now);

// The begin hook of a dump job (dump_job.h): BeginProgressLine on standard
// error at the present time.
void OnDumpBegin(void* line, uint64_t total);
// A DumpProgressFunction: UpdateProgressLine at the present time.
void OnDumpProgress(void* line, uint64_t done);
