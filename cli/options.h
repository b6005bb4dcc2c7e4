// Command-line options of vellumet-dump: parsed into a plain record so that
// main only acts on them.
#pragma once

#include <cstddef>
#include <cstdint>

// How the text column is shown: the exact bytes of the input, UTF-8,
// printable ASCII alone, or as standard output calls for (main.cpp).
enum TextChoice {
    TEXT_AUTO,
    TEXT_RAW,
    TEXT_UTF8,
    TEXT_ASCII,
};

// How the input's bytes are read for the text column (--encoding).
enum EncodingChoice {
    ENCODING_SHIFT_JIS,
    ENCODING_EUC_JP,
    ENCODING_UTF8,
    ENCODING_UTF16LE,
    ENCODING_UTF16BE,
    ENCODING_AUTO,  // chosen from the start of the input
};

// When the dump is coloured by the kinds of its bytes (--color).
enum ColorChoice {
    COLOR_AUTO,    // when standard output is a terminal and NO_COLOR is unset or empty
    COLOR_ALWAYS,
    COLOR_NEVER,
};

// What is written: the dump, plain hex, or a C array (--format).
enum FormatChoice {
    FORMAT_DUMP,
    FORMAT_PLAIN,
    FORMAT_C,
};

struct DumpOptions {
    uint64_t startAddress;   // with startFromEnd: bytes before the end of the input
    bool startFromEnd;       // given as --start -N
    uint64_t endAddress;     // lines are written while their address is below this
    bool endGiven;
    uint64_t length;         // bytes from startAddress on, when lengthGiven
    bool lengthGiven;
    TextChoice text;
    bool textGiven;
    EncodingChoice encoding;
    bool encodingGiven;
    ColorChoice color;
    const char* inputPath;   // null when missing (main decides: standard input or a usage error);
                             // "-" for standard input; the dump with reverse
    const char* outputPath;  // null or "-" for standard output
    bool reverse;            // from a dump back to bytes
    bool patch;              // with reverse: into the existing OUTPUT, in place
    bool grow;               // with patch: lines may reach past OUTPUT's end
    bool squeeze;            // a '*' for lines that repeat the line before, when squeezeGiven
    bool squeezeGiven;       // --squeeze or --no-squeeze; otherwise on a terminal only
    uint64_t displayOffset;  // added to the addresses shown, subtracted reading back
    bool noSizeLimit;        // with reverse: no limit on the bytes into a pipe, terminal or device
    FormatChoice format;
    unsigned columns;        // bytes a line of plain hex or C, when columnsGiven
    bool columnsGiven;
    bool upper;              // upper-case digits in plain hex or C
    const char* name;        // the C array's name, or null: from INPUT's path
    bool colorGiven;
    bool displayOffsetGiven;
    const char* tablePath;   // --table: the text column read through this table of characters, or null
};

enum OptionsOutcome {
    OPTIONS_RUN,
    OPTIONS_HELP,
    OPTIONS_VERSION,
    OPTIONS_BAD,  // error holds a one-line reason
};

// Reads a number in decimal or 0x-prefixed hex, optionally followed by one
// of the suffixes k, M, G, T (times 1024, 1024^2, 1024^3, 1024^4) or KiB,
// MiB, GiB, TiB. False for anything else, a sign, or a value above maximum.
bool ParseNumber(const char* text, uint64_t maximum, uint64_t* value);

// Whether the dump is coloured, for choice: always, never, or for auto
// when standard output is a terminal that shows colours (colorTerminal)
// and noColor, the NO_COLOR environment variable, is null or empty.
bool ColorWanted(ColorChoice choice, bool colorTerminal, const char* noColor);

// Parses vellumet-dump's command line with getopt_long: long options and
// their unambiguous abbreviations, "--name=VALUE", short options alone or
// together ("-rn16"), operands among the options, "--", "-" an operand.
// The paths in options point into argv. Starts getopt afresh on each call,
// so it may be called any number of times in one process.
OptionsOutcome ParseDumpOptions(int argc, char** argv, DumpOptions* options,
                                char* error, size_t errorSize);
