// The POSIX side of output_room.h: statvfs, pathconf and the file size
// resource limit.
#include "dump/files/output_room.h"

#include <climits>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

uint64_t TimesOrMax(uint64_t a, uint64_t b)
{
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// The file system's facts, from statvfs and pathconf results.
void TakeFileSystem(bool haveVfs, const struct statvfs& vfs, long bits, OutputRoom* room)
{
    if (haveVfs)
        room->freeBytes = TimesOrMax(vfs.f_bavail, vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
    // An offset is signed: a file of FILESIZEBITS bits holds 2^(bits-1) - 1 bytes.
    room->largestFile = bits > 1 && bits < 64 ? (uint64_t{1} << (bits - 1)) - 1 : INT64_MAX;
}

} // namespace

OutputRoom LookAtOutputRoom(const char* path, FILE* stream)
{
    OutputRoom room{true, UINT64_MAX, UINT64_MAX, INT64_MAX};
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        room.sizeLimit = limit.rlim_cur;
    struct stat st;
    struct statvfs vfs;
    if (!path) {
        const int fd = fileno(stream);
        room.regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (room.regular)
            TakeFileSystem(fstatvfs(fd, &vfs) == 0, vfs, fpathconf(fd, _PC_FILESIZEBITS), &room);
        return room;
    }
    if (stat(path, &st) == 0) {
        room.regular = S_ISREG(st.st_mode);
        if (room.regular)
            TakeFileSystem(statvfs(path, &vfs) == 0, vfs, pathconf(path, _PC_FILESIZEBITS), &room);
        return room;
    }
    // A file to be created: its folder's file system.
    char folder[PATH_MAX];
    const char* slash = strrchr(path, '/');
    const size_t length = !slash ? 1 : slash == path ? 1 : static_cast<size_t>(slash - path);
    if (length >= sizeof folder)
        return room;
    memcpy(folder, slash ? path : ".", length);
    folder[length] = '\0';
    TakeFileSystem(statvfs(folder, &vfs) == 0, vfs, pathconf(folder, _PC_FILESIZEBITS), &room);
    return room;
}
