// The line formatter with the AVX2 vector instructions of x86 processors:
// two lines to a 256-bit vector, four lines at a time. Built with -mavx2
// (CMakeLists.txt) where the compiler targets x86, and run only where the
// processor has AVX2 (vector_code.h); elsewhere its code is null. Used
// through line_formatter.cpp.
#include "dump/lines/line_parts.h"

#ifdef __AVX2__
#include <immintrin.h>

#include "dump/lines/avx2_line_masks.h"

namespace {

inline __m256i Load(const void* constant)
{
    return _mm256_load_si256(static_cast<const __m256i*>(constant));
}

// The 16 digits of a piece's window: from the digit pairs of bytes 0-7
// (pairs0) and 8-15 (pairs1).
template <int WINDOW>
inline __m256i DigitWindow(__m256i pairs0, __m256i pairs1)
{
    if constexpr (WINDOW == 0)
        return pairs0;
    else if constexpr (WINDOW == 16)
        return pairs1;
    else
        return _mm256_alignr_epi8(pairs1, pairs0, WINDOW);
}

template <size_t PIECE>
inline __m256i HexPiece(__m256i pairs0, __m256i pairs1)
{
    __m256i digits = _mm256_shuffle_epi8(DigitWindow<AVX2_MASKS.window[PIECE]>(pairs0, pairs1),
                                         Load(AVX2_MASKS.fromPairs[PIECE]));
    return _mm256_or_si256(digits, Load(AVX2_MASKS.fixed[PIECE]));
}

// Stores the two lines' halves of piece at their place in two lines that
// follow each other.
inline void StorePiece(char* dst, size_t at, __m256i piece)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), _mm256_castsi256_si128(piece));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + DUMP_LINE_MAX + at), _mm256_extracti128_si256(piece, 1));
}

// The bytes of the text column that show as themselves, for four lines at
// once, line k in bits 16k to 16k+15 of each mask: the rule of
// SecondByteMask and FindTextPlaces (line_parts.h), with the shifts and
// carries kept from crossing from one line into the next. A run of lead
// bytes reaching the end of its line is added without its last bit, so
// that the carry stops there; that bit only decides the byte after the
// line, which is cleared. A byte shows as itself when it is in a valid
// pair, or shown alone and no second byte.
inline uint64_t KeptTextBytes(uint64_t leads, uint64_t trails, uint64_t shown)
{
    const uint64_t EVEN_PLACES = 0x5555555555555555;
    const uint64_t ODD_PLACES = ~EVEN_PLACES;
    const uint64_t LINE_FIRST = 0x0001000100010001;
    const uint64_t LINE_LAST = LINE_FIRST << 15;
    uint64_t runStarts = leads & ~((leads << 1) & ~LINE_FIRST);
    uint64_t runsFromEven = leads & ~((leads & ~LINE_LAST) + (runStarts & EVEN_PLACES));
    uint64_t runsFromOdd = leads & ~runsFromEven;
    uint64_t second = (((runsFromEven & EVEN_PLACES) | (runsFromOdd & ODD_PLACES)) << 1) & ~LINE_FIRST;
    uint64_t pairs = second & trails;
    return pairs | pairs >> 1 | (shown & ~second);
}

// The bytes of two lines whose class bits are at least atLeast, as a
// 32-bit mask: adding up to 80 sets their top bit.
inline uint64_t AtLeast(__m256i classes, unsigned char atLeast)
{
    __m256i topBit = _mm256_adds_epu8(classes, _mm256_set1_epi8(static_cast<char>(0x80 - atLeast)));
    return static_cast<uint32_t>(_mm256_movemask_epi8(topBit));
}

// The bytes of two lines whose class bits miss all of bits.
inline uint64_t NoneOf(__m256i classes, unsigned char bits)
{
    __m256i in = _mm256_and_si256(classes, _mm256_set1_epi8(static_cast<char>(bits)));
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(in, _mm256_setzero_si256())));
}

// FF in the bytes of the two lines of a vector whose bit is set in kept,
// the lines' 32 bits at bit 32 * half.
inline __m256i KeptBytes(__m256i keptEverywhere, int half)
{
    const __m256i SPREAD = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,
                                            2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i BIT_OF_BYTE = _mm256_set1_epi64x(static_cast<int64_t>(0x8040201008040201));
    __m256i spread = _mm256_add_epi8(SPREAD, _mm256_set1_epi8(static_cast<char>(4 * half)));
    __m256i bytes = _mm256_shuffle_epi8(keptEverywhere, spread);
    return _mm256_cmpeq_epi8(_mm256_and_si256(bytes, BIT_OF_BYTE), BIT_OF_BYTE);
}

