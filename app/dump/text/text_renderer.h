// The text column rendered as UTF-8 for people reading a dump on a UTF-8
// terminal, from the bytes read in one of the encodings (text_encoding.h).
// The address and hex columns are those of the exact dump; the text shows
// each character that is assigned, printable and of positive width,
// followed by a space for each byte it has beyond its width on the line,
// and a dot for each byte of anything else. A character cut by the line
// end is shown whole where it starts, and the next line begins with a space
// for each of its bytes there. The tables are built from the platform's
// mappings (code_page_map.h) and the display widths (display_width.h).
// Used by the dump of a byte range (stream/range_dump.cpp), the guess of an
// input's encoding, the tests, the fuzz target and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dump/text/display_width.h"
#include "dump/dump.h"
#include "dump/text/text_encoding.h"

// What the text column shows for the form that begins with a pair of
// bytes: its text (the UTF-8 and the spaces after it, or dots), at most
// four bytes, and an info byte of these fields.
constexpr unsigned char TEXT_LENGTH_MASK = 0x07;   // the bytes of the text, 0..4
constexpr unsigned TEXT_FORM_BYTES_SHIFT = 3;      // the bytes of the form, less one
constexpr unsigned char TEXT_LONG_FORM = 0x20;     // the pair begins a longer form, read whole
constexpr unsigned char TEXT_SHOWN = 0x40;         // a character, not dots
constexpr unsigned char TEXT_WIDE = 0x80;          // a character two columns wide
constexpr size_t TEXT_PAIR_TEXT_MAX = 4;

// The form that begins with first and second is entry DumpTextIndex(first,
// second): on a little-endian processor the two bytes read as one 16-bit
// word. After the pairs, entry TEXT_NOTHING shows nothing and entry
// TEXT_DOTS + n - 1 is n dots for a form of n bytes (n 1 or 2).
constexpr size_t TEXT_PAIRS = 256 * 256;
constexpr size_t TEXT_NOTHING = TEXT_PAIRS;
constexpr size_t TEXT_DOTS = TEXT_PAIRS + 1;
constexpr size_t TEXT_ENTRIES = TEXT_DOTS + 2;
constexpr size_t DumpTextIndex(unsigned char first, unsigned char second)
{
    return first | size_t(second) << 8;
}

// The longest form of any encoding: a 4-byte UTF-8 sequence or UTF-16
// surrogate pair.
constexpr size_t TEXT_FORM_MAX = 4;

struct DumpTextTable {
    DumpEncoding encoding;
    char texts[TEXT_ENTRIES][TEXT_PAIR_TEXT_MAX];
    unsigned char infos[TEXT_ENTRIES];
    // EUC-JP's JIS X 0212 forms (8F, then two bytes A1-FE): code points, or 0.
    uint16_t jisX0212[94 * 94];
    DisplayWidthTable widths;
};

// Fills table for encoding. False when the platform has no mapping for it.
bool BuildDumpTextTable(DumpEncoding encoding, DumpTextTable* table);

// Fills table for encoding with printable ASCII as the only characters
// shown: every other form is dots, the line laid out by the same rules, so
// that the text is ASCII for a terminal of any character set. Needs no
// mapping of the platform.
void BuildAsciiDumpTextTable(DumpEncoding encoding, DumpTextTable* table);

// One form as the text column shows it.
struct DumpTextForm {
    uint64_t text;        // textLength bytes: the UTF-8, then spaces up to the form's bytes; or dots
    unsigned textLength;
    unsigned formBytes;   // 1..TEXT_FORM_MAX
    unsigned utf8Length;  // the UTF-8 alone, before the spaces
    unsigned width;
    bool shown;           // a character, not dots
};

// Appends the form the line end cuts, which begins onLine bytes before it:
// the character whole where it starts when it is one, its bytes on the
// next line (*continued of them) shown there as spaces; else a dot for each
// byte on the line. Writes up to 8 bytes; returns the end.
inline char* AppendCutDumpTextForm(char* dst, const DumpTextForm& form, size_t onLine, unsigned* continued)
{
    if (!form.shown) {
        memcpy(dst, "....", 4);
        return dst + onLine;
    }
    memcpy(dst, &form.text, sizeof form.text);
    dst += form.utf8Length;
    memcpy(dst, "    ", 4);
    *continued = static_cast<unsigned>(form.formBytes - onLine);
    return dst + (onLine > form.width ? onLine - form.width : 0);
}

// The form that begins at bytes[0], of which available bytes (at least 1)
// are part of the dump.
DumpTextForm ReadDumpTextForm(const DumpTextTable& table, const unsigned char* bytes, size_t available);

// The longest text of a line, and the bytes the renderers may write past
// the end.
constexpr size_t DUMP_TEXT_UTF8_MAX = 4 * DUMP_LINE_BYTES;
constexpr size_t DUMP_TEXT_LINE_MAX = DUMP_RENDERED_TEXT_COLUMN + DUMP_TEXT_UTF8_MAX + DUMP_LINE_END_WIDTH;
constexpr size_t DUMP_TEXT_SPARE = 64;
// The bytes from a line's start the renderers read, whatever its count.
constexpr size_t DUMP_TEXT_BYTES_READABLE = DUMP_LINE_BYTES + TEXT_FORM_MAX;

// The address and hex columns of a rendered line (dump.h) from those of the
// exact line, the separator before the text column included.
inline void PutRenderedColumns(char* dst, const char* exactLine)
{
    memcpy(dst, exactLine, DUMP_ADDRESS_WIDTH);
    memcpy(dst + DUMP_ADDRESS_WIDTH, "        ", 8);
    memcpy(dst + DUMP_RENDERED_HEX_COLUMN, exactLine + DUMP_HEX_COLUMN, DUMP_HEX_WIDTH);
    dst[DUMP_RENDERED_TEXT_COLUMN - 1] = ' ';
}

// The rendering of one line, for tests and for WriteDumpBytes. exactLine
// is the line as WriteDumpLine formats bytes[0..count), of which the
// rendered line takes the address and hex columns; following is how
// many bytes after them are part of the dump. *continued says on entry how
// many of the line's first bytes belong to a character shown on the line
// before, and on return how many of the next line's do. Writes at most
// DUMP_TEXT_LINE_MAX bytes into dst, and may write DUMP_TEXT_SPARE bytes
// after them; returns the length.
size_t WriteTextDumpLine(char* dst, const char* exactLine, const unsigned char* bytes, size_t count,
                         size_t following, unsigned* continued, const DumpTextTable& table);

// WriteTextDumpLine for lineCount full lines in a row, the first at
// address, each followed by at least TEXT_FORM_MAX - 1 bytes of the dump,
// with code, which must be available. Writes at most lineCount *
// DUMP_TEXT_LINE_MAX bytes, and may write DUMP_TEXT_SPARE bytes after them.
size_t WriteTextDumpLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                          unsigned* continued, const DumpTextTable& table, DumpCode code);
