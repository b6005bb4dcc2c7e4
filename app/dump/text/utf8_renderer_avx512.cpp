// The UTF-8 renderer with the AVX-512 instructions of x86 processors
// (F, BW, VL, VBMI and VBMI2, and BMI for the masks of places in general
// registers: without it the compiler moves them through mask registers,
// which costs far more): a line's address and hex columns from one byte
// permute, and its 16 places as 32-bit words, each the UTF-8 of the
// character that begins there or nothing, compressed into the text in one
// move. Built with its own target flags (CMakeLists.txt) where the
// compiler targets x86, and run only where the processor has them all
// (vector_code.h); elsewhere its code is null. Used through utf8_renderer.cpp.
#include "utf8_line_parts.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__AVX512VBMI__) \
    && defined(__AVX512VBMI2__) && defined(__BMI__) && defined(__BMI2__)
#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start from vectors it then calls
// uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

constexpr uint32_t Info(uint32_t length)
{
    return length << DUMP_UTF8_LENGTH_SHIFT << UTF8_INFO_SHIFT;
}

uint32_t LeadBytesOf(__m128i v)
{
    __mmask16 isLead = 0;
    for (const ByteRange& range : SHIFT_JIS_LEAD_BYTES.ranges)
        isLead |= _mm_cmple_epu8_mask(_mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(range.first))),
                                      _mm_set1_epi8(static_cast<char>(range.last - range.first)));
    return isLead;
}

// The entry of the pair of bytes from place i of a line, as a word: this
// file is built for x86 only, so the two bytes read as one 16-bit word are
// its DumpUtf8Index.
int EntryAt(const DumpUtf8Table& table, const unsigned char* bytes, size_t i)
{
    uint16_t index;
    memcpy(&index, bytes + i, sizeof index);
    return static_cast<int>(Utf8EntryWord(table.entries[index]));
}

// Every place's word of a full line: the character that begins there when
// one does. Each place is looked up on its own, 4 to a 128-bit lane.
__m512i LookUpPlaces(const unsigned char* bytes, const DumpUtf8Table& table)
{
    __m128i quarters[4];
    for (size_t q = 0; q < 4; ++q) {
        __m128i x = _mm_cvtsi32_si128(EntryAt(table, bytes, 4 * q));
        x = _mm_insert_epi32(x, EntryAt(table, bytes, 4 * q + 1), 1);
        x = _mm_insert_epi32(x, EntryAt(table, bytes, 4 * q + 2), 2);
        quarters[q] = _mm_insert_epi32(x, EntryAt(table, bytes, 4 * q + 3), 3);
    }
    __m512i words = _mm512_inserti32x4(_mm512_castsi128_si512(quarters[0]), quarters[1], 1);
    words = _mm512_inserti32x4(words, quarters[2], 2);
    return _mm512_inserti32x4(words, quarters[3], 3);
}

// Stores the characters of the places in starts, each word up to its
// length, at dst; returns the end.
char* StoreCharacters(char* dst, __m512i words, __mmask16 starts)
{
    // Keep byte j of a place's word where j is below its length: the info
    // byte spread over the word, against the least info of each length.
    const __m512i SPREAD_INFO =
        _mm512_set1_epi32(0x03030303) + _mm512_set4_epi32(0x0C0C0C0C, 0x08080808, 0x04040404, 0);
    const __m512i LEAST_INFO =
        _mm512_set1_epi32(static_cast<int>(0xFF000000 | Info(3) >> 8 | Info(2) >> 16 | Info(1) >> 24));
    words = _mm512_maskz_mov_epi32(starts, words);
    __mmask64 keep = _mm512_cmpge_epu8_mask(_mm512_shuffle_epi8(words, SPREAD_INFO), LEAST_INFO);
    _mm512_storeu_si512(dst, _mm512_maskz_compress_epi8(keep, words));
    return dst + __builtin_popcountll(keep);
}

// The address and hex columns of a line, and their TABs, from one
// two-source byte permute: the hex digits of the line's bytes and its
// address, and the fixed bytes. The digits are the high halves' digits of
// the 16 bytes and the 4 address bytes (low byte first) from 0, and the
// low halves' from 32.
constexpr size_t LOW_DIGITS_FROM = 32;
constexpr size_t ADDRESS_DIGITS_FROM = DUMP_LINE_BYTES;
constexpr size_t FIXED_FROM = 64;

struct PrefixPermute {
    unsigned char from[64];
    char fixed[64];
};

