// The text of the paths the dump's files are found and made at, built
// alike on every system; what a folder or a character is stays with each
// system's dump_files. Used by dump_files_posix.cpp and dump_files_windows.cpp.
#pragma once

#include <cstddef>

// The most bytes of a target's name that its unfinished replacement's name
// keeps, so that the whole stays within the 255 a name may have.
constexpr size_t REPLACEMENT_NAME_MAX = 200;

// A copy (malloc'd) of the first length bytes of text, with a NUL; null
// with errno ENOMEM when memory runs out.
char* CopyText(const char* text, size_t length);

// The first headLength bytes of head followed by the whole of tail
// (malloc'd); null with errno ENOMEM.
char* JoinText(const char* head, size_t headLength, const char* tail);

// The path (malloc'd) of the unfinished replacement for target, beside it:
// target's folder (its first folderLength bytes), a '.', nameLength bytes
// of target's name, then ".vellumet-unfinished-XXXXXX", whose last six
// letters the caller makes unique. Null with errno ENOMEM.
char* ReplacementPath(const char* target, size_t folderLength, size_t nameLength);
