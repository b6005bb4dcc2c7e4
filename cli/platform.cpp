// The command-line front end's calls into the system, Windows and POSIX.
#include "platform.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

double MonotonicSeconds()
{
    return static_cast<double>(GetTickCount64()) / 1000.0;
}

bool IsTerminal(FILE* f)
{
    return _isatty(_fileno(f)) != 0;
}

void SetBinaryMode(FILE* f)
{
    _setmode(_fileno(f), _O_BINARY);
}

void WidenInputPipe(FILE*)
{
}

// Any console reads UTF-8: the rendered text reaches it as UTF-16
// (console_text.h), whatever its output code page; elsewhere the ANSI code
// page.
CharacterSet UserCharacterSet(FILE* f)
{
    DWORD mode;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    if (GetConsoleMode(h, &mode))
        return CHARSET_UTF8;
    const UINT codePage = GetACP();
    return codePage == CP_UTF8 ? CHARSET_UTF8 : codePage == 932 ? CHARSET_SHIFT_JIS : CHARSET_OTHER;
}

bool EnableTerminalColor(FILE* f)
{
    DWORD mode;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    return GetConsoleMode(h, &mode)
        && ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) || SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING));
}

bool WriteToStandardError(const char* text, size_t length)
{
    return _write(2, text, static_cast<unsigned>(length)) == static_cast<int>(length);
}

void SetSignalHandler(int number, void (*handler)(int))
{
    signal(number, handler);
}

// Ctrl-C runs its handler on a thread of its own: there is nothing to hold.
void HoldSignals(bool)
{
}

bool SignalIsIgnored(int)
{
    return false;
}

void EndBySignal(int number)
{
    std::_Exit(128 + number);
}

void IgnoreSignal(int number)
{
    signal(number, SIG_IGN);
}

int OpenClosedStandardDescriptors()
{
    return 0;
}

#else
#include <clocale>
#include <fcntl.h>
#include <langinfo.h>
#include <time.h>
#include <unistd.h>

// The system's own clock rather than std::chrono, which would bring in the
// C++ runtime library and a megabyte and a half of memory with it.
double MonotonicSeconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool IsTerminal(FILE* f)
{
    return isatty(fileno(f)) != 0;
}

void SetBinaryMode(FILE*)
{
}

void WidenInputPipe(FILE* f)
{
#ifdef F_SETPIPE_SZ
    // 1 MiB, the most an unprivileged process may ask for by default.
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISFIFO(st.st_mode))
        fcntl(fileno(f), F_SETPIPE_SZ, 1024 * 1024);
#else
    (void)f;
#endif
}

CharacterSet UserCharacterSet(FILE*)
{
    // The locale is taken from the environment only for this question; the
    // dump itself never depends on it.
    const CharacterSet charset = setlocale(LC_CTYPE, "") ? CharacterSetNamed(nl_langinfo(CODESET)) : CHARSET_OTHER;
    setlocale(LC_CTYPE, "C");
    return charset;
}

bool EnableTerminalColor(FILE* f)
{
    return isatty(fileno(f)) != 0;
}

bool WriteToStandardError(const char* text, size_t length)
{
    return write(2, text, length) == static_cast<ssize_t>(length);
}

void SetSignalHandler(int number, void (*handler)(int))
{
    // Every handled signal is held off while one is handled.
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

void HoldSignals(bool hold)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &all, nullptr);
}

bool SignalIsIgnored(int number)
{
    struct sigaction action;
    return sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

void EndBySignal(int number)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigaction(number, &action, nullptr);
    raise(number);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    std::_Exit(128 + number);
}

void IgnoreSignal(int number)
{
    signal(number, SIG_IGN);
}

int OpenClosedStandardDescriptors()
{
    int closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0)
            continue;
        // The lowest free number is this one.
        if (open("/dev/null", O_RDWR) != fd)
            return -1;
        closed |= 1 << fd;
    }
    return closed;
}

#endif
