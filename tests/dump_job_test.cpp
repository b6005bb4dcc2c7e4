// The dump job: the dialog's request, the flush and close of the output,
// the same-file refusal under every name, files it cannot open, read or
// write, permissions, pipes, paths that fill the buffers, an input that
// changes while it is read and awkward names. In every case on real files
// the input's bytes stay as they were and nothing is left behind where
// nothing was to be written. The tests that need POSIX (links, devices,
// permissions, pipes) are left out of the Windows builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dialog/dialog_param.h"
#include "dump/files/dump_files.h"
#include "dump/job/dump_job.h"
#include "memory_io.h"
#include "sjis_model.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "dump_check.h"
#include "fault_support.h"
#endif

namespace fs = std::filesystem;

namespace {

const std::string INPUT_BYTES("Hello\x00\x0A\x93\xFA\x96\x7B\xB1\x81\x7F\x20\x88" "ABC\x00", 20);

DIALOGPARAM Request(const std::string& input, const std::string& output, uint32_t end = 0xFFFFFFFF)
{
    DIALOGPARAM param;
    InitDialogParam(&param);
    snprintf(param.inputPath, sizeof param.inputPath, "%s", input.c_str());
    snprintf(param.outputPath, sizeof param.outputPath, "%s", output.c_str());
    param.endAddress = end;
    return param;
}

// The job as the Windows program runs it after OK.
DumpResult RunDialogDump(const DIALOGPARAM& param, const DumpHooks* hooks = nullptr)
{
    return RunExactDumpJob(DialogDumpRequest(param), hooks).result;
}

// A folder with an input file; the tests run with their working directory
// there, so that relative spellings can be tried.
class DumpJobTest : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = fs::current_path();
        fs::current_path(dir_.Path());
#ifndef _WIN32
        chmod(dir_.Path().c_str(), 0755);
#endif
        WriteFile(In(), INPUT);
        inputHash_ = HashFile(In());
    }
    void TearDown() override
    {
        fs::current_path(saved_);
        EXPECT_EQ(HashFile(In()), inputHash_) << "the input was changed";
    }

    std::string In() const { return dir_.File("in.bin"); }

    const std::string INPUT = PatternBytes(1000);
    TempDir dir_;
    fs::path saved_;
    uint64_t inputHash_ = 0;
};

TEST(DialogParamTest, NewRequestHasTheDefaults)
{
    DIALOGPARAM param;
    memset(&param, 0x55, sizeof param);
    InitDialogParam(&param);
    EXPECT_EQ(param.startAddress, 0);
    EXPECT_EQ(param.endAddress, 0x7FFFu);
    EXPECT_STREQ(param.inputPath, "");
    EXPECT_STREQ(param.outputPath, "");
}

// The dialog's start and end become a range of whole lines: from the
// start's line to the end of the last line whose address is below the end.
TEST(DialogParamTest, RequestsWholeLines)
{
    struct Case {
        int32_t start;
        uint32_t end;
        uint64_t requestStart, requestEnd;
    } cases[] = {
        {0, SPIN_MAXIMUM, 0, 0x8000},
        {0x25, 0x21, 0x25, 0x30},
        {0x25, 0x20, 0x25, 0x20},
        {0, 0xFFFFFFFF, 0, uint64_t(1) << 32},
        {-16, 0x7FFF, 0xFFFFFFF0, 0x8000},
    };
    for (const Case& c : cases) {
        DIALOGPARAM param = Request("in", "out", c.end);
        param.startAddress = c.start;
        DumpRequest request = DialogDumpRequest(param);
        EXPECT_EQ(request.start, c.requestStart);
        EXPECT_EQ(request.end, c.requestEnd);
        EXPECT_STREQ(request.input.path, "in");
        EXPECT_STREQ(request.output.path, "out");
        EXPECT_EQ(request.view.text, DUMP_TEXT_SJIS);
        EXPECT_EQ(request.mode, DUMP_OUTPUT_REPLACE);
    }
}

// Two paths name one file by their text alone when they are the same
// bytes; on Windows, whose names ignore case, when they differ only in the
// case of ASCII letters, second bytes of pairs included.
TEST(IsSamePathTextTest, FoldsAsciiLettersOnlyOnWindows)
{
#ifdef _WIN32
    const bool FOLDS = true;
#else
    const bool FOLDS = false;
#endif
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"C:\\Data\\a.bin", "c:\\data\\A.BIN", FOLDS},
        {"C:\\Data\\a.bin", "C:\\Data\\a.bin", true},
        {"a", "a ", false},
        {"", "", true},
        {"\x83\x41", "\x83\x61", FOLDS},   // the second byte 41 folds to 61
        {"\xC1", "\xE1", false},          // no folding above ASCII
        {"a/b", "a\\b", false},
        {"[", "{", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(IsSamePathText(c.a, c.b), c.same);
        EXPECT_EQ(IsSamePathText(c.b, c.a), c.same);
    }
}

