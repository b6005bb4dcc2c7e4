// The text of a line read form by form, for the lines the renderer of
// lines (text_renderer.cpp) does not read by their pairs alone. Declared
// in text_forms.h.
#include <cstring>

#include "dump/text/text_forms.h"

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
            return AppendCutDumpTextForm(dst, form, count - at, continued);
        memcpy(dst, &form.text, sizeof form.text);
        dst += form.textLength;
        at += form.formBytes;
    }
    return dst;
}
