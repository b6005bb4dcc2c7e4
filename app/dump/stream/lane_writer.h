// The lines of a block written on two threads: the streaming loop
// (range_writer.cpp) writes the earlier lines with its writer while a
// second lane (dump_lane.h) writes the later ones with the writer's second
// (DumpLinesLane) into a text buffer of its own, which then goes out after
// the loop's. The output is byte for byte that of one thread.
#pragma once

#include "dump/stream/dump_lane.h"
#include "dump/stream/range_writer.h"

// Below this many lines, a block is written on one thread: a task costs a
// wake-up of the second thread.
constexpr size_t LANE_LINES_MIN = 256;
// The second lane's text buffer; its pages are touched only as its lines
// fill them.
constexpr size_t LANE_TEXT_SIZE = 1024 * 1024;

// The lane's share of a round's lines, in 1/LANE_SHARE_SCALE: half at
// first, then moved a step after each round toward the thread that waited
// for the other, since the loop's thread also reads the input and writes
// the text out.
constexpr size_t LANE_SHARE_SCALE = 64;

struct LaneLines {
    const DumpLinesLane* lines;  // null: no second lane
    DumpLane* lane;              // started with the first block large enough
    bool tried;
    size_t share;
    // Run by the loop's thread while the lane writes the first lines it is
    // given after it is set (the reading of the next block), else when the
    // loop asks; null once run.
    DumpLaneTask meanwhile;
    void* meanwhileContext;
    DumpSink laneSink;
    DumpTextBuffer text;
    // The task: the lines the lane writes, and whether it wrote them.
    const unsigned char* bytes;
    size_t size;
    uint64_t address;
    bool lineAfter;
    bool written;
};

// Readies lanes for the writer's second; lines may be null.
void BeginLaneLines(LaneLines* lanes, const DumpLinesLane* lines);
// writer.write for bytes[0..size), the later lines on the second lane when
// there are enough of them.
bool WriteLinesOnLanes(LaneLines* lanes, const DumpLinesWriter& writer, DumpTextBuffer* buffer,
                       const unsigned char* bytes, size_t size, uint64_t address, bool lineAfter);
// Sets what the loop's thread does while the lane next works (task may be
// null), and runs it now if it has not run yet.
void SetLaneMeanwhile(LaneLines* lanes, DumpLaneTask task, void* context);
void RunLaneMeanwhile(LaneLines* lanes);
// Stops the second thread and frees what it used.
void EndLaneLines(LaneLines* lanes);
