// What the UTF-8 line renderers share, inside the dump engine: the rules
// of a line around its text (the address and hex columns, a character cut
// by the line end, the line end). Used by utf8_renderer.cpp and the vector
// renderer's file.
//
// Everything here has internal linkage, as in line_parts.h: the vector
// renderer's file is compiled with its own target flags.
#pragma once

#include <cstring>

#include "utf8_renderer.h"
#include "line_parts.h"

namespace {

// An entry as one 32-bit word, as it lies in memory: its UTF-8 in the low
// three bytes (on a little-endian processor), info in the top one.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr unsigned UTF8_INFO_SHIFT = 0;
#else
constexpr unsigned UTF8_INFO_SHIFT = 24;
#endif

inline uint32_t Utf8EntryWord(const DumpUtf8Entry& entry)
{
    static_assert(sizeof(DumpUtf8Entry) == sizeof(uint32_t), "an entry is one 32-bit word");
    uint32_t word;
    memcpy(&word, &entry, sizeof word);
    return word;
}

// Appends the UTF-8 text of an entry's word, storing 4 bytes in one move;
// a word of 0 appends nothing.
inline char* AppendUtf8Word(char* dst, uint32_t word)
{
    memcpy(dst, &word, sizeof word);
    return dst + (word >> UTF8_INFO_SHIFT & 0xFF) / (1u << DUMP_UTF8_LENGTH_SHIFT);
}

// What a lead byte left alone at the end of a line shows as.
constexpr DumpUtf8Entry UTF8_DOT = {{'.', 0, 0}, 1 << DUMP_UTF8_LENGTH_SHIFT};

// The second bytes of a line (SecondBytesOf, bit 16 the byte after it) when
// its first byte is, if cut is 1, the second byte of a character begun on
// the line before: the line is read as if a lead byte stood before it.
inline uint32_t SecondBytesAfter(uint32_t leads, uint32_t cut)
{
    return SecondBytesOf(leads << 1 | cut) >> 1;
}

// Which places of a line begin a character, given its lead bytes (count
// 1..16) and cut as for SecondBytesAfter: the starts and whether the last
// byte is a lead byte that begins one, which is taken out of the starts.
struct Utf8LineStarts {
    uint32_t starts;
    bool leadAtEnd;
};

inline Utf8LineStarts FindUtf8LineStarts(uint32_t leads, size_t count, uint32_t cut)
{
    const uint32_t inLine = (1u << count) - 1;
    const uint32_t last = 1u << (count - 1);
    leads &= inLine;
    uint32_t starts = ~SecondBytesAfter(leads, cut) & inLine;
    bool leadAtEnd = (starts & leads & last) != 0;
    return Utf8LineStarts{starts & ~(leads & last), leadAtEnd};
}

// Renders the text of bytes[0..count) (count 1..16) at dst, read the way
// the exact text column reads a line, and returns the end. When cut is 1,
// bytes[0] is the second byte of a character begun on the line before and
// is left out. A lead byte at the end that begins a character is left out
// too and *leadAtEnd set. bytes must have 17 readable bytes; dst may be
// written DUMP_UTF8_SPARE bytes past the end.
typedef char* (*Utf8TextFunction)(char* dst, const unsigned char* bytes, size_t count, uint32_t cut,
                                  const DumpUtf8Table& table, bool* leadAtEnd);

// The UTF-8 rendering of one line (WriteUtf8DumpLine) with a text renderer.
template <Utf8TextFunction renderText>
inline char* RenderUtf8Line(char* dst, const char* exactLine, const unsigned char* bytes, size_t count,
                            int following, bool* continued, const DumpUtf8Table& table)
{
    memcpy(dst, exactLine, DUMP_TEXT_COLUMN);
    char* text = dst + DUMP_TEXT_COLUMN;

    // After a character cut by the line end a space stands for its second
    // byte, and the line is read as if a lead byte stood before it.
    const uint32_t cut = *continued ? 1 : 0;
    *text = ' ';
    text += cut;
    bool leadAtEnd = false;
    text = renderText(text, bytes, count, cut, table, &leadAtEnd);
    // A lead byte left alone at the end is shown whole when the next line's
    // first byte completes an assigned pair, else as a dot.
    const DumpUtf8Entry* pair = &UTF8_DOT;
    if (leadAtEnd && following >= 0)
        pair = &table.entries[DumpUtf8Index(bytes[count - 1], static_cast<unsigned char>(following))];
    *continued = (pair->info & DUMP_UTF8_ASSIGNED) != 0;
    if (leadAtEnd)
        text = AppendUtf8Word(text, Utf8EntryWord(*continued ? *pair : UTF8_DOT));
    text[0] = '\r';
    text[1] = '\n';
    return text + 2;
}

// WriteUtf8DumpLines with a text renderer: the exact lines, for their
// address and hex columns, are formatted a batch at a time into a buffer
// that stays in the processor's cache.
template <Utf8TextFunction renderText>
inline size_t RenderUtf8Lines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                              bool* continued, const DumpUtf8Table& table)
{
    const size_t BATCH_LINES = 64;
    char exact[BATCH_LINES * DUMP_LINE_MAX];
    const DumpCode formatter = FastestDumpLineFormatter();
    char* end = dst;
    bool lineContinued = *continued;
    while (lineCount > 0) {
        size_t batch = lineCount < BATCH_LINES ? lineCount : BATCH_LINES;
        WriteFullDumpLines(exact, bytes, batch, address, formatter);
        for (size_t k = 0; k < batch; ++k) {
            end = RenderUtf8Line<renderText>(end, exact + k * DUMP_LINE_MAX, bytes, DUMP_LINE_BYTES,
                                             bytes[DUMP_LINE_BYTES], &lineContinued, table);
            bytes += DUMP_LINE_BYTES;
        }
        address += static_cast<uint32_t>(batch * DUMP_LINE_BYTES);
        lineCount -= batch;
    }
    *continued = lineContinued;
    return static_cast<size_t>(end - dst);
}

} // namespace

// Renders lineCount full lines, as WriteUtf8DumpLines.
typedef size_t (*Utf8LinesFunction)(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                                    bool* continued, const DumpUtf8Table& table);

// The vector renderer, defined by its file (utf8_renderer_avx512.cpp).
extern const VectorVariant<Utf8LinesFunction> VECTOR_UTF8_RENDERER;
