// The line formatter with the SSSE3 vector instructions of x86 processors:
// 16 bytes at once. Built with -mssse3 (CMakeLists.txt) where the compiler
// targets x86, and run only after the processor is asked; elsewhere its row
// in the table of formatters is empty. Used through dump_line.cpp.
#include "dump_lines.h"

#ifdef __SSSE3__
#include <tmmintrin.h>

namespace {

// The hex column and its TAB as three 16-byte vectors, worked out from the
// layout: for each place, which digit of which byte's pair goes there (from
// the pairs of bytes 0-7 or of bytes 8-15; -128 gives a zero), or which
// separator (a space, the TAB at the end).
constexpr size_t HEX_VECTORS = 3;
static_assert(DUMP_HEX_WIDTH + 1 == HEX_VECTORS * 16, "the hex column and its TAB are three vectors");

struct HexMasks {
    alignas(16) signed char fromPairs[HEX_VECTORS][2][16];
    alignas(16) char separators[HEX_VECTORS][16];
    bool usesPairs[HEX_VECTORS][2];
};

constexpr HexMasks MakeHexMasks()
{
    HexMasks m{};
    for (size_t place = 0; place < HEX_VECTORS * 16; ++place) {
        size_t vector = place / 16, at = place % 16;
        size_t byte = place / DUMP_HEX_STEP, digit = place % DUMP_HEX_STEP;
        m.fromPairs[vector][0][at] = -128;
        m.fromPairs[vector][1][at] = -128;
        if (digit < 2) {
            size_t half = byte / 8;
            m.fromPairs[vector][half][at] = static_cast<signed char>(2 * (byte % 8) + digit);
            m.usesPairs[vector][half] = true;
        } else {
            m.separators[vector][at] = place + 1 == DUMP_HEX_WIDTH + 1 ? '\t' : ' ';
        }
    }
    return m;
}

constexpr HexMasks HEX_MASKS = MakeHexMasks();

__m128i Load(const void* p)
{
    return _mm_load_si128(static_cast<const __m128i*>(p));
}

// Hex vector k from the digit pairs of both halves of the line.
template <size_t k>
inline __m128i HexVector(__m128i pairs0, __m128i pairs1)
{
    __m128i v = Load(HEX_MASKS.separators[k]);
    if constexpr (HEX_MASKS.usesPairs[k][0])
        v = _mm_or_si128(v, _mm_shuffle_epi8(pairs0, Load(HEX_MASKS.fromPairs[k][0])));
    if constexpr (HEX_MASKS.usesPairs[k][1])
        v = _mm_or_si128(v, _mm_shuffle_epi8(pairs1, Load(HEX_MASKS.fromPairs[k][1])));
    return v;
}

// FF in each byte of v that is in range, 00 in the others.
inline __m128i BytesInRange(__m128i v, ByteRange range)
{
    __m128i fromFirst = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(range.first)));
    __m128i beyond = _mm_subs_epu8(fromFirst, _mm_set1_epi8(static_cast<char>(range.last - range.first)));
    return _mm_cmpeq_epi8(beyond, _mm_setzero_si128());
}

// FF in each byte of v that is in the class, 00 in the others.
inline __m128i BytesInClass(__m128i v, const ByteClass& byteClass)
{
    static_assert(sizeof byteClass.ranges / sizeof byteClass.ranges[0] == 2, "a class is two ranges");
    return _mm_or_si128(BytesInRange(v, byteClass.ranges[0]), BytesInRange(v, byteClass.ranges[1]));
}

// FF in byte i where mask has bit i (i = 0..15), 00 in the others.
inline __m128i BytesOfMask(uint32_t mask)
{
    const __m128i BIT_OF_BYTE = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    __m128i spread = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(mask)),
                                      _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    return _mm_cmpeq_epi8(_mm_and_si128(spread, BIT_OF_BYTE), BIT_OF_BYTE);
}

// The portable formatter's line with 16-byte vectors: the hex digits by
// table look-up in a register, the pairs moved into place with the
// separators by byte shuffles, and the byte classes by range tests on all
// 16 bytes at once.
inline void WriteSsse3Line(char* dst, const unsigned char* bytes, uint32_t address)
{
    WriteDumpAddress(dst, address);

    // The digits of bytes 0-7 as pairs in pairs0, of bytes 8-15 in pairs1.
    const __m128i DIGITS = _mm_loadu_si128(reinterpret_cast<const __m128i*>(HEX_DIGITS));
    const __m128i LOW_NIBBLE = _mm_set1_epi8(0x0F);
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    __m128i high = _mm_shuffle_epi8(DIGITS, _mm_and_si128(_mm_srli_epi16(v, 4), LOW_NIBBLE));
    __m128i low = _mm_shuffle_epi8(DIGITS, _mm_and_si128(v, LOW_NIBBLE));
    __m128i pairs0 = _mm_unpacklo_epi8(high, low);
    __m128i pairs1 = _mm_unpackhi_epi8(high, low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + DUMP_HEX_COLUMN), HexVector<0>(pairs0, pairs1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + DUMP_HEX_COLUMN + 16), HexVector<1>(pairs0, pairs1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + DUMP_HEX_COLUMN + 32), HexVector<2>(pairs0, pairs1));

    __m128i leads = BytesInClass(v, SHIFT_JIS_LEAD_BYTES);
    __m128i canFollow = BytesInClass(v, SHIFT_JIS_TRAIL_BYTES);
    __m128i shown = BytesInClass(v, SHOWN_ALONE_BYTES);
    TextPlaces places = FindTextPlaces(static_cast<uint32_t>(_mm_movemask_epi8(leads)),
                                       static_cast<uint32_t>(_mm_movemask_epi8(canFollow)));
    __m128i asIs = _mm_or_si128(BytesOfMask(places.asIs), _mm_andnot_si128(BytesOfMask(places.dots), shown));
    __m128i text = _mm_or_si128(_mm_and_si128(asIs, v), _mm_andnot_si128(asIs, _mm_set1_epi8('.')));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + DUMP_TEXT_COLUMN), text);
    dst[DUMP_LINE_MAX - 2] = '\r';
    dst[DUMP_LINE_MAX - 1] = '\n';
}

void WriteSsse3Lines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address)
{
    for (size_t i = 0; i < lineCount; ++i)
        WriteSsse3Line(dst + i * DUMP_LINE_MAX, bytes + i * DUMP_LINE_BYTES,
                       address + static_cast<uint32_t>(i * DUMP_LINE_BYTES));
}

bool ProcessorHasSsse3()
{
    return __builtin_cpu_supports("ssse3");
}

} // namespace

const DumpFormatterRow SSSE3_FORMATTER_ROW = {"ssse3", WriteSsse3Lines, ProcessorHasSsse3};

#else

const DumpFormatterRow SSSE3_FORMATTER_ROW = {"ssse3", nullptr, NeverRuns};

#endif
