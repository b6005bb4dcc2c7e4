// The POSIX side of dump_files.h: descriptors, and the device and inode
// number that tell whether two files are one. Built everywhere but Windows.
#include "dump/files/dump_files.h"
#include "dump/files/path_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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
    setvbuf(f, nullptr, _IONBF, 0);  // see UnbufferedWriter
    return f;
}

namespace {

// The length of the folder part of path, its last '/' included.
size_t FolderLength(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? static_cast<size_t>(slash - path) + 1 : 0;
}

// Where the symbolic link at link points, taken from the link's folder when
// relative; null with errno set. size is what lstat says of its length,
// which some file systems leave 0.
char* FollowLink(const char* link, size_t size)
{
    char* target = nullptr;
    ssize_t n = 0;
    for (size = size > 0 ? size : 256;; size *= 2) {
        free(target);
        target = static_cast<char*>(malloc(size + 1));
        n = target ? readlink(link, target, size + 1) : -1;
        if (n < 0) {
            free(target);
            return nullptr;
        }
        if (static_cast<size_t>(n) <= size)
            break;
    }
    target[n] = '\0';
    if (target[0] == '/')
        return target;
    char* joined = JoinText(link, FolderLength(link), target);
    free(target);
    return joined;
}

FILE* UnbufferedWriter(int fd)
{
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

} // namespace

bool LookAtOutputPath(const char* path, OutputPathKind* kind, char** resolved)
{
    *resolved = nullptr;
    // The links of /proc (/dev/stdout, /dev/fd/N) name open files rather
    // than places in a folder: what they reach is written where it is.
    struct stat proc;
    const bool haveProc = lstat("/proc/self", &proc) == 0;
    char* current = CopyText(path, strlen(path));
    if (!current)
        return false;
    for (int links = 0;; ++links) {
        struct stat st;
        if (lstat(current, &st) != 0) {
            if (errno != ENOENT) {
                free(current);
                return false;
            }
            *kind = OUTPUT_PATH_NEW;
            *resolved = current;
            return true;
        }
        if (haveProc && st.st_dev == proc.st_dev)
            break;
        if (S_ISREG(st.st_mode)) {
            *kind = OUTPUT_PATH_REGULAR;
            *resolved = current;
            return true;
        }
        if (!S_ISLNK(st.st_mode))
            break;
        char* next = links < 40 ? FollowLink(current, static_cast<size_t>(st.st_size)) : nullptr;
        if (links >= 40)
            errno = ELOOP;
        free(current);
        if (!next)
            return false;
        current = next;
    }
    free(current);
    *kind = OUTPUT_PATH_IN_PLACE;
    return true;
}

FILE* OpenExistingOutput(const char* path)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    return fd < 0 ? nullptr : UnbufferedWriter(fd);
}

FILE* OpenReplacementOutput(const char* target, char** tempPath)
{
    *tempPath = nullptr;
    const size_t folder = FolderLength(target);
    char* path = ReplacementPath(target, folder, std::min(strlen(target + folder), REPLACEMENT_NAME_MAX));
    if (!path)
        return nullptr;
    int fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0) {
        free(path);
        return nullptr;
    }
    // The bits and, where the system lets this user keep them, the owner of
    // the file it replaces; a new file gets what open(2) would give it.
    struct stat st;
    mode_t mode;
    if (stat(target, &st) == 0) {
        if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // This user cannot give the file away; it stays the user's own.
        }
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    FILE* f = nullptr;
    if (fchmod(fd, mode) != 0) {
        int error = errno;
        close(fd);
        errno = error;
    } else {
        f = UnbufferedWriter(fd);
    }
    if (!f) {
        int error = errno;
        unlink(path);
        free(path);
        errno = error;
        return nullptr;
    }
    *tempPath = path;
    return f;
}

bool PutReplacementInPlace(const char* tempPath, const char* target)
{
    // A file that is replaced keeps its old bytes until the new ones are
    // on the disk: a crash after the rename must not leave it empty.
    struct stat st;
    if (stat(target, &st) == 0) {
        int fd = open(tempPath, O_WRONLY | O_CLOEXEC);
        bool synced = fd >= 0 && fdatasync(fd) == 0;
        int error = errno;
        if (fd >= 0)
            close(fd);
        if (!synced) {
            errno = error;
            return false;
        }
    }
    return rename(tempPath, target) == 0;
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
    // tmpfile() would take /tmp whatever TMPDIR says.
    const char* folder = getenv("TMPDIR");
    if (!folder || !*folder)
        folder = "/tmp";
    char* path = JoinText(folder, strlen(folder), "/vellumet-spool-XXXXXX");
    if (!path)
        return nullptr;
    int fd = mkostemp(path, O_CLOEXEC);
    if (fd >= 0)
        unlink(path);
    free(path);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, "w+b");
    if (!f)
        close(fd);
    return f;
}
