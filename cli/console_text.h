// UTF-8 text shown on a Windows console whatever its code page: the bytes
// are handed to the console as UTF-16, block by block, a character cut by
// the end of one block carried into the next. Files and pipes never come
// here. Used by main.cpp; the portable part (where a block may be cut) is
// tested everywhere, the console itself under Wine.
#pragma once

#include <cstddef>
#include <cstdio>

// The length of the longest beginning of text[0, size) that ends with no
// UTF-8 character cut short: the bytes after it (at most 3) begin a
// well-formed character that the next bytes may complete. Bytes that can
// begin no such character are never held back.
size_t Utf8UncutLength(const char* text, size_t size);

// A UTF-8 to UTF-16 converter of a stream of blocks, with the bytes that a
// block's end cut carried into the next block.
struct Utf8Carry {
    char bytes[4];
    size_t count;
};

#ifdef _WIN32
#include <windows.h>

// Writes size bytes of UTF-8 to the console screen buffer console with
// WriteConsoleW; a character cut at the end waits in carry for the next
// call. False when the console refused some of the text.
bool WriteUtf8ToConsole(HANDLE console, Utf8Carry* carry, const char* text, size_t size);

// Ends the stream: bytes still carried (a character the stream cut) are
// shown as what they are, replacement characters.
bool EndUtf8ToConsole(HANDLE console, Utf8Carry* carry);
#endif

// Where the rendered dump goes when standard output is a console: a pipe
// whose bytes a thread of this program writes to the console as UTF-16.
struct ConsoleText {
    FILE* stream;  // the dump writes here; null when not started
    void* thread;
    void* state;
};

// Starts the console's stream when out is a console (on Windows only);
// false, with nothing changed, where it is not or cannot be.
bool StartConsoleText(FILE* out, ConsoleText* text);

// Closes the stream and waits until everything written reached the
// console; false when some of it did not.
bool FinishConsoleText(ConsoleText* text);
