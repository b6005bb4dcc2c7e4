// The streaming loop over sources and sinks, in memory: inputs that cannot
// seek, and a read or a write that fails at any point of a dump that takes
// several of each.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "dump/dump.h"
#include "memory_io.h"

namespace {

// Long enough for several reads (128 KiB) and several writes (256 KiB of
// text), with a short line at the end.
std::string LongInput()
{
    std::string bytes(400 * 1024 + 37, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 37 + i / 509);
    return bytes;
}

struct DumpRun {
    DumpResult result;
    MemoryInput input;
    MemoryOutput output;
};

// WriteDump of [start, end) from input into output, both set up by the
// caller.
void Dump(DumpRun* run, uint64_t start, uint64_t end = UINT64_MAX)
{
    DumpSource source = MemoryDumpSource(&run->input);
    DumpSink sink = MemoryDumpSink(&run->output);
    run->result = WriteDump(&sink, &source, start, end);
}

bool IsPrefix(const std::string& part, const std::string& whole)
{
    return whole.compare(0, part.size(), part) == 0 && part.size() <= whole.size();
}

// A pipe cannot seek: the bytes before the start are read and dropped, and
// the dump is the same as from a file. A seekable input seeks instead.
TEST(WriteDumpTest, ReadsAndDropsWhereTheInputCannotSeek)
{
    const std::string bytes = LongInput();
    const uint32_t starts[] = {0, 5, 0x10000, 0x10005, 0x1FFF5, static_cast<uint32_t>(bytes.size() - 3),
                               static_cast<uint32_t>(bytes.size() + 100), 0xFFFFFFF0};
    for (uint32_t start : starts) {
        SCOPED_TRACE(start);
        DumpRun file, pipe;
        file.input.bytes = pipe.input.bytes = bytes;
        pipe.input.seekable = false;
        Dump(&file, start);
        Dump(&pipe, start);
        EXPECT_EQ(file.result.error, DUMP_OK);
        EXPECT_EQ(pipe.result.error, DUMP_OK);
        EXPECT_TRUE(pipe.output.text == file.output.text);
        if (start >= DUMP_LINE_BYTES && start < bytes.size()) {
            EXPECT_EQ(file.input.seeks, 1);
            EXPECT_GT(pipe.input.reads, file.input.reads);
        }
    }
    // The text of the lines from the start on, for one case, to be sure the
    // two agree on the right thing.
    DumpRun pipe;
    pipe.input.bytes = bytes;
    pipe.input.seekable = false;
    Dump(&pipe, 0x10005);
    EXPECT_EQ(pipe.output.text.substr(DUMP_LINE_MAX, DUMP_ADDRESS_WIDTH), "0x00010000");
}

// A read that fails at any point: a read failure with the system's error,
// after the whole lines before it; the same while reading and dropping.
TEST(WriteDumpTest, ReportsAReadFailingAtAnyPoint)
{
    const std::string bytes = LongInput();
    for (bool seekable : {true, false}) {
        DumpRun clean;
        clean.input.bytes = bytes;
        clean.input.seekable = seekable;
        Dump(&clean, 0x10005);
        ASSERT_EQ(clean.result.error, DUMP_OK);
        ASSERT_GE(clean.input.reads, 3);
        for (int at = 0; at < clean.input.reads; ++at) {
            SCOPED_TRACE(testing::Message() << (seekable ? "file" : "pipe") << ", read " << at);
            DumpRun run;
            run.input.bytes = bytes;
            run.input.seekable = seekable;
            run.input.failReadAt = at;
            run.input.sysError = EACCES;
            Dump(&run, 0x10005);
            EXPECT_EQ(run.result.error, DUMP_READ_FAILED);
            EXPECT_EQ(run.result.sysError, EACCES);
            EXPECT_EQ(run.input.reads, at + 1) << "read on after a failure";
            EXPECT_TRUE(IsPrefix(run.output.text, clean.output.text));
            EXPECT_EQ(run.output.text.size() % DUMP_LINE_MAX, 0u) << "a line cut short";
            // Nothing at all, not the header alone, before the first byte.
            EXPECT_NE(run.output.text.size(), size_t(DUMP_LINE_MAX)) << "a header with nothing under it";
            if (at == 0) {
                EXPECT_EQ(run.output.text, "");
            }
        }
    }
}

// A write that fails at any point: a write failure with the system's
// error, and nothing written after it.
TEST(WriteDumpTest, ReportsAWriteFailingAtAnyPoint)
{
    DumpRun clean;
    clean.input.bytes = LongInput();
    Dump(&clean, 0);
    ASSERT_EQ(clean.result.error, DUMP_OK);
    ASSERT_GT(clean.output.writes, 3);
    for (int at = 0; at < clean.output.writes; ++at) {
        SCOPED_TRACE(testing::Message() << "write " << at);
        DumpRun run;
        run.input.bytes = clean.input.bytes;
        run.output.failWriteAt = at;
        Dump(&run, 0);
        EXPECT_EQ(run.result.error, DUMP_WRITE_FAILED);
        EXPECT_EQ(run.result.sysError, ENOSPC);
        EXPECT_EQ(run.output.writes, at + 1) << "wrote on after a failure";
        EXPECT_TRUE(IsPrefix(run.output.text, clean.output.text));
    }
}

// A failure the system gives no reason for is still a failure: EIO.
TEST(WriteDumpTest, FailureWithoutAReasonIsAnInputOutputError)
{
    DumpRun reading;
    reading.input.bytes = "abc";
    reading.input.failReadAt = 0;
    reading.input.sysError = 0;
    Dump(&reading, 0);
    EXPECT_EQ(reading.result.error, DUMP_READ_FAILED);
    EXPECT_EQ(reading.result.sysError, EIO);

    DumpRun writing;
    writing.input.bytes = "abc";
    writing.output.failWriteAt = 0;
    writing.output.sysError = 0;
    Dump(&writing, 0);
    EXPECT_EQ(writing.result.error, DUMP_WRITE_FAILED);
    EXPECT_EQ(writing.result.sysError, EIO);
}

} // namespace
