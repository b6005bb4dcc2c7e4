// The UTF-8 rendering of the dump text: the table of code page 932 pairs
// it reads characters from, and the renderers of one line and of full lines
// (text/utf8_renderer.cpp). Used by the dump of a byte range
// (stream/range_dump.cpp), the tests, the fuzz target and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dump.h"

// Per pair of bytes (entry DumpUtf8Index(first, second)), what the UTF-8
// rendering writes for a character of the exact text column that begins
// with first:
//   first a lead byte   the pair's character in UTF-8, or ".." when code
//                       page 932 does not assign it or maps it into the
//                       private use area; step 2
//   otherwise           first alone, whatever second is: itself for ASCII,
//                       U+FF61-U+FF9F for half-width katakana, '.' for a
//                       dot; step 1
// so that any place of a line that begins a character can be looked up by
// the two bytes from it. Entry DUMP_UTF8_NOTHING, after the pairs, is
// empty, for the places of a line that begin no character.
struct DumpUtf8Entry {
    char utf8[3];
    unsigned char info;  // length of utf8 << DUMP_UTF8_LENGTH_SHIFT, DUMP_UTF8_STEP_TWO, DUMP_UTF8_ASSIGNED
};
constexpr unsigned DUMP_UTF8_LENGTH_SHIFT = 6;
constexpr unsigned char DUMP_UTF8_STEP_TWO = 0x01;
constexpr unsigned char DUMP_UTF8_ASSIGNED = 0x02;  // a pair code page 932 maps to a character
constexpr size_t DUMP_UTF8_NOTHING = 256 * 256;
// The pair's entry: first in the low byte, so that on a little-endian
// processor the two bytes from a place, read as one 16-bit word, are it.
constexpr size_t DumpUtf8Index(unsigned char first, unsigned char second)
{
    return first | size_t(second) << 8;
}

constexpr size_t DumpUtf8Length(const DumpUtf8Entry& entry)
{
    return entry.info >> DUMP_UTF8_LENGTH_SHIFT;
}

struct DumpUtf8Table {
    DumpUtf8Entry entries[DUMP_UTF8_NOTHING + 1];
};

// Fills table from the platform's code page 932 mapping. False when the
// platform has none (no "CP932" converter in the C library).
bool BuildDumpUtf8Table(DumpUtf8Table* table);

// The UTF-8 renderer's code, as the line formatter's (dump.h).
const char* DumpUtf8RendererName(DumpCode code);
bool IsDumpUtf8RendererAvailable(DumpCode code);
DumpCode FastestDumpUtf8Renderer();

// The UTF-8 rendering of one line, for tests and for WriteDumpBytes.
// exactLine is the line as WriteDumpLine formats bytes[0..count); following
// is the first byte of the next line of the dump, or -1 when there is none.
// *continued says on entry that the previous line ended with a character
// whose second byte is bytes[0], and on return whether this line ends with
// one. Writes at most DUMP_UTF8_LINE_MAX bytes into dst, and may write
// DUMP_UTF8_SPARE bytes after them; returns the length. Only the address
// and hex columns of exactLine are read; bytes must have
// DUMP_UTF8_BYTES_READABLE readable bytes, whatever count is.
constexpr size_t DUMP_UTF8_TEXT_MAX = 3 * DUMP_LINE_BYTES;
constexpr size_t DUMP_UTF8_LINE_MAX = DUMP_LINE_MAX - DUMP_LINE_BYTES + DUMP_UTF8_TEXT_MAX;
constexpr size_t DUMP_UTF8_BYTES_READABLE = DUMP_LINE_BYTES + 2;
constexpr size_t DUMP_UTF8_SPARE = 64;
size_t WriteUtf8DumpLine(char* dst, const char* exactLine, const unsigned char* bytes, size_t count,
                         int following, bool* continued, const DumpUtf8Table& table);

// WriteUtf8DumpLine for lineCount full lines in a row, the first at
// address, with renderer, which must be available: bytes holds their bytes,
// the first byte of the line after them, which is part of the dump, and one
// more readable byte. Writes at most lineCount * DUMP_UTF8_LINE_MAX bytes,
// and may write DUMP_UTF8_SPARE bytes after them.
size_t WriteUtf8DumpLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                          bool* continued, const DumpUtf8Table& table, DumpCode renderer);
