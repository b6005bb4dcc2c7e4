// The lines of the text column read through a table of characters
// (table_text.h), plain and coloured, and what a line carries into the
// next: used by the views of stream/table_views.cpp.
#pragma once

#include "dump/color/color_lines.h"
#include "dump/text/table_text.h"

// The longest coloured line.
constexpr size_t TABLE_COLOR_LINE_MAX = DUMP_RENDERED_HEX_COLUMN + COLOR_HEX_MAX
                                      + (DUMP_LINE_BYTES + 1) * COLOR_SGR_LENGTH + TABLE_TEXT_COLUMN_MAX
                                      + COLOR_LINE_END_MAX;

// The bytes of the dump after a full line that the writer of blocks of
// lines reads: the rest of the longest key.
constexpr size_t TABLE_BYTES_AFTER_LINE = CHAR_TABLE_KEY_MAX - 1;

// The rendered line of bytes[0..count) (count 1..16), as WriteTextDumpLine
// (text_renderer.h): following bytes of the dump come after them, and
// bytes must have count + TABLE_BYTES_AFTER_LINE readable bytes. *carried
// says on entry how many of the line's first bytes belong to an entry shown
// on the line before (and of which kind, for colour), and on return how
// many of the next line's do. Writes at most TABLE_TEXT_LINE_MAX bytes and
// TABLE_TEXT_SPARE after them; returns the length.
size_t WriteTableTextLine(char* dst, const char* exactLine, const unsigned char* bytes, size_t count,
                          size_t following, ColorTextState* carried, const TableText& text);

// The same coloured by the places' kinds (color_lines.h) for the line at
// address: at most TABLE_COLOR_LINE_MAX bytes and TABLE_TEXT_SPARE after.
// kinds, if not null, gets the kinds of bytes[0..count).
size_t WriteColorTableTextLine(char* dst, const unsigned char* bytes, size_t count, size_t following,
                               uint32_t address, ColorTextState* carried, const TableText& text,
                               ByteKind* kinds = nullptr);

// lineCount full lines in a row, the first at address, each followed by
// at least TABLE_BYTES_AFTER_LINE bytes of the dump, plain or coloured:
// at most lineCount * text.lineMax (text.colorLineMax) bytes and
// TABLE_TEXT_SPARE after them; returns the length.
size_t WriteTableTextLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                           ColorTextState* carried, const TableText& text, bool color);

// What a full line followed by following bytes of the dump carries into
// the next, for the lines a squeezed dump passes over.
void PassTableTextLine(const unsigned char* bytes, size_t following, ColorTextState* carried,
                       const TableText& text);
