// The coloured dump lines: the kinds of a line's bytes, exact or as the
// text renderer reads its forms, and the lines written from the uncoloured
// ones with an SGR wherever the kind changes. A place and its SGR go out in
// one 8-byte move, the SGR shifted out where the kind stays, so that no
// branch depends on the data. Declared in color_lines.h.
#include "color_lines.h"

#include <cstring>

#include "color_parts.h"

const char* ByteKindSgr(ByteKind kind)
{
    return SGRS[kind];
}

namespace {

constexpr uint32_t HALF_WIDTH_KATAKANA_FIRST = 0xFF61;
constexpr uint32_t HALF_WIDTH_KATAKANA_LAST = 0xFF9F;

// Worked out once for every byte, in the little-endian order of the
// stores (which the text renderer's texts assume too):
//
//   exactKinds  the kind of a byte in the exact text column, by the byte
//               and two bits of where it is: +256 in a pair shown as it
//               is, +512 in a pair of dots (a lead byte with a second byte
//               that cannot follow it)
//   hexCells    by kind and byte: its SGR, its two hex digits and a space
//   textCells   by kind and byte: its SGR and the exact text column's byte
//               for it (itself where it is shown, else a dot)
//   sgrs        each kind's SGR alone
struct ColorTables {
    unsigned char exactKinds[4 * 256];
    uint64_t hexCells[BYTE_KIND_COUNT][256];
    uint64_t textCells[BYTE_KIND_COUNT][256];
    uint64_t sgrs[BYTE_KIND_COUNT];
};

constexpr unsigned SGR_BITS = 8 * COLOR_SGR_LENGTH;
static_assert(COLOR_SGR_LENGTH + DUMP_HEX_STEP <= 8, "an SGR and a hex place fit in one word");

constexpr uint64_t WordOf(const char* bytes, size_t length)
{
    uint64_t word = 0;
    for (size_t i = 0; i < length; ++i)
        word |= uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return word;
}

constexpr ColorTables MakeColorTables()
{
    ColorTables t{};
    for (unsigned b = 0; b < 256; ++b) {
        const ByteKind alone = AloneKind(b);
        t.exactKinds[b] = alone;
        t.exactKinds[256 + b] = BYTE_KIND_MULTIBYTE;
        t.exactKinds[512 + b] = BYTE_KIND_OTHER;
        t.exactKinds[768 + b] = BYTE_KIND_OTHER;  // never: a place is in one pair
        for (unsigned k = 0; k < BYTE_KIND_COUNT; ++k) {
            const uint64_t sgr = WordOf(SGRS[k], COLOR_SGR_LENGTH);
            const uint64_t hex = WordOf(BYTE_TABLES.hex[b], DUMP_HEX_STEP);
            const bool shown = ShownAsItself(k);
            t.hexCells[k][b] = sgr | hex << SGR_BITS;
            t.textCells[k][b] = sgr | uint64_t(shown ? b : '.') << SGR_BITS;
            t.sgrs[k] = sgr;
        }
    }
    return t;
}

constexpr ColorTables COLOR_TABLES = MakeColorTables();

// Stores cell, whose place is placeLength bytes after the SGR, and returns
// the end: with the SGR when changed is 1, without when 0. Masks rather
// than conditions, which the compiler makes branches that random data
// mispredicts.
inline char* PutCell(char* dst, uint64_t cell, size_t placeLength, unsigned changed)
{
    const uint64_t word = cell >> ((changed - 1u) & SGR_BITS);
    memcpy(dst, &word, sizeof word);
    return dst + placeLength + ((0u - changed) & COLOR_SGR_LENGTH);
}

// The address and hex columns of bytes[0..count) at address, coloured by
// kinds. Returns the end; *changes gets bit i set where place i has its
// SGR, *last the kind of the last place.
inline char* PutHexColumn(char* dst, uint32_t address, const unsigned char* bytes, const unsigned char* kinds,
                          size_t count, uint32_t* changes, unsigned* last)
{
    WriteDumpAddress(dst, address);
    dst += DUMP_HEX_COLUMN;
    unsigned previous = NO_KIND;
    uint32_t changed = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned c = kinds[i] != previous;
        changed |= c << i;
        dst = PutCell(dst, COLOR_TABLES.hexCells[kinds[i]][bytes[i]], DUMP_HEX_STEP, c);
        previous = kinds[i];
    }
    // A short line's padding; the TAB in place of the last separator.
    const size_t padding = DUMP_HEX_STEP * (DUMP_LINE_BYTES - count);
    memset(dst, ' ', padding);
    dst += padding;
    dst[-1] = '\t';
    *changes = changed;
    *last = previous;
    return dst;
}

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

