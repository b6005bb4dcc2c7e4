// The UTF-8 rendering of the dump text, for people reading it on a UTF-8
// terminal: the address and hex columns as in the exact dump, the text
// column read from the bytes by the exact column's rules, character by
// character. A character cut by the line end is shown whole where it
// starts, and a space stands for its second byte at the start of the next
// line. The table of code page 932, the portable and SSE2 renderers and
// the table of renderers; used by dump_bytes.cpp.
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "cp932_map.h"
#include "dump_bytes.h"
#include "dump_utf8_lines.h"

namespace {

// U+FF61, the first half-width katakana: what the first byte of the byte
// class's second range shows as.
constexpr uint32_t HALF_WIDTH_KATAKANA_FIRST_CODE = 0xFF61;

// The code points of the private use area: characters of no one's font,
// shown as dots.
bool IsPrivateUse(uint32_t codePoint)
{
    return codePoint >= 0xE000 && codePoint <= 0xF8FF;
}

DumpUtf8Entry EncodeEntry(uint32_t codePoint, unsigned char flags)
{
    DumpUtf8Entry entry = {{0, 0, 0}, flags};
    if (codePoint < 0x80) {
        entry.utf8[0] = static_cast<char>(codePoint);
        entry.info |= 1 << DUMP_UTF8_LENGTH_SHIFT;
    } else if (codePoint < 0x800) {
        entry.utf8[0] = static_cast<char>(0xC0 | codePoint >> 6);
        entry.utf8[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        entry.info |= 2 << DUMP_UTF8_LENGTH_SHIFT;
    } else {
        entry.utf8[0] = static_cast<char>(0xE0 | codePoint >> 12);
        entry.utf8[1] = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        entry.utf8[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        entry.info |= 3 << DUMP_UTF8_LENGTH_SHIFT;
    }
    return entry;
}

} // namespace

bool BuildDumpUtf8Table(DumpUtf8Table* table)
{
    const DumpUtf8Entry TWO_DOTS = {{'.', '.', 0}, 2 << DUMP_UTF8_LENGTH_SHIFT | DUMP_UTF8_STEP_TWO};
    for (int first = 0; first < 256; ++first) {
        unsigned char c = static_cast<unsigned char>(first);
        if (IsShiftJisLeadByte(c)) {
            uint32_t codePoints[256];
            if (!MapCp932Row(c, codePoints))
                return false;
            for (int second = 0; second < 256; ++second) {
                uint32_t codePoint = codePoints[second];
                // A pair beyond the 3-byte forms, or mapped to a control
                // character, would break the column: none is in code page
                // 932, and such a mapping would be shown as dots too.
                bool shown = codePoint >= 0x20 && codePoint <= 0xFFFF && codePoint != 0x7F
                          && !(codePoint >= 0x80 && codePoint < 0xA0) && !IsPrivateUse(codePoint)
                          && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
                table->entries[DumpUtf8Index(c, static_cast<unsigned char>(second))] =
                    shown ? EncodeEntry(codePoint, DUMP_UTF8_STEP_TWO | DUMP_UTF8_ASSIGNED) : TWO_DOTS;
            }
            continue;
        }
        // The exact column holds a byte alone only when it shows as itself
        // (printable ASCII, half-width katakana) or as a dot.
        // Half-width katakana, the class's second range, are U+FF61 on.
        const ByteRange& katakana = SHOWN_ALONE_BYTES.ranges[1];
        uint32_t codePoint = '.';
        if (IsShownAloneByte(c))
            codePoint = c >= katakana.first ? HALF_WIDTH_KATAKANA_FIRST_CODE + (c - katakana.first) : c;
        DumpUtf8Entry entry = EncodeEntry(codePoint, 0);
        for (int second = 0; second < 256; ++second)
            table->entries[DumpUtf8Index(c, static_cast<unsigned char>(second))] = entry;
    }
    table->entries[DUMP_UTF8_NOTHING] = DumpUtf8Entry{{0, 0, 0}, 0};
    return true;
}

namespace {

// Appends the characters whose table entries index holds, one per place:
// each place is looked up on its own, so that nothing waits on the place
// before.
char* AppendCharacters(char* dst, const uint32_t (&index)[DUMP_LINE_BYTES], const DumpUtf8Table& table)
{
#pragma GCC unroll 16
    for (size_t i = 0; i < DUMP_LINE_BYTES; ++i)
        dst = AppendUtf8Word(dst, Utf8EntryWord(table.entries[index[i]]));
    return dst;
}

// The portable renderer: a place that begins a character is looked up by
// its pair of bytes, any other place as DUMP_UTF8_NOTHING.
char* RenderPortableText(char* dst, const unsigned char* bytes, size_t count, uint32_t cut,
                         const DumpUtf8Table& table, bool* leadAtEnd)
{
    uint32_t leads = 0;
    for (size_t i = 0; i < DUMP_LINE_BYTES; ++i)
        leads |= (BYTE_TABLES.classes[bytes[i]] & 1u) << i;
    Utf8LineStarts line = FindUtf8LineStarts(leads, count, cut);
    uint32_t index[DUMP_LINE_BYTES];
    for (size_t i = 0; i < DUMP_LINE_BYTES; ++i)
        index[i] = static_cast<uint32_t>(line.starts >> i & 1u ? DumpUtf8Index(bytes[i], bytes[i + 1])
                                                               : DUMP_UTF8_NOTHING);
    *leadAtEnd = line.leadAtEnd;
    return AppendCharacters(dst, index, table);
}

size_t RenderPortableLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                           bool* continued, const DumpUtf8Table& table)
{
    return RenderUtf8Lines<RenderPortableText>(dst, bytes, lineCount, address, continued, table);
}

#ifdef __SSE2__
// FF where a byte of v is a lead byte: the class's two ranges, tested on
// all 16 bytes at once.
__m128i LeadBytesOf(__m128i v)
{
    __m128i isLead = _mm_setzero_si128();
    for (const ByteRange& range : SHIFT_JIS_LEAD_BYTES.ranges) {
        __m128i fromFirst = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(range.first)));
        __m128i beyond = _mm_subs_epu8(fromFirst, _mm_set1_epi8(static_cast<char>(range.last - range.first)));
        isLead = _mm_or_si128(isLead, _mm_cmpeq_epi8(beyond, _mm_setzero_si128()));
    }
    return isLead;
}

