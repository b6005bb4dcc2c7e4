// The command-line front end's calls into the system, Windows and POSIX.
#include "platform.h"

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

bool IsRegularFileStream(FILE* f)
{
    struct _stat64 st;
    return _fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

uint64_t RegularFileSize(const char* path)
{
    struct _stat64 st;
    if (_stat64(path, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

void SetBinaryMode(FILE* f)
{
    _setmode(_fileno(f), _O_BINARY);
}

#else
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

bool IsRegularFileStream(FILE* f)
{
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

uint64_t RegularFileSize(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

void SetBinaryMode(FILE*)
{
}

#endif
