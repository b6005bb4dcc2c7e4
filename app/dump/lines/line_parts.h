// What the line formatters share, inside the dump engine: the byte tables,
// where each byte of a line comes from, the address writer, the text
// column's pairing rule. Used by line_formatter.cpp, the vector
// formatter's file and the UTF-8 renderers (text/).
//
// Everything here has internal linkage: the vector code's files are
// compiled with their own target flags, and an inline function with
// external linkage compiled there could be picked by the linker for the
// rest of the program, which runs on processors without those instructions.
#pragma once

#include <cstdint>
#include <cstring>

#include "dump/dump.h"
#include "dump/vector_code.h"

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Per byte, worked out once from the byte classes:
//
//   hex        its two hex digits and a space, and one spare byte so that
//              it is stored in one 4-byte move
//   shownAlone what it shows as in the text column when it is not part of
//              a double-byte character: itself when shown alone, else '.'
//   classes    1 for a lead byte, plus 1 << 16 for a trail byte; shifted
//              left by the byte's place in the line and or-ed, these give
//              a line's lead mask in the low half and its trail mask in the
//              high
//   bytesOf    for each 8-bit mask, 8 bytes that are FF where the mask has
//              a bit and 00 where not (bit k gives byte k)
struct ByteTables {
    char hex[256][4];
    unsigned char shownAlone[256];
    uint32_t classes[256];
    uint64_t bytesOf[256];
};

constexpr ByteTables MakeByteTables()
{
    ByteTables t{};
    for (int b = 0; b < 256; ++b) {
        unsigned char c = static_cast<unsigned char>(b);
        t.hex[b][0] = HEX_DIGITS[b >> 4];
        t.hex[b][1] = HEX_DIGITS[b & 15];
        t.hex[b][2] = ' ';
        t.hex[b][3] = ' ';
        t.shownAlone[b] = IsShownAloneByte(c) ? c : '.';
        t.classes[b] = (IsShiftJisLeadByte(c) ? 1u : 0u) | (IsShiftJisTrailByte(c) ? 1u << 16 : 0u);
        uint64_t bytes = 0;
        for (int k = 0; k < 8; ++k)
            if (b >> k & 1)
                bytes |= uint64_t(0xFF) << (8 * k);
        t.bytesOf[b] = bytes;
    }
    return t;
}

constexpr ByteTables BYTE_TABLES = MakeByteTables();

// What goes at a place of a line: a fixed byte, the digit-th digit of the
// address, the digit-th of the 32 hex digits of the line's bytes, or a
// byte of the text column.
enum PlaceKind { FIXED_BYTE, ADDRESS_DIGIT, HEX_DIGIT, TEXT_BYTE };

struct Place {
    PlaceKind kind;
    size_t number;
    char fixed;
};

constexpr Place PlaceInLine(size_t at)
{
    constexpr size_t PREFIX = DUMP_ADDRESS_WIDTH - DUMP_ADDRESS_DIGITS;
    constexpr size_t HEX_END = DUMP_HEX_COLUMN + DUMP_HEX_WIDTH;
    constexpr size_t TEXT_END = DUMP_TEXT_COLUMN + DUMP_LINE_BYTES;
    if (at < PREFIX)
        return {FIXED_BYTE, 0, "0x"[at]};
    if (at < DUMP_ADDRESS_WIDTH)
        return {ADDRESS_DIGIT, at - PREFIX, 0};
    if (at < DUMP_HEX_COLUMN || (at >= HEX_END && at < DUMP_TEXT_COLUMN))
        return {FIXED_BYTE, 0, '\t'};
    if (at < HEX_END) {
        size_t step = (at - DUMP_HEX_COLUMN) / DUMP_HEX_STEP, digit = (at - DUMP_HEX_COLUMN) % DUMP_HEX_STEP;
        return digit < 2 ? Place{HEX_DIGIT, 2 * step + digit, 0} : Place{FIXED_BYTE, 0, ' '};
    }
    if (at < TEXT_END)
        return {TEXT_BYTE, at - DUMP_TEXT_COLUMN, 0};
    return {FIXED_BYTE, 0, "\r\n"[at - TEXT_END]};
}

static_assert(DUMP_LINE_BYTES == 16, "a line's byte masks are 16 bits, in the halves of 32");

// Writes the address column and the TAB after it: "0x", 8 digits, TAB.
inline void WriteDumpAddress(char* dst, uint32_t address)
{
    static_assert(DUMP_ADDRESS_DIGITS == 2 * sizeof address, "two digits per byte of the address");
    dst[0] = '0';
    dst[1] = 'x';
    for (size_t i = 0; i < sizeof address; ++i)
        memcpy(dst + 2 + 2 * i, BYTE_TABLES.hex[address >> (8 * (sizeof address - 1 - i)) & 0xFF], 2);
    dst[DUMP_ADDRESS_WIDTH] = '\t';
}

// Which bytes of a line are second bytes of double-byte characters, given
// the mask of its lead bytes (bit i for byte i). The line is read from its
// first byte; a lead byte takes the byte after it whatever that byte is, so
// in a run of lead bytes the 1st, 3rd, 5th... begin characters and the 2nd,
// 4th... and, when the run is odd, the byte after it are second bytes.
// Adding a run's lowest bit to the mask clears the run, which picks out the
// runs that begin at an even place; the second bytes are then the odd places
// after those and the even places after the others. A lead byte at the end
// of the line gives bit 16; SecondByteMask drops it.
inline uint32_t SecondBytesOf(uint32_t leads)
{
    const uint32_t EVEN_PLACES = 0x55555555;
    const uint32_t ODD_PLACES = ~EVEN_PLACES;
    uint32_t runStarts = leads & ~(leads << 1);
    uint32_t runsFromEven = leads & ~(leads + (runStarts & EVEN_PLACES));
    uint32_t runsFromOdd = leads & ~runsFromEven;
    return ((runsFromEven << 1) & ODD_PLACES) | ((runsFromOdd << 1) & EVEN_PLACES);
}

inline uint32_t SecondByteMask(uint32_t leads)
{
    return SecondBytesOf(leads) & 0xFFFF;
}

// The places of a line's text column that do not show as their byte would
// alone: a valid pair is written as it is (asIs), a lead byte with an
// invalid second byte as ".." (dots: the second byte; the lead byte shows
// as '.' alone anyway), and a lead byte ending the line as '.', as alone.
struct TextPlaces {
    uint32_t asIs;
    uint32_t dots;
};

inline TextPlaces FindTextPlaces(uint32_t leads, uint32_t canFollow)
{
    uint32_t second = SecondByteMask(leads);
    uint32_t pairs = second & canFollow;
    return TextPlaces{pairs | pairs >> 1, second & ~canFollow};
}

} // namespace

// Formats lineCount full lines, the first at address, into dst.
typedef void (*FullLinesFunction)(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address);

// The vector formatter, defined by its file (line_formatter_avx2.cpp).
extern const FullLinesFunction LINE_FORMATTER_AVX2;
