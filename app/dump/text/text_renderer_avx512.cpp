// The rendered lines of UTF-8 with AVX-512, and the variant of the writer
// of full lines that has them and those of UTF-16
// (text_renderer_utf16_avx512.cpp). In UTF-8 a well-formed form
// never holds another's first byte, so the forms of a line are known from
// each place alone: a place is where a form of two to four bytes begins,
// or a byte inside one, or a form of one byte. Each place then gets two
// slots of the text, filled with its form's bytes and the spaces after
// them, and the slots a form does not use are compressed out. The widths
// come from a bitmap in registers for the forms of two bytes, a gather
// from the widths of the Basic Multilingual Plane for those of three, and
// one by one for the rare forms of four. Built with the flags
// of AVX-512 VBMI2 (CMakeLists.txt) where the compiler targets x86, and
// run only where the processor has them (vector_code.h); the same bytes
// as the portable renderer in text_renderer.cpp.
#include "dump/text/text_forms.h"

#if defined(__AVX512VBMI2__) && defined(__AVX512VBMI__) && defined(__AVX512BW__) && defined(__BMI2__)
#include <immintrin.h>

// GCC 12's AVX-512 intrinsics pass an undefined register where all lanes are
// written, and warn of it wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

constexpr uint32_t LINE_PLACES = (uint32_t(1) << DUMP_LINE_BYTES) - 1;

inline __m256i Bytes(unsigned char value)
{
    return _mm256_set1_epi8(static_cast<char>(value));
}

// The places of v whose byte is in [first, last].
inline uint32_t InRange(__m256i v, unsigned char first, unsigned char last)
{
    return _mm256_cmple_epu8_mask(_mm256_sub_epi8(v, Bytes(first)), Bytes(static_cast<unsigned char>(last - first)));
}

inline uint32_t Equal(__m256i v, unsigned char value)
{
    return _mm256_cmpeq_epi8_mask(v, Bytes(value));
}

inline uint32_t Below(__m256i v, unsigned char value)
{
    return _mm256_cmplt_epu8_mask(v, Bytes(value));
}

inline uint32_t Continuations(__m256i v)
{
    return _mm256_cmpeq_epi8_mask(_mm256_and_si256(v, Bytes(0xC0)), Bytes(0x80));
}

// Each place's own number; and the slot of each of two registers of a
// place's two slots, g / 2 of the first for slot g even, of the second
// for g odd.
struct PlaceIndexes {
    __m256i places;
    __m512i interleave;
};

PlaceIndexes MakePlaceIndexes()
{
    alignas(32) char places[32];
    for (int i = 0; i < 32; ++i)
        places[i] = static_cast<char>(i);
    alignas(64) char interleave[64];
    for (int g = 0; g < 64; ++g)
        interleave[g] = static_cast<char>(g / 2 + (g % 2) * 64);
    return PlaceIndexes{_mm256_load_si256(reinterpret_cast<const __m256i*>(places)), _mm512_load_si512(interleave)};
}

// A line's bytes, and the places that begin a well-formed form of two,
// three and four bytes: no overlong form, no surrogate, nothing past
// U+10FFFF. What holds of the byte after a place is what holds of the
// next place, one bit on.
struct Utf8Leads {
    __m256i b0;          // each place's byte
    __m128i b1, b2;      // and the two after it, for the line's places
    uint32_t lead2, lead3, lead4;
};

