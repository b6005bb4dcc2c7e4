// The text column in UTF-8 from the bytes in any encoding: the tables built
// from the platform's mappings, the reading of one form, and the renderer
// of lines, one portable loop for every encoding. A place of a line is
// looked up by its two bytes in the encoding's table of pairs; the few
// forms longer than a pair, and the bytes at the end of the dump, are read
// whole by ReadDumpTextForm. Declared in text_renderer.h.
#include "text_renderer.h"

#include <cstring>

#include "code_page_map.h"
#include "line_parts.h"
#include "toolbase.h"

const char* DumpEncodingName(DumpEncoding encoding)
{
    static const char* const NAMES[DUMP_ENCODING_COUNT] = {"shift_jis", "euc-jp", "utf-8", "utf-16le", "utf-16be"};
    return NAMES[encoding];
}

namespace {

// Four spaces, as many as a form of four bytes can need after its text;
// eight dots.
constexpr uint64_t SPACES = 0x20202020;
constexpr uint64_t DOTS = 0x2E2E2E2E2E2E2E2E;

DumpTextForm Dots(unsigned bytes)
{
    return DumpTextForm{0x2E2E2E2E & ((uint64_t(1) << (8 * bytes)) - 1), bytes, bytes, bytes, bytes, false};
}

// The UTF-8 of codePoint, its bytes in the low bytes of the result.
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

// A form of formBytes bytes that reads as codePoint: the character and its
// spaces when it is shown, else its dots.
DumpTextForm CharacterForm(const DisplayWidthTable& widths, uint32_t codePoint, unsigned formBytes)
{
    unsigned width = DisplayWidth(widths, codePoint);
    if (width == 0)
        return Dots(formBytes);
    unsigned length;
    uint64_t text = EncodeUtf8(codePoint, &length);
    unsigned spaces = formBytes > width ? formBytes - width : 0;
    return DumpTextForm{text | SPACES << (8 * length), length + spaces, formBytes, length, width, true};
}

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

inline unsigned FormBytesOf(unsigned char info)
{
    return (info >> TEXT_FORM_BYTES_SHIFT & 3u) + 1;
}

inline uint32_t PairText(const DumpTextTable& table, size_t index)
{
    uint32_t text;
    memcpy(&text, table.texts[index], sizeof text);
    return text;
}

DumpTextForm FormOfPair(const DumpTextTable& table, size_t index)
{
    const unsigned char info = table.infos[index];
    const unsigned textLength = info & TEXT_LENGTH_MASK;
    const unsigned formBytes = FormBytesOf(info);
    if (!(info & TEXT_SHOWN))
        return DumpTextForm{PairText(table, index), textLength, formBytes, textLength, textLength, false};
    const unsigned width = info & TEXT_WIDE ? 2 : 1;
    return DumpTextForm{PairText(table, index), textLength, formBytes, textLength - (formBytes - width), width, true};
}

// The pair entries of one encoding: what the form that begins with first
// shows, given the byte after it.
bool IsContinuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

bool IsEucByte(unsigned char c)
{
    return c >= 0xA1 && c <= 0xFE;
}

// The second bytes a UTF-8 lead byte of a longer form may be followed by:
// none of an overlong form, a surrogate or a code point past U+10FFFF.
bool IsUtf8SecondByte(unsigned char lead, unsigned char second)
{
    switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return IsContinuationByte(second);
    }
}

constexpr uint32_t HALF_WIDTH_KATAKANA_FIRST_CODE = 0xFF61;

