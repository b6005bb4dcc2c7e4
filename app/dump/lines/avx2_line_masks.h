// The AVX2 line formatter's layout of a line in 16-byte pieces and its
// vector constants, worked out from the line layout and the byte classes
// when the program is compiled. Included by line_formatter_avx2.cpp alone.
#pragma once

#include "dump/lines/line_parts.h"

namespace {

constexpr size_t LINES_AT_ONCE = 4;

// A line is written as five 16-byte pieces, the last overlapping the one
// before it:
//
//   piece  from              what
//   0      0                 the address, its TAB and the first hex digits
//   1, 2   16, 32            hex digits and spaces
//   3      48                the end of the hex column, its TAB, text
//   4      DUMP_LINE_MAX-16  the rest of the text and CR LF
//
// Pieces 0-2 and the hex column's tail (the 16 bytes before the text column,
// which piece 3 takes its first bytes from) are shuffled out of the line's
// hex digit pairs, piece 0 with the address digits put after the first 8;
// pieces 3 and 4 are byte shifts of two vectors each.
constexpr size_t PIECE_BYTES = 16;
constexpr size_t HEX_PIECES = 3;
constexpr size_t TEXT_PIECE_AT = HEX_PIECES * PIECE_BYTES;
constexpr size_t LAST_PIECE_AT = DUMP_LINE_MAX - PIECE_BYTES;
constexpr size_t HEX_TAIL_AT = DUMP_TEXT_COLUMN - PIECE_BYTES;
constexpr int TEXT_PIECE_SHIFT = int(TEXT_PIECE_AT - HEX_TAIL_AT);
constexpr int LAST_PIECE_SHIFT = int(LAST_PIECE_AT - DUMP_TEXT_COLUMN);
constexpr size_t ADDRESS_FROM = PIECE_BYTES - DUMP_ADDRESS_DIGITS;
static_assert(ADDRESS_FROM == 8, "piece 0's address digits are the high two 32-bit words it blends in");
static_assert(TEXT_PIECE_AT + PIECE_BYTES >= LAST_PIECE_AT, "the pieces cover the line");
static_assert(HEX_TAIL_AT <= TEXT_PIECE_AT && TEXT_PIECE_AT < DUMP_TEXT_COLUMN,
              "piece 3 starts in the hex column's tail");
static_assert(LAST_PIECE_AT >= DUMP_TEXT_COLUMN && LAST_PIECE_SHIFT == int(DUMP_LINE_END_WIDTH),
              "the last piece is text and the line end");

// The byte classes by the two halves of a byte: the class bits of byte b
// are HIGH[b >> 4] & LOW[b & 15]. Each bit stands for some classes over a
// range of low halves; which high halves have it is worked out from the
// classes. The bits go from the highest down, lead bits first and trail
// bits next, so that a byte is a lead byte when its class bits are at least
// the lowest lead bit, and a trail byte likewise.
struct ClassBit {
    bool lead, trail, shown;
    unsigned char firstLow, lastLow;
};

constexpr ClassBit CLASS_BITS[] = {
    {true, true, false, 0x0, 0xF},   // 90-9F, E0-EF
    {true, true, false, 0x1, 0xF},   // 81-8F
    {true, true, false, 0x0, 0xC},   // F0-FC
    {false, true, false, 0x0, 0xF},  // 40-6F, 80-EF
    {false, true, true, 0x0, 0xE},   // 40-4E, ..., 70-7E
    {false, false, true, 0x0, 0xF},  // 20-6F, B0-DF
    {false, false, true, 0x1, 0xF},  // A1-AF
};
constexpr size_t CLASS_BIT_COUNT = sizeof CLASS_BITS / sizeof CLASS_BITS[0];
static_assert(CLASS_BIT_COUNT <= 8, "the class bits fit in a byte");

// The vector constants, each 16-byte pattern twice, one for each line of
// a vector; worked out from the line layout and the byte classes, and
// checked against both.
struct Avx2Masks {
    alignas(32) char digits[32];
    alignas(32) signed char fromPairs[HEX_PIECES + 1][32];  // pieces 0-2, then the hex tail
    alignas(32) char fixed[HEX_PIECES + 1][32];
    int window[HEX_PIECES + 1];          // the first digit each shuffles from
    alignas(32) signed char addressBytes[32];  // the address byte of each digit pair
    alignas(32) char lineEnd[32];
    alignas(32) unsigned char classHigh[32];
    alignas(32) unsigned char classLow[32];
    unsigned char leadAtLeast, trailAtLeast, shownBits;
    bool fits;  // every place is where the formatter expects it
};

constexpr bool IsInClasses(const ClassBit& bit, unsigned char b)
{
    return (!bit.lead || IsShiftJisLeadByte(b)) && (!bit.trail || IsShiftJisTrailByte(b))
        && (!bit.shown || IsShownAloneByte(b));
}

// Pieces 0-2 and the hex tail: where each takes its digits from, and its
// fixed bytes.
constexpr void AddHexPieces(Avx2Masks& m)
{
    const size_t pieceAt[HEX_PIECES + 1] = {0, PIECE_BYTES, 2 * PIECE_BYTES, HEX_TAIL_AT};
    for (size_t piece = 0; piece <= HEX_PIECES; ++piece) {
        size_t first = 2 * DUMP_LINE_BYTES, last = 0;
        for (size_t i = 0; i < PIECE_BYTES; ++i) {
            Place place = PlaceInLine(pieceAt[piece] + i);
            if (place.kind == HEX_DIGIT) {
                first = place.number < first ? place.number : first;
                last = place.number > last ? place.number : last;
            }
        }
        // Shuffles take 16 digits: those of bytes 0-7, of bytes 8-15, or
        // 16 in a row from between.
        int window = last < 16 ? 0 : first >= 16 ? 16 : int(first);
        m.window[piece] = window;
        m.fits = m.fits && int(last) - window < 16;
        // Piece 0 shuffles from the first 8 digits and, after them, the
        // line's address digits.
        m.fits = m.fits && (piece > 0 || last < ADDRESS_FROM);
        for (size_t i = 0; i < 2 * PIECE_BYTES; ++i) {
            Place place = PlaceInLine(pieceAt[piece] + i % PIECE_BYTES);
            m.fromPairs[piece][i] = place.kind == HEX_DIGIT ? static_cast<signed char>(int(place.number) - window)
                                  : place.kind == ADDRESS_DIGIT ? static_cast<signed char>(ADDRESS_FROM + place.number)
                                  : -128;
            m.fixed[piece][i] = place.kind == FIXED_BYTE ? place.fixed : 0;
            m.fits = m.fits && place.kind != TEXT_BYTE && (place.kind != ADDRESS_DIGIT || piece == 0);
        }
    }
}

// The digits, the line end, and the address digits of four lines, two in
// each half: a pair of digits is one byte of the address, most significant
// first, in the low byte of a 16-bit word.
constexpr void AddAddressAndLineEnd(Avx2Masks& m)
{
    for (size_t i = 0; i < 2 * PIECE_BYTES; ++i) {
        size_t line = i % PIECE_BYTES / DUMP_ADDRESS_DIGITS, digit = i % DUMP_ADDRESS_DIGITS;
        size_t byte = (DUMP_ADDRESS_DIGITS - 1 - digit) / 2;
        m.addressBytes[i] = digit % 2 ? -128 : static_cast<signed char>(sizeof(uint32_t) * line + byte);
        m.digits[i] = HEX_DIGITS[i % 16];
        size_t end = i % PIECE_BYTES;
        m.lineEnd[i] = end < DUMP_LINE_END_WIDTH ? PlaceInLine(DUMP_LINE_MAX - DUMP_LINE_END_WIDTH + end).fixed : 0;
    }
}

// The class bits by the halves of a byte, checked against the byte classes.
constexpr void AddClassBits(Avx2Masks& m)
{
    for (size_t k = 0; k < CLASS_BIT_COUNT; ++k) {
        const ClassBit& c = CLASS_BITS[k];
        unsigned char bit = static_cast<unsigned char>(0x80 >> k);
        for (unsigned high = 0; high < 16; ++high) {
            bool all = true;
            for (unsigned low = c.firstLow; low <= c.lastLow; ++low)
                all = all && IsInClasses(c, static_cast<unsigned char>(high << 4 | low));
            m.classHigh[high] |= all ? bit : 0;
            m.classHigh[high + 16] |= all ? bit : 0;
        }
        for (unsigned low = c.firstLow; low <= c.lastLow; ++low) {
            m.classLow[low] |= bit;
            m.classLow[low + 16] |= bit;
        }
        m.leadAtLeast = c.lead ? bit : m.leadAtLeast;
        m.trailAtLeast = c.trail ? bit : m.trailAtLeast;
        m.shownBits |= c.shown ? bit : 0;
    }
    for (unsigned b = 0; b < 256; ++b) {
        unsigned bits = m.classHigh[b >> 4] & m.classLow[b & 15];
        unsigned char c = static_cast<unsigned char>(b);
        m.fits = m.fits && (bits >= m.leadAtLeast) == IsShiftJisLeadByte(c)
              && (bits >= m.trailAtLeast) == IsShiftJisTrailByte(c)
              && ((bits & m.shownBits) != 0) == IsShownAloneByte(c);
    }
}

constexpr Avx2Masks MakeAvx2Masks()
{
    Avx2Masks m{};
    m.fits = true;
    AddHexPieces(m);
    AddAddressAndLineEnd(m);
    AddClassBits(m);
    return m;
}

constexpr Avx2Masks AVX2_MASKS = MakeAvx2Masks();
static_assert(AVX2_MASKS.fits, "the line layout or the byte classes no longer fit the AVX2 formatter");

} // namespace
