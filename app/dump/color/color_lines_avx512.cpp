// The writer of full coloured exact lines with AVX-512: each line is laid
// out in four 64-byte registers with every place's SGR in it, by byte
// permutes from the hex digits, the SGR digits, the text and a few
// constants; the SGRs of the places where the kind stays are then
// compressed out, and each register is stored whole, moving on by the
// bytes it kept. Built with the flags of AVX-512 VBMI2 (CMakeLists.txt)
// where the compiler targets x86, and run only where the processor has
// them (vector_code.h); the same bytes as the portable writer in
// color_lines.cpp.
#include "dump/color/color_parts.h"

#if defined(__AVX512VBMI2__) && defined(__AVX512VBMI__) && defined(__AVX512BW__)
#include <immintrin.h>

// GCC 12's AVX-512 intrinsics pass an undefined register where all lanes are
// written, and warn of it wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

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
    for (int e = 0; e < 3; ++e) {
        const __mmask16 exception = _mm_cmpeq_epi8_mask(v, _mm_set1_epi8(static_cast<char>(NIBBLE_EXCEPTIONS[e])));
        kinds = _mm_mask_mov_epi8(kinds, exception, _mm_set1_epi8(static_cast<char>(AloneKind(NIBBLE_EXCEPTIONS[e]))));
    }
    kinds = _mm_mask_mov_epi8(kinds, static_cast<__mmask16>(places.dots), _mm_set1_epi8(BYTE_KIND_OTHER));
    return _mm_mask_mov_epi8(kinds, static_cast<__mmask16>(places.asIs), _mm_set1_epi8(BYTE_KIND_MULTIBYTE));
}

// The length of a full line whose bit i of changes is set where the kind
// after place i differs from its own: an SGR for each change in the hex
// column, and for each in the text column but after its last place.
inline size_t ColorLineLength(uint32_t changes)
{
    return DUMP_HEX_COLUMN + COLOR_SGR_LENGTH + DUMP_LINE_BYTES * DUMP_HEX_STEP + DUMP_LINE_BYTES
         + COLOR_LINE_END_MAX + COLOR_SGR_LENGTH * (__builtin_popcount(changes) + __builtin_popcount(changes & 0x7FFF));
}

// What the cells of a full line are made from.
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

// The bytes the permutes take from: the first source holds the hex digits
// of each place's high and low nibble and the two digits of the SGR of the
// kind after it, the second the text column and the constants.
enum SourceByte : unsigned char {
    SOURCE_HIGH_DIGITS = 0,
    SOURCE_LOW_DIGITS = 16,
    SOURCE_SGR_DIGITS_1 = 32,
    SOURCE_SGR_DIGITS_2 = 48,
    SOURCE_TEXT = 64,
    SOURCE_SPACE = 80,
    SOURCE_ESCAPE,
    SOURCE_BRACKET,
    SOURCE_M,
    SOURCE_TAB,
    SOURCE_ZERO,
    SOURCE_CR,
    SOURCE_LF,
};

constexpr char CONSTANTS[] = " \x1b[m\t0\r\n";
static_assert(sizeof CONSTANTS - 1 == SOURCE_LF - SOURCE_SPACE + 1, "a constant for each constant source byte");

constexpr size_t HEX_CELL = DUMP_HEX_STEP + COLOR_SGR_LENGTH;  // h h space ESC [ d d m
constexpr size_t TEXT_CELL = 1 + COLOR_SGR_LENGTH;             // t ESC [ d d m
constexpr size_t CELLS_PER_REGISTER = DUMP_LINE_BYTES / 2;
static_assert(CELLS_PER_REGISTER * HEX_CELL == 64, "half a line's hex cells fill a register");
static_assert(CELLS_PER_REGISTER * TEXT_CELL + COLOR_LINE_END_MAX <= 64,
              "half a line's text cells and the line end fit a register");

// One register of a line: where each byte comes from, and which bytes are
// kept by the changes of kind after its eight places.
struct Layout {
    alignas(64) unsigned char source[64];
    unsigned first;  // its first place
    // The bytes kept: fixed, and an SGR for each change at the places of
    // sgrPlaces (bit i for place i).
    unsigned fixed;
    uint32_t sgrPlaces;
    // By the bits of its places in the line's mask of changes (bit 0 for
    // place first): bit j set where byte j is kept.
    uint64_t keep[256];
};

// Lays out the cells of places first..first+7 from byte 0 of the
// register: each cell's fixedBytes bytes, fixedSource(place, at) the
// source of each, then the SGR of the kind after the place, which is kept
// where the kind changes there and sgrPlaces has the place.
template <class FixedSource>
constexpr void LayOutCells(Layout& l, unsigned first, unsigned fixedBytes, uint32_t sgrPlaces, FixedSource fixedSource)
{
    const unsigned cellLength = fixedBytes + COLOR_SGR_LENGTH;
    for (unsigned j = 0; j < CELLS_PER_REGISTER * cellLength; ++j) {
        const unsigned place = first + j / cellLength, at = j % cellLength;
        const unsigned char sgr[COLOR_SGR_LENGTH] = {
            SOURCE_ESCAPE,
            SOURCE_BRACKET,
            static_cast<unsigned char>(SOURCE_SGR_DIGITS_1 + place),
            static_cast<unsigned char>(SOURCE_SGR_DIGITS_2 + place),
            SOURCE_M,
        };
        l.source[j] = at < fixedBytes ? fixedSource(place, at) : sgr[at - fixedBytes];
    }
    l.first = first;
    l.fixed = CELLS_PER_REGISTER * fixedBytes;
    l.sgrPlaces = sgrPlaces;
    const uint64_t fixedOfCell = (uint64_t{1} << fixedBytes) - 1;
    const uint64_t sgrOfCell = ((uint64_t{1} << COLOR_SGR_LENGTH) - 1) << fixedBytes;
    for (unsigned changes = 0; changes < 256; ++changes) {
        uint64_t keep = 0;
        for (unsigned c = 0; c < CELLS_PER_REGISTER; ++c) {
            const bool sgrKept = (changes >> c & 1) && (sgrPlaces >> (first + c) & 1);
            keep |= (fixedOfCell | (sgrKept ? sgrOfCell : 0)) << (c * cellLength);
        }
        l.keep[changes] = keep;
    }
}

