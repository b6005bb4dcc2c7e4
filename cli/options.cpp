// Parsing of vellumet-dump's command line, through getopt_long (glibc, and
// mingw-w64's own on Windows).
#include "options.h"

#include "dump/formats/layout_writer.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>

namespace {

// The size suffixes a number may end in.
const struct {
    const char* text;
    unsigned shift;
} SIZE_SUFFIXES[] = {
    {"k", 10}, {"M", 20}, {"G", 30}, {"T", 40}, {"KiB", 10}, {"MiB", 20}, {"GiB", 30}, {"TiB", 40},
};

} // namespace

bool ParseNumber(const char* text, uint64_t maximum, uint64_t* value)
{
    unsigned base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    uint64_t v = 0;
    const char* digits = text;
    for (;; ++text) {
        unsigned digit;
        char c = *text;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        if (v > (maximum - digit) / base)
            return false;
        v = v * base + digit;
    }
    if (text == digits)
        return false;
    if (*text) {
        // In hex a B belongs to the digits, so "0x1KiB" is 1 KiB but
        // "0x1B" is 27.
        unsigned shift = 0;
        for (const auto& suffix : SIZE_SUFFIXES)
            if (strcmp(text, suffix.text) == 0)
                shift = suffix.shift;
        if (shift == 0 || v > maximum >> shift)
            return false;
        v <<= shift;
    }
    *value = v;
    return true;
}

bool ColorWanted(ColorChoice choice, bool colorTerminal, const char* noColor)
{
    if (choice != COLOR_AUTO)
        return choice == COLOR_ALWAYS;
    return colorTerminal && !(noColor && noColor[0] != '\0');
}

namespace {

// What getopt_long returns for each option: its short letter where it has
// one, a number from OPTION_START on, past any letter, where it has none;
// 1 for an operand.
enum OptionId {
    OPERAND = 1,
    OPTION_LENGTH = 'n',
    OPTION_ENCODING = 'E',
    OPTION_REVERSE = 'r',
    OPTION_SQUEEZE = 's',
    OPTION_HELP = 'h',
    OPTION_PLAIN = 'p',
    OPTION_C = 'i',
    OPTION_COLUMNS = 'c',
    OPTION_UPPER = 'u',
    OPTION_TABLE = 'T',
    OPTION_START = 256,
    OPTION_END,
    OPTION_TEXT,
    OPTION_PATCH,
    OPTION_GROW,
    OPTION_VERSION,
    OPTION_COLOR,
    OPTION_NO_SQUEEZE,
    OPTION_DISPLAY_OFFSET,
    OPTION_NO_SIZE_LIMIT,
    OPTION_FORMAT,
    OPTION_NAME,
};

// Every option; the short ones are those whose id is a letter.
const struct option OPTIONS[] = {
    {"start", required_argument, nullptr, OPTION_START},
    {"end", required_argument, nullptr, OPTION_END},
    {"length", required_argument, nullptr, OPTION_LENGTH},
    {"text", required_argument, nullptr, OPTION_TEXT},
    // "--t" was short for --text before --table came, and stays so.
    {"t", required_argument, nullptr, OPTION_TEXT},
    {"table", required_argument, nullptr, OPTION_TABLE},
    {"encoding", required_argument, nullptr, OPTION_ENCODING},
    {"color", required_argument, nullptr, OPTION_COLOR},
    {"colour", required_argument, nullptr, OPTION_COLOR},
    // "--col" was short for --color before --columns came, and stays so.
    {"col", required_argument, nullptr, OPTION_COLOR},
    {"reverse", no_argument, nullptr, OPTION_REVERSE},
    {"patch", no_argument, nullptr, OPTION_PATCH},
    {"grow", no_argument, nullptr, OPTION_GROW},
    {"squeeze", no_argument, nullptr, OPTION_SQUEEZE},
    {"no-squeeze", no_argument, nullptr, OPTION_NO_SQUEEZE},
    {"display-offset", required_argument, nullptr, OPTION_DISPLAY_OFFSET},
    {"no-size-limit", no_argument, nullptr, OPTION_NO_SIZE_LIMIT},
    {"format", required_argument, nullptr, OPTION_FORMAT},
    {"columns", required_argument, nullptr, OPTION_COLUMNS},
    {"upper", no_argument, nullptr, OPTION_UPPER},
    {"name", required_argument, nullptr, OPTION_NAME},
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};
constexpr size_t OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0] - 1;

