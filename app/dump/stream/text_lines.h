// The writers of rendered lines for the streaming loop (range_writer.h):
// the text column in UTF-8 (text/text_renderer.h), coloured
// (color/color_lines.h) or not, and what each carries from a line into the
// next over the lines a squeezed dump passes over and on a second lane
// (lane_writer.h). Set up by the dump of a byte range (range_dump.cpp).
#pragma once

#include "dump/stream/carried_lines.h"
#include "dump/color/color_lines.h"
#include "dump/stream/range_writer.h"
#include "dump/text/text_renderer.h"

// The rendered lines, straight into the text buffer.
struct TextLines {
    const DumpTextTable* table;
    unsigned continued;  // bytes of the next line that belong to a character shown already
    unsigned began;      // on a second lane: the continued its lines began with
    CarriedLines carried;
};

// The writer of rendered lines (context: TextLines), and the lines a
// squeezed dump passes over, of which only what each carries into the next
// is worked out.
bool WriteTextLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                    uint64_t address, bool lineAfter);
void PassTextLines(void* context, const unsigned char* bytes, size_t size, bool lineAfter);
// The same for the coloured lines (context: ColorTextLines), which
// WriteColorTextLines writes.
void PassColorTextLines(void* context, const unsigned char* bytes, size_t size, bool lineAfter);

// A second lane's begin and join (DumpLinesLane) for each.
void BeginTextLane(void* context, void* laneContext, const unsigned char* bytes, size_t at);
bool JoinTextLane(void* context, void* laneContext);
void BeginColorTextLane(void* context, void* laneContext, const unsigned char* bytes, size_t at);
bool JoinColorTextLane(void* context, void* laneContext);
