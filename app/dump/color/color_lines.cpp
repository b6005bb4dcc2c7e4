// The coloured dump lines: the kinds of a line's bytes, exact or as the
// text renderer reads its forms, and the lines written from the uncoloured
// ones with an SGR wherever the kind changes. A place and its SGR go out in
// one 8-byte move, the SGR shifted out where the kind stays, so that no
// branch depends on the data. Declared in color_lines.h.
#include "color_lines.h"

#include <cstring>

#include "line_parts.h"

const char BYTE_KIND_SGR[BYTE_KIND_COUNT][COLOR_SGR_LENGTH + 1] = {
    "\x1b[90m", "\x1b[36m", "\x1b[32m", "\x1b[95m", "\x1b[31m", "\x1b[39m",
};

namespace {

constexpr uint32_t HALF_WIDTH_KATAKANA_FIRST = 0xFF61;
constexpr uint32_t HALF_WIDTH_KATAKANA_LAST = 0xFF9F;

// The kind of an ASCII code, or of a code point below 0x80.
constexpr ByteKind AsciiKind(uint32_t c)
{
    return c == 0 ? BYTE_KIND_NUL : c < 0x20 || c == 0x7F ? BYTE_KIND_CONTROL : BYTE_KIND_ASCII;
}

// The kind of a byte the exact text column reads alone.
struct AloneKinds {
    unsigned char kinds[256];
};

constexpr AloneKinds MakeAloneKinds()
{
    AloneKinds t{};
    const ByteRange& katakana = SHOWN_ALONE_BYTES.ranges[1];
    for (unsigned b = 0; b < 256; ++b)
        t.kinds[b] = b < 0x80 ? AsciiKind(b)
                   : b >= katakana.first && b <= katakana.last ? BYTE_KIND_KATAKANA : BYTE_KIND_OTHER;
    return t;
}

constexpr AloneKinds ALONE_KINDS = MakeAloneKinds();

// The SGRs as words, the first byte in the low byte (the order of a
// little-endian store, which the text renderer's texts assume too).
struct SgrWords {
    uint64_t words[BYTE_KIND_COUNT];
};

SgrWords MakeSgrWords()
{
    SgrWords t{};
    for (size_t k = 0; k < BYTE_KIND_COUNT; ++k)
        memcpy(&t.words[k], BYTE_KIND_SGR[k], COLOR_SGR_LENGTH);
    return t;
}

const SgrWords SGR_WORDS = MakeSgrWords();
constexpr unsigned SGR_BITS = 8 * COLOR_SGR_LENGTH;
static_assert(COLOR_SGR_LENGTH + DUMP_HEX_STEP <= 8, "an SGR and a hex place fit in one word");

// Stores place (at most 8 - COLOR_SGR_LENGTH bytes, placeLength of them
// kept), after the SGR of kind when kind is not previous.
inline char* PutPlace(char* dst, uint64_t place, size_t placeLength, unsigned kind, unsigned* previous)
{
    // Masks rather than conditions, which the compiler makes branches that
    // random data mispredicts.
    const unsigned changed = kind != *previous;
    const uint64_t word = (SGR_WORDS.words[kind] | place << SGR_BITS) >> ((changed - 1u) & SGR_BITS);
    memcpy(dst, &word, sizeof word);
    *previous = kind;
    return dst + placeLength + ((0u - changed) & COLOR_SGR_LENGTH);
}

// Only for a kind, never the kind of a byte: the first place of a line
// always has its SGR.
constexpr unsigned NO_KIND = BYTE_KIND_COUNT;

// The address and hex columns of exactLine with the SGRs of kinds[0..count).
// *previous is the kind of the last hex place on return.
inline char* PutHexColumn(char* dst, const char* exactLine, const unsigned char* kinds, size_t count,
                          unsigned* previous)
{
    memcpy(dst, exactLine, DUMP_HEX_COLUMN);
    dst += DUMP_HEX_COLUMN;
    *previous = NO_KIND;
    for (size_t i = 0; i < count; ++i) {
        // The digits and the separator after them: a space, the TAB at the end.
        uint32_t place;
        memcpy(&place, exactLine + DUMP_HEX_COLUMN + DUMP_HEX_STEP * i, sizeof place);
        dst = PutPlace(dst, place & 0xFFFFFF, DUMP_HEX_STEP, kinds[i], previous);
    }
    // A short line's padding, and its TAB.
    const size_t rest = DUMP_HEX_COLUMN + DUMP_HEX_STEP * count;
    memcpy(dst, exactLine + rest, DUMP_TEXT_COLUMN - rest);
    return dst + (DUMP_TEXT_COLUMN - rest);
}

inline char* PutLineEnd(char* dst)
{
    static const char END[8] = "\x1b[0m\r\n";
    memcpy(dst, END, sizeof END);
    return dst + COLOR_LINE_END_MAX;
}

// ExactByteKinds, inline for the writers' loops: the pairs and the dots of
// the exact text column from its masks of lead and trail bytes.
inline void ReadExactKinds(const unsigned char* bytes, size_t count, unsigned char* kinds)
{
    uint32_t classes = 0;
    for (size_t i = 0; i < count; ++i)
        classes |= BYTE_TABLES.classes[bytes[i]] << i;
    const TextPlaces places = FindTextPlaces(classes & 0xFFFF, classes >> 16);
    for (size_t i = 0; i < count; ++i) {
        const unsigned alone = ALONE_KINDS.kinds[bytes[i]];
        const unsigned kind = places.dots >> i & 1 ? unsigned(BYTE_KIND_OTHER) : alone;
        kinds[i] = static_cast<unsigned char>(places.asIs >> i & 1 ? unsigned(BYTE_KIND_MULTIBYTE) : kind);
    }
}

inline char* ColorExactLine(char* dst, const char* exactLine, const unsigned char* bytes, size_t count)
{
    unsigned char kinds[DUMP_LINE_BYTES];
    ReadExactKinds(bytes, count, kinds);
    unsigned previous;
    dst = PutHexColumn(dst, exactLine, kinds, count, &previous);
    for (size_t i = 0; i < count; ++i)
        dst = PutPlace(dst, static_cast<unsigned char>(exactLine[DUMP_TEXT_COLUMN + i]), 1, kinds[i], &previous);
    return PutLineEnd(dst);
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

size_t WriteColorDumpLine(char* dst, const char* exactLine, const unsigned char* bytes, size_t count)
{
    return static_cast<size_t>(ColorExactLine(dst, exactLine, bytes, count) - dst);
}

size_t WriteColorTextDumpLine(char* dst, const char* exactLine, const unsigned char* bytes, size_t count,
                              size_t following, ColorTextState* state, const DumpTextTable& table,
                              ByteKind* kindsOut)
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
        const DumpTextForm form = ReadDumpTextForm(table, bytes + at, available - at);
        const ByteKind kind = KindOfTextForm(table, form, bytes + at);
        forms[formCount++] = Placed{form, static_cast<unsigned>(at), kind};
        for (size_t i = at; i < at + form.formBytes && i < count; ++i)
            kinds[i] = kind;
        at += form.formBytes;
    }
    if (kindsOut)
        for (size_t i = 0; i < count; ++i)
            kindsOut[i] = static_cast<ByteKind>(kinds[i]);

