// The text column's renderer of lines, one portable loop for every
// encoding: a place of a line is looked up by its two bytes in the
// encoding's table of pairs (text_table.cpp); the few forms longer than a
// pair, and the bytes at the end of the dump, are read whole. Declared in
// text_renderer.h.
#include "dump/text/text_renderer.h"

#include <cstring>

#include "dump/lines/line_parts.h"
#include "dump/text/text_forms.h"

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

// The place of the lowest bit set in mask, which is not 0: one
// instruction where the compiler has it, not a loop that ends at a place
// the processor cannot foresee.
inline unsigned LowestBit(uint32_t mask)
{
#if defined(__GNUC__)
    return static_cast<unsigned>(__builtin_ctz(mask));
#else
    unsigned i = 0;
    while (!(mask >> i & 1))
        ++i;
    return i;
#endif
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

inline uint64_t Word8(const unsigned char* bytes)
{
    uint64_t word;
    memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether a place of the 16 from bytes holds a lead byte E0-EF followed by
// two continuation bytes (roughly the three-byte UTF-8 characters), eight
// places to a word: a byte of the word is zero where all three hold.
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
        // a character when a continuation byte follows, else a dot. (Not
        // &&: a branch on longForm, which the text decides, is often
        // mispredicted.)
        const bool threeBytes = longForm & IsContinuationByte(bytes[at + 2]);
        const uint32_t codePoint =
            uint32_t(lead & 0x0F) << 12 | uint32_t(bytes[at + 1] & 0x3F) << 6 | (bytes[at + 2] & 0x3F);
        const unsigned width = DisplayWidth(table.widths, codePoint);
        const uint64_t threeText =
            width ? (lead | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | SPACES << 24) : DOTS;
        const size_t formBytes = threeBytes ? 3 : longForm ? 1 : FormBytesOf(info);
        if (at + formBytes > count)
            return AppendCutDumpTextForm(dst, ReadForm(table, bytes + at, available - at), count - at, continued);
        const uint64_t text = threeBytes ? threeText : longForm ? DOTS : PairText(table, index);
        memcpy(dst, &text, sizeof text);
        dst += threeBytes ? (width ? 6 - width : 3) : longForm ? 1 : info & TEXT_LENGTH_MASK;
        at += formBytes;
    }
    return dst;
}

// A line's pairs: the entry of each place's, and their infos packed eight
// to a word as they are read (a word loaded from bytes stored one by one
// would wait for them).
struct LinePairs {
    uint32_t index[DUMP_LINE_BYTES];
    uint64_t infos[2];
};

inline void LookUpPairs(const DumpTextTable& table, const unsigned char* bytes, LinePairs* line)
{
    line->infos[0] = 0;
    line->infos[1] = 0;
    for (size_t i = 0; i < DUMP_LINE_BYTES; ++i) {
        line->index[i] = static_cast<uint32_t>(DumpTextIndex(bytes[i], bytes[i + 1]));
        line->infos[i / 8] |= uint64_t(table.infos[line->index[i]]) << (8 * (i % 8));
    }
}

// A place of inLine whose pair begins a longer form is most often none (a
// byte that begins no complete form, a lone surrogate): dots, a pair at
// most, which the reading of pairs takes as they are. False where one is a
// character or longer, and the line is read form by form.
inline bool TakeLongFormsAsDots(const DumpTextTable& table, const unsigned char* bytes, size_t available,
                                uint32_t inLine, LinePairs* line)
{
    uint32_t longForms = BitOfBytes(line->infos[0], line->infos[1], LONG_FORM_BIT) & inLine;
    while (longForms != 0) {
        const unsigned i = LowestBit(longForms);
        const DumpTextForm form = ReadForm(table, bytes + i, available - i);
        if (form.shown || form.formBytes > 2)
            return false;
        line->index[i] = static_cast<uint32_t>(TEXT_DOTS + form.formBytes - 1);
        const unsigned shift = 8 * (i % 8);
        line->infos[i / 8] =
            (line->infos[i / 8] & ~(uint64_t(0xFF) << shift)) | uint64_t(table.infos[line->index[i]]) << shift;
        longForms &= longForms - 1;
    }
    return true;
}

