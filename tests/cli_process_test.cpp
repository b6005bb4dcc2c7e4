// vellumet-dump as a process with the options of the command line's own:
// standard input through real pipes, exact lengths and sizes, the reasons
// for an empty dump and the end at 4 GiB, the text renderings on a
// terminal, and dumps that fail or are interrupted by a signal.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dump_check.h"
#include "fault_support.h"
#include "memory_io.h"
#include "temp_dir.h"

namespace {

const std::string PROGRAM = VELLUMET_DUMP_PATH;

class CliProcessTest : public testing::Test {
protected:
    void SetUp() override { WriteFile(In(), INPUT); }

    std::string In() const { return dir_.File("in.bin"); }
    std::string Out() const { return dir_.File("out.txt"); }

    // The dump of the input named on the command line with options.
    std::string DumpByName(std::vector<std::string> options)
    {
        options.push_back(In());
        ProcessResult result = RunProcess(PROGRAM, options);
        EXPECT_EQ(result.exitCode, 0);
        return result.out;
    }

    const std::string INPUT = PatternBytes(200000);
    TempDir dir_;
};

// Waits until condition holds or seconds pass; returns whether it held.
template <typename Condition>
bool WaitFor(Condition condition, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

long long FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Standard input through a pipe, by '-' or by no INPUT at all, gives the
// dump of the same bytes by name; a start is reached by reading.
TEST_F(CliProcessTest, ReadsStandardInputThroughAPipe)
{
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> operands;
    } cases[] = {
        {{}, {"-"}},
        {{}, {}},
        {{"--start", "0x12345"}, {"-"}},
        {{"--start", "100000", "-n", "1000"}, {}},
        {{"--end", "0x100"}, {"-", "-"}},
    };
    ProcessOptions piped;
    piped.stdinPipe = true;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), c.operands.begin(), c.operands.end());
        SCOPED_TRACE(testing::PrintToString(args));
        ProcessResult result = RunProcess(PROGRAM, args, piped, INPUT);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, DumpByName(c.options));
    }

    // Into a file named on the command line.
    ProcessResult result = RunProcess(PROGRAM, {"-", Out()}, piped, INPUT);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFile(Out()), DumpByName({}));
}

// The file behind standard input is refused as the output, by name or as
// standard output, before anything of it is lost.
TEST_F(CliProcessTest, RefusesTheFileBehindStandardInputAsOutput)
{
    ProcessOptions fromInput;
    fromInput.stdinPath = In();
    ProcessResult byName = RunProcess(PROGRAM, {"-", In()}, fromInput);
    EXPECT_EQ(byName.exitCode, 1);
    EXPECT_EQ(byName.err, "vellumet-dump: " + In() + ": is the input file standard input; nothing written\n");

    ProcessOptions appendToInput = fromInput;
    appendToInput.stdoutPath = In();
    appendToInput.appendStdout = true;
    ProcessResult asStdout = RunProcess(PROGRAM, {}, appendToInput);
    EXPECT_EQ(asStdout.exitCode, 1);
    EXPECT_EQ(asStdout.err,
              "vellumet-dump: standard output: is the input file standard input; nothing written\n");
    EXPECT_EQ(ReadFile(In()), INPUT);
}

// An input that fails at its first read (a directory as standard input,
// by '-' or as the default) writes nothing before the message.
TEST_F(CliProcessTest, WritesNothingForAnInputThatCannotBeRead)
{
    ProcessOptions fromDirectory;
    fromDirectory.stdinPath = dir_.Path();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-"}, {}, {"-E", "auto", "-"}, {"--text", "utf-8", "-"}, {"--color", "always", "-"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ProcessResult result = RunProcess(PROGRAM, args, fromDirectory);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err, "");
    }
}

// Without INPUT or DUMP, both ways read a standard input that is not a
// terminal: "cat dump | vellumet-dump -r > out".
TEST_F(CliProcessTest, ReversesStandardInputWithoutADumpOperand)
{
    ProcessOptions piped;
    piped.stdinPipe = true;
    ProcessResult result = RunProcess(PROGRAM, {"-r"}, piped, DumpByName({}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out == INPUT);
}

// A terminal on standard input is not read without '-': the usage message.
TEST_F(CliProcessTest, WantsAnInputWhenStandardInputIsATerminal)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "vellumet-dump: missing INPUT\n"},
        {{"--start", "16"}, "vellumet-dump: missing INPUT\n"},
        {{"-r"}, "vellumet-dump: missing DUMP\n"},
    };
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ProcessOptions fromTerminal;
    fromTerminal.stdinPath = ptsname(master);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ProcessResult result = RunProcess(PROGRAM, c.args, fromTerminal);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err.rfind(c.message + "Usage: vellumet-dump ", 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
    }
    close(master);
}

