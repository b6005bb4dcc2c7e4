// The reverse job on files: a dump of any range reversed gives that range's
// bytes, a patch changes exactly the bytes its lines hold, and a dump that
// cannot be applied as a whole leaves the output as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fault_support.h"
#endif

#include "dialog/dialog_param.h"
#include "dump/files/dump_files.h"
#include "dump/reverse/reverse_job.h"
#include "dump/reverse/reverse_writer.h"
#include "temp_dir.h"

namespace {

std::string RandomBytes(std::mt19937& random, size_t size)
{
    std::string bytes(size, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The dump of path over [start, end), as the dump job writes it.
std::string DumpOf(const std::string& path, uint32_t start, uint32_t end)
{
    TempDir dir;
    DIALOGPARAM param;
    InitDialogParam(&param);
    param.startAddress = static_cast<int32_t>(start);
    param.endAddress = end;
    snprintf(param.inputPath, sizeof param.inputPath, "%s", path.c_str());
    snprintf(param.outputPath, sizeof param.outputPath, "%s", dir.File("dump.txt").c_str());
    EXPECT_EQ(RunDumpJob(DialogDumpRequest(param)).result.error, DUMP_OK);
    return ReadFile(param.outputPath);
}

// The request of the way back from the file dump into the file output.
DumpRequest ReverseRequest(const std::string& dump, const std::string& output, bool patch = false, bool grow = false)
{
    DumpRequest request = WholeDumpRequest(DumpFile{dump.c_str(), nullptr}, DumpFile{output.c_str(), nullptr});
    request.mode = !patch ? DUMP_OUTPUT_REPLACE : grow ? DUMP_OUTPUT_PATCH_GROW : DUMP_OUTPUT_PATCH;
    return request;
}

ReverseResult Reverse(const std::string& dump, const std::string& output, bool patch = false, bool grow = false)
{
    return RunReverseJob(ReverseRequest(dump, output, patch, grow));
}

struct Gap {
    uint64_t line, from, to;
};

void RecordGap(void* context, uint64_t line, uint64_t from, uint64_t to)
{
    static_cast<std::vector<Gap>*>(context)->push_back(Gap{line, from, to});
}

// Dumps of random ranges of random inputs, reversed into a file, give the
// bytes of the lines the dump holds: from the start rounded down to 16 to
// the end of the last line below the end.
TEST(ReverseJobTest, RoundTripsAnyRange)
{
    TempDir dir;
    const std::string in = dir.File("in.bin");
    const std::string dump = dir.File("dump.txt");
    const std::string out = dir.File("out.bin");
    std::mt19937 random(11);
    for (int i = 0; i < 150; ++i) {
        size_t size = i % 3 == 0 ? random() % 40 : random() % 300000;
        std::string input = RandomBytes(random, size);
        uint32_t start = static_cast<uint32_t>(random() % (size + 40));
        uint32_t end = i % 4 == 0 ? 0xFFFFFFFF : static_cast<uint32_t>(random() % (size + 40));
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << size << " bytes, start " << start << ", end " << end);
        WriteFile(in, input);
        WriteFile(dump, DumpOf(in, start, end));
        WriteFile(out, "old contents, longer than some of the ranges");

        ReverseResult result = Reverse(dump, out);
        ASSERT_EQ(result.error, REVERSE_OK);
        uint64_t from = start & ~uint32_t(15);
        uint64_t to = std::min<uint64_t>((uint64_t(end) + 15) & ~uint64_t(15), size);
        std::string expected = from < to ? input.substr(from, to - from) : "";
        ASSERT_TRUE(ReadFile(out) == expected) << "holds " << ReadFile(out).size() << " bytes, expected " << expected.size();
        EXPECT_EQ(result.applied.linesChecked, (expected.size() + 15) / 16);
        EXPECT_EQ(result.applied.linesApplied, result.applied.linesChecked);
    }
}

// Squeezed dumps reverse to the bytes they were made from, into a new file
// and patched into one of the same size: runs longer than the writer's
// blocks, at the start, in the middle and at the end, and a display offset
// that the way back is given too. A run counts as one line of the dump.
TEST(ReverseJobTest, RoundTripsSqueezedDumps)
{
    TempDir dir;
    const std::string in = dir.File("in.bin");
    const std::string dump = dir.File("dump.txt");
    const std::string out = dir.File("out.bin");
    std::mt19937 random(17);
    struct Case {
        const char* name;
        std::string input;
        uint64_t lines;  // of the squeezed dump: data lines and runs
    } cases[] = {
        {"zeros", std::string(1 << 20, '\0'), 2},
        {"runs between bytes", RandomBytes(random, 96) + std::string(300000, '\0') + RandomBytes(random, 48)
                                   + std::string(1024, 'x') + std::string(17, '\0'),
         6 + 2 + 3 + 2 + 2},
        {"a pattern to the end", std::string(16, 'a') + std::string(16, 'b') + std::string(160000, 'a'), 4},
    };
    for (const Case& c : cases) {
        for (uint64_t displayOffset : {uint64_t(0), uint64_t(0x100000000)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", display offset " << displayOffset);
            WriteFile(in, c.input);
            DumpRequest request = WholeDumpRequest(DumpFile{in.c_str(), nullptr}, DumpFile{dump.c_str(), nullptr});
            request.view.squeeze = true;
            request.view.displayOffset = displayOffset;
            ASSERT_EQ(RunDumpJob(request).result.error, DUMP_OK);
            ASSERT_LT(ReadFile(dump).size(), c.input.size() / 4 + 1000);

            for (bool patch : {false, true}) {
                WriteFile(out, std::string(patch ? c.input.size() : 5, '\xAA'));
                DumpRequest back = ReverseRequest(dump, out, patch);
                back.view.displayOffset = displayOffset;
                ReverseResult result = RunReverseJob(back);
                ASSERT_EQ(result.error, REVERSE_OK) << (patch ? "patched" : "replaced");
                EXPECT_TRUE(ReadFile(out) == c.input) << (patch ? "patched" : "replaced");
                EXPECT_EQ(result.applied.linesChecked, c.lines);
                EXPECT_EQ(result.applied.linesApplied, c.lines);
                EXPECT_EQ(result.applied.bytesApplied, c.input.size());
            }
        }
    }
}

// Dump a range, change some bytes in the hex column, patch the file: it
// equals the file with exactly those bytes changed, whatever lies around.
TEST(ReverseJobTest, PatchesChangedBytesInPlace)
{
    TempDir dir;
    const std::string target = dir.File("target.bin");
    const std::string dump = dir.File("dump.txt");
    std::mt19937 random(5);
    for (int i = 0; i < 60; ++i) {
        std::string original = RandomBytes(random, 1 + random() % 20000);
        uint32_t start = static_cast<uint32_t>(random() % original.size());
        uint32_t end = start + 1 + static_cast<uint32_t>(random() % 3000);
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << original.size() << " bytes, start " << start
                                        << ", end " << end);
        WriteFile(target, original);
        std::string text = DumpOf(target, start, end);

        // Change random bytes of random lines, in upper or lower case.
        std::string expected = original;
        size_t lines = (text.size() - DUMP_LINE_MAX + DUMP_LINE_MAX - 1) / DUMP_LINE_MAX;
        for (int change = 0; change < 10 && lines > 0; ++change) {
            size_t line = 1 + random() % lines;
            size_t lineAt = line * DUMP_LINE_MAX;
            uint32_t address = static_cast<uint32_t>(std::stoul(text.substr(lineAt + 2, 8), nullptr, 16));
            size_t k = random() % DUMP_LINE_BYTES;
            if (address + k >= original.size())
                continue;
            unsigned value = random() & 0xFF;
            char pair[3];
            snprintf(pair, sizeof pair, change % 2 ? "%02x" : "%02X", value);
            text.replace(lineAt + DUMP_ADDRESS_WIDTH + 1 + 3 * k, 2, pair);
            expected[address + k] = static_cast<char>(value);
        }
        WriteFile(dump, text);
        ReverseResult result = Reverse(dump, target, true);
        ASSERT_EQ(result.error, REVERSE_OK);
        ASSERT_TRUE(ReadFile(target) == expected);
    }
}

// A line that reaches past the end of the file to patch is refused before
// any line is applied, unless growing is allowed; the file then grows, with
// zeros between its old end and the line.
TEST(ReverseJobTest, PatchesPastTheEndOnlyWhenGrowing)
{
    TempDir dir;
    const std::string target = dir.File("target.bin");
    const std::string dump = dir.File("dump.txt");
    const std::string original(20, 'o');
    WriteFile(dump, std::string(DUMP_HEADER)
                        + "0x00000000\t41 42" + std::string(42, ' ') + "\tAB\r\n"
                        + "0x00000020\t43 44" + std::string(42, ' ') + "\tCD\r\n");

    WriteFile(target, original);
    ReverseResult refused = Reverse(dump, target, true, false);
    EXPECT_EQ(refused.error, REVERSE_PAST_END);
    EXPECT_EQ(refused.syntax.line, 3u);
    EXPECT_EQ(refused.pastEnd.address, 0x20u);
    EXPECT_EQ(refused.outputSize, 20u);
    EXPECT_FALSE(refused.outputTouched);
    EXPECT_EQ(ReadFile(target), original);

    ReverseResult grown = Reverse(dump, target, true, true);
    EXPECT_EQ(grown.error, REVERSE_OK);
    EXPECT_EQ(ReadFile(target), "AB" + original.substr(2) + std::string(12, '\0') + "CD");

    EXPECT_EQ(Reverse(dump, dir.File("missing.bin"), true).error, REVERSE_OUTPUT_FAILED);
    EXPECT_FALSE(FileExists(dir.File("missing.bin")));
}

// A gap between lines is filled with zeros, and reported with the line
// after it; the output starts at the first line's address.
TEST(ReverseJobTest, FillsGapsWithZerosAndReportsThem)
{
    TempDir dir;
    const std::string dump = dir.File("dump.txt");
    const std::string out = dir.File("out.bin");
    WriteFile(dump, "0x00000100\t41" + std::string(45, ' ') + "\tA\n"
                        + "0x00000130\t42 43" + std::string(42, ' ') + "\tBC\n");
    const std::string expected = "A" + std::string(0x2F, '\0') + "BC";
    for (bool toStream : {false, true}) {
        SCOPED_TRACE(toStream ? "to a stream" : "to a new file");
        std::vector<Gap> gaps;
        FILE* stream = toStream ? fopen(out.c_str(), "wb") : nullptr;
        DumpRequest request = ReverseRequest(dump, out);
        if (toStream)
            request.output = DumpFile{nullptr, stream};
        DumpHooks hooks{};
        hooks.context = &gaps;
        hooks.gap = RecordGap;
        ReverseResult result = RunReverseJob(request, &hooks);
        if (stream)
            fclose(stream);
        EXPECT_EQ(result.error, REVERSE_OK);
        EXPECT_EQ(ReadFile(out), expected);
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_EQ(gaps[0].line, 2u);
        EXPECT_EQ(gaps[0].from, 1u);
        EXPECT_EQ(gaps[0].to, 0x30u);
    }
}

// A dump out of shape on its last line changes nothing: an existing output
// keeps its bytes, a missing one is not created.
TEST(ReverseJobTest, MalformedDumpTouchesNothing)
{
    TempDir dir;
    const std::string dump = dir.File("dump.txt");
    std::string lines;
    for (int i = 0; i < 5000; ++i) {
        char line[DUMP_LINE_MAX];
        const unsigned char bytes[DUMP_LINE_BYTES] = {1, 2, 3};
        lines.append(line, WriteDumpLine(line, bytes, DUMP_LINE_BYTES, static_cast<uint32_t>(16 * i)));
    }
    WriteFile(dump, lines + "0x00013880\t4\r\n");
    const std::string existing = dir.File("existing.bin");
    WriteFile(existing, "keep me");
    for (bool patch : {false, true}) {
        SCOPED_TRACE(patch ? "patch" : "new file");
        ReverseResult result = Reverse(dump, existing, patch, true);
        EXPECT_EQ(result.error, REVERSE_MALFORMED);
        EXPECT_EQ(result.syntax.line, 5001u);
        EXPECT_FALSE(result.outputTouched);
        EXPECT_EQ(ReadFile(existing), "keep me");
    }
    EXPECT_EQ(Reverse(dump, dir.File("new.bin")).error, REVERSE_MALFORMED);
    EXPECT_FALSE(FileExists(dir.File("new.bin")));
}

// A dump that changes between its check and its second reading is caught
// and reported as such, with the lines applied until then; here the change
// is made while the second reading is at a gap, past what it has read.
TEST(ReverseJobTest, NoticesADumpThatChangesBetweenItsReadings)
{
    TempDir dir;
    const std::string dump = dir.File("dump.txt");
    std::string text;
    char line[DUMP_LINE_MAX];
    const unsigned char bytes[DUMP_LINE_BYTES] = {0x11, 0x22};
    text.append(line, WriteDumpLine(line, bytes, DUMP_LINE_BYTES, 0));
    for (uint32_t i = 2; i < 5000; ++i)
        text.append(line, WriteDumpLine(line, bytes, DUMP_LINE_BYTES, 16 * i));
    WriteFile(dump, text);

    struct Change {
        std::string path;
        size_t at;
    } change{dump, text.size() - DUMP_LINE_MAX + DUMP_ADDRESS_WIDTH + 1 + 3};  // "22" of the last line
    auto edit = [](void* context, uint64_t, uint64_t, uint64_t) {
        Change* c = static_cast<Change*>(context);
        FILE* f = fopen(c->path.c_str(), "r+b");
        fseek(f, static_cast<long>(c->at), SEEK_SET);
        fputc('7', f);
        fclose(f);
    };
    ASSERT_EQ(text[change.at], '2');
    const std::string out = dir.File("out.bin");
    DumpHooks hooks{};
    hooks.context = &change;
    hooks.gap = edit;
    ReverseResult result = RunReverseJob(ReverseRequest(dump, out), &hooks);
    EXPECT_EQ(result.error, REVERSE_DUMP_CHANGED);
    EXPECT_TRUE(result.outputTouched);
    EXPECT_EQ(result.cleanup, DUMP_OUTPUT_REMOVED);  // a new file left unfinished
    EXPECT_FALSE(FileExists(out));
    EXPECT_EQ(result.applied.linesChecked, 4999u);
    EXPECT_LE(result.applied.linesApplied, result.applied.linesChecked);
}

// A file in memory that takes room bytes and then refuses with ENOSPC, as a
// full disk does: a write that reaches past room keeps what fits.
struct FullDisk {
    std::string bytes;
    uint64_t at = 0;
    size_t room;
    size_t taken = 0;  // bytes written; a gap skipped by seeking takes none
};

DumpSink FullDiskSink(FullDisk* disk)
{
    DumpSink sink{};
    sink.context = disk;
    sink.write = [](void* context, const char* data, size_t size, int* sysError) {
        FullDisk* d = static_cast<FullDisk*>(context);
        size_t fits = std::min(size, d->room - d->taken);
        d->taken += fits;
        if (d->at + fits > d->bytes.size())
            d->bytes.resize(d->at + fits, '\0');
        d->bytes.replace(d->at, fits, data, fits);
        d->at += fits;
        if (fits == size)
            return true;
        *sysError = ENOSPC;
        return false;
    };
    sink.flush = [](void*, int*) { return true; };
    sink.close = [](void*, int*) { return true; };
    sink.seek = [](void* context, uint64_t offset, int*) {
        static_cast<FullDisk*>(context)->at = offset;
        return true;
    };
    sink.tell = [](void* context, uint64_t* offset) {
        *offset = static_cast<FullDisk*>(context)->at;
        return true;
    };
    return sink;
}

// The writer counts as applied the lines, and the bytes, that the output
// took before it filled up, wherever the fill cuts: in a block, in a line,
// after a gap.
TEST(ReverseWriterTest, CountsWhatAFullDiskTook)
{
    // 20000 lines of 16 bytes, a gap of 32 bytes after every 3000th line.
    struct Line {
        uint64_t offset;
        unsigned char bytes[DUMP_LINE_BYTES];
    };
    std::vector<Line> lines;
    for (uint64_t i = 0, offset = 0; i < 20000; ++i, offset += DUMP_LINE_BYTES) {
        if (i > 0 && i % 3000 == 0)
            offset += 2 * DUMP_LINE_BYTES;
        Line line{offset, {}};
        for (size_t k = 0; k < DUMP_LINE_BYTES; ++k)
            line.bytes[k] = static_cast<unsigned char>(i * 7 + k + 1);
        lines.push_back(line);
    }
    for (size_t room : {size_t(0), size_t(8), size_t(47999), size_t(48000), size_t(131072 + 5), size_t(250000)}) {
        SCOPED_TRACE(room);
        FullDisk disk;
        disk.room = room;
        DumpSink sink = FullDiskSink(&disk);
        static ReverseWriter writer;
        BeginReverseWriter(&writer, &sink, true, nullptr);
        bool written = true;
        for (const Line& line : lines)
            if (!(written = AppendReverseLine(&writer, line.offset, line.bytes, DUMP_LINE_BYTES)))
                break;
        written = written && FlushReverseWriter(&writer);
        EXPECT_FALSE(written);
        EXPECT_EQ(writer.sysError, ENOSPC);
        EXPECT_EQ(writer.applied.bytesApplied, room);
        // The lines applied are those whole in the output, and no more.
        uint64_t whole = 0;
        while (whole < lines.size() && lines[whole].offset + DUMP_LINE_BYTES <= disk.bytes.size()
               && memcmp(disk.bytes.data() + lines[whole].offset, lines[whole].bytes, DUMP_LINE_BYTES) == 0)
            ++whole;
        EXPECT_EQ(writer.applied.linesApplied, whole);
        EXPECT_EQ(whole, room / DUMP_LINE_BYTES);
    }
}


// The bytes of a full line, ABCDEFGHIJKLMNOP, at an address of any width.
std::string FullLineAt(const std::string& address)
{
    return address + "\t41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\tABCDEFGHIJKLMNOP\r\n";
}

// A line whose bytes would pass 0xFFFFFFFFFFFFFFFF is refused with its line
// in every mode, and one that ends there is checked against the output
// without its end wrapping to 0; nothing is written.
TEST(ReverseJobTest, RefusesLinesPastTheTopOfTheAddressSpace)
{
    TempDir dir;
    const std::string dump = dir.File("dump.txt");
    const std::string target = dir.File("target.bin");
    const std::string original(64, 'o');
    struct Case {
        const char* name;
        std::string text;
        uint64_t displayOffset;
        DumpOutputMode mode;
        ReverseError error;
        uint64_t line;
    } cases[] = {
        {"bytes past the top, replacing", FullLineAt("0x00000008") + FullLineAt("0xFFFFFFFFFFFFFFF8"), 8,
         DUMP_OUTPUT_REPLACE, REVERSE_MALFORMED, 2},
        {"bytes past the top, patching", FullLineAt("0xFFFFFFFFFFFFFFF8"), 8, DUMP_OUTPUT_PATCH, REVERSE_MALFORMED, 1},
        {"bytes past the top, growing", FullLineAt("0xFFFFFFFFFFFFFFF8"), 8, DUMP_OUTPUT_PATCH_GROW, REVERSE_MALFORMED,
         1},
        {"a line after one that ends at the top", FullLineAt("0xFFFFFFFFFFFFFFF0") + FullLineAt("0x00000000"), 0,
         DUMP_OUTPUT_REPLACE, REVERSE_MALFORMED, 2},
        {"a patch that ends at the top", FullLineAt("0x00000000") + FullLineAt("0xFFFFFFFFFFFFFFF0"), 0,
         DUMP_OUTPUT_PATCH, REVERSE_PAST_END, 2},
        {"a patch that grows to the top", FullLineAt("0xFFFFFFFFFFFFFFF0"), 0, DUMP_OUTPUT_PATCH_GROW,
         REVERSE_TOO_LARGE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dump, c.text);
        WriteFile(target, original);
        DumpRequest request = ReverseRequest(dump, target);
        request.mode = c.mode;
        request.view.displayOffset = c.displayOffset;
        ReverseResult result = RunReverseJob(request);
        EXPECT_EQ(result.error, c.error);
        if (c.line != 0) {
            EXPECT_EQ(result.syntax.line, c.line);
        }
        EXPECT_FALSE(result.outputTouched);
        EXPECT_EQ(ReadFile(target), original);
    }

    // The top line alone reads back, as the first of its output.
    WriteFile(dump, FullLineAt("0xFFFFFFFFFFFFFFF0"));
    EXPECT_EQ(Reverse(dump, target).error, REVERSE_OK);
    EXPECT_EQ(ReadFile(target), "ABCDEFGHIJKLMNOP");
}

#ifndef _WIN32


// The size of the output is known before it is touched: a dump of a few
// lines that stands for more bytes than the output can take is refused,
// and nothing is created or written; into a regular file its gaps are
// holes, so only its lines need room.
TEST(ReverseJobTest, RefusesAResultItsOutputCannotTake)
{
    TempDir dir;
    const std::string dump = dir.File("dump.txt");
    const std::string file = dir.File("out.bin");
    const std::string eightEiB = FullLineAt("0x00000000") + FullLineAt("0x7FFFFFFFFFFFFFF0");
    const std::string fourEiBRun = FullLineAt("0x00000000") + "*\r\n0x4000000000000000\r\n";
    const std::string oneMiBRun = FullLineAt("0x00000000") + "*\r\n0x00100000\r\n";
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    FILE* pipeOut = fdopen(pipeEnds[1], "wb");
    ASSERT_NE(pipeOut, nullptr);
    FILE* fileOut = fopen(dir.File("stream.bin").c_str(), "wb");  // a front end's stream: gaps are written
    ASSERT_NE(fileOut, nullptr);
    const std::string twoEiBGap = FullLineAt("0x00000000") + FullLineAt("0x2000000000000000");
    const int ANY_ROOM = -1;  // the file system's largest file or its free space
    struct Case {
        const char* name;
        std::string text;
        DumpFile output;
        uint64_t streamLimit;
        ReverseError error;
        int limit;  // a ReverseLimit, or ANY_ROOM
        uint64_t size;
    } cases[] = {
        {"8 EiB into a pipe", eightEiB, DumpFile{nullptr, pipeOut}, DUMP_STREAM_LIMIT, REVERSE_TOO_LARGE,
         REVERSE_LIMIT_STREAM, uint64_t{1} << 63},
        {"8 EiB into /dev/null", eightEiB, DumpFile{"/dev/null", nullptr}, DUMP_STREAM_LIMIT, REVERSE_TOO_LARGE,
         REVERSE_LIMIT_STREAM, uint64_t{1} << 63},
        {"1 MiB into /dev/null, a limit of 64 KiB", oneMiBRun, DumpFile{"/dev/null", nullptr}, 65536,
         REVERSE_TOO_LARGE, REVERSE_LIMIT_STREAM, 1 << 20},
        {"1 MiB into /dev/null, the default limit", oneMiBRun, DumpFile{"/dev/null", nullptr}, DUMP_STREAM_LIMIT,
         REVERSE_OK, REVERSE_LIMIT_STREAM, 1 << 20},
        {"1 MiB into /dev/null, no limit", oneMiBRun, DumpFile{"/dev/null", nullptr}, UINT64_MAX, REVERSE_OK,
         REVERSE_LIMIT_STREAM, 1 << 20},
        {"8 EiB into a file", eightEiB, DumpFile{file.c_str(), nullptr}, UINT64_MAX, REVERSE_TOO_LARGE,
         REVERSE_LIMIT_LARGEST_FILE, uint64_t{1} << 63},
        {"a run of 4 EiB into a file", fourEiBRun, DumpFile{file.c_str(), nullptr}, UINT64_MAX, REVERSE_TOO_LARGE,
         ANY_ROOM, uint64_t{1} << 62},
        {"a gap of 2 EiB into a file as a stream", twoEiBGap, DumpFile{nullptr, fileOut}, UINT64_MAX,
         REVERSE_TOO_LARGE, ANY_ROOM, (uint64_t{1} << 61) + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dump, c.text);
        DumpRequest request = ReverseRequest(dump, file);
        request.output = c.output;
        request.streamLimit = c.streamLimit;
        ReverseResult result = RunReverseJob(request);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.size, c.size);
        if (c.error == REVERSE_TOO_LARGE && c.limit == ANY_ROOM) {
            EXPECT_TRUE(result.limit == REVERSE_LIMIT_LARGEST_FILE || result.limit == REVERSE_LIMIT_FREE_SPACE);
        } else if (c.error == REVERSE_TOO_LARGE) {
            EXPECT_EQ(result.limit, static_cast<ReverseLimit>(c.limit));
        }
        EXPECT_EQ(result.outputTouched, c.error == REVERSE_OK);
        EXPECT_EQ(result.applied.bytesApplied, c.error == REVERSE_OK ? c.size : 0);
        EXPECT_FALSE(FileExists(file));
    }
    fclose(pipeOut);
    fclose(fileOut);
    EXPECT_EQ(ReadFile(dir.File("stream.bin")), "");
    char byte;
    EXPECT_EQ(read(pipeEnds[0], &byte, 1), 0);  // nothing went down the pipe
    close(pipeEnds[0]);