inline Utf8Leads ReadLeads(const unsigned char* bytes)
{
    Utf8Leads line;
    // The line's bytes and the three after it that WriteTextDumpLines
    // promises, no more.
    const __m256i b0 = _mm256_maskz_loadu_epi8((uint32_t(1) << (DUMP_LINE_BYTES + TEXT_FORM_MAX - 1)) - 1, bytes);
    line.b0 = b0;
    line.b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1));
    line.b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2));
    const uint32_t continuation = Continuations(b0);
    const uint32_t second = continuation >> 1;
    const uint32_t twoMore = second & continuation >> 2;
    const uint32_t below90 = Below(b0, 0x90) >> 1;
    const uint32_t belowA0 = Below(b0, 0xA0) >> 1;
    line.lead2 = InRange(b0, 0xC2, 0xDF) & second & LINE_PLACES;
    const uint32_t bad3 = (Equal(b0, 0xE0) & belowA0) | (Equal(b0, 0xED) & ~belowA0);
    line.lead3 = InRange(b0, 0xE0, 0xEF) & twoMore & ~bad3 & LINE_PLACES;
    const uint32_t bad4 = (Equal(b0, 0xF0) & below90) | (Equal(b0, 0xF4) & ~below90);
    line.lead4 = InRange(b0, 0xF0, 0xF4) & twoMore & continuation >> 3 & ~bad4 & LINE_PLACES;
    return line;
}

// Whether each code point below U+0800, those of the forms of two bytes,
// is shown (none is wide): a bit each, 256 bytes in four registers, for
// lookups of 128 bytes at a time.
struct TwoByteShown {
    __m512i low[2];
    __m512i high[2];
};

TwoByteShown MakeTwoByteShown(const DisplayWidthTable& widths)
{
    alignas(64) unsigned char bits[256];
    for (size_t half = 0; half < 0x800 / 16; ++half) {
        uint32_t quarters;
        memcpy(&quarters, widths.bmpQuarters + 4 * half, sizeof quarters);
        const uint16_t shown = static_cast<uint16_t>(_pext_u32(quarters | quarters >> 1, 0x55555555));
        memcpy(bits + 2 * half, &shown, sizeof shown);
    }
    return TwoByteShown{{_mm512_load_si512(bits), _mm512_load_si512(bits + 64)},
                        {_mm512_load_si512(bits + 128), _mm512_load_si512(bits + 192)}};
}

// The line's places whose form of two bytes is shown.
inline uint32_t ShownTwoByteForms(const Utf8Leads& line, const TwoByteShown& shown)
{
    // Code point c's bit is bit c % 8 of byte c / 8: the lead's five bits
    // and the top three of the second byte's six; then its low three.
    const __m128i byteIndex = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(_mm256_castsi256_si128(line.b0), 3),
                                                         _mm_set1_epi8(static_cast<char>(0xF8))),
                                           _mm_and_si128(_mm_srli_epi16(line.b1, 3), _mm_set1_epi8(7)));
    const __m512i index = _mm512_zextsi128_si512(byteIndex);
    const __m512i low = _mm512_permutex2var_epi8(shown.low[0], index, shown.low[1]);
    const __m512i high = _mm512_permutex2var_epi8(shown.high[0], index, shown.high[1]);
    const __m128i bytes = _mm512_castsi512_si128(_mm512_mask_mov_epi8(low, _mm512_movepi8_mask(index), high));
    const __m128i bit = _mm_shuffle_epi8(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128),
                                         _mm_and_si128(line.b1, _mm_set1_epi8(7)));
    return _mm_test_epi8_mask(bytes, bit) & line.lead2;
}