// Starts, lengths and sizes: the dump holds exactly the bytes asked for,
// from the start's line on.
TEST_F(CliProcessTest, DumpsExactlyTheBytesAsked)
{
    const size_t size = INPUT.size();
    struct Case {
        std::vector<std::string> options;
        size_t first;  // the first line's address
        size_t end;    // one past the last byte shown
    } cases[] = {
        {{"-n", "10"}, 0, 10},
        {{"--length=0x10", "--start", "5"}, 0, 21},
        {{"--start", "1k", "--length", "1KiB"}, 1024, 2048},
        {{"--start", "0x20", "-n", "16"}, 0x20, 0x30},
        {{"--start", "-16"}, size - 16, size},
        {{"--start=-0x21", "-n", "4"}, (size - 0x21) & ~size_t(15), size - 0x21 + 4},
        {{"--start", "-1M"}, 0, size},
        {{"--start", "190000", "--length", "1G"}, 190000 & ~size_t(15), size},
        {{"--end", "0x21"}, 0, 0x30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> args = c.options;
        args.push_back(In());
        ProcessResult result = RunProcess(PROGRAM, args);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        ParsedDump dump;
        std::string error;
        ASSERT_TRUE(ParseDumpText(result.out, &dump, &error)) << error;
        EXPECT_EQ(dump.firstAddress, c.first);
        EXPECT_TRUE(dump.bytes == INPUT.substr(c.first, c.end - c.first));
    }
}

// An empty dump is the header and a reason on standard error, exit 0; an
// input with no seeking refuses a start from its end.
TEST_F(CliProcessTest, SaysWhyADumpIsEmpty)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"--start", "0x20", "--end", "0x10", In()}, 0,
         "vellumet-dump: nothing to dump: --end 0x10 is not above the start 0x20\n"},
        {{"--start", "300000", In()}, 0,
         "vellumet-dump: nothing to dump: the start 0x493E0 is past the end of the input (200000 bytes)\n"},
        {{"-n", "0", In()}, 0, "vellumet-dump: nothing to dump: --length is 0\n"},
        {{"--start", "-16", "-"}, 2, "vellumet-dump: --start -16: standard input cannot seek; give a file\n"},
    };
    ProcessOptions piped;
    piped.stdinPipe = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ProcessResult result = RunProcess(PROGRAM, c.args, piped, "");
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err.substr(0, c.message.size()), c.message);
        if (c.exitCode == 0) {
            EXPECT_EQ(result.err, c.message);
            EXPECT_EQ(result.out.size(), 77u);
        }
    }
    ProcessResult empty = RunProcess(PROGRAM, {"-"}, piped, "");
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.err, "vellumet-dump: nothing to dump: the input is empty\n");
}