// getopt_long's string of short options: '-' returns the operands in
// their place (whatever POSIXLY_CORRECT says), ':' tells a missing value
// apart, then each letter with ':' when it takes a value.
// -p and -i, as typed for plain hex and C, are short for --format plain and
// --format c and have no long form of their own.
const char SHORT_ONLY_OPTIONS[] = "pi";
constexpr size_t SHORT_OPTIONS_SIZE = 2 + 2 * OPTION_COUNT + sizeof SHORT_ONLY_OPTIONS;

void BuildShortOptions(char (&text)[SHORT_OPTIONS_SIZE])
{
    size_t n = 0;
    text[n++] = '-';
    text[n++] = ':';
    for (size_t i = 0; i < OPTION_COUNT; ++i) {
        if (OPTIONS[i].val >= OPTION_START)
            continue;
        text[n++] = static_cast<char>(OPTIONS[i].val);
        if (OPTIONS[i].has_arg == required_argument)
            text[n++] = ':';
    }
    for (const char* p = SHORT_ONLY_OPTIONS; *p; ++p)
        text[n++] = *p;
    text[n] = '\0';
}

const struct option* OptionOf(int id)
{
    for (size_t i = 0; i < OPTION_COUNT; ++i)
        if (OPTIONS[i].val == id)
            return &OPTIONS[i];
    return nullptr;
}

// A name the user may type for a choice, in any case of ASCII letters.
struct ChoiceName {
    const char* name;
    int choice;
};

const ChoiceName TEXT_NAMES[] = {
    {"raw", TEXT_RAW}, {"sjis", TEXT_RAW},
    {"utf-8", TEXT_UTF8}, {"utf8", TEXT_UTF8},
    {"ascii", TEXT_ASCII},
    {"auto", TEXT_AUTO},
};

const ChoiceName COLOR_NAMES[] = {
    {"auto", COLOR_AUTO}, {"always", COLOR_ALWAYS}, {"never", COLOR_NEVER},
};

const ChoiceName FORMAT_NAMES[] = {
    {"dump", DUMP_LAYOUT_DUMP}, {"plain", DUMP_LAYOUT_PLAIN}, {"c", DUMP_LAYOUT_C},
};

// The engine's encodings by their names; "auto" is ENCODING_GUESSED.
constexpr int ENCODING_GUESSED = -1;
const ChoiceName ENCODING_NAMES[] = {
    {"shift_jis", DUMP_ENCODING_SHIFT_JIS}, {"sjis", DUMP_ENCODING_SHIFT_JIS},
    {"shift-jis", DUMP_ENCODING_SHIFT_JIS}, {"cp932", DUMP_ENCODING_SHIFT_JIS},
    {"ms932", DUMP_ENCODING_SHIFT_JIS}, {"windows-31j", DUMP_ENCODING_SHIFT_JIS},
    {"euc-jp", DUMP_ENCODING_EUC_JP}, {"eucjp", DUMP_ENCODING_EUC_JP}, {"euc_jp", DUMP_ENCODING_EUC_JP},
    {"utf-8", DUMP_ENCODING_UTF8}, {"utf8", DUMP_ENCODING_UTF8},
    {"utf-16le", DUMP_ENCODING_UTF16LE}, {"utf16le", DUMP_ENCODING_UTF16LE},
    {"utf-16be", DUMP_ENCODING_UTF16BE}, {"utf16be", DUMP_ENCODING_UTF16BE},
    {"auto", ENCODING_GUESSED},
};

// Compares ASCII letters without their case, whatever the locale says.
bool SameNameIgnoringCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
        if (x == '\0')
            return true;
    }
}

template <size_t N>
bool LookUpChoice(const ChoiceName (&names)[N], const char* text, int* choice)
{
    for (const ChoiceName& n : names) {
        if (SameNameIgnoringCase(text, n.name)) {
            *choice = n.choice;
            return true;
        }
    }
    return false;
}

