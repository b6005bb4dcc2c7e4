// The lines of a block written on two threads (thread_lines.h).
#include "dump/stream/thread_lines.h"

#include <cstdlib>

namespace {

// The text of the second thread never goes to a sink: it is sized for its
// lines, and should it fill all the same, its lines are written again by
// the loop's own view.
bool RefuseSecondText(void*, const char*, size_t, int*)
{
    return false;
}

// Room left in the second thread's text beyond its lines' longest, for the
// bytes a view may write past a line's end.
constexpr size_t THREAD_TEXT_SPARE = 4096;

// The lines the second view reads before its first, from nothing carried
// in, to learn what is: a form of four bytes at most reaches over one line
// end, and a few lines of text in any encoding mostly settle how its
// bytes pair.
constexpr size_t THREAD_LINES_BEFORE = 8;

void WriteSecondLines(void* context)
{
    ThreadLines* threads = static_cast<ThreadLines*>(context);
    threads->text.filled = 0;
    threads->written = WriteViewLines(*threads->second, &threads->text, threads->bytes, threads->size,
                                      threads->address, threads->lineAfter);
}

// Starts the second thread the first time it is wanted; false where none
// can be started.
bool ThreadReady(ThreadLines* threads)
{
    if (!threads->tried) {
        threads->tried = true;
        threads->text.text = static_cast<char*>(malloc(THREAD_TEXT_SIZE));
        threads->thread = threads->text.text ? StartSecondThread() : nullptr;
    }
    return threads->thread != nullptr;
}

// Readies second for the lines from bytes[at] on, before the loop's view
// writes those before: what view carries into them worked out from a few
// lines before at, from nothing carried in unless they are all the lines
// before. Returns what it began with.
CarriedCharacter BeginSecond(const DumpLineView& view, DumpLineView* second, const unsigned char* bytes, size_t at)
{
    second->Follow(view);
    if (!view.Carries())
        return CarriedCharacter{0, 0};
    const size_t span = THREAD_LINES_BEFORE * DUMP_LINE_BYTES;
    const size_t from = at > span ? at - span : 0;
    CarriedCharacter carried = from == 0 ? view.Carried() : CarriedCharacter{0, 0};
    for (size_t line = from; line < at; line += DUMP_LINE_BYTES)
        carried = view.CarryOver(bytes + line, at - line, carried);
    second->SetCarried(carried);
    return carried;
}

// Whether the loop's view, having written the lines before the second's,
// carries into them what the second began with; if so, it takes on what
// the second's lines carry on. The kind of no bytes carried is not used.
bool JoinSecond(DumpLineView& view, const DumpLineView& second, CarriedCharacter began)
{
    if (!view.Carries())
        return true;
    const CarriedCharacter carried = view.Carried();
    if (carried.bytes != began.bytes || (began.bytes != 0 && carried.kind != began.kind))
        return false;
    view.SetCarried(second.Carried());
    return true;
}

// Writes the lines of bytes[0..size): those before at by view here, the
// rest by the second thread at the same time.
bool WriteTwoParts(ThreadLines* threads, DumpLineView& view, DumpTextBuffer* buffer, const unsigned char* bytes,
                   size_t size, size_t at, uint64_t address, bool lineAfter)
{
    const CarriedCharacter began = BeginSecond(view, threads->second, bytes, at);
    threads->bytes = bytes + at;
    threads->size = size - at;
    threads->address = address + at;
    threads->lineAfter = lineAfter;
    BeginSecondThreadTask(threads->thread, WriteSecondLines, threads);
    RunThreadMeanwhile(threads);
    const bool written = WriteViewLines(view, buffer, bytes, at, address, true);
    const bool secondLate = WaitForSecondThreadTask(threads->thread);
    if (secondLate && threads->share > THREAD_SHARE_SCALE / 8)
        --threads->share;
    else if (!secondLate && threads->share < THREAD_SHARE_SCALE * 7 / 8)
        ++threads->share;
    if (!written)
        return false;
    if (threads->written && JoinSecond(view, *threads->second, began))
        return AppendLargeDumpText(buffer, threads->text.text, threads->text.filled);
    return WriteViewLines(view, buffer, bytes + at, size - at, address + at, lineAfter);
}

} // namespace

void BeginThreadLines(ThreadLines* threads, DumpLineView* second)
{
    *threads = ThreadLines{};
    threads->second = second;
    threads->share = THREAD_SHARE_SCALE / 2;
    threads->secondSink.write = RefuseSecondText;
    threads->text.out = &threads->secondSink;
    threads->text.capacity = THREAD_TEXT_SIZE;
}

bool WriteLinesOnThreads(ThreadLines* threads, DumpLineView& view, DumpTextBuffer* buffer,
                         const unsigned char* bytes, size_t size, uint64_t address, bool lineAfter)
{
    size_t lines = size / DUMP_LINE_BYTES;
    if (!threads->second || lines < 2 * THREAD_LINES_MIN || !ThreadReady(threads))
        return WriteViewLines(view, buffer, bytes, size, address, lineAfter);
    // Rounds of lines shared as threads->share says, the second's part no
    // more than its text takes; the loop writes what is left after the
    // last round. A short last line goes with the second's part.
    // A last round's second part may have up to THREAD_LINES_MIN lines and
    // a short one more than the others.
    const size_t lineMax = view.LineMax() + DUMP_ADDRESS_EXTRA_MAX;
    const size_t secondMax = (THREAD_TEXT_SIZE - THREAD_TEXT_SPARE) / lineMax - THREAD_LINES_MIN - 1;
    while (lines >= 2 * THREAD_LINES_MIN) {
        size_t roundLines = secondMax * THREAD_SHARE_SCALE / threads->share;
        const bool last = roundLines + THREAD_LINES_MIN > lines;
        roundLines = last ? lines : roundLines;
        const size_t mainLines = roundLines - roundLines * threads->share / THREAD_SHARE_SCALE;
        const size_t roundSize = last ? size : roundLines * DUMP_LINE_BYTES;
        if (!WriteTwoParts(threads, view, buffer, bytes, roundSize, mainLines * DUMP_LINE_BYTES, address,
                           last ? lineAfter : true))
            return false;
        if (last)
            return true;
        bytes += roundSize;
        size -= roundSize;
        address += roundSize;
        lines -= roundLines;
    }
    return WriteViewLines(view, buffer, bytes, size, address, lineAfter);
}

void SetThreadMeanwhile(ThreadLines* threads, SecondThreadTask task, void* context)
{
    threads->meanwhile = task;
    threads->meanwhileContext = context;
}

void RunThreadMeanwhile(ThreadLines* threads)
{
    const SecondThreadTask task = threads->meanwhile;
    threads->meanwhile = nullptr;
    if (task)
        task(threads->meanwhileContext);
}

void EndThreadLines(ThreadLines* threads)
{
    StopSecondThread(threads->thread);
    free(threads->text.text);
    *threads = ThreadLines{};
}
