// A squeezed dump's lines (range_writer.cpp): the lines that differ from
// the line before them are written, and a '*' stands for each run of the
// others, over which a view that carries a character from a line into the
// next works out only what each line carries.
#pragma once

#include "dump/stream/carried_lines.h"
#include "dump/stream/thread_lines.h"
#include "dump/stream/range_writer.h"

// What a squeezed dump carries from one block to the next.
struct SqueezeState {
    bool havePrevious = false;
    bool inRun = false;  // the last line was passed over, and the '*' is written
    unsigned char previous[DUMP_LINE_BYTES] = {};
    CarriedLines carried = {};  // over the lines passed over
};

// Writes the lines of a block of a squeezed dump through threads.
bool WriteSqueezedLines(SqueezeState* state, ThreadLines* threads, DumpLineView& view,
                        DumpTextBuffer* buffer, const unsigned char* bytes, size_t size, uint64_t address,
                        bool lineAfter);
