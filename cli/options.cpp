// Parsing of vellumet-dump's command line.
#include "options.h"

#include <cstdio>
#include <cstring>

namespace {

// The size suffixes a number may end in.
const struct {
    const char* text;
    unsigned shift;
} SIZE_SUFFIXES[] = {
    {"k", 10}, {"M", 20}, {"G", 30}, {"KiB", 10}, {"MiB", 20}, {"GiB", 30},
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

bool ParseAddress(const char* text, uint32_t* value)
{
    uint64_t v;
    if (!ParseNumber(text, UINT32_MAX, &v))
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

namespace {

enum OptionId { OPTION_START, OPTION_END, OPTION_LENGTH, OPTION_TEXT };

// The options that take a value, as "--name VALUE", "--name=VALUE", and for
// those with a short name "-n VALUE" and "-nVALUE".
const struct {
    const char* name;
    const char* shortName;  // null when there is none
    OptionId id;
} VALUE_OPTIONS[] = {
    {"--start", nullptr, OPTION_START},
    {"--end", nullptr, OPTION_END},
    {"--length", "-n", OPTION_LENGTH},
    {"--text", nullptr, OPTION_TEXT},
};

const struct {
    const char* name;
    TextChoice choice;
} TEXT_CHOICES[] = {
    {"auto", TEXT_AUTO}, {"sjis", TEXT_SJIS}, {"utf-8", TEXT_UTF8},
};

// Matches arg against name; on a match sets *value to the text after the
// name, after '=' (long names) or the next argument (advancing *i), or null
// when the value is missing.
bool MatchValueOption(const char* name, bool isShort, int argc, char** argv, int* i, const char** value)
{
    const char* arg = argv[*i];
    size_t n = strlen(name);
    if (strncmp(arg, name, n) != 0)
        return false;
    if (arg[n] == '\0')
        *value = *i + 1 < argc ? argv[++*i] : nullptr;
    else if (isShort)
        *value = arg + n;
    else if (arg[n] == '=')
        *value = arg + n + 1;
    else
        return false;
    return true;
}

// Options that take no value; each sets one field.
struct FlagOption {
    const char* name;
    const char* shortName;  // null when there is none
    bool DumpOptions::*field;
};

const FlagOption FLAG_OPTIONS[] = {
    {"--reverse", "-r", &DumpOptions::reverse},
    {"--patch", nullptr, &DumpOptions::patch},
    {"--grow", nullptr, &DumpOptions::grow},
};

// Sets the field of the flag option arg names; false when it names none.
bool MatchFlagOption(const char* arg, DumpOptions* options)
{
    for (const FlagOption& flag : FLAG_OPTIONS) {
        if (strcmp(arg, flag.name) == 0 || (flag.shortName && strcmp(arg, flag.shortName) == 0)) {
            options->*flag.field = true;
            return true;
        }
    }
    return false;
}

// The options that only go together: a reason when they do not, or null.
const char* CheckCombination(const DumpOptions& options, bool rangeGiven)
{
    if (options.patch && !options.reverse)
        return "--patch works with --reverse";
    if (options.grow && !options.patch)
        return "--grow works with --patch";
    if (options.reverse && rangeGiven)
        return "--start, --end and --length do not apply to --reverse";
    if (options.reverse && options.text != TEXT_AUTO)
        return "--text does not apply to --reverse";
    if (options.patch && (!options.outputPath || strcmp(options.outputPath, "-") == 0))
        return "--patch needs the OUTPUT file to patch";
    if (options.endGiven && options.lengthGiven)
        return "--end and --length cannot be given together";
    return nullptr;
}

// Stores the value of one option in options; false with error set when it
// is not a value the option takes.
bool ApplyValueOption(OptionId id, const char* name, const char* value, DumpOptions* options,
                      char* error, size_t errorSize)
{
    uint64_t number = 0;
    switch (id) {
    case OPTION_START:
        options->startFromEnd = value[0] == '-';
        if (ParseNumber(value + (options->startFromEnd ? 1 : 0),
                        options->startFromEnd ? UINT64_MAX : UINT32_MAX, &options->startAddress))
            return true;
        snprintf(error, errorSize, "%s: '%s' is not a number from 0 to 0xFFFFFFFF", name, value);
        return false;
    case OPTION_END:
        options->endGiven = true;
        if (ParseNumber(value, UINT32_MAX, &number)) {
            options->endAddress = static_cast<uint32_t>(number);
            return true;
        }
        snprintf(error, errorSize, "%s: '%s' is not a number from 0 to 0xFFFFFFFF", name, value);
        return false;
    case OPTION_LENGTH:
        options->lengthGiven = true;
        if (ParseNumber(value, UINT64_MAX, &options->length))
            return true;
        snprintf(error, errorSize, "%s: '%s' is not a number of bytes", name, value);
        return false;
    case OPTION_TEXT:
        for (const auto& choice : TEXT_CHOICES) {
            if (strcmp(value, choice.name) == 0) {
                options->text = choice.choice;
                return true;
            }
        }
        snprintf(error, errorSize, "%s: '%s' is not sjis, utf-8 or auto", name, value);
        return false;
    }
    return false;
}

// Parses the option that takes a value at argv[*i], moving *i past its
// value; false with error set when it is unknown or its value is bad.
bool ParseValueOption(int argc, char** argv, int* i, DumpOptions* options, bool* rangeGiven, char* error,
                      size_t errorSize)
{
    for (const auto& option : VALUE_OPTIONS) {
        const char* value = nullptr;
        const char* name = option.name;
        if (!MatchValueOption(option.name, false, argc, argv, i, &value)) {
            if (!option.shortName || !MatchValueOption(option.shortName, true, argc, argv, i, &value))
                continue;
            name = option.shortName;
        }
        *rangeGiven |= option.id != OPTION_TEXT;
        if (!value) {
            snprintf(error, errorSize, "%s needs %s", name, option.id == OPTION_TEXT ? "a value" : "a number");
            return false;
        }
        return ApplyValueOption(option.id, name, value, options, error, errorSize);
    }
    snprintf(error, errorSize, "unknown option '%s'", argv[*i]);
    return false;
}

} // namespace

OptionsOutcome ParseDumpOptions(int argc, char** argv, DumpOptions* options,
                                char* error, size_t errorSize)
{
    *options = DumpOptions{0, false, UINT32_MAX, false, 0, false, TEXT_AUTO, nullptr, nullptr, false, false, false};
    bool rangeGiven = false;
    const char* operands[2];
    int operandCount = 0;
    bool optionsEnded = false;

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (optionsEnded || arg[0] != '-' || strcmp(arg, "-") == 0) {
            if (operandCount == 2) {
                snprintf(error, errorSize, "unexpected argument '%s'", arg);
                return OPTIONS_BAD;
            }
            operands[operandCount++] = arg;
            continue;
        }
        if (strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0)
            return OPTIONS_HELP;
        if (strcmp(arg, "--version") == 0)
            return OPTIONS_VERSION;
        if (MatchFlagOption(arg, options))
            continue;

        if (!ParseValueOption(argc, argv, &i, options, &rangeGiven, error, errorSize))
            return OPTIONS_BAD;
    }
    // Without INPUT the dump reads standard input unless it is a terminal,
    // which main decides; the way back wants its DUMP named.
    if (operandCount == 0 && options->reverse) {
        snprintf(error, errorSize, "missing DUMP");
        return OPTIONS_BAD;
    }
    options->inputPath = operandCount > 0 ? operands[0] : nullptr;
    options->outputPath = operandCount > 1 ? operands[1] : nullptr;
    if (const char* reason = CheckCombination(*options, rangeGiven)) {
        snprintf(error, errorSize, "%s", reason);
        return OPTIONS_BAD;
    }
    return OPTIONS_RUN;
}
