// The UTF-8 rendering of the dump text, for people reading it on a UTF-8
// terminal: the address and hex columns as in the exact dump, the text
// column read from the bytes by the exact column's rules, character by
// character. A character cut by the line end is shown whole where it
// starts, and a space stands for its second byte at the start of the next
// line. The table of code page 932, the portable renderer and the choice
// between it and the vector one; declared in utf8_renderer.h, used by the
// dump of a byte range (stream/range_dump.cpp).
#include <cstring>

#include "cp932_map.h"
#include "utf8_line_parts.h"
#include "utf8_renderer.h"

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

} // namespace

const char* DumpUtf8RendererName(DumpCode code)
{
    return VectorCodeName(VECTOR_UTF8_RENDERER, code);
}

bool IsDumpUtf8RendererAvailable(DumpCode code)
{
    return VectorCodeRuns(VECTOR_UTF8_RENDERER, code);
}

DumpCode FastestDumpUtf8Renderer()
{
    return FastestVectorCode(VECTOR_UTF8_RENDERER);
}

size_t WriteUtf8DumpLine(char* dst, const char* exactLine, const unsigned char* bytes, size_t count,
                         int following, bool* continued, const DumpUtf8Table& table)
{
    // Lines one at a time are few: the last of a dump or of a read.
    char* end = RenderUtf8Line<RenderPortableText>(dst, exactLine, bytes, count, following, continued, table);
    return static_cast<size_t>(end - dst);
}

size_t WriteUtf8DumpLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                          bool* continued, const DumpUtf8Table& table, DumpCode renderer)
{
    return ChooseCode(VECTOR_UTF8_RENDERER, RenderPortableLines, renderer)(dst, bytes, lineCount, address,
                                                                           continued, table);
}
