// The guess of an input's encoding from its first bytes (encoding_guess.h):
// each encoding reads the sample form by form as the text renderer does.
#include "encoding_guess.h"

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
// no sign of a wrong encoding.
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

// The characters of several bytes the table's encoding reads in the
// sample, or -1 when it reads something else as dots.
long CountCharacters(const DumpTextTable& table, const unsigned char* sample, size_t size, bool inputGoesOn)
{
    long characters = 0;
    size_t at = 0;
    while (at < size) {
        const DumpTextForm form = ReadDumpTextForm(table, sample + at, size - at);
        if (!form.shown) {
            // The bytes before the sample's end may begin a form it cuts.
            if (inputGoesOn && size - at < TEXT_FORM_MAX)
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

EncodingGuess GuessDumpEncoding(const unsigned char* sample, size_t size, bool inputGoesOn, DumpTextTable* scratch)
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
        long characters = CountCharacters(*scratch, sample, size, inputGoesOn);
        if (characters > bestCharacters) {
            bestCharacters = characters;
            best = EncodingGuess{encoding, ENCODING_BY_CHARACTERS, static_cast<size_t>(characters)};
        }
    }
    return best;
}
