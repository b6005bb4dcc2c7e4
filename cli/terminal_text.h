// Text from the user or the file system (paths, option values) made safe
// to show on a terminal: every byte a terminal could act on, or that does
// not read as a character of the terminal's character set, is written as a
// visible escape. Pure functions, safe in a signal handler; used by
// report.cpp, interrupt.cpp, main.cpp and platform.cpp.
#pragma once

#include <cstddef>

// The character set a terminal reads text in, as the user's locale says.
enum CharacterSet {
    CHARSET_OTHER,      // anything else: ASCII is all that is sure to read
    CHARSET_UTF8,
    CHARSET_SHIFT_JIS,  // code page 932 and its other names
};

// The character set of a locale's name of it (nl_langinfo(CODESET)): its
// letters and digits compared without case, '-' and '_' left out.
CharacterSet CharacterSetNamed(const char* name);

// The longest escape of one byte ("\x9b"): text of n bytes escapes into at
// most n * TERMINAL_ESCAPE_MAX bytes.
constexpr size_t TERMINAL_ESCAPE_MAX = 4;

// Writes text into dst (size bytes, at least 1; NUL-terminated, cut at a
// whole escape) with these escaped, byte by byte: C0 controls (\a \b \t \n
// \v \f \r \e, the others \xHH), DEL, and every byte outside printable
// ASCII unless it is part of a character of charset that shows: in UTF-8
// a well-formed sequence that is not a C1 control (U+0080-U+009F), a bidi
// control (U+061C, U+202A-U+202E, U+2066-U+2069), an invisible mark or
// separator (U+200B-U+200F, U+2028, U+2029, U+2060-U+2064, U+FEFF); in
// Shift_JIS a half-width katakana (A1-DF) or a lead byte and a byte that may
// follow it. A backslash is doubled where it is not a path separator
// (everywhere but Windows), so that the escapes read back without doubt.
// Returns the length written.
size_t EscapeForTerminal(char* dst, size_t size, const char* text, CharacterSet charset);
