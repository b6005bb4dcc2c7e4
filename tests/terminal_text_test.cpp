// Names and values escaped for a terminal (cli/terminal_text.h): each kind
// of byte a terminal acts on, in each character set, and the names of the
// character sets a locale may give.
#include <gtest/gtest.h>

#include <string>

#include "terminal_text.h"

namespace {

std::string Escaped(const std::string& text, CharacterSet charset, size_t size = 4096)
{
    char shown[4096];
    const size_t length = EscapeForTerminal(shown, size, text.c_str(), charset);
    EXPECT_EQ(length, strlen(shown));
    return shown;
}

// Controls, DEL, C1 as bytes and as UTF-8, bidi controls, invisible
// marks and invalid bytes are escaped; characters of the set are not.
TEST(EscapeForTerminalTest, EscapesWhatATerminalActsOn)
{
    // A backslash is doubled except on Windows, where it separates a path.
#ifdef _WIN32
    const std::string BACKSLASH = "\\";
#else
    const std::string BACKSLASH = "\\\\";
#endif
    struct Case {
        std::string text;
        CharacterSet charset;
        std::string shown;
    } cases[] = {
        {"plain/name.bin", CHARSET_UTF8, "plain/name.bin"},
        {"x\x1b[2J", CHARSET_UTF8, "x\\e[2J"},
        {"a\nb\tc\rd\ae\bf\vg\fh", CHARSET_UTF8, "a\\nb\\tc\\rd\\ae\\bf\\vg\\fh"},
        {"\x01\x1f\x7f", CHARSET_UTF8, "\\x01\\x1f\\x7f"},
        {"back\\slash", CHARSET_UTF8, "back" + BACKSLASH + "slash"},
        // C1 as a byte, and as UTF-8.
        {"\x9b" "2J", CHARSET_UTF8, "\\x9b2J"},
        {"\xc2\x9b" "2J", CHARSET_UTF8, "\\xc2\\x9b2J"},
        {"\xc2\x80\xc2\x9f\xc2\xa0", CHARSET_UTF8, "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
        // Bidi controls and invisible marks.
        {"a\xe2\x80\xae" "b", CHARSET_UTF8, "a\\xe2\\x80\\xaeb"},
        {"\xe2\x81\xa6\xe2\x81\xa9", CHARSET_UTF8, "\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
        {"\xd8\x9c", CHARSET_UTF8, "\\xd8\\x9c"},
        {"\xe2\x80\x8b\xe2\x80\x8f\xef\xbb\xbf", CHARSET_UTF8, "\\xe2\\x80\\x8b\\xe2\\x80\\x8f\\xef\\xbb\\xbf"},
        {"\xe2\x80\xa8", CHARSET_UTF8, "\\xe2\\x80\\xa8"},
        // Characters pass; invalid, overlong, surrogate and cut forms do not.
        {"\xe6\x97\xa5\xe6\x9c\xac.txt \xc3\xa9 \xf0\x9f\x98\x80", CHARSET_UTF8,
         "\xe6\x97\xa5\xe6\x9c\xac.txt \xc3\xa9 \xf0\x9f\x98\x80"},
        {"\xe2\x80\xaa\xe2\x80\xa7", CHARSET_UTF8, "\\xe2\\x80\\xaa\xe2\x80\xa7"},
        {"\xc0\xaf", CHARSET_UTF8, "\\xc0\\xaf"},
        {"\xed\xa0\x80", CHARSET_UTF8, "\\xed\\xa0\\x80"},
        {"\xe6\x97", CHARSET_UTF8, "\\xe6\\x97"},
        {"\xf4\x90\x80\x80", CHARSET_UTF8, "\\xf4\\x90\\x80\\x80"},
        {"\x82\xa0", CHARSET_UTF8, "\\x82\\xa0"},
        // Shift_JIS: pairs and half-width katakana pass, a trail byte 5C
        // included; lone leads, 80, A0 and FD-FF do not.
        {"\x93\xfa\x96\x7b\xb1.txt", CHARSET_SHIFT_JIS, "\x93\xfa\x96\x7b\xb1.txt"},
        {"\x95\x5c\\", CHARSET_SHIFT_JIS, "\x95\x5c" + BACKSLASH},
        {"\x81\x1b[2J", CHARSET_SHIFT_JIS, "\\x81\\e[2J"},
        {"\x80\xa0\xfd\xff", CHARSET_SHIFT_JIS, "\\x80\\xa0\\xfd\\xff"},
        {"\x81", CHARSET_SHIFT_JIS, "\\x81"},
        {"\xe2\x80\xae", CHARSET_SHIFT_JIS, "\xe2\x80\xae"},
        // Another character set: ASCII alone.
        {"\xe6\x97\xa5 a", CHARSET_OTHER, "\\xe6\\x97\\xa5 a"},
        {"\xb1~", CHARSET_OTHER, "\\xb1~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " in " + std::to_string(c.charset));
        EXPECT_EQ(Escaped(c.text, c.charset), c.shown);
    }
}

// A buffer too small ends the text at a whole escape or character.
TEST(EscapeForTerminalTest, CutsAtAWholeEscape)
{
    struct Case {
        size_t size;
        std::string shown;
    } cases[] = {
        {1, ""}, {2, "a"}, {3, "a"}, {4, "a\\e"}, {5, "a\\e"}, {6, "a\\e\xc3\xa9"}, {9, "a\\e\xc3\xa9"},
        {10, "a\\e\xc3\xa9\\x9b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Escaped("a\x1b\xc3\xa9\x9b", CHARSET_UTF8, c.size), c.shown);
    }
}

// The names nl_langinfo(CODESET) gives, in any case and spelling.
TEST(CharacterSetNamedTest, KnowsUtf8AndShiftJisByTheirNames)
{
    struct Case {
        const char* name;
        CharacterSet charset;
    } cases[] = {
        {"UTF-8", CHARSET_UTF8},       {"utf8", CHARSET_UTF8},           {"SHIFT_JIS", CHARSET_SHIFT_JIS},
        {"SJIS", CHARSET_SHIFT_JIS},   {"CP932", CHARSET_SHIFT_JIS},     {"WINDOWS-31J", CHARSET_SHIFT_JIS},
        {"MS932", CHARSET_SHIFT_JIS},  {"SHIFT_JISX0213", CHARSET_SHIFT_JIS},
        {"ANSI_X3.4-1968", CHARSET_OTHER}, {"EUC-JP", CHARSET_OTHER}, {"ISO-8859-1", CHARSET_OTHER},
        {"UTF-16", CHARSET_OTHER},     {"", CHARSET_OTHER},              {nullptr, CHARSET_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        EXPECT_EQ(CharacterSetNamed(c.name), c.charset);
    }
}

} // namespace
