// The text column read through a table of characters: the forms of the
// table's entries worked out once, a full line read pair by pair where no
// key is longer than two bytes, every other line read key by key, plain;
// the coloured lines (color/color_table_lines.cpp) read the same places.
// Declared in table_text.h and table_text_lines.h.
#include "dump/text/table_text_lines.h"

#include <algorithm>
#include <cstring>

#include "dump/lines/line_parts.h"
#include "dump/text/text_forms.h"

namespace {

constexpr char LINE_BREAK_MARK[] = "\xE2\x86\xB5";   // U+21B5
constexpr char END_OF_TEXT_MARK[] = "\xE2\x90\x83";  // U+2403
constexpr char ELLIPSIS[] = "\xE2\x80\xA6";          // U+2026

// The TEXT of entry as the column shows it: each character the terminal
// would not show a dot, a "\n" left out, the marks of a bare line break
// or end of text, cut at TABLE_TEXT_MAX bytes; its width goes to *width.
std::string ShownText(const CharEntry& entry, const DisplayWidthTable& widths, unsigned* width)
{
    std::string shown;
    *width = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(entry.text.data());
    for (size_t at = 0; at < entry.text.size();) {
        uint32_t codePoint = 0;
        size_t n = ReadUtf8Character(s + at, entry.text.size() - at, &codePoint);
        const unsigned w = n == 0 ? 0 : DisplayWidth(widths, codePoint);
        if (n == 0)
            n = 1;
        if (codePoint == '\n') {
            at += n;
            continue;
        }
        const size_t length = w == 0 ? 1 : n;
        const bool lastOne = at + n == entry.text.size();
        if (shown.size() + length > (lastOne ? TABLE_TEXT_MAX : TABLE_TEXT_MAX - (sizeof ELLIPSIS - 1))) {
            shown += DisplayWidth(widths, 0x2026) == 0 ? "." : ELLIPSIS;
            *width += 1;
            break;
        }
        shown.append(w == 0 ? "." : entry.text.c_str() + at, length);
        *width += w == 0 ? 1 : w;
        at += n;
    }
    // The marks are dots where the column shows ASCII alone.
    if (shown.empty() && entry.kind != CHAR_ENTRY_TEXT) {
        const bool lineBreak = entry.kind == CHAR_ENTRY_LINE_BREAK;
        shown = DisplayWidth(widths, lineBreak ? 0x21B5 : 0x2403) == 0 ? "." : lineBreak ? LINE_BREAK_MARK
                                                                                          : END_OF_TEXT_MARK;
        *width = 1;
    }
    return shown;
}

void AddForm(TableText* text, const std::string& shown, unsigned width, unsigned keyLength, ByteKind kind)
{
    TableForm form{};
    TableHead head{};
    const size_t spaces = keyLength > width ? keyLength - width : 0;
    const std::string all = shown + std::string(spaces, ' ');
    memcpy(head.text, all.data(), all.size() < sizeof head.text ? all.size() : sizeof head.text);
    text->heads.push_back(head);
    form.textAt = static_cast<uint32_t>(text->texts.size());
    form.length = static_cast<uint16_t>(all.size());
    form.textLength = static_cast<uint16_t>(shown.size());
    form.width = static_cast<uint8_t>(width);
    form.keyLength = static_cast<uint8_t>(keyLength);
    form.kind = kind;
    text->cutLengths.push_back(static_cast<uint8_t>(std::min<size_t>(shown.size() + (width == 0 ? 1 : 0), 255)));
    text->texts += all;
    text->forms.push_back(form);
}



// The text of the forms placed on a line of count bytes, after the skip
// bytes carried in.
char* PutForms(char* dst, const TableText& text, const TablePlace* placed, size_t n, size_t count, size_t skip,
               ColorTextState* carried)
{
    dst = PutTableSpaces(dst, skip);
    carried->continued = 0;
    for (size_t i = 0; i < n; ++i) {
        const TableForm& form = text.forms[placed[i].form];
        const size_t onLine = count - placed[i].at;
        if (form.keyLength > onLine)
            return PutTableCutForm(dst, text, form, onLine, carried);
        dst = PutTableFormText(dst, text, form, form.length);
    }
    return dst;
}

// The text of a full line with a byte of the dump after it, where every
// place's pair gives its form (no key longer than two bytes, no text
// longer than a form's head) and at most one byte is carried in: the pairs
// looked up at once, the places that begin a form worked out from those
// whose pair is one (as the exact text column's lead bytes), and every
// place's text stored, the pointer moved on only at those. Null where the
// line is not such a line.
inline char* PutPairForms(char* dst, const TableText& text, const unsigned char* bytes, ColorTextState* carried)
{
    const unsigned skip = carried->continued;
    if (skip > 1)
        return nullptr;
    uint32_t places[DUMP_LINE_BYTES];
    uint32_t flags = 0;
    uint32_t pairs = 0;
    for (size_t i = 0; i < DUMP_LINE_BYTES; ++i) {
        places[i] = TablePlaceAt(text, bytes + i);
        flags |= places[i];
        pairs |= (places[i] >> 31) << i;
    }
    static_assert(TABLE_PLACE_PAIR == 1u << 31, "the pair flag is the top bit");
    static_assert(sizeof(TableHead::text) <= TABLE_PLACE_LENGTH, "a head's length fits its field");
    if (flags & (TABLE_PLACE_READ_WHOLE | TABLE_PLACE_LONG_TEXT))
        return nullptr;
    const uint32_t inLine = (uint32_t(1) << DUMP_LINE_BYTES) - 1;
    const uint32_t last = uint32_t(1) << (DUMP_LINE_BYTES - 1);
    const uint32_t starts = ~(SecondBytesOf(pairs << 1 | skip) >> 1) & inLine;
    const bool cut = (starts & pairs & last) != 0;
    const uint32_t whole = starts & ~(cut ? last : 0);
    dst = PutTableSpaces(dst, skip);
#pragma GCC unroll 16
    for (size_t i = 0; i < DUMP_LINE_BYTES; ++i) {
        memcpy(dst, text.heads[places[i] & TABLE_PLACE_FORM].text, sizeof(TableHead::text));
        dst += (places[i] >> TABLE_PLACE_LENGTH_SHIFT & TABLE_PLACE_LENGTH) & (0u - (whole >> i & 1));
    }
    // A pair the line end cuts: its head is stored already. (The kind
    // carried is only for colour, which this line is not.)
    carried->continued = cut;
    return dst + (cut ? text.cutLengths[places[DUMP_LINE_BYTES - 1] & TABLE_PLACE_FORM] : 0);
}

// The text of bytes[0..count) with available bytes of the dump from
// bytes[0]; returns its end.
char* PutLineText(char* dst, const TableText& text, const unsigned char* bytes, size_t count, size_t available,
                  ColorTextState* carried)
{
    if (count == DUMP_LINE_BYTES && available > count)
        if (char* end = PutPairForms(dst, text, bytes, carried))
            return end;
    TablePlace placed[DUMP_LINE_BYTES];
    const size_t skip = carried->continued;
    const size_t n = ReadTablePlaces(text, bytes, count, available, skip, placed);
    return PutForms(dst, text, placed, n, count, skip, carried);
}

} // namespace