bool BuildShiftJisPairs(DumpTextTable* table)
{
    const DisplayWidthTable& widths = table->widths;
    for (int first = 0; first < 256; ++first) {
        const unsigned char c = static_cast<unsigned char>(first);
        if (IsShiftJisLeadByte(c)) {
            // A lead byte takes the byte after it, whatever it is, as the
            // exact text column does.
            uint32_t codePoints[256];
            if (!MapCp932Row(c, codePoints))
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

bool BuildEucJpPairs(DumpTextTable* table)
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
                uint32_t codePoints[256];
                if (!MapEucJpRow(prefix, 2, codePoints))
                    return false;
                for (int third = 0xA1; third <= 0xFE; ++third)
                    table->jisX0212[(second - 0xA1) * 94 + (third - 0xA1)] =
                        static_cast<uint16_t>(codePoints[third] < 0x10000 ? codePoints[third] : 0);
                SetPair(table, DumpTextIndex(c, static_cast<unsigned char>(second)), Dots(3), true);
            }
            continue;
        }
        uint32_t codePoints[256];
        if (!MapEucJpRow(&c, 1, codePoints))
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

// The forms longer than a pair: EUC-JP's JIS X 0212, UTF-8's three- and
// four-byte sequences, UTF-16's surrogate pairs. bytes[0] and bytes[1] are
// known to begin one.
DumpTextForm ReadLongForm(const DumpTextTable& table, const unsigned char* bytes, size_t available)
{
    const DisplayWidthTable& widths = table.widths;
    switch (table.encoding) {
    case DUMP_ENCODING_EUC_JP: {
        if (available < 3 || !IsEucByte(bytes[2]))
            return Dots(1);
        uint32_t codePoint = table.jisX0212[(bytes[1] - 0xA1) * 94 + (bytes[2] - 0xA1)];
        return codePoint ? CharacterForm(widths, codePoint, 3) : Dots(3);
    }
    case DUMP_ENCODING_UTF8: {
        if (bytes[0] < 0xF0) {
            if (available < 3 || !IsContinuationByte(bytes[2]))
                return Dots(1);
            // The text of a three-byte character is its bytes.
            uint32_t codePoint = uint32_t(bytes[0] & 0x0F) << 12 | uint32_t(bytes[1] & 0x3F) << 6 | (bytes[2] & 0x3F);
            unsigned width = DisplayWidth(widths, codePoint);
            if (width == 0)
                return Dots(3);
            uint64_t text = bytes[0] | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16;
            return DumpTextForm{text | SPACES << 24, 6 - width, 3, 3, width, true};
        }
        if (available < 4 || !IsContinuationByte(bytes[2]) || !IsContinuationByte(bytes[3]))
            return Dots(1);
        return CharacterForm(widths, uint32_t(bytes[0] & 0x07) << 18 | uint32_t(bytes[1] & 0x3F) << 12
                                         | uint32_t(bytes[2] & 0x3F) << 6 | (bytes[3] & 0x3F), 4);
    }
    case DUMP_ENCODING_UTF16LE:
    case DUMP_ENCODING_UTF16BE: {
        // A high surrogate without its low half is not a character.
        const bool big = table.encoding == DUMP_ENCODING_UTF16BE;
        uint32_t high = big ? uint32_t(bytes[0]) << 8 | bytes[1] : uint32_t(bytes[1]) << 8 | bytes[0];
        uint32_t low = available < 4 ? 0 : big ? uint32_t(bytes[2]) << 8 | bytes[3] : uint32_t(bytes[3]) << 8 | bytes[2];
        if (low < 0xDC00 || low > 0xDFFF)
            return Dots(2);
        return CharacterForm(widths, 0x10000 + ((high - 0xD800) << 10 | (low - 0xDC00)), 4);
    }
    case DUMP_ENCODING_SHIFT_JIS:
        break;
    }
    return Dots(1);
}

// ReadDumpTextForm, inline for the renderer's loops.
inline DumpTextForm ReadForm(const DumpTextTable& table, const unsigned char* bytes, size_t available)
{
    const size_t index = DumpTextIndex(bytes[0], available > 1 ? bytes[1] : 0);
    const unsigned char info = table.infos[index];
    const bool longForm = (info & TEXT_LONG_FORM) != 0;
    if (longForm && available > 1)
        return ReadLongForm(table, bytes, available);
    // A form the dump ends inside is a dot for its first byte.
    return !longForm && FormBytesOf(info) <= available ? FormOfPair(table, index) : Dots(1);
}

} // namespace

DumpTextForm ReadDumpTextForm(const DumpTextTable& table, const unsigned char* bytes, size_t available)
{
    return ReadForm(table, bytes, available);
}