// The code point of a character's UTF-8, its bytes in the low bytes of text.
uint32_t DecodeUtf8(uint64_t text, unsigned length)
{
    const uint32_t lead = text & 0xFF;
    if (length == 1)
        return lead;
    static const uint32_t LEAD_BITS[5] = {0, 0, 0x1F, 0x0F, 0x07};
    uint32_t codePoint = lead & LEAD_BITS[length];
    for (unsigned i = 1; i < length; ++i)
        codePoint = codePoint << 6 | (text >> (8 * i) & 0x3F);
    return codePoint;
}

} // namespace

void ExactByteKinds(const unsigned char* bytes, size_t count, ByteKind* kinds)
{
    unsigned char k[DUMP_LINE_BYTES];
    ReadExactKinds(bytes, count, k);
    for (size_t i = 0; i < count; ++i)
        kinds[i] = static_cast<ByteKind>(k[i]);
}

ByteKind KindOfTextForm(const DumpTextTable& table, const DumpTextForm& form, const unsigned char* bytes)
{
    if (!form.shown) {
        // A UTF-16 unit that is no character may still be a NUL or a control.
        const bool utf16 = table.encoding == DUMP_ENCODING_UTF16LE || table.encoding == DUMP_ENCODING_UTF16BE;
        if (form.formBytes == 1)
            return bytes[0] < 0x80 && AsciiKind(bytes[0]) != BYTE_KIND_ASCII ? AsciiKind(bytes[0]) : BYTE_KIND_OTHER;
        if (utf16 && form.formBytes == 2) {
            const uint32_t unit = table.encoding == DUMP_ENCODING_UTF16BE ? uint32_t(bytes[0]) << 8 | bytes[1]
                                                                          : uint32_t(bytes[1]) << 8 | bytes[0];
            if (unit < 0x80 && AsciiKind(unit) != BYTE_KIND_ASCII)
                return AsciiKind(unit);
        }
        return BYTE_KIND_OTHER;
    }
    const uint32_t codePoint = DecodeUtf8(form.text, form.utf8Length);
    if (codePoint < 0x80)
        return AsciiKind(codePoint);
    if (codePoint >= HALF_WIDTH_KATAKANA_FIRST && codePoint <= HALF_WIDTH_KATAKANA_LAST)
        return BYTE_KIND_KATAKANA;
    return form.formBytes > 1 ? BYTE_KIND_MULTIBYTE : BYTE_KIND_OTHER;
}

size_t WriteColorDumpLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address)
{
    return static_cast<size_t>(ColorExactLine(dst, bytes, count, address) - dst);
}

void BuildColorPairKinds(const DumpTextTable& table, ColorPairKinds* pairKinds)
{
    for (size_t index = 0; index < TEXT_PAIRS; ++index) {
        if (table.infos[index] & TEXT_LONG_FORM) {
            pairKinds->kinds[index] = COLOR_KIND_READ_WHOLE;
            continue;
        }
        const unsigned char pair[TEXT_FORM_MAX] = {static_cast<unsigned char>(index & 0xFF),
                                                   static_cast<unsigned char>(index >> 8)};
        pairKinds->kinds[index] = KindOfTextForm(table, ReadDumpTextForm(table, pair, 2), pair);
    }
}