    unsigned previous;
    char* end = PutHexColumn(dst, exactLine, kinds, count, &previous);
    const uint64_t SPACES = 0x20202020;
    if (skip > 0)
        end = PutPlace(end, SPACES, skip, state->continuedKind, &previous);
    state->continued = 0;
    for (size_t f = 0; f < formCount; ++f) {
        const DumpTextForm& form = forms[f].form;
        const size_t onLine = count - forms[f].at;
        if (form.formBytes <= onLine) {
            end = PutPlace(end, 0, 0, forms[f].kind, &previous);
            memcpy(end, &form.text, sizeof form.text);
            end += form.textLength;
            continue;
        }
        // The form the line end cuts: whole here when it is a character,
        // its bytes on the next line then spaces of its kind; else dots.
        end = PutPlace(end, 0, 0, forms[f].kind, &previous);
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
    return static_cast<size_t>(PutLineEnd(end) - dst);
}

namespace {

// Writes one coloured line with write (at most LineMax bytes and the spare)
// straight into the buffer when it has room, else through a buffer of its
// own that AppendDumpText splits.
template <size_t LineMax, class Write>
bool AppendColorLine(DumpTextBuffer* buffer, Write write)
{
    if (DUMP_WRITE_BLOCK_SIZE - buffer->filled >= LineMax + COLOR_LINE_SPARE) {
        buffer->filled += write(buffer->text + buffer->filled);
        return true;
    }
    char line[LineMax + COLOR_LINE_SPARE];
    return AppendDumpText(buffer, line, write(line));
}

} // namespace

bool WriteColorExactLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                          uint32_t address, bool)
{
    // The exact lines are formatted a batch at a time into a buffer that
    // stays in the processor's cache, and coloured from there.
    const DumpCode formatter = *static_cast<const DumpCode*>(context);
    const size_t BATCH_LINES = 64;
    char exact[BATCH_LINES * DUMP_LINE_MAX];
    size_t fullLines = size / DUMP_LINE_BYTES;
    while (fullLines > 0) {
        const size_t batch = fullLines < BATCH_LINES ? fullLines : BATCH_LINES;
        WriteFullDumpLines(exact, bytes, batch, address, formatter);
        for (size_t k = 0; k < batch; ++k) {
            const char* line = exact + k * DUMP_LINE_MAX;
            const unsigned char* lineBytes = bytes + k * DUMP_LINE_BYTES;
            if (!AppendColorLine<COLOR_LINE_MAX>(buffer, [&](char* dst) {
                    return static_cast<size_t>(ColorExactLine(dst, line, lineBytes, DUMP_LINE_BYTES) - dst);
                }))
                return false;
        }
        bytes += batch * DUMP_LINE_BYTES;
        address += static_cast<uint32_t>(batch * DUMP_LINE_BYTES);
        fullLines -= batch;
    }
    const size_t rest = size % DUMP_LINE_BYTES;
    if (rest == 0)
        return true;
    WriteDumpLine(exact, bytes, rest, address);
    return AppendColorLine<COLOR_LINE_MAX>(buffer, [&](char* dst) { return WriteColorDumpLine(dst, exact, bytes, rest); });
}

bool WriteColorTextLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                         uint32_t address, bool lineAfter)
{
    ColorTextLines* lines = static_cast<ColorTextLines*>(context);
    const size_t after = lineAfter ? DUMP_LINE_BYTES : 0;
    while (size > 0) {
        const size_t count = size < DUMP_LINE_BYTES ? size : DUMP_LINE_BYTES;
        char exact[DUMP_LINE_MAX];
        WriteDumpLine(exact, bytes, count, address);
        if (!AppendColorLine<COLOR_TEXT_LINE_MAX>(buffer, [&](char* dst) {
                return WriteColorTextDumpLine(dst, exact, bytes, count, size + after - count, &lines->state,
                                              *lines->table);
            }))
            return false;
        bytes += count;
        size -= count;
        address += static_cast<uint32_t>(count);
    }
    return true;
}