// Offsets past 4 GiB: a sparse file of 5 GiB with bytes written past 4 GiB
// is dumped from there with wide addresses, read back with --patch into
// another sparse file of the same size, and the two compared where the
// bytes are; with a display offset, which --patch subtracts again.
TEST_F(CliProcessTest, DumpsAndPatchesPastFourGiB)
{
    const uint64_t FIVE_GIB = uint64_t(5) << 30;
    const uint64_t AT = (uint64_t(1) << 32) + 0x1234;
    const std::string BYTES = "past four GiB: \x82\xA0\x82\xA2, and more bytes after them";
    const std::string big = dir_.File("big.bin");
    const std::string copy = dir_.File("copy.bin");
    const std::string dump = dir_.File("big.txt");
    auto makeSparse = [](const std::string& path, uint64_t size, uint64_t at, const std::string& bytes) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);  // sparse: no disk is used
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
        close(fd);
    };
    auto readAt = [](const std::string& path, uint64_t at, size_t size) {
        std::string bytes(size, '\0');
        int fd = open(path.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(pread(fd, &bytes[0], size, static_cast<off_t>(at)), static_cast<ssize_t>(size));
        close(fd);
        return bytes;
    };
    makeSparse(big, FIVE_GIB, AT, BYTES);
    struct Case {
        std::vector<std::string> dumpOptions;
        std::string firstLine;
    } cases[] = {
        {{"--start", "0x100001200", "--length", "0x80"}, "0x100001200\t"},
        {{"--start", "4GiB", "--end", "0x100001300", "--squeeze"}, "0x100000000\t"},
        {{"--start", "0x100001230", "-n", "0x40", "--display-offset", "0xF000000000000000"}, "0xF000000100001230\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.dumpOptions));
        std::vector<std::string> args = c.dumpOptions;
        args.insert(args.end(), {big, dump});
        ProcessResult dumped = RunProcess(PROGRAM, args);
        ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
        EXPECT_EQ(dumped.err, "");
        const std::string text = ReadFile(dump);
        EXPECT_EQ(text.substr(text.find("\r\n") + 2, c.firstLine.size()), c.firstLine);

        makeSparse(copy, FIVE_GIB, 0, "");
        std::vector<std::string> back = {"--reverse", "--patch", dump, copy};
        for (size_t i = 0; i < c.dumpOptions.size(); ++i)
            if (c.dumpOptions[i] == "--display-offset")
                back.insert(back.begin(), {"--display-offset", c.dumpOptions[i + 1]});
        ProcessResult patched = RunProcess(PROGRAM, back);
        ASSERT_EQ(patched.exitCode, 0) << patched.err;
        EXPECT_EQ(readAt(copy, AT - 0x100, 0x200), readAt(big, AT - 0x100, 0x200));
        struct stat st;
        ASSERT_EQ(stat(copy.c_str(), &st), 0);
        EXPECT_EQ(uint64_t(st.st_size), FIVE_GIB);
    }
    // Without the display offset the dump's addresses lie past the file.
    ProcessResult unshifted = RunProcess(PROGRAM, {"--reverse", "--patch", dump, copy});
    EXPECT_EQ(unshifted.exitCode, 1);
    EXPECT_NE(unshifted.err.find("lie past the end of"), std::string::npos) << unshifted.err;
}

// Runs the program with standard output and error on a terminal and the
// environment's variables set as in environment ("LC_ALL=C"); returns what
// the terminal received.
std::string RunOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& environment)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    std::string slave = ptsname(master);
    std::vector<char*> argv{const_cast<char*>(PROGRAM.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int fd = open(slave.c_str(), O_RDWR);
        if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
            _exit(126);
        for (const std::string& variable : environment)
            putenv(const_cast<char*>(variable.c_str()));
        execv(PROGRAM.c_str(), argv.data());
        _exit(127);
    }
    // Read until the terminal closes with the child, or the deadline.
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char block[4096];
            ssize_t n = read(master, block, sizeof block);
            if (n <= 0)
                break;
            text.append(block, static_cast<size_t>(n));
        } else if (std::chrono::steady_clock::now() > deadline) {
            break;
        }
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(master);
    return text;
}

const std::string KANA("\x82\xA0\xB1", 3);  // あ and the half-width katakana ｱ
const std::string SJIS_COLUMN = "\t" + KANA;
const std::string UTF8_COLUMN = " \u3042\uFF71";  // after the space of the rendered layout
const std::string ASCII_COLUMN = " ...";
const std::string RAW_WARNING = "vellumet-dump: --text raw: the text column holds the input's own bytes, which a"
                                " terminal may take for controls";

// The text column: UTF-8 on a UTF-8 terminal, ASCII on a terminal of
// another character set, unless asked for; the exact bytes in a file or a
// pipe, unless utf-8 or ascii is asked for. The exact bytes forced onto a
// terminal are said to be so, once, before the dump.
TEST_F(CliProcessTest, ChoosesTheTextRendering)
{
    WriteFile(In(), KANA);
    struct Case {
        std::vector<std::string> options;
        const char* locale;  // null: standard output is a file
        std::string column;
    } cases[] = {
        {{}, nullptr, SJIS_COLUMN},
        {{"--text", "auto"}, nullptr, SJIS_COLUMN},
        {{"--text", "utf-8"}, nullptr, UTF8_COLUMN},
        {{"--text", "ascii"}, nullptr, ASCII_COLUMN},
        {{}, "C.UTF-8", UTF8_COLUMN},
        {{"--text", "sjis"}, "C.UTF-8", SJIS_COLUMN},
        {{"--text", "ascii"}, "C.UTF-8", ASCII_COLUMN},
        {{}, "C", ASCII_COLUMN},
        {{"-E", "auto"}, "C", ASCII_COLUMN},
        {{"-E", "utf-16le"}, "C", ASCII_COLUMN},
        {{"--text", "raw"}, "C", SJIS_COLUMN},
        {{"--text", "utf-8"}, "C", UTF8_COLUMN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.options) << (c.locale ? c.locale : " file"));
        // Without colours, which a terminal would have (color_terminal_test.sh).
        std::vector<std::string> args = {"--color", "never"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(In());
        std::string out = c.locale ? RunOnTerminal(args, {std::string("LC_ALL=") + c.locale})
                                   : RunProcess(PROGRAM, args).out;
        // A terminal may turn LF into CR LF; the column is before the line end.
        EXPECT_NE(out.find(c.column + "\r"), std::string::npos) << out;
        const bool rawOnTerminal = c.locale && c.column == SJIS_COLUMN;
        EXPECT_EQ(out.find(RAW_WARNING), rawOnTerminal ? 0 : std::string::npos) << out;
        EXPECT_EQ(out.rfind(RAW_WARNING), out.find(RAW_WARNING)) << "said twice";
    }
}

