// The tables of the text column, one per encoding, built from the
// platform's mappings (code_page_map.h) and the display widths: what the
// form that begins with each pair of bytes shows, and the forms longer
// than a pair. Declared in text_renderer.h; the renderer of lines reads
// them (text_renderer.cpp).
#include "dump/text/text_renderer.h"

#include <cstring>

#include "dump/text/code_page_map.h"
#include "dump/text/text_forms.h"
#include "toolbase.h"

const char* DumpEncodingName(DumpEncoding encoding)
{
    static const char* const NAMES[DUMP_ENCODING_COUNT] = {"shift_jis", "euc-jp", "utf-8", "utf-16le", "utf-16be"};
    return NAMES[encoding];
}

uint64_t EncodeUtf8(uint32_t codePoint, unsigned* length)
{
    if (codePoint < 0x80) {
        *length = 1;
        return codePoint;
    }
    if (codePoint < 0x800) {
        *length = 2;
        return (0xC0 | codePoint >> 6) | (0x80 | (codePoint & 0x3F)) << 8;
    }
    if (codePoint < 0x10000) {
        *length = 3;
        return (0xE0 | codePoint >> 12) | (0x80 | (codePoint >> 6 & 0x3F)) << 8 | (0x80 | (codePoint & 0x3F)) << 16;
    }
    *length = 4;
    return (0xF0 | codePoint >> 18) | (0x80 | (codePoint >> 12 & 0x3F)) << 8 | (0x80 | (codePoint >> 6 & 0x3F)) << 16
         | uint64_t(0x80 | (codePoint & 0x3F)) << 24;
}

namespace {

// Stores what the form that begins with pair index shows; a long form's
// entry only says so, and ReadLongForm reads it.
void SetPair(DumpTextTable* table, size_t index, const DumpTextForm& form, bool longForm = false)
{
    for (size_t i = 0; i < TEXT_PAIR_TEXT_MAX; ++i)
        table->texts[index][i] = static_cast<char>(form.text >> (8 * i));
    unsigned info = (form.formBytes - 1) << TEXT_FORM_BYTES_SHIFT;
    if (longForm)
        info |= TEXT_LONG_FORM;
    else
        info |= form.textLength | (form.shown ? TEXT_SHOWN : 0) | (form.width == 2 ? TEXT_WIDE : 0);
    table->infos[index] = static_cast<unsigned char>(info);
}

constexpr uint32_t HALF_WIDTH_KATAKANA_FIRST_CODE = 0xFF61;

// The pair entries of one encoding: what the form that begins with first
// shows, given the byte after it. Without mapped, the platform's mappings
// are not asked: the characters of several bytes are dots, as an ASCII
// column shows them whatever they are.

bool BuildShiftJisPairs(DumpTextTable* table, bool mapped)
{
    const DisplayWidthTable& widths = table->widths;
    for (int first = 0; first < 256; ++first) {
        const unsigned char c = static_cast<unsigned char>(first);
        if (IsShiftJisLeadByte(c)) {
            // A lead byte takes the byte after it, whatever it is, as the
            // exact text column does.
            uint32_t codePoints[256] = {};
            if (mapped && !MapCp932Row(c, codePoints))
                return false;
            for (int second = 0; second < 256; ++second)
                SetPair(table, DumpTextIndex(c, static_cast<unsigned char>(second)),
                        codePoints[second] ? CharacterForm(widths, codePoints[second], 2) : Dots(2));
            continue;
        }
        // Alone, a byte is printable ASCII, a half-width katakana or a dot.
        const ByteRange& katakana = SHOWN_ALONE_BYTES.ranges[1];
        DumpTextForm form = Dots(1);
        if (IsShownAloneByte(c))
            form = CharacterForm(widths, c >= katakana.first ? HALF_WIDTH_KATAKANA_FIRST_CODE + (c - katakana.first) : c, 1);
        for (int second = 0; second < 256; ++second)
            SetPair(table, DumpTextIndex(c, static_cast<unsigned char>(second)), form);
    }
    return true;
}

bool BuildEucJpPairs(DumpTextTable* table, bool mapped)
{
    const DisplayWidthTable& widths = table->widths;
    for (size_t i = 0; i < TEXT_PAIRS; ++i)
        SetPair(table, i, Dots(1));
    for (int first = 0; first < 0x80; ++first)
        for (int second = 0; second < 256; ++second)
            SetPair(table, DumpTextIndex(first, second), CharacterForm(widths, first, 1));
    for (int first = 0x8E; first <= 0xFE; ++first) {
        const unsigned char c = static_cast<unsigned char>(first);
        if (c != 0x8E && c != 0x8F && !IsEucByte(c))
            continue;
        if (c == 0x8F) {
            // The three-byte forms of JIS X 0212, read whole.
            for (int second = 0xA1; second <= 0xFE; ++second) {
                const unsigned char prefix[2] = {c, static_cast<unsigned char>(second)};
                uint32_t codePoints[256] = {};
                if (mapped && !MapEucJpRow(prefix, 2, codePoints))
                    return false;
                for (int third = 0xA1; third <= 0xFE; ++third)
                    table->jisX0212[(second - 0xA1) * 94 + (third - 0xA1)] =
                        static_cast<uint16_t>(codePoints[third] < 0x10000 ? codePoints[third] : 0);
                SetPair(table, DumpTextIndex(c, static_cast<unsigned char>(second)), Dots(3), true);
            }
            continue;
        }
        uint32_t codePoints[256] = {};
        if (mapped && !MapEucJpRow(&c, 1, codePoints))
            return false;
        // Half-width katakana follow 8E as A1-DF; JIS X 0208 is two bytes A1-FE.
        const int lastSecond = c == 0x8E ? 0xDF : 0xFE;
        for (int second = 0xA1; second <= lastSecond; ++second)
            SetPair(table, DumpTextIndex(c, static_cast<unsigned char>(second)),
                    codePoints[second] ? CharacterForm(widths, codePoints[second], 2) : Dots(2));
    }
    return true;
}

void BuildUtf8Pairs(DumpTextTable* table)
{
    const DisplayWidthTable& widths = table->widths;
    for (int first = 0; first < 256; ++first) {
        const unsigned char c = static_cast<unsigned char>(first);
        for (int second = 0; second < 256; ++second) {
            const unsigned char d = static_cast<unsigned char>(second);
            const size_t index = DumpTextIndex(c, d);
            if (c < 0x80)
                SetPair(table, index, CharacterForm(widths, c, 1));
            else if (c >= 0xC2 && c <= 0xDF && IsContinuationByte(d))
                SetPair(table, index, CharacterForm(widths, uint32_t(c & 0x1F) << 6 | (d & 0x3F), 2));
            else if (c >= 0xE0 && c <= 0xF4 && IsUtf8SecondByte(c, d))
                SetPair(table, index, Dots(c < 0xF0 ? 3 : 4), true);
            else
                SetPair(table, index, Dots(1));
        }
    }
}

void BuildUtf16Pairs(DumpTextTable* table, bool bigEndian)
{
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const uint32_t unit = bigEndian ? uint32_t(first) << 8 | second : uint32_t(second) << 8 | first;
            const size_t index = DumpTextIndex(first, second);
            if (unit >= 0xD800 && unit <= 0xDBFF)
                SetPair(table, index, Dots(4), true);  // the high half of a surrogate pair
            else
                SetPair(table, index, CharacterForm(table->widths, unit, 2));
        }
    }
}

} // namespace

