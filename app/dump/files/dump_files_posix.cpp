// The POSIX side of dump_files.h: descriptors, and the device and inode
// number that tell whether two files are one. Built everywhere but Windows.
#include "dump_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

bool GetRegularFileSize(FILE* f, uint64_t* size)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool PathExists(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

bool RemoveFile(const char* path)
{
    return unlink(path) == 0;
}

bool IsSamePathText(const char* a, const char* b)
{
    return strcmp(a, b) == 0;
}

bool TellFileWritten(FILE* f, uint64_t* offset)
{
    off_t at = lseek(fileno(f), 0, SEEK_CUR);
    if (at < 0)
        return false;
    *offset = static_cast<uint64_t>(at);
    return true;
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
    else
        setvbuf(f, nullptr, _IONBF, 0);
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
