// The vector variant of the writer of rendered lines (VECTOR_TEXT_LINES in
// vector_code.h), for UTF-16 with AVX-512: a line's eight code units are
// converted to UTF-8 at once, each into four slots with the spaces after
// it, their widths gathered from the widths of the Basic Multilingual
// Plane; the slots a unit does not use are compressed out. A line with a
// surrogate pair, or after a character shown on the line before, is read
// by the portable renderer. Built with the flags of AVX-512 VBMI2
// (CMakeLists.txt) where the compiler targets x86; the same bytes as the
// portable writer in text_renderer.cpp.
#include "dump/text/text_forms.h"

#if defined(__AVX512VBMI2__) && defined(__AVX512VBMI__) && defined(__AVX512BW__) && defined(__BMI2__)
#include <immintrin.h>

namespace {

inline __m256i Dwords(uint32_t value)
{
    return _mm256_set1_epi32(static_cast<int>(value));
}

// The line's code units, little-endian, or null where a unit is the high
// half of a surrogate pair (the low half may be on the next line).
inline bool ReadUnits(const unsigned char* bytes, bool bigEndian, __m128i* units)
{
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    if (bigEndian)
        v = _mm_shuffle_epi8(v, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
    const __m128i kind = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFC00)));
    const uint32_t high = _mm_cmpeq_epi16_mask(kind, _mm_set1_epi16(static_cast<short>(0xD800)));
    const uint32_t low = _mm_cmpeq_epi16_mask(kind, _mm_set1_epi16(static_cast<short>(0xDC00)));
    *units = v;
    return (high & (low >> 1)) == 0 && (high & 0x80) == 0;
}

// The text of the line's eight units, four slots each: the UTF-8 of a
// shown unit and a space for each byte of the unit beyond its width, or two
// dots.
inline char* PutUnits(char* dst, __m128i units, const DisplayWidthTable& widths)
{
    const __m256i u = _mm256_cvtepu16_epi32(units);
    const __m256i quarters =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(widths.bmpQuarters), _mm256_srli_epi32(u, 2), 1);
    const __m256i width =
        _mm256_and_si256(_mm256_srlv_epi32(quarters, _mm256_slli_epi32(_mm256_and_si256(u, Dwords(3)), 1)), Dwords(3));
    const __m256i low6 = _mm256_or_si256(_mm256_and_si256(u, Dwords(0x3F)), Dwords(0x80));
    const __m256i middle6 = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(u, 6), Dwords(0x3F)), Dwords(0x80));
    const __m256i one = _mm256_or_si256(u, Dwords(0x20202000));
    const __m256i two = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(u, 6), Dwords(0xC0)),
                                                        _mm256_slli_epi32(low6, 8)),
                                        Dwords(0x20200000));
    const __m256i three = _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(u, 12), Dwords(0xE0)), _mm256_slli_epi32(middle6, 8)),
        _mm256_or_si256(_mm256_slli_epi32(low6, 16), Dwords(0x20000000)));
    const __mmask8 oneByte = _mm256_cmplt_epu32_mask(u, Dwords(0x80));
    const __mmask8 twoBytes = _mm256_cmplt_epu32_mask(u, Dwords(0x800)) & ~oneByte;
    __m256i text = _mm256_mask_mov_epi32(_mm256_mask_mov_epi32(three, twoBytes, two), oneByte, one);
    __m256i length = _mm256_mask_mov_epi32(_mm256_mask_mov_epi32(Dwords(3), twoBytes, Dwords(2)), oneByte, Dwords(1));
    // Two bytes a unit: a space for each beyond the width; dots for a unit
    // of no width.
    length = _mm256_sub_epi32(_mm256_add_epi32(length, Dwords(2)), width);
    const __mmask8 hidden = _mm256_testn_epi32_mask(width, width);
    text = _mm256_mask_mov_epi32(text, hidden, Dwords(0x2E2E));
    length = _mm256_mask_mov_epi32(length, hidden, Dwords(2));
    // Slot k of each unit is kept below its length.
    const __m256i slotInUnit = _mm256_set1_epi32(0x03020100);
    const __m256i lengths = _mm256_shuffle_epi8(
        length, _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8,
                                 12, 12, 12, 12));
    const uint32_t keep = _mm256_cmplt_epu8_mask(slotInUnit, lengths);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_maskz_compress_epi8(keep, text));
    return dst + __builtin_popcount(keep);
}

// The text of the full line at bytes, which has TEXT_FORM_MAX - 1 bytes of
// the dump after it; *continued as for WriteTextDumpLine.
char* RenderUtf16Text(char* dst, const unsigned char* bytes, unsigned* continued, const DumpTextTable& table)
{
    __m128i units;
    if (*continued == 0 && ReadUnits(bytes, table.encoding == DUMP_ENCODING_UTF16BE, &units))
        return PutUnits(dst, units, table.widths);
    const size_t skip = *continued;
    memcpy(dst, &SPACES, 4);
    *continued = 0;
    return RenderTextByForms(dst + skip, bytes, DUMP_LINE_BYTES, DUMP_LINE_BYTES + TEXT_FORM_MAX - 1, skip, continued,
                             table);
}

size_t WriteAvx512TextLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                            unsigned* continued, const DumpTextTable& table)
{
    return WriteBatchedTextLines(dst, bytes, lineCount, address, continued,
                                 [&](char* text, const unsigned char* line, unsigned* lineContinued) {
                                     return RenderUtf16Text(text, line, lineContinued, table);
                                 });
}

} // namespace

const TextLinesFunction TEXT_LINES_AVX512 = WriteAvx512TextLines;

#else

const TextLinesFunction TEXT_LINES_AVX512 = nullptr;

#endif
