// The Windows side of dump_files.h: the C runtime's descriptors, and the
// volume serial number and file index that tell whether two files are one.
// Built in the Windows programs only.
#include "dump/files/dump_files.h"
#include "dump/files/path_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <io.h>
#include <windows.h>

namespace {

// Reaches the system handle behind the C runtime's descriptor and asks for its volume serial
// number and file index. False when the descriptor has no handle or the query fails, so the
// identity checks below then answer false.
bool GetFileIdentity(FILE* f, BY_HANDLE_FILE_INFORMATION* info)
{
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    return h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, info);
}

} // namespace

// "rb" keeps the C runtime from turning CR LF into LF, so the dump sees the file's bytes as they
// are.
FILE* OpenDumpInput(const char* path)
{
    return fopen(path, "rb");
}

// Unlike OpenExistingOutput, this stream is unbuffered, so each write goes straight to the
// descriptor. _S_IREAD | _S_IWRITE leaves a created file writable.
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

namespace {

// The length of the folder part of path: up to its last '\\', '/' or the
// ':' of a drive, the second bytes of double-byte characters (0x5C among
// them) passed over.
size_t FolderLength(const char* path)
{
    size_t folder = 0;
    for (size_t i = 0; path[i]; ++i) {
        // A lead byte with a byte after it takes that byte along, so a 0x5C second byte is not
        // taken for a '\\'. With "C:\\dir\\a.txt" the last separator is at 6 and the folder length
        // is 7; with "C:x" it is 2.
        if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && path[i + 1])
            ++i;
        else if (path[i] == '\\' || path[i] == '/' || path[i] == ':')
            folder = i + 1;
    }
    return folder;
}

// The length of name's first characters that fit in limit bytes, no
// double-byte character cut.
size_t CharactersWithin(const char* name, size_t limit)
{
    size_t i = 0;
    while (name[i]) {
        // Takes a whole pair or one byte and stops before a character that would pass limit. With
        // limit 3 and a name of "ab" then a pair, it gives 2, so the pair is not cut in half.
        size_t step = IsDBCSLeadByte(static_cast<BYTE>(name[i])) && name[i + 1] ? 2 : 1;
        if (i + step > limit)
            break;
        i += step;
    }
    return i;
}

} // namespace

bool LookAtOutputPath(const char* path, OutputPathKind* kind, char** resolved)
{
    *resolved = nullptr;
    // Access 0 and backup semantics let folders and files the user may not read be opened just to
    // look at them. Any failure to open, not only a missing file, counts as OUTPUT_PATH_NEW.
    // *resolved is the path text as given.
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *kind = OUTPUT_PATH_NEW;
    } else {
        // NUL, CON and the like are no files on a disk; folders fail later.
        BY_HANDLE_FILE_INFORMATION info;
        bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)
            && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        CloseHandle(h);
        *kind = regular ? OUTPUT_PATH_REGULAR : OUTPUT_PATH_IN_PLACE;
        if (!regular)
            return true;
    }
    *resolved = CopyText(path, strlen(path));
    return *resolved != nullptr;
}

// Without _O_CREAT, a path that names nothing fails instead of creating a file.
FILE* OpenExistingOutput(const char* path)
{
    int fd = _open(path, _O_WRONLY | _O_BINARY);
    if (fd < 0)
        return nullptr;
    FILE* f = _fdopen(fd, "wb");
    if (!f)
        _close(fd);
    return f;
}

