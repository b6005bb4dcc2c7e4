// vellumet-dump --reverse as a whole process: through pipes and files, the
// exact message for each malformed dump with its output left untouched,
// the dump refused as its own output, and a patch that fails part way.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dump/dump.h"
#include "fault_support.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string PROGRAM = VELLUMET_DUMP_PATH;

// Runs a shell script with $0 the program and $1... the given words.
ProcessResult Shell(const std::string& script, const std::vector<std::string>& words = {},
                    const std::string& workingDirectory = "")
{
    std::vector<std::string> args = {"-c", script, PROGRAM};
    args.insert(args.end(), words.begin(), words.end());
    ProcessOptions options;
    options.workingDirectory = workingDirectory;
    return RunProcess("/bin/sh", args, options);
}

class CliReverseTest : public testing::Test {
protected:
    void SetUp() override { chmod(dir_.Path().c_str(), 0755); }
    std::string File(const std::string& name) const { return dir_.File(name); }
    TempDir dir_;
};

// Random ranges of random inputs, dumped and reversed through pipes and
// files in every combination, give back the bytes of the range.
TEST_F(CliReverseTest, RoundTripsThroughPipesAndFiles)
{
    const std::string in = File("in.bin");
    const std::string out = File("out.bin");
    const std::vector<std::string> scripts = {
        "\"$0\" --start \"$2\" --end \"$3\" \"$1\" | \"$0\" -r - \"$4\"",
        "\"$0\" --start \"$2\" --end \"$3\" \"$1\" | \"$0\" --reverse - > \"$4\"",
        "\"$0\" --start \"$2\" --end \"$3\" \"$1\" \"$4.txt\" && \"$0\" -r \"$4.txt\" - | cat > \"$4\"",
        "\"$0\" --start \"$2\" --end \"$3\" \"$1\" \"$4.txt\" && \"$0\" -r - \"$4\" < \"$4.txt\"",
    };
    std::mt19937 random(3);
    for (int i = 0; i < 24; ++i) {
        size_t size = random() % (i % 2 ? 300000 : 100);
        std::string input(size, '\0');
        for (char& b : input)
            b = static_cast<char>(random());
        uint32_t start = static_cast<uint32_t>(random() % (size + 20));
        uint32_t end = start + static_cast<uint32_t>(random() % (size + 20));
        WriteFile(in, input);
        const std::string& script = scripts[i % scripts.size()];
        SCOPED_TRACE(testing::Message() << script << ": " << size << " bytes, start " << start << ", end " << end);
        ProcessResult result = Shell(script, {in, std::to_string(start), std::to_string(end), out});
        EXPECT_EQ(result.exitCode, 0);
        uint64_t from = start & ~uint32_t(15);
        uint64_t to = std::min<uint64_t>((uint64_t(end) + 15) & ~uint64_t(15), size);
        // An empty dump says why; nothing else is said.
        if (from < to) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(result.err.rfind("vellumet-dump: nothing to dump: ", 0), 0u) << result.err;
        }
        ASSERT_TRUE(ReadFile(out) == (from < to ? input.substr(from, to - from) : "")) << ReadFile(out).size();
    }
}

// Squeezed dumps, with a display offset or not, of inputs with runs of
// repeated lines at the start, inside and at the end, read back into a file
// or a pipe, from a terminal copy, and patched into a file that differs.
TEST_F(CliReverseTest, RoundTripsSqueezedDumps)
{
    std::string input(5000, '\0');
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i)
        input += static_cast<char>(random());
    input += std::string(70000, 'x') + "tail" + std::string(4000, '\0');
    WriteFile(File("in.bin"), input);
    std::string other = input;
    for (char& b : other)
        b = static_cast<char>(~b);
    const std::string OFFSET = "--display-offset=0x123456789A0";
    for (const std::string& script : std::vector<std::string>{
             "\"$0\" -s \"$1\" | \"$0\" -r - \"$2\"",
             "\"$0\" -s \"$1\" | expand | \"$0\" -r - > \"$2\"",
             "\"$0\" -s " + OFFSET + " \"$1\" \"$2.txt\" && \"$0\" -r " + OFFSET + " \"$2.txt\" \"$2\"",
             "\"$0\" -s --text utf-8 " + OFFSET + " \"$1\" | \"$0\" -r " + OFFSET + " --patch - \"$2\"",
         }) {
        SCOPED_TRACE(script);
        WriteFile(File("out.bin"), other);
        ProcessResult result = Shell(script, {File("in.bin"), File("out.bin")});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(ReadFile(File("out.bin")) == input);
    }
}

