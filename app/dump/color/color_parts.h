// What the coloured line writers share inside the dump engine: the SGR of
// each kind, the line end, and the vector variant of the writer of full
// exact lines. Used by color_lines_avx512.cpp and, through color_cells.h, by
// color_lines.cpp and color_text_lines.cpp.
//
// Internal linkage, as in lines/line_parts.h: the vector variant's file is
// compiled with its own target flags.
#pragma once

#include <cstring>

#include "dump/color/color_lines.h"
#include "dump/lines/line_parts.h"

namespace {

// The SGR of each kind, in the order of ByteKind: ESC [, two digits, m;
// the one place for them (color_lines.h says which colour each is).
constexpr char SGRS[BYTE_KIND_COUNT][COLOR_SGR_LENGTH + 1] = {
    "\x1b[90m", "\x1b[36m", "\x1b[32m", "\x1b[95m", "\x1b[31m", "\x1b[39m",
};

constexpr bool SgrsHaveOneShape()
{
    for (const auto& sgr : SGRS)
        if (sgr[0] != '\x1b' || sgr[1] != '[' || sgr[4] != 'm')
            return false;
    return true;
}
static_assert(SgrsHaveOneShape(), "every SGR is ESC [ digit digit m: the vector code builds them from the digits");

// The kind of an ASCII code, or of a code point below 0x80.
constexpr ByteKind AsciiKind(uint32_t c)
{
    return c == 0 ? BYTE_KIND_NUL : c < 0x20 || c == 0x7F ? BYTE_KIND_CONTROL : BYTE_KIND_ASCII;
}

// The kind of a byte the exact text column reads alone.
constexpr ByteKind AloneKind(unsigned b)
{
    const ByteRange& katakana = SHOWN_ALONE_BYTES.ranges[1];
    return b < 0x80 ? AsciiKind(b) : b >= katakana.first && b <= katakana.last ? BYTE_KIND_KATAKANA : BYTE_KIND_OTHER;
}

// Whether the exact text column shows a byte of the kind as itself.
constexpr bool ShownAsItself(unsigned kind)
{
    return kind == BYTE_KIND_ASCII || kind == BYTE_KIND_KATAKANA || kind == BYTE_KIND_MULTIBYTE;
}

// Only for a kind, never the kind of a byte: the first place of a line
// always has its SGR.
constexpr unsigned NO_KIND = BYTE_KIND_COUNT;

// The reset and the line end, stored in one 8-byte move.
inline char* PutColorLineEnd(char* dst)
{
    static const char END[8] = "\x1b[0m\r\n";
    memcpy(dst, END, sizeof END);
    return dst + COLOR_LINE_END_MAX;
}

} // namespace

// Writes lineCount full coloured exact lines, the first at address, into
// dst (at most lineCount * COLOR_LINE_MAX bytes and COLOR_LINE_SPARE after
// them); returns the end.
typedef char* (*ColorLinesFunction)(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address);

// The vector variant, defined by its file (color_lines_avx512.cpp).
extern const ColorLinesFunction COLOR_LINES_AVX512;
