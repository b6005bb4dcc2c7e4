// The streaming loop over sources and sinks, in memory: inputs that cannot
// seek, and a read or a write that fails at any point of a dump that takes
// several of each; and the line loop with a view made to show what it is
// asked for.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "dump/stream/range_writer.h"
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


// A view whose line says what the loop asked of it: the address, the
// bytes, the bytes of the dump after them (at most the 3 a batch needs)
// and what the line before carried into it (the sum of the last bytes of
// the lines before, mod 3, which each line passed over changes), padded
// to a length that varies from line to line, so that lines meet the end
// of the output buffer at every place.
class ProbeView final : public DumpLineView {
public:
    size_t LineMax() const override { return 80; }
    size_t Spare() const override { return 0; }
    size_t BatchFollowing() const override { return 3; }
    size_t WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                          size_t following) override
    {
        char* end = dst;
        for (size_t n = 0; n < lineCount; ++n)
            end += WriteLine(end, bytes + n * DUMP_LINE_BYTES, DUMP_LINE_BYTES,
                             address + static_cast<uint32_t>(n * DUMP_LINE_BYTES),
                             following + (lineCount - 1 - n) * DUMP_LINE_BYTES);
        return static_cast<size_t>(end - dst);
    }
    size_t WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address,
                     size_t following) override
    {
        const size_t length = ProbeLine(dst, bytes, count, address, following, carried_.bytes);
        carried_ = CarryOver(bytes, following, carried_);
        return length;
    }
    bool Carries() const override { return true; }
    CarriedCharacter Carried() const override { return carried_; }
    void SetCarried(CarriedCharacter carried) override { carried_ = carried; }
    CarriedCharacter CarryOver(const unsigned char* line, size_t, CarriedCharacter in) const override
    {
        return CarriedCharacter{(in.bytes + line[DUMP_LINE_BYTES - 1]) % 3u, in.kind};
    }

    static size_t ProbeLine(char* dst, const unsigned char*, size_t count, uint32_t address, size_t following,
                            unsigned carried)
    {
        int length = snprintf(dst, 40, "0x%08X %zu %zu %u ", static_cast<unsigned>(address), count,
                              following < 3 ? following : 3, carried);
        const size_t pad = address / DUMP_LINE_BYTES % 41;
        memset(dst + length, '.', pad);
        dst[length + pad] = '\n';
        return static_cast<size_t>(length) + pad + 1;
    }

private:
    CarriedCharacter carried_{0, 0};
};

// The probe's lines of the unsqueezed dump of input[start, input.size())
// at shown addresses offset on, worked out line by line.
std::vector<std::string> ProbeModel(const std::string& input, uint64_t start, uint64_t offset)
{
    std::vector<std::string> lines;
    unsigned carried = 0;
    for (uint64_t at = start / DUMP_LINE_BYTES * DUMP_LINE_BYTES; at < input.size(); at += DUMP_LINE_BYTES) {
        const size_t count = input.size() - at < DUMP_LINE_BYTES ? input.size() - at : DUMP_LINE_BYTES;
        const size_t following = input.size() - at - count;
        char line[200];
        const uint64_t shown = at + offset;
        size_t length = ProbeView::ProbeLine(line, nullptr, count, static_cast<uint32_t>(shown), following, carried);
        if (shown >> 32)
            length = WidenDumpAddress(line, length, shown);
        lines.emplace_back(line, length);
        carried = (carried + static_cast<unsigned char>(input[at + DUMP_LINE_BYTES - 1])) % 3u;
    }
    return lines;
}

// The line loop writes each line of any view once, in order, with the
// bytes after it that it needs, whether it goes in a batch, alone at the
// end of the output buffer, short at the end of the input or widened past
// 2^32; what a line carries reaches the next over the lines a squeezed
// dump passes and across the second thread's share, whose text is the
// same as one thread's.
TEST(LineLoopTest, WritesEveryLineOfAViewOnce)
{
    // Runs of a repeated line for the squeezed dump, between varied lines.
    std::string input = LongInput() + std::string(3 * DUMP_READ_BLOCK_SIZE + 5, '\x07') + LongInput();
    for (uint64_t start : {0, 21}) {
        for (uint64_t offset : {uint64_t(0), (uint64_t(1) << 32) - DUMP_READ_BLOCK_SIZE - 48}) {
            const std::vector<std::string> model = ProbeModel(input, start, offset);
            for (int variant = 0; variant < 4; ++variant) {
                const bool squeeze = variant & 1;
                const bool twoThreads = variant & 2;
                SCOPED_TRACE(testing::Message() << "start " << start << ", offset " << offset
                                                << (squeeze ? ", squeezed" : "") << (twoThreads ? ", two threads" : ""));
                MemoryInput in;
                in.bytes = input;
                MemoryOutput out;
                DumpSource source = MemoryDumpSource(&in);
                DumpSink sink = MemoryDumpSink(&out);
                ProbeView view;
                ProbeView second;
                const DumpRangeOutcome outcome =
                    WriteRangeWith(&sink, &source, start, UINT64_MAX, view,
                                   DumpLineOptions{squeeze, offset, twoThreads ? &second : nullptr}, nullptr, nullptr);
                ASSERT_EQ(outcome.result.error, DUMP_OK);
                std::string text = out.text;
                ASSERT_EQ(text.compare(0, strlen(DUMP_HEADER), DUMP_HEADER), 0);
                text.erase(0, strlen(DUMP_HEADER));
                // Every line shown is the model's line for its address, in
                // order; unsqueezed, every line of the model is shown.
                std::map<std::string, size_t> byAddress;
                for (size_t i = 0; i < model.size(); ++i)
                    byAddress[model[i].substr(0, model[i].find(' '))] = i;
                size_t next = 0;
                size_t shown = 0;
                for (size_t at = 0; at < text.size();) {
                    const size_t end = text.find('\n', at);
                    ASSERT_NE(end, std::string::npos);
                    const std::string line = text.substr(at, end + 1 - at);
                    at = end + 1;
                    if (squeeze && (line[0] == '*' || at == text.size()))
                        continue;  // a run passed over; the end line
                    const auto found = byAddress.find(line.substr(0, line.find(' ')));
                    ASSERT_NE(found, byAddress.end()) << line;
                    ASSERT_GE(found->second, next) << line;
                    ASSERT_EQ(line, model[found->second]);
                    next = found->second + 1;
                    ++shown;
                }
                if (!squeeze)
                    EXPECT_EQ(shown, model.size());
                else
                    EXPECT_LT(shown, model.size());
            }
        }
    }
}

} // namespace
