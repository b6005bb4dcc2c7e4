// UTF-8 text on a Windows console: where a block of it may be cut
// (portable), and the stream that hands it to the console as UTF-16.
#include "console_text.h"

namespace {

// The bytes of the well-formed character that lead begins, 0 when it
// begins none.
size_t CharacterLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether second may follow lead in a well-formed character: no overlong
// form, no surrogate, nothing past U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char second)
{
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    return second >= low && second <= high;
}

} // namespace

size_t Utf8UncutLength(const char* text, size_t size)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        const size_t start = size - back;
        if ((bytes[start] & 0xC0) == 0x80)
            continue;
        const size_t length = CharacterLength(bytes[start]);
        if (length <= back)
            return size;
        if (back >= 2 && !SecondByteFits(bytes[start], bytes[start + 1]))
            return size;
        return start;
    }
    return size;
}

#ifdef _WIN32
#include <cstring>
#include <fcntl.h>
#include <io.h>

namespace {

// Bytes converted at a time; a block never makes more UTF-16 units than it
// has bytes.
constexpr size_t CONSOLE_BLOCK = 8192;

bool WriteWide(HANDLE console, const wchar_t* wide, size_t count)
{
    while (count > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console, wide, static_cast<DWORD>(count), &written, nullptr) || written == 0)
            return false;
        wide += written;
        count -= written;
    }
    return true;
}

bool WriteConverted(HANDLE console, const char* bytes, size_t size)
{
    if (size == 0)
        return true;
    wchar_t wide[CONSOLE_BLOCK + sizeof(Utf8Carry::bytes)];
    const int count = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), wide,
                                          static_cast<int>(sizeof wide / sizeof wide[0]));
    return count > 0 && WriteWide(console, wide, static_cast<size_t>(count));
}

// The stream's other end, read by the thread that writes to the console.
struct ConsolePipe {
    HANDLE read;
    HANDLE console;
    Utf8Carry carry;
    bool shown;  // every byte read reached the console
};

// One console stream per program: standard output's.
ConsolePipe g_pipe;

DWORD WINAPI CopyToConsole(void* context)
{
    ConsolePipe* pipe = static_cast<ConsolePipe*>(context);
    char buffer[CONSOLE_BLOCK];
    DWORD got = 0;
    while (ReadFile(pipe->read, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        if (!WriteUtf8ToConsole(pipe->console, &pipe->carry, buffer, got)) {
            pipe->shown = false;
            break;
        }
    }
    if (pipe->shown)
        pipe->shown = EndUtf8ToConsole(pipe->console, &pipe->carry);
    // A writer still writing now fails, as it would on a closed pipe.
    CloseHandle(pipe->read);
    return 0;
}

} // namespace

bool WriteUtf8ToConsole(HANDLE console, Utf8Carry* carry, const char* text, size_t size)
{
    char block[CONSOLE_BLOCK + sizeof carry->bytes];
    while (size > 0) {
        size_t count = carry->count;
        memcpy(block, carry->bytes, count);
        const size_t take = size < CONSOLE_BLOCK ? size : CONSOLE_BLOCK;
        memcpy(block + count, text, take);
        count += take;
        text += take;
        size -= take;
        const size_t uncut = Utf8UncutLength(block, count);
        carry->count = count - uncut;
        memcpy(carry->bytes, block + uncut, carry->count);
        if (!WriteConverted(console, block, uncut))
            return false;
    }
    return true;
}

bool EndUtf8ToConsole(HANDLE console, Utf8Carry* carry)
{
    const size_t count = carry->count;
    carry->count = 0;
    return WriteConverted(console, carry->bytes, count);
}

bool StartConsoleText(FILE* out, ConsoleText* text)
{
    HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    DWORD mode;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return false;
    HANDLE readEnd;
    HANDLE writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 64 * 1024))
        return false;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(writeEnd);
        CloseHandle(readEnd);
        return false;
    }
    FILE* stream = _fdopen(fd, "wb");
    if (!stream) {
        _close(fd);
        CloseHandle(readEnd);
        return false;
    }
    // The dump writes whole blocks of its own.
    setvbuf(stream, nullptr, _IONBF, 0);
    g_pipe = ConsolePipe{readEnd, console, Utf8Carry{}, true};
    HANDLE thread = CreateThread(nullptr, 0, CopyToConsole, &g_pipe, 0, nullptr);
    if (!thread) {
        fclose(stream);
        CloseHandle(readEnd);
        return false;
    }
    *text = ConsoleText{stream, thread, &g_pipe};
    return true;
}

bool FinishConsoleText(ConsoleText* text)
{
    if (!text->stream)
        return true;
    // Closing the stream ends the pipe: the thread writes what is left.
    bool shown = fclose(text->stream) == 0;
    text->stream = nullptr;
    WaitForSingleObject(static_cast<HANDLE>(text->thread), INFINITE);
    CloseHandle(static_cast<HANDLE>(text->thread));
    return static_cast<ConsolePipe*>(text->state)->shown && shown;
}

#else

bool StartConsoleText(FILE*, ConsoleText*)
{
    return false;
}

bool FinishConsoleText(ConsoleText*)
{
    return true;
}

#endif