// The options that only go together: a reason when they do not, or null.
const char* CheckCombination(const DumpOptions& options, bool rangeGiven)
{
    const DumpRequest& request = options.request;
    if (request.layout.kind != DUMP_LAYOUT_DUMP) {
        if (options.textGiven)
            return "--text works with --format dump alone";
        if (options.encodingGiven)
            return "--encoding works with --format dump alone";
        if (options.tablePath)
            return "--table works with --format dump alone";
        if (options.colorGiven)
            return "--color works with --format dump alone";
        if (options.squeezeGiven)
            return "--squeeze and --no-squeeze work with --format dump alone";
        if (options.displayOffsetGiven)
            return "--display-offset works with --format dump alone";
    } else {
        if (options.columnsGiven)
            return "--columns works with --format plain or c";
        if (request.layout.upper)
            return "--upper works with --format plain or c";
    }
    if (request.layout.name && request.layout.kind != DUMP_LAYOUT_C)
        return "--name works with --format c alone";
    if (options.reverse && request.layout.kind == DUMP_LAYOUT_C)
        return "--reverse reads --format dump or plain, not c";
    if (options.reverse && (options.columnsGiven || request.layout.upper || request.layout.name))
        return "--columns, --upper and --name do not apply to --reverse";
    if (options.columnsGiven && request.layout.columns == 0 && request.layout.kind != DUMP_LAYOUT_PLAIN)
        return "--columns 0 (one line) works with --format plain alone";
    if (options.patch && !options.reverse)
        return "--patch works with --reverse";
    if (options.grow && !options.patch)
        return "--grow works with --patch";
    if (request.streamLimit != DUMP_STREAM_LIMIT && !options.reverse)
        return "--no-size-limit works with --reverse";
    if (options.reverse && rangeGiven)
        return "--start, --end and --length do not apply to --reverse";
    if (options.reverse && options.textGiven)
        return "--text does not apply to --reverse";
    if (options.reverse && options.encodingGiven)
        return "--encoding does not apply to --reverse";
    if (options.reverse && options.tablePath)
        return "--table does not apply to --reverse";
    if (options.tablePath && options.encodingGiven)
        return "--table and --encoding cannot be given together: the table says how the bytes read";
    if (options.tablePath && options.text == TEXT_RAW)
        return "--table and --text raw cannot be given together: the table's text is not the input's bytes";
    if (options.reverse && options.squeezeGiven)
        return "--squeeze and --no-squeeze do not apply to --reverse: it reads either";
    if (options.patch && (!request.output.path || strcmp(request.output.path, "-") == 0))
        return "--patch needs the OUTPUT file to patch";
    if (options.endGiven && options.lengthGiven)
        return "--end and --length cannot be given together";
    // The raw bytes of any other encoding would make a dump of two encodings.
    if (options.text == TEXT_RAW && (options.guessEncoding || options.encoding != DUMP_ENCODING_SHIFT_JIS))
        return "--text raw works with --encoding shift_jis alone";
    return nullptr;
}

