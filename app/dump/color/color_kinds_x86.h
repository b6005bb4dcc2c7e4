// The kinds of a full line's bytes in a vector register, as the exact text
// column reads them: what the two vector writers of coloured lines share
// (color_lines_avx2.cpp, color_lines_avx512.cpp). Included only by files
// built for AVX2 or more; internal linkage, as in lines/line_parts.h.
#pragma once

#include <immintrin.h>

#include "color_parts.h"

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
#if defined(__AVX512BW__) && defined(__AVX512VL__)
    // With AVX-512 the masks choose directly.
    for (int e = 0; e < 3; ++e) {
        const __mmask16 exception = _mm_cmpeq_epi8_mask(v, _mm_set1_epi8(static_cast<char>(NIBBLE_EXCEPTIONS[e])));
        kinds = _mm_mask_mov_epi8(kinds, exception, _mm_set1_epi8(static_cast<char>(AloneKind(NIBBLE_EXCEPTIONS[e]))));
    }
    kinds = _mm_mask_mov_epi8(kinds, static_cast<__mmask16>(places.dots), _mm_set1_epi8(BYTE_KIND_OTHER));
    return _mm_mask_mov_epi8(kinds, static_cast<__mmask16>(places.asIs), _mm_set1_epi8(BYTE_KIND_MULTIBYTE));
#else
    for (int e = 0; e < 3; ++e) {
        const __m128i exception = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(NIBBLE_EXCEPTIONS[e])));
        kinds = _mm_blendv_epi8(kinds, _mm_set1_epi8(static_cast<char>(AloneKind(NIBBLE_EXCEPTIONS[e]))), exception);
    }
    kinds = _mm_blendv_epi8(kinds, _mm_set1_epi8(BYTE_KIND_OTHER), BytesOfMask(places.dots));
    return _mm_blendv_epi8(kinds, _mm_set1_epi8(BYTE_KIND_MULTIBYTE), BytesOfMask(places.asIs));
#endif
}

// The length of a full line whose bit i of changes is set where the kind
// after place i differs from its own: an SGR for each change in the hex
// column, and for each in the text column but after its last place.
inline size_t ColorLineLength(uint32_t changes)
{
    return DUMP_HEX_COLUMN + COLOR_SGR_LENGTH + DUMP_LINE_BYTES * DUMP_HEX_STEP + DUMP_LINE_BYTES
         + COLOR_LINE_END_MAX + COLOR_SGR_LENGTH * (__builtin_popcount(changes) + __builtin_popcount(changes & 0x7FFF));
}

// What both writers make of a full line's 16 bytes.
struct LineKinds {
    __m128i highNibbles;  // each byte's high nibble
    __m128i kinds;        // each place's
    // The kind after each place: the next place's, and after the last the
    // text column's first; FF in nextChanges where it differs.
    __m128i nextKinds;
    __m128i nextChanges;
    __m128i text;  // the exact text column: the byte where it is shown as itself, else a dot
};

inline LineKinds ReadLineKinds(__m128i v)
{
    LineKinds line;
    line.highNibbles = _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
    line.kinds = KindsOfLine(v, line.highNibbles);
    line.nextKinds = _mm_alignr_epi8(line.kinds, line.kinds, 1);
    line.nextChanges = _mm_andnot_si128(_mm_cmpeq_epi8(line.kinds, line.nextKinds), _mm_set1_epi8(-1));
    const __m128i shownKinds = _mm_loadu_si128(reinterpret_cast<const __m128i*>(NIBBLE_KINDS.shown));
    line.text = _mm_blendv_epi8(_mm_set1_epi8('.'), v, _mm_shuffle_epi8(shownKinds, line.kinds));
    return line;
}

// The SGR of each kind as an 8-byte word, for the line's first place.
struct SgrWords {
    uint64_t byKind[BYTE_KIND_COUNT];
};

constexpr SgrWords MakeSgrWords()
{
    SgrWords t{};
    for (size_t k = 0; k < BYTE_KIND_COUNT; ++k)
        for (size_t i = 0; i < COLOR_SGR_LENGTH; ++i)
            t.byKind[k] |= uint64_t{static_cast<unsigned char>(SGRS[k][i])} << (8 * i);
    return t;
}

constexpr SgrWords SGR_WORDS = MakeSgrWords();

// The address, a TAB and the SGR of the first place's kind; returns where
// the hex column's first cell goes.
inline char* PutLineStart(char* dst, uint32_t address, __m128i kinds)
{
    WriteDumpAddress(dst, address);
    memcpy(dst + DUMP_HEX_COLUMN, &SGR_WORDS.byKind[_mm_cvtsi128_si32(kinds) & 0xFF], 8);
    return dst + DUMP_HEX_COLUMN + COLOR_SGR_LENGTH;
}

} // namespace