// On a terminal whose character set is Shift_JIS the exact column is the
// text, by default and without a warning; another encoding is shown in
// ASCII, unless UTF-8 is asked for. The locale is made in a folder of the
// test's own.
TEST_F(CliProcessTest, ShowsTheExactColumnOnAShiftJisTerminal)
{
    const std::string locales = dir_.File("locales");
    mkdir(locales.c_str(), 0755);
    ProcessResult made = RunProcess("/bin/sh", {"-c", "localedef -i ja_JP -f SHIFT_JIS \"$0\"/ja_JP.SJIS 2>&1",
                                                locales});
    if (!FileExists(locales + "/ja_JP.SJIS/LC_CTYPE"))
        GTEST_SKIP() << "localedef could not make a Shift_JIS locale here (glibc's locale sources missing?): "
                     << made.out;
    const std::string EUC_KANA = "\xA4\xA2";  // あ
    struct Case {
        std::vector<std::string> options;
        std::string input;
        std::string column;
    } cases[] = {
        {{}, KANA, SJIS_COLUMN},
        {{"--text", "raw"}, KANA, SJIS_COLUMN},
        {{"-E", "auto"}, KANA, SJIS_COLUMN},
        {{"-E", "euc-jp"}, EUC_KANA, " .."},
        {{"-E", "euc-jp", "--text", "utf-8"}, EUC_KANA, " \u3042"},
        {{"--text", "ascii"}, KANA, ASCII_COLUMN},
        {{"--text", "utf-8"}, KANA, UTF8_COLUMN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        WriteFile(In(), c.input);
        std::vector<std::string> args = {"--color", "never"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(In());
        std::string out = RunOnTerminal(args, {"LOCPATH=" + locales, "LC_ALL=ja_JP.SJIS"});
        EXPECT_NE(out.find(c.column + "\r"), std::string::npos) << out;
        EXPECT_EQ(out.find("--text raw"), std::string::npos) << out;
    }
}

// A dump in the ASCII column, coloured and squeezed or not, reads back
// to its bytes.
TEST_F(CliProcessTest, ReadsTheAsciiColumnBack)
{
    for (const char* color : {"never", "always"}) {
        for (const char* squeeze : {"--squeeze", "--no-squeeze"}) {
            for (const char* encoding : {"shift_jis", "utf-16be"}) {
                SCOPED_TRACE(testing::Message() << color << " " << squeeze << " " << encoding);
                const std::string input = INPUT + std::string(100, '\x9b') + "\x1b[2J\xe2\x80\xae";
                WriteFile(In(), input);
                ProcessResult dump = RunProcess(PROGRAM, {"--text", "ascii", "--color", color, squeeze, "-E",
                                                          encoding, In(), Out()});
                ASSERT_EQ(dump.exitCode, 0) << dump.err;
                EXPECT_EQ(ReadFile(Out()).find_first_of(std::string("\x7f\x80\x9b\xc2\xe2", 5)), std::string::npos);
                ProcessResult back = RunProcess(PROGRAM, {"-r", Out()});
                EXPECT_EQ(back.exitCode, 0) << back.err;
                EXPECT_TRUE(back.out == input);
            }
        }
    }
}

// Names and values from the command line and the file system reach
// standard error with their controls, C1, bidi and invisible characters
// and invalid bytes escaped; what shows in the locale's character set
// stays.
TEST_F(CliProcessTest, EscapesNamesAndValuesInMessages)
{
    const std::string NAME = "x\x1b[2J\xc2\x9b\xe2\x80\xae\xe6\x97\xa5\n\x9b\\.bin";
    const std::string UTF8_SHOWN = "x\\e[2J\\xc2\\x9b\\xe2\\x80\\xae\xe6\x97\xa5\\n\\x9b\\\\.bin";
    const std::string ASCII_SHOWN = "x\\e[2J\\xc2\\x9b\\xe2\\x80\\xae\\xe6\\x97\\xa5\\n\\x9b\\\\.bin";
    const std::string dir = dir_.File("");
    struct Case {
        const char* locale;
        std::vector<std::string> args;
        std::string err;  // its first line
    } cases[] = {
        {"C.UTF-8", {dir + NAME}, "vellumet-dump: cannot open " + dir + UTF8_SHOWN + ": No such file or directory"},
        {"C", {dir + NAME}, "vellumet-dump: cannot open " + dir + ASCII_SHOWN + ": No such file or directory"},
        {"C.UTF-8", {In(), dir + "no/" + NAME},
         "vellumet-dump: cannot create " + dir + "no/" + UTF8_SHOWN + ": No such file or directory"},
        {"C.UTF-8", {"--start", NAME, In()}, "vellumet-dump: --start: '" + UTF8_SHOWN + "' is not an offset"},
        {"C.UTF-8", {"--text", "\x1b]0;title\x07"}, "vellumet-dump: --text: '\\e]0;title\\a' is not raw, utf-8, ascii or auto"},
        {"C.UTF-8", {"--\x1b[2J"}, "vellumet-dump: unknown option '--\\e[2J'"},
        {"C.UTF-8", {"a", "b", NAME}, "vellumet-dump: unexpected argument '" + UTF8_SHOWN + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << testing::PrintToString(c.args));
        std::vector<std::string> args = {std::string("LC_ALL=") + c.locale, PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult result = RunProcess("/usr/bin/env", args);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.err);
    }
}

// A dump into a file that any signal ending a program interrupts removes
// the new file it wrote beside OUTPUT, leaves OUTPUT (a file, a link to
// one, or none) as it was, says so and exits with 128 plus the signal's
// number.
TEST_F(CliProcessTest, LeavesTheOutputOfAnInterruptedDumpAsItWas)
{
    const std::string block = PatternBytes(1 << 20, 11);
    for (size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i) {
        const NamedSignal& sig = HANDLED_SIGNALS[i];
        // In turn: a new output, an existing one, a link to an existing one.
        const int kind = static_cast<int>(i % 3);
        SCOPED_TRACE(std::string(sig.name) + (kind == 0 ? ", new output" : kind == 1 ? ", existing output" : ", link"));
        unlink(Out().c_str());
        unlink(dir_.File("real.txt").c_str());
        if (kind == 1)
            WriteFile(Out(), "an older file");
        if (kind == 2) {
            WriteFile(dir_.File("real.txt"), "an older file");
            ASSERT_EQ(symlink("real.txt", Out().c_str()), 0);
        }
        const std::vector<std::string> before = ListFolder(dir_.Path());
        ProcessOptions piped;
        piped.stdinPipe = true;
        StartedProcess process = StartProcess(PROGRAM, {"-", Out()}, piped);
        ASSERT_GT(process.pid, 0);
        // The dump is under way once its first blocks are in the new file;
        // the pipe stays open, so it cannot end by itself.
        ASSERT_TRUE(WriteToProcess(process, block));
        const std::string written = kind == 2 ? "real.txt" : "out.txt";
        EXPECT_TRUE(WaitFor([&] { return FileSize(UnfinishedFileFor(dir_.Path(), written)) >= 256 * 1024; }, 60));
        ASSERT_EQ(kill(process.pid, sig.number), 0);
        ProcessResult result = FinishProcess(&process);
        EXPECT_EQ(result.exitCode, 128 + sig.number);
        EXPECT_EQ(result.err, std::string("vellumet-dump: interrupted by ") + sig.name + "; " + Out()
                                  + (kind == 0 ? " not created\n" : " is left as it was\n"));
        EXPECT_EQ(ListFolder(dir_.Path()), before);
        if (kind > 0) {
            EXPECT_EQ(ReadFile(dir_.File(written)), "an older file");
        }
    }
}

// SIGKILL, which no program can catch, leaves the new file beside the
// output, named for what it is, and the output as it was.
TEST_F(CliProcessTest, LeavesOnlyTheNewFileWhenKilled)
{
    WriteFile(Out(), "an older file");
    ProcessOptions piped;
    piped.stdinPipe = true;
    StartedProcess process = StartProcess(PROGRAM, {"-", Out()}, piped);
    ASSERT_GT(process.pid, 0);
    ASSERT_TRUE(WriteToProcess(process, PatternBytes(1 << 20, 11)));
    EXPECT_TRUE(WaitFor([&] { return FileSize(UnfinishedFileFor(dir_.Path(), "out.txt")) >= 256 * 1024; }, 60));
    ASSERT_EQ(kill(process.pid, SIGKILL), 0);
    ProcessResult result = FinishProcess(&process);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(Out()), "an older file");
    const std::string left = UnfinishedFileFor(dir_.Path(), "out.txt");
    EXPECT_NE(left, "");
    EXPECT_EQ(ListFolder(dir_.Path()).size(), 3u);  // in.bin, out.txt and the new file
}

// A signal that was ignored when the run started (nohup, a job run in the
// background) stays ignored: the dump goes on and is put in place whole.
TEST_F(CliProcessTest, KeepsSignalsIgnoredFromTheStart)
{
    const std::string block = PatternBytes(1 << 20, 11);
    ProcessOptions nohup;
    nohup.stdinPipe = true;
    nohup.ignoredSignals = {SIGHUP, SIGINT};
    StartedProcess process = StartProcess(PROGRAM, {"-", Out()}, nohup);
    ASSERT_GT(process.pid, 0);
    ASSERT_TRUE(WriteToProcess(process, block));
    EXPECT_TRUE(WaitFor([&] { return FileSize(UnfinishedFileFor(dir_.Path(), "out.txt")) >= 256 * 1024; }, 60));
    ASSERT_EQ(kill(process.pid, SIGHUP), 0);
    ASSERT_EQ(kill(process.pid, SIGINT), 0);
    ProcessResult result = FinishProcess(&process);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    WriteFile(dir_.File("block.bin"), block);
    EXPECT_TRUE(ReadFile(Out()) == RunProcess(PROGRAM, {dir_.File("block.bin")}).out);
    EXPECT_EQ(UnfinishedFileFor(dir_.Path(), "out.txt"), "");
}

// A patch interrupted while it still reads its dump has written nothing,
// and says so for every signal; the file is as it was.
TEST_F(CliProcessTest, SaysThatAPatchInterruptedBeforeWritingWroteNothing)
{
    const std::string target = dir_.File("t.bin");
    for (const NamedSignal& sig : HANDLED_SIGNALS) {
        SCOPED_TRACE(sig.name);
        WriteFile(target, INPUT);
        ProcessOptions piped;
        piped.stdinPipe = true;
        StartedProcess process = StartProcess(PROGRAM, {"-r", "--patch", "-", target}, piped);
        ASSERT_GT(process.pid, 0);
        // The file to patch is opened before the dump is read; the pipe
        // stays open, so the reading cannot end.
        ASSERT_TRUE(WriteToProcess(process, "0x00000000\t41 42\n"));
        const std::string fds = "/proc/" + std::to_string(process.pid) + "/fd";
        EXPECT_TRUE(WaitFor([&] {
            std::error_code ec;
            for (const auto& fd : std::filesystem::directory_iterator(fds, ec))
                if (std::filesystem::read_symlink(fd.path(), ec) == target)
                    return true;
            return false;
        }, 60));
        ASSERT_EQ(kill(process.pid, sig.number), 0);
        ProcessResult result = FinishProcess(&process);
        EXPECT_EQ(result.exitCode, 128 + sig.number);
        EXPECT_EQ(result.err, std::string("vellumet-dump: interrupted by ") + sig.name + "; nothing written to "
                                  + target + "\n");
        EXPECT_TRUE(ReadFile(target) == INPUT);
    }
}

// The interrupt's message, written by the signal handler, names an output
// with controls in its name escaped as every message does.
TEST_F(CliProcessTest, EscapesTheNameInTheInterruptMessage)
{
    const std::string name = "out\x1b[2J\n.txt";
    const std::string output = dir_.File(name);
    ProcessOptions piped;
    piped.stdinPipe = true;
    StartedProcess process = StartProcess(PROGRAM, {"-", output}, piped);
    ASSERT_GT(process.pid, 0);
    ASSERT_TRUE(WriteToProcess(process, PatternBytes(1 << 20, 11)));
    EXPECT_TRUE(WaitFor([&] { return FileSize(UnfinishedFileFor(dir_.Path(), name)) >= 256 * 1024; }, 60));
    ASSERT_EQ(kill(process.pid, SIGTERM), 0);
    ProcessResult result = FinishProcess(&process);
    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
    EXPECT_NE(result.err.find(dir_.File("out\\e[2J\\n.txt")), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
}

// A dump into standard output redirected to a file, interrupted, keeps
// what it wrote, which is the user's, and says that it is incomplete.
TEST_F(CliProcessTest, SaysThatAnInterruptedStandardOutputIsIncomplete)
{
    struct Case {
        int signal;
        const char* name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    const std::string block = PatternBytes(1 << 20, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessOptions redirected;
        redirected.stdinPipe = true;
        redirected.stdoutPath = Out();
        StartedProcess process = StartProcess(PROGRAM, {}, redirected);
        ASSERT_GT(process.pid, 0);
        ASSERT_TRUE(WriteToProcess(process, block));
        EXPECT_TRUE(WaitFor([&] { return FileSize(Out()) >= 256 * 1024; }, 60));
        ASSERT_EQ(kill(process.pid, c.signal), 0);
        ProcessResult result = FinishProcess(&process, redirected);
        EXPECT_EQ(result.exitCode, 128 + c.signal);
        EXPECT_EQ(result.err, std::string("vellumet-dump: interrupted by ") + c.name
                                  + "; standard output is incomplete\n");
        EXPECT_GE(FileSize(Out()), 256 * 1024);
    }
}

// With standard error a terminal, the progress line of a long dump is
// ended before the interrupt's message, which starts a line of its own.
TEST_F(CliProcessTest, EndsTheProgressLineBeforeTheInterruptMessage)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ProcessOptions onTerminal;
    onTerminal.stdinPipe = true;
    onTerminal.stdoutPath = Out();
    onTerminal.stderrPath = ptsname(master);
    StartedProcess process = StartProcess(PROGRAM, {}, onTerminal);
    ASSERT_GT(process.pid, 0);

    // Reads what the terminal holds, waiting up to timeoutMs for the first
    // bytes; false once the terminal is closed.
    std::string terminal;
    auto readTerminal = [&](int timeoutMs) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return true;
        char bytes[4096];
        ssize_t n = read(master, bytes, sizeof bytes);
        if (n <= 0)
            return false;
        terminal.append(bytes, static_cast<size_t>(n));
        return true;
    };
    // The line is drawn after a second of input flowing.
    const std::string block = PatternBytes(64 * 1024, 5);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (terminal.find("/s") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(WriteToProcess(process, block));
        readTerminal(0);
    }
    ASSERT_NE(terminal.find("/s"), std::string::npos) << "no progress line";
    ASSERT_EQ(kill(process.pid, SIGINT), 0);
    ProcessResult result = FinishProcess(&process, onTerminal);
    while (readTerminal(100) && std::chrono::steady_clock::now() < deadline) {
    }
    close(master);

    EXPECT_EQ(result.exitCode, 130);
    const std::string message = "vellumet-dump: interrupted by SIGINT; standard output is incomplete";
    size_t at = terminal.find(message);
    ASSERT_NE(at, std::string::npos) << terminal;
    ASSERT_GT(at, 0u);
    EXPECT_EQ(terminal[at - 1], '\n') << terminal;
}

// A dump into a file that fails part way (a file size limit, as `ulimit
// -f` sets it, SIGXFSZ at its default) leaves the output as it was and
// says so; a device is written where it is.
TEST_F(CliProcessTest, LeavesTheOutputOfAFailedDumpAsItWas)
{
    for (bool outputExisted : {false, true}) {
        SCOPED_TRACE(outputExisted ? "existing output" : "new output");
        if (outputExisted)
            WriteFile(Out(), "an older file");
        const std::vector<std::string> before = ListFolder(dir_.Path());
        ProcessOptions limited;
        limited.fileSizeLimit = 100000;
        ProcessResult result = RunProcess(PROGRAM, {In(), Out()}, limited);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "vellumet-dump: cannot write " + Out() + ": File too large; " + Out()
                                  + (outputExisted ? " is left as it was\n" : " not created\n"));
        EXPECT_EQ(ListFolder(dir_.Path()), before);
    }
    ProcessResult full = RunProcess(PROGRAM, {In(), "/dev/full"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "vellumet-dump: cannot write /dev/full: No space left on device\n");
}

// Standard descriptors closed when the program starts take no file: no
// message lands in a file it opens, and a dump to a closed standard output
// or from a closed standard input is refused for what it is.
TEST_F(CliProcessTest, TakesClosedStandardDescriptorsForNothing)
{
    WriteFile(dir_.File("d.txt"), "0x00000000\t41 42\nnot a line\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<int> closed;
        int exitCode;
        std::string err;
    } cases[] = {
        {"dump to a closed standard output", {"-n", "16", In()}, {1}, 1,
         "vellumet-dump: standard output is closed\n"},
        {"reverse to a closed standard output", {"-r", dir_.File("d.txt")}, {1}, 1,
         "vellumet-dump: standard output is closed\n"},
        {"dump of a closed standard input", {"-", Out()}, {0}, 1, "vellumet-dump: standard input is closed\n"},
        {"failed patch with standard error closed", {"-r", "--patch", dir_.File("d.txt"), dir_.File("t.bin")}, {2}, 1,
         ""},
        {"failed dump with standard error closed", {"/proc/self/mem", dir_.File("t.bin")}, {2}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir_.File("t.bin"), "precious");
        const std::vector<std::string> before = ListFolder(dir_.Path());
        ProcessOptions options;
        options.closedDescriptors = c.closed;
        ProcessResult result = RunProcess(PROGRAM, c.args, options);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(ListFolder(dir_.Path()), before);
        EXPECT_EQ(ReadFile(dir_.File("t.bin")), "precious");
    }
}

// The temporary copy of a dump read back from a pipe goes where TMPDIR
// says: a folder that does not exist makes the run fail before it writes.
TEST_F(CliProcessTest, KeepsTheCopyOfAPipedDumpInTmpdir)
{
    const std::string dump = RunProcess(PROGRAM, {"-n", "64", In()}).out;
    const std::string missing = dir_.File("no-such-folder");
    ProcessOptions piped;
    piped.stdinPipe = true;
    ProcessResult result = RunProcess("/usr/bin/env", {"TMPDIR=" + missing, PROGRAM, "-r", "-", Out()}, piped, dump);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "vellumet-dump: cannot keep a temporary copy of standard input: No such file or directory;"
                          " nothing written\n");
    EXPECT_FALSE(FileExists(Out()));
    ProcessResult kept = RunProcess("/usr/bin/env", {"TMPDIR=" + dir_.Path(), PROGRAM, "-r", "-", Out()}, piped, dump);
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_TRUE(ReadFile(Out()) == INPUT.substr(0, 64));
}

