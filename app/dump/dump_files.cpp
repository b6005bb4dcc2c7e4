// Opening the dump job's files, telling whether two open files are one
// (POSIX compares device and inode, Windows volume serial and file index),
// seeking, and open files as the dump's source and sink.
#include "dump_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

namespace {

bool GetFileIdentity(FILE* f, BY_HANDLE_FILE_INFORMATION* info)
{
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    return h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, info);
}

} // namespace

FILE* OpenDumpInput(const char* path)
{
    return fopen(path, "rb");
}

FILE* OpenDumpOutputUntruncated(const char* path)
{
    // _O_CREAT without _O_TRUNC: an existing file keeps its bytes.
    int fd = _open(path, _O_WRONLY | _O_BINARY | _O_CREAT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    FILE* f = _fdopen(fd, "wb");
    if (!f)
        _close(fd);
    else
        setvbuf(f, nullptr, _IONBF, 0);  // see the POSIX side
    return f;
}

bool TruncateDumpOutput(FILE* out)
{
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    return GetFileType(h) != FILE_TYPE_DISK || _chsize(_fileno(out), 0) == 0;
}

bool IsSameOpenFile(FILE* a, FILE* b)
{
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return GetFileIdentity(a, &ia) && GetFileIdentity(b, &ib)
        && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber
        && ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool IsOpenFileAtPath(FILE* f, const char* path)
{
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION ia, ib;
    bool same = GetFileInformationByHandle(h, &ib) && GetFileIdentity(f, &ia)
        && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber
        && ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
    CloseHandle(h);
    return same;
}

bool IsRegularFile(FILE* f)
{
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    return GetFileType(h) == FILE_TYPE_DISK;
}

FILE* OpenOutputForPatch(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return nullptr;
    }
    return fopen(path, "r+b");
}

bool SeekStream(FILE* f, uint64_t offset)
{
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
}

bool GetStreamPosition(FILE* f, uint64_t* offset)
{
    long long at = _ftelli64(f);
    if (at < 0)
        return false;
    *offset = static_cast<uint64_t>(at);
    return true;
}

bool GetStreamSize(FILE* f, uint64_t* size)
{
    if (_fseeki64(f, 0, SEEK_END) != 0)
        return false;
    long long end = _ftelli64(f);
    if (end < 0)
        return false;
    *size = static_cast<uint64_t>(end);
    return true;
}

FILE* OpenSpoolFile()
{
    // tmpfile() would create the file in the root of the drive, which a
    // user may not write; the user's temporary folder is meant for it.
    char folder[MAX_PATH + 1];
    char path[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n > MAX_PATH || GetTempFileNameA(folder, "vlm", 0, path) == 0) {
        errno = EACCES;
        return nullptr;
    }
    int fd = _open(path, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    FILE* f = _fdopen(fd, "w+b");
    if (!f)
        _close(fd);
    return f;
}

#else
#include <unistd.h>

FILE* OpenDumpInput(const char* path)
{
    FILE* f = fopen(path, "rb");
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    // Read once from start to end: the system may read further ahead.
    if (f)
        posix_fadvise(fileno(f), 0, 0, POSIX_FADV_SEQUENTIAL);
    return f;
}

FILE* OpenDumpOutputUntruncated(const char* path)
{
    // O_CREAT without O_TRUNC: an existing file keeps its bytes, and a
    // dangling symbolic link gets its target created, as with fopen.
    int fd = open(path, O_WRONLY | O_CLOEXEC | O_CREAT, 0666);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        return nullptr;
    }
    // The dump hands over whole page-sized blocks of its own; a stream
    // buffer would copy each and split its write in two, and the file
    // system takes a write that ends part way into a page at a high price.
    setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

bool TruncateDumpOutput(FILE* out)
{
    // An empty file is left alone: ext4 takes a truncation to zero, even of
    // an empty file, as a file being replaced, and then makes the close
    // push all the new data to the disk before it returns, which for a
    // large dump costs more than the formatting.
    struct stat st;
    if (fstat(fileno(out), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) || st.st_size == 0 || ftruncate(fileno(out), 0) == 0;
}

bool IsSameOpenFile(FILE* a, FILE* b)
{
    struct stat sa, sb;
    return fstat(fileno(a), &sa) == 0 && fstat(fileno(b), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsOpenFileAtPath(FILE* f, const char* path)
{
    struct stat sa, sb;
    return fstat(fileno(f), &sa) == 0 && stat(path, &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsRegularFile(FILE* f)
{
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

FILE* OpenOutputForPatch(const char* path)
{
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return nullptr;
    }
    FILE* f = fdopen(fd, "r+b");
    if (!f)
        close(fd);
    return f;
}

bool SeekStream(FILE* f, uint64_t offset)
{
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool GetStreamPosition(FILE* f, uint64_t* offset)
{
    off_t at = ftello(f);
    if (at < 0)
        return false;
    *offset = static_cast<uint64_t>(at);
    return true;
}

bool GetStreamSize(FILE* f, uint64_t* size)
{
    if (fseeko(f, 0, SEEK_END) != 0)
        return false;
    off_t end = ftello(f);
    if (end < 0)
        return false;
    *size = static_cast<uint64_t>(end);
    return true;
}

FILE* OpenSpoolFile()
{
    return tmpfile();
}

#endif

namespace {

// The errno value behind a failed stream call.
int StreamError()
{
    return errno ? errno : EIO;
}

bool ReadSource(void* context, unsigned char* dst, size_t size, size_t* got, int* sysError)
{
    FILE* in = static_cast<FILE*>(context);
    *got = fread(dst, 1, size, in);
    if (*got < size && ferror(in)) {
        *sysError = StreamError();
        return false;
    }
    return true;
}

bool SeekSource(void* context, uint64_t offset)
{
    return SeekStream(static_cast<FILE*>(context), offset);
}

bool WriteSink(void* context, const char* data, size_t size, int* sysError)
{
    if (fwrite(data, 1, size, static_cast<FILE*>(context)) == size)
        return true;
    *sysError = StreamError();
    return false;
}

bool FlushSink(void* context, int* sysError)
{
    FILE* out = static_cast<FILE*>(context);
    if (fflush(out) == 0 && !ferror(out))
        return true;
    *sysError = StreamError();
    return false;
}

bool CloseSink(void* context, int* sysError)
{
    FILE* out = static_cast<FILE*>(context);
    bool kept = !ferror(out);
    if (fclose(out) != 0)
        kept = false;
    if (!kept)
        *sysError = StreamError();
    return kept;
}

} // namespace

DumpSource FileDumpSource(FILE* in)
{
    return DumpSource{in, ReadSource, SeekSource};
}

DumpSink FileDumpSink(FILE* out)
{
    return DumpSink{out, WriteSink, FlushSink, CloseSink};
}

DumpSink StreamDumpSink(FILE* out)
{
    return DumpSink{out, WriteSink, FlushSink, FlushSink};
}
