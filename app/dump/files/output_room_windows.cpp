// The Windows side of output_room.h: the kind of the file and the space
// free on its volume; Windows sets no file size limit on a process, and a
// file's offsets are signed 64-bit numbers.
#include "dump/files/output_room.h"

#include <cstring>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

OutputRoom LookAtOutputRoom(const char* path, FILE* stream)
{
    OutputRoom room{true, UINT64_MAX, UINT64_MAX, INT64_MAX};
    if (!path) {
        HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
        room.regular = h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK;
        return room;
    }
    struct _stat64 st;
    if (_stat64(path, &st) == 0 && !(st.st_mode & _S_IFREG)) {
        room.regular = false;
        return room;
    }
    // The volume's free space, asked of the file's folder.
    char folder[MAX_PATH];
    const char* cut = nullptr;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            cut = p;
    const size_t length = cut ? static_cast<size_t>(cut - path) + 1 : 0;
    if (length >= sizeof folder)
        return room;
    memcpy(folder, path, length);
    folder[length] = '\0';
    ULARGE_INTEGER available;
    if (GetDiskFreeSpaceExA(length ? folder : nullptr, &available, nullptr, nullptr))
        room.freeBytes = available.QuadPart;
    return room;
}
