// The reading of one form of the text column, shared inside text/ by the
// building of the tables (text_table.cpp) and the renderers of lines
// (text_renderer.cpp, form_renderer.cpp): a form's text from its pair's
// entry, or read whole when it is longer than a pair; inline, for the
// renderers' loops. And the reading of a line form by form, and the
// batching of full lines that the portable writer and its AVX-512 variant
// (text_renderer_utf16_avx512.cpp) share.
#pragma once

#include <cstdint>
#include <cstring>

#include "dump/text/text_renderer.h"
#include "dump/vector_code.h"

// The UTF-8 of codePoint, its bytes in the low bytes of the result
// (text_table.cpp: out of line, as the renderers only need it for rare
// forms).
uint64_t EncodeUtf8(uint32_t codePoint, unsigned* length);

namespace {

// Four spaces, as many as a form of four bytes can need after its text;
// eight dots.
constexpr uint64_t SPACES = 0x20202020;
constexpr uint64_t DOTS = 0x2E2E2E2E2E2E2E2E;

inline DumpTextForm Dots(unsigned bytes)
{
    return DumpTextForm{0x2E2E2E2E & ((uint64_t(1) << (8 * bytes)) - 1), bytes, bytes, bytes, bytes, false};
}

// A form of formBytes bytes that reads as codePoint: the character and its
// spaces when it is shown, else its dots.
inline DumpTextForm CharacterForm(const DisplayWidthTable& widths, uint32_t codePoint, unsigned formBytes)
{
    unsigned width = DisplayWidth(widths, codePoint);
    if (width == 0)
        return Dots(formBytes);
    unsigned length;
    uint64_t text = EncodeUtf8(codePoint, &length);
    unsigned spaces = formBytes > width ? formBytes - width : 0;
    return DumpTextForm{text | SPACES << (8 * length), length + spaces, formBytes, length, width, true};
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

inline DumpTextForm FormOfPair(const DumpTextTable& table, size_t index)
{
    const unsigned char info = table.infos[index];
    const unsigned textLength = info & TEXT_LENGTH_MASK;
    const unsigned formBytes = FormBytesOf(info);
    if (!(info & TEXT_SHOWN))
        return DumpTextForm{PairText(table, index), textLength, formBytes, textLength, textLength, false};
    const unsigned width = info & TEXT_WIDE ? 2 : 1;
    return DumpTextForm{PairText(table, index), textLength, formBytes, textLength - (formBytes - width), width, true};
}

inline bool IsContinuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

inline bool IsEucByte(unsigned char c)
{
    return c >= 0xA1 && c <= 0xFE;
}

// The second bytes a UTF-8 lead byte of a longer form may be followed by:
// none of an overlong form, a surrogate or a code point past U+10FFFF.
inline bool IsUtf8SecondByte(unsigned char lead, unsigned char second)
{
    switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return IsContinuationByte(second);
    }
}

// The forms longer than a pair: EUC-JP's JIS X 0212, UTF-8's three- and
// four-byte sequences, UTF-16's surrogate pairs. bytes[0] and bytes[1] are
// known to begin one.
inline DumpTextForm ReadLongForm(const DumpTextTable& table, const unsigned char* bytes, size_t available)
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

// The text of a line read form by form from place skip on, the arguments
// as RenderText's (text_renderer.cpp): for lines with a form longer than a
// pair, near the end of the dump, or after more than one byte of a
// character shown on the line before.
char* RenderTextByForms(char* dst, const unsigned char* bytes, size_t count, size_t available, size_t skip,
                        unsigned* continued, const DumpTextTable& table);

namespace {

// WriteTextDumpLines with one renderer of a line's text, render(dst,
// bytes, continued), which returns the text's end. The exact lines, for
// their address and hex columns, are formatted a batch at a time into a
// buffer that stays in the processor's cache.
template <class RenderText>
size_t WriteBatchedTextLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                             unsigned* continued, RenderText render)
{
    const size_t BATCH_LINES = 64;
    char exact[BATCH_LINES * DUMP_LINE_MAX];
    const DumpCode formatter = FastestCode(VECTOR_LINE_FORMATTER);
    char* end = dst;
    unsigned lineContinued = *continued;
    while (lineCount > 0) {
        size_t batch = lineCount < BATCH_LINES ? lineCount : BATCH_LINES;
        WriteFullDumpLines(exact, bytes, batch, address, formatter);
        for (size_t k = 0; k < batch; ++k) {
            PutRenderedColumns(end, exact + k * DUMP_LINE_MAX);
            end = render(end + DUMP_RENDERED_TEXT_COLUMN, bytes, &lineContinued);
            end[0] = '\r';
            end[1] = '\n';
            end += 2;
            bytes += DUMP_LINE_BYTES;
        }
        address += static_cast<uint32_t>(batch * DUMP_LINE_BYTES);
        lineCount -= batch;
    }
    *continued = lineContinued;
    return static_cast<size_t>(end - dst);
}

} // namespace

// The vector variant of WriteTextDumpLines (text_renderer_utf16_avx512.cpp),
// for the encodings it reads: UTF-16. (A variant for UTF-8 gained 1.25
// times on Japanese text, under the 1.5 a variant must earn.)
typedef size_t (*TextLinesFunction)(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                                    unsigned* continued, const DumpTextTable& table);
extern const TextLinesFunction TEXT_LINES_AVX512;

inline bool VectorTextLinesRead(DumpEncoding encoding)
{
    return encoding == DUMP_ENCODING_UTF16LE || encoding == DUMP_ENCODING_UTF16BE;
}
