// The guess of an input's encoding from its first bytes (encoding_guess.h):
// each encoding reads the sample form by form as the text renderer does.
#include "encoding_guess.h"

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
// surrogate.
bool BeginsCutForm(const DumpTextTable& table, const unsigned char* tail, size_t size)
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
        if (ReadDumpTextForm(table, form, TEXT_FORM_MAX).formBytes > size)
            return true;
    }
    return false;
}

// The characters of several bytes the table's encoding reads in the
// sample, or -1 when it reads something else as dots.
long CountCharacters(const DumpTextTable& table, const unsigned char* sample, size_t size, bool inputGoesOn)
{
    long characters = 0;
    size_t at = 0;
    while (at < size) {
        const DumpTextForm form = ReadDumpTextForm(table, sample + at, size - at);
        if (!form.shown) {
            if (inputGoesOn && size - at < TEXT_FORM_MAX && BeginsCutForm(table, sample + at, size - at))
                break;
            if (!IsTextControl(table.encoding, sample + at, form.formBytes))
                return -1;
        } else if (form.formBytes > 1) {
            ++characters;
        }
        at += form.formBytes;
    }
    return characters;
}

} // namespace

EncodingGuess GuessDumpEncoding(const unsigned char* sample, size_t size, bool inputBefore, bool inputGoesOn,
                                DumpTextTable* scratch)
{
    for (const ByteOrderMark& mark : BYTE_ORDER_MARKS) {
        size_t n = 0;
        while (n < mark.length && n < size && sample[n] == mark.bytes[n])
            ++n;
        if (n == mark.length)
            return EncodingGuess{mark.encoding, ENCODING_BY_BYTE_ORDER_MARK, 0};
    }
    EncodingGuess best{DUMP_ENCODING_SHIFT_JIS, ENCODING_BY_DEFAULT, 0};
    long bestCharacters = -1;
    for (int e = 0; e < DUMP_ENCODING_COUNT; ++e) {
        const DumpEncoding encoding = static_cast<DumpEncoding>(e);
        if (!BuildDumpTextTable(encoding, scratch))
            continue;
        // A character the sample's start cuts is skipped as one its end cuts
        // is: the first place from which the sample reads clean counts.
        const size_t firstPlaces = inputBefore ? TEXT_FORM_MAX : 1;
        const size_t step = encoding == DUMP_ENCODING_UTF16LE || encoding == DUMP_ENCODING_UTF16BE ? 2 : 1;
        long characters = CountCharacters(*scratch, sample, size, inputGoesOn);
        for (size_t from = step; from < firstPlaces && from < size && characters < 0; from += step)
            characters = CountCharacters(*scratch, sample + from, size - from, inputGoesOn);
        if (characters > bestCharacters) {
            bestCharacters = characters;
            best = EncodingGuess{encoding, ENCODING_BY_CHARACTERS, static_cast<size_t>(characters)};
        }
    }
    return best;
}