    // 64 GiB of gap in a file: a hole, and the lines at its ends.
    WriteFile(dump, FullLineAt("0x00000000") + FullLineAt("0x1000000000"));
    ReverseResult holes = Reverse(dump, file);
    ASSERT_EQ(holes.error, REVERSE_OK);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), (uint64_t{64} << 30) + 16);
    EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, uint64_t{1} << 20);
    FILE* f = fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char head[16], tail[16];
    EXPECT_EQ(fread(head, 1, 16, f), 16u);
    ASSERT_EQ(fseeko(f, off_t{64} << 30, SEEK_SET), 0);
    EXPECT_EQ(fread(tail, 1, 16, f), 16u);
    fclose(f);
    EXPECT_EQ(std::string(head, 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(std::string(tail, 16), "ABCDEFGHIJKLMNOP");
    unlink(file.c_str());
}

// Under a file size limit set before it starts, a result larger than the
// limit is refused before the output is created or a patched file changed.
TEST(ReverseJobTest, RefusesAResultPastTheFileSizeLimit)
{
    TempDir dir;
    const std::string dump = dir.File("dump.txt");
    const std::string target = dir.File("target.bin");
    WriteFile(dump, FullLineAt("0x00000000") + "*\r\n0x00100000\r\n");
    WriteFile(target, "existing");
    for (bool patch : {false, true}) {
        SCOPED_TRACE(patch ? "growing a file" : "a new file");
        const std::string output = patch ? target : dir.File("new.bin");
        int code = RunInChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = {65536, 65536};
            if (setrlimit(RLIMIT_FSIZE, &small) != 0)
                return 2;
            ReverseResult result = RunReverseJob(ReverseRequest(dump, output, patch, patch));
            return result.error == REVERSE_TOO_LARGE && result.limit == REVERSE_LIMIT_FILE_SIZE
                        && result.limitBytes == 65536 && result.size == (1 << 20) && !result.outputTouched
                       ? 0
                       : 1;
        }, false);
        EXPECT_EQ(code, 0);
    }
    EXPECT_FALSE(FileExists(dir.File("new.bin")));
    EXPECT_EQ(ReadFile(target), "existing");
}