// A start counted from the end of a file that says it is empty but has
// bytes (the files of /proc) is refused: its end is not known.
TEST_F(CliProcessTest, RefusesAStartFromTheEndOfAFileWithoutASize)
{
    struct stat st;
    if (stat("/proc/self/maps", &st) != 0 || st.st_size != 0)
        GTEST_SKIP() << "no /proc/self/maps of size 0 here";
    ProcessResult result = RunProcess(PROGRAM, {"--start", "-16", "/proc/self/maps"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err.rfind("vellumet-dump: --start -16: /proc/self/maps says its size is 0 but has bytes, so"
                               " its end is not known; give a start from the beginning\n", 0), 0u) << result.err;
    EXPECT_EQ(result.out, "");
    // From the beginning it is read as far as it goes.
    EXPECT_EQ(RunProcess(PROGRAM, {"-n", "16", "/proc/self/maps"}).exitCode, 0);
}

// An input cut short while it is read (here while the dump waits for its
// reader on a pipe) is a failure that gives the size before and after.
TEST_F(CliProcessTest, SaysThatTheInputChangedSizeWhileItWasRead)
{
    const std::string big = PatternBytes(4 << 20, 13);
    WriteFile(In(), big);
    const std::string fifo = dir_.File("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ProcessOptions toPipe;
    toPipe.stdoutPath = fifo;
    StartedProcess process = StartProcess(PROGRAM, {In()}, toPipe);
    ASSERT_GT(process.pid, 0);
    // Once the dump is in the pipe, the input's size has been looked at;
    // the pipe holds far less than the dump, so the run waits for it.
    struct pollfd p = {reader, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 60000), 1);
    ASSERT_EQ(truncate(In().c_str(), 1000), 0);
    fcntl(reader, F_SETFL, 0);
    char buffer[65536];
    while (read(reader, buffer, sizeof buffer) > 0) {
    }
    close(reader);
    ProcessResult result = FinishProcess(&process, toPipe);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "vellumet-dump: " + In() + " changed size while it was read (4194304 bytes, then 1000)\n");
}