// Once the files are open: the dump, then the output flushed and closed. A
// flush or close that fails loses what was written, so it is a write
// failure; the first failure is the one reported, and the output is closed
// once whatever happened.
TEST(RunDumpIntoSinkTest, ReportsAFailingFlushOrClose)
{
    struct Case {
        const char* name;
        int failReadAt, failWriteAt, failFlushAt, failCloseAt;
        DumpError error;
        int sysError;
    } cases[] = {
        {"all well", -1, -1, -1, -1, DUMP_OK, 0},
        {"flush fails", -1, -1, 0, -1, DUMP_WRITE_FAILED, ENOSPC},
        {"close fails", -1, -1, -1, 0, DUMP_WRITE_FAILED, ENOSPC},
        {"flush and close fail", -1, -1, 0, 0, DUMP_WRITE_FAILED, ENOSPC},
        {"write fails, then close", -1, 0, -1, 0, DUMP_WRITE_FAILED, ENOSPC},
        {"read fails, then close", 0, -1, -1, 0, DUMP_READ_FAILED, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryInput input;
        input.bytes = INPUT_BYTES;
        input.failReadAt = c.failReadAt;
        MemoryOutput output;
        output.failWriteAt = c.failWriteAt;
        output.failFlushAt = c.failFlushAt;
        output.failCloseAt = c.failCloseAt;
        DumpSource source = MemoryDumpSource(&input);
        DumpSink sink = MemoryDumpSink(&output);
        DIALOGPARAM param = Request("", "", SPIN_MAXIMUM);
        param.startAddress = 5;
        DumpResult result = RunDumpIntoSink(DialogDumpRequest(param), &source, &sink).result;
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.sysError, c.sysError);
        EXPECT_EQ(output.closes, 1);
        if (c.error == DUMP_OK) {
            EXPECT_EQ(output.flushes, 1);
            EXPECT_EQ(output.text.size(), 219u);
        }
    }
}

TEST_F(DumpJobTest, WritesTheDump)
{
    WriteFile("out.txt", std::string(5000, 'x'));  // an existing output is truncated
    DumpResult result = RunDialogDump(Request("in.bin", "out.txt", SPIN_MAXIMUM));
    EXPECT_EQ(result.error, DUMP_OK);
    EXPECT_TRUE(ReadFile("out.txt") == ModelDump(INPUT, 0, SPIN_MAXIMUM));
}

// The Windows program's job, which links none of the views, writes byte
// for byte what the job with every view writes for the exact text: ranges
// within a line, across the blocks the input is read in, past its end, and
// squeezed or moved by a display offset.
TEST_F(DumpJobTest, ExactJobWritesWhatTheJobWithEveryViewWrites)
{
    const std::string bytes = RandomBytes(DUMP_READ_BLOCK_SIZE + 5000, 7) + std::string(DUMP_READ_BLOCK_SIZE, '\0')
                            + RandomBytes(1234, 8);
    WriteFile("big.bin", bytes);
    struct Case {
        uint64_t start;
        uint64_t end;
        bool squeeze;
        uint64_t displayOffset;
    };
    const Case cases[] = {
        {0, UINT64_MAX, false, 0},
        {0, 0, false, 0},
        {5, 0x13, false, 0},
        {DUMP_READ_BLOCK_SIZE - 3, DUMP_READ_BLOCK_SIZE + 40, false, 0},
        {0x1000, bytes.size() + 100, false, 0},
        {0, UINT64_MAX, true, 0},
        {7, UINT64_MAX, true, 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", end " << c.end << ", squeeze " << c.squeeze
                                        << ", display offset " << c.displayOffset);
        DumpRequest request = WholeDumpRequest(DumpFile{"big.bin", nullptr}, DumpFile{"exact.txt", nullptr});
        request.start = c.start;
        request.end = c.end;
        request.view.squeeze = c.squeeze;
        request.view.displayOffset = c.displayOffset;
        const DumpJobResult exact = RunExactDumpJob(request);
        request.output.path = "every.txt";
        const DumpJobResult every = RunDumpJob(request);
        ASSERT_EQ(exact.result.error, DUMP_OK);
        ASSERT_EQ(every.result.error, DUMP_OK);
        EXPECT_EQ(exact.bytesDumped, every.bytesDumped);
        EXPECT_TRUE(ReadFile("exact.txt") == ReadFile("every.txt"));
    }
}

