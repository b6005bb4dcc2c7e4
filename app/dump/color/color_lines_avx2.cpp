// The writer of full coloured exact lines with AVX2: a line's kinds, where
// they change, and its cells (SGR and hex digits, SGR and text byte) are
// made for its 16 bytes at once in vector registers, each cell shifted
// right past its SGR where the kind stays; the cells are then stored one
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

// Shifts each 64-bit cell of cells right by 40 bits (past its SGR) where
// the byte of changed for it is 0. first is the place of the low cell.
inline __m128i DropSgrs(__m128i cells, __m128i changed, int first)
{
    __m128i pair;
    switch (first) {
    case 0: pair = changed; break;
    case 2: pair = _mm_srli_si128(changed, 2); break;
    case 4: pair = _mm_srli_si128(changed, 4); break;
    case 6: pair = _mm_srli_si128(changed, 6); break;
    case 8: pair = _mm_srli_si128(changed, 8); break;
    case 10: pair = _mm_srli_si128(changed, 10); break;
    case 12: pair = _mm_srli_si128(changed, 12); break;
    default: pair = _mm_srli_si128(changed, 14); break;
    }
    const __m128i keep = _mm_cvtepi8_epi64(pair);  // all ones where the kind changes
    const __m128i counts = _mm_andnot_si128(keep, _mm_set1_epi64x(8 * COLOR_SGR_LENGTH));
    return _mm_srlv_epi64(cells, counts);
}

// Stores the two cells of cells one after the other from dst, each moving
// on by its length in lengths (bytes, from place first on).
inline char* PutCells(char* dst, __m128i cells, const unsigned char* lengths, int first)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), cells);
    dst += lengths[first];
    _mm_storeh_pd(reinterpret_cast<double*>(dst), _mm_castsi128_pd(cells));
    return dst + lengths[first + 1];
}