// What a job run in a child that may not make files larger than limit bytes
// once it begins to write (as a disk that fills meanwhile: a write that
// goes past it is cut short, the next one refused) reported and what it
// left. The limit comes after the job's look at the room it has, which
// would refuse the dump before writing.
struct LimitedRun {
    ReverseError error;
    int sysError;
    DumpApplied applied;
    DumpCleanup cleanup;
    char unfinished[8];  // what the unfinished hook was told, in order: 'p' a path, '0' null
    rlim_t limit;        // set by the first write
};

LimitedRun ReverseWithFileLimit(const DumpRequest& request, rlim_t limit)
{
    LimitedRun run{};
    FILE* report = tmpfile();
    int code = RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        // The report is far smaller than the limit.
        LimitedRun child{};
        child.limit = limit;
        DumpHooks hooks{};
        hooks.context = &child;
        hooks.writing = [](void* context, bool begins, const DumpApplied*) {
            LimitedRun* run = static_cast<LimitedRun*>(context);
            struct rlimit small = {run->limit, run->limit};
            if (begins && run->limit != 0 && setrlimit(RLIMIT_FSIZE, &small) == 0)
                run->limit = 0;
        };
        hooks.unfinished = [](void* context, const char* path) {
            char* told = static_cast<LimitedRun*>(context)->unfinished;
            size_t n = strlen(told);
            if (n + 1 < sizeof static_cast<LimitedRun*>(context)->unfinished)
                told[n] = path ? 'p' : '0';
        };
        ReverseResult result = RunReverseJob(request, &hooks);
        child.error = result.error;
        child.sysError = result.sysError;
        child.applied = result.applied;
        child.cleanup = result.cleanup;
        if (child.limit != 0)
            return 2;
        fwrite(&child, sizeof child, 1, report);
        fflush(report);
        return 0;
    }, false);
    EXPECT_EQ(code, 0);
    rewind(report);
    EXPECT_EQ(fread(&run, sizeof run, 1, report), 1u);
    fclose(report);
    return run;
}

