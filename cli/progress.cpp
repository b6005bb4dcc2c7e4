// The progress line of vellumet-dump: what it says, when it is drawn, and
// drawing it over itself with a carriage return.
#include "progress.h"

#include <cstring>

#include "dump/dump.h"
#include "platform.h"

namespace {

// "512 B", "12.5 KiB", "300.0 MiB", "1.25 GiB".
void FormatSize(char* dst, size_t size, double bytes)
{
    const double KIB = 1024.0, MIB = KIB * 1024.0, GIB = MIB * 1024.0;
    if (bytes < KIB)
        snprintf(dst, size, "%.0f B", bytes);
    else if (bytes < MIB)
        snprintf(dst, size, "%.1f KiB", bytes / KIB);
    else if (bytes < GIB)
        snprintf(dst, size, "%.1f MiB", bytes / MIB);
    else
        snprintf(dst, size, "%.2f GiB", bytes / GIB);
}

// Writes text over the line drawn before, padding with spaces where the
// old line was longer.
void Draw(ProgressLine* line, double now)
{
    char text[128];
    size_t length = FormatProgress(text, sizeof text, line->done, line->total, now - line->startSeconds);
    size_t padding = line->drawnLength > length ? line->drawnLength - length : 0;
    // Open before a byte of it shows: an interrupt that comes as the line
    // appears must end it before its message.
    line->open = 1;
    fprintf(line->terminal, "\r%s%*s", text, static_cast<int>(padding), "");
    fflush(line->terminal);
    line->drawnLength = length;
    line->drawnSeconds = now;
}

} // namespace

size_t FormatProgress(char* dst, size_t size, uint64_t done, uint64_t total, double seconds)
{
    char doneText[32], totalText[32], rateText[32];
    FormatSize(doneText, sizeof doneText, static_cast<double>(done));
    FormatSize(rateText, sizeof rateText, seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
    int length;
    if (total > 0) {
        FormatSize(totalText, sizeof totalText, static_cast<double>(total));
        unsigned percent = static_cast<unsigned>(done >= total ? 100 : done * 100 / total);
        length = snprintf(dst, size, "vellumet-dump: %s of %s (%u%%), %s/s", doneText, totalText, percent, rateText);
    } else {
        length = snprintf(dst, size, "vellumet-dump: %s, %s/s", doneText, rateText);
    }
    if (length < 0)
        return 0;
    return static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size - 1;
}

bool IsProgressDue(const ProgressLine& line, double now)
{
    if (now - line.startSeconds < PROGRESS_DELAY_SECONDS)
        return false;
    return line.drawnLength == 0 || now - line.drawnSeconds >= PROGRESS_INTERVAL_SECONDS;
}

void BeginProgressLine(ProgressLine* line, FILE* terminal, uint64_t total, double now)
{
    line->terminal = terminal;
    line->total = total;
    line->startSeconds = now;
    line->drawnSeconds = now;
    line->done = 0;
    line->drawnLength = 0;
    line->open = 0;
}

void UpdateProgressLine(ProgressLine* line, uint64_t done, double now)
{
    line->done = done;
    if (IsProgressDue(*line, now))
        Draw(line, now);
}

void EndProgressLine(ProgressLine* line, double now)
{
    if (line->drawnLength == 0)
        return;
    Draw(line, now);
    fputc('\n', line->terminal);
    fflush(line->terminal);
    line->open = 0;
}

void OnDumpBegin(void* line, uint64_t total)
{
    BeginProgressLine(static_cast<ProgressLine*>(line), stderr, total, MonotonicSeconds());
}

void OnDumpProgress(void* line, uint64_t done)
{
    UpdateProgressLine(static_cast<ProgressLine*>(line), done, MonotonicSeconds());
}
