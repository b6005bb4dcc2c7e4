// Command-line options of vellumet-dump: parsed into a plain record so that
// main only acts on them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dump/job/dump_job.h"

// How the text column is shown: the exact bytes of the input, UTF-8,
// printable ASCII alone, or as standard output calls for (main.cpp).
enum TextChoice {
    TEXT_AUTO,
    TEXT_RAW,
    TEXT_UTF8,
    TEXT_ASCII,
};

// When the dump is coloured by the kinds of its bytes (--color).
enum ColorChoice {
    COLOR_AUTO,    // when standard output is a terminal and NO_COLOR is unset or empty
    COLOR_ALWAYS,
    COLOR_NEVER,
};

// The command line as parsed: the engine's request with what the options
// give of it, and the choices that main settles by the terminal and the
// input. Default-initialised it is the command line with no options.
struct DumpOptions {
    // As given: start and startFromEnd (--start -N), end (--end, before it
    // is rounded to whole lines), length, the display offset and squeeze,
    // the layout (--format, --columns, --upper, --name), streamLimit
    // (--no-size-limit), and the paths as typed: null when missing (main
    // decides: standard input or a usage error), "-" for a standard
    // stream; with reverse, input is the dump.
    DumpRequest request;
    bool endGiven = false;
    bool lengthGiven = false;
    TextChoice text = TEXT_AUTO;
    bool textGiven = false;
    DumpEncoding encoding = DUMP_ENCODING_SHIFT_JIS;  // the text column's encoding (--encoding)
    bool guessEncoding = false;  // --encoding auto: chosen from the start of the input
    bool encodingGiven = false;
    ColorChoice color = COLOR_AUTO;
    bool colorGiven = false;
    bool squeezeGiven = false;   // --squeeze or --no-squeeze; otherwise on a terminal only
    bool displayOffsetGiven = false;
    bool columnsGiven = false;   // else the layout's own number of columns
    bool reverse = false;        // from a dump back to bytes
    bool patch = false;          // with reverse: into the existing OUTPUT, in place
    bool grow = false;           // with patch: lines may reach past OUTPUT's end
    const char* tablePath = nullptr;  // --table: the text column read through this table of characters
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
