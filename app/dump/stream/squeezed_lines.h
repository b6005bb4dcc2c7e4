// A squeezed dump's lines (range_writer.cpp): the lines that differ from
// the line before them are written, and a '*' stands for each run of the
// others, which the writer of lines is told of.
#pragma once

#include "dump/stream/lane_writer.h"
#include "dump/stream/range_writer.h"

// What a squeezed dump carries from one block to the next.
struct SqueezeState {
    bool havePrevious;
    bool inRun;  // the last line was passed over, and the '*' is written
    unsigned char previous[DUMP_LINE_BYTES];
};

// Writes the lines of a block of a squeezed dump through lanes.
bool WriteSqueezedLines(SqueezeState* state, LaneLines* lanes, const DumpLinesWriter& writer,
                        DumpTextBuffer* buffer, const unsigned char* bytes, size_t size, uint64_t address,
                        bool lineAfter);
