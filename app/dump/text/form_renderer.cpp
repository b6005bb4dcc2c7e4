// The text of a line read form by form, for the lines the renderer of
// lines (text_renderer.cpp) does not read by their pairs alone. Declared
// in text_forms.h.
#include <cstring>

#include "text_forms.h"

namespace {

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

} // namespace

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
