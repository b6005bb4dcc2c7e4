// The plain model of the rendered text column and of the guess of an
// encoding (text_model.h). The forms each encoding takes are written out as
// byte patterns; whether a form is a character, and which, is asked of
// iconv for that form alone.
#include "text_model.h"

#include <iconv.h>

#include <cstring>

#include "dump/text/display_width.h"
#include "dump/dump.h"
#include "sjis_model.h"

namespace {

struct ByteSpan {
    unsigned char first;
    unsigned char last;
};

// A well-formed form: one span of bytes for each of its bytes.
struct FormPattern {
    size_t length;
    ByteSpan bytes[4];
};

// Longer patterns first: a form is the first pattern its bytes match.
// Shift_JIS: a lead byte takes any byte after it; every other byte is a
// form alone, and iconv says which of them are characters.
const FormPattern SHIFT_JIS_FORMS[] = {
    {2, {{0x81, 0x9F}, {0x00, 0xFF}}},
    {2, {{0xE0, 0xFC}, {0x00, 0xFF}}},
    {1, {{0x00, 0x80}}},
    {1, {{0xA0, 0xDF}}},
    {1, {{0xFD, 0xFF}}},
};

// EUC-JP has no form of one byte above 7F (glibc's decoder takes 80-8D
// and 90-9F alone for C1 controls: dots either way).
const FormPattern EUC_JP_FORMS[] = {
    {3, {{0x8F, 0x8F}, {0xA1, 0xFE}, {0xA1, 0xFE}}},  // JIS X 0212
    {2, {{0x8E, 0x8E}, {0xA1, 0xDF}}},                // half-width katakana
    {2, {{0xA1, 0xFE}, {0xA1, 0xFE}}},                // JIS X 0208
    {1, {{0x00, 0x7F}}},
};

// The well-formed UTF-8 byte sequences, as the Unicode standard tables them:
// no overlong form, no surrogate, nothing above U+10FFFF. (glibc's decoder
// refuses those too, but the model does not lean on it.)
const FormPattern UTF8_FORMS[] = {
    {4, {{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}}},
    {3, {{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {2, {{0xC2, 0xDF}, {0x80, 0xBF}}},
    {1, {{0x00, 0x7F}}},
};

// A surrogate pair is one form; any other code unit, a lone surrogate
// among them, is a form of two bytes.
const FormPattern UTF16LE_FORMS[] = {
    {4, {{0x00, 0xFF}, {0xD8, 0xDB}, {0x00, 0xFF}, {0xDC, 0xDF}}},
    {2, {{0x00, 0xFF}, {0x00, 0xFF}}},
};

const FormPattern UTF16BE_FORMS[] = {
    {4, {{0xD8, 0xDB}, {0x00, 0xFF}, {0xDC, 0xDF}, {0x00, 0xFF}}},
    {2, {{0x00, 0xFF}, {0x00, 0xFF}}},
};

struct EncodingModel {
    const FormPattern* forms;
    size_t formCount;
    const char* iconvName;
};

template <size_t N>
constexpr EncodingModel Model(const FormPattern (&forms)[N], const char* iconvName)
{
    return EncodingModel{forms, N, iconvName};
}

const EncodingModel MODELS[DUMP_ENCODING_COUNT] = {
    Model(SHIFT_JIS_FORMS, "CP932"),
    Model(EUC_JP_FORMS, "EUC-JP"),
    Model(UTF8_FORMS, "UTF-8"),
    Model(UTF16LE_FORMS, "UTF-16LE"),
    Model(UTF16BE_FORMS, "UTF-16BE"),
};

// Whether bytes[0..count) match the pattern's first count spans.
bool MatchesPattern(const FormPattern& pattern, const unsigned char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] < pattern.bytes[i].first || bytes[i] > pattern.bytes[i].last)
            return false;
    return true;
}

// The code point of form when iconv converts it whole into exactly one
// character. The converters are opened once and reset for each form.
bool DecodeWithIconv(DumpEncoding encoding, const unsigned char* form, size_t length, uint32_t* codePoint)
{
    static iconv_t converters[DUMP_ENCODING_COUNT];
    static bool opened[DUMP_ENCODING_COUNT];
    if (!opened[encoding]) {
        converters[encoding] = iconv_open("UTF-32LE", MODELS[encoding].iconvName);
        opened[encoding] = true;
    }
    iconv_t converter = converters[encoding];
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char in[4];
    memcpy(in, form, length);
    unsigned char out[16];
    char* inAt = in;
    char* outAt = reinterpret_cast<char*>(out);
    size_t inLeft = length;
    size_t outLeft = sizeof out;
    bool converted = iconv(converter, &inAt, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1)
                  && iconv(converter, nullptr, nullptr, &outAt, &outLeft) != static_cast<size_t>(-1);
    if (!converted || inLeft != 0 || sizeof out - outLeft != 4)
        return false;
    *codePoint = out[0] | out[1] << 8 | out[2] << 16 | uint32_t(out[3]) << 24;
    return true;
}

const DisplayWidthTable& Widths()
{
    static DisplayWidthTable* table = [] {
        DisplayWidthTable* t = new DisplayWidthTable;
        BuildDisplayWidths(t);
        return t;
    }();
    return *table;
}

std::string Utf8Of(uint32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | c >> 6);
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | c >> 12);
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | c >> 18);
        s += char(0x80 | (c >> 12 & 0x3F));
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