FILE* OpenReplacementOutput(const char* target, char** tempPath)
{
    *tempPath = nullptr;
    const size_t folder = FolderLength(target);
    char* path = ReplacementPath(target, folder, CharactersWithin(target + folder, REPLACEMENT_NAME_MAX));
    if (!path)
        return nullptr;
    // The six X's that end the name.
    char* letters = path + strlen(path) - 6;
    // Each attempt adds 2654435761 times the attempt number, mod 2^32, to a seed from the tick
    // count and process id. The name's six letters are that value's base-36 digits, lowest first.
    // _O_EXCL fails with EEXIST on a name already taken, which moves on to the next attempt. Any
    // other error, or 100 attempts, gives up.
    unsigned seed = static_cast<unsigned>(GetTickCount()) ^ (static_cast<unsigned>(GetCurrentProcessId()) << 16);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned value = seed + static_cast<unsigned>(attempt) * 2654435761u;
        for (int i = 0; i < 6; ++i, value /= 36)
            letters[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36];
        int fd = _open(path, _O_WRONLY | _O_BINARY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        FILE* f = _fdopen(fd, "wb");
        if (!f) {
            _close(fd);
            _unlink(path);
            break;
        }
        setvbuf(f, nullptr, _IONBF, 0);
        *tempPath = path;
        return f;
    }
    // errno is saved across free, so the caller sees why the open failed.
    int error = errno;
    free(path);
    errno = error;
    return nullptr;
}

bool PutReplacementInPlace(const char* tempPath, const char* target)
{
    // REPLACE_EXISTING lets the move take the place of an existing target. WRITE_THROUGH returns
    // only once the move has reached the disk.
    if (MoveFileExA(tempPath, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // The system's error is mapped to errno for callers that report errno: access or sharing
    // errors become EACCES, a full disk ENOSPC, and anything else EIO.
    DWORD error = GetLastError();
    errno = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
          : error == ERROR_DISK_FULL                                          ? ENOSPC
                                                                              : EIO;
    return false;
}

bool TruncateDumpOutput(FILE* out)
{
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    // Only disk files are emptied. A console, pipe or device reports another file type and is left
    // as it is.
    return GetFileType(h) != FILE_TYPE_DISK || _chsize(_fileno(out), 0) == 0;
}

bool IsSameOpenFile(FILE* a, FILE* b)
{
    BY_HANDLE_FILE_INFORMATION ia, ib;
    // The volume serial number and the file index, split into high and low halves, tell one file
    // apart from every other one while both are open.
    return GetFileIdentity(a, &ia) && GetFileIdentity(b, &ib)
        && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber
        && ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool IsOpenFileAtPath(FILE* f, const char* path)
{
    // Access 0 with every sharing mode opens the path without clashing with how f has it open.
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
    struct _stat64 st;
    // _fstat64 keeps sizes past 2 GiB exact.
    return _fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

bool GetRegularFileSize(FILE* f, uint64_t* size)
{
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool PathExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(const char* path)
{
    return _unlink(path) == 0;
}

bool IsSamePathText(const char* a, const char* b)
{
    // Folds only ASCII A to Z, byte by byte. The strings match only when they end at the same
    // place, since a NUL against any other byte differs: "C:\\A.TXT" matches "c:\\a.txt".
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}

bool TellFileWritten(FILE* f, uint64_t* offset)
{
    // Asks the descriptor rather than the stream, so a stream buffer does not shift the answer.
    long long at = _lseeki64(_fileno(f), 0, SEEK_CUR);
    if (at < 0)
        return false;
    *offset = static_cast<uint64_t>(at);
    return true;
}

FILE* OpenOutputForPatch(const char* path)
{
    // A folder is turned away before fopen. A path that names nothing falls through to "r+b",
    // which neither creates nor truncates, so the open fails.
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return nullptr;
    }
    FILE* f = fopen(path, "r+b");
    if (f)
        setvbuf(f, nullptr, _IONBF, 0);
    return f;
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
    // Leaves the stream at the file's end.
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
    // n above MAX_PATH means the folder did not fit in the buffer. GetTempFileNameA with 0 creates
    // the empty file itself. errno is set here because neither call sets it.
    if (n == 0 || n > MAX_PATH || GetTempFileNameA(folder, "vlm", 0, path) == 0) {
        errno = EACCES;
        return nullptr;
    }
    // _O_TEMPORARY removes the file when its last descriptor closes.
    int fd = _open(path, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    FILE* f = _fdopen(fd, "w+b");
    if (!f)
        _close(fd);
    return f;
}