char* WriteAvx2ColorLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address)
{
    const ByteRange& katakana = SHOWN_ALONE_BYTES.ranges[1];
    const ByteRange& printable = SHOWN_ALONE_BYTES.ranges[0];
    const __m128i sgrDigit1 = SgrByteTable(2);
    const __m128i sgrDigit2 = SgrByteTable(3);
    const __m128i hexDigits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(HEX_DIGITS));
    const __m128i escBracket = _mm_set1_epi16(0x5B1B);              // ESC [
    const __m128i mHexSpace = _mm_set1_epi32(0x2000006D);           // m, the two digits to come, space
    const __m128i mText = _mm_set1_epi32(0x0000006D);               // m, the text byte to come
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowNibbles = _mm_set1_epi8(0x0F);
    for (size_t n = 0; n < lineCount; ++n, bytes += DUMP_LINE_BYTES, address += DUMP_LINE_BYTES) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));

        // The exact text column's pairs and dots, as the portable code has them.
        const uint32_t leads = static_cast<uint32_t>(_mm_movemask_epi8(InClass(v, SHIFT_JIS_LEAD_BYTES)));
        const uint32_t trails = static_cast<uint32_t>(_mm_movemask_epi8(InClass(v, SHIFT_JIS_TRAIL_BYTES)));
        const TextPlaces places = FindTextPlaces(leads, trails);

        // The kinds: of each byte alone, then the pairs'.
        __m128i kinds = _mm_set1_epi8(BYTE_KIND_OTHER);
        kinds = _mm_blendv_epi8(kinds, _mm_set1_epi8(BYTE_KIND_ASCII), InRange(v, printable));
        kinds = _mm_blendv_epi8(kinds, _mm_set1_epi8(BYTE_KIND_CONTROL),
                                _mm_or_si128(InRange(v, ByteRange{0x01, 0x1F}), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))));
        kinds = _mm_blendv_epi8(kinds, _mm_set1_epi8(BYTE_KIND_NUL), _mm_cmpeq_epi8(v, zero));
        kinds = _mm_blendv_epi8(kinds, _mm_set1_epi8(BYTE_KIND_KATAKANA), InRange(v, katakana));
        kinds = _mm_blendv_epi8(kinds, _mm_set1_epi8(BYTE_KIND_OTHER), BytesOfMask(places.dots));
        kinds = _mm_blendv_epi8(kinds, _mm_set1_epi8(BYTE_KIND_MULTIBYTE), BytesOfMask(places.asIs));

        // Where the kind changes: in the hex column from none before the
        // first place, in the text column from the hex column's last.
        const __m128i ones = _mm_cmpeq_epi8(zero, zero);
        const __m128i hexBefore = _mm_alignr_epi8(kinds, _mm_set1_epi8(static_cast<char>(NO_KIND)), 15);
        const __m128i textBefore = _mm_alignr_epi8(kinds, _mm_shuffle_epi8(kinds, _mm_set1_epi8(15)), 15);
        const __m128i hexChanged = _mm_xor_si128(_mm_cmpeq_epi8(kinds, hexBefore), ones);
        const __m128i textChanged = _mm_xor_si128(_mm_cmpeq_epi8(kinds, textBefore), ones);
        alignas(16) unsigned char hexLengths[DUMP_LINE_BYTES];
        alignas(16) unsigned char textLengths[DUMP_LINE_BYTES];
        const __m128i sgrLength = _mm_set1_epi8(COLOR_SGR_LENGTH);
        _mm_store_si128(reinterpret_cast<__m128i*>(hexLengths),
                        _mm_add_epi8(_mm_and_si128(hexChanged, sgrLength), _mm_set1_epi8(DUMP_HEX_STEP)));
        _mm_store_si128(reinterpret_cast<__m128i*>(textLengths),
                        _mm_add_epi8(_mm_and_si128(textChanged, sgrLength), _mm_set1_epi8(1)));

        // The cells' halves: ESC [ d d, then m h h space or m t.
        const __m128i d1 = _mm_shuffle_epi8(sgrDigit1, kinds);
        const __m128i d2 = _mm_shuffle_epi8(sgrDigit2, kinds);
        const __m128i h1 = _mm_shuffle_epi8(hexDigits, _mm_and_si128(_mm_srli_epi16(v, 4), lowNibbles));
        const __m128i h2 = _mm_shuffle_epi8(hexDigits, _mm_and_si128(v, lowNibbles));
        // The text byte: the byte where it is shown as itself, else a dot.
        const __m128i shown = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(kinds, _mm_set1_epi8(BYTE_KIND_ASCII)),
                         _mm_cmpeq_epi8(kinds, _mm_set1_epi8(BYTE_KIND_KATAKANA))),
            _mm_cmpeq_epi8(kinds, _mm_set1_epi8(BYTE_KIND_MULTIBYTE)));
        const __m128i text = _mm_blendv_epi8(_mm_set1_epi8('.'), v, shown);

        __m128i digits[2] = {_mm_unpacklo_epi8(d1, d2), _mm_unpackhi_epi8(d1, d2)};
        __m128i hexes[2] = {_mm_unpacklo_epi8(h1, h2), _mm_unpackhi_epi8(h1, h2)};
        __m128i texts[2] = {_mm_unpacklo_epi8(text, zero), _mm_unpackhi_epi8(text, zero)};
        __m128i hexCells[8];
        __m128i textCells[8];
        for (int half = 0; half < 2; ++half) {
            for (int quarter = 0; quarter < 2; ++quarter) {
                const __m128i sgr = quarter == 0 ? _mm_unpacklo_epi16(escBracket, digits[half])
                                                 : _mm_unpackhi_epi16(escBracket, digits[half]);
                const __m128i hex = quarter == 0 ? _mm_unpacklo_epi16(hexes[half], zero)
                                                 : _mm_unpackhi_epi16(hexes[half], zero);
                const __m128i letter = quarter == 0 ? _mm_unpacklo_epi16(texts[half], zero)
                                                    : _mm_unpackhi_epi16(texts[half], zero);
                const __m128i hexTail = _mm_or_si128(_mm_slli_epi32(hex, 8), mHexSpace);
                const __m128i textTail = _mm_or_si128(_mm_slli_epi32(letter, 8), mText);
                const int group = 2 * (2 * half + quarter);
                hexCells[group] = _mm_unpacklo_epi32(sgr, hexTail);
                hexCells[group + 1] = _mm_unpackhi_epi32(sgr, hexTail);
                textCells[group] = _mm_unpacklo_epi32(sgr, textTail);
                textCells[group + 1] = _mm_unpackhi_epi32(sgr, textTail);
            }
        }

        WriteDumpAddress(dst, address);
        dst += DUMP_HEX_COLUMN;
#pragma GCC unroll 8
        for (int pair = 0; pair < 8; ++pair)
            dst = PutCells(dst, DropSgrs(hexCells[pair], hexChanged, 2 * pair), hexLengths, 2 * pair);
        dst[-1] = '\t';
#pragma GCC unroll 8
        for (int pair = 0; pair < 8; ++pair)
            dst = PutCells(dst, DropSgrs(textCells[pair], textChanged, 2 * pair), textLengths, 2 * pair);
        dst = PutColorLineEnd(dst);
    }
    return dst;
}

} // namespace

const VectorVariant<ColorLinesFunction> VECTOR_COLOR_LINES = {"avx2", WriteAvx2ColorLines, PROCESSOR_AVX2};

#else

const VectorVariant<ColorLinesFunction> VECTOR_COLOR_LINES = {"avx2", nullptr, PROCESSOR_AVX2};

#endif
