// The coloured rendered dump lines: the kind of each form the text
// renderer reads (text/text_renderer.h), and the lines written with an SGR
// wherever the kind changes from form to form. Declared in color_lines.h.
#include "dump/color/color_lines.h"

#include <cstring>

#include "dump/color/color_cells.h"
#include "dump/text/text_forms.h"

namespace {

constexpr uint32_t HALF_WIDTH_KATAKANA_FIRST = 0xFF61;
constexpr uint32_t HALF_WIDTH_KATAKANA_LAST = 0xFF9F;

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

// A form of a coloured line: where it begins, and its kind.
struct PlacedForm {
    DumpTextForm form;
    unsigned at;
    unsigned char kind;
};

// The forms of the line, read by the renderer's reading of a form
// (text/text_forms.h), each with its kind: first the skip
// bytes of a character shown on the line before, of continuedKind, then
// form by form. Fills forms and kinds[0..count); returns the forms' count.
inline size_t ReadLineForms(const DumpTextTable& table, const ColorPairKinds* pairKinds, const unsigned char* bytes,
                            size_t count, size_t available, size_t skip, unsigned char continuedKind,
                            PlacedForm* forms, unsigned char* kinds)
{
    for (size_t i = 0; i < skip; ++i)
        kinds[i] = continuedKind;
    size_t formCount = 0;
    for (size_t at = skip; at < count;) {
        // A pair that is the whole form, or whose first byte is, on the
        // line and with both bytes in the dump, with its kind straight from
        // the tables; the rest read as the renderer reads them.
        // Such a pair is not cut by the line end, and its form needs no
        // width.
        const size_t index = DumpTextIndex(bytes[at], bytes[at + 1]);
        const unsigned char info = table.infos[index];
        const unsigned formBytes = FormBytesOf(info);
        DumpTextForm form;
        unsigned char kind;
        if (pairKinds && pairKinds->kinds[index] != COLOR_KIND_READ_WHOLE && available - at >= 2
            && at + formBytes <= count) {
            kind = pairKinds->kinds[index];
            form = DumpTextForm{PairText(table, index), unsigned(info & TEXT_LENGTH_MASK), formBytes, 0, 0,
                                (info & TEXT_SHOWN) != 0};
        } else {
            form = ReadForm(table, bytes + at, available - at);
            kind = KindOfTextForm(table, form, bytes + at);
        }
        forms[formCount++] = PlacedForm{form, static_cast<unsigned>(at), kind};
        for (size_t i = at; i < at + form.formBytes && i < count; ++i)
            kinds[i] = kind;
        at += form.formBytes;
    }
    return formCount;
}

// The text column of the forms, from the hex column's end: their SGRs
// where the kind changes from form to form (previous, the hex column's
// last kind, at first), after the spaces of the skip bytes of a character
// shown on the line before. A form the line end cuts is shown whole when
// it is a character, its bytes on the next line then spaces of its kind
// (*state); else dots. Returns the end.
inline char* PutTextColumn(char* end, const PlacedForm* forms, size_t formCount, size_t count, size_t skip,
                           unsigned previous, ColorTextState* state)
{
    auto putSgr = [&](unsigned kind, uint64_t place, size_t placeLength) {
        end = PutCell(end, COLOR_TABLES.sgrs[kind] | place << SGR_BITS, placeLength, kind != previous);
        previous = kind;
    };
    if (skip > 0)
        putSgr(state->continuedKind, SPACES, skip);
    state->continued = 0;
    for (size_t f = 0; f < formCount; ++f) {
        const DumpTextForm& form = forms[f].form;
        const size_t onLine = count - forms[f].at;
        putSgr(forms[f].kind, 0, 0);
        if (form.formBytes <= onLine) {
            memcpy(end, &form.text, sizeof form.text);
            end += form.textLength;
            continue;
        }
        if (form.shown)
            state->continuedKind = static_cast<ByteKind>(forms[f].kind);
        return AppendCutDumpTextForm(end, form, onLine, &state->continued);
    }
    return end;
}


} // namespace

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
    PlacedForm forms[DUMP_LINE_BYTES];
    unsigned char kinds[DUMP_LINE_BYTES];
    const size_t skip = state->continued < count ? state->continued : count;
    const size_t formCount = ReadLineForms(table, pairKinds, bytes, count, count + following, skip,
                                           state->continuedKind, forms, kinds);
    if (kindsOut)
        for (size_t i = 0; i < count; ++i)
            kindsOut[i] = static_cast<ByteKind>(kinds[i]);

    uint32_t changes;
    unsigned previous;
    char* end = PutHexColumn(dst, address, bytes, kinds, count, &changes, &previous, true);
    end = PutTextColumn(end, forms, formCount, count, skip, previous, state);
    return static_cast<size_t>(PutColorLineEnd(end) - dst);
}