// A dump whose text column is in UTF-8, as a UTF-8 terminal gets it, and
// one whose TABs a terminal turned into spaces, read back through a pipe
// give the input's bytes, characters cut by the line end included.
TEST_F(CliReverseTest, ReadsUtf8DumpsAndTerminalCopies)
{
    std::string input = std::string(15, 'A') + "\x87\x40 text \x93\xFA\x96\x7B AB CD \x82";
    std::mt19937 random(932);
    while (input.size() < 70000)
        input += static_cast<char>(random());
    WriteFile(File("in.bin"), input);
    for (const char* script : {"\"$0\" --text utf-8 \"$1\" | \"$0\" -r - \"$2\"",
                               "\"$0\" --text utf-8 \"$1\" | expand | \"$0\" -r - \"$2\"",
                               "\"$0\" \"$1\" | expand -t 4 | \"$0\" -r - \"$2\""}) {
        SCOPED_TRACE(script);
        ProcessResult result = Shell(script, {File("in.bin"), File("out.bin")});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(ReadFile(File("out.bin")) == input);
    }
}

// A dump on standard input that is a file read from part way: both
// readings start where the file stood, not at its beginning.
TEST_F(CliReverseTest, ReadsStandardInputFromWhereItStands)
{
    const std::string input = PatternBytes(200);
    WriteFile(File("in.bin"), input);
    ASSERT_EQ(RunProcess(PROGRAM, {File("in.bin"), File("d.txt")}).exitCode, 0);
    ProcessResult result = Shell("{ dd bs=154 count=1 of=/dev/null 2>/dev/null; exec \"$0\" -r - \"$2\"; } < \"$1\"",
                                 {File("d.txt"), File("out.bin")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(ReadFile(File("out.bin")) == input.substr(16));
}

// The patching loop of the README through one pipe: dump a range of a
// file, change a byte with an editor, patch the file from the pipe. The
// patch reads the whole dump before it writes, so the file being dumped
// and patched at once comes out with exactly that byte changed.
TEST_F(CliReverseTest, PatchesAFileFromItsOwnEditedDump)
{
    const std::string target = File("game.dat");
    std::string bytes = PatternBytes(5000);
    WriteFile(target, bytes);
    ProcessResult result = Shell("\"$0\" --start 0x100 --end 0x200 \"$1\""
                                 " | sed 's/^\\(0x00000110\t\\)../\\1ab/'"
                                 " | \"$0\" --reverse --patch - \"$1\"",
                                 {target});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    bytes[0x110] = static_cast<char>(0xAB);
    EXPECT_TRUE(ReadFile(target) == bytes);
}

// Each malformed dump is reported with its own message and exit code 1,
// whether it comes from a file or a pipe; the output, new or existing,
// patched or not, is exactly as it was.
TEST_F(CliReverseTest, MalformedDumpsChangeNothing)
{
    const std::string good = "0x00000000\t41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\tABCDEFGHIJKLMNOP\r\n";
    std::string many = DUMP_HEADER;
    for (int i = 1; i < 3000; ++i) {
        char line[DUMP_LINE_MAX];
        const unsigned char bytes[DUMP_LINE_BYTES] = {};
        many.append(line, WriteDumpLine(line, bytes, DUMP_LINE_BYTES, static_cast<uint32_t>(16 * i)));
    }
    struct Case {
        const char* name;
        std::string dump;
        std::string message;  // after "vellumet-dump: DUMP: ", before "; nothing written"
    } cases[] = {
        {"address", "0x0000000g\t41" + std::string(45, ' ') + "\tA\r\n",
         "line 1, column 10: expected a hex digit of the address, found 'g'"},
        {"hex column", good.substr(0, 20) + "x" + good.substr(21),
         "line 1, column 21: expected a hex digit or a space, found 'x'"},
        {"missing TAB", good.substr(0, 58) + " " + good.substr(59),
         "line 1, column 59: expected a TAB after the hex column, found a space"},
        {"spaces for a TAB in a dump with TABs", good + "0x00000010 " + good.substr(11),
         "line 2, column 11: expected a TAB after the address, found a space"},
        {"spaces for the TABs, bytes spaced apart", "0x00000000      41  42" + std::string(41, ' ') + " AB\r\n",
         "line 1, column 21: expected a space padding the hex column to 47 characters, found '4'"},
        {"order, after many good lines", many + good,
         "line 3001, column 3: expected an address of at least 0x0000BB80, after the line before, found '0'"},
        {"last line cut", many + good.substr(0, 30),
         "line 3001, column 31: expected the second hex digit of a byte, found the end of the file"},
        {"last line cut, no line end", many.substr(0, many.size() - 30),
         "line 3000, column 48: expected a hex digit or a space, found the end of the file"},
        {"blanks before a line", many + "  " + good,
         "line 3001, column 1: expected \"0x\" starting an address, found a space"},
        {"'*' with no line before it", "*\r\n" + good,
         "line 1, column 1: expected a line of 16 bytes before '*', which it repeats, found '*'"},
        {"'*' with no line after it", many + "*\r\n",
         "line 3002, column 1: expected a line after '*' where its run ends, found the end of the file"},
    };
    const std::string dump = File("bad.txt");
    const std::string existing = File("existing.bin");
    const std::string missing = File("missing.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dump, c.dump);
        struct Run {
            std::string script;
            std::string output;
            std::string dumpName;
        } runs[] = {
            {"exec \"$0\" -r \"$1\" \"$2\"", missing, dump},
            {"exec \"$0\" -r \"$1\" \"$2\"", existing, dump},
            {"exec \"$0\" -r --patch --grow \"$1\" \"$2\"", existing, dump},
            {"cat \"$1\" | \"$0\" -r - \"$2\"", missing, "standard input"},
            {"cat \"$1\" | \"$0\" -r --patch --grow - \"$2\"", existing, "standard input"},
        };
        for (const Run& run : runs) {
            SCOPED_TRACE(run.script + " " + run.output);
            WriteFile(existing, "existing bytes");
            struct stat before;
            ASSERT_EQ(stat(existing.c_str(), &before), 0);
            ProcessResult result = Shell(run.script, {dump, run.output});
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, "vellumet-dump: " + run.dumpName + ": " + c.message + "; nothing written\n");
            EXPECT_FALSE(FileExists(missing));
            struct stat after;
            ASSERT_EQ(stat(existing.c_str(), &after), 0);
            EXPECT_EQ(ReadFile(existing), "existing bytes");
            EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
    }
}

// The dump is never its own output, by whatever name, and the refusal
// comes before a byte of it is changed.
TEST_F(CliReverseTest, RefusesTheDumpAsItsOutput)
{
    const std::string text = std::string(DUMP_HEADER) + "0x00000000\t41" + std::string(45, ' ') + "\tA\r\n";
    WriteFile(File("d.txt"), text);
    fs::create_directory(File("sub"));
    fs::create_symlink("d.txt", File("soft"));
    fs::create_hard_link(File("d.txt"), File("hard"));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-r", "d.txt", "d.txt"}, "d.txt: is the dump file d.txt"},
        {{"-r", "d.txt", "./d.txt"}, "./d.txt: is the dump file d.txt"},
        {{"-r", "d.txt", "sub/../d.txt"}, "sub/../d.txt: is the dump file d.txt"},
        {{"-r", "d.txt", "soft"}, "soft: is the dump file d.txt"},
        {{"-r", "d.txt", "hard"}, "hard: is the dump file d.txt"},
        {{"-r", "--patch", "d.txt", "hard"}, "hard: is the dump file d.txt"},
        {{"-r", "--patch", "--grow", "soft", "d.txt"}, "d.txt: is the dump file soft"},
        {{"-r", "-", "hard"}, "hard: is the dump file standard input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string script = "exec \"$0\"";
        for (size_t i = 0; i < c.args.size(); ++i)
            script += " \"$" + std::to_string(i + 1) + "\"";
        ProcessResult result = Shell(script + " < d.txt", c.args, dir_.Path());
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "vellumet-dump: " + c.message + "; nothing written\n");
        EXPECT_EQ(ReadFile(File("d.txt")), text);
    }
    // Names that differ in case alone are two files here, not the dump.
    ProcessResult otherCase = Shell("exec \"$0\" -r d.txt D.TXT", {}, dir_.Path());
    EXPECT_EQ(otherCase.exitCode, 0);
    EXPECT_EQ(otherCase.err, "");
    EXPECT_TRUE(FileExists(File("D.TXT")));
    EXPECT_EQ(ReadFile(File("d.txt")), text);
    ProcessResult appended = Shell("exec \"$0\" -r d.txt >> d.txt", {}, dir_.Path());
    EXPECT_EQ(appended.exitCode, 1);
    EXPECT_EQ(appended.err, "vellumet-dump: standard output: is the dump file d.txt; nothing written\n");
    EXPECT_EQ(ReadFile(File("d.txt")), text);
}

// Messages for what is not an error of the dump's shape: a line past the
// end of the file to patch, a gap, a file to patch that does not exist.
TEST_F(CliReverseTest, ReportsPastEndGapsAndMissingFiles)
{
    const std::string dump = File("d.txt");
    const std::string target = File("t.bin");
    WriteFile(dump, "0x00000010\t41" + std::string(45, ' ') + "\tA\n"
                        + "0x00000040\t42" + std::string(45, ' ') + "\tB\n");
    WriteFile(target, std::string(0x30, 'x'));

    ProcessResult past = RunProcess(PROGRAM, {"-r", "--patch", dump, target});
    EXPECT_EQ(past.exitCode, 1);
    EXPECT_EQ(past.err, "vellumet-dump: " + dump + ": line 2: bytes 0x00000040 to 0x00000040 lie past the end of "
                            + target + " (48 bytes); --grow lets them extend it; nothing written\n");
    EXPECT_EQ(ReadFile(target), std::string(0x30, 'x'));

    ProcessResult gap = RunProcess(PROGRAM, {"-r", dump, File("new.bin")});
    EXPECT_EQ(gap.exitCode, 0);
    EXPECT_EQ(gap.err, "vellumet-dump: " + dump + ": line 2: warning: 47 bytes missing before this line, written as zeros\n");
    EXPECT_EQ(ReadFile(File("new.bin")), "A" + std::string(47, '\0') + "B");

    ProcessResult grown = RunProcess(PROGRAM, {"-r", "--patch", "--grow", dump, target});
    EXPECT_EQ(grown.exitCode, 0);
    EXPECT_EQ(grown.err, "");
    EXPECT_EQ(ReadFile(target), std::string(0x10, 'x') + "A" + std::string(0x1F, 'x') + std::string(0x10, '\0') + "B");

    // A run of a squeezed dump that reaches past the end is named whole,
    // at its '*'.
    const std::string squeezed = File("squeezed.txt");
    WriteFile(squeezed, std::string(DUMP_HEADER) + "0x00000000\t41" + std::string(45, ' ') + "\tA\r\n"
                            + "0x00000010\t00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\t................\r\n"
                            + "*\r\n0x00000400\r\n");
    WriteFile(target, std::string(0x30, 'x'));
    ProcessResult pastRun = RunProcess(PROGRAM, {"-r", "--patch", squeezed, target});
    EXPECT_EQ(pastRun.exitCode, 1);
    EXPECT_EQ(pastRun.err, "vellumet-dump: " + squeezed + ": line 4: bytes 0x00000020 to 0x000003FF lie past the end of "
                               + target + " (48 bytes); --grow lets them extend it; nothing written\n");
    EXPECT_EQ(ReadFile(target), std::string(0x30, 'x'));

    ProcessResult missing = RunProcess(PROGRAM, {"-r", "--patch", dump, File("none.bin")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "vellumet-dump: cannot open " + File("none.bin") + ": No such file or directory; nothing written\n");
    EXPECT_FALSE(FileExists(File("none.bin")));
}

// A patch that would grow its file past the file size limit is refused
// before a byte changes, whole lines or a squeezed run alike: here the file
// may not grow past 1 MiB, and the patch reaches to 2 MiB. (A write that
// fails part way, as on a disk another program fills, is the reverse job's
// test: its hooks can set the limit once the job writes.)
TEST_F(CliReverseTest, RefusesAPatchPastTheFileSizeLimit)
{
    const std::string input = std::string(16, 'A') + PatternBytes((2 << 20) - 16);
    WriteFile(File("in.bin"), input);
    for (bool squeezed : {false, true}) {
        SCOPED_TRACE(squeezed ? "squeezed" : "every line");
        ASSERT_EQ(RunProcess(PROGRAM, {squeezed ? "--squeeze" : "--no-squeeze", File("in.bin"), File("d.txt")}).exitCode,
                  0);
        WriteFile(File("t.bin"), std::string(512 << 10, 'x'));
        ProcessResult result = RunProcess("/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 1024; exec \"$0\" -r --patch --grow \"$1\" \"$2\"",
                                                         PROGRAM, File("d.txt"), File("t.bin")});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "vellumet-dump: " + File("d.txt") + ": " + File("t.bin") + " would be 2097152 bytes, more"
                              " than this process's file size limit of 1048576 bytes; nothing written\n");
        EXPECT_TRUE(ReadFile(File("t.bin")) == std::string(512 << 10, 'x'));
    }
}

