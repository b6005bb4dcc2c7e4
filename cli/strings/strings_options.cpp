// Parsing of vellumet-strings' command line, through getopt_long.
#include "strings_options.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>

#include "dump/text/text_runs.h"

namespace {

// Short options return their letter, and long-only options start at 256 so they cannot collide
// with a letter. OPERAND is 1 because the leading '-' in SHORT_OPTIONS makes getopt_long return 1
// for each operand.
enum OptionId {
    OPERAND = 1,
    OPTION_MIN = 'n',
    OPTION_RADIX = 't',
    OPTION_ENCODING = 'e',
    OPTION_FILE_NAMES = 'f',
    OPTION_ALL = 'a',
    OPTION_HELP = 'h',
    OPTION_ANY = 256,
    OPTION_TABLE,
    OPTION_VERSION,
};

// Long options share their ids with the short letters, so both spellings reach the same case.
const struct option OPTIONS[] = {
    {"min-length", required_argument, nullptr, OPTION_MIN},
    {"radix", required_argument, nullptr, OPTION_RADIX},
    {"encoding", required_argument, nullptr, OPTION_ENCODING},
    {"print-file-name", no_argument, nullptr, OPTION_FILE_NAMES},
    {"all", no_argument, nullptr, OPTION_ALL},
    {"any", no_argument, nullptr, OPTION_ANY},
    {"table", required_argument, nullptr, OPTION_TABLE},
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

// '-' returns operands in their place, ':' tells a missing value apart.
const char SHORT_OPTIONS[] = "-:n:t:e:fah";

struct EncodingName {
    const char* name;
    RunEncoding encoding;
};

// Several names map to one encoding, so naming it twice in a list sets the same bit again.
const EncodingName ENCODING_NAMES[] = {
    {"ascii", RUN_ASCII},
    {"shift_jis", RUN_SHIFT_JIS}, {"sjis", RUN_SHIFT_JIS}, {"shift-jis", RUN_SHIFT_JIS}, {"cp932", RUN_SHIFT_JIS},
    {"ms932", RUN_SHIFT_JIS}, {"windows-31j", RUN_SHIFT_JIS},
    {"euc-jp", RUN_EUC_JP}, {"eucjp", RUN_EUC_JP}, {"euc_jp", RUN_EUC_JP},
    {"utf-8", RUN_UTF8}, {"utf8", RUN_UTF8},
    {"utf-16le", RUN_UTF16LE}, {"utf16le", RUN_UTF16LE},
    {"utf-16be", RUN_UTF16BE}, {"utf16be", RUN_UTF16BE},
    {"table", RUN_TABLE},
};

// Compares n bytes of a with b, ASCII letters without their case.
bool SameName(const char* a, size_t n, const char* b)
{
    // The lengths must match, so "utf" does not match "utf8" as a prefix; b is lowercase.
    if (strlen(b) != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

// Splits list at commas and ORs in the bit of each name. For example, "ASCII,sjis" sets RUN_ASCII
// and RUN_SHIFT_JIS. An empty piece, as in "ascii,," or a trailing comma, matches no name and
// fails. Because the bits start from 0, a later -e replaces an earlier one.
bool ParseEncodings(const char* list, unsigned* encodings, char* error, size_t errorSize)
{
    *encodings = 0;
    const char* at = list;
    for (;;) {
        const size_t n = strcspn(at, ",");
        bool found = false;
        for (const EncodingName& e : ENCODING_NAMES)
            if (SameName(at, n, e.name)) {
                *encodings |= 1u << e.encoding;
                found = true;
            }
        if (!found) {
            snprintf(error, errorSize,
                     "--encoding: '%.*s' is not ascii, shift_jis, euc-jp, utf-8, utf-16le, utf-16be or table",
                     static_cast<int>(n), at);
            return false;
        }
        // The last piece ends the list; otherwise the step passes over the comma.
        if (at[n] == '\0')
            return true;
        at += n + 1;
    }
}

// Only decimal digits are accepted: no sign, no spaces, and empty text fails.
bool ParseCount(const char* text, uint64_t* value)
{
    uint64_t v = 0;
    if (*text == '\0')
        return false;
    for (; *text; ++text) {
        // Any v for which v * 10 + 9 could pass UINT64_MAX is refused, so the next step never
        // wraps.
        if (*text < '0' || *text > '9' || v > (UINT64_MAX - 9) / 10)
            return false;
        v = v * 10 + static_cast<unsigned>(*text - '0');
    }
    *value = v;
    return true;
}

} // namespace

StringsOutcome ParseStringsOptions(int argc, char** argv, StringsOptions* options, char* error, size_t errorSize)
{
    *options = StringsOptions{};
    options->minCharacters = 4;
    options->radix = RADIX_HEX;
    options->encodings = RUN_ENCODINGS_BUILT_IN;
    // opterr = 0 keeps getopt silent, so errors come back as '?' or ':' and are worded here;
    // optind = 0 makes GNU getopt reset its own state as well.
    opterr = 0;
    optind = 0;
    for (;;) {
        const int id = getopt_long(argc, argv, SHORT_OPTIONS, OPTIONS, nullptr);
        if (id == -1)
            break;
        switch (id) {
        case OPERAND:
            options->files.push_back(optarg);
            break;
        case OPTION_HELP:
            return STRINGS_HELP;
        case OPTION_VERSION:
            return STRINGS_VERSION;
        case OPTION_FILE_NAMES:
            options->fileNames = true;
            break;
        case OPTION_ALL:
            break;  // the whole file is always read
        case OPTION_ANY:
            options->anyRun = true;
            break;
        case OPTION_TABLE:
            options->tablePath = optarg;
            break;
        case OPTION_MIN:
            // 0 is refused along with non-numbers; a later -n overrides an earlier one.
            if (!ParseCount(optarg, &options->minCharacters) || options->minCharacters == 0) {
                snprintf(error, errorSize, "-n: '%s' is not a number of characters above 0", optarg);
                return STRINGS_BAD;
            }
            break;
        case OPTION_RADIX:
            if (strcmp(optarg, "x") == 0)
                options->radix = RADIX_HEX;
            else if (strcmp(optarg, "d") == 0)
                options->radix = RADIX_DECIMAL;
            else if (strcmp(optarg, "o") == 0)
                options->radix = RADIX_OCTAL;
            else {
                snprintf(error, errorSize, "-t: '%s' is not x, d or o", optarg);
                return STRINGS_BAD;
            }
            break;
        case OPTION_ENCODING:
            // Recorded so that --table does not add the table bit to a list given explicitly.
            options->encodingsGiven = true;
            if (!ParseEncodings(optarg, &options->encodings, error, errorSize))
                return STRINGS_BAD;
            break;
        case ':':
            // argv[optind - 1] is the word of the option that lacks its value.
            snprintf(error, errorSize, "%s needs a value", argv[optind - 1]);
            return STRINGS_BAD;
        default:
            // An unknown short option is named by its letter. A word with "=" is quoted whole; for
            // "--help=x", optopt is 'h', but the letter alone would mislead.
            if (optopt != 0 && optopt < 256 && !strchr(argv[optind - 1], '='))
                snprintf(error, errorSize, "unknown option '-%c'", optopt);
            else
                snprintf(error, errorSize, "unknown option '%s'", argv[optind - 1]);
            return STRINGS_BAD;
        }
    }
    // Operands after "--" are left by getopt_long from optind on.
    for (int i = optind; i < argc; ++i)
        options->files.push_back(argv[i]);
    // --table without -e adds table to the default encodings.
    if (options->tablePath && !options->encodingsGiven)
        options->encodings |= 1u << RUN_TABLE;
    // For example, "-e ascii --table FILE" passes this check but fails the next one.
    if ((options->encodings & 1u << RUN_TABLE) && !options->tablePath) {
        snprintf(error, errorSize, "--encoding table needs --table FILE");
        return STRINGS_BAD;
    }
    if (options->tablePath && !(options->encodings & 1u << RUN_TABLE)) {
        snprintf(error, errorSize, "--table needs table among the encodings of --encoding");
        return STRINGS_BAD;
    }
    return STRINGS_RUN;
}