size_t WriteColorTextDumpLine(char* dst, const unsigned char* bytes, size_t count, size_t following,
                              uint32_t address, ColorTextState* state, const DumpTextTable& table,
                              ByteKind* kindsOut, const ColorPairKinds* pairKinds)
{
    // The forms of the line, read as the renderer reads them: first the
    // bytes of a character shown on the line before, then form by form; a
    // form the line end cuts is shown whole here when it is a character.
    struct Placed {
        DumpTextForm form;
        unsigned at;
        unsigned char kind;
    };
    Placed forms[DUMP_LINE_BYTES];
    size_t formCount = 0;
    unsigned char kinds[DUMP_LINE_BYTES];
    const size_t available = count + following;
    const size_t skip = state->continued < count ? state->continued : count;
    for (size_t i = 0; i < skip; ++i)
        kinds[i] = state->continuedKind;
    for (size_t at = skip; at < count;) {
        // A pair that is the whole form, or whose first byte is, on the
        // line and with both bytes in the dump, straight from the tables;
        // the rest read whole.
        const size_t index = DumpTextIndex(bytes[at], bytes[at + 1]);
        const unsigned char info = table.infos[index];
        const unsigned formBytes = (info >> TEXT_FORM_BYTES_SHIFT & 3u) + 1;
        DumpTextForm form;
        unsigned char kind;
        if (pairKinds && pairKinds->kinds[index] != COLOR_KIND_READ_WHOLE && available - at >= 2
            && at + formBytes <= count) {
            kind = pairKinds->kinds[index];
            uint32_t text;
            memcpy(&text, table.texts[index], sizeof text);
            form = DumpTextForm{text, unsigned(info & TEXT_LENGTH_MASK), formBytes, 0, 0, (info & TEXT_SHOWN) != 0};
        } else {
            form = ReadDumpTextForm(table, bytes + at, available - at);
            kind = KindOfTextForm(table, form, bytes + at);
        }
        forms[formCount++] = Placed{form, static_cast<unsigned>(at), kind};
        for (size_t i = at; i < at + form.formBytes && i < count; ++i)
            kinds[i] = kind;
        at += form.formBytes;
    }
    if (kindsOut)
        for (size_t i = 0; i < count; ++i)
            kindsOut[i] = static_cast<ByteKind>(kinds[i]);

    uint32_t changes;
    unsigned previous;
    char* end = PutHexColumn(dst, address, bytes, kinds, count, &changes, &previous);
    // The text's SGRs go where the kind changes from form to form.
    auto putSgr = [&](unsigned kind, uint64_t place, size_t placeLength) {
        end = PutCell(end, COLOR_TABLES.sgrs[kind] | place << SGR_BITS, placeLength, kind != previous);
        previous = kind;
    };
    const uint64_t SPACES = 0x20202020;
    if (skip > 0)
        putSgr(state->continuedKind, SPACES, skip);
    state->continued = 0;
    for (size_t f = 0; f < formCount; ++f) {
        const DumpTextForm& form = forms[f].form;
        const size_t onLine = count - forms[f].at;
        if (form.formBytes <= onLine) {
            putSgr(forms[f].kind, 0, 0);
            memcpy(end, &form.text, sizeof form.text);
            end += form.textLength;
            continue;
        }
        // The form the line end cuts: whole here when it is a character,
        // its bytes on the next line then spaces of its kind; else dots.
        putSgr(forms[f].kind, 0, 0);
        if (!form.shown) {
            memcpy(end, "....", 4);
            end += onLine;
            break;
        }
        memcpy(end, &form.text, sizeof form.text);
        end += form.utf8Length;
        memcpy(end, &SPACES, 4);
        end += onLine > form.width ? onLine - form.width : 0;
        state->continued = static_cast<unsigned>(form.formBytes - onLine);
        state->continuedKind = static_cast<ByteKind>(forms[f].kind);
    }
    return static_cast<size_t>(PutColorLineEnd(end) - dst);
}

namespace {

// Writes one coloured line with write (at most LineMax bytes and the spare)
// straight into the buffer when it has room, else through a buffer of its
// own that AppendDumpText splits.
template <size_t LineMax, class Write>
bool AppendColorLine(DumpTextBuffer* buffer, Write write)
{
    if (buffer->capacity - buffer->filled >= LineMax + COLOR_LINE_SPARE) {
        buffer->filled += write(buffer->text + buffer->filled);
        return true;
    }
    char line[LineMax + COLOR_LINE_SPARE];
    return AppendDumpText(buffer, line, write(line));
}

} // namespace

namespace {

char* WritePortableColorLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address)
{
    for (size_t n = 0; n < lineCount; ++n, bytes += DUMP_LINE_BYTES, address += DUMP_LINE_BYTES)
        dst = ColorExactLine(dst, bytes, DUMP_LINE_BYTES, address);
    return dst;
}

} // namespace

const char* ColorLinesWriterName(DumpCode code)
{
    return VectorCodeName(VECTOR_COLOR_LINES, code);
}

