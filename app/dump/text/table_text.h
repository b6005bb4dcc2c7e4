// The text column read through the user's table of characters
// (char_table.h), in UTF-8 for a terminal. At each place the longest key
// that matches the bytes there is read; a byte that begins no key is a
// dot. An entry shows its TEXT where its first byte is, followed by a
// space for each of its bytes on the line beyond the TEXT's width; a TEXT
// wider than its bytes makes the line longer. A line break with no TEXT
// shows U+21B5, an end of text U+2403; a character of a TEXT that the
// terminal would not show (a control, a format character, width 0) is a
// dot. An entry the line end cuts is shown whole where it starts, and the
// next line begins with a space for each of its bytes there; an entry the
// dump's end cuts is not read (a shorter key may be). Lines keep the
// address and hex columns of the rendered lines (text_renderer.h).
// Used by the writer of table lines (stream/table_lines.cpp), the tests and
// the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dump/color/color_lines.h"
#include "dump/text/char_table.h"

// The most bytes of an entry's TEXT that a line shows: a longer TEXT is
// cut at a character and ends in U+2026, so that a line has a bound.
constexpr size_t TABLE_TEXT_MAX = 64;

// The longest lines, plain and coloured, and the bytes the writers may
// write past their end.
constexpr size_t TABLE_TEXT_COLUMN_MAX = DUMP_LINE_BYTES * (TABLE_TEXT_MAX + 1) + CHAR_TABLE_KEY_MAX;
constexpr size_t TABLE_TEXT_LINE_MAX = DUMP_RENDERED_TEXT_COLUMN + TABLE_TEXT_COLUMN_MAX + DUMP_LINE_END_WIDTH;
constexpr size_t TABLE_COLOR_LINE_MAX = DUMP_RENDERED_HEX_COLUMN + COLOR_HEX_MAX
                                      + (DUMP_LINE_BYTES + 1) * COLOR_SGR_LENGTH + TABLE_TEXT_COLUMN_MAX
                                      + COLOR_LINE_END_MAX;
constexpr size_t TABLE_TEXT_SPARE = 64;

// The bytes of the dump after a full line that the writer of blocks of
// lines reads: the rest of the longest key.
constexpr size_t TABLE_BYTES_AFTER_LINE = CHAR_TABLE_KEY_MAX - 1;

// What a place of the column shows, worked out once per entry: the TEXT
// and the spaces up to its bytes (length), the TEXT alone (textLength,
// width columns), its key's bytes, and its kind for the colours:
// BYTE_KIND_ASCII for a TEXT, BYTE_KIND_CONTROL for a line break or an end
// of text, BYTE_KIND_OTHER for the dot of a byte no key begins. The first
// 16 bytes of its text are also in a head of their own, which the lines
// read pair by pair copy.
struct TableForm {
    uint32_t textAt;    // the TEXT and its spaces, in TableText::texts
    uint16_t length;
    uint16_t textLength;
    uint8_t width;
    uint8_t keyLength;
    uint8_t kind;
};

struct TableHead {
    char text[16];
};

// What a place of a line reads where no key longer than two bytes begins
// with its byte: the form's index, its length where that fits its head,
// and these flags.
constexpr uint32_t TABLE_PLACE_FORM = 0x00FFFFFF;
constexpr unsigned TABLE_PLACE_LENGTH_SHIFT = 24;       // 5 bits
constexpr uint32_t TABLE_PLACE_LENGTH = 0x1F;
constexpr uint32_t TABLE_PLACE_PAIR = 0x80000000;       // the form's key is the place's byte and the next
constexpr uint32_t TABLE_PLACE_READ_WHOLE = 0x40000000; // a longer key may match, or the form is too many entries in
constexpr uint32_t TABLE_PLACE_LONG_TEXT = 0x20000000;  // the form is longer than its head

// Where a place's value is: places[base + (second byte & secondMask)],
// the mask 0 for a first byte that begins no key of two bytes, which has
// one value whatever follows.
struct TableFirstByte {
    uint32_t base;
    uint32_t secondMask;
};

struct TableText {
    const CharTable* table;
    std::vector<TableForm> forms;  // [0]: a dot; [i + 1]: table->entries[i]
    std::vector<TableHead> heads;  // of the forms
    std::vector<uint8_t> cutLengths;  // of a form cut after its first byte: its TEXT, and a space if it has no width
    std::string texts;             // with TABLE_TEXT_SPARE bytes after the last
    TableFirstByte firstBytes[256];
    std::vector<uint32_t> places;  // 256 for the first bytes alone, then 256 for each that begins a pair
    size_t lineMax;                // the longest plain line this table makes
    size_t colorLineMax;           // and coloured
};

// Fills text for table, which must outlive it; widths decides which
// characters of a TEXT are shown.
void BuildTableText(const CharTable& table, const DisplayWidthTable& widths, TableText* text);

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