void BuildTableText(const CharTable& table, const DisplayWidthTable& widths, TableText* text)
{
    text->table = &table;
    text->forms.clear();
    text->heads.clear();
    text->cutLengths.clear();
    text->texts.clear();
    text->forms.reserve(table.entries.size() + 1);
    AddForm(text, ".", 1, 1, BYTE_KIND_OTHER);
    size_t longest = 1;
    for (const CharEntry& entry : table.entries) {
        unsigned width;
        const std::string shown = ShownText(entry, widths, &width);
        const bool control = entry.kind != CHAR_ENTRY_TEXT || entry.text.find('\n') != std::string::npos;
        AddForm(text, shown, width, entry.keyLength, control ? BYTE_KIND_CONTROL : BYTE_KIND_ASCII);
        if (text->forms.back().length > longest)
            longest = text->forms.back().length;
    }
    text->texts.append(TABLE_TEXT_SPARE, ' ');
    // A byte that begins no key is a dot, its form 0; a first byte that
    // begins no pair has one value, one that begins a pair a row of them.
    text->places.assign(256, 0);
    for (unsigned first = 0; first < 256; ++first) {
        const unsigned lengths = table.lengthsOf[first];
        const bool row = lengths == 2 || lengths == 3;
        text->firstBytes[first] = TableFirstByte{row ? static_cast<uint32_t>(text->places.size()) : first,
                                                 row ? 0xFFu : 0u};
        if (row)
            text->places.resize(text->places.size() + 256);
        for (unsigned second = 0; second < (row ? 256u : 1u); ++second) {
            const unsigned char pair[2] = {static_cast<unsigned char>(first), static_cast<unsigned char>(second)};
            const CharEntry* entry = lengths == 0 ? nullptr : MatchCharEntry(table, pair, row ? 2 : 1);
            const size_t form = entry ? static_cast<size_t>(entry - table.entries.data()) + 1 : 0;
            uint32_t value = form <= TABLE_PLACE_FORM ? static_cast<uint32_t>(form) : TABLE_PLACE_READ_WHOLE;
            if (lengths >> 2)
                value |= TABLE_PLACE_READ_WHOLE;
            if (entry && entry->keyLength == 2)
                value |= TABLE_PLACE_PAIR;
            if (text->forms[form].length > sizeof(TableHead::text))
                value |= TABLE_PLACE_LONG_TEXT;
            else
                value |= uint32_t(text->forms[form].length) << TABLE_PLACE_LENGTH_SHIFT;
            text->places[text->firstBytes[first].base + second] = value;
        }
    }
    // A line holds at most a form a byte and the bytes carried in.
    const size_t column = DUMP_LINE_BYTES * longest + CHAR_TABLE_KEY_MAX;
    text->lineMax = DUMP_RENDERED_TEXT_COLUMN + column + DUMP_LINE_END_WIDTH;
    text->colorLineMax = DUMP_RENDERED_HEX_COLUMN + COLOR_HEX_MAX + (DUMP_LINE_BYTES + 1) * COLOR_SGR_LENGTH + column
                       + COLOR_LINE_END_MAX;
}