// The width of the form that begins at each place, 0 where it is shown as
// dots: a byte alone is shown when printable ASCII, a form of two bytes
// as looked up in shown; the code points of the forms of three bytes are
// looked up all at once, those of four bytes (rare) one by one.
inline __m256i LeadWidths(const Utf8Leads& line, const unsigned char* bytes, const DisplayWidthTable& widths,
                          const TwoByteShown& shown)
{
    __m256i leadWidths = _mm256_maskz_mov_epi8((InRange(line.b0, 0x20, 0x7E) & LINE_PLACES)
                                                   | ShownTwoByteForms(line, shown), Bytes(1));
    // Japanese text has a form of three bytes on almost every line, random
    // bytes on few: the gather, the dearest step, is skipped without them.
    if (line.lead3 != 0) {
        const __m512i c0 = _mm512_cvtepu8_epi32(_mm256_castsi256_si128(line.b0));
        const __m512i c1 = _mm512_and_si512(_mm512_cvtepu8_epi32(line.b1), _mm512_set1_epi32(0x3F));
        const __m512i c2 = _mm512_and_si512(_mm512_cvtepu8_epi32(line.b2), _mm512_set1_epi32(0x3F));
        const __m512i codePoint = _mm512_or_si512(
            _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(c0, _mm512_set1_epi32(0x0F)), 12),
                            _mm512_slli_epi32(c1, 6)),
            c2);
        const __m512i quarters = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), static_cast<__mmask16>(line.lead3),
                                                             _mm512_srli_epi32(codePoint, 2), widths.bmpQuarters, 1);
        const __m512i width = _mm512_and_si512(
            _mm512_srlv_epi32(quarters, _mm512_slli_epi32(_mm512_and_si512(codePoint, _mm512_set1_epi32(3)), 1)),
            _mm512_set1_epi32(3));
        leadWidths = _mm256_mask_mov_epi8(leadWidths, line.lead3, _mm256_zextsi128_si256(_mm512_cvtepi32_epi8(width)));
    }
    for (uint32_t m = line.lead4; m != 0; m &= m - 1) {
        const unsigned i = static_cast<unsigned>(__builtin_ctz(m));
        const unsigned char* f = bytes + i;
        const unsigned w = DisplayWidth(widths, uint32_t(f[0] & 0x07) << 18 | uint32_t(f[1] & 0x3F) << 12
                                                    | uint32_t(f[2] & 0x3F) << 6 | (f[3] & 0x3F));
        leadWidths = _mm256_mask_mov_epi8(leadWidths, uint32_t(1) << i, Bytes(static_cast<unsigned char>(w)));
    }
    return leadWidths;
}

// The two slots of each place: the bytes of a shown form and the spaces
// after them, two slots a place from the form's first place on; a dot in
// the first slot of each place of anything else.
struct PlaceSlots {
    __m256i text[2];
    uint32_t keep[2];
};

inline PlaceSlots FillSlots(const Utf8Leads& line, __m256i leadWidths, const PlaceIndexes& indexes)
{
    const uint32_t leads = line.lead2 | line.lead3 | line.lead4;
    // By place: where it is in its form, the form's first place, bytes and
    // width.
    __m256i inForm = _mm256_maskz_mov_epi8(leads << 1, Bytes(1));
    inForm = _mm256_mask_mov_epi8(inForm, (line.lead3 | line.lead4) << 2, Bytes(2));
    inForm = _mm256_mask_mov_epi8(inForm, line.lead4 << 3, Bytes(3));
    const __m256i first = _mm256_sub_epi8(indexes.places, inForm);
    __m256i leadBytes = _mm256_mask_mov_epi8(Bytes(1), line.lead2, Bytes(2));
    leadBytes = _mm256_mask_mov_epi8(leadBytes, line.lead3, Bytes(3));
    leadBytes = _mm256_mask_mov_epi8(leadBytes, line.lead4, Bytes(4));
    const __m256i formBytes = _mm256_permutexvar_epi8(first, leadBytes);
    const __m256i width = _mm256_permutexvar_epi8(first, leadWidths);
    const uint32_t shown = _mm256_test_epi8_mask(width, width);
    // The slots a shown form keeps: its bytes and the spaces after them up
    // to its bytes on the line, that is two for each byte less the width.
    const __m256i onLine = _mm256_min_epu8(formBytes, _mm256_sub_epi8(Bytes(DUMP_LINE_BYTES), first));
    const __m256i kept = _mm256_maskz_add_epi8(shown, formBytes, _mm256_subs_epu8(onLine, width));

    PlaceSlots slots;
    // Each slot's number in its form, and the byte it holds when not a
    // space: the place's own slots follow those of the places before it
    // in the form.
    const __m256i slotInForm = _mm256_add_epi8(inForm, inForm);
    const __m256i source = _mm256_add_epi8(indexes.places, inForm);
    for (int second = 0; second < 2; ++second) {
        const __m256i slot = _mm256_add_epi8(slotInForm, Bytes(static_cast<unsigned char>(second)));
        const __m256i text = _mm256_permutexvar_epi8(_mm256_add_epi8(source, Bytes(static_cast<unsigned char>(second))),
                                                     line.b0);
        slots.text[second] = _mm256_mask_mov_epi8(text, _mm256_cmpge_epu8_mask(slot, formBytes), Bytes(' '));
        slots.keep[second] = _mm256_cmplt_epu8_mask(slot, kept);
    }
    slots.text[0] = _mm256_mask_mov_epi8(slots.text[0], ~shown, Bytes('.'));
    slots.keep[0] |= ~shown & LINE_PLACES;
    return slots;
}

