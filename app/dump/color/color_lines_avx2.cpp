// The writer of full coloured exact lines with AVX2: a line's kinds, where
// they change, and its cells (hex digits or text byte, and an SGR) are
// made for its 16 bytes at once in vector registers, then stored one
// after the other, each 8-byte store moving on by the cell's length.
// Built with -mavx2 (CMakeLists.txt) where the compiler targets x86, and
// run only where the processor has AVX2 (vector_code.h); the same bytes as
// the portable writer in color_lines.cpp.
#include "color_parts.h"

#ifdef __AVX2__
#include <immintrin.h>

namespace {

// The bytes of v in [range.first, range.last], as FF.
inline __m128i InRange(__m128i v, ByteRange range)
{
    const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(range.first)));
    const __m128i width = _mm_set1_epi8(static_cast<char>(range.last - range.first));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, width), offset);
}

inline __m128i InClass(__m128i v, const ByteClass& byteClass)
{
    return _mm_or_si128(InRange(v, byteClass.ranges[0]), InRange(v, byteClass.ranges[1]));
}

// A 16-bit mask as 16 bytes, FF where its bit is set (bit i to byte i).
inline __m128i BytesOfMask(uint32_t mask)
{
    const __m128i spread = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(mask)),
                                            _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return _mm_cmpeq_epi8(_mm_and_si128(spread, bits), bits);
}

// A byte of each kind's SGR, looked up by kind.
inline __m128i SgrByteTable(size_t at)
{
    char t[16] = {};
    for (size_t k = 0; k < BYTE_KIND_COUNT; ++k)
        t[k] = SGRS[k][at];
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
}

// Stores the two cells of cells one after the other from dst, each moving
// on by its length in lengths (bytes, from place first on).
inline char* PutCells(char* dst, __m128i cells, const unsigned char* lengths, int first)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), cells);
    dst += lengths[first];
    _mm_storeh_pi(reinterpret_cast<__m64*>(dst), _mm_castsi128_ps(cells));
    return dst + lengths[first + 1];
}

// The kinds of bytes alone by their high nibble, but for three bytes:
// worked out from AloneKind, and checked against it when compiled.
struct NibbleKinds {
    char byHighNibble[16];
    char shown[16];  // by kind: FF where the byte shows as itself
};

constexpr NibbleKinds MakeNibbleKinds()
{
    NibbleKinds t{};
    for (unsigned n = 0; n < 16; ++n)
        t.byHighNibble[n] = static_cast<char>(AloneKind(n << 4 | 1));
    for (unsigned k = 0; k < BYTE_KIND_COUNT; ++k)
        t.shown[k] = ShownAsItself(k) ? '\xFF' : 0;
    return t;
}

constexpr NibbleKinds NIBBLE_KINDS = MakeNibbleKinds();

// The bytes whose kind is not that of their high nibble.
constexpr unsigned char NIBBLE_EXCEPTIONS[3] = {0x00, 0x7F, 0xA0};

constexpr bool NibbleKindsHold()
{
    for (unsigned b = 0; b < 256; ++b) {
        const bool exception = b == NIBBLE_EXCEPTIONS[0] || b == NIBBLE_EXCEPTIONS[1] || b == NIBBLE_EXCEPTIONS[2];
        if ((NIBBLE_KINDS.byHighNibble[b >> 4] == AloneKind(b)) == exception)
            return false;
    }
    return true;
}
static_assert(NibbleKindsHold(), "a byte's kind alone is its high nibble's but for the three exceptions");

