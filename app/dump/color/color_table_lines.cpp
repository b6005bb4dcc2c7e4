// The coloured lines of the text column read through a table of
// characters (text/table_text_lines.h): the kinds of the entries' bytes
// colour the hex column and their text.
#include <cstring>

#include "dump/color/color_cells.h"
#include "dump/text/table_text_lines.h"

namespace {

// Writes the kind's SGR only where it differs from *previous, then records it, so a run of one
// kind gets one SGR.
char* PutSgr(char* dst, unsigned kind, unsigned* previous)
{
    if (kind == *previous)
        return dst;
    *previous = kind;
    memcpy(dst, SGRS[kind], COLOR_SGR_LENGTH);
    return dst + COLOR_SGR_LENGTH;
}

} // namespace

// Colours a table-read line: each byte takes the kind of the form covering it (carried bytes the
// continued kind), the hex column is written from those kinds, then the text column with an SGR
// wherever the kind changes; returns the line's length.
size_t WriteColorTableTextLine(char* dst, const unsigned char* bytes, size_t count, size_t following,
                               uint32_t address, ColorTextState* carried, const TableText& text, ByteKind* kinds)
{
    TablePlace placed[DUMP_LINE_BYTES];
    const size_t skip = carried->continued;
    const size_t n = ReadTablePlaces(text, bytes, count, count + following, skip, placed);
    unsigned char placeKinds[DUMP_LINE_BYTES];
    // Bounded by count, as the carried skip is not clamped here.
    for (size_t i = 0; i < skip && i < count; ++i)
        placeKinds[i] = carried->continuedKind;
    for (size_t f = 0; f < n; ++f) {
        const TableForm& form = text.forms[placed[f].form];
        // Bytes of a form past count fall on the next line and take no kind here.
        for (size_t i = placed[f].at; i < placed[f].at + form.keyLength && i < count; ++i)
            placeKinds[i] = form.kind;
    }
    if (kinds)
        memcpy(kinds, placeKinds, count);
    uint32_t changes;
    unsigned previous;
    char* end = PutHexColumn(dst, address, bytes, placeKinds, count, &changes, &previous, true);
    if (skip > 0) {
        end = PutSgr(end, carried->continuedKind, &previous);
        end = PutTableSpaces(end, skip);
    }
    // Cleared before the forms, so it stays zero unless PutTableForm, given carried, sets it
    // again.
    carried->continued = 0;
    for (size_t f = 0; f < n; ++f) {
        const TableForm& form = text.forms[placed[f].form];
        const size_t onLine = count - placed[f].at;
        end = PutSgr(end, form.kind, &previous);
        end = PutTableForm(end, text, form, onLine, carried);
    }
    return static_cast<size_t>(PutColorLineEnd(end) - dst);
}