// A patch that the file system stops part way says which lines and how
// many bytes reached the file, and the file holds exactly those: here a
// limit that cuts a block, and a line, short (the disk full).
TEST(ReverseJobTest, SaysWhatAFailedPatchLeftInTheFile)
{
    TempDir dir;
    const std::string input = PatternBytes(200000);
    const std::string original(50000, 'x');
    WriteFile(dir.File("in.bin"), input);
    WriteFile(dir.File("d.txt"), DumpOf(dir.File("in.bin"), 0, 0xFFFFFFFF));
    for (rlim_t limit : {rlim_t(100008), rlim_t(131072 + 16 * 7)}) {
        SCOPED_TRACE(limit);
        WriteFile(dir.File("t.bin"), original);
        LimitedRun run = ReverseWithFileLimit(ReverseRequest(dir.File("d.txt"), dir.File("t.bin"), true, true), limit);
        EXPECT_EQ(run.error, REVERSE_WRITE_FAILED);
        EXPECT_EQ(run.sysError, EFBIG);
        EXPECT_EQ(run.applied.linesChecked, 12500u);
        EXPECT_EQ(run.applied.firstLine, 2u);
        EXPECT_EQ(run.applied.bytesApplied, limit);
        EXPECT_EQ(run.applied.linesApplied, limit / 16);
        EXPECT_EQ(run.cleanup, DUMP_OUTPUT_KEPT);
        EXPECT_TRUE(ReadFile(dir.File("t.bin")) == input.substr(0, limit));
    }
}