DumpTextForm ReadDumpTextForm(const DumpTextTable& table, const unsigned char* bytes, size_t available)
{
    return ReadForm(table, bytes, available);
}

namespace {

// The table of encoding, its characters those of a UTF-8 terminal or, with
// ascii, printable ASCII alone.
bool BuildTable(DumpEncoding encoding, DumpTextTable* table, bool ascii)
{
    table->encoding = encoding;
    if (ascii)
        BuildAsciiDisplayWidths(&table->widths);
    else
        BuildDisplayWidths(&table->widths);
    memset(table->jisX0212, 0, sizeof table->jisX0212);
    switch (encoding) {
    case DUMP_ENCODING_SHIFT_JIS:
        if (!BuildShiftJisPairs(table, !ascii))
            return false;
        break;
    case DUMP_ENCODING_EUC_JP:
        if (!BuildEucJpPairs(table, !ascii))
            return false;
        break;
    case DUMP_ENCODING_UTF8:
        BuildUtf8Pairs(table);
        break;
    case DUMP_ENCODING_UTF16LE:
    case DUMP_ENCODING_UTF16BE:
        BuildUtf16Pairs(table, encoding == DUMP_ENCODING_UTF16BE);
        break;
    }
    memset(table->texts[TEXT_NOTHING], 0, TEXT_PAIR_TEXT_MAX);
    table->infos[TEXT_NOTHING] = 0;
    SetPair(table, TEXT_DOTS, Dots(1));
    SetPair(table, TEXT_DOTS + 1, Dots(2));
    return true;
}

} // namespace

bool BuildDumpTextTable(DumpEncoding encoding, DumpTextTable* table)
{
    return BuildTable(encoding, table, false);
}

void BuildAsciiDumpTextTable(DumpEncoding encoding, DumpTextTable* table)
{
    BuildTable(encoding, table, true);
}
