// The encodings the text column of a dump can be read in, and their names.
// Used by the text renderer (text_table.cpp, text_renderer.cpp), the guess
// of an input's encoding (encoding_guess.cpp) and the front ends.
#pragma once

enum DumpEncoding {
    DUMP_ENCODING_SHIFT_JIS,  // code page 932, read as the exact text column reads it
    DUMP_ENCODING_EUC_JP,
    DUMP_ENCODING_UTF8,
    DUMP_ENCODING_UTF16LE,
    DUMP_ENCODING_UTF16BE,
};
constexpr int DUMP_ENCODING_COUNT = 5;

// The encoding's name as the command line spells it: "shift_jis", "euc-jp",
// "utf-8", "utf-16le", "utf-16be" (text_table.cpp).
const char* DumpEncodingName(DumpEncoding encoding);