bool IsTextControl(uint32_t codePoint)
{
    return codePoint == '\t' || codePoint == '\r' || codePoint == '\n';
}

// The form at bytes[0], and whether iconv reads it as a character at all
// (*decoded, *codePoint), shown or not.
ModelForm ReadForm(DumpEncoding encoding, const unsigned char* bytes, size_t available, bool* decoded)
{
    const EncodingModel& model = MODELS[encoding];
    *decoded = false;
    for (size_t p = 0; p < model.formCount; ++p) {
        const FormPattern& pattern = model.forms[p];
        if (pattern.length > available || !MatchesPattern(pattern, bytes, pattern.length))
            continue;
        ModelForm form{pattern.length, false, 0, 0};
        if (DecodeWithIconv(encoding, bytes, pattern.length, &form.codePoint)) {
            *decoded = true;
            form.width = DisplayWidth(Widths(), form.codePoint);
            form.shown = form.width > 0;
        }
        return form;
    }
    // A byte that begins no complete well-formed form.
    return ModelForm{1, false, 0, 0};
}

} // namespace

ModelForm ModelReadForm(DumpEncoding encoding, const unsigned char* bytes, size_t available)
{
    bool decoded;
    return ReadForm(encoding, bytes, available, &decoded);
}

bool ModelIsFormPrefix(DumpEncoding encoding, const unsigned char* bytes, size_t size)
{
    const EncodingModel& model = MODELS[encoding];
    for (size_t p = 0; p < model.formCount; ++p)
        if (model.forms[p].length > size && MatchesPattern(model.forms[p], bytes, size))
            return true;
    return false;
}

std::vector<std::string> ModelTextLines(DumpEncoding encoding, const unsigned char* bytes, size_t size)
{
    std::vector<std::string> lines((size + DUMP_LINE_BYTES - 1) / DUMP_LINE_BYTES);
    size_t at = 0;
    while (at < size) {
        const size_t line = at / DUMP_LINE_BYTES;
        const size_t lineEnd = (line + 1) * DUMP_LINE_BYTES;
        const ModelForm form = ModelReadForm(encoding, bytes + at, size - at);
        const size_t onLine = form.bytes < lineEnd - at ? form.bytes : lineEnd - at;
        if (!form.shown) {
            // A form cut by the line end that is not shown: its dots here,
            // and the next line is read from its first byte.
            lines[line].append(onLine, '.');
            at += onLine;
            continue;
        }
        lines[line] += Utf8Of(form.codePoint);
        if (onLine > form.width)
            lines[line].append(onLine - form.width, ' ');
        if (form.bytes > onLine)
            lines[line + 1].append(form.bytes - onLine, ' ');
        at += form.bytes;
    }
    return lines;
}

std::string ModelRenderedDump(const std::string& file, uint64_t start, uint64_t end, DumpEncoding encoding)
{
    std::string dump = DUMP_RENDERED_HEADER;
    const uint64_t first = DumpLineStart(start);
    const uint64_t last = end < file.size() ? end : file.size();
    if (end <= start || last <= first)
        return dump;
    const std::string bytes = file.substr(static_cast<size_t>(first), static_cast<size_t>(last - first));
    const std::vector<std::string> texts =
        ModelTextLines(encoding, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string exact =
            ModelDumpLine(bytes.substr(i * DUMP_LINE_BYTES, DUMP_LINE_BYTES), static_cast<uint32_t>(first + i * DUMP_LINE_BYTES));
        // The exact columns with five spaces for the first TAB and one for
        // the second.
        const size_t tab = exact.find('\t');
        const size_t secondTab = exact.find('\t', tab + 1);
        dump += exact.substr(0, tab) + "     " + exact.substr(tab + 1, secondTab - tab - 1) + " " + texts[i] + "\r\n";
    }
    return dump;
}

