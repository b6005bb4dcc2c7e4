// The UTF-8 renderer with the AVX-512 instructions of x86 processors
// (F, BW, VL and VBMI2): a line's 16 places as 32-bit words, each the UTF-8
// of the character that begins there or nothing, compressed into the text
// in one move. Built with its own target flags (CMakeLists.txt) where the
// compiler targets x86, and run only after the processor is asked;
// elsewhere its row in the table of renderers is empty. Used through
// dump_utf8.cpp.
#include "dump_utf8_lines.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__AVX512VBMI2__)
#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start from vectors it then calls
// uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// Bytes alone are formed from their value, by the byte class's two ranges;
// pairs are looked up in the table.
const ByteRange& PRINTABLE = SHOWN_ALONE_BYTES.ranges[0];
const ByteRange& KATAKANA = SHOWN_ALONE_BYTES.ranges[1];

constexpr uint32_t Info(uint32_t length)
{
    return length << DUMP_UTF8_LENGTH_SHIFT << 24;
}

// U+FF61 to U+FF9F, the half-width katakana A1 to DF: EF BD A1 to EF BD BF,
// then EF BE 80 to EF BE 9F.
constexpr uint32_t KATAKANA_SPLIT = 0xC0;  // the first byte of the second run, EF BE 80
static_assert(HALF_WIDTH_KATAKANA_FIRST_CODE >> 6 == 0x3FD && (HALF_WIDTH_KATAKANA_FIRST_CODE & 0x3F) == 0x21,
              "EF BD A1 for A1");
static_assert(KATAKANA.first + 0x3F - 0x21 + 1 == KATAKANA_SPLIT, "A1 to BF share their middle byte BD");

char* RenderAvx512Text(char* dst, const unsigned char* bytes, size_t count, const DumpUtf8Table& table,
                       bool* leadAtEnd)
{
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1));
    __mmask16 isLead = 0;
    for (const ByteRange& range : SHIFT_JIS_LEAD_BYTES.ranges)
        isLead |= _mm_cmple_epu8_mask(_mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(range.first))),
                                      _mm_set1_epi8(static_cast<char>(range.last - range.first)));
    Utf8LineStarts line = FindUtf8LineStarts(isLead, count);
    *leadAtEnd = line.leadAtEnd;
    const __mmask16 pairs = static_cast<__mmask16>(line.starts & isLead);
    const __mmask16 alone = static_cast<__mmask16>(line.starts & ~isLead);

    // Bytes alone: ASCII as itself, katakana in three bytes, the rest '.'.
    __m512i word = _mm512_cvtepu8_epi32(v);
    __mmask16 printable = _mm512_cmple_epu32_mask(_mm512_sub_epi32(word, _mm512_set1_epi32(PRINTABLE.first)),
                                                  _mm512_set1_epi32(PRINTABLE.last - PRINTABLE.first));
    __mmask16 katakana = _mm512_cmple_epu32_mask(_mm512_sub_epi32(word, _mm512_set1_epi32(KATAKANA.first)),
                                                 _mm512_set1_epi32(KATAKANA.last - KATAKANA.first));
    __mmask16 secondRun = katakana & _mm512_cmpge_epu32_mask(word, _mm512_set1_epi32(KATAKANA_SPLIT));
    __m512i characters = _mm512_set1_epi32(static_cast<int>(Info(1) | '.'));
    characters = _mm512_mask_or_epi32(characters, printable, _mm512_set1_epi32(static_cast<int>(Info(1))), word);
    __m512i kana = _mm512_or_si512(_mm512_slli_epi32(word, 16), _mm512_set1_epi32(static_cast<int>(Info(3) | 0xBDEF)));
    kana = _mm512_mask_add_epi32(kana, secondRun, kana, _mm512_set1_epi32(0x100 - (0x40 << 16)));
    characters = _mm512_mask_mov_epi32(characters, katakana, kana);
    characters = _mm512_maskz_mov_epi32(alone, characters);

    // Pairs from the table: byte << 8 | the next byte.
    __m128i nextOfLead = _mm_maskz_mov_epi8(isLead, next);
    __m256i index = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi8(nextOfLead, v)),
                                            _mm_unpackhi_epi8(nextOfLead, v), 1);
    alignas(32) uint16_t at[DUMP_LINE_BYTES];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    const int* entries = reinterpret_cast<const int*>(table.entries);
    __m128i quarters[4];
    for (int q = 0; q < 4; ++q) {
        __m128i x = _mm_cvtsi32_si128(entries[at[4 * q]]);
        x = _mm_insert_epi32(x, entries[at[4 * q + 1]], 1);
        x = _mm_insert_epi32(x, entries[at[4 * q + 2]], 2);
        quarters[q] = _mm_insert_epi32(x, entries[at[4 * q + 3]], 3);
    }
    __m512i looked = _mm512_inserti32x4(_mm512_castsi128_si512(quarters[0]), quarters[1], 1);
    looked = _mm512_inserti32x4(looked, quarters[2], 2);
    looked = _mm512_inserti32x4(looked, quarters[3], 3);
    characters = _mm512_mask_mov_epi32(characters, pairs, looked);

    // Keep byte j of a place's word where j is below its length: the info
    // byte spread over the word, against the least info of each length.
    const __m512i SPREAD_INFO = _mm512_set1_epi32(0x03030303) + _mm512_set4_epi32(0x0C0C0C0C, 0x08080808, 0x04040404, 0);
    const __m512i LEAST_INFO = _mm512_set1_epi32(static_cast<int>(0xFF000000 | Info(3) >> 8 | Info(2) >> 16 | Info(1) >> 24));
    __mmask64 keep = _mm512_cmpge_epu8_mask(_mm512_shuffle_epi8(characters, SPREAD_INFO), LEAST_INFO);
    _mm512_storeu_si512(dst, _mm512_maskz_compress_epi8(keep, characters));
    return dst + __builtin_popcountll(keep);
}

size_t RenderAvx512Lines(char* dst, const char* exactLines, const unsigned char* bytes, size_t lineCount,
                         bool* continued, const DumpUtf8Table& table)
{
    return RenderUtf8Lines<RenderAvx512Text>(dst, exactLines, bytes, lineCount, continued, table);
}

bool ProcessorHasAvx512()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2");
}

} // namespace

const DumpUtf8RendererRow AVX512_UTF8_RENDERER_ROW = {"avx512", RenderAvx512Lines, ProcessorHasAvx512};

#else

const DumpUtf8RendererRow AVX512_UTF8_RENDERER_ROW = {"avx512", nullptr, NeverRuns};

#endif