// The way back into OUTPUT, interrupted by any signal that ends a program
// while it writes, removes the new file it wrote beside OUTPUT, leaves
// OUTPUT (a file, a link to one, or none) as it was, says so and exits with
// 128 plus the signal's number. Its standard error is a pipe the test
// reads only after the signal: the warnings of the dump's gaps fill it, so
// the run cannot end before the signal comes, however fast it is.
TEST_F(CliReverseTest, LeavesTheOutputOfAnInterruptedRunAsItWas)
{
    std::string text;
    char line[DUMP_LINE_MAX];
    const unsigned char bytes[DUMP_LINE_BYTES] = {1, 2, 3, 4};
    for (uint32_t i = 0; i < 200000; ++i)  // a gap after every 100 lines
        text.append(line, WriteDumpLine(line, bytes, DUMP_LINE_BYTES, 16 * (i + i / 100)));
    WriteFile(File("d.txt"), text);
    const std::string out = File("out.bin");
    for (size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i) {
        const NamedSignal& sig = HANDLED_SIGNALS[i];
        // In turn: a new output, an existing one, a link to an existing one.
        const int kind = static_cast<int>(i % 3);
        SCOPED_TRACE(std::string(sig.name) + (kind == 0 ? ", new output" : kind == 1 ? ", existing output" : ", link"));
        unlink(out.c_str());
        unlink(File("real.bin").c_str());
        if (kind == 1)
            WriteFile(out, "an older file");
        if (kind == 2) {
            WriteFile(File("real.bin"), "an older file");
            ASSERT_EQ(symlink("real.bin", out.c_str()), 0);
        }
        const std::string fifo = File("stderr");
        unlink(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        int errors = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(errors, 0);
        const std::vector<std::string> before = ListFolder(dir_.Path());
        StartedProcess process = StartProcess("/bin/sh", {"-c", "exec \"$0\" -r \"$1\" \"$2\" 2>\"$3\"", PROGRAM,
                                                          File("d.txt"), out, fifo});
        ASSERT_GT(process.pid, 0);
        const std::string written = kind == 2 ? "real.bin" : "out.bin";
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        struct stat st;
        std::string unfinished;
        while ((unfinished = UnfinishedFileFor(dir_.Path(), written)).empty() || stat(unfinished.c_str(), &st) != 0
               || st.st_size < 128 * 1024) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no new file beside the output";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(kill(process.pid, sig.number), 0);
        // Everything it writes to standard error, up to its end.
        fcntl(errors, F_SETFL, 0);
        std::string err;
        char buffer[65536];
        for (ssize_t n; (n = read(errors, buffer, sizeof buffer)) > 0;)
            err.append(buffer, static_cast<size_t>(n));
        close(errors);
        ProcessResult result = FinishProcess(&process);
        EXPECT_EQ(result.exitCode, 128 + sig.number);
        const std::string message = std::string("vellumet-dump: interrupted by ") + sig.name + "; " + out
                                    + (kind == 0 ? " not created\n" : " is left as it was\n");
        ASSERT_GE(err.size(), message.size());
        EXPECT_EQ(err.substr(err.size() - message.size()), message);
        EXPECT_NE(err.find("warning: 16 bytes missing before this line"), std::string::npos);
        EXPECT_EQ(ListFolder(dir_.Path()), before);
        if (kind > 0) {
            EXPECT_EQ(ReadFile(File(written)), "an older file");
        }
    }
}

// A run whose result passes the file size limit creates nothing and
// leaves an existing OUTPUT as it was: here a limit of 64 KiB, and a dump
// of 100000 bytes.
TEST_F(CliReverseTest, RefusesARunPastTheFileSizeLimit)
{
    WriteFile(File("in.bin"), PatternBytes(100000));
    ASSERT_EQ(RunProcess(PROGRAM, {File("in.bin"), File("d.txt")}).exitCode, 0);
    for (bool outputExisted : {false, true}) {
        SCOPED_TRACE(outputExisted ? "existing output" : "new output");
        if (outputExisted)
            WriteFile(File("b.bin"), "an older file");
        const std::vector<std::string> before = ListFolder(dir_.Path());
        ProcessOptions limited;
        limited.fileSizeLimit = 65536;
        ProcessResult result = RunProcess(PROGRAM, {"-r", File("d.txt"), File("b.bin")}, limited);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "vellumet-dump: " + File("d.txt") + ": " + File("b.bin") + " would be 100000 bytes, more"
                              " than this process's file size limit of 65536 bytes; nothing written\n");
        EXPECT_EQ(ListFolder(dir_.Path()), before);
        if (outputExisted) {
            EXPECT_EQ(ReadFile(File("b.bin")), "an older file");
        }
    }
}

