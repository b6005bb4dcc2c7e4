// vellumet-strings as a process: its lines from files and standard input,
// several files, the offsets' radixes, names escaped, tables, the errors
// and their exit statuses; ASCII alone against strings(1) of binutils; an
// offset past 4 GiB in a sparse file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fault_support.h"
#include "memory_io.h"
#include "temp_dir.h"

namespace {

const std::string PROGRAM = VELLUMET_STRINGS_PATH;

// "これは日本語です" in Shift_JIS.
const std::string SJIS_TEXT = "\x82\xb1\x82\xea\x82\xcd\x93\xfa\x96\x7b\x8c\xea\x82\xc5\x82\xb7";

class CliStringsTest : public testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(dir_.File("a.bin"), std::string("\x01hello world\x00", 13) + SJIS_TEXT + std::string(1, '\0'));
        WriteFile(dir_.File("b.bin"), std::string("\x02\x03" "second file\n", 14));
    }
    std::string File(const std::string& name) const { return dir_.File(name); }
    TempDir dir_;
};

struct Case {
    const char* name;
    std::vector<std::string> args;  // "@NAME" is the path of file NAME
    std::string stdinBytes;         // given down a pipe when not empty
    int exitCode;
    std::string out;
    std::string err;                // what standard error holds, exactly
};

