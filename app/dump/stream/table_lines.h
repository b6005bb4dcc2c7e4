// The writer of lines whose text column is read through a table of
// characters (text/table_text.h), plain or coloured, for the streaming loop
// (range_writer.h), with what it carries from a line into the next over the
// lines a squeezed dump passes over and on a second lane (lane_writer.h).
// Set up by the dump of a byte range (range_dump.cpp).
#pragma once

#include "dump/stream/range_writer.h"
#include "dump/text/table_text.h"

struct TableLines {
    const TableText* text;
    bool color;
    ColorTextState carried;  // bytes of the next line that belong to an entry shown already
    ColorTextState began;    // on a second lane: what its lines began with
    // The last line passed over, the bytes it is read from and what it
    // carried in and on: a run of equal lines is read once.
    bool passedKnown;
    unsigned char passedBytes[DUMP_LINE_BYTES + TABLE_BYTES_AFTER_LINE];
    ColorTextState passedIn;
    ColorTextState passedOut;
};

// A TableLines for text, before its first line.
TableLines StartTableLines(const TableText* text, bool color);

// The writer (context: TableLines), what it carries over the lines a
// squeezed dump passes over, and a second lane's begin and join
// (DumpLinesLane).
bool WriteTableLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                     uint64_t address, bool lineAfter);
void PassTableLines(void* context, const unsigned char* bytes, size_t size, bool lineAfter);
void BeginTableLane(void* context, void* laneContext, const unsigned char* bytes, size_t at);
bool JoinTableLane(void* context, void* laneContext);