// Two lines from the 32 bytes in v: their address digits in the high 8
// bytes of each 128-bit half of addressDigits, their kept text bytes in
// kept.
inline void WriteTwoLines(char* dst, __m256i v, __m256i high, __m256i low, __m256i kept, __m256i addressDigits)
{
    const __m256i DIGITS = Load(AVX2_MASKS.digits);
    __m256i highDigits = _mm256_shuffle_epi8(DIGITS, high);
    __m256i lowDigits = _mm256_shuffle_epi8(DIGITS, low);
    __m256i pairs0 = _mm256_unpacklo_epi8(highDigits, lowDigits);
    __m256i pairs1 = _mm256_unpackhi_epi8(highDigits, lowDigits);

    __m256i text = _mm256_blendv_epi8(_mm256_set1_epi8('.'), v, kept);
    StorePiece(dst, 0, HexPiece<0>(_mm256_blend_epi32(pairs0, addressDigits, 0xCC), pairs1));
    StorePiece(dst, PIECE_BYTES, HexPiece<1>(pairs0, pairs1));
    StorePiece(dst, 2 * PIECE_BYTES, HexPiece<2>(pairs0, pairs1));
    StorePiece(dst, TEXT_PIECE_AT, _mm256_alignr_epi8(text, HexPiece<HEX_PIECES>(pairs0, pairs1), TEXT_PIECE_SHIFT));
    StorePiece(dst, LAST_PIECE_AT, _mm256_alignr_epi8(Load(AVX2_MASKS.lineEnd), text, LAST_PIECE_SHIFT));
}

// Two lines' bytes, the high and low half of each, and their classes: bit
// i of each mask for byte i.
struct ClassedBytes {
    __m256i bytes, high, low;
    uint64_t leads, trails, notShown;
};

inline ClassedBytes ClassBytes(const unsigned char* bytes)
{
    const __m256i LOW_HALF = _mm256_set1_epi8(0x0F);
    ClassedBytes c;
    c.bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    c.high = _mm256_and_si256(_mm256_srli_epi16(c.bytes, 4), LOW_HALF);
    c.low = _mm256_and_si256(c.bytes, LOW_HALF);
    __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(Load(AVX2_MASKS.classHigh), c.high),
                                       _mm256_shuffle_epi8(Load(AVX2_MASKS.classLow), c.low));
    c.leads = AtLeast(classes, AVX2_MASKS.leadAtLeast);
    c.trails = AtLeast(classes, AVX2_MASKS.trailAtLeast);
    c.notShown = NoneOf(classes, AVX2_MASKS.shownBits);
    return c;
}

// The address digits of four lines, from their addresses in the first two
// 32-bit numbers of each 128-bit half: each address byte b in a 16-bit
// word, times 0x1001 and shifted right by 4, holds b >> 4 in its low byte
// and b & 15 in its high.
inline __m256i AddressDigits(__m256i addresses)
{
    __m256i words = _mm256_shuffle_epi8(addresses, Load(AVX2_MASKS.addressBytes));
    __m256i halves = _mm256_srli_epi16(_mm256_mullo_epi16(words, _mm256_set1_epi16(0x1001)), 4);
    return _mm256_shuffle_epi8(Load(AVX2_MASKS.digits), halves);
}

// Formats four full lines from 64 bytes.
__attribute__((always_inline)) inline void WriteFourLines(char* dst, const unsigned char* bytes, __m256i addresses)
{
    ClassedBytes first = ClassBytes(bytes);
    ClassedBytes second = ClassBytes(bytes + 2 * DUMP_LINE_BYTES);
    uint64_t kept = KeptTextBytes(first.leads | second.leads << 32, first.trails | second.trails << 32,
                                  ~(first.notShown | second.notShown << 32));
    __m256i keptEverywhere = _mm256_set1_epi64x(static_cast<int64_t>(kept));
    // Lines 0 and 1 have their address digits in the low 128 bits, 2 and 3
    // in the high; each pair of lines wants one line's in each 128 bits,
    // where piece 0 takes them from.
    __m256i addressDigits = AddressDigits(addresses);
    WriteTwoLines(dst, first.bytes, first.high, first.low, KeptBytes(keptEverywhere, 0),
                  _mm256_permute4x64_epi64(addressDigits, 0x50));
    WriteTwoLines(dst + 2 * DUMP_LINE_MAX, second.bytes, second.high, second.low, KeptBytes(keptEverywhere, 1),
                  _mm256_permute4x64_epi64(addressDigits, 0xFA));
}

void WriteAvx2Lines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address)
{
    __m256i addresses = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(address)),
                                         _mm256_setr_epi32(0, DUMP_LINE_BYTES, 0, 0, 2 * DUMP_LINE_BYTES,
                                                           3 * DUMP_LINE_BYTES, 0, 0));
    const __m256i NEXT_FOUR = _mm256_set1_epi32(LINES_AT_ONCE * DUMP_LINE_BYTES);
    for (; lineCount >= LINES_AT_ONCE; lineCount -= LINES_AT_ONCE) {
        WriteFourLines(dst, bytes, addresses);
        dst += LINES_AT_ONCE * DUMP_LINE_MAX;
        bytes += LINES_AT_ONCE * DUMP_LINE_BYTES;
        addresses = _mm256_add_epi32(addresses, NEXT_FOUR);
    }
    // The last one to three lines through a buffer of four.
    if (lineCount > 0) {
        unsigned char padded[LINES_AT_ONCE * DUMP_LINE_BYTES] = {};
        char lines[LINES_AT_ONCE * DUMP_LINE_MAX];
        memcpy(padded, bytes, lineCount * DUMP_LINE_BYTES);
        WriteFourLines(lines, padded, addresses);
        memcpy(dst, lines, lineCount * DUMP_LINE_MAX);
    }
}

} // namespace

const FullLinesFunction LINE_FORMATTER_AVX2 = WriteAvx2Lines;

#else

const FullLinesFunction LINE_FORMATTER_AVX2 = nullptr;

#endif