// What the program writes for files, standard input and its options, and
// what it says of the errors, with their exit statuses.
TEST_F(CliStringsTest, LinesAndErrors)
{
    const std::string a = File("a.bin");
    const std::string b = File("b.bin");
    const std::string missing = File("missing.bin");
    mkdir(File("folder").c_str(), 0755);
    WriteFile(File("bad.tbl"), "41=A\n4G=B\n");
    WriteFile(File("notes.tbl"), "@mark\n41=A\n42=B\n43=C\n44=D\n41=a\n(80)\n");
    WriteFile(File("abcd.bin"), "\x01" "ABCDx" "\x01");
    const std::string japanese = "d\tshift_jis\tこれは日本語です\n";
    const Case CASES[] = {
        {"a file", {a}, "", 0, "1\tascii\thello world\n" + japanese, ""},
        {"decimal", {"-t", "d", a}, "", 0, "1\tascii\thello world\n13\tshift_jis\tこれは日本語です\n", ""},
        {"octal", {"-t", "o", a}, "", 0, "1\tascii\thello world\n15\tshift_jis\tこれは日本語です\n", ""},
        {"ascii only", {"-e", "ascii", a}, "", 0, "1\tascii\thello world\n", ""},
        {"longer MIN", {"-n", "9", a}, "", 0, "1\tascii\thello world\n", ""},
        {"standard input", {}, "\x01stdin text\x01", 0, "1\tascii\tstdin text\n", ""},
        {"standard input as -", {"-e", "ascii", "-"}, "\x01stdin text\x01", 0, "1\tascii\tstdin text\n", ""},
        {"several files with names", {"-f", a, b}, "", 0,
         a + "\t1\tascii\thello world\n" + a + "\t" + japanese + b + "\t2\tascii\tsecond file\n", ""},
        {"several files without names", {a, b}, "", 0, "1\tascii\thello world\n" + japanese + "2\tascii\tsecond file\n", ""},
        {"one file, no name", {"-f", b}, "", 0, "2\tascii\tsecond file\n", ""},
        {"a missing file among others", {a, missing, b}, "", 1,
         "1\tascii\thello world\n" + japanese + "2\tascii\tsecond file\n",
         "vellumet-strings: cannot open " + missing + ": No such file or directory\n"},
        {"a folder", {File("folder")}, "", 1, "", "vellumet-strings: cannot open " + File("folder") + ": Is a directory\n"},
        {"an unknown encoding", {"-e", "ascii,latin1", a}, "", 2, "",
         "vellumet-strings: --encoding: 'latin1' is not ascii, shift_jis, euc-jp, utf-8, utf-16le, utf-16be or table\n"
         "Try 'vellumet-strings --help' for more information.\n"},
        {"MIN of 0", {"-n", "0", a}, "", 2, "",
         "vellumet-strings: -n: '0' is not a number of characters above 0\n"
         "Try 'vellumet-strings --help' for more information.\n"},
        {"a radix that would clear the screen", {"-t", "\x1b[2J", a}, "", 2, "",
         "vellumet-strings: -t: '\\e[2J' is not x, d or o\n"
         "Try 'vellumet-strings --help' for more information.\n"},
        {"a bad table", {"--table", File("bad.tbl"), a}, "", 2, "",
         "vellumet-strings: " + File("bad.tbl") + ":2:2: not a hex digit\n"},
        {"a missing table", {"--table", missing, a}, "", 1, "",
         "vellumet-strings: cannot read the table " + missing + ": No such file or directory\n"},
        {"table without --table", {"-e", "table", a}, "", 2, "",
         "vellumet-strings: --encoding table needs --table FILE\n"
         "Try 'vellumet-strings --help' for more information.\n"},
        {"a table's notes and runs", {"--table", File("notes.tbl"), "-e", "table", File("abcd.bin")}, "", 0,
         "1\ttable\taBCD\n",
         "vellumet-strings: " + File("notes.tbl") + ": bookmarks (line 1) are not used; skipped\n"
         "vellumet-strings: " + File("notes.tbl") + ": table ids and switches (line 7) are not used; skipped\n"
         "vellumet-strings: " + File("notes.tbl") + ": line 6 defines the bytes of line 2 again; line 6 is used\n"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        ProcessOptions options;
        options.stdinPipe = true;
        const ProcessResult result = RunProcess(PROGRAM, c.args, options, c.stdinBytes);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

// Names that hold what a terminal would act on are escaped, in the lines
// and in the messages.
TEST_F(CliStringsTest, EscapesNames)
{
    const std::string odd = File("odd\x1b[31m\\name.bin");
    const std::string shown = File("odd\\e[31m\\\\name.bin");
    WriteFile(odd, "\x01text here\x01");
    ProcessResult result = RunProcess(PROGRAM, {"-f", odd, File("b.bin")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, shown + "\t1\tascii\ttext here\n" + File("b.bin") + "\t2\tascii\tsecond file\n");
    const std::string gone = File("gone\x07.bin");
    result = RunProcess(PROGRAM, {gone});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "vellumet-strings: cannot open " + File("gone\\a.bin") + ": No such file or directory\n");
}

// A name beyond ASCII in a message is shown as the user's locale reads it;
// in the lines, whose text is UTF-8, as UTF-8 whatever the locale.
TEST_F(CliStringsTest, NamesInTheLocalesCharacterSet)
{
    const std::string name = File("\xe5\x90\x8d\x9b.bin");  // "名", then a byte no UTF-8 has alone
    WriteFile(name, "\x01text here\x01");
    const std::string line = File("\xe5\x90\x8d\\x9b.bin") + "\t1\tascii\ttext here\n";
    const struct {
        const char* locale;
        std::string shown;  // the name in the message
    } CASES[] = {
        {"C.UTF-8", File("\xe5\x90\x8d\\x9b.bin")},
        {"C", File("\\xe5\\x90\\x8d\\x9b.bin")},
    };
    const char* saved = getenv("LC_ALL");
    const std::string before = saved ? saved : "";
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.locale);
        setenv("LC_ALL", c.locale, 1);
        ProcessResult result = RunProcess(PROGRAM, {"-f", name, File("b.bin")});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, line + File("b.bin") + "\t2\tascii\tsecond file\n");
        result = RunProcess(PROGRAM, {name + ".gone"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "vellumet-strings: cannot open " + c.shown + ".gone: No such file or directory\n");
    }
    if (saved)
        setenv("LC_ALL", before.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

// The path of a program on PATH, or "".
std::string Which(const std::string& name)
{
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const std::string path = std::string(folder) + "/" + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return "";
}

// strings -t x writes "%7x TEXT": the lines as "OFFSET\tascii\tTEXT".
std::string FromStrings(const std::string& out)
{
    std::string lines;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        const size_t digits = line.find_first_not_of(' ');
        const size_t space = line.find(' ', digits);
        lines += line.substr(digits, space - digits) + "\tascii\t" + line.substr(space + 1) + "\n";
    }
    return lines;
}

// With -e ascii the runs, offsets and texts are those of strings -a.
TEST_F(CliStringsTest, AsciiIsStrings)
{
    const std::string strings = Which("strings");
    if (strings.empty())
        GTEST_SKIP() << "strings of binutils is not installed: nothing to compare with";
    WriteFile(File("random.bin"), RandomBytes(3 << 20, 17));
    std::vector<std::string> inputs = {File("random.bin")};
    const std::string ls = Which("ls");
    if (!ls.empty())
        inputs.push_back(ls);
    for (const std::string& input : inputs) {
        for (const char* minimum : {"1", "4", "10"}) {
            SCOPED_TRACE(input + " -n " + minimum);
            const ProcessResult theirs = RunProcess(strings, {"-a", "-n", minimum, "-t", "x", input});
            ASSERT_EQ(theirs.exitCode, 0);
            const ProcessResult ours = RunProcess(PROGRAM, {"-e", "ascii", "-n", minimum, "-t", "x", input});
            ASSERT_EQ(ours.exitCode, 0);
            EXPECT_TRUE(ours.out == FromStrings(theirs.out)) << "the outputs differ";
        }
    }
}

// An offset past 4 GiB in a sparse file.
TEST_F(CliStringsTest, OffsetPastFourGiB)
{
    const std::string sparse = File("sparse.bin");
    const int fd = open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string text = "far " + SJIS_TEXT;
    const off_t at = (off_t(1) << 32) + 5;
    const bool written = pwrite(fd, text.data(), text.size(), at) == static_cast<ssize_t>(text.size());
    close(fd);
    ASSERT_TRUE(written);
    const ProcessResult result = RunProcess(PROGRAM, {sparse});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "100000005\tshift_jis\tfar これは日本語です\n");
}

} // namespace
