// The writer of full coloured exact lines with AVX2: a line's kinds, where
// they change, and its cells (hex digits or text byte, and an SGR) are
// made for its 16 bytes at once in vector registers, then stored one
// after the other, each 8-byte store moving on by the cell's length.
// Built with -mavx2 (CMakeLists.txt) where the compiler targets x86, and
// run only where the processor has AVX2 (vector_code.h); the same bytes as
// the portable writer in color_lines.cpp.
#include "color_parts.h"

#ifdef __AVX2__
#include "color_kinds_x86.h"

namespace {

// Stores the two cells of cells one after the other from dst, each moving
// on by its length in lengths (bytes, from place first on).
inline char* PutCells(char* dst, __m128i cells, const unsigned char* lengths, int first)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), cells);
    dst += lengths[first];
    _mm_storeh_pi(reinterpret_cast<__m64*>(dst), _mm_castsi128_ps(cells));
    return dst + lengths[first + 1];
}

// Each place's cell carries the SGR of the place after it, which the next
// cell overwrites where the kind stays; so no cell is shifted, and a cell
// is only ever stored whole:
//
//   hex cell    h h space ESC [ d d m    3 bytes, 8 where the next kind differs
//   text cell   t ESC [ d d m            1 byte, 6 where the next kind differs
//
// The hex column's last cell carries the text column's first SGR (its
// space then becomes the TAB), the text column's last cell is followed by
// the reset and the line end, and the SGR of the first place goes before
// the hex column.
//
// Two cells to a register, made and stored a quarter of a line at a time,
// so that few registers are live at once. d1 and d2 are the digits of the
// next place's SGR, h1 and h2 the hex digits, lengths each cell's; returns
// the end.
inline char* PutHexCells(char* dst, __m128i d1, __m128i d2, __m128i h1, __m128i h2, const unsigned char* lengths)
{
    const __m128i bracket = _mm_set1_epi8('[');
    const __m128i letterM = _mm_set1_epi8('m');
    const __m128i spaceEscape = _mm_set1_epi16(' ' | '\x1b' << 8);
    char* lastCell = dst;
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        const __m128i bracketDigit = half == 0 ? _mm_unpacklo_epi8(bracket, d1) : _mm_unpackhi_epi8(bracket, d1);
        const __m128i digitM = half == 0 ? _mm_unpacklo_epi8(d2, letterM) : _mm_unpackhi_epi8(d2, letterM);
        const __m128i hexPair = half == 0 ? _mm_unpacklo_epi8(h1, h2) : _mm_unpackhi_epi8(h1, h2);
#pragma GCC unroll 2
        for (int quarter = 0; quarter < 2; ++quarter) {
            const __m128i sgrTail = quarter == 0 ? _mm_unpacklo_epi16(bracketDigit, digitM)
                                                 : _mm_unpackhi_epi16(bracketDigit, digitM);
            const __m128i hexHead = quarter == 0 ? _mm_unpacklo_epi16(hexPair, spaceEscape)
                                                 : _mm_unpackhi_epi16(hexPair, spaceEscape);
            const int first = 4 * (2 * half + quarter);
            dst = PutCells(dst, _mm_unpacklo_epi32(hexHead, sgrTail), lengths, first);
            lastCell = dst + lengths[first + 2];
            dst = PutCells(dst, _mm_unpackhi_epi32(hexHead, sgrTail), lengths, first + 2);
        }
    }
    lastCell[2] = '\t';
    return dst;
}