constexpr PrefixPermute MakePrefixPermute()
{
    PrefixPermute p{};
    for (size_t at = 0; at < 64; ++at) {
        p.from[at] = static_cast<unsigned char>(FIXED_FROM + at);
        if (at >= DUMP_TEXT_COLUMN)
            continue;
        Place place = PlaceInLine(at);
        size_t half = place.number % 2 ? LOW_DIGITS_FROM : 0;
        if (place.kind == HEX_DIGIT)
            p.from[at] = static_cast<unsigned char>(half + place.number / 2);
        else if (place.kind == ADDRESS_DIGIT)
            p.from[at] = static_cast<unsigned char>(half + ADDRESS_DIGITS_FROM
                                                    + (DUMP_ADDRESS_DIGITS - 1 - place.number) / 2);
        else
            p.fixed[at] = place.fixed;
    }
    return p;
}

constexpr PrefixPermute PREFIX_PERMUTE = MakePrefixPermute();
static_assert(DUMP_TEXT_COLUMN <= 64, "the address and hex columns fit one 64-byte vector");
static_assert(ADDRESS_DIGITS_FROM + sizeof(uint32_t) <= LOW_DIGITS_FROM, "the address digits follow the bytes'");

// Stores the line's address and hex columns at dst, 64 bytes, of which
// those after them are for the text to overwrite.
void StorePrefix(char* dst, __m128i v, uint32_t address)
{
    const __m256i DIGITS = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(HEX_DIGITS)));
    const __m256i LOW_HALF = _mm256_set1_epi8(0x0F);
    const __m512i FROM = _mm512_loadu_si512(PREFIX_PERMUTE.from);
    const __m512i FIXED = _mm512_loadu_si512(PREFIX_PERMUTE.fixed);
    __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(v), _mm_cvtsi32_si128(static_cast<int>(address)), 1);
    __m256i high = _mm256_shuffle_epi8(DIGITS, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), LOW_HALF));
    __m256i low = _mm256_shuffle_epi8(DIGITS, _mm256_and_si256(bytes, LOW_HALF));
    __m512i digits = _mm512_inserti64x4(_mm512_castsi256_si512(high), low, 1);
    _mm512_storeu_si512(dst, _mm512_permutex2var_epi8(digits, FROM, FIXED));
}

// Full lines, each followed by a byte of the dump. A line waits on the one
// before only for whether it begins with the second byte of a character
// cut by the line end, which changes only which places begin a character.
size_t RenderAvx512Lines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                         bool* continued, const DumpUtf8Table& table)
{
    const unsigned LAST = DUMP_LINE_BYTES - 1;
    const uint32_t ASSIGNED_BIT = DUMP_UTF8_ASSIGNED << UTF8_INFO_SHIFT;
    const __m512i DOT = _mm512_set1_epi32(static_cast<int>(Utf8EntryWord(UTF8_DOT)));
    char* end = dst;
    uint32_t cut = *continued ? 1 : 0;
    for (size_t k = 0; k < lineCount; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        StorePrefix(end, v, address);
        const uint32_t leads = LeadBytesOf(v);
        __m512i words = LookUpPlaces(bytes, table);
        // A lead byte at the end that begins a character takes the next
        // line's first byte when they are an assigned pair, and is a dot
        // alone otherwise.
        const uint32_t endAssigned = (static_cast<uint32_t>(EntryAt(table, bytes, LAST)) & ASSIGNED_BIT) != 0;
        // The places that begin a character, worked out for both cases
        // before the line before is done.
        const uint32_t startsWhole = ~SecondBytesAfter(leads, 0) & 0xFFFF;
        const uint32_t startsAfterCut = ~SecondBytesAfter(leads, 1) & 0xFFFF;
        const uint32_t starts = startsWhole ^ ((startsWhole ^ startsAfterCut) & (0u - cut));
        const uint32_t leadAtEnd = (starts & leads) >> LAST;
        words = _mm512_mask_mov_epi32(words, static_cast<__mmask16>((leadAtEnd & ~endAssigned) << LAST), DOT);
        // After a cut character, a space for its second byte.
        end[DUMP_TEXT_COLUMN] = ' ';
        end = StoreCharacters(end + DUMP_TEXT_COLUMN + cut, words, static_cast<__mmask16>(starts));
        cut = leadAtEnd & endAssigned;
        end[0] = '\r';
        end[1] = '\n';
        end += 2;
        bytes += DUMP_LINE_BYTES;
        address += DUMP_LINE_BYTES;
    }
    *continued = cut != 0;
    return static_cast<size_t>(end - dst);
}

} // namespace

const VectorVariant<Utf8LinesFunction> VECTOR_UTF8_RENDERER = {"avx512", RenderAvx512Lines, PROCESSOR_AVX512_VBMI2};

#else

const VectorVariant<Utf8LinesFunction> VECTOR_UTF8_RENDERER = {"avx512", nullptr, PROCESSOR_AVX512_VBMI2};

#endif
