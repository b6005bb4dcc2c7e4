// vellumet-dump's --color: the spellings it takes, the messages for a bad
// one, and when a dump is coloured for each choice, terminal and NO_COLOR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

namespace {

OptionsOutcome Parse(std::vector<std::string> args, DumpOptions* options, std::string* error)
{
    args.insert(args.begin(), "vellumet-dump");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    char message[256] = "";
    OptionsOutcome outcome = ParseDumpOptions(static_cast<int>(args.size()), argv.data(), options, message,
                                              sizeof message);
    *error = message;
    return outcome;
}

// Both spellings, either form, any case, abbreviated; auto by default.
TEST(ColorOptionTest, ReadsTheChoicesInEverySpelling)
{
    struct Case {
        std::vector<std::string> args;
        ColorChoice color;
    } cases[] = {
        {{"in"}, COLOR_AUTO},
        {{"--color", "always", "in"}, COLOR_ALWAYS},
        {{"--color=never", "in"}, COLOR_NEVER},
        {{"--colour", "ALWAYS", "in"}, COLOR_ALWAYS},
        {{"--colour=Auto", "in"}, COLOR_AUTO},
        {{"--col", "never", "in"}, COLOR_NEVER},
        {{"--color", "always", "--color", "never", "in"}, COLOR_NEVER},
        {{"in", "--color=always"}, COLOR_ALWAYS},
        // The way back reads coloured dumps and takes the option as it is.
        {{"-r", "--color=always", "in"}, COLOR_ALWAYS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        DumpOptions options;
        std::string error;
        ASSERT_EQ(Parse(c.args, &options, &error), OPTIONS_RUN) << error;
        EXPECT_EQ(options.color, c.color);
    }
}

// A bad or missing value is named with the option as it was typed.
TEST(ColorOptionTest, RefusesOtherValues)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--color", "yes", "in"}, "--color: 'yes' is not auto, always or never"},
        {{"--colour=", "in"}, "--colour: '' is not auto, always or never"},
        {{"--colou=sometimes", "in"}, "--colour: 'sometimes' is not auto, always or never"},
        {{"in", "--color"}, "--color needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        DumpOptions options;
        std::string error;
        EXPECT_EQ(Parse(c.args, &options, &error), OPTIONS_BAD);
        EXPECT_EQ(error, c.error);
    }
}

// always and never whatever the rest; auto on a terminal unless NO_COLOR
// is set and not empty.
TEST(ColorOptionTest, ColoursAsTheChoiceTerminalAndNoColorSay)
{
    struct Case {
        ColorChoice choice;
        bool terminal;
        const char* noColor;  // null: unset
        bool colored;
    } cases[] = {
        {COLOR_AUTO, true, nullptr, true},      {COLOR_AUTO, true, "", true},
        {COLOR_AUTO, true, "1", false},         {COLOR_AUTO, true, "0", false},
        {COLOR_AUTO, false, nullptr, false},    {COLOR_AUTO, false, "", false},
        {COLOR_ALWAYS, false, nullptr, true},   {COLOR_ALWAYS, true, "1", true},
        {COLOR_ALWAYS, false, "1", true},       {COLOR_NEVER, true, nullptr, false},
        {COLOR_NEVER, true, "", false},         {COLOR_NEVER, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.choice) + (c.terminal ? " terminal" : " no terminal") + " NO_COLOR="
                     + (c.noColor ? c.noColor : "(unset)"));
        EXPECT_EQ(ColorWanted(c.choice, c.terminal, c.noColor), c.colored);
    }
}

} // namespace