// The hex column's cells of places first..first+7 (its last place's space
// is the TAB before the text column).
constexpr Layout HexLayout(unsigned first)
{
    Layout l{};
    LayOutCells(l, first, DUMP_HEX_STEP, 0xFFu << first, [](unsigned place, unsigned at) {
        const unsigned char separator = place == DUMP_LINE_BYTES - 1 ? SOURCE_TAB : SOURCE_SPACE;
        return at == 0 ? static_cast<unsigned char>(SOURCE_HIGH_DIGITS + place)
             : at == 1 ? static_cast<unsigned char>(SOURCE_LOW_DIGITS + place)
                       : separator;
    });
    return l;
}

// The text column's cells of places first..first+7; after the last place
// no SGR but the reset and the line end.
constexpr Layout TextLayout(unsigned first)
{
    Layout l{};
    LayOutCells(l, first, 1, 0xFFu << first & 0x7FFF,
                [](unsigned place, unsigned) { return static_cast<unsigned char>(SOURCE_TEXT + place); });
    if (first + CELLS_PER_REGISTER == DUMP_LINE_BYTES) {
        const unsigned char end[COLOR_LINE_END_MAX] = {SOURCE_ESCAPE, SOURCE_BRACKET, SOURCE_ZERO, SOURCE_M,
                                                       SOURCE_CR, SOURCE_LF};
        uint64_t lineEnd = 0;
        for (unsigned i = 0; i < COLOR_LINE_END_MAX; ++i) {
            const unsigned j = CELLS_PER_REGISTER * TEXT_CELL + i;
            l.source[j] = end[i];
            lineEnd |= uint64_t{1} << j;
        }
        for (uint64_t& keep : l.keep)
            keep |= lineEnd;
        l.fixed += COLOR_LINE_END_MAX;
    }
    return l;
}

struct LineLayouts {
    Layout registers[4];
};

constexpr LineLayouts LINE_LAYOUTS = {{HexLayout(0), HexLayout(CELLS_PER_REGISTER), TextLayout(0),
                                       TextLayout(CELLS_PER_REGISTER)}};

// Lays out one register of the line from the sources, keeps the SGRs of
// the places whose bit is set in changes, and stores it at dst, up to 64
// bytes; returns where the next one goes.
inline char* PutLayout(char* dst, const Layout& layout, __m512i source1, __m512i source2, uint32_t changes)
{
    const __m512i bytes = _mm512_permutex2var_epi8(source1, _mm512_load_si512(layout.source), source2);
    const __mmask64 keep = layout.keep[changes >> layout.first & 0xFF];
    _mm512_storeu_si512(dst, _mm512_maskz_compress_epi8(keep, bytes));
    return dst + layout.fixed + COLOR_SGR_LENGTH * __builtin_popcount(changes & layout.sgrPlaces);
}

// A register of two halves.
inline __m512i JoinHalves(__m256i low, __m256i high)
{
    return _mm512_shuffle_i64x2(_mm512_zextsi256_si512(low), _mm512_zextsi256_si512(high), 0x44);
}

char* WriteAvx512ColorLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address)
{
    // By 128-bit lane: the hex digits twice, then the SGRs' two digits by kind.
    const __m128i hexDigits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(HEX_DIGITS));
    const __m512i digitTables =
        JoinHalves(_mm256_broadcastsi128_si256(hexDigits), _mm256_set_m128i(SgrByteTable(3), SgrByteTable(2)));
    alignas(64) char constants[64] = {};
    memcpy(constants + (SOURCE_SPACE - SOURCE_TEXT), CONSTANTS, sizeof CONSTANTS - 1);
    const __m512i constantSource = _mm512_load_si512(constants);

    for (size_t n = 0; n < lineCount; ++n, bytes += DUMP_LINE_BYTES, address += DUMP_LINE_BYTES) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const LineKinds line = ReadLineKinds(v);
        const uint32_t changeBits = static_cast<uint32_t>(_mm_movemask_epi8(line.nextChanges));
        char* const lineEnd = dst + ColorLineLength(changeBits);
        const __m128i lowNibbles = _mm_and_si128(v, _mm_set1_epi8(0x0F));
        const __m512i digitIndex = JoinHalves(_mm256_set_m128i(lowNibbles, line.highNibbles),
                                              _mm256_broadcastsi128_si256(line.nextKinds));
        const __m512i source1 = _mm512_shuffle_epi8(digitTables, digitIndex);
        const __m512i source2 = _mm512_inserti32x4(constantSource, line.text, 0);

        dst = PutLineStart(dst, address, line.kinds);
        for (const Layout& layout : LINE_LAYOUTS.registers)
            dst = PutLayout(dst, layout, source1, source2, changeBits);
        dst = lineEnd;
    }
    return dst;
}

} // namespace

const ColorLinesFunction COLOR_LINES_AVX512 = WriteAvx512ColorLines;

#else

const ColorLinesFunction COLOR_LINES_AVX512 = nullptr;

#endif
