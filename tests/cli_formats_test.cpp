// vellumet-dump --format plain and c as whole processes: byte for byte what
// xxd -p and xxd -i write for the same input and column count, names made
// from odd paths as xxd makes them, plain hex read back (round trips, white
// space, CR LF, errors with line and column, --patch), and the options that
// do not go with a format refused as usage errors.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "fault_support.h"
#include "memory_io.h"
#include "temp_dir.h"

namespace {

const std::string PROGRAM = VELLUMET_DUMP_PATH;

// Runs a shell script in dir with $0 the program and $1... the words; the
// C locale for every tool in it.
ProcessResult Shell(const std::string& script, const std::vector<std::string>& words, const std::string& dir,
                    const std::string& stdinBytes = "")
{
    std::vector<std::string> args = {"-c", "LC_ALL=C; export LC_ALL; " + script, PROGRAM};
    args.insert(args.end(), words.begin(), words.end());
    ProcessOptions options;
    options.workingDirectory = dir;
    options.stdinPipe = true;
    return RunProcess("/bin/sh", args, options, stdinBytes);
}

bool HaveXxd()
{
    return RunProcess("/bin/sh", {"-c", "command -v xxd"}).exitCode == 0;
}

class CliFormatsTest : public testing::Test {
protected:
    void SetUp() override { chmod(dir_.Path().c_str(), 0755); }
    std::string File(const std::string& name) const { return dir_.File(name); }
    // Our output and xxd's for the same options, on file and on standard input.
    void ExpectLikeXxd(const std::string& ours, const std::string& xxd, const std::string& path)
    {
        const struct {
            const char* ours;
            const char* xxd;
        } scripts[] = {{"\"$0\" $1 \"$3\"", "xxd $2 \"$3\""}, {"\"$0\" $1 < \"$3\"", "xxd $2 < \"$3\""}};
        for (const auto& script : scripts) {
            SCOPED_TRACE(testing::Message() << ours << " / xxd " << xxd << ": " << script.ours);
            ProcessResult a = Shell(script.ours, {ours, xxd, path}, dir_.Path());
            ProcessResult b = Shell(script.xxd, {ours, xxd, path}, dir_.Path());
            EXPECT_EQ(a.exitCode, 0) << a.err;
            EXPECT_EQ(b.exitCode, 0) << b.err;
            EXPECT_EQ(a.err, "");
            EXPECT_TRUE(a.out == b.out) << a.out.substr(0, 200) << "\n---\n" << b.out.substr(0, 200);
        }
    }
    TempDir dir_;
};

// Every size and column count that matters, in both formats, in lower and
// upper case: the bytes xxd writes.
TEST_F(CliFormatsTest, WritesWhatXxdWrites)
{
    if (!HaveXxd())
        GTEST_SKIP() << "xxd is not installed (scripts/setup installs it)";
    for (size_t size : {size_t(0), size_t(1), size_t(31), size_t(100), size_t(70001)}) {
        WriteFile(File("in.bin"), RandomBytes(size, static_cast<unsigned>(size)));
        struct Case {
            std::string ours, xxd;
        } const cases[] = {
            {"-p", "-p"}, {"--format=plain", "-p"}, {"-i", "-i"}, {"--format c --upper", "-i -u"},
            {"-p -u", "-p -u"}, {"-p -c 0", "-p -c 0"},
        };
        for (const Case& c : cases) {
            if (size == 0 && c.ours == "-p -c 0")
                continue;  // xxd writes a lone line end there; we write nothing
            SCOPED_TRACE(size);
            ExpectLikeXxd(c.ours, c.xxd, "in.bin");
        }
        for (const char* columns : {"1", "2", "15", "16", "29", "30", "31", "256"}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, " << columns << " columns");
            ExpectLikeXxd(std::string("-p -c ") + columns, std::string("-p -c ") + columns, "in.bin");
            ExpectLikeXxd(std::string("-i --columns=") + columns, std::string("-i -c ") + columns, "in.bin");
        }
    }
}

// The array's name from paths with odd characters, as xxd makes it.
TEST_F(CliFormatsTest, NamesArraysAsXxdDoes)
{
    if (!HaveXxd())
        GTEST_SKIP() << "xxd is not installed (scripts/setup installs it)";
    mkdir(File("sub.dir").c_str(), 0755);
    for (const char* path : {"plain", "a-b.c d", "9lives", "sub.dir/x.bin", "./0", "n\xc3\xa9\x01", "_x_"}) {
        WriteFile(File(path), "\x01\x02\x03");
        SCOPED_TRACE(path);
        ExpectLikeXxd("-i", "-i", path);
    }
}

// --name, and ranges, which are exact in these formats.
TEST_F(CliFormatsTest, NameAndRange)
{
    WriteFile(File("in.bin"), "ABCDEFGHIJ");
    struct Case {
        std::string options, out;
    } const cases[] = {
        {"-i --name blob", "unsigned char blob[] = {\n  0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, "
                           "0x4a\n};\nunsigned int blob_len = 10;\n"},
        {"-p --start 3 --end 5", "4445\n"},
        {"-p --start 3 -n 1", "44\n"},
        {"-p --start -2", "494a\n"},
        {"-p --start 20", ""},
        {"-i --name=e --start 20", "unsigned char e[] = {\n};\nunsigned int e_len = 0;\n"},
        {"-p -c 4 --start 1 --end 8", "42434445\n464748\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ProcessResult r = Shell("\"$0\" $1 in.bin", {c.options}, dir_.Path());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
}

// Plain hex read back: round trips through files and pipes, white space
// anywhere, CR LF, either case; into a file and patching one.
TEST_F(CliFormatsTest, ReadsPlainHexBack)
{
    const std::string bytes = RandomBytes(300001, 9);
    WriteFile(File("in.bin"), bytes);
    for (const char* script : {"\"$0\" -p in.bin | \"$0\" -r -p - out.bin", "\"$0\" -p -c 7 -u in.bin hex && "
                                                                           "\"$0\" --reverse --format plain hex > out.bin",
                               "\"$0\" -p -c 0 in.bin | \"$0\" -rp > out.bin"}) {
        SCOPED_TRACE(script);
        ProcessResult r = Shell(script, {}, dir_.Path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(ReadFile(File("out.bin")) == bytes);
    }
    struct Case {
        std::string text, bytes;
    } const cases[] = {
        {"", ""}, {"4 1\n4\n2 43", "ABC"}, {"41\r\n42\r\n", "AB"}, {"  aB\tCd\n\n", "\xab\xcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProcessResult r = Shell("\"$0\" -r -p", {}, dir_.Path(), c.text);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.bytes);
    }
    // A patch writes from the file's first byte on and leaves the rest.
    WriteFile(File("target"), "0123456789");
    ProcessResult r = Shell("\"$0\" -r -p --patch - target", {}, dir_.Path(), "4142");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(File("target")), "AB23456789");
    r = Shell("\"$0\" -r -p --patch - target", {}, dir_.Path(), std::string(22, 'a'));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(ReadFile(File("target")), "AB23456789");
    r = Shell("\"$0\" -r -p --patch --grow - target", {}, dir_.Path(), std::string(22, 'a'));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(File("target")), std::string(11, '\xaa'));
}

