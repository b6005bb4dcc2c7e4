// The guess of an input's encoding from its first bytes (encoding_guess.h):
// each encoding reads the sample form by form as the text renderer does.
#include "dump/text/encoding_guess.h"

#include <cstring>

namespace {

struct ByteOrderMark {
    unsigned char bytes[3];
    size_t length;
    DumpEncoding encoding;
};

const ByteOrderMark BYTE_ORDER_MARKS[] = {
    {{0xEF, 0xBB, 0xBF}, 3, DUMP_ENCODING_UTF8},
    {{0xFF, 0xFE, 0}, 2, DUMP_ENCODING_UTF16LE},
    {{0xFE, 0xFF, 0}, 2, DUMP_ENCODING_UTF16BE},
};

// TAB, CR and LF, the controls of plain text: dots in the text column, yet
// no sign of a wrong encoding. In UTF-16 a byte alone is none of them.
bool IsTextControl(DumpEncoding encoding, const unsigned char* form, size_t formBytes)
{
    const bool utf16 = encoding == DUMP_ENCODING_UTF16LE || encoding == DUMP_ENCODING_UTF16BE;
    unsigned codePoint;
    if (formBytes == 1 && !utf16)
        codePoint = form[0];
    else if (formBytes == 2 && encoding == DUMP_ENCODING_UTF16LE && form[1] == 0)
        codePoint = form[0];
    else if (formBytes == 2 && encoding == DUMP_ENCODING_UTF16BE && form[0] == 0)
        codePoint = form[1];
    else
        return false;
    return codePoint == '\t' || codePoint == '\r' || codePoint == '\n';
}

// Whether the sample's last bytes tail[0..size) (size below TEXT_FORM_MAX)
// begin a form its end cuts: some bytes after them complete a form longer
// than size. The bytes tried continue a form in every encoding: UTF-8's
// trail bytes of each range, EUC-JP's second bytes, the high byte of a low
// surrogate. *completed is the first such form.
bool BeginsCutForm(const DumpTextTable& table, const unsigned char* tail, size_t size, DumpTextForm* completed)
{
    static const unsigned char CONTINUATIONS[] = {0x80, 0xA1, 0xDC};
    const size_t CHOICES = sizeof CONTINUATIONS;
    size_t combinations = 1;
    for (size_t i = size; i < TEXT_FORM_MAX; ++i)
        combinations *= CHOICES;
    unsigned char form[TEXT_FORM_MAX];
    memcpy(form, tail, size);
    for (size_t c = 0; c < combinations; ++c) {
        size_t rest = c;
        for (size_t i = size; i < TEXT_FORM_MAX; ++i, rest /= CHOICES)
            form[i] = CONTINUATIONS[rest % CHOICES];
        *completed = ReadDumpTextForm(table, form, TEXT_FORM_MAX);
        if (completed->formBytes > size)
            return true;
    }
    return false;
}

// The code point of a shown form's UTF-8 text.
unsigned CodePointOf(const DumpTextForm& form)
{
    unsigned char utf8[sizeof form.text];
    memcpy(utf8, &form.text, sizeof utf8);
    if (form.utf8Length <= 1)
        return utf8[0];
    unsigned codePoint = utf8[0] & (0x7F >> form.utf8Length);
    for (unsigned i = 1; i < form.utf8Length; ++i)
        codePoint = codePoint << 6 | (utf8[i] & 0x3F);
    return codePoint;
}

// What an encoding reads in a sample: the weight and the number of its
// characters of several bytes, or a weight of -1 when it reads something
// else as dots. A character the sample's end cuts weighs the bytes it has
// there, as the character that the fewest bytes after them would make.
struct SampleReading {
    long weight;
    size_t characters;
};

SampleReading ReadSample(const DumpTextTable& table, const unsigned char* sample, size_t size, bool inputGoesOn)
{
    SampleReading reading{0, 0};
    size_t at = 0;
    while (at < size) {
        const DumpTextForm form = ReadDumpTextForm(table, sample + at, size - at);
        DumpTextForm completed;
        if (!form.shown) {
            if (inputGoesOn && size - at < TEXT_FORM_MAX && BeginsCutForm(table, sample + at, size - at, &completed)) {
                if (completed.shown)
                    reading.weight += static_cast<long>((size - at) * EncodingGuessWeight(CodePointOf(completed)));
                break;
            }
            if (!IsTextControl(table.encoding, sample + at, form.formBytes))
                return SampleReading{-1, 0};
        } else if (form.formBytes > 1) {
            reading.weight += static_cast<long>(form.formBytes * EncodingGuessWeight(CodePointOf(form)));
            ++reading.characters;
        }
        at += form.formBytes;
    }
    return reading;
}

// UTF-16 text with ASCII in it has a NUL byte in each of its ASCII
// characters: the high byte, at odd places little-endian and at even ones
// big-endian. Without one the bytes are some other text.
bool HasUtf16Nul(DumpEncoding encoding, const unsigned char* sample, size_t size)
{
    for (size_t at = encoding == DUMP_ENCODING_UTF16LE ? 1 : 0; at < size; at += 2)
        if (sample[at] == 0)
            return true;
    return false;
}

} // namespace