// The kinds of a line's 16 bytes v (highNibbles, each byte's high nibble):
// of each byte alone, then the exact text column's pairs and dots, as the
// portable code has them.
inline __m128i KindsOfLine(__m128i v, __m128i highNibbles)
{
    const uint32_t leads = static_cast<uint32_t>(_mm_movemask_epi8(InClass(v, SHIFT_JIS_LEAD_BYTES)));
    const uint32_t trails = static_cast<uint32_t>(_mm_movemask_epi8(InClass(v, SHIFT_JIS_TRAIL_BYTES)));
    const TextPlaces places = FindTextPlaces(leads, trails);
    __m128i kinds = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(NIBBLE_KINDS.byHighNibble)),
                                     highNibbles);
    for (int e = 0; e < 3; ++e) {
        const __m128i exception = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(NIBBLE_EXCEPTIONS[e])));
        kinds = _mm_blendv_epi8(kinds, _mm_set1_epi8(static_cast<char>(AloneKind(NIBBLE_EXCEPTIONS[e]))), exception);
    }
    kinds = _mm_blendv_epi8(kinds, _mm_set1_epi8(BYTE_KIND_OTHER), BytesOfMask(places.dots));
    return _mm_blendv_epi8(kinds, _mm_set1_epi8(BYTE_KIND_MULTIBYTE), BytesOfMask(places.asIs));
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
    const __m128i shownKinds = _mm_loadu_si128(reinterpret_cast<const __m128i*>(NIBBLE_KINDS.shown));
    const __m128i sgrDigit1 = SgrByteTable(2);
    const __m128i sgrDigit2 = SgrByteTable(3);
    const __m128i hexDigits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(HEX_DIGITS));
    const __m128i lowNibbles = _mm_set1_epi8(0x0F);
    const __m128i sgrLength = _mm_set1_epi8(COLOR_SGR_LENGTH);
    uint64_t sgrWords[BYTE_KIND_COUNT] = {};
    for (size_t k = 0; k < BYTE_KIND_COUNT; ++k)
        memcpy(&sgrWords[k], SGRS[k], COLOR_SGR_LENGTH);

    for (size_t n = 0; n < lineCount; ++n, bytes += DUMP_LINE_BYTES, address += DUMP_LINE_BYTES) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i highNibbles = _mm_and_si128(_mm_srli_epi16(v, 4), lowNibbles);
        const __m128i kinds = KindsOfLine(v, highNibbles);

        // The kind after each place: the next place's, and after the last
        // the text column's first.
        const __m128i nextKinds = _mm_alignr_epi8(kinds, kinds, 1);
        const __m128i nextChanges = _mm_andnot_si128(_mm_cmpeq_epi8(kinds, nextKinds), _mm_set1_epi8(-1));
        alignas(16) unsigned char hexLengths[DUMP_LINE_BYTES];
        alignas(16) unsigned char textLengths[DUMP_LINE_BYTES];
        const __m128i sgrLengths = _mm_and_si128(nextChanges, sgrLength);
        // The line's length from the count of its SGRs, so that the next
        // line need not wait for this one's stores to know where it goes.
        const uint32_t changes = static_cast<uint32_t>(_mm_movemask_epi8(nextChanges));
        char* const lineEnd = dst + DUMP_HEX_COLUMN + COLOR_SGR_LENGTH + DUMP_LINE_BYTES * DUMP_HEX_STEP
                            + DUMP_LINE_BYTES + COLOR_LINE_END_MAX
                            + COLOR_SGR_LENGTH * (__builtin_popcount(changes) + __builtin_popcount(changes & 0x7FFF));
        _mm_store_si128(reinterpret_cast<__m128i*>(hexLengths), _mm_add_epi8(sgrLengths, _mm_set1_epi8(DUMP_HEX_STEP)));
        _mm_store_si128(reinterpret_cast<__m128i*>(textLengths), _mm_add_epi8(sgrLengths, _mm_set1_epi8(1)));

        const __m128i d1 = _mm_shuffle_epi8(sgrDigit1, nextKinds);
        const __m128i d2 = _mm_shuffle_epi8(sgrDigit2, nextKinds);
        const __m128i h1 = _mm_shuffle_epi8(hexDigits, highNibbles);
        const __m128i h2 = _mm_shuffle_epi8(hexDigits, _mm_and_si128(v, lowNibbles));
        // The text byte: the byte where it is shown as itself, else a dot.
        const __m128i text = _mm_blendv_epi8(_mm_set1_epi8('.'), v, _mm_shuffle_epi8(shownKinds, kinds));

        WriteDumpAddress(dst, address);
        memcpy(dst + DUMP_HEX_COLUMN, &sgrWords[_mm_cvtsi128_si32(kinds) & 0xFF], 8);
        dst = PutHexCells(dst + DUMP_HEX_COLUMN + COLOR_SGR_LENGTH, d1, d2, h1, h2, hexLengths);
        PutTextCells(dst, d1, d2, text, textLengths);
        dst = lineEnd;
    }
    return dst;
}

} // namespace

const VectorVariant<ColorLinesFunction> VECTOR_COLOR_LINES = {"avx2", WriteAvx2ColorLines, PROCESSOR_AVX2};

#else

const VectorVariant<ColorLinesFunction> VECTOR_COLOR_LINES = {"avx2", nullptr, PROCESSOR_AVX2};

#endif
