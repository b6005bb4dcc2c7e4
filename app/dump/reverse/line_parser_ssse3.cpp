// The parser of a full dump line with the SSSE3 vector instructions of
// x86 processors: the hex column's 48 bytes in three vectors. Built with
// -mssse3 (CMakeLists.txt) where the compiler targets x86, and run only
// where the processor has SSSE3 (vector_code.h); elsewhere its code is
// null. Used through the streaming reader (dump_reader.cpp).
#include "dump/reverse/line_parser.h"

#ifdef __SSSE3__
#include <tmmintrin.h>

namespace {

// Shuffle indexes that gather, from the 48 bytes of the hex column and its
// TAB in three vectors, the first (high) or second (low) digit of each
// byte; 0x80 where a vector holds no such digit.
struct GatherTable {
    unsigned char index[2][3][16];  // [low][vector][byte]
    unsigned char isDigit[3][16];   // FF where the column holds a digit
    unsigned char fixed[3][16];     // the space or TAB everywhere else
};

constexpr GatherTable MakeGatherTable()
{
    GatherTable table{};
    for (int half = 0; half < 2; ++half)
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 16; ++k) {
                int at = static_cast<int>(DUMP_HEX_STEP) * k + half;
                table.index[half][v][k] = at / 16 == v ? static_cast<unsigned char>(at % 16) : 0x80;
            }
    for (int i = 0; i < static_cast<int>(DUMP_HEX_WIDTH) + 1; ++i) {
        bool digit = i % DUMP_HEX_STEP != DUMP_HEX_STEP - 1;
        table.isDigit[i / 16][i % 16] = digit ? 0xFF : 0x00;
        table.fixed[i / 16][i % 16] = digit ? 0 : i == static_cast<int>(DUMP_HEX_WIDTH) ? '\t' : ' ';
    }
    return table;
}
constexpr GatherTable GATHER = MakeGatherTable();
static_assert(DUMP_HEX_WIDTH + 1 == 48, "the hex column and its TAB are three vectors");

inline __m128i Load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// The digit values of v, and in *valid FF where v holds a hex digit.
inline __m128i HexValues(__m128i v, __m128i* valid)
{
    __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    __m128i l = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(l, _mm_set1_epi8(5)), l);
    *valid = _mm_or_si128(isDigit, isLetter);
    return _mm_or_si128(_mm_and_si128(isDigit, d), _mm_and_si128(isLetter, _mm_add_epi8(l, _mm_set1_epi8(10))));
}

// ParsePortableFullLine with vectors.
bool ParseSsse3FullLine(const char* text, DumpLine* line)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    unsigned invalid = (p[0] ^ '0') | (p[1] ^ 'x') | (p[DUMP_ADDRESS_WIDTH] ^ '\t');
    unsigned digits = 0;
    const uint32_t address = ParseFullLineAddress(p, &digits);

    __m128i high = _mm_setzero_si128();
    __m128i low = _mm_setzero_si128();
    int shaped = 0xFFFF;
    for (int v = 0; v < 3; ++v) {
        __m128i column = Load(p + DUMP_HEX_COLUMN + 16 * v);
        __m128i valid;
        __m128i values = HexValues(column, &valid);
        __m128i isDigit = Load(GATHER.isDigit[v]);
        __m128i good = _mm_or_si128(_mm_and_si128(isDigit, valid),
                                    _mm_andnot_si128(isDigit, _mm_cmpeq_epi8(column, Load(GATHER.fixed[v]))));
        shaped &= _mm_movemask_epi8(good);
        high = _mm_or_si128(high, _mm_shuffle_epi8(values, Load(GATHER.index[0][v])));
        low = _mm_or_si128(low, _mm_shuffle_epi8(values, Load(GATHER.index[1][v])));
    }
    __m128i lf = _mm_cmpeq_epi8(Load(p + DUMP_TEXT_COLUMN), _mm_set1_epi8('\n'));
    if (invalid || (digits & 0xF0) || shaped != 0xFFFF || _mm_movemask_epi8(lf) != 0
        || address % DUMP_LINE_BYTES != 0)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line->bytes), _mm_or_si128(_mm_slli_epi16(high, 4), low));
    line->address = address;
    line->count = DUMP_LINE_BYTES;
    line->repeats = 1;
    return true;
}

} // namespace

const FullLineParser LINE_PARSER_SSSE3 = ParseSsse3FullLine;

#else

const FullLineParser LINE_PARSER_SSSE3 = nullptr;

#endif