// The portable renderer with the places' indexes worked out on all 16
// bytes at once; SSE2 is in every x86-64 processor, so this one needs no
// flags of its own.
char* RenderSse2Text(char* dst, const unsigned char* bytes, size_t count, uint32_t cut,
                     const DumpUtf8Table& table, bool* leadAtEnd)
{
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1));
    __m128i isLead = LeadBytesOf(v);
    Utf8LineStarts line = FindUtf8LineStarts(static_cast<uint32_t>(_mm_movemask_epi8(isLead)), count, cut);
    // DumpUtf8Index of the byte and the next one where a character begins,
    // else DUMP_UTF8_NOTHING. A byte alone is looked up with 0 after it,
    // which keeps those lookups in the table's first 1 KiB.
    __m128i nextOfLead = _mm_and_si128(next, isLead);
    __m128i begins = _mm_set_epi64x(static_cast<long long>(BYTE_TABLES.bytesOf[line.starts >> 8]),
                                    static_cast<long long>(BYTE_TABLES.bytesOf[line.starts & 0xFF]));
    const __m128i zero = _mm_setzero_si128();
    const __m128i nothing = _mm_set1_epi32(static_cast<int>(DUMP_UTF8_NOTHING));
    const __m128i pairs[2] = {_mm_unpacklo_epi8(v, nextOfLead), _mm_unpackhi_epi8(v, nextOfLead)};
    const __m128i pairBegins[2] = {_mm_unpacklo_epi8(begins, begins), _mm_unpackhi_epi8(begins, begins)};
    uint32_t index[DUMP_LINE_BYTES];
    for (int half = 0; half < 2; ++half) {
        __m128i lowPairs = _mm_unpacklo_epi16(pairs[half], zero);
        __m128i lowBegins = _mm_unpacklo_epi16(pairBegins[half], pairBegins[half]);
        __m128i highPairs = _mm_unpackhi_epi16(pairs[half], zero);
        __m128i highBegins = _mm_unpackhi_epi16(pairBegins[half], pairBegins[half]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index + 8 * half),
                         _mm_or_si128(_mm_and_si128(lowBegins, lowPairs), _mm_andnot_si128(lowBegins, nothing)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index + 8 * half + 4),
                         _mm_or_si128(_mm_and_si128(highBegins, highPairs), _mm_andnot_si128(highBegins, nothing)));
    }
    *leadAtEnd = line.leadAtEnd;
    return AppendCharacters(dst, index, table);
}

size_t RenderSse2Lines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                       bool* continued, const DumpUtf8Table& table)
{
    return RenderUtf8Lines<RenderSse2Text>(dst, bytes, lineCount, address, continued, table);
}

const DumpUtf8RendererRow SSE2_UTF8_RENDERER_ROW = {"sse2", RenderSse2Lines, AlwaysRuns};
#else
const DumpUtf8RendererRow SSE2_UTF8_RENDERER_ROW = {"sse2", nullptr, NeverRuns};
#endif

const DumpUtf8RendererRow PORTABLE_UTF8_RENDERER_ROW = {"portable", RenderPortableLines, AlwaysRuns};

// In the order of DumpUtf8Renderer; the fastest comes last.
const DumpUtf8RendererRow* const RENDERERS[] = {
    &PORTABLE_UTF8_RENDERER_ROW,
    &SSE2_UTF8_RENDERER_ROW,
    &AVX512_UTF8_RENDERER_ROW,
};
static_assert(sizeof RENDERERS / sizeof RENDERERS[0] == DUMP_UTF8_RENDERER_COUNT, "a row per renderer");

} // namespace

const char* DumpUtf8RendererName(DumpUtf8Renderer renderer)
{
    return RowName(RENDERERS, renderer);
}

bool IsDumpUtf8RendererAvailable(DumpUtf8Renderer renderer)
{
    return RowRuns(RENDERERS, renderer);
}

DumpUtf8Renderer FastestDumpUtf8Renderer()
{
    return static_cast<DumpUtf8Renderer>(FastestRow(RENDERERS));
}

size_t WriteUtf8DumpLine(char* dst, const char* exactLine, const unsigned char* bytes, size_t count,
                         int following, bool* continued, const DumpUtf8Table& table)
{
    // Lines one at a time are few: the last of a dump or of a read.
    char* end = RenderUtf8Line<RenderPortableText>(dst, exactLine, bytes, count, following, continued, table);
    return static_cast<size_t>(end - dst);
}

size_t WriteUtf8DumpLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                          bool* continued, const DumpUtf8Table& table, DumpUtf8Renderer renderer)
{
    return RENDERERS[renderer]->lines(dst, bytes, lineCount, address, continued, table);
}
