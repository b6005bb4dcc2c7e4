// The signal handlers of vellumet-dump. A handler may only make calls that
// are safe in one, so the message is written in pieces by single system
// calls and the path is kept in a fixed buffer set beforehand.
#include "interrupt.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "dump.h"
#include "platform.h"

namespace {

char g_unfinishedPath[PATH_BUFFER_SIZE];
volatile sig_atomic_t g_haveUnfinished = 0;

const struct {
    int number;
    const char* name;
} HANDLED_SIGNALS[] = {
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
#ifdef SIGHUP
    {SIGHUP, "SIGHUP"},
#endif
};

void WriteText(const char* text)
{
    WriteToStandardError(text, strlen(text));
}

void OnInterrupt(int number)
{
    const char* name = "a signal";
    for (const auto& s : HANDLED_SIGNALS)
        if (s.number == number)
            name = s.name;
    WriteText("vellumet-dump: interrupted by ");
    WriteText(name);
    if (g_haveUnfinished) {
        if (RemoveFile(g_unfinishedPath)) {
            WriteText("; removed the unfinished ");
        } else {
            WriteText("; could not remove the unfinished ");
        }
        WriteText(g_unfinishedPath);
    }
    WriteText("\n");
    std::_Exit(128 + number);
}

} // namespace

void InstallInterruptHandlers()
{
    for (const auto& s : HANDLED_SIGNALS)
        SetSignalHandler(s.number, OnInterrupt);
}

void SetUnfinishedOutput(const char* path)
{
    g_haveUnfinished = 0;
    if (!path)
        return;
    size_t n = strlen(path);
    if (n >= sizeof g_unfinishedPath)
        return;
    memcpy(g_unfinishedPath, path, n + 1);
    g_haveUnfinished = 1;
}