bool BuildDumpTextTable(DumpEncoding encoding, DumpTextTable* table)
{
    table->encoding = encoding;
    BuildDisplayWidths(&table->widths);
    memset(table->jisX0212, 0, sizeof table->jisX0212);
    switch (encoding) {
    case DUMP_ENCODING_SHIFT_JIS:
        if (!BuildShiftJisPairs(table))
            return false;
        break;
    case DUMP_ENCODING_EUC_JP:
        if (!BuildEucJpPairs(table))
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


namespace {

// Bit b of each byte of low and high (16 bytes, the first in the low byte of low) as
// a mask, byte i to bit i: the multiplication gathers the bits into the
// top byte.
inline uint32_t BitOfBytes(uint64_t low, uint64_t high, unsigned b)
{
    const uint64_t ONE_PER_BYTE = 0x0101010101010101;
    const uint64_t GATHER = 0x0102040810204080;
    return uint32_t(((low >> b & ONE_PER_BYTE) * GATHER) >> 56)
         | uint32_t(((high >> b & ONE_PER_BYTE) * GATHER) >> 56) << 8;
}

// The place of the lowest bit set in mask, which is not 0.
inline unsigned LowestBit(uint32_t mask)
{
    unsigned i = 0;
    while (!(mask >> i & 1))
        ++i;
    return i;
}

constexpr unsigned LONG_FORM_BIT = 5;
static_assert(TEXT_LONG_FORM == 1u << LONG_FORM_BIT, "the long-form flag is one bit");
static_assert((TEXT_FORM_BYTES_SHIFT + 1) < LONG_FORM_BIT, "a pair's form bytes field is below the long-form flag");

// For each 8-bit mask, a word with byte i all ones where bit i is set.
struct BytesOfBits {
    uint64_t masks[256];
};

constexpr BytesOfBits MakeBytesOfBits()
{
    BytesOfBits t{};
    for (unsigned m = 0; m < 256; ++m)
        for (unsigned i = 0; i < 8; ++i)
            if (m >> i & 1)
                t.masks[m] |= uint64_t(0xFF) << (8 * i);
    return t;
}

constexpr BytesOfBits BYTES_OF_BITS = MakeBytesOfBits();

// Whether a place of the 16 from bytes holds a lead byte E0-EF followed by
// two continuation bytes (roughly the three-byte UTF-8 characters), eight
// places to a word: a byte of the word is zero where all three hold.
inline uint64_t Word8(const unsigned char* bytes)
{
    uint64_t word;
    memcpy(&word, bytes, sizeof word);
    return word;
}

inline bool HasThreeByteUtf8(const unsigned char* bytes)
{
    const uint64_t ONES = 0x0101010101010101;
    const uint64_t HIGH = 0x8080808080808080;
    uint64_t found = 0;
    for (size_t half = 0; half < DUMP_LINE_BYTES; half += 8) {
        const uint64_t misses = ((Word8(bytes + half) & (0xF0 * ONES)) ^ (0xE0 * ONES))
                              | ((Word8(bytes + half + 1) & (0xC0 * ONES)) ^ HIGH)
                              | ((Word8(bytes + half + 2) & (0xC0 * ONES)) ^ HIGH);
        found |= (misses - ONES) & ~misses & HIGH;
    }
    return found != 0;
}

// Appends the form the line end cuts, which begins onLine bytes before it:
// whole where it starts when it is a character, its bytes on the next line
// then spaces (*continued of them); else as dots.
char* AppendCutForm(char* dst, const DumpTextForm& form, size_t onLine, unsigned* continued)
{
    if (!form.shown) {
        memcpy(dst, "....", 4);
        return dst + onLine;
    }
    memcpy(dst, &form.text, sizeof form.text);
    dst += form.utf8Length;
    memcpy(dst, &SPACES, 4);
    *continued = static_cast<unsigned>(form.formBytes - onLine);
    return dst + (onLine > form.width ? onLine - form.width : 0);
}

// The text of a line read form by form: for lines with a form longer than
// a pair, near the end of the dump, or after more than one byte of a
// character shown on the line before.
char* RenderTextByForms(char* dst, const unsigned char* bytes, size_t count, size_t available, size_t skip,
                        unsigned* continued, const DumpTextTable& table)
{
    size_t at = skip;
    while (at < count) {
        // A whole three-byte UTF-8 character, the usual form of Japanese
        // text, taken on a branch the processor foresees: the next form's
        // place then waits on no table.
        if (table.encoding == DUMP_ENCODING_UTF8 && bytes[at] >= 0xE0 && bytes[at] <= 0xEF && at + 3 <= count
            && IsUtf8SecondByte(bytes[at], bytes[at + 1]) && IsContinuationByte(bytes[at + 2])) {
            const uint32_t codePoint =
                uint32_t(bytes[at] & 0x0F) << 12 | uint32_t(bytes[at + 1] & 0x3F) << 6 | (bytes[at + 2] & 0x3F);
            const unsigned width = DisplayWidth(table.widths, codePoint);
            const uint64_t text = bytes[at] | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16;
            const uint64_t shown = text | SPACES << 24;
            memcpy(dst, width ? &shown : &DOTS, sizeof shown);
            dst += width ? 6 - width : 3;
            at += 3;
            continue;
        }
        const DumpTextForm form = ReadForm(table, bytes + at, available - at);
        if (at + form.formBytes > count)
            return AppendCutForm(dst, form, count - at, continued);
        memcpy(dst, &form.text, sizeof form.text);
        dst += form.textLength;
        at += form.formBytes;
    }
    return dst;
}

// RenderTextByForms for UTF-8 text, with three bytes of the dump after the
// line: each form of one to three bytes taken the same way, its text and
// length chosen without a branch, so that Japanese text, whose characters
// take turns with ASCII, costs no guess at each form.
char* RenderUtf8ByForms(char* dst, const unsigned char* bytes, size_t count, size_t available, size_t skip,
                        unsigned* continued, const DumpTextTable& table)
{
    size_t at = skip;
    while (at < count) {
        const unsigned char lead = bytes[at];
        const size_t index = DumpTextIndex(lead, bytes[at + 1]);
        const unsigned char info = table.infos[index];
        const bool longForm = (info & TEXT_LONG_FORM) != 0;
        if (longForm && lead >= 0xF0)
            return RenderTextByForms(dst, bytes, count, available, at, continued, table);
        // A long form's pair is a lead E0-EF with a second byte it takes:
        // a character when a continuation byte follows, else a dot.
        const bool threeBytes = longForm && IsContinuationByte(bytes[at + 2]);
        const uint32_t codePoint =
            uint32_t(lead & 0x0F) << 12 | uint32_t(bytes[at + 1] & 0x3F) << 6 | (bytes[at + 2] & 0x3F);
        const unsigned width = DisplayWidth(table.widths, codePoint);
        const uint64_t threeText =
            width ? (lead | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | SPACES << 24) : DOTS;
        const size_t formBytes = threeBytes ? 3 : longForm ? 1 : FormBytesOf(info);
        if (at + formBytes > count)
            return AppendCutForm(dst, ReadForm(table, bytes + at, available - at), count - at, continued);
        const uint64_t text = threeBytes ? threeText : longForm ? DOTS : PairText(table, index);
        memcpy(dst, &text, sizeof text);
        dst += threeBytes ? (width ? 6 - width : 3) : longForm ? 1 : info & TEXT_LENGTH_MASK;
        at += formBytes;
    }
    return dst;
}

// Renders the text of bytes[0..count) (count 1..16) at dst and returns the
// end. available is count and the bytes of the dump after them; *continued
// as for WriteTextDumpLine. bytes must have DUMP_TEXT_BYTES_READABLE
// readable bytes; dst may be written DUMP_TEXT_SPARE bytes past the end.
char* RenderText(char* dst, const unsigned char* bytes, size_t count, size_t available, unsigned* continued,
                 const DumpTextTable& table)
{
    // The first bytes, of a character shown on the line before, are spaces.
    const size_t skip = *continued;
    memcpy(dst, &SPACES, 4);
    dst += skip;
    *continued = 0;

    // A full line of UTF-8 text with a three-byte character in it is read
    // form by form at once, before its pairs are looked up for nothing.
    if (table.encoding == DUMP_ENCODING_UTF8 && count == DUMP_LINE_BYTES && available >= count + TEXT_FORM_MAX - 1
        && HasThreeByteUtf8(bytes))
        return RenderUtf8ByForms(dst, bytes, count, available, skip, continued, table);

    // Where every form is at most a pair, the places that begin one follow
    // from the places whose pair is one form, as the exact text column's
    // lead bytes do (SecondBytesOf); the rest is read form by form.
    // The infos of the 16 places, packed eight to a word as they are read:
    // a word loaded from bytes stored one by one would wait for them.
    uint32_t index[DUMP_LINE_BYTES];
    uint64_t infos[2] = {0, 0};
    for (size_t i = 0; i < DUMP_LINE_BYTES; ++i) {
        index[i] = static_cast<uint32_t>(DumpTextIndex(bytes[i], bytes[i + 1]));
        infos[i / 8] |= uint64_t(table.infos[index[i]]) << (8 * (i % 8));
    }
    const uint32_t inLine = (uint32_t(1) << count) - 1;
    if (skip > 1 || available < count + 1)
        return RenderTextByForms(dst, bytes, count, available, skip, continued, table);
    // A place whose pair begins a longer form is most often none (a byte
    // that begins no complete form, a lone surrogate): dots, a pair at
    // most, which the reading of pairs takes as they are.
    uint32_t longForms = BitOfBytes(infos[0], infos[1], LONG_FORM_BIT) & inLine;
    while (longForms != 0) {
        const unsigned i = LowestBit(longForms);
        const DumpTextForm form = ReadForm(table, bytes + i, available - i);
        if (form.shown || form.formBytes > 2)
            return RenderTextByForms(dst, bytes, count, available, skip, continued, table);
        index[i] = static_cast<uint32_t>(TEXT_DOTS + form.formBytes - 1);
        const unsigned shift = 8 * (i % 8);
        infos[i / 8] = (infos[i / 8] & ~(uint64_t(0xFF) << shift)) | uint64_t(table.infos[index[i]]) << shift;
        longForms &= longForms - 1;
    }
    const uint64_t infoLow = infos[0];
    const uint64_t infoHigh = infos[1];

    const uint32_t last = uint32_t(1) << (count - 1);
    const uint32_t pairs = BitOfBytes(infoLow, infoHigh, TEXT_FORM_BYTES_SHIFT) & inLine;
    uint32_t starts = ~(SecondBytesOf(pairs << 1 | uint32_t(skip)) >> 1) & inLine;
    const bool pairAtEnd = (starts & pairs & last) != 0;
    starts &= ~(pairs & last);
    // The text's length at each place that begins a form, 0 elsewhere.
    const uint64_t LENGTH_BITS = 0x0101010101010101 * TEXT_LENGTH_MASK;
    const uint64_t lengthLow = infoLow & LENGTH_BITS & BYTES_OF_BITS.masks[starts & 0xFF];
    const uint64_t lengthHigh = infoHigh & LENGTH_BITS & BYTES_OF_BITS.masks[starts >> 8 & 0xFF];
#pragma GCC unroll 16
    for (size_t i = 0; i < DUMP_LINE_BYTES; ++i) {
        memcpy(dst, table.texts[index[i]], TEXT_PAIR_TEXT_MAX);
        dst += (i < 8 ? lengthLow >> (8 * i) : lengthHigh >> (8 * (i - 8))) & 0xFF;
    }
    // A pair the line end cuts shows its character whole, else a dot for
    // its first byte: AppendCutForm for one byte on the line, without a
    // branch to guess wrong.
    const unsigned char lastInfo = static_cast<unsigned char>(infos[(count - 1) / 8] >> (8 * ((count - 1) % 8)));
    const bool shown = (lastInfo & TEXT_SHOWN) != 0;
    const unsigned width = lastInfo & TEXT_WIDE ? 2 : 1;
    memcpy(dst, table.texts[index[count - 1]], TEXT_PAIR_TEXT_MAX);
    const size_t cutLength = shown ? (lastInfo & TEXT_LENGTH_MASK) - 2 + width : 1;
    *continued = pairAtEnd && shown;
    return dst + (pairAtEnd ? cutLength : 0);
}

char* RenderLine(char* dst, const char* exactLine, const unsigned char* bytes, size_t count, size_t available,
                 unsigned* continued, const DumpTextTable& table)
{
    memcpy(dst, exactLine, DUMP_TEXT_COLUMN);
    char* end = RenderText(dst + DUMP_TEXT_COLUMN, bytes, count, available, continued, table);
    end[0] = '\r';
    end[1] = '\n';
    return end + 2;
}

} // namespace

size_t WriteTextDumpLine(char* dst, const char* exactLine, const unsigned char* bytes, size_t count,
                         size_t following, unsigned* continued, const DumpTextTable& table)
{
    return static_cast<size_t>(RenderLine(dst, exactLine, bytes, count, count + following, continued, table) - dst);
}

size_t WriteTextDumpLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                          unsigned* continued, const DumpTextTable& table)
{
    // The exact lines, for their address and hex columns, are formatted a
    // batch at a time into a buffer that stays in the processor's cache.
    const size_t BATCH_LINES = 64;
    char exact[BATCH_LINES * DUMP_LINE_MAX];
    const DumpCode formatter = FastestDumpLineFormatter();
    char* end = dst;
    unsigned lineContinued = *continued;
    while (lineCount > 0) {
        size_t batch = lineCount < BATCH_LINES ? lineCount : BATCH_LINES;
        WriteFullDumpLines(exact, bytes, batch, address, formatter);
        for (size_t k = 0; k < batch; ++k) {
            end = RenderLine(end, exact + k * DUMP_LINE_MAX, bytes, DUMP_LINE_BYTES,
                             DUMP_LINE_BYTES + TEXT_FORM_MAX - 1, &lineContinued, table);
            bytes += DUMP_LINE_BYTES;
        }
        address += static_cast<uint32_t>(batch * DUMP_LINE_BYTES);
        lineCount -= batch;
    }
    *continued = lineContinued;
    return static_cast<size_t>(end - dst);
}