// Stores the text of every place's pair, moving on by its length at the
// places that begin a form (starts) and not at the others.
inline char* PutPairTexts(char* dst, const DumpTextTable& table, const LinePairs& line, uint32_t starts)
{
    const uint64_t LENGTH_BITS = 0x0101010101010101 * TEXT_LENGTH_MASK;
    const uint64_t lengthLow = line.infos[0] & LENGTH_BITS & BYTES_OF_BITS.masks[starts & 0xFF];
    const uint64_t lengthHigh = line.infos[1] & LENGTH_BITS & BYTES_OF_BITS.masks[starts >> 8 & 0xFF];
#pragma GCC unroll 16
    for (size_t i = 0; i < DUMP_LINE_BYTES; ++i) {
        memcpy(dst, table.texts[line.index[i]], TEXT_PAIR_TEXT_MAX);
        dst += (i < 8 ? lengthLow >> (8 * i) : lengthHigh >> (8 * (i - 8))) & 0xFF;
    }
    return dst;
}

// A pair at the last place that the line end cuts (pairAtEnd) shows its
// character whole, else a dot for its first byte: AppendCutDumpTextForm for one
// byte on the line, without a branch to guess wrong.
inline char* PutCutPair(char* dst, const DumpTextTable& table, const LinePairs& line, size_t last, bool pairAtEnd,
                        unsigned* continued)
{
    const unsigned char lastInfo = static_cast<unsigned char>(line.infos[last / 8] >> (8 * (last % 8)));
    const size_t shown = (lastInfo & TEXT_SHOWN) != 0;
    const size_t width = lastInfo & TEXT_WIDE ? 2 : 1;
    memcpy(dst, table.texts[line.index[last]], TEXT_PAIR_TEXT_MAX);
    // Masks rather than choices: whether a pair at the end is shown is as
    // random as the data.
    const size_t shownLength = (lastInfo & TEXT_LENGTH_MASK) - 2 + width;
    const size_t cutLength = 1 + ((shownLength - 1) & (0 - shown));
    *continued = static_cast<unsigned>(pairAtEnd & shown);
    return dst + (cutLength & (0 - size_t(pairAtEnd)));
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
    LinePairs line;
    LookUpPairs(table, bytes, &line);
    const uint32_t inLine = (uint32_t(1) << count) - 1;
    if (skip > 1 || available < count + 1 || !TakeLongFormsAsDots(table, bytes, available, inLine, &line))
        return RenderTextByForms(dst, bytes, count, available, skip, continued, table);

    const uint32_t last = uint32_t(1) << (count - 1);
    const uint32_t pairs = BitOfBytes(line.infos[0], line.infos[1], TEXT_FORM_BYTES_SHIFT) & inLine;
    const uint32_t starts = ~(SecondBytesOf(pairs << 1 | uint32_t(skip)) >> 1) & inLine;
    const bool pairAtEnd = (starts & pairs & last) != 0;
    dst = PutPairTexts(dst, table, line, starts & ~(pairs & last));
    return PutCutPair(dst, table, line, count - 1, pairAtEnd, continued);
}

char* RenderLine(char* dst, const char* exactLine, const unsigned char* bytes, size_t count, size_t available,
                 unsigned* continued, const DumpTextTable& table)
{
    PutRenderedColumns(dst, exactLine);
    char* end = RenderText(dst + DUMP_RENDERED_TEXT_COLUMN, bytes, count, available, continued, table);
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
                          unsigned* continued, const DumpTextTable& table, DumpCode code)
{
    if (code == DUMP_CODE_VECTOR && TEXT_LINES_AVX512 != nullptr && VectorTextLinesRead(table.encoding))
        return TEXT_LINES_AVX512(dst, bytes, lineCount, address, continued, table);
    return WriteBatchedTextLines(dst, bytes, lineCount, address, continued,
                                 [&](char* text, const unsigned char* line, unsigned* lineContinued) {
                                     return RenderText(text, line, DUMP_LINE_BYTES,
                                                       DUMP_LINE_BYTES + TEXT_FORM_MAX - 1, lineContinued, table);
                                 });
}