// Stores the value of one option in options; false with error set when it
// is not a value the option takes. name is the option as the user wrote
// it, for the message.
bool ApplyValueOption(int id, const char* name, const char* value, DumpOptions* options,
                      char* error, size_t errorSize)
{
    int choice = 0;
    DumpRequest& request = options->request;
    switch (id) {
    case OPTION_START:
        request.startFromEnd = value[0] == '-';
        if (ParseNumber(value + (request.startFromEnd ? 1 : 0), UINT64_MAX, &request.start))
            return true;
        snprintf(error, errorSize, "%s: '%s' is not an offset", name, value);
        return false;
    case OPTION_END:
        options->endGiven = true;
        if (ParseNumber(value, UINT64_MAX, &request.end))
            return true;
        snprintf(error, errorSize, "%s: '%s' is not an offset", name, value);
        return false;
    case OPTION_DISPLAY_OFFSET:
        options->displayOffsetGiven = true;
        if (ParseNumber(value, UINT64_MAX, &request.view.displayOffset))
            return true;
        snprintf(error, errorSize, "%s: '%s' is not an address", name, value);
        return false;
    case OPTION_LENGTH:
        options->lengthGiven = true;
        if (ParseNumber(value, UINT64_MAX, &request.length))
            return true;
        snprintf(error, errorSize, "%s: '%s' is not a number of bytes", name, value);
        return false;
    case OPTION_TEXT:
        options->textGiven = true;
        if (LookUpChoice(TEXT_NAMES, value, &choice)) {
            options->text = static_cast<TextChoice>(choice);
            return true;
        }
        snprintf(error, errorSize, "%s: '%s' is not raw, utf-8, ascii or auto", name, value);
        return false;
    case OPTION_ENCODING:
        options->encodingGiven = true;
        if (LookUpChoice(ENCODING_NAMES, value, &choice)) {
            options->guessEncoding = choice == ENCODING_GUESSED;
            if (!options->guessEncoding)
                options->encoding = static_cast<DumpEncoding>(choice);
            return true;
        }
        snprintf(error, errorSize, "%s: '%s' is not shift_jis, euc-jp, utf-8, utf-16le, utf-16be or auto",
                 name, value);
        return false;
    case OPTION_TABLE:
        options->tablePath = value;
        return true;
    case OPTION_FORMAT:
        if (LookUpChoice(FORMAT_NAMES, value, &choice)) {
            request.layout.kind = static_cast<DumpLayout>(choice);
            return true;
        }
        snprintf(error, errorSize, "%s: '%s' is not dump, plain or c", name, value);
        return false;
    case OPTION_COLUMNS: {
        uint64_t columns = 0;
        options->columnsGiven = true;
        if (ParseNumber(value, LAYOUT_COLUMNS_MAX, &columns)) {
            request.layout.columns = static_cast<unsigned>(columns);
            return true;
        }
        snprintf(error, errorSize, "%s: '%s' is not a number of bytes from 0 to %u", name, value, LAYOUT_COLUMNS_MAX);
        return false;
    }
    case OPTION_NAME:
        if (IsLayoutName(value)) {
            request.layout.name = value;
            return true;
        }
        snprintf(error, errorSize, "%s: '%s' is not a C name (letters, digits, '_', not a digit first; at most %zu)",
                 name, value, LAYOUT_NAME_MAX);
        return false;
    case OPTION_COLOR:
        options->colorGiven = true;
        if (LookUpChoice(COLOR_NAMES, value, &choice)) {
            options->color = static_cast<ColorChoice>(choice);
            return true;
        }
        snprintf(error, errorSize, "%s: '%s' is not auto, always or never", name, value);
        return false;
    }
    return false;
}

bool StartsWith(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The option with the given id as the user wrote it in element, the
// argument that held it: "--length" for "--len=5", "-n" for "-rn5".
void NameAsWritten(int id, const char* element, char* name, size_t size)
{
    if (StartsWith(element, "--")) {
        // Of the spellings of one option (--color, --colour), the one typed.
        const char* typed = element + 2;
        const size_t typedLength = strcspn(typed, "=");
        const struct option* named = OptionOf(id);
        for (size_t i = 0; i < OPTION_COUNT; ++i)
            if (OPTIONS[i].val == id && strncmp(OPTIONS[i].name, typed, typedLength) == 0) {
                named = &OPTIONS[i];
                break;
            }
        snprintf(name, size, "--%s", named->name);
    } else
        snprintf(name, size, "-%c", id);
}

// Says what getopt_long found wrong with the option it just refused. It
// tells the cases apart by optopt: 0 for a long option it does not know
// or cannot tell from others, an option's id for a value missing or
// given to an option that takes none, a letter of no option.
void DescribeBadOption(char** argv, char* error, size_t errorSize)
{
    const char* element = argv[optind - 1];
    char name[32];
    if (optopt == 0 && StartsWith(element, "--")) {
        // A long option refused is always the argument just passed.
        const char* typed = element + 2;
        size_t typedLength = strcspn(typed, "=");
        char matches[128] = "";
        int matchCount = 0;
        for (size_t i = 0; i < OPTION_COUNT; ++i) {
            if (strncmp(OPTIONS[i].name, typed, typedLength) != 0)
                continue;
            // One spelling of each option: --color for --colour and --col.
            bool named = false;
            for (size_t j = 0; j < i; ++j)
                named |= OPTIONS[j].val == OPTIONS[i].val && strncmp(OPTIONS[j].name, typed, typedLength) == 0;
            if (named)
                continue;
            size_t used = strlen(matches);
            snprintf(matches + used, sizeof matches - used, "%s--%s", matchCount ? ", " : "", OPTIONS[i].name);
            ++matchCount;
        }
        if (matchCount > 1)
            snprintf(error, errorSize, "ambiguous option '%.*s' (%s)", static_cast<int>(typedLength + 2), element,
                     matches);
        else
            snprintf(error, errorSize, "unknown option '%s'", element);
        return;
    }
    const struct option* option = OptionOf(optopt);
    if (!option) {
        if (optopt == 0)
            snprintf(error, errorSize, "unknown option '%s'", element);
        else
            snprintf(error, errorSize, "unknown option '-%c'", optopt);
        return;
    }
    NameAsWritten(optopt, element, name, sizeof name);
    if (option->has_arg == no_argument)
        snprintf(error, errorSize, "%s takes no value", name);
    else
        snprintf(error, errorSize, "%s needs %s", name,
                 optopt == OPTION_TEXT || optopt == OPTION_ENCODING || optopt == OPTION_COLOR ||
                                 optopt == OPTION_FORMAT || optopt == OPTION_NAME || optopt == OPTION_TABLE
                             ? "a value"
                                                                                            : "a number");
}

// Takes the next operand: INPUT (or DUMP), then OUTPUT.
bool AddOperand(const char* arg, DumpOptions* options, int* operandCount, char* error, size_t errorSize)
{
    if (*operandCount == 2) {
        snprintf(error, errorSize, "unexpected argument '%s'", arg);
        return false;
    }
    (*operandCount == 0 ? options->request.input.path : options->request.output.path) = arg;
    ++*operandCount;
    return true;
}

} // namespace