// Text that is not plain hex is refused with its line and column, and the
// output is left as it was.
TEST_F(CliFormatsTest, RefusesTextThatIsNotPlainHex)
{
    struct Case {
        std::string text, message;
    } const cases[] = {
        {"41 4g42", "line 1, column 5: expected a hex digit or white space, found 'g'"},
        {"41\r\n42\r\n-", "line 3, column 1: expected a hex digit or white space, found '-'"},
        {"41\n424", "line 2, column 4: expected the second hex digit of a byte, found the end of the file"},
        {"0x41", "line 1, column 2: expected a hex digit or white space, found 'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(File("out.bin"), "kept");
        ProcessResult r = Shell("\"$0\" -r -p - out.bin", {}, dir_.Path(), c.text);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "vellumet-dump: standard input: " + c.message + "; nothing written\n");
        EXPECT_EQ(ReadFile(File("out.bin")), "kept");
    }
}

// Options that do not go with the format, and bad values: status 2, the
// reason and the usage line, nothing written.
TEST_F(CliFormatsTest, RefusesOptionsTheFormatDoesNotTake)
{
    WriteFile(File("in.bin"), "AB");
    struct Case {
        std::string options, message;
    } const cases[] = {
        {"-p --text raw", "--text works with --format dump alone"},
        {"-i -E utf-8", "--encoding works with --format dump alone"},
        {"-p --color never", "--color works with --format dump alone"},
        {"-i -s", "--squeeze and --no-squeeze work with --format dump alone"},
        {"-p --no-squeeze", "--squeeze and --no-squeeze work with --format dump alone"},
        {"-p --display-offset 16", "--display-offset works with --format dump alone"},
        {"-c 8", "--columns works with --format plain or c"},
        {"--upper", "--upper works with --format plain or c"},
        {"--name x", "--name works with --format c alone"},
        {"-p --name x", "--name works with --format c alone"},
        {"-i -r", "--reverse reads --format dump or plain, not c"},
        {"-r -p -c 4", "--columns, --upper and --name do not apply to --reverse"},
        {"-i -c 0", "--columns 0 (one line) works with --format plain alone"},
        {"-p -c 65537", "-c: '65537' is not a number of bytes from 0 to 65536"},
        {"-p --columns=x", "--columns: 'x' is not a number of bytes from 0 to 65536"},
        {"--format hex", "--format: 'hex' is not dump, plain or c"},
        {"-i --name 9a", "--name: '9a' is not a C name (letters, digits, '_', not a digit first; at most 255)"},
        {"-i --name a-b", "--name: 'a-b' is not a C name (letters, digits, '_', not a digit first; at most 255)"},
        {"--format=", "--format: '' is not dump, plain or c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ProcessResult r = Shell("\"$0\" $1 in.bin", {c.options}, dir_.Path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("vellumet-dump: " + c.message + "\nUsage: vellumet-dump ", 0), 0u) << r.err;
    }
}

} // namespace