// Every other name of the input is refused before the output is opened for
// writing, so the input keeps its bytes and no file appears: spellings, and
// links where the file system makes them.
TEST_F(DumpJobTest, RefusesTheInputUnderOtherNames)
{
    fs::create_directory(dir_.File("sub"));
    std::error_code noSymlink, noHardLink, noFolderLink;
    fs::create_symlink("in.bin", dir_.File("soft"), noSymlink);
    fs::create_hard_link(In(), dir_.File("hard"), noHardLink);
    fs::create_directory_symlink(dir_.Path(), dir_.File("folder-link"), noFolderLink);
    std::string folderName = fs::path(dir_.Path()).filename().string();
    const std::vector<std::string> before = ListFolder(dir_.Path());

    struct Case {
        std::string input;
        std::string output;
        bool made;  // false where the file system made no such link
    } cases[] = {
        {In(), "in.bin", true},
        {"in.bin", "./in.bin", true},
        {"in.bin", fs::absolute("in.bin").string(), true},
        {In(), "sub/../in.bin", true},
        {In(), "../" + folderName + "/in.bin", true},
        {In(), dir_.Path() + "//./in.bin", true},
#ifdef _WIN32
        {"in.bin", "IN.BIN", true},  // refused by name alone, before anything is opened
        {"in.bin", ".\\in.bin", true},
#endif
        {In(), "soft", !noSymlink},
        {"soft", In(), !noSymlink},
        {In(), "hard", !noHardLink},
        {"hard", "in.bin", !noHardLink},
        {"hard", "./soft", !noHardLink && !noSymlink},
        {In(), dir_.File("folder-link/in.bin"), !noFolderLink},
    };
    for (const Case& c : cases) {
        if (!c.made)
            continue;
        SCOPED_TRACE(c.input + " -> " + c.output);
        DumpResult result = RunDialogDump(Request(c.input, c.output));
        EXPECT_EQ(result.error, DUMP_SAME_FILE);
        EXPECT_EQ(HashFile(In()), inputHash_);
        EXPECT_EQ(ListFolder(dir_.Path()), before);
    }
}

// Files that cannot be opened, read or written: the error and, where the
// system's reason is known, its errno; and no file left behind.
TEST_F(DumpJobTest, ReportsFilesItCannotUse)
{
    fs::create_directory(dir_.File("folder"));
    const int ANY = 0;  // any reason, as long as there is one
    struct Case {
        const char* name;
        std::string input;
        std::string output;
        DumpError error;
        int sysError;
    } cases[] = {
        {"missing input", dir_.File("missing"), dir_.File("out.txt"), DUMP_INPUT_FAILED, ENOENT},
        {"output in a missing folder", In(), dir_.File("none/out.txt"), DUMP_OUTPUT_FAILED, ENOENT},
#ifdef _WIN32
        {"input is a folder", dir_.File("folder"), dir_.File("out.txt"), DUMP_INPUT_FAILED, ANY},
        {"output is a folder", In(), dir_.File("folder"), DUMP_OUTPUT_FAILED, ANY},
#else
        {"input is a folder", dir_.File("folder"), dir_.File("out.txt"), DUMP_INPUT_FAILED, EISDIR},
        {"input under a file", dir_.File("in.bin/x"), dir_.File("out.txt"), DUMP_INPUT_FAILED, ENOTDIR},
        {"output is a folder", In(), dir_.File("folder"), DUMP_OUTPUT_FAILED, EISDIR},
        {"output under a file", In(), dir_.File("in.bin/out.txt"), DUMP_OUTPUT_FAILED, ENOTDIR},
        {"output to a full device", In(), "/dev/full", DUMP_WRITE_FAILED, ENOSPC},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = ListFolder(dir_.Path());
        DumpResult result = RunDialogDump(Request(c.input, c.output));
        EXPECT_EQ(result.error, c.error);
        if (c.sysError == ANY)
            EXPECT_NE(result.sysError, 0);
        else
            EXPECT_EQ(result.sysError, c.sysError) << strerror(result.sysError);
        EXPECT_EQ(ListFolder(dir_.Path()), before);
        EXPECT_EQ(HashFile(In()), inputHash_);
    }
}

