// The lines of the text column read through a table of characters
// (table_text.h), plain and coloured, and what a line carries into the
// next: used by the views of stream/table_views.cpp.
#pragma once

#include <cstring>

#include "dump/color/color_lines.h"
#include "dump/text/table_text.h"

// The longest coloured line.
constexpr size_t TABLE_COLOR_LINE_MAX = DUMP_RENDERED_HEX_COLUMN + COLOR_HEX_MAX
                                      + (DUMP_LINE_BYTES + 1) * COLOR_SGR_LENGTH + TABLE_TEXT_COLUMN_MAX
                                      + COLOR_LINE_END_MAX;

// The bytes of the dump after a full line that the writer of blocks of
// lines reads: the rest of the longest key.
constexpr size_t TABLE_BYTES_AFTER_LINE = CHAR_TABLE_KEY_MAX - 1;

// The rendered line of bytes[0..count) (count 1..16), as WriteTextDumpLine
// (text_renderer.h): following bytes of the dump come after them, and
// bytes must have count + TABLE_BYTES_AFTER_LINE readable bytes. *carried
// says on entry how many of the line's first bytes belong to an entry shown
// on the line before (and of which kind, for colour), and on return how
// many of the next line's do. Writes at most TABLE_TEXT_LINE_MAX bytes and
// TABLE_TEXT_SPARE after them; returns the length.
size_t WriteTableTextLine(char* dst, const char* exactLine, const unsigned char* bytes, size_t count,
                          size_t following, ColorTextState* carried, const TableText& text);

// The same coloured by the places' kinds (color_lines.h) for the line at
// address (color/color_table_lines.cpp): at most TABLE_COLOR_LINE_MAX
// bytes and TABLE_TEXT_SPARE after.
// kinds, if not null, gets the kinds of bytes[0..count).
size_t WriteColorTableTextLine(char* dst, const unsigned char* bytes, size_t count, size_t following,
                               uint32_t address, ColorTextState* carried, const TableText& text,
                               ByteKind* kinds = nullptr);

// lineCount full plain lines in a row, the first at address, each
// followed by at least TABLE_BYTES_AFTER_LINE bytes of the dump: at most
// lineCount * text.lineMax bytes and TABLE_TEXT_SPARE after them; returns
// the length.
size_t WriteTableTextLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                           ColorTextState* carried, const TableText& text);

// What a full line followed by following bytes of the dump carries into
// the next, for the lines a squeezed dump passes over.
void PassTableTextLine(const unsigned char* bytes, size_t following, ColorTextState* carried,
                       const TableText& text);

// The reading of a line key by key, shared by the plain lines and the
// coloured ones (color/color_table_lines.cpp); inline, as a line reads a
// place and puts a form a byte. A place: where it begins on the line, and
// its form (TableText::forms).
struct TablePlace {
    uint32_t at;
    uint32_t form;
};

// The value of the place at bytes (table_text.h).
inline uint32_t TablePlaceAt(const TableText& text, const unsigned char* bytes)
{
    const TableFirstByte& first = text.firstBytes[bytes[0]];
    return text.places[first.base + (bytes[1] & first.secondMask)];
}

// The places of bytes[skip..count), of which available bytes from
// bytes[0] are part of the dump; returns their count.
inline size_t ReadTablePlaces(const TableText& text, const unsigned char* bytes, size_t count, size_t available,
                              size_t skip, TablePlace* placed)
{
    size_t n = 0;
    for (size_t at = skip; at < count;) {
        const uint32_t place = available - at >= 2 ? TablePlaceAt(text, bytes + at) : TABLE_PLACE_READ_WHOLE;
        uint32_t form = place & TABLE_PLACE_FORM;
        if (place & TABLE_PLACE_READ_WHOLE) {
            const CharEntry* entry = MatchCharEntry(*text.table, bytes + at, available - at);
            form = entry ? static_cast<uint32_t>(entry - text.table->entries.data()) + 1 : 0;
            placed[n++] = TablePlace{static_cast<uint32_t>(at), form};
            at += text.forms[form].keyLength;
            continue;
        }
        // A place's own value says whether its form is a pair.
        placed[n++] = TablePlace{static_cast<uint32_t>(at), form};
        at += place & TABLE_PLACE_PAIR ? 2 : 1;
    }
    return n;
}

// The first length bytes of form's text (a whole head where they fit it).
inline char* PutTableFormText(char* dst, const TableText& text, const TableForm& form, size_t length)
{
    if (length <= sizeof(TableHead::text)) {
        memcpy(dst, text.heads[&form - text.forms.data()].text, sizeof(TableHead::text));
        return dst + length;
    }
    memcpy(dst, text.texts.data() + form.textAt, length);
    return dst + length;
}

inline char* PutTableSpaces(char* dst, size_t count)
{
    memset(dst, ' ', count);
    return dst + count;
}

// The text of a form the line end cuts, onLine of its bytes on the line;
// what it carries into the next line goes to *carried.
inline char* PutTableCutForm(char* dst, const TableText& text, const TableForm& form, size_t onLine,
                             ColorTextState* carried)
{
    dst = PutTableFormText(dst, text, form, form.textLength);
    dst = PutTableSpaces(dst, onLine > form.width ? onLine - form.width : 0);
    *carried = ColorTextState{static_cast<unsigned>(form.keyLength - onLine), static_cast<ByteKind>(form.kind)};
    return dst;
}

// The text of form, onLine of whose bytes are on the line: whole, or cut
// as above. Writes up to TABLE_TEXT_SPARE bytes past its end.
inline char* PutTableForm(char* dst, const TableText& text, const TableForm& form, size_t onLine,
                          ColorTextState* carried)
{
    return form.keyLength > onLine ? PutTableCutForm(dst, text, form, onLine, carried)
                                   : PutTableFormText(dst, text, form, form.length);
}
