// Building the paths of path_text.h: bytes copied, no system asked.
#include "dump/files/path_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

char* CopyText(const char* text, size_t length)
{
    // One byte more than length holds the NUL, and text need not be terminated within its first
    // length bytes.
    char* copy = static_cast<char*>(malloc(length + 1));
    if (!copy) {
        errno = ENOMEM;
        return nullptr;
    }
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* JoinText(const char* head, size_t headLength, const char* tail)
{
    // tailSize counts tail's NUL, so the second memcpy also terminates the result.
    const size_t tailSize = strlen(tail) + 1;
    char* joined = static_cast<char*>(malloc(headLength + tailSize));
    if (!joined) {
        errno = ENOMEM;
        return nullptr;
    }
    memcpy(joined, head, headLength);
    memcpy(joined + headLength, tail, tailSize);
    return joined;
}

char* ReplacementPath(const char* target, size_t folderLength, size_t nameLength)
{
    static const char SUFFIX[] = ".vellumet-unfinished-XXXXXX";
    // sizeof SUFFIX is 28 with its NUL; e.g. target "out/data.bin" with folderLength 4 and
    // nameLength 8 gives "out/.data.bin" and the suffix, 4 + 1 + 8 + 28 bytes.
    char* path = static_cast<char*>(malloc(folderLength + 1 + nameLength + sizeof SUFFIX));
    if (!path) {
        errno = ENOMEM;
        return nullptr;
    }
    memcpy(path, target, folderLength);
    path[folderLength] = '.';
    memcpy(path + folderLength + 1, target + folderLength, nameLength);
    memcpy(path + folderLength + 1 + nameLength, SUFFIX, sizeof SUFFIX);
    return path;
}
