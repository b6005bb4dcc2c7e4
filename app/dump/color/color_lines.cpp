// The coloured exact dump lines: the kinds of a line's bytes as the exact
// text column reads them, and the lines written from them with an SGR
// wherever the kind changes, one line at a time or as many full lines as
// fit, by the portable writer or its vector variant
// (color_lines_avx512.cpp). A place and its SGR go out in one 8-byte move,
// the SGR shifted out where the kind stays, so that no branch depends on
// the data. Declared in color_lines.h.
#include "dump/color/color_lines.h"

#include <cstring>

#include "dump/color/color_cells.h"

const char* ByteKindSgr(ByteKind kind)
{
    return SGRS[kind];
}

namespace {

// ExactByteKinds, inline for the writers' loops: the pairs and the dots of
// the exact text column from its masks of lead and trail bytes.
inline void ReadExactKinds(const unsigned char* bytes, size_t count, unsigned char* kinds)
{
    uint32_t classes = 0;
    for (size_t i = 0; i < count; ++i)
        classes |= BYTE_TABLES.classes[bytes[i]] << i;
    const TextPlaces places = FindTextPlaces(classes & 0xFFFF, classes >> 16);
    for (size_t i = 0; i < count; ++i)
        kinds[i] = COLOR_TABLES.exactKinds[bytes[i] | (places.asIs >> i & 1) << 8 | (places.dots >> i & 1) << 9];
}

inline char* ColorExactLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address)
{
    unsigned char kinds[DUMP_LINE_BYTES];
    ReadExactKinds(bytes, count, kinds);
    uint32_t changes;
    unsigned last;
    dst = PutHexColumn(dst, address, bytes, kinds, count, &changes, &last);
    // The text column changes kind where the hex column does, but at its
    // first place, which follows the hex column's last.
    changes = (changes & ~1u) | (kinds[0] != last);
    for (size_t i = 0; i < count; ++i)
        dst = PutCell(dst, COLOR_TABLES.textCells[kinds[i]][bytes[i]], 1, changes >> i & 1);
    return PutColorLineEnd(dst);
}

char* WritePortableColorLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address)
{
    for (size_t n = 0; n < lineCount; ++n, bytes += DUMP_LINE_BYTES, address += DUMP_LINE_BYTES)
        dst = ColorExactLine(dst, bytes, DUMP_LINE_BYTES, address);
    return dst;
}

} // namespace

void ExactByteKinds(const unsigned char* bytes, size_t count, ByteKind* kinds)
{
    unsigned char k[DUMP_LINE_BYTES];
    ReadExactKinds(bytes, count, k);
    for (size_t i = 0; i < count; ++i)
        kinds[i] = static_cast<ByteKind>(k[i]);
}

size_t WriteColorDumpLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address)
{
    return static_cast<size_t>(ColorExactLine(dst, bytes, count, address) - dst);
}

size_t WriteColorDumpLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address, DumpCode code)
{
    return static_cast<size_t>(ChooseCode(COLOR_LINES_AVX512, WritePortableColorLines, code)(dst, bytes, lineCount,
                                                                                             address) - dst);
}
