// What the portable writers of coloured lines share: tables of cells by
// kind and byte, the storing of a cell with or without its SGR, the
// address and hex columns. Used by color_lines.cpp and
// color_text_lines.cpp.
#pragma once

#include <cstring>

#include "dump/color/color_parts.h"

namespace {

// Worked out once for every byte, in the little-endian order of the
// stores (which the text renderer's texts assume too):
//
//   exactKinds  the kind of a byte in the exact text column, by the byte
//               and two bits of where it is: +256 in a pair shown as it
//               is, +512 in a pair of dots (a lead byte with a second byte
//               that cannot follow it)
//   hexCells    by kind and byte: its SGR, its two hex digits and a space
//   textCells   by kind and byte: its SGR and the exact text column's byte
//               for it (itself where it is shown, else a dot)
//   sgrs        each kind's SGR alone
struct ColorTables {
    unsigned char exactKinds[4 * 256];
    uint64_t hexCells[BYTE_KIND_COUNT][256];
    uint64_t textCells[BYTE_KIND_COUNT][256];
    uint64_t sgrs[BYTE_KIND_COUNT];
};

constexpr unsigned SGR_BITS = 8 * COLOR_SGR_LENGTH;
static_assert(COLOR_SGR_LENGTH + DUMP_HEX_STEP <= 8, "an SGR and a hex place fit in one word");

constexpr uint64_t WordOf(const char* bytes, size_t length)
{
    uint64_t word = 0;
    for (size_t i = 0; i < length; ++i)
        word |= uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return word;
}

constexpr ColorTables MakeColorTables()
{
    ColorTables t{};
    for (unsigned b = 0; b < 256; ++b) {
        const ByteKind alone = AloneKind(b);
        t.exactKinds[b] = alone;
        t.exactKinds[256 + b] = BYTE_KIND_MULTIBYTE;
        t.exactKinds[512 + b] = BYTE_KIND_OTHER;
        t.exactKinds[768 + b] = BYTE_KIND_OTHER;  // never: a place is in one pair
        for (unsigned k = 0; k < BYTE_KIND_COUNT; ++k) {
            const uint64_t sgr = WordOf(SGRS[k], COLOR_SGR_LENGTH);
            const uint64_t hex = WordOf(BYTE_TABLES.hex[b], DUMP_HEX_STEP);
            const bool shown = ShownAsItself(k);
            t.hexCells[k][b] = sgr | hex << SGR_BITS;
            t.textCells[k][b] = sgr | uint64_t(shown ? b : '.') << SGR_BITS;
            t.sgrs[k] = sgr;
        }
    }
    return t;
}

constexpr ColorTables COLOR_TABLES = MakeColorTables();

// Stores cell, whose place is placeLength bytes after the SGR, and returns
// the end: with the SGR when changed is 1, without when 0. Masks rather
// than conditions, which the compiler makes branches that random data
// mispredicts.
inline char* PutCell(char* dst, uint64_t cell, size_t placeLength, unsigned changed)
{
    const uint64_t word = cell >> ((changed - 1u) & SGR_BITS);
    memcpy(dst, &word, sizeof word);
    return dst + placeLength + ((0u - changed) & COLOR_SGR_LENGTH);
}

// The address and hex columns of bytes[0..count) at address, coloured by
// kinds, with their TABs or, for a rendered line, the spaces it has for
// them (dump.h). Returns the end; *changes gets bit i set where place i has
// its SGR, *last the kind of the last place.
inline char* PutHexColumn(char* dst, uint32_t address, const unsigned char* bytes, const unsigned char* kinds,
                          size_t count, uint32_t* changes, unsigned* last, bool rendered = false)
{
    WriteDumpAddress(dst, address);
    if (rendered)
        memcpy(dst + DUMP_ADDRESS_WIDTH, "        ", 8);
    dst += rendered ? DUMP_RENDERED_HEX_COLUMN : DUMP_HEX_COLUMN;
    unsigned previous = NO_KIND;
    uint32_t changed = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned c = kinds[i] != previous;
        changed |= c << i;
        dst = PutCell(dst, COLOR_TABLES.hexCells[kinds[i]][bytes[i]], DUMP_HEX_STEP, c);
        previous = kinds[i];
    }
    // A short line's padding; the TAB in place of the last separator.
    const size_t padding = DUMP_HEX_STEP * (DUMP_LINE_BYTES - count);
    memset(dst, ' ', padding);
    dst += padding;
    dst[-1] = rendered ? ' ' : '\t';
    *changes = changed;
    *last = previous;
    return dst;
}

} // namespace
