// vellumet-dump's option parsing: numbers, defaults, the spellings
// getopt_long takes, the names of the text choices, and usage errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "options.h"

namespace {

// Builds a main-style argv with "vellumet-dump" in front and runs ParseDumpOptions on it. The
// message lands in *error when asked for; callers that pass no error check only the outcome.
// Because kept is reassigned on every call, paths from one parse can be read only until the next
// Parse.
OptionsOutcome Parse(const std::vector<std::string>& args, DumpOptions* options, std::string* error = nullptr)
{
    // The options point into the arguments, so these outlive the call.
    static std::vector<std::string> kept;
    // The copy is what argv points into, so the caller's vector may be a temporary.
    kept = args;
    // argv[0] is the program name, as getopt expects, so the first real argument sits at index 1.
    kept.insert(kept.begin(), "vellumet-dump");
    std::vector<char*> argv;
    // &a[0] gives a writable, null-terminated char* into each kept string, the type argv needs.
    for (std::string& a : kept)
        argv.push_back(&a[0]);
    // argv[argc] is null, as it is in main; argc below does not count this entry.
    argv.push_back(nullptr);
    // Starts empty so that a parse that writes no message leaves error as "".
    char message[256] = "";
    // argc counts the program name: {"in"} gives 2.
    OptionsOutcome outcome = ParseDumpOptions(static_cast<int>(kept.size()), argv.data(), options,
                                              message, sizeof message);
    if (error)
        *error = message;
    return outcome;
}

// Decimal or hex with the size suffixes, up to 64 bits.
TEST(ParseNumberTest, AcceptsDecimalAndHexIn64Bits)
{
    // ok false means the text must be refused, and value is then not compared. Suffixes: k, M, G,
    // T and KiB, MiB, GiB, TiB only in these cases. "0x1B" is the hex number 27, not a byte
    // suffix. 16777215T is (2^24 - 1) * 2^40, which fits below 2^64, while 16777216T is exactly
    // 2^64 and overflows.
    struct Case {
        const char* text;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"0", true, 0},
        {"32767", true, 32767},
        {"0x7fff", true, 0x7FFF},
        {"0XFFFFFFFF", true, 0xFFFFFFFF},
        {"4294967296", true, 0x100000000},
        {"0x100000000", true, 0x100000000},
        {"0xFFFFFFFFFFFFFFFF", true, UINT64_MAX},
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0},
        {"0x10000000000000000", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"12a", false, 0},
        {"ff", false, 0},
        {" 1", false, 0},
        {"99999999999999999999999", false, 0},
        {"4k", true, 4096},
        {"0x10KiB", true, 0x4000},
        {"0x1B", true, 0x1B},
        {"3M", true, 3 << 20},
        {"1MiB", true, 1 << 20},
        {"3G", true, 0xC0000000},
        {"4GiB", true, 0x100000000},
        {"5T", true, 5ull << 40},
        {"0x10TiB", true, 16ull << 40},
        {"16777215T", true, 16777215ull << 40},
        {"16777216T", false, 0},
        {"1t", false, 0},
        {"1K", false, 0},
        {"1kB", false, 0},
        {"1m", false, 0},
        {"k", false, 0},
        {"1 k", false, 0},
    };
    // The trace names the text, so a failure shows which case broke.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint64_t value = 0;
        // The limit is UINT64_MAX, so only 64-bit overflow and bad syntax can fail here.
        EXPECT_EQ(ParseNumber(c.text, UINT64_MAX, &value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// A lone operand gives the whole file: start 0, no end, no squeeze choice, no display offset,
// automatic text, and no output path.
TEST(ParseDumpOptionsTest, DefaultsToTheWholeFileOnStandardOutput)
{
    DumpOptions options;
    ASSERT_EQ(Parse({"in.bin"}, &options), OPTIONS_RUN);
    EXPECT_EQ(options.request.start, 0u);
    // UINT64_MAX stands for "no end given", matched by endGiven being false.
    EXPECT_EQ(options.request.end, UINT64_MAX);
    EXPECT_FALSE(options.squeezeGiven);
    EXPECT_EQ(options.request.view.displayOffset, 0u);
    EXPECT_STREQ(options.request.input.path, "in.bin");
    // A null output path, here meaning standard output.
    EXPECT_EQ(options.request.output.path, nullptr);
    EXPECT_FALSE(options.endGiven);
    EXPECT_FALSE(options.lengthGiven);
    EXPECT_EQ(options.text, TEXT_AUTO);

    // No INPUT: main decides between standard input and the usage message.
    ASSERT_EQ(Parse({"--start", "5"}, &options), OPTIONS_RUN);
    EXPECT_EQ(options.request.input.path, nullptr);
}

// Each value option in each of its spellings lands in its field.
TEST(ParseDumpOptionsTest, ReadsTheValueOptions)
{
    // start and fromEnd together describe --start. A leading '-' gives the distance back from the
    // end, so "-0x20" reads as start 0x20 with startFromEnd set.
    struct Case {
        std::vector<std::string> args;
        uint64_t start;
        bool fromEnd;
        bool lengthGiven;
        uint64_t length;
        TextChoice text;
    } cases[] = {
        {{"--start", "1k"}, 1024, false, false, 0, TEXT_AUTO},
        {{"--start=-0x20"}, 0x20, true, false, 0, TEXT_AUTO},
        {{"--start", "-1GiB"}, 1u << 30, true, false, 0, TEXT_AUTO},
        {{"--start", "-8G"}, 8ull << 30, true, false, 0, TEXT_AUTO},
        {{"--length", "16"}, 0, false, true, 16, TEXT_AUTO},
        {{"--length=0"}, 0, false, true, 0, TEXT_AUTO},
        {{"-n", "2M"}, 0, false, true, 2u << 20, TEXT_AUTO},
        {{"-n5"}, 0, false, true, 5, TEXT_AUTO},
        {{"-n", "6G"}, 0, false, true, 6ull << 30, TEXT_AUTO},
        {{"--len", "16"}, 0, false, true, 16, TEXT_AUTO},
        {{"--l=0x10"}, 0, false, true, 16, TEXT_AUTO},
        {{"--st", "-1"}, 1, true, false, 0, TEXT_AUTO},
        {{"--text", "sjis"}, 0, false, false, 0, TEXT_RAW},
        {{"--text", "raw"}, 0, false, false, 0, TEXT_RAW},
        {{"--te=RAW"}, 0, false, false, 0, TEXT_RAW},
        {{"--text=utf-8"}, 0, false, false, 0, TEXT_UTF8},
        {{"--text", "UTF-8"}, 0, false, false, 0, TEXT_UTF8},
        {{"--text", "utf8"}, 0, false, false, 0, TEXT_UTF8},
        {{"--text=sjis", "--text", "auto"}, 0, false, false, 0, TEXT_AUTO},
    };
    // Each case gets an "in" operand appended, so the input path is checked as well.
    for (const Case& c : cases) {
        // Only the first argument is traced; it tells the cases apart.
        SCOPED_TRACE(c.args[0]);
        DumpOptions options;
        std::vector<std::string> args = c.args;
        args.push_back("in");
        ASSERT_EQ(Parse(args, &options), OPTIONS_RUN);
        // "--st" and "--l" are accepted abbreviations. "sjis" and "raw" both give TEXT_RAW. With
        // two --text options, the later one wins.
        EXPECT_EQ(options.request.start, c.start);
        EXPECT_EQ(options.request.startFromEnd, c.fromEnd);
        EXPECT_EQ(options.lengthGiven, c.lengthGiven);
        // Without --length the request has no limit of length.
        EXPECT_EQ(options.request.length, c.lengthGiven ? c.length : UINT64_MAX);
        EXPECT_EQ(options.text, c.text);
        // The operand still lands in the input path after value options in either form.
        EXPECT_STREQ(options.request.input.path, "in");
    }
}

// --squeeze and --no-squeeze (the last one given counts), --display-offset
// and offsets past 4 GiB land in their fields.
TEST(ParseDumpOptionsTest, ReadsSqueezeAndWideOffsets)
{
    // squeezeGiven records that either squeeze option appeared, and squeeze holds the last one. In
    // "-sn16", -s comes after --no-squeeze and wins, while n16 only sets a length.
    struct Case {
        std::vector<std::string> args;
        bool squeezeGiven;
        bool squeeze;
        uint64_t displayOffset;
        uint64_t start;
        uint64_t end;
    } cases[] = {
        {{"-s"}, true, true, 0, 0, UINT64_MAX},
        {{"--squeeze"}, true, true, 0, 0, UINT64_MAX},
        {{"--sq"}, true, true, 0, 0, UINT64_MAX},
        {{"--no-squeeze"}, true, false, 0, 0, UINT64_MAX},
        {{"-s", "--no-sq"}, true, false, 0, 0, UINT64_MAX},
        {{"--no-squeeze", "-sn16"}, true, true, 0, 0, UINT64_MAX},
        {{"--display-offset", "0x7C00"}, false, false, 0x7C00, 0, UINT64_MAX},
        {{"--disp=4T"}, false, false, 4ull << 40, 0, UINT64_MAX},
        {{"--start", "0x100000010", "--end", "5GiB"}, false, false, 0, 0x100000010, 5ull << 30},
        {{"--start", "0xFFFFFFFFFFFFFFFF", "--end", "18446744073709551615"}, false, false, 0, UINT64_MAX, UINT64_MAX},
    };
    for (const Case& c : cases) {
        // The whole argument list is printed, because several cases share a first argument.
        SCOPED_TRACE(testing::PrintToString(c.args));
        DumpOptions options;
        std::vector<std::string> args = c.args;
        args.push_back("in");
        ASSERT_EQ(Parse(args, &options), OPTIONS_RUN);
        EXPECT_EQ(options.squeezeGiven, c.squeezeGiven);
        EXPECT_EQ(options.request.view.squeeze, c.squeeze);
        EXPECT_EQ(options.request.view.displayOffset, c.displayOffset);
        // Offsets above 4 GiB, up to UINT64_MAX, stay exact in start and end.
        EXPECT_EQ(options.request.start, c.start);
        EXPECT_EQ(options.request.end, c.end);
    }
    // --display-offset is accepted with -r. The stream limit defaults to DUMP_STREAM_LIMIT.
    DumpOptions options;
    ASSERT_EQ(Parse({"-r", "--display-offset", "16", "d"}, &options), OPTIONS_RUN);
    EXPECT_EQ(options.request.view.displayOffset, 16u);
    EXPECT_EQ(options.request.streamLimit, DUMP_STREAM_LIMIT);
    // "--no-si" is a long enough prefix of --no-size-limit to be unambiguous, and it lifts the
    // limit to UINT64_MAX.
    ASSERT_EQ(Parse({"-r", "--no-si", "d"}, &options), OPTIONS_RUN);
    EXPECT_EQ(options.request.streamLimit, UINT64_MAX);
}

TEST(ParseDumpOptionsTest, ReadsOptionsInEitherForm)
{
    DumpOptions options;
    // Options may follow an operand. The first operand is the input and the second is the output.
    ASSERT_EQ(Parse({"--start", "0x10", "in", "--end=100", "out"}, &options), OPTIONS_RUN);
    EXPECT_EQ(options.request.start, 0x10u);
    EXPECT_EQ(options.request.end, 100u);
    EXPECT_STREQ(options.request.output.path, "out");

    // After "--", everything is an operand, even "--start". "-" is kept as a path for the caller
    // to read as it likes.
    ASSERT_EQ(Parse({"--", "--start", "-"}, &options), OPTIONS_RUN);
    EXPECT_STREQ(options.request.input.path, "--start");
    EXPECT_STREQ(options.request.output.path, "-");
    // "-" before "--" is an operand already, and the "-n" after "--" is the output path, so no
    // length is set.
    ASSERT_EQ(Parse({"-", "--", "-n"}, &options), OPTIONS_RUN);
    EXPECT_STREQ(options.request.input.path, "-");
    EXPECT_STREQ(options.request.output.path, "-n");
    EXPECT_FALSE(options.lengthGiven);

    // Help and version win over operands and may be abbreviated ("--he", "--vers").
    EXPECT_EQ(Parse({"--help", "in"}, &options), OPTIONS_HELP);
    EXPECT_EQ(Parse({"in", "-h"}, &options), OPTIONS_HELP);
    EXPECT_EQ(Parse({"--he"}, &options), OPTIONS_HELP);
    EXPECT_EQ(Parse({"--version"}, &options), OPTIONS_VERSION);
    EXPECT_EQ(Parse({"--vers"}, &options), OPTIONS_VERSION);
}

// Short options together, a value in the same argument as its letter.
TEST(ParseDumpOptionsTest, ReadsShortOptionsTogether)
{
    DumpOptions options;
    // A short option's value may be joined to its letter.
    ASSERT_EQ(Parse({"-n16", "in"}, &options), OPTIONS_RUN);
    EXPECT_EQ(options.request.length, 16u);
    // -E takes the rest of its argument, "euc-jp", as its value, and the following -n still
    // parses.
    ASSERT_EQ(Parse({"-Eeuc-jp", "-n", "0x20", "in"}, &options), OPTIONS_RUN);
    EXPECT_EQ(options.encoding, DUMP_ENCODING_EUC_JP);
    EXPECT_EQ(options.request.length, 0x20u);
    ASSERT_EQ(Parse({"-r", "d", "o"}, &options), OPTIONS_RUN);
    EXPECT_TRUE(options.reverse);
    // Help returns OPTIONS_HELP even when it is joined to another option letter.
    EXPECT_EQ(Parse({"-rh"}, &options), OPTIONS_HELP);
}

// Each parse starts afresh: a parse left in the middle of "-hr" does not
// leak its 'r' into the next, nor its operands.
TEST(ParseDumpOptionsTest, StartsAfreshOnEveryCall)
{
    // Parsing stops at 'h' partway through the "-hr" cluster, so the next parse must reset
    // getopt's position. Otherwise it would pick up 'r'.
    DumpOptions options;
    ASSERT_EQ(Parse({"-hr"}, &options), OPTIONS_HELP);
    ASSERT_EQ(Parse({"-n", "5", "in"}, &options), OPTIONS_RUN);
    EXPECT_FALSE(options.reverse);
    EXPECT_EQ(options.request.length, 5u);
    EXPECT_STREQ(options.request.input.path, "in");
    // A refused parse in between must not leave state that shifts how the next operands are read.
    ASSERT_EQ(Parse({"--bogus"}, &options), OPTIONS_BAD);
    ASSERT_EQ(Parse({"a", "b"}, &options), OPTIONS_RUN);
    EXPECT_STREQ(options.request.input.path, "a");
    EXPECT_STREQ(options.request.output.path, "b");
}

#ifndef _WIN32
// Options after operands count whatever the environment asks of glibc's
// getopt.
TEST(ParseDumpOptionsTest, TakesOptionsAfterOperandsUnderPosixlyCorrect)
{
    // Under POSIXLY_CORRECT, glibc's getopt stops at the first operand unless the parser asks
    // otherwise.
    setenv("POSIXLY_CORRECT", "1", 1);
    DumpOptions options;
    OptionsOutcome outcome = Parse({"in", "--end=0x20", "out"}, &options);
    // Unset before any ASSERT, because a failing ASSERT returns early and would leave the variable
    // set for later tests.
    unsetenv("POSIXLY_CORRECT");
    ASSERT_EQ(outcome, OPTIONS_RUN);
    EXPECT_TRUE(options.endGiven);
    EXPECT_EQ(options.request.end, 0x20u);
    EXPECT_STREQ(options.request.output.path, "out");
}
#endif

// Every name of every encoding, in any case, into the engine's encodings;
// shift_jis without the option; the last of several given decides.
TEST(ParseDumpOptionsTest, ReadsTheEncodingNames)
{
    // guess is true only for "auto". The encoding is then not compared, since guessEncoding
    // decides.
    struct Case {
        const char* name;
        DumpEncoding encoding;
        bool guess;
    } cases[] = {
        {"shift_jis", DUMP_ENCODING_SHIFT_JIS, false}, {"SJIS", DUMP_ENCODING_SHIFT_JIS, false},
        {"Shift-JIS", DUMP_ENCODING_SHIFT_JIS, false}, {"cp932", DUMP_ENCODING_SHIFT_JIS, false},
        {"MS932", DUMP_ENCODING_SHIFT_JIS, false}, {"Windows-31J", DUMP_ENCODING_SHIFT_JIS, false},
        {"euc-jp", DUMP_ENCODING_EUC_JP, false}, {"EUCJP", DUMP_ENCODING_EUC_JP, false},
        {"euc_jp", DUMP_ENCODING_EUC_JP, false},
        {"utf-8", DUMP_ENCODING_UTF8, false}, {"UTF8", DUMP_ENCODING_UTF8, false},
        {"utf-16le", DUMP_ENCODING_UTF16LE, false}, {"UTF16LE", DUMP_ENCODING_UTF16LE, false},
        {"utf-16be", DUMP_ENCODING_UTF16BE, false}, {"utf16be", DUMP_ENCODING_UTF16BE, false},
        {"auto", DUMP_ENCODING_SHIFT_JIS, true}, {"AUTO", DUMP_ENCODING_SHIFT_JIS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DumpOptions options;
        // Each name is tried both as a long option and joined to -E, and in any case.
        ASSERT_EQ(Parse({"--encoding", c.name, "in"}, &options), OPTIONS_RUN);
        EXPECT_EQ(options.guessEncoding, c.guess);
        if (!c.guess) {
            EXPECT_EQ(options.encoding, c.encoding);
        }
        // encodingGiven is checked after the long form only.
        EXPECT_TRUE(options.encodingGiven);
        ASSERT_EQ(Parse({std::string("-E") + c.name, "in"}, &options), OPTIONS_RUN);
        EXPECT_EQ(options.guessEncoding, c.guess);
        if (!c.guess) {
            EXPECT_EQ(options.encoding, c.encoding);
        }
    }
    DumpOptions options;
    ASSERT_EQ(Parse({"in"}, &options), OPTIONS_RUN);
    // Without -E, the encoding is Shift_JIS with no guessing, and encodingGiven is false.
    EXPECT_EQ(options.encoding, DUMP_ENCODING_SHIFT_JIS);
    EXPECT_FALSE(options.guessEncoding);
    EXPECT_FALSE(options.encodingGiven);
    // Between several -E options the last decides: auto after euc-jp guesses, and utf-16le after
    // auto clears the guess.
    ASSERT_EQ(Parse({"-E", "euc-jp", "-E", "auto", "in"}, &options), OPTIONS_RUN);
    EXPECT_TRUE(options.guessEncoding);
    ASSERT_EQ(Parse({"-E", "auto", "-E", "utf-16le", "in"}, &options), OPTIONS_RUN);
    EXPECT_FALSE(options.guessEncoding);
    EXPECT_EQ(options.encoding, DUMP_ENCODING_UTF16LE);
    // The raw bytes go with Shift_JIS, under any of its names.
    ASSERT_EQ(Parse({"--text", "raw", "-E", "ms932", "in"}, &options), OPTIONS_RUN);
    // Only raw text is tied to Shift_JIS; utf-8 text goes with utf-16be.
    ASSERT_EQ(Parse({"--text", "utf-8", "-E", "utf-16be", "in"}, &options), OPTIONS_RUN);
}

// The flags of the way back, in any order among the operands.
TEST(ParseDumpOptionsTest, ReadsTheReverseFlags)
{
    DumpOptions options;
    ASSERT_EQ(Parse({"in"}, &options), OPTIONS_RUN);
    // All three flags of the way back are off by default.
    EXPECT_FALSE(options.reverse || options.patch || options.grow);
    ASSERT_EQ(Parse({"-r", "d", "o"}, &options), OPTIONS_RUN);
    EXPECT_TRUE(options.reverse);
    EXPECT_FALSE(options.patch || options.grow);
    // The flags may come before, between or after the operands, in any order. The operands keep
    // their order.
    ASSERT_EQ(Parse({"d", "--grow", "o", "--patch", "--reverse"}, &options), OPTIONS_RUN);
    EXPECT_TRUE(options.reverse && options.patch && options.grow);
    EXPECT_STREQ(options.request.input.path, "d");
    EXPECT_STREQ(options.request.output.path, "o");
}

// --table and its short form; "--t", short for --text before --table
// came, still is.
TEST(ParseDumpOptionsTest, ReadsTheTable)
{
    // The table path comes straight from the argument after -T, with no copy checked.
    DumpOptions options;
    std::string error;
    ASSERT_EQ(Parse({"-Tgame.tbl", "in"}, &options, &error), OPTIONS_RUN) << error;
    EXPECT_STREQ(options.tablePath, "game.tbl");
    // "--ta" picks --table. "--t" is still taken as --text and refused nowhere, as the asserted
    // TEXT_ASCII shows.
    ASSERT_EQ(Parse({"--ta", "x.tbl", "--t", "ascii", "in"}, &options, &error), OPTIONS_RUN) << error;
    EXPECT_STREQ(options.tablePath, "x.tbl");
    EXPECT_EQ(options.text, TEXT_ASCII);
    // The same options object is reused, so a fresh parse must clear the table path from the
    // previous one.
    ASSERT_EQ(Parse({"in"}, &options, &error), OPTIONS_RUN) << error;
    EXPECT_EQ(options.tablePath, nullptr);
}

TEST(ParseDumpOptionsTest, RefusesBadUsage)
{
    // Each case must give OPTIONS_BAD and exactly this message. In "-s=1", '=' is read as the next
    // short option letter. An unknown long option is quoted whole, "=1" included. An ambiguous
    // prefix lists every option it could be. With "-rn16", -n parses and is then refused as a
    // conflict with -r. The last -E decides the raw-text check.
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--start"}, "--start needs a number"},
        {{"in", "--end", "0x1FFFFFFFFFFFFFFFF"}, "--end: '0x1FFFFFFFFFFFFFFFF' is not an offset"},
        {{"--start=x", "in"}, "--start: 'x' is not an offset"},
        {{"--display-offset", "-1", "in"}, "--display-offset: '-1' is not an address"},
        {{"--disp=16EiB", "in"}, "--display-offset: '16EiB' is not an address"},
        {{"in", "--display-offset"}, "--display-offset needs a number"},
        {{"-r", "--squeeze", "d", "o"}, "--squeeze and --no-squeeze do not apply to --reverse: it reads either"},
        {{"-rs", "d", "o"}, "--squeeze and --no-squeeze do not apply to --reverse: it reads either"},
        {{"-r", "--no-squeeze", "d"}, "--squeeze and --no-squeeze do not apply to --reverse: it reads either"},
        {{"-s=1", "in"}, "unknown option '-='"},
        {{"--squeeze=1", "in"}, "--squeeze takes no value"},
        {{"--frobnicate", "in"}, "unknown option '--frobnicate'"},
        {{"--startx=1", "in"}, "unknown option '--startx=1'"},
        {{"a", "b", "c"}, "unexpected argument 'c'"},
        {{"--patch", "d", "o"}, "--patch works with --reverse"},
        {{"-r", "--grow", "d", "o"}, "--grow works with --patch"},
        {{"--no-size-limit", "in"}, "--no-size-limit works with --reverse"},
        {{"-r", "--no", "d"}, "ambiguous option '--no' (--no-squeeze, --no-size-limit)"},
        {{"-r", "--end=16", "d", "o"}, "--start, --end and --length do not apply to --reverse"},
        {{"-r", "-n", "16", "d", "o"}, "--start, --end and --length do not apply to --reverse"},
        {{"-r", "--text=sjis", "d", "o"}, "--text does not apply to --reverse"},
        {{"-r", "--text=auto", "d", "o"}, "--text does not apply to --reverse"},
        {{"-r", "-E", "shift_jis", "d", "o"}, "--encoding does not apply to --reverse"},
        {{"-rn16", "d"}, "--start, --end and --length do not apply to --reverse"},
        {{"--text", "raw", "--encoding", "euc-jp", "in"}, "--text raw works with --encoding shift_jis alone"},
        {{"--text=sjis", "-E", "auto", "in"}, "--text raw works with --encoding shift_jis alone"},
        {{"--text=sjis", "-E", "sjis", "-E", "auto", "in"}, "--text raw works with --encoding shift_jis alone"},
        {{"--text", "RAW", "-Eutf-16le", "in"}, "--text raw works with --encoding shift_jis alone"},
        {{"-r", "--patch", "d"}, "--patch needs the OUTPUT file to patch"},
        {{"-r", "--patch", "d", "-"}, "--patch needs the OUTPUT file to patch"},
        {{"-R", "d"}, "unknown option '-R'"},
        {{"--start", "16777216T", "in"}, "--start: '16777216T' is not an offset"},
        {{"--start", "-", "in"}, "--start: '-' is not an offset"},
        {{"--end", "1", "--length", "2", "in"}, "--end and --length cannot be given together"},
        {{"-n", "3", "--end=1", "in"}, "--end and --length cannot be given together"},
        {{"in", "-n"}, "-n needs a number"},
        {{"--length", "-1", "in"}, "--length: '-1' is not a number of bytes"},
        {{"--length=16EiB", "in"}, "--length: '16EiB' is not a number of bytes"},
        {{"--length", "99999999999G", "in"}, "--length: '99999999999G' is not a number of bytes"},
        {{"--text", "latin1", "in"}, "--text: 'latin1' is not raw, utf-8, ascii or auto"},
        {{"--text"}, "--text needs a value"},
        {{"--te"}, "--text needs a value"},
        {{"in", "--len"}, "--length needs a number"},
        {{"-rn"}, "-n needs a number"},
        {{"--l=x", "in"}, "--length: 'x' is not a number of bytes"},
        {{"-nx", "in"}, "-n: 'x' is not a number of bytes"},
        {{"-E"}, "-E needs a value"},
        {{"--encoding", "latin1", "in"},
         "--encoding: 'latin1' is not shift_jis, euc-jp, utf-8, utf-16le, utf-16be or auto"},
        {{"--encoding=", "in"}, "--encoding: '' is not shift_jis, euc-jp, utf-8, utf-16le, utf-16be or auto"},
        {{"--e", "1", "in"}, "ambiguous option '--e' (--end, --encoding)"},
        {{"--e=1", "in"}, "ambiguous option '--e' (--end, --encoding)"},
        {{"--reverse=yes", "d"}, "--reverse takes no value"},
        {{"--pa=1", "d"}, "--patch takes no value"},
        {{"-x", "in"}, "unknown option '-x'"},
        {{"-rx", "d"}, "unknown option '-x'"},
        {{"--end=5", "-xr", "in"}, "unknown option '-x'"},
        {{"---", "in"}, "unknown option '---'"},
        {{"-T", "t.tbl", "-E", "utf-8", "in"},
         "--table and --encoding cannot be given together: the table says how the bytes read"},
        {{"--table=t.tbl", "--text", "raw", "in"},
         "--table and --text raw cannot be given together: the table's text is not the input's bytes"},
        {{"-r", "-T", "t.tbl", "d"}, "--table does not apply to --reverse"},
        {{"-p", "--table", "t.tbl", "in"}, "--table works with --format dump alone"},
        {{"in", "--table"}, "--table needs a value"},
    };
    for (const Case& c : cases) {
        // The expected message is traced, since it is what tells these cases apart.
        SCOPED_TRACE(c.error);
        DumpOptions options;
        std::string error;
        EXPECT_EQ(Parse(c.args, &options, &error), OPTIONS_BAD);
        EXPECT_EQ(error, c.error);
    }
}

} // namespace

namespace {

// The formats in each spelling, their columns, case and name, also joined
// to other short options.
TEST(ParseDumpOptionsTest, ReadsTheFormats)
{
    // columns is 0 when no column count is given. columnsGiven tells that apart from an explicit
    // "-c 0".
    struct Case {
        std::vector<std::string> args;
        DumpLayout format;
        bool columnsGiven;
        unsigned columns;
        bool upper;
        const char* name;
        bool reverse;
    } const cases[] = {
        {{"in"}, DUMP_LAYOUT_DUMP, false, 0, false, nullptr, false},
        {{"-p", "in"}, DUMP_LAYOUT_PLAIN, false, 0, false, nullptr, false},
        {{"--format=PLAIN", "in"}, DUMP_LAYOUT_PLAIN, false, 0, false, nullptr, false},
        {{"--form", "c", "in"}, DUMP_LAYOUT_C, false, 0, false, nullptr, false},
        {{"-i", "--format", "dump", "in"}, DUMP_LAYOUT_DUMP, false, 0, false, nullptr, false},
        {{"-pc0", "in"}, DUMP_LAYOUT_PLAIN, true, 0, false, nullptr, false},
        {{"-iuc", "0x10", "in"}, DUMP_LAYOUT_C, true, 16, true, nullptr, false},
        {{"-i", "--columns=65536", "--name", "_a9", "in"}, DUMP_LAYOUT_C, true, 65536, false, "_a9", false},
        {{"-rp", "in"}, DUMP_LAYOUT_PLAIN, false, 0, false, nullptr, true},
    };
    // The whole argument list is traced, because short-option clusters such as "-iuc" are read
    // letter by letter.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        DumpOptions options;
        std::string error;
        // The message is shown on failure, so a refused case says why.
        ASSERT_EQ(Parse(c.args, &options, &error), OPTIONS_RUN) << error;
        EXPECT_EQ(options.request.layout.kind, c.format);
        EXPECT_EQ(options.columnsGiven, c.columnsGiven);
        // "-pc0" joins p with c and its value 0. "-iuc 0x10" takes the next argument as a hex
        // count, 16, and 65536 is accepted as a count.
        EXPECT_EQ(options.request.layout.columns, c.columns);
        EXPECT_EQ(options.request.layout.upper, c.upper);
        // EXPECT_STREQ treats two null pointers as equal, so cases without --name compare against
        // nullptr.
        EXPECT_STREQ(options.request.layout.name, c.name);
        // "-rp" keeps the plain format while setting reverse.
        EXPECT_EQ(options.reverse, c.reverse);
    }
}

} // namespace