// The text column's cells as PutHexCells the hex column's, text the bytes
// it shows, then the reset and the line end.
inline void PutTextCells(char* dst, __m128i d1, __m128i d2, __m128i text, const unsigned char* lengths)
{
    static const char LINE_END[8] = "\x1b[0m\r\n";
    const __m128i zero = _mm_setzero_si128();
    const __m128i escape = _mm_set1_epi8('\x1b');
    const __m128i bracket = _mm_set1_epi8('[');
    const __m128i letterM = _mm_set1_epi8('m');
    char* lastCell = dst;
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        const __m128i bracketDigit = half == 0 ? _mm_unpacklo_epi8(bracket, d1) : _mm_unpackhi_epi8(bracket, d1);
        const __m128i digitM = half == 0 ? _mm_unpacklo_epi8(d2, letterM) : _mm_unpackhi_epi8(d2, letterM);
        const __m128i textEscape = half == 0 ? _mm_unpacklo_epi8(text, escape) : _mm_unpackhi_epi8(text, escape);
#pragma GCC unroll 2
        for (int quarter = 0; quarter < 2; ++quarter) {
            const __m128i textHead = quarter == 0 ? _mm_unpacklo_epi16(textEscape, bracketDigit)
                                                  : _mm_unpackhi_epi16(textEscape, bracketDigit);
            const __m128i textTail = quarter == 0 ? _mm_unpacklo_epi16(digitM, zero) : _mm_unpackhi_epi16(digitM, zero);
            const int first = 4 * (2 * half + quarter);
            dst = PutCells(dst, _mm_unpacklo_epi32(textHead, textTail), lengths, first);
            lastCell = dst + lengths[first + 2];
            dst = PutCells(dst, _mm_unpackhi_epi32(textHead, textTail), lengths, first + 2);
        }
    }
    memcpy(lastCell + 1, LINE_END, sizeof LINE_END);
}

char* WriteAvx2ColorLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address)
{
    const __m128i sgrDigit1 = SgrByteTable(2);
    const __m128i sgrDigit2 = SgrByteTable(3);
    const __m128i hexDigits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(HEX_DIGITS));
    const __m128i sgrLength = _mm_set1_epi8(COLOR_SGR_LENGTH);

    for (size_t n = 0; n < lineCount; ++n, bytes += DUMP_LINE_BYTES, address += DUMP_LINE_BYTES) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const LineKinds line = ReadLineKinds(v);
        alignas(16) unsigned char hexLengths[DUMP_LINE_BYTES];
        alignas(16) unsigned char textLengths[DUMP_LINE_BYTES];
        const __m128i sgrLengths = _mm_and_si128(line.nextChanges, sgrLength);
        // The line's length from the count of its SGRs, so that the next
        // line need not wait for this one's stores to know where it goes.
        char* const lineEnd = dst + ColorLineLength(static_cast<uint32_t>(_mm_movemask_epi8(line.nextChanges)));
        _mm_store_si128(reinterpret_cast<__m128i*>(hexLengths), _mm_add_epi8(sgrLengths, _mm_set1_epi8(DUMP_HEX_STEP)));
        _mm_store_si128(reinterpret_cast<__m128i*>(textLengths), _mm_add_epi8(sgrLengths, _mm_set1_epi8(1)));

        const __m128i d1 = _mm_shuffle_epi8(sgrDigit1, line.nextKinds);
        const __m128i d2 = _mm_shuffle_epi8(sgrDigit2, line.nextKinds);
        const __m128i h1 = _mm_shuffle_epi8(hexDigits, line.highNibbles);
        const __m128i h2 = _mm_shuffle_epi8(hexDigits, _mm_and_si128(v, _mm_set1_epi8(0x0F)));
        dst = PutHexCells(PutLineStart(dst, address, line.kinds), d1, d2, h1, h2, hexLengths);
        PutTextCells(dst, d1, d2, line.text, textLengths);
        dst = lineEnd;
    }
    return dst;
}

} // namespace

const VectorVariant<ColorLinesFunction> VECTOR_COLOR_LINES = {"avx2", WriteAvx2ColorLines, PROCESSOR_AVX2};

#else

const VectorVariant<ColorLinesFunction> VECTOR_COLOR_LINES = {"avx2", nullptr, PROCESSOR_AVX2};

#endif