unsigned EncodingGuessWeight(unsigned codePoint)
{
    struct Range {
        unsigned first, last, weight;
    };
    static const Range RANGES[] = {
        {0x1100, 0x11FF, 0},  // Hangul jamo
        {0x3000, 0x303F, 3},  // Japanese punctuation
        {0x3040, 0x30FF, 3},  // hiragana, katakana
        {0x3130, 0x318F, 0},  // Hangul compatibility jamo
        {0x31F0, 0x31FF, 3},  // small katakana
        {0x3400, 0x4DBF, 0},  // CJK extension A
        {0x4E00, 0x9FFF, 2},  // kanji
        {0xA960, 0xA97F, 0},  // Hangul jamo extended
        {0xAC00, 0xD7FF, 0},  // Hangul syllables and jamo extended
        {0xF900, 0xFAFF, 0},  // CJK compatibility ideographs
        {0xFF01, 0xFF60, 2},  // full-width forms
        {0xFF61, 0xFF9F, 3},  // half-width katakana
        {0xFFA0, 0xFFDC, 0},  // half-width Hangul
        {0x10000, 0x10FFFF, 0},
    };
    for (const Range& range : RANGES)
        if (codePoint >= range.first && codePoint <= range.last)
            return range.weight;
    return 1;
}

EncodingGuess GuessDumpEncoding(const unsigned char* sample, size_t size, bool inputBefore, bool inputGoesOn,
                                DumpTextTable* scratch)
{
    for (const ByteOrderMark& mark : BYTE_ORDER_MARKS) {
        size_t n = 0;
        while (n < mark.length && n < size && sample[n] == mark.bytes[n])
            ++n;
        if (n == mark.length)
            return EncodingGuess{mark.encoding, ENCODING_BY_BYTE_ORDER_MARK, 0, size};
    }
    // UTF-8 first: on a tie its characters, which few other bytes would
    // make, are the likelier reading.
    static const DumpEncoding ORDER[] = {DUMP_ENCODING_UTF8, DUMP_ENCODING_SHIFT_JIS, DUMP_ENCODING_EUC_JP,
                                         DUMP_ENCODING_UTF16LE, DUMP_ENCODING_UTF16BE};
    static_assert(sizeof ORDER / sizeof ORDER[0] == DUMP_ENCODING_COUNT, "every encoding is tried");
    EncodingGuess best{DUMP_ENCODING_SHIFT_JIS, ENCODING_BY_DEFAULT, 0, size};
    long bestWeight = -1;
    for (DumpEncoding encoding : ORDER) {
        const bool utf16 = encoding == DUMP_ENCODING_UTF16LE || encoding == DUMP_ENCODING_UTF16BE;
        if ((utf16 && !HasUtf16Nul(encoding, sample, size)) || !BuildDumpTextTable(encoding, scratch))
            continue;
        // A character the sample's start cuts is skipped as one its end cuts
        // is: the first place from which the sample reads clean counts.
        const size_t firstPlaces = inputBefore ? TEXT_FORM_MAX : 1;
        const size_t step = utf16 ? 2 : 1;
        SampleReading reading = ReadSample(*scratch, sample, size, inputGoesOn);
        for (size_t from = step; from < firstPlaces && from < size && reading.weight < 0; from += step)
            reading = ReadSample(*scratch, sample + from, size - from, inputGoesOn);
        if (reading.weight > bestWeight) {
            bestWeight = reading.weight;
            best = EncodingGuess{encoding, ENCODING_BY_CHARACTERS, reading.characters, size};
        }
    }
    // Text that every encoding reads alike is read as the default reads it.
    if (best.reason == ENCODING_BY_CHARACTERS && best.characters == 0)
        best = EncodingGuess{DUMP_ENCODING_SHIFT_JIS, ENCODING_BY_SINGLE_BYTES, 0, size};
    return best;
}
