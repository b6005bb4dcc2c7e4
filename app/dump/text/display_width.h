// How many columns of the UTF-8 text column a code point takes: 1 or 2, or
// 0 for the code points shown as dots (controls, format characters,
// surrogates, private use, unassigned code points, combining marks). From
// display_widths.inc, which make_display_widths.cpp generates from the C
// library's wcwidth and the Unicode Character Database, so that every
// platform shows the same columns. Used by the text renderer.
#pragma once

#include <cstdint>

constexpr uint32_t UNICODE_CODE_POINTS = 0x110000;

// The widths in blocks of 256 code points; blocks alike are stored once.
constexpr uint32_t DISPLAY_WIDTH_BLOCK = 256;
constexpr uint32_t DISPLAY_WIDTH_MAX_BLOCKS = 256;
// And the widths of U+0000-U+FFFF again, four to a byte (code point c in
// bits 2 * (c % 4) of byte c / 4), for vector code that looks up many at
// once with one load each.
constexpr uint32_t BMP_CODE_POINTS = 0x10000;
struct DisplayWidthTable {
    unsigned char blockOf[UNICODE_CODE_POINTS / DISPLAY_WIDTH_BLOCK];
    unsigned char blocks[DISPLAY_WIDTH_MAX_BLOCKS][DISPLAY_WIDTH_BLOCK];
    unsigned char bmpQuarters[BMP_CODE_POINTS / 4 + 3];  // and room for a 4-byte load of the last
};

// Fills table from the generated runs.
void BuildDisplayWidths(DisplayWidthTable* table);

// Fills table with width 1 for printable ASCII (U+0020-U+007E) and 0 for
// every other code point: the widths of a text column that holds ASCII
// alone, for a terminal of another character set than UTF-8.
void BuildAsciiDisplayWidths(DisplayWidthTable* table);

// The width of codePoint (any value; 0 above U+10FFFF).
inline unsigned DisplayWidth(const DisplayWidthTable& table, uint32_t codePoint)
{
    if (codePoint >= UNICODE_CODE_POINTS)
        return 0;
    return table.blocks[table.blockOf[codePoint / DISPLAY_WIDTH_BLOCK]][codePoint % DISPLAY_WIDTH_BLOCK];
}