// Standard output as the sink: the same bytes as a file.
TEST_F(DumpJobTest, WritesToAnOpenStream)
{
    FILE* out = fopen("stream.txt", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(RunDumpJob(WholeDumpRequest(DumpFile{"in.bin", nullptr}, DumpFile{nullptr, out})).result.error,
              DUMP_OK);
    fclose(out);
    ASSERT_EQ(RunDialogDump(Request("in.bin", "file.txt")).error, DUMP_OK);
    EXPECT_EQ(ReadFile("stream.txt"), ReadFile("file.txt"));

    // An open input too, and the same file refused as a stream.
    FILE* in = fopen("in.bin", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(RunDumpJob(WholeDumpRequest(DumpFile{nullptr, in}, DumpFile{"from-stream.txt", nullptr})).result.error,
              DUMP_OK);
    fclose(in);
    EXPECT_EQ(ReadFile("from-stream.txt"), ReadFile("file.txt"));

    FILE* self = fopen("in.bin", "ab");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(RunDumpJob(WholeDumpRequest(DumpFile{"in.bin", nullptr}, DumpFile{nullptr, self})).result.error,
              DUMP_SAME_FILE);
    fclose(self);
}

#ifndef _WIN32

// The bytes a dump file holds from first on, or a failure naming what is
// out of shape.
testing::AssertionResult DumpHolds(const std::string& dumpPath, const std::string& expected, uint64_t first = 0)
{
    ParsedDump dump;
    std::string error;
    if (!ParseDumpText(ReadFile(dumpPath), &dump, &error))
        return testing::AssertionFailure() << dumpPath << ": " << error;
    if ((!expected.empty() && dump.firstAddress != first) || dump.bytes != expected)
        return testing::AssertionFailure() << dumpPath << " holds " << dump.bytes.size()
                                           << " bytes from " << dump.firstAddress << ", expected "
                                           << expected.size() << " from " << first;
    return testing::AssertionSuccess();
}

// Addresses are 32 bits: the dump ends after the line at 0xFFFFFFF0 even
// when the input goes on (a sparse file of 4 GiB + 32 bytes).
TEST_F(DumpJobTest, StopsAtTheEndOfTheAddressSpace)
{
    {
        FILE* f = fopen("big.bin", "wb");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    std::error_code ec;
    fs::resize_file("big.bin", 0x100000020ull, ec);
    if (ec)
        GTEST_SKIP() << "no room for a sparse 4 GiB file: " << ec.message();
    DIALOGPARAM param = Request("big.bin", "out.txt");
    param.startAddress = static_cast<int32_t>(0xFFFFFFE5u);
    param.endAddress = 0xFFFFFFFFu;
    EXPECT_EQ(RunDialogDump(param).error, DUMP_OK);
    std::string dump = ReadFile("out.txt");
    EXPECT_EQ(dump.size(), 3 * DUMP_LINE_MAX);
    EXPECT_NE(dump.find("\r\n0xFFFFFFE0\t"), std::string::npos);
    EXPECT_NE(dump.find("\r\n0xFFFFFFF0\t"), std::string::npos);
    fs::remove("big.bin");
}

// A display offset under which an address shown would pass
// 0xFFFFFFFFFFFFFFFF (a byte's, or a squeezed dump's end line's) is refused
// before the output is created, with the first offset of the input that
// would; up to there every line is written, the last at the top.
TEST_F(DumpJobTest, RefusesAddressesShownPastTheTop)
{
    const uint64_t TOP = UINT64_MAX;
    const uint64_t NONE = UINT64_MAX;
    struct Case {
        const char* name;
        uint64_t size;
        uint64_t start;
        uint64_t length;
        uint64_t displayOffset;
        bool squeeze;
        DumpError error;
        uint64_t pastTop;      // when refused
        const char* lastLine;  // when written: the start of the dump's last line
    } cases[] = {
        {"43 KB at 2^64 - 32", 43000, 0, NONE, TOP - 31, false, DUMP_ADDRESS_PAST_TOP, 0x20, nullptr},
        {"9 bytes at 2^64 - 8", 9, 0, NONE, TOP - 7, false, DUMP_ADDRESS_PAST_TOP, 8, nullptr},
        {"8 bytes at 2^64 - 8", 8, 0, NONE, TOP - 7, false, DUMP_OK, 0, "0xFFFFFFFFFFFFFFF8\t"},
        {"8 bytes at 2^64 - 8, squeezed", 8, 0, NONE, TOP - 7, true, DUMP_ADDRESS_PAST_TOP, 7, nullptr},
        {"7 bytes at 2^64 - 8, squeezed", 7, 0, NONE, TOP - 7, true, DUMP_OK, 0, "0xFFFFFFFFFFFFFFFF\r\n"},
        {"16 bytes at 2^64 - 16", 16, 0, NONE, TOP - 15, false, DUMP_OK, 0, "0xFFFFFFFFFFFFFFF0\t"},
        {"4096 bytes at 2^64 - 4096", 4096, 0, NONE, TOP - 4095, false, DUMP_OK, 0, "0xFFFFFFFFFFFFFFF0\t"},
        {"1 byte at 2^64 - 1", 1, 0, NONE, TOP, false, DUMP_OK, 0, "0xFFFFFFFFFFFFFFFF\t"},
        {"2 bytes at 2^64 - 1", 2, 0, NONE, TOP, false, DUMP_ADDRESS_PAST_TOP, 1, nullptr},
        {"a range whose first line is at 2^64", 0x200, 0x100, 32, TOP - 0xFF, false, DUMP_ADDRESS_PAST_TOP, 0x100,
         nullptr},
        {"a range below the top of a longer input", 43000, 0, 16, TOP - 31, false, DUMP_OK, 0,
         "0xFFFFFFFFFFFFFFE0\t"},
        {"an empty input at 2^64 - 1", 0, 0, NONE, TOP, false, DUMP_OK, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("top.bin", std::string(c.size, 'x'));
        fs::remove("out.txt");
        DumpRequest request = WholeDumpRequest(DumpFile{"top.bin", nullptr}, DumpFile{"out.txt", nullptr});
        request.start = c.start;
        request.length = c.length;
        request.view.displayOffset = c.displayOffset;
        request.view.squeeze = c.squeeze;
        DumpJobResult job = RunDumpJob(request);
        EXPECT_EQ(job.result.error, c.error);
        if (c.error != DUMP_OK) {
            EXPECT_EQ(job.pastTop, c.pastTop);
            EXPECT_FALSE(FileExists("out.txt"));
            continue;
        }
        const std::string dump = ReadFile("out.txt");
        EXPECT_EQ(job.bytesDumped, std::min(c.size - std::min(c.size, c.start), c.length));
        if (c.lastLine) {
            const size_t last = dump.rfind("\r\n", dump.size() - 3);
            ASSERT_NE(last, std::string::npos);
            EXPECT_EQ(dump.substr(last + 2, strlen(c.lastLine)), c.lastLine);
        }
    }
}

// A range far into a large sparse input, shown near the top: the first
// address shown would be 2^64, so the range is refused, not called empty.
TEST_F(DumpJobTest, RefusesARangeShownAtTheTopOfALargeInput)
{
    {
        FILE* f = fopen("big.bin", "wb");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    std::error_code ec;
    fs::resize_file("big.bin", uint64_t{5} << 30, ec);
    if (ec)
        GTEST_SKIP() << "no room for a sparse 5 GiB file: " << ec.message();
    DumpRequest request = WholeDumpRequest(DumpFile{"big.bin", nullptr}, DumpFile{"out.txt", nullptr});
    request.start = uint64_t{4} << 30;
    request.length = 32;
    request.view.displayOffset = 0xFFFFFFFF00000000;
    DumpJobResult job = RunDumpJob(request);
    EXPECT_EQ(job.result.error, DUMP_ADDRESS_PAST_TOP);
    EXPECT_EQ(job.pastTop, uint64_t{4} << 30);
    EXPECT_FALSE(FileExists("out.txt"));
    fs::remove("big.bin");
}

// An input that fails on reading (not on opening) is reported as a read
// failure, not as a finished dump, and the output it began is removed.
TEST_F(DumpJobTest, ReportsAReadFailure)
{
    // Offset 0 of a process's memory file is never mapped: opening works,
    // reading fails with EIO.
    const char* unreadable = "/proc/self/mem";
    if (access(unreadable, R_OK) != 0)
        GTEST_SKIP() << unreadable << " is not available here";
    DumpJobResult job = RunExactDumpJob(DialogDumpRequest(Request(unreadable, dir_.File("out.txt"))));
    EXPECT_EQ(job.result.error, DUMP_READ_FAILED);
    EXPECT_EQ(job.result.sysError, EIO);
    EXPECT_EQ(job.cleanup, DUMP_OUTPUT_REMOVED);
    EXPECT_FALSE(PathExists(dir_.File("out.txt").c_str()));
}

// A dump that fails part way (here a file size limit, as a full disk)
// leaves the output as it was: an existing file with its bytes, a new one
// not created, and no new file beside it. A device is written, never
// removed.
TEST_F(DumpJobTest, LeavesTheOutputAsItWasWhenItCannotFinish)
{
    const long long LIMIT = 100000;  // bytes; the dump of the input is ten times as long
    WriteFile("big.bin", PatternBytes(200000));
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "existing output" : "new output");
        if (existed)
            WriteFile("out.txt", "an older dump");
        const std::vector<std::string> before = ListFolder(".");
        int outcome = RunInChild([&] {
            struct rlimit limit = {static_cast<rlim_t>(LIMIT), static_cast<rlim_t>(LIMIT)};
            signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 100;
            DumpResult result = RunExactDumpJob(DialogDumpRequest(Request("big.bin", "out.txt"))).result;
            return result.error == DUMP_WRITE_FAILED && result.sysError == EFBIG ? 0 : 1 + result.error;
        }, false);
        EXPECT_EQ(outcome, 0) << "1 + the DumpError, when it differs";
        EXPECT_EQ(ListFolder("."), before);
        if (existed) {
            EXPECT_EQ(ReadFile("out.txt"), "an older dump");
        }
    }

    struct stat device;
    if (stat("/dev/full", &device) != 0)
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(RunExactDumpJob(DialogDumpRequest(Request("big.bin", "/dev/full"))).result.error, DUMP_WRITE_FAILED);
    EXPECT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

// Permissions bind the user the job runs as: an input it may not read and
// a folder or file it may not write are reported, and nothing is created.
TEST_F(DumpJobTest, ReportsWhatPermissionsForbid)
{
    std::string reason = WhyPermissionsCannotBeTested();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    MakeForbiddenFiles(dir_);

    struct Case {
        const char* name;
        std::string input;
        std::string output;
        DumpError error;
    } cases[] = {
        {"unreadable input", dir_.File("secret.bin"), dir_.File("out.txt"), DUMP_INPUT_FAILED},
        {"output in a locked folder", In(), dir_.File("locked/out.txt"), DUMP_OUTPUT_FAILED},
        {"read-only output", In(), dir_.File("kept.txt"), DUMP_OUTPUT_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = ListFolder(dir_.Path());
        DIALOGPARAM param = Request(c.input, c.output);
        int outcome = RunInChild([&] {
            DumpResult result = RunDialogDump(param);
            return result.error == c.error && result.sysError == EACCES ? 0 : 1 + result.error;
        }, true);
        EXPECT_EQ(outcome, 0) << "1 + the DumpError, when it differs";
        EXPECT_EQ(ListFolder(dir_.Path()), before);
        EXPECT_TRUE(ListFolder(dir_.File("locked")).empty());
        EXPECT_EQ(ReadFile(dir_.File("kept.txt")), "kept");
    }
}

// An output that is a dangling symbolic link is written through the link,
// as any program writing a file does, rather than refused as existing.
TEST_F(DumpJobTest, WritesThroughADanglingLink)
{
    fs::create_symlink("target.txt", dir_.File("link.txt"));
    DumpResult result = RunDialogDump(Request(In(), dir_.File("link.txt")));
    EXPECT_EQ(result.error, DUMP_OK) << strerror(result.sysError);
    EXPECT_TRUE(DumpHolds(dir_.File("target.txt"), INPUT));
}

// Names with spaces and bytes above ASCII, as Shift_JIS and as UTF-8, are
// passed through as they are; an end of 0xFFFFFFFF on a small file dumps it
// whole.
TEST_F(DumpJobTest, HandlesAwkwardNames)
{
    const char* names[] = {
        "a b c.bin",
        " leading and trailing ",
        "\x93\xFA\x96\x7B\x8C\xEA.bin",   // Shift_JIS
        "\x83\x5C\x83\x7C.bin",           // second bytes 5C and 7C
        "\xE6\x97\xA5\xE6\x9C\xAC.bin",   // UTF-8
        "\xFF\x80\x01.bin",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string input = dir_.File(std::string("in ") + name);
        std::string output = dir_.File(std::string("out ") + name);
        WriteFile(input, INPUT);
        DumpResult result = RunDialogDump(Request(input, output));
        EXPECT_EQ(result.error, DUMP_OK) << strerror(result.sysError);
        EXPECT_TRUE(DumpHolds(output, INPUT));
        EXPECT_EQ(ReadFile(input), INPUT);
        // The same name on both sides is still refused.
        EXPECT_EQ(RunDialogDump(Request(input, input)).error, DUMP_SAME_FILE);
        EXPECT_EQ(ReadFile(input), INPUT);
    }
}

// While the job reads, the input is cut short or extended: the job fails
// with the size before and after, and its output is not put in place.
TEST_F(DumpJobTest, FollowsAnInputThatChangesWhileRead)
{
    const std::string original = PatternBytes(200000);
    const std::string extra = PatternBytes(5000).substr(1234);
    struct Change {
        const char* name;
        uint64_t newSize;       // truncate to this size, or
        bool append;            // append extra
    } changes[] = {
        {"shrinks below the read position", 1000, false},
        {"shrinks ahead of the read position", 150001, false},
        {"grows", 0, true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        std::string input = dir_.File("changing.bin");
        std::string output = dir_.File("changing.txt");
        WriteFile(input, original);

        struct State {
            const Change* change;
            const std::string* input;
            const std::string* extra;
            uint64_t doneAtChange;
        } state = {&change, &input, &extra, UINT64_MAX};
        auto onProgress = [](void* context, uint64_t bytesDone) {
            State* s = static_cast<State*>(context);
            if (s->doneAtChange != UINT64_MAX)
                return;
            s->doneAtChange = bytesDone;
            if (s->change->append) {
                FILE* f = fopen(s->input->c_str(), "ab");
                fwrite(s->extra->data(), 1, s->extra->size(), f);
                fclose(f);
            } else {
                fs::resize_file(*s->input, s->change->newSize);
            }
        };
        DumpHooks hooks{};
        hooks.context = &state;
        hooks.progress = onProgress;
        DumpJobResult job = RunExactDumpJob(DialogDumpRequest(Request(input, output)), &hooks);
        EXPECT_EQ(job.result.error, DUMP_INPUT_CHANGED) << strerror(job.result.sysError);
        ASSERT_NE(state.doneAtChange, UINT64_MAX) << "no progress was reported";
        EXPECT_EQ(job.inputSize, original.size());
        EXPECT_EQ(job.inputSizeAfter, change.append ? original.size() + extra.size() : change.newSize);
        EXPECT_EQ(job.cleanup, DUMP_OUTPUT_REMOVED);
        EXPECT_FALSE(FileExists(output));
    }
}

// A named pipe as the input cannot seek: the job reads and drops the bytes
// before the start, and the dump holds the bytes from the rounded-down
// start on.
TEST_F(DumpJobTest, ReadsAPipeFromAStartAddress)
{
    const std::string pipe = dir_.File("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << strerror(errno);
    const std::string bytes = PatternBytes(150000);
    std::thread writer([&] {
        // The pipe opens for writing once the job opens it for reading; a
        // job that never does fails the test at the deadline instead of
        // hanging it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int fd = -1;
        while ((fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (fd < 0)
            return;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        for (size_t at = 0; at < bytes.size();) {
            ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        close(fd);
    });
    DIALOGPARAM param = Request(pipe, dir_.File("out.txt"));
    param.startAddress = 0x10005;
    DumpResult result = RunDialogDump(param);
    writer.join();
    EXPECT_EQ(result.error, DUMP_OK) << strerror(result.sysError);
    ParsedDump dump;
    std::string error;
    ASSERT_TRUE(ParseDumpText(ReadFile(dir_.File("out.txt")), &dump, &error)) << error;
    EXPECT_EQ(dump.firstAddress, 0x10000u);
    EXPECT_TRUE(dump.bytes == bytes.substr(0x10000)) << dump.bytes.size() << " bytes";
}

// Paths that fill the request's buffers: 520 and 521 bytes (the most a
// buffer holds with its terminator) name their files whole, for the input
// and for the output.
TEST_F(DumpJobTest, TakesPathsThatFillTheBuffers)
{
    for (size_t length : {size_t(520), PATH_BUFFER_SIZE - 1}) {
        SCOPED_TRACE(length);
        TempDir deep;
        std::string input = MakePathOfLength(deep.Path(), length);
        std::string output = MakePathOfLength(deep.Path() + "/o", length);
        ASSERT_EQ(input.size(), length);
        ASSERT_EQ(output.size(), length);
        WriteFile(input, INPUT);
        DIALOGPARAM param = Request(input, output);
        ASSERT_EQ(strlen(param.inputPath), length);
        ASSERT_EQ(strlen(param.outputPath), length);
        DumpResult result = RunDialogDump(param);
        EXPECT_EQ(result.error, DUMP_OK) << strerror(result.sysError);
        EXPECT_TRUE(DumpHolds(output, INPUT));
    }
}

// The open file as a sink: what the system refuses when the file's buffer
// is handed over, by a flush or by the close, is reported.
TEST(FileDumpSinkTest, ReportsWhatTheSystemRefuses)
{
    for (bool flushFirst : {true, false}) {
        SCOPED_TRACE(flushFirst ? "flush" : "close");
        FILE* full = fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        DumpSink sink = FileDumpSink(full);
        int sysError = 0;
        ASSERT_TRUE(sink.write(sink.context, "buffered", 8, &sysError));
        if (flushFirst) {
            EXPECT_FALSE(sink.flush(sink.context, &sysError));
            EXPECT_EQ(sysError, ENOSPC);
            sysError = 0;
        }
        EXPECT_FALSE(sink.close(sink.context, &sysError));
        EXPECT_NE(sysError, 0);
    }
}

// The request of the command line: a start counted back from the end of
// the input and a length from it; an input that cannot tell its size (a
// pipe) cannot take such a start, and nothing is created.
TEST_F(DumpJobTest, CountsAStartFromTheEnd)
{
    DumpRequest request = WholeDumpRequest(DumpFile{"in.bin", nullptr}, DumpFile{"out.txt", nullptr});
    request.start = 0x21;
    request.startFromEnd = true;
    request.length = 4;
    DumpJobResult job = RunDumpJob(request);
    ASSERT_EQ(job.result.error, DUMP_OK);
    EXPECT_EQ(job.start, INPUT.size() - 0x21);
    EXPECT_TRUE(job.sizeKnown);
    EXPECT_EQ(job.inputSize, INPUT.size());
    EXPECT_EQ(job.bytesDumped, (INPUT.size() - 0x21) % 16 + 4);
    EXPECT_TRUE(DumpHolds("out.txt", INPUT.substr(DumpLineStart(job.start), job.bytesDumped), DumpLineStart(job.start)));

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    FILE* piped = fdopen(fds[0], "rb");
    request.input = DumpFile{nullptr, piped};
    request.output = DumpFile{"never.txt", nullptr};
    EXPECT_EQ(RunDumpJob(request).result.error, DUMP_START_UNKNOWN);
    fclose(piped);
    EXPECT_FALSE(FileExists("never.txt"));
}

// On POSIX, names that differ only in case are two files: the dump is
// refused by the file's identity, not by the text of its name.
TEST_F(DumpJobTest, TellsFilesApartByIdentity)
{
    WriteFile("data.bin", INPUT);
    WriteFile("Data.bin", "another file");
    DumpResult result = RunDialogDump(Request("data.bin", "Data.bin"));
    EXPECT_EQ(result.error, DUMP_OK) << strerror(result.sysError);
    EXPECT_TRUE(DumpHolds("Data.bin", INPUT));
    EXPECT_EQ(RunDialogDump(Request("data.bin", "DATA.BIN")).error, DUMP_OK);
    EXPECT_TRUE(DumpHolds("DATA.BIN", INPUT));
}

// Paths of any length the system takes name their files whole, far past
// the dialog's buffers.
TEST_F(DumpJobTest, TakesPathsOfAnyLength)
{
    TempDir deep;
    const std::string input = MakePathOfLength(deep.Path(), 1500);
    const std::string output = MakePathOfLength(deep.Path() + "/o", 3000);
    WriteFile(input, INPUT);
    DumpJobResult job = RunDumpJob(WholeDumpRequest(DumpFile{input.c_str(), nullptr}, DumpFile{output.c_str(), nullptr}));
    EXPECT_EQ(job.result.error, DUMP_OK) << strerror(job.result.sysError);
    EXPECT_TRUE(DumpHolds(output, INPUT));
}

// The job writes a new file beside its output and names it to the hooks as
// unfinished; when the dump fails that file is removed and the output is
// as it was, when it is whole the file takes the output's place. Either
// way the hooks hear of nothing left to remove at the end.
TEST_F(DumpJobTest, PutsTheNewFileInPlaceOnlyWhenWhole)
{
    const char* unreadable = "/proc/self/mem";
    if (access(unreadable, R_OK) != 0)
        GTEST_SKIP() << unreadable << " is not available here";
    struct Case {
        const char* name;
        const char* input;
        bool existed;
        DumpCleanup cleanup;
    } cases[] = {
        {"read fails, new output", unreadable, false, DUMP_OUTPUT_REMOVED},
        {"read fails, existing output", unreadable, true, DUMP_OUTPUT_UNTOUCHED},
        {"whole dump", "in.bin", true, DUMP_OUTPUT_KEPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink("out.txt");
        if (c.existed)
            WriteFile("out.txt", "an older file");
        const std::vector<std::string> before = ListFolder(".");
        std::vector<std::string> told;
        DumpHooks hooks{};
        hooks.context = &told;
        hooks.unfinished = [](void* context, const char* path) {
            static_cast<std::vector<std::string>*>(context)->push_back(path ? path : "(none)");
        };
        DumpJobResult job = RunExactDumpJob(DialogDumpRequest(Request(c.input, "out.txt")), &hooks);
        EXPECT_EQ(job.cleanup, c.cleanup);
        ASSERT_EQ(told.size(), 2u);
        EXPECT_EQ(told[0].rfind(".out.txt.vellumet-unfinished-", 0), 0u) << told[0];
        EXPECT_EQ(told[1], "(none)");
        EXPECT_FALSE(FileExists(told[0]));
        if (c.cleanup == DUMP_OUTPUT_KEPT) {
            EXPECT_TRUE(DumpHolds("out.txt", INPUT));
        } else {
            EXPECT_EQ(ListFolder("."), before);
            if (c.existed) {
                EXPECT_EQ(ReadFile("out.txt"), "an older file");
            }
        }
    }
}

// An output that is a symbolic link (or a chain of them, relative or
// absolute, or one whose file does not exist yet) has the file it names
// replaced, beside that file, the links left as they are; a hard link is
// broken, its other name keeping the old bytes. The file keeps its
// permission bits; a new one gets 0666 less the umask. A failed dump
// changes none of it.
TEST_F(DumpJobTest, ReplacesTheFileThatALinkNames)
{
    const char* unreadable = "/proc/self/mem";
    const bool canFail = access(unreadable, R_OK) == 0;
    fs::create_directory("real");
    fs::create_directory("links");
    struct Case {
        const char* name;
        const char* output;       // the path given to the job
        const char* file;         // the file that holds the dump after it
        const char* oldName;      // another name that must keep "precious", or ""
        void (*make)();
        mode_t mode;              // of the file after a whole dump
    } cases[] = {
        {"plain file", "real/f.txt", "real/f.txt", "", [] { WriteFile("real/f.txt", "precious"); chmod("real/f.txt", 0640); }, 0640},
        {"symbolic link", "links/l.txt", "real/f.txt", "",
         [] { WriteFile("real/f.txt", "precious"); chmod("real/f.txt", 0604); symlink("../real/f.txt", "links/l.txt"); }, 0604},
        {"chain of links", "links/a.txt", "real/f.txt", "",
         [] {
             WriteFile("real/f.txt", "precious");
             chmod("real/f.txt", 0600);
             symlink((fs::current_path() / "links/b.txt").c_str(), "links/a.txt");
             symlink("../real/f.txt", "links/b.txt");
         }, 0600},
        {"dangling link", "links/l.txt", "real/f.txt", "", [] { symlink("../real/f.txt", "links/l.txt"); }, 0644},
        {"hard link", "links/h.txt", "links/h.txt", "real/f.txt",
         [] { WriteFile("real/f.txt", "precious"); chmod("real/f.txt", 0660); link("real/f.txt", "links/h.txt"); }, 0660},
    };
    const mode_t mask = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool fails : {true, false}) {
            if (fails && !canFail)
                continue;
            SCOPED_TRACE(fails ? "failed dump" : "whole dump");
            fs::remove_all("real");
            fs::remove_all("links");
            fs::create_directory("real");
            fs::create_directory("links");
            c.make();
            const std::vector<std::string> real = ListFolder("real"), links = ListFolder("links");
            const bool existed = FileExists(c.file);
            DumpJobResult job = RunExactDumpJob(DialogDumpRequest(Request(fails ? unreadable : "in.bin", c.output)));
            EXPECT_EQ(job.result.error, fails ? DUMP_READ_FAILED : DUMP_OK);
            // Nothing new beside either name: on success only a size changed.
            if (fails) {
                EXPECT_EQ(ListFolder("links"), links);
                EXPECT_EQ(ListFolder("real"), real);
            } else {
                EXPECT_EQ(ListFolder("links").size(), links.size());
                EXPECT_EQ(ListFolder("real").size(), existed ? real.size() : 1u);
            }
            if (fails) {
                EXPECT_EQ(job.cleanup, existed ? DUMP_OUTPUT_UNTOUCHED : DUMP_OUTPUT_REMOVED);
                EXPECT_EQ(FileExists(c.file), existed);
                if (existed) {
                    EXPECT_EQ(ReadFile(c.file), "precious");
                }
            } else {
                EXPECT_TRUE(DumpHolds(c.file, INPUT));
                struct stat st;
                ASSERT_EQ(stat(c.file, &st), 0);
                EXPECT_EQ(st.st_mode & 07777, c.mode);
            }
            if (*c.oldName) {
                EXPECT_EQ(ReadFile(c.oldName), "precious");
            }
            struct stat st;
            if (strcmp(c.output, c.file) != 0 && !*c.oldName) {
                ASSERT_EQ(lstat(c.output, &st), 0);
                EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
            }
        }
    }
    umask(mask);
}

#endif

} // namespace
