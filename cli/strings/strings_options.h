// Command-line options of vellumet-strings, parsed into a plain record so
// that main only acts on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum OffsetRadix {
    RADIX_HEX,
    RADIX_DECIMAL,
    RADIX_OCTAL,
};

struct StringsOptions {
    uint64_t minCharacters;          // -n, at least 1
    OffsetRadix radix;               // -t
    unsigned encodings;              // bits 1 << RunEncoding (text_runs.h)
    bool encodingsGiven;
    bool fileNames;                  // -f
    bool anyRun;                     // --any
    const char* tablePath;           // --table, or null
    std::vector<const char*> files;  // "-" for standard input; none: standard input
};

enum StringsOutcome {
    STRINGS_RUN,
    STRINGS_HELP,
    STRINGS_VERSION,
    STRINGS_BAD,  // error holds a one-line reason
};

// Parses the command line with getopt_long (long options, their
// abbreviations, "--name=VALUE", short options together, operands among
// the options, "--"). Starts getopt afresh on each call.
StringsOutcome ParseStringsOptions(int argc, char** argv, StringsOptions* options, char* error, size_t errorSize);
