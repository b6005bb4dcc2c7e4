// The signal handlers of vellumet-dump. A handler may only make calls that
// are safe in one, so the message is written in pieces by single system
// calls, from a path and counts set beforehand; while a patch writes, the
// signals are held, so that the counts it reports are what reached the
// file.
#include "interrupt.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "dump/files/dump_files.h"
#include "platform.h"
#include "report.h"
#include "terminal_text.h"

namespace {

// The unfinished output: a copy of its path, of any length, made before
// it is named to the handler, and the path as messages show it.
char* g_unfinishedPath = nullptr;
size_t g_unfinishedCapacity = 0;
char* g_unfinishedShown = nullptr;
volatile sig_atomic_t g_haveUnfinished = 0;
bool g_outputExisted = false;  // before the job: said as what is left of it

// A patch under way: what reached its file when the last write ended.
const char* g_dumpName = nullptr;
const char* g_outputName = nullptr;  // as messages show it
const char* g_outputPath = nullptr;
DumpApplied g_applied;
bool g_patching = false;
volatile sig_atomic_t g_havePatch = 0;

bool g_toStandardOutput = false;
const ProgressLine* g_progressLine = nullptr;

// Every signal whose default ends the program (but SIGKILL and SIGSTOP,
// which cannot be caught, and SIGXFSZ: a file size limit is a write that
// fails).
const struct {
    int number;
    const char* name;
} HANDLED_SIGNALS[] = {
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
#ifdef SIGHUP
    {SIGHUP, "SIGHUP"},
    {SIGQUIT, "SIGQUIT"},
    {SIGPIPE, "SIGPIPE"},
    {SIGALRM, "SIGALRM"},
    {SIGUSR1, "SIGUSR1"},
    {SIGUSR2, "SIGUSR2"},
    {SIGXCPU, "SIGXCPU"},
    {SIGVTALRM, "SIGVTALRM"},
    {SIGPROF, "SIGPROF"},
#endif
};

void WriteText(const char* text)
{
    WriteToStandardError(text, strlen(text));
}

void OnInterrupt(int number)
{
#ifdef SIGPIPE
    // The reader of the dump has gone: with no new file to remove and no
    // patch to account for, the run ends quietly, as a filter does.
    if (number == SIGPIPE && !g_haveUnfinished && !g_patching)
        EndBySignal(number);
#endif
    const char* name = "a signal";
    for (const auto& s : HANDLED_SIGNALS)
        if (s.number == number)
            name = s.name;
    if (g_progressLine && g_progressLine->open)
        WriteText("\n");
    WriteText("vellumet-dump: interrupted by ");
    WriteText(name);
    if (g_haveUnfinished) {
        if (RemoveFile(g_unfinishedPath)) {
            WriteText("; ");
            WriteText(g_outputName);
            WriteText(g_outputExisted ? " is left as it was" : " not created");
        } else {
            WriteText("; could not remove the unfinished ");
            WriteText(g_unfinishedShown);
        }
    } else if (g_havePatch) {
        char applied[1024];
        FormatApplied(applied, sizeof applied, g_applied, g_dumpName);
        WriteText("; ");
        WriteText(applied);
        WriteText(" to ");
        WriteText(g_outputName);
    } else if (g_patching) {
        WriteText("; nothing written to ");
        WriteText(g_outputName);
    } else if (g_toStandardOutput) {
        WriteText("; standard output is incomplete");
    }
    WriteText("\n");
    std::_Exit(128 + number);
}

void SetUnfinished(void*, const char* path)
{
    g_haveUnfinished = 0;
    if (!path)
        return;
    size_t n = strlen(path) + 1;
    if (n > g_unfinishedCapacity) {
        char* grown = static_cast<char*>(realloc(g_unfinishedPath, n));
        if (!grown)
            return;
        g_unfinishedPath = grown;
        char* shown = static_cast<char*>(realloc(g_unfinishedShown, n * TERMINAL_ESCAPE_MAX));
        if (!shown)
            return;
        g_unfinishedShown = shown;
        g_unfinishedCapacity = n;
    }
    memcpy(g_unfinishedPath, path, n);
    EscapeForMessage(g_unfinishedShown, n * TERMINAL_ESCAPE_MAX, path);
    g_outputExisted = PathExists(g_outputPath);
    g_haveUnfinished = 1;
}

void TellSettling(void*, bool begins)
{
    HoldSignals(begins);
}

void TellWriting(void*, bool begins, const DumpApplied* applied)
{
    if (begins) {
        HoldSignals(true);
        return;
    }
    g_applied = *applied;
    g_havePatch = 1;
    HoldSignals(false);
}

// name as messages show it, in memory that stays.
const char* ShownName(const char* name)
{
    const size_t size = strlen(name) * TERMINAL_ESCAPE_MAX + 1;
    char* shown = static_cast<char*>(malloc(size));
    if (!shown)
        return "the file";
    EscapeForMessage(shown, size, name);
    return shown;
}

} // namespace

void InstallInterruptHandlers()
{
    // A signal ignored from the start (nohup) stays ignored.
    for (const auto& s : HANDLED_SIGNALS)
        if (!SignalIsIgnored(s.number))
            SetSignalHandler(s.number, OnInterrupt);
}

DumpHooks InterruptHooks(const char* dumpName, const char* outputName, bool patching, bool toStandardOutput)
{
    g_dumpName = ShownName(dumpName);
    g_outputName = ShownName(outputName);
    g_outputPath = outputName;
    g_patching = patching;
    g_toStandardOutput = toStandardOutput;
    DumpHooks hooks{};
    hooks.unfinished = SetUnfinished;
    hooks.settling = TellSettling;
    if (patching)
        hooks.writing = TellWriting;
    return hooks;
}

void WatchProgressLine(const ProgressLine* line)
{
    g_progressLine = line;
}
