// Parsing of vellumet-dump's command line.
#include "options.h"

#include <cstdio>
#include <cstring>

bool ParseAddress(const char* text, uint32_t* value)
{
    unsigned base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (!*text)
        return false;
    uint64_t v = 0;
    for (; *text; ++text) {
        unsigned digit;
        char c = *text;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        v = v * base + digit;
        if (v > UINT32_MAX)
            return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

namespace {

// Matches "--name VALUE" and "--name=VALUE"; advances *i past what it used.
// Returns false when arg is not this option; sets *value null when the value
// is missing.
bool MatchValueOption(const char* name, int argc, char** argv, int* i, const char** value)
{
    const char* arg = argv[*i];
    size_t n = strlen(name);
    if (strncmp(arg, name, n) != 0)
        return false;
    if (arg[n] == '=') {
        *value = arg + n + 1;
        return true;
    }
    if (arg[n] != '\0')
        return false;
    *value = *i + 1 < argc ? argv[++*i] : nullptr;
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
        return "--start and --end do not apply to --reverse";
    if (options.patch && (!options.outputPath || strcmp(options.outputPath, "-") == 0))
        return "--patch needs the OUTPUT file to patch";
    return nullptr;
}

} // namespace

OptionsOutcome ParseDumpOptions(int argc, char** argv, DumpOptions* options,
                                char* error, size_t errorSize)
{
    *options = DumpOptions{0, UINT32_MAX, nullptr, nullptr, false, false, false};
    bool rangeGiven = false;
    const char* operands[2];
    int operandCount = 0;
    bool optionsEnded = false;

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value;
        if (optionsEnded || arg[0] != '-' || strcmp(arg, "-") == 0) {
            if (operandCount == 2) {
                snprintf(error, errorSize, "unexpected argument '%s'", arg);
                return OPTIONS_BAD;
            }
            operands[operandCount++] = arg;
        } else if (strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            return OPTIONS_HELP;
        } else if (strcmp(arg, "--version") == 0) {
            return OPTIONS_VERSION;
        } else if (MatchFlagOption(arg, options)) {
        } else if (MatchValueOption("--start", argc, argv, &i, &value)
                   || MatchValueOption("--end", argc, argv, &i, &value)) {
            bool isStart = strncmp(arg, "--start", 7) == 0;
            uint32_t* target = isStart ? &options->startAddress : &options->endAddress;
            const char* name = isStart ? "--start" : "--end";
            rangeGiven = true;
            if (!value) {
                snprintf(error, errorSize, "%s needs a number", name);
                return OPTIONS_BAD;
            }
            if (!ParseAddress(value, target)) {
                snprintf(error, errorSize, "%s: '%s' is not a number from 0 to 0xFFFFFFFF", name, value);
                return OPTIONS_BAD;
            }
        } else {
            snprintf(error, errorSize, "unknown option '%s'", arg);
            return OPTIONS_BAD;
        }
    }
    if (operandCount == 0) {
        snprintf(error, errorSize, options->reverse ? "missing DUMP" : "missing INPUT");
        return OPTIONS_BAD;
    }
    options->inputPath = operands[0];
    options->outputPath = operandCount > 1 ? operands[1] : nullptr;
    if (const char* reason = CheckCombination(*options, rangeGiven)) {
        snprintf(error, errorSize, "%s", reason);
        return OPTIONS_BAD;
    }
    return OPTIONS_RUN;
}