// The program with the portable code forced (VELLUMET_PORTABLE=1) writes
// and reads back the bytes it does with the vector code this processor
// runs, in every view that has vector code: the exact and the coloured
// lines, the UTF-16 and the other renderings, and the way back; and "0"
// or an empty value forces nothing.
TEST_F(CliProcessTest, PortableCodeWritesTheSameBytes)
{
    const std::string random = RandomBytes(300000, 3);
    WriteFile(In(), random);
    WriteFile(dir_.File("dump.txt"), DumpByName({}));
    const std::vector<std::string> views[] = {
        {},
        {"--color", "always"},
        {"--text", "utf-8"},
        {"--text", "utf-8", "--color", "always"},
        {"--encoding", "utf-8", "--text", "utf-8"},
        {"--encoding", "utf-16le", "--text", "utf-8"},
        {"--encoding", "utf-16be", "--text", "utf-8", "--color", "always"},
        {"--reverse", dir_.File("dump.txt")},
    };
    for (const auto& view : views) {
        std::vector<std::string> args = view;
        if (view.empty() || view[0] != "--reverse")
            args.push_back(In());
        auto run = [&](std::vector<std::string> environment) {
            environment.push_back(PROGRAM);
            environment.insert(environment.end(), args.begin(), args.end());
            ProcessResult result = RunProcess("/usr/bin/env", environment);
            EXPECT_EQ(result.exitCode, 0) << result.err;
            return result.out;
        };
        SCOPED_TRACE(testing::PrintToString(view));
        const std::string vector = run({"-u", "VELLUMET_PORTABLE"});
        if (args[0] == "--reverse")
            EXPECT_TRUE(vector == random) << "the dump read back is not the input";
        else
            EXPECT_FALSE(vector.empty());
        EXPECT_TRUE(run({"VELLUMET_PORTABLE=1"}) == vector) << "the portable code writes other bytes";
        EXPECT_TRUE(run({"VELLUMET_PORTABLE=0"}) == vector);
    }
}

} // namespace
