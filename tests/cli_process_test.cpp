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
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dump_check.h"
#include "fault_support.h"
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

// Runs the program on a terminal with the locale of localeName; returns
// what the terminal received.
std::string RunOnTerminal(const std::vector<std::string>& args, const char* localeName)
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
        if (fd < 0 || dup2(fd, 1) < 0)
            _exit(126);
        setenv("LC_ALL", localeName, 1);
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

// The text column: UTF-8 (after a space) on a UTF-8 terminal unless sjis is
// asked for; the exact bytes (after a TAB) everywhere else, a file or a
// pipe, unless utf-8 is asked for.
TEST_F(CliProcessTest, ChoosesTheTextRendering)
{
    const std::string KANA("\x82\xA0\xB1", 3);  // あ and the half-width katakana ｱ
    WriteFile(In(), KANA);
    const std::string SJIS_COLUMN = "\t" + KANA;
    const std::string UTF8_COLUMN = " \u3042\uFF71";  // after the space of the rendered layout
    struct Case {
        std::vector<std::string> options;
        const char* locale;  // null: standard output is a file
        std::string column;
    } cases[] = {
        {{}, nullptr, SJIS_COLUMN},
        {{"--text", "auto"}, nullptr, SJIS_COLUMN},
        {{"--text", "utf-8"}, nullptr, UTF8_COLUMN},
        {{}, "C.UTF-8", UTF8_COLUMN},
        {{"--text", "sjis"}, "C.UTF-8", SJIS_COLUMN},
        {{}, "C", SJIS_COLUMN},
        {{"--text", "utf-8"}, "C", UTF8_COLUMN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.options) << (c.locale ? c.locale : " file"));
        // Without colours, which a terminal would have (color_terminal_test.sh).
        std::vector<std::string> args = {"--color", "never"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(In());
        std::string out = c.locale ? RunOnTerminal(args, c.locale) : RunProcess(PROGRAM, args).out;
        // A terminal may turn LF into CR LF; the column is before the line end.
        EXPECT_NE(out.find(c.column + "\r"), std::string::npos) << out;
    }
}

// A dump into a file that a signal interrupts leaves no file that looks
// whole: a file the run created, or one it emptied, is removed; the exit
// status is 128 plus the signal's number.
TEST_F(CliProcessTest, RemovesTheOutputOfAnInterruptedDump)
{
    struct Case {
        int signal;
        const char* name;
        bool outputExisted;
    } cases[] = {
        {SIGINT, "SIGINT", false},
        {SIGTERM, "SIGTERM", true},
        {SIGHUP, "SIGHUP", false},
    };
    const std::string block = PatternBytes(1 << 20, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.outputExisted)
            WriteFile(Out(), "an older file");
        else
            unlink(Out().c_str());
        ProcessOptions piped;
        piped.stdinPipe = true;
        StartedProcess process = StartProcess(PROGRAM, {"-", Out()}, piped);
        ASSERT_GT(process.pid, 0);
        // The dump is under way once its first blocks are in the file; the
        // pipe stays open, so it cannot end by itself.
        ASSERT_TRUE(WriteToProcess(process, block));
        EXPECT_TRUE(WaitFor([&] { return FileSize(Out()) >= 256 * 1024; }, 60));
        ASSERT_EQ(kill(process.pid, c.signal), 0);
        ProcessResult result = FinishProcess(&process);
        EXPECT_EQ(result.exitCode, 128 + c.signal);
        EXPECT_EQ(result.err, std::string("vellumet-dump: interrupted by ") + c.name + "; removed the unfinished "
                                  + Out() + "\n");
        EXPECT_FALSE(FileExists(Out()));
    }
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

// A dump into a file that fails part way removes the file and says so.
TEST_F(CliProcessTest, RemovesTheOutputOfAFailedDump)
{
    for (bool outputExisted : {false, true}) {
        SCOPED_TRACE(outputExisted ? "existing output" : "new output");
        if (outputExisted)
            WriteFile(Out(), "an older file");
        ProcessOptions limited;
        limited.fileSizeLimit = 100000;
        ProcessResult result = RunProcess(PROGRAM, {In(), Out()}, limited);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "vellumet-dump: cannot write " + Out() + ": File too large; removed the unfinished "
                                  + Out() + "\n");
        EXPECT_FALSE(FileExists(Out()));
    }
    // A device is no file to remove.
    ProcessResult full = RunProcess(PROGRAM, {In(), "/dev/full"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "vellumet-dump: cannot write /dev/full: No space left on device\n");
}

} // namespace