OptionsOutcome ParseDumpOptions(int argc, char** argv, DumpOptions* options,
                                char* error, size_t errorSize)
{
    *options = DumpOptions{};
    char shortOptions[SHORT_OPTIONS_SIZE];
    BuildShortOptions(shortOptions);
    bool rangeGiven = false;
    int operandCount = 0;

    // Both glibc and mingw-w64 start a new parse when optind is 0.
    opterr = 0;
    optind = 0;
    for (;;) {
        const int id = getopt_long(argc, argv, shortOptions, OPTIONS, nullptr);
        if (id == -1)
            break;
        switch (id) {
        case OPERAND:
            if (!AddOperand(optarg, options, &operandCount, error, errorSize))
                return OPTIONS_BAD;
            break;
        case '?':
        case ':':
            DescribeBadOption(argv, error, errorSize);
            return OPTIONS_BAD;
        case OPTION_HELP:
            return OPTIONS_HELP;
        case OPTION_VERSION:
            return OPTIONS_VERSION;
        case OPTION_REVERSE:
            options->reverse = true;
            break;
        case OPTION_PATCH:
            options->patch = true;
            break;
        case OPTION_GROW:
            options->grow = true;
            break;
        case OPTION_NO_SIZE_LIMIT:
            options->request.streamLimit = UINT64_MAX;
            break;
        case OPTION_PLAIN:
            options->request.layout.kind = DUMP_LAYOUT_PLAIN;
            break;
        case OPTION_C:
            options->request.layout.kind = DUMP_LAYOUT_C;
            break;
        case OPTION_UPPER:
            options->request.layout.upper = true;
            break;
        case OPTION_SQUEEZE:
        case OPTION_NO_SQUEEZE:
            options->request.view.squeeze = id == OPTION_SQUEEZE;
            options->squeezeGiven = true;
            break;
        default: {
            // A value in the same argument as its option ("--end=5", "-n5"),
            // or the next one.
            const char* element = optarg == argv[optind - 1] ? argv[optind - 2] : argv[optind - 1];
            char name[32];
            NameAsWritten(id, element, name, sizeof name);
            rangeGiven |= id == OPTION_START || id == OPTION_END || id == OPTION_LENGTH;
            if (!ApplyValueOption(id, name, optarg, options, error, errorSize))
                return OPTIONS_BAD;
            break;
        }
        }
    }
    // After "--", every argument is an operand.
    for (int i = optind; i < argc; ++i)
        if (!AddOperand(argv[i], options, &operandCount, error, errorSize))
            return OPTIONS_BAD;
    if (const char* reason = CheckCombination(*options, rangeGiven)) {
        snprintf(error, errorSize, "%s", reason);
        return OPTIONS_BAD;
    }
    return OPTIONS_RUN;
}
