// The UTF-8 rendering of the dump text, for people reading it on a UTF-8
// terminal: the address and hex columns as in the exact dump, the text
// column read from the exact one character by character. A character cut
// by the line end is shown whole where it starts, and a space stands for
// its second byte at the start of the next line. Used by dump_bytes.cpp.
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "cp932_map.h"
#include "dump_bytes.h"
#include "dump_lines.h"

namespace {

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
        entry.info |= 1;
    } else if (codePoint < 0x800) {
        entry.utf8[0] = static_cast<char>(0xC0 | codePoint >> 6);
        entry.utf8[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        entry.info |= 2;
    } else {
        entry.utf8[0] = static_cast<char>(0xE0 | codePoint >> 12);
        entry.utf8[1] = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        entry.utf8[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        entry.info |= 3;
    }
    return entry;
}

} // namespace

bool BuildDumpUtf8Table(DumpUtf8Table* table)
{
    const DumpUtf8Entry TWO_DOTS = {{'.', '.', 0}, 2 | DUMP_UTF8_STEP_TWO};
    for (int first = 0; first < 256; ++first) {
        unsigned char c = static_cast<unsigned char>(first);
        DumpUtf8Entry* row = table->entries + first * 256;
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
                row[second] = shown ? EncodeEntry(codePoint, DUMP_UTF8_STEP_TWO | DUMP_UTF8_ASSIGNED) : TWO_DOTS;
            }
            continue;
        }
        // The exact column holds a byte alone only when it shows as itself
        // (printable ASCII, half-width katakana) or as a dot.
        // Half-width katakana, the class's second range, are U+FF61 on.
        const ByteRange& katakana = SHOWN_ALONE_BYTES.ranges[1];
        uint32_t codePoint = '.';
        if (IsShownAloneByte(c))
            codePoint = c >= katakana.first ? 0xFF61 + (c - katakana.first) : c;
        DumpUtf8Entry entry = EncodeEntry(codePoint, 0);
        for (int second = 0; second < 256; ++second)
            row[second] = entry;
    }
    return true;
}

namespace {

// Bit i set where t[i] (i = 0..15) is a lead byte.
uint32_t LeadByteMask(const unsigned char* t)
{
#ifdef __SSE2__
    // The class's two ranges, tested on all 16 bytes at once.
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    __m128i leads = _mm_setzero_si128();
    for (const ByteRange& range : SHIFT_JIS_LEAD_BYTES.ranges) {
        __m128i fromFirst = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(range.first)));
        __m128i beyond = _mm_subs_epu8(fromFirst, _mm_set1_epi8(static_cast<char>(range.last - range.first)));
        leads = _mm_or_si128(leads, _mm_cmpeq_epi8(beyond, _mm_setzero_si128()));
    }
    return static_cast<uint32_t>(_mm_movemask_epi8(leads));
#else
    uint32_t leads = 0;
    for (size_t i = 0; i < DUMP_LINE_BYTES; ++i)
        leads |= (BYTE_TABLES.classes[t[i]] & 1u) << i;
    return leads;
#endif
}

// Writes the UTF-8 rendering of the first count (0..16) bytes of an exact
// text column, which starts no character in the middle, and up to four
// spare bytes; returns the end. text must have 17 readable bytes. The
// characters begin where the column has no second byte of a pair, and each
// place is looked up on its own, so that nothing waits on the place before.
char* RenderText(char* dst, const char* text, size_t count, const DumpUtf8Table& table)
{
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    const uint32_t leads = LeadByteMask(t);
    const uint32_t inColumn = (1u << count) - 1;
    const uint32_t starts = ~SecondByteMask(leads & inColumn) & inColumn;
    for (size_t i = 0; i < DUMP_LINE_BYTES; ++i) {
        const DumpUtf8Entry& entry = table.entries[t[i] << 8 | t[i + 1]];
        memcpy(dst, &entry, sizeof entry);
        dst += (entry.info & DUMP_UTF8_LENGTH) & (0u - (starts >> i & 1u));
    }
    return dst;
}

} // namespace

size_t WriteUtf8DumpLine(char* dst, const char* exactLine, const unsigned char* bytes, size_t count,
                         int following, bool* continued, const DumpUtf8Table& table)
{
    memcpy(dst, exactLine, DUMP_TEXT_COLUMN);
    char* text = dst + DUMP_TEXT_COLUMN;

    // exact[i] is what the exact dump shows for bytes[i], reading from
    // bytes[from]: the line's own column, or after a continued character
    // the column of the line without its first byte.
    const char* exact = exactLine + DUMP_TEXT_COLUMN;
    size_t from = 0;
    char reread[DUMP_LINE_MAX + 1];
    if (*continued) {
        *text++ = ' ';
        from = 1;
        // A first byte that is no lead byte is a character of its own in
        // the line's column too, which then reads on from the second byte
        // as if it began there.
        if (count > 1 && (BYTE_TABLES.classes[bytes[0]] & 1u)) {
            WriteDumpLine(reread, bytes + 1, count - 1, 0);
            exact = reread + DUMP_TEXT_COLUMN - 1;
        }
    }

    // A lead byte that the exact column shows as a dot at the line end
    // starts a character there; it is shown whole when the next line's
    // first byte completes an assigned pair.
    // The tests are combined without branches: on random bytes each is
    // true often enough to be guessed wrong.
    const unsigned char last = bytes[count - 1];
    const DumpUtf8Entry* cut = nullptr;
    bool leadAlone = (count > from) & (following >= 0) & (BYTE_TABLES.classes[last] & 1u) & (exact[count - 1] == '.');
    if (leadAlone) {
        const DumpUtf8Entry& pair = table.entries[last << 8 | following];
        if (pair.info & DUMP_UTF8_ASSIGNED)
            cut = &pair;
    }
    size_t stop = cut ? count - 1 : count;
    if (stop > from)
        text = RenderText(text, exact + from, stop - from, table);
    if (cut) {
        memcpy(text, cut, sizeof *cut);
        text += cut->info & DUMP_UTF8_LENGTH;
    }
    *continued = cut != nullptr;
    *text++ = '\r';
    *text++ = '\n';
    return static_cast<size_t>(text - dst);
}