// An output that the way back could not finish is as it was: an existing
// file keeps its bytes, a new one is not created, and the new file written
// beside it is gone; the hooks heard of that file as unfinished and then of
// nothing to remove.
TEST(ReverseJobTest, LeavesTheOutputAsItWasWhenItCannotFinish)
{
    TempDir dir;
    WriteFile(dir.File("in.bin"), PatternBytes(100000));
    WriteFile(dir.File("d.txt"), DumpOf(dir.File("in.bin"), 0, 0xFFFFFFFF));
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "existing" : "new");
        if (existed)
            WriteFile(dir.File("b.bin"), "old");
        const std::vector<std::string> before = ListFolder(dir.Path());
        LimitedRun run = ReverseWithFileLimit(ReverseRequest(dir.File("d.txt"), dir.File("b.bin")), 65536);
        EXPECT_EQ(run.error, REVERSE_WRITE_FAILED);
        EXPECT_EQ(run.cleanup, existed ? DUMP_OUTPUT_UNTOUCHED : DUMP_OUTPUT_REMOVED);
        EXPECT_EQ(ListFolder(dir.Path()), before);
        if (existed) {
            EXPECT_EQ(ReadFile(dir.File("b.bin")), "old");
        }
        EXPECT_STREQ(run.unfinished, "p0");
    }
}

#endif

} // namespace
