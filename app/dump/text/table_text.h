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
// The forms are built here, once per table; the lines are written by
// text/table_text_lines.h for the views of stream/table_views.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "dump/text/char_table.h"

// The most bytes of an entry's TEXT that a line shows: a longer TEXT is
// cut at a character and ends in U+2026, so that a line has a bound.
constexpr size_t TABLE_TEXT_MAX = 64;

// The longest plain line, and the bytes the writers may write past the
// end of their lines.
constexpr size_t TABLE_TEXT_COLUMN_MAX = DUMP_LINE_BYTES * (TABLE_TEXT_MAX + 1) + CHAR_TABLE_KEY_MAX;
constexpr size_t TABLE_TEXT_LINE_MAX = DUMP_RENDERED_TEXT_COLUMN + TABLE_TEXT_COLUMN_MAX + DUMP_LINE_END_WIDTH;
constexpr size_t TABLE_TEXT_SPARE = 64;

// What a place of the column shows, worked out once per entry: the TEXT
// and the spaces up to its bytes (length), the TEXT alone (textLength,
// width columns), its key's bytes, and its kind for the colours (ByteKind):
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