// A dump of two lines far apart stands for 8 EiB: refused before a byte
// is written into a pipe, a device or a file, with what it would have
// been; --no-size-limit lets it into a pipe, which the reader then closes.
// Into a file, a gap the file system can take is a hole.
TEST_F(CliReverseTest, RefusesADumpThatExpandsPastItsOutput)
{
    const std::string line = "\t41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\tABCDEFGHIJKLMNOP\r\n";
    const std::string dump = File("d.txt");
    WriteFile(dump, "0x00000000" + line + "0x7FFFFFFFFFFFFFF0" + line);
    const std::string tooMuch = "vellumet-dump: " + dump + ": its bytes would be 9223372036854775808 bytes, more"
                                " than the 68719476736 bytes written into a pipe, a terminal or a device unless"
                                " --no-size-limit is given; nothing written\n";
    struct Case {
        const char* name;
        std::string script;
        std::string out;
        std::string err;
    } cases[] = {
        {"into a pipe", "\"$0\" -r \"$1\" | wc -c", "0\n", tooMuch},
        {"into /dev/null", "exec \"$0\" -r \"$1\" /dev/null", "", tooMuch},
        {"into standard output on /dev/null", "exec \"$0\" -r \"$1\" > /dev/null", "", tooMuch},
        {"into a file", "exec \"$0\" -r \"$1\" \"$2\"", "",
         "vellumet-dump: " + dump + ": " + File("out.bin") + " would be 9223372036854775808 bytes, more than the"
         " largest file its file system holds (9223372036854775807 bytes); nothing written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult result = Shell("{ " + c.script + "; } 2>&1", {dump, File("out.bin")});
        EXPECT_EQ(result.out, c.err + c.out);
        EXPECT_FALSE(FileExists(File("out.bin")));
    }
    EXPECT_EQ(Shell("exec \"$0\" -r \"$1\" /dev/null", {dump}).exitCode, 1);
    // Let through, the gap's zeros flow until the reader has had enough;
    // what it says after that depends on whether SIGPIPE is ignored here.
    ProcessResult unlimited = Shell("\"$0\" -r --no-size-limit \"$1\" 2>\"$2\" | head -c 100000 | wc -c",
                                    {dump, File("err.txt")});
    EXPECT_EQ(unlimited.out, "100000\n");
    EXPECT_EQ(ReadFile(File("err.txt")).rfind("vellumet-dump: " + dump + ": line 2: warning: 9223372036854775776 bytes"
                                              " missing before this line, written as zeros\n", 0), 0u);

    WriteFile(dump, "0x00000000" + line + "0x1000000000" + line);
    ProcessResult holes = RunProcess(PROGRAM, {"-r", dump, File("out.bin")});
    EXPECT_EQ(holes.exitCode, 0);
    struct stat st;
    ASSERT_EQ(stat(File("out.bin").c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), (uint64_t{64} << 30) + 16);
    EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, uint64_t{1} << 20);
    unlink(File("out.bin").c_str());
}