bool IsColorLinesWriterAvailable(DumpCode code)
{
    return VectorCodeRuns(VECTOR_COLOR_LINES, code);
}

DumpCode FastestColorLinesWriter()
{
    return FastestVectorCode(VECTOR_COLOR_LINES);
}

size_t WriteColorDumpLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address, DumpCode code)
{
    return static_cast<size_t>(ChooseCode(VECTOR_COLOR_LINES, WritePortableColorLines, code)(dst, bytes, lineCount,
                                                                                             address) - dst);
}

namespace {

// Appends a coloured line at 2^32 or more: the line at the low 32 bits of
// its address, then the address widened.
template <size_t LineMax, class Write>
bool AppendWideColorLine(DumpTextBuffer* buffer, uint64_t address, Write write)
{
    static_assert(DUMP_ADDRESS_EXTRA_MAX <= COLOR_LINE_SPARE, "the wider address fits the spare bytes");
    char line[LineMax + COLOR_LINE_SPARE];
    return AppendDumpText(buffer, line, WidenDumpAddress(line, write(line), address));
}

} // namespace

bool WriteColorExactLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                          uint64_t address, bool)
{
    const ColorLinesFunction write =
        ChooseCode(VECTOR_COLOR_LINES, WritePortableColorLines, *static_cast<const DumpCode*>(context));
    // Full lines below 2^32 as many at a time as the buffer takes; the one
    // that would reach its end, a short last line and the lines of wider
    // addresses alone.
    const size_t narrow = DumpNarrowBytes(size, address);
    size_t fullLines = narrow / DUMP_LINE_BYTES;
    uint32_t narrowAddress = static_cast<uint32_t>(address);
    while (fullLines > 0) {
        const size_t room = buffer->capacity - buffer->filled;
        size_t fit = room > COLOR_LINE_SPARE ? (room - COLOR_LINE_SPARE) / COLOR_LINE_MAX : 0;
        if (fit == 0) {
            if (!AppendColorLine<COLOR_LINE_MAX>(buffer, [&](char* dst) {
                    return static_cast<size_t>(write(dst, bytes, 1, narrowAddress) - dst);
                }))
                return false;
            fit = 1;
        } else {
            fit = fit < fullLines ? fit : fullLines;
            char* start = buffer->text + buffer->filled;
            buffer->filled += static_cast<size_t>(write(start, bytes, fit, narrowAddress) - start);
        }
        bytes += fit * DUMP_LINE_BYTES;
        size -= fit * DUMP_LINE_BYTES;
        address += fit * DUMP_LINE_BYTES;
        narrowAddress += static_cast<uint32_t>(fit * DUMP_LINE_BYTES);
        fullLines -= fit;
    }
    while (size > 0) {
        const size_t count = size < DUMP_LINE_BYTES ? size : DUMP_LINE_BYTES;
        auto writeLine = [&](char* dst) { return WriteColorDumpLine(dst, bytes, count, static_cast<uint32_t>(address)); };
        if (!(address >> 32 ? AppendWideColorLine<COLOR_LINE_MAX>(buffer, address, writeLine)
                            : AppendColorLine<COLOR_LINE_MAX>(buffer, writeLine)))
            return false;
        bytes += count;
        size -= count;
        address += count;
    }
    return true;
}

bool WriteColorTextLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                         uint64_t address, bool lineAfter)
{
    ColorTextLines* lines = static_cast<ColorTextLines*>(context);
    if (!lines->pairKindsBuilt) {
        BuildColorPairKinds(*lines->table, &lines->pairKinds);
        lines->pairKindsBuilt = true;
    }
    const size_t after = lineAfter ? DUMP_LINE_BYTES : 0;
    while (size > 0) {
        const size_t count = size < DUMP_LINE_BYTES ? size : DUMP_LINE_BYTES;
        auto writeLine = [&](char* dst) {
            return WriteColorTextDumpLine(dst, bytes, count, size + after - count, static_cast<uint32_t>(address),
                                          &lines->state, *lines->table, nullptr, &lines->pairKinds);
        };
        if (!(address >> 32 ? AppendWideColorLine<COLOR_TEXT_LINE_MAX>(buffer, address, writeLine)
                            : AppendColorLine<COLOR_TEXT_LINE_MAX>(buffer, writeLine)))
            return false;
        bytes += count;
        size -= count;
        address += count;
    }
    return true;
}
