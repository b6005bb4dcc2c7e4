// The lines of a block written on two threads (lane_writer.h).
#include "dump/stream/lane_writer.h"

#include <cstdlib>

namespace {

// The text of a lane never goes to a sink: it is sized for its lines, and
// should it fill all the same, the lane's lines are written again by the
// loop's own writer.
bool RefuseLaneText(void*, const char*, size_t, int*)
{
    return false;
}

// Room left in the lane's text beyond its lines' longest, for the bytes
// a writer may write past a line's end.
constexpr size_t LANE_TEXT_SPARE = 4096;

void WriteLaneLines(void* context)
{
    LaneLines* lanes = static_cast<LaneLines*>(context);
    const DumpLinesWriter& writer = lanes->lines->writer;
    lanes->text.filled = 0;
    lanes->written = writer.write(writer.context, &lanes->text, lanes->bytes, lanes->size, lanes->address,
                                  lanes->lineAfter);
}

// Starts the second thread the first time it is wanted; false where none
// can be started.
bool LaneReady(LaneLines* lanes)
{
    if (!lanes->tried) {
        lanes->tried = true;
        lanes->text.text = static_cast<char*>(malloc(LANE_TEXT_SIZE));
        lanes->lane = lanes->text.text ? StartDumpLane() : nullptr;
    }
    return lanes->lane != nullptr;
}

// Writes the lines of bytes[0..size): those before at by writer here, the
// rest by the lane at the same time.
bool WriteTwoParts(LaneLines* lanes, const DumpLinesWriter& writer, DumpTextBuffer* buffer,
                   const unsigned char* bytes, size_t size, size_t at, uint64_t address, bool lineAfter)
{
    const DumpLinesLane& second = *lanes->lines;
    if (second.begin)
        second.begin(writer.context, second.writer.context, bytes, at);
    lanes->bytes = bytes + at;
    lanes->size = size - at;
    lanes->address = address + at;
    lanes->lineAfter = lineAfter;
    BeginDumpLaneTask(lanes->lane, WriteLaneLines, lanes);
    RunLaneMeanwhile(lanes);
    const bool written = writer.write(writer.context, buffer, bytes, at, address, true);
    const bool laneLate = WaitForDumpLaneTask(lanes->lane);
    if (laneLate && lanes->share > LANE_SHARE_SCALE / 8)
        --lanes->share;
    else if (!laneLate && lanes->share < LANE_SHARE_SCALE * 7 / 8)
        ++lanes->share;
    if (!written)
        return false;
    if (lanes->written && (!second.join || second.join(writer.context, second.writer.context)))
        return AppendLargeDumpText(buffer, lanes->text.text, lanes->text.filled);
    return writer.write(writer.context, buffer, bytes + at, size - at, address + at, lineAfter);
}

} // namespace

void BeginLaneLines(LaneLines* lanes, const DumpLinesLane* lines)
{
    *lanes = LaneLines{};
    lanes->lines = lines;
    lanes->share = LANE_SHARE_SCALE / 2;
    lanes->laneSink.write = RefuseLaneText;
    lanes->text.out = &lanes->laneSink;
    lanes->text.capacity = LANE_TEXT_SIZE;
}

bool WriteLinesOnLanes(LaneLines* lanes, const DumpLinesWriter& writer, DumpTextBuffer* buffer,
                       const unsigned char* bytes, size_t size, uint64_t address, bool lineAfter)
{
    size_t lines = size / DUMP_LINE_BYTES;
    if (!lanes->lines || lines < 2 * LANE_LINES_MIN || !LaneReady(lanes))
        return writer.write(writer.context, buffer, bytes, size, address, lineAfter);
    // Rounds of lines shared as lanes->share says, the lane's part no more
    // than its text takes; the loop writes what is left after the last
    // round. A short last line goes with the lane's part.
    // A last round's lane part may have up to LANE_LINES_MIN lines and a
    // short one more than the others.
    const size_t laneMax = (LANE_TEXT_SIZE - LANE_TEXT_SPARE) / lanes->lines->lineMax - LANE_LINES_MIN - 1;
    while (lines >= 2 * LANE_LINES_MIN) {
        size_t roundLines = laneMax * LANE_SHARE_SCALE / lanes->share;
        const bool last = roundLines + LANE_LINES_MIN > lines;
        roundLines = last ? lines : roundLines;
        const size_t mainLines = roundLines - roundLines * lanes->share / LANE_SHARE_SCALE;
        const size_t roundSize = last ? size : roundLines * DUMP_LINE_BYTES;
        if (!WriteTwoParts(lanes, writer, buffer, bytes, roundSize, mainLines * DUMP_LINE_BYTES, address,
                           last ? lineAfter : true))
            return false;
        if (last)
            return true;
        bytes += roundSize;
        size -= roundSize;
        address += roundSize;
        lines -= roundLines;
    }
    return writer.write(writer.context, buffer, bytes, size, address, lineAfter);
}

void SetLaneMeanwhile(LaneLines* lanes, DumpLaneTask task, void* context)
{
    lanes->meanwhile = task;
    lanes->meanwhileContext = context;
}

void RunLaneMeanwhile(LaneLines* lanes)
{
    const DumpLaneTask task = lanes->meanwhile;
    lanes->meanwhile = nullptr;
    if (task)
        task(lanes->meanwhileContext);
}

void EndLaneLines(LaneLines* lanes)
{
    StopDumpLane(lanes->lane);
    free(lanes->text.text);
    *lanes = LaneLines{};
}
