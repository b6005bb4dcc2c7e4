// The lines of a block written on two threads: the streaming loop
// (range_writer.cpp) writes the earlier lines with its view while a second
// thread (second_thread.h) writes the later ones with a second view of the
// same kind into a text buffer of its own, which then goes out after the
// loop's. A view that carries a character from a line into the next has
// the second view begin with what the lines before most likely carry, and
// its text is kept only where they did carry that; else the loop's view
// writes those lines again itself. The output is byte for byte that of one
// thread.
#pragma once

#include "dump/stream/second_thread.h"
#include "dump/stream/range_writer.h"

// Below this many lines, a block is written on one thread: a task costs a
// wake-up of the second thread.
constexpr size_t THREAD_LINES_MIN = 256;
// The second thread's text buffer; its pages are touched only as its lines
// fill them.
constexpr size_t THREAD_TEXT_SIZE = 1024 * 1024;

// The second thread's share of a round's lines, in 1/THREAD_SHARE_SCALE:
// half at first, then moved a step after each round toward the thread that
// waited for the other, since the loop's thread also reads the input and
// writes the text out.
constexpr size_t THREAD_SHARE_SCALE = 64;

struct ThreadLines {
    DumpLineView* second;    // null: one thread
    SecondThread* thread;    // started with the first block large enough
    bool tried;
    size_t share;
    // Run by the loop's thread while the second writes the first lines it is
    // given after it is set (the reading of the next block), else when the
    // loop asks; null once run.
    SecondThreadTask meanwhile;
    void* meanwhileContext;
    DumpSink secondSink;
    DumpTextBuffer text;
    // The task: the lines the second thread writes, and whether it wrote
    // them.
    const unsigned char* bytes;
    size_t size;
    uint64_t address;
    bool lineAfter;
    bool written;
};

// Readies threads for second, the view the second thread writes with; second
// may be null.
void BeginThreadLines(ThreadLines* threads, DumpLineView* second);
// WriteViewLines with view for bytes[0..size), the later lines on the
// second thread when there are enough of them.
bool WriteLinesOnThreads(ThreadLines* threads, DumpLineView& view, DumpTextBuffer* buffer,
                         const unsigned char* bytes, size_t size, uint64_t address, bool lineAfter);
// Sets what the loop's thread does while the second next works (task may
// be null), and runs it now if it has not run yet.
void SetThreadMeanwhile(ThreadLines* threads, SecondThreadTask task, void* context);
void RunThreadMeanwhile(ThreadLines* threads);
// Stops the second thread and frees what it used.
void EndThreadLines(ThreadLines* threads);
