// Text made safe to show on a terminal; see terminal_text.h.
#include "terminal_text.h"

#include <cstdint>

namespace {

bool IsNameCharacter(char c)
{
    return c != '-' && c != '_';
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether name is spelled as plain, ignoring case, '-' and '_'.
bool SameCharsetName(const char* name, const char* plain)
{
    for (;;) {
        while (*name && !IsNameCharacter(*name))
            ++name;
        if (LowerAscii(*name) != *plain)
            return false;
        if (*name == '\0')
            return true;
        ++name;
        ++plain;
    }
}

const char* const SHIFT_JIS_NAMES[] = {
    "shiftjis", "sjis", "cp932", "windows31j", "ms932", "mskanji", "csshiftjis", "shiftjisx0213", "ibm943",
};

// The code points a terminal acts on or shows as nothing.
bool IsHiddenCodePoint(uint32_t c)
{
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E)
        || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// The bytes of the well-formed UTF-8 sequence at text that shows, or 0.
size_t ShownUtf8Length(const unsigned char* text)
{
    const unsigned char lead = text[0];
    size_t length;
    uint32_t c;
    uint32_t least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // The NUL that ends text is no continuation byte, so this stops there.
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (text[i] & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || IsHiddenCodePoint(c))
        return 0;
    return length;
}

// The bytes of the Shift_JIS character at text beyond ASCII, or 0.
size_t ShownShiftJisLength(const unsigned char* text)
{
    const unsigned char c = text[0];
    if (c >= 0xA1 && c <= 0xDF)
        return 1;
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    const unsigned char t = text[1];
    return lead && ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) ? 2 : 0;
}

// The escape of a byte that is not shown as itself; returns its length.
size_t EscapeByte(char* dst, unsigned char c)
{
    static const char NAMED[][2] = {{'\a', 'a'}, {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\v', 'v'},
                                    {'\f', 'f'}, {'\r', 'r'}, {'\x1b', 'e'}, {'\\', '\\'}};
    dst[0] = '\\';
    for (const auto& named : NAMED) {
        if (static_cast<unsigned char>(named[0]) == c) {
            dst[1] = named[1];
            return 2;
        }
    }
    static const char HEX[] = "0123456789abcdef";
    dst[1] = 'x';
    dst[2] = HEX[c >> 4];
    dst[3] = HEX[c & 15];
    return 4;
}

#ifdef _WIN32
constexpr bool BACKSLASH_SEPARATES = true;
#else
constexpr bool BACKSLASH_SEPARATES = false;
#endif

} // namespace

CharacterSet CharacterSetNamed(const char* name)
{
    if (!name)
        return CHARSET_OTHER;
    if (SameCharsetName(name, "utf8"))
        return CHARSET_UTF8;
    for (const char* sjis : SHIFT_JIS_NAMES)
        if (SameCharsetName(name, sjis))
            return CHARSET_SHIFT_JIS;
    return CHARSET_OTHER;
}

size_t EscapeForTerminal(char* dst, size_t size, const char* text, CharacterSet charset)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t length = 0;
    while (*s) {
        char piece[TERMINAL_ESCAPE_MAX];
        size_t pieceLength;
        size_t shown = 0;
        if (*s >= 0x20 && *s < 0x7F && (*s != '\\' || BACKSLASH_SEPARATES))
            shown = 1;
        else if (*s >= 0x80 && charset == CHARSET_UTF8)
            shown = ShownUtf8Length(s);
        else if (*s >= 0x80 && charset == CHARSET_SHIFT_JIS)
            shown = ShownShiftJisLength(s);
        const unsigned char* from = s;
        if (shown > 0) {
            pieceLength = shown;
            s += shown;
        } else {
            pieceLength = EscapeByte(piece, *s++);
        }
        if (length + pieceLength >= size)
            break;
        for (size_t i = 0; i < pieceLength; ++i)
            dst[length + i] = shown > 0 ? static_cast<char>(from[i]) : piece[i];
        length += pieceLength;
    }
    dst[length] = '\0';
    return length;
}