namespace {

// The guess's weight of a character of several bytes, per byte: kana and
// Japanese punctuation 3, kanji and full-width forms 2, Hangul, CJK
// extensions and characters beyond the BMP 0, anything else 1.
long ModelWeight(uint32_t c)
{
    const bool hangul = (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xA960 && c <= 0xA97F)
                     || (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xFFA0 && c <= 0xFFDC);
    const bool rareIdeograph = (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) || c >= 0x10000;
    const bool kana = (c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF61 && c <= 0xFF9F);
    const bool kanji = (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF60);
    return hangul || rareIdeograph ? 0 : kana ? 3 : kanji ? 2 : 1;
}

} // namespace

DumpEncoding ModelGuessEncoding(const unsigned char* sample, size_t size, bool inputGoesOn)
{
    if (size >= 3 && memcmp(sample, "\xEF\xBB\xBF", 3) == 0)
        return DUMP_ENCODING_UTF8;
    if (size >= 2 && memcmp(sample, "\xFF\xFE", 2) == 0)
        return DUMP_ENCODING_UTF16LE;
    if (size >= 2 && memcmp(sample, "\xFE\xFF", 2) == 0)
        return DUMP_ENCODING_UTF16BE;
    DumpEncoding best = DUMP_ENCODING_SHIFT_JIS;
    long bestWeight = -1;
    size_t bestCharacters = 0;
    for (DumpEncoding encoding : {DUMP_ENCODING_UTF8, DUMP_ENCODING_SHIFT_JIS, DUMP_ENCODING_EUC_JP,
                                  DUMP_ENCODING_UTF16LE, DUMP_ENCODING_UTF16BE}) {
        if (encoding == DUMP_ENCODING_UTF16LE || encoding == DUMP_ENCODING_UTF16BE) {
            bool nul = false;
            for (size_t i = 0; i < size; ++i)
                nul |= sample[i] == 0 && i % 2 == (encoding == DUMP_ENCODING_UTF16LE ? 1u : 0u);
            if (!nul)
                continue;
        }
        long weight = 0;
        size_t characters = 0;
        size_t at = 0;
        while (at < size && weight >= 0) {
            bool decoded;
            const ModelForm form = ReadForm(encoding, sample + at, size - at, &decoded);
            if (!form.shown) {
                if (inputGoesOn && ModelIsFormPrefix(encoding, sample + at, size - at)) {
                    // Its bytes here, weighed as the character the fewest
                    // bytes after them make: each place's lowest byte that
                    // continues a form (the engine's order).
                    const unsigned char CONTINUATIONS[] = {0x80, 0xA1, 0xDC};
                    const size_t missing = 4 - (size - at);
                    size_t combinations = 1;
                    for (size_t i = 0; i < missing; ++i)
                        combinations *= 3;
                    for (size_t c = 0; c < combinations; ++c) {
                        unsigned char whole[4];
                        memcpy(whole, sample + at, size - at);
                        for (size_t i = size - at, rest = c; i < 4; ++i, rest /= 3)
                            whole[i] = CONTINUATIONS[rest % 3];
                        bool completedDecoded;
                        const ModelForm completed = ReadForm(encoding, whole, 4, &completedDecoded);
                        if (completed.bytes > size - at) {
                            if (completed.shown)
                                weight += static_cast<long>(size - at) * ModelWeight(completed.codePoint);
                            break;
                        }
                    }
                    break;
                }
                if (!decoded || !IsTextControl(form.codePoint))
                    weight = -1;
            } else if (form.bytes > 1) {
                weight += static_cast<long>(form.bytes) * ModelWeight(form.codePoint);
                ++characters;
            }
            at += form.bytes;
        }
        if (weight > bestWeight) {
            best = encoding;
            bestWeight = weight;
            bestCharacters = characters;
        }
    }
    // Read alike by every encoding: the default.
    return bestCharacters == 0 ? DUMP_ENCODING_SHIFT_JIS : best;
}