// Dumps as people paste them: an editor's byte order mark, blank lines,
// no line end after the last line; and what a plain reverse says when it
// fails or cannot create its output.
TEST_F(CliReverseTest, ReadsPastedDumpsAndSaysWhatAReverseDid)
{
    const std::string input = PatternBytes(64);
    WriteFile(File("r40"), input);
    struct Case {
        const char* name;
        std::string script;
    } cases[] = {
        {"last line end cut off", "\"$0\" \"$1\" | head -c -1 | \"$0\" -r"},
        {"LF and CR cut off", "\"$0\" \"$1\" | head -c -2 | \"$0\" -r"},
        {"byte order mark", "{ printf '\\357\\273\\277'; \"$0\" \"$1\"; } | \"$0\" -r"},
        {"blank lines", "\"$0\" \"$1\" | sed 's/$/\\n \\t /' | \"$0\" -r"},
        {"blank lines with CR LF", "\"$0\" \"$1\" | sed 's/$/\\n\\r/' | \"$0\" -r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult result = Shell(c.script, {File("r40")});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(result.out == input);
    }

    ASSERT_EQ(RunProcess(PROGRAM, {File("r40"), File("d.txt")}).exitCode, 0);
    ProcessResult full = RunProcess(PROGRAM, {"-r", File("d.txt"), "/dev/full"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "vellumet-dump: cannot write /dev/full: No space left on device; 0 of 64 bytes written\n");
    ProcessResult folder = RunProcess(PROGRAM, {"-r", File("d.txt"), File("none/out.bin")});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_EQ(folder.err, "vellumet-dump: cannot create " + File("none/out.bin")
                              + ": No such file or directory; nothing written\n");
}

} // namespace