size_t WriteTableTextLine(char* dst, const char* exactLine, const unsigned char* bytes, size_t count,
                          size_t following, ColorTextState* carried, const TableText& text)
{
    PutRenderedColumns(dst, exactLine);
    char* end = PutLineText(dst + DUMP_RENDERED_TEXT_COLUMN, text, bytes, count, count + following, carried);
    end[0] = '\r';
    end[1] = '\n';
    return static_cast<size_t>(end + 2 - dst);
}

size_t WriteTableTextLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                           ColorTextState* carried, const TableText& text)
{
    ColorTextState state = *carried;
    const size_t length = WriteBatchedTextLines(dst, bytes, lineCount, address, &state.continued,
                                                [&](char* column, const unsigned char* line, unsigned* continued) {
                                                    state.continued = *continued;
                                                    char* end = PutLineText(column, text, line, DUMP_LINE_BYTES,
                                                                            DUMP_LINE_BYTES + TABLE_BYTES_AFTER_LINE,
                                                                            &state);
                                                    *continued = state.continued;
                                                    return end;
                                                });
    *carried = state;
    return length;
}

void PassTableTextLine(const unsigned char* bytes, size_t following, ColorTextState* carried, const TableText& text)
{
    TablePlace placed[DUMP_LINE_BYTES];
    const size_t skip = carried->continued;
    const size_t n = ReadTablePlaces(text, bytes, DUMP_LINE_BYTES, DUMP_LINE_BYTES + following, skip, placed);
    carried->continued = 0;
    if (n == 0)
        return;
    const TablePlace& lastPlaced = placed[n - 1];
    const TableForm& form = text.forms[lastPlaced.form];
    if (lastPlaced.at + form.keyLength > DUMP_LINE_BYTES)
        *carried = ColorTextState{static_cast<unsigned>(lastPlaced.at + form.keyLength - DUMP_LINE_BYTES),
                                  static_cast<ByteKind>(form.kind)};
}