// The bits of two 16-bit masks taken in turn, first's first. In 32-bit
// words, which 32-bit processors deposit too.
inline uint32_t Interleave(uint32_t first, uint32_t second)
{
    return _pdep_u32(first, 0x55555555) | _pdep_u32(second, 0xAAAAAAAA);
}

// The text of the full line at bytes, which has TEXT_FORM_MAX - 1 bytes of
// the dump after it; *continued as for WriteTextDumpLine.
inline char* RenderUtf8Text(char* dst, const unsigned char* bytes, unsigned* continued, const DumpTextTable& table,
                            const PlaceIndexes& indexes, const TwoByteShown& twoBytes)
{
    const Utf8Leads line = ReadLeads(bytes);
    const __m256i leadWidths = LeadWidths(line, bytes, table.widths, twoBytes);
    PlaceSlots slots = FillSlots(line, leadWidths, indexes);
    // The first bytes, of a character shown on the line before, are spaces.
    slots.text[0] = _mm256_mask_mov_epi8(slots.text[0], (uint32_t(1) << *continued) - 1, Bytes(' '));
    const __m512i text = _mm512_permutex2var_epi8(_mm512_zextsi256_si512(slots.text[0]), indexes.interleave,
                                                  _mm512_zextsi256_si512(slots.text[1]));
    const uint64_t keep = Interleave(slots.keep[0] & 0xFFFF, slots.keep[1] & 0xFFFF)
                        | uint64_t(Interleave(slots.keep[0] >> 16, slots.keep[1] >> 16)) << 32;
    _mm512_storeu_si512(dst, _mm512_maskz_compress_epi8(keep, text));

    // A shown form the line end cuts goes on for this many bytes.
    const uint32_t shown = _mm256_test_epi8_mask(leadWidths, leadWidths);
    const uint32_t cut2 = line.lead2 & shown & 0x8000;
    const uint32_t cut3 = line.lead3 & shown & 0xC000;
    const uint32_t cut4 = line.lead4 & shown & 0xE000;
    *continued = (cut2 >> 15) + (cut3 >> 14) + (cut4 >> 13 & 1) + (cut4 >> 14 & 1) * 2 + (cut4 >> 15) * 3;
    return dst + __builtin_popcountll(keep);
}

size_t WriteAvx512TextLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                           unsigned* continued, const DumpTextTable& table)
{
    if (table.encoding != DUMP_ENCODING_UTF8)
        return WriteBatchedTextLines(dst, bytes, lineCount, address, continued,
                                     [&](char* text, const unsigned char* line, unsigned* lineContinued) {
                                         return RenderAvx512Utf16Text(text, line, lineContinued, table);
                                     });
    const PlaceIndexes indexes = MakePlaceIndexes();
    const TwoByteShown twoBytes = MakeTwoByteShown(table.widths);
    return WriteBatchedTextLines(dst, bytes, lineCount, address, continued,
                                 [&](char* text, const unsigned char* line, unsigned* lineContinued) {
                                     return RenderUtf8Text(text, line, lineContinued, table, indexes, twoBytes);
                                 });
}

} // namespace

const VectorVariant<TextLinesFunction> VECTOR_TEXT_LINES = {"avx512", WriteAvx512TextLines, PROCESSOR_AVX512_VBMI2};

#else

const VectorVariant<TextLinesFunction> VECTOR_TEXT_LINES = {"avx512", nullptr, PROCESSOR_AVX512_VBMI2};

#endif
