// UTF-8 text handed to a Windows console as UTF-16: where a block may be
// cut (everywhere), and under Windows the characters read back from a
// console screen buffer, whatever its code page, written in blocks cut at
// every place and by vellumet-dump.exe itself.
#include <gtest/gtest.h>

#include <string>

#include "console_text.h"

namespace {

// The longest beginning of a block that cuts no character: a well-formed
// character's beginning at the end is held back, anything else is not.
TEST(Utf8UncutLengthTest, HoldsBackOnlyTheBeginningOfAWellFormedCharacter)
{
    struct Case {
        const char* what;
        std::string text;
        size_t uncut;
    } cases[] = {
        {"empty", "", 0},
        {"ASCII", "abc", 3},
        {"two bytes whole", "a\xC3\xA9", 3},
        {"two bytes cut", "a\xC3", 1},
        {"three bytes whole", "\xE3\x82\xA2", 3},
        {"three bytes, one there", "ab\xE3", 2},
        {"three bytes, two there", "ab\xE3\x82", 2},
        {"four bytes whole", "\xF0\x9D\x84\x9E", 4},
        {"four bytes, one there", "\xF0", 0},
        {"four bytes, three there", "x\xF0\x9D\x84", 1},
        {"after a whole character", "\xE3\x82\xA2\xE3\x82", 3},
        // Nothing a next block could make well-formed is held back.
        {"C0 begins nothing", "a\xC0", 2},
        {"C1 begins nothing", "a\xC1", 2},
        {"F5 begins nothing", "a\xF5", 2},
        {"FF begins nothing", "a\xFF", 2},
        {"overlong three bytes", "a\xE0\x80", 3},
        {"surrogate", "a\xED\xA0", 3},
        {"overlong four bytes", "a\xF0\x80\x80", 4},
        {"past U+10FFFF", "a\xF4\x90", 3},
        {"lowest three bytes", "a\xE0\xA0", 1},
        {"highest below the surrogates", "a\xED\x9F", 1},
        {"highest four bytes", "a\xF4\x8F\xBF", 1},
        {"continuation bytes alone", "a\x80\x80", 3},
        {"continuation bytes past a whole character", "\xF0\x9D\x84\x9E\x80", 5},
        {"a lead byte before too many continuations", "\xE3\x82\xA2\x80", 4},
        {"a lead byte cut after an invalid one", "\xFF\xC3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8UncutLength(c.text.data(), c.text.size()), c.uncut);
    }
}

} // namespace

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
#include <vector>

#include "temp_dir.h"

namespace {

const SHORT WIDTH = 160;

// A new screen buffer of a console of the test's own (whatever console it
// was started with, Wine's without a terminal has none that holds
// buffers), its handle inheritable by a child.
HANDLE NewScreenBuffer()
{
    static const bool made = FreeConsole() + AllocConsole() >= 0;
    (void)made;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              &inheritable, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer != INVALID_HANDLE_VALUE)
        SetConsoleScreenBufferSize(buffer, COORD{WIDTH, 50});
    return buffer;
}

// Row row of the buffer, without the spaces that fill it at the end.
std::wstring ReadRow(HANDLE buffer, SHORT row)
{
    wchar_t cells[WIDTH];
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(buffer, cells, WIDTH, COORD{0, row}, &read))
        return L"(unreadable)";
    std::wstring text(cells, read);
    return text.erase(text.find_last_not_of(L' ') + 1);
}

void Clear(HANDLE buffer)
{
    DWORD written;
    FillConsoleOutputCharacterW(buffer, L' ', WIDTH * 50, COORD{0, 0}, &written);
    SetConsoleCursorPosition(buffer, COORD{0, 0});
}

// A text of characters of one to four bytes and bytes that begin none,
// written in three blocks cut at every two places, shows as the whole
// text converted at once does; a character still cut at the end shows as
// a replacement character.
TEST(ConsoleTextTest, BlocksCutAnywhereShowTheWholeText)
{
    HANDLE buffer = NewScreenBuffer();
    ASSERT_NE(buffer, INVALID_HANDLE_VALUE) << "no console screen buffer: " << GetLastError();
    const std::string text = "A\xC3\xA9 \xE3\x83\x80\xE3\x83\xB3\xE3\x83\x97 \xE6\x97\xA5\xE6\x9C\xAC "
                             "\xFF\xC0 \xE3\x82 z";
    const std::wstring expected = L"A\u00E9 \u30C0\u30F3\u30D7 \u65E5\u672C \uFFFD\uFFFD \uFFFD z";
    for (size_t first = 0; first <= text.size(); ++first) {
        for (size_t second = first; second <= text.size(); ++second) {
            SCOPED_TRACE("cut at " + std::to_string(first) + " and " + std::to_string(second));
            Clear(buffer);
            Utf8Carry carry{};
            ASSERT_TRUE(WriteUtf8ToConsole(buffer, &carry, text.data(), first));
            ASSERT_TRUE(WriteUtf8ToConsole(buffer, &carry, text.data() + first, second - first));
            ASSERT_TRUE(WriteUtf8ToConsole(buffer, &carry, text.data() + second, text.size() - second));
            ASSERT_TRUE(EndUtf8ToConsole(buffer, &carry));
            ASSERT_EQ(ReadRow(buffer, 0), expected);
        }
    }
    // A character the stream's end cuts.
    Clear(buffer);
    Utf8Carry carry{};
    ASSERT_TRUE(WriteUtf8ToConsole(buffer, &carry, "ab\xE3\x83", 4));
    EXPECT_EQ(carry.count, 2u);
    ASSERT_TRUE(EndUtf8ToConsole(buffer, &carry));
    EXPECT_EQ(ReadRow(buffer, 0), L"ab\uFFFD");
    CloseHandle(buffer);
}

// Runs vellumet-dump.exe with arguments, its standard output the screen
// buffer; returns its exit status, or -1 when it did not end in time.
int RunDumpOnConsole(HANDLE buffer, const std::wstring& arguments)
{
    std::wstring program;
    for (const char* p = VELLUMET_DUMP_PATH; *p; ++p)
        program += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    if (program[0] == L'\\')
        program = L"Z:" + program;
    std::wstring line = L"\"" + program + L"\" " + arguments;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = buffer;
    startup.hStdError = nul;
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> command(line.begin(), line.end());
    command.push_back(0);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(nul);
        return -2;
    }
    CloseHandle(nul);
    CloseHandle(process.hThread);
    DWORD status = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 120 * 1000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &status);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

// vellumet-dump.exe on a console shows the rendered text of every encoding
// as characters, whatever the console's output code page; --text raw
// leaves the Shift_JIS bytes to the console's code page, as before.
TEST(ConsoleTextTest, DumpShowsEveryEncodingOnAnyCodePage)
{
    TempDir dir;
    // "日本語テキスト" after "Vellumet " in each encoding.
    struct Case {
        const char* encoding;
        std::string bytes;
    } cases[] = {
        {"shift_jis", "Vellumet \x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x4C\x83\x58\x83\x67"},
        {"euc-jp", "Vellumet \xC6\xFC\xCB\xDC\xB8\xEC\xA5\xC6\xA5\xAD\xA5\xB9\xA5\xC8"},
        {"utf-8", "Vellumet \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88"},
    };
    HANDLE buffer = NewScreenBuffer();
    ASSERT_NE(buffer, INVALID_HANDLE_VALUE) << "no console screen buffer: " << GetLastError();
    const UINT codePage = GetConsoleOutputCP();
    for (UINT shown : {932u, 1252u, 65001u}) {
        if (!SetConsoleOutputCP(shown))
            continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.encoding) + " on code page " + std::to_string(shown));
            const std::string input = dir.File("input.bin");
            WriteFile(input, c.bytes);
            Clear(buffer);
            std::wstring arguments = L"--color never --no-squeeze -E ";
            for (const char* p = c.encoding; *p; ++p)
                arguments += static_cast<wchar_t>(*p);
            arguments += L" \"";
            for (char ch : input)
                arguments += ch == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(ch));
            arguments += L"\"";
            ASSERT_EQ(RunDumpOnConsole(buffer, arguments), 0);
            // The first line holds 日本語 and the beginning of テ in every encoding but UTF-8.
            const std::wstring row = ReadRow(buffer, 1);
            EXPECT_NE(row.find(L"Vellumet \u65E5"), std::wstring::npos) << ReadRow(buffer, 0);
            EXPECT_NE(row.find(L"\u672C"), std::wstring::npos);
            EXPECT_NE(row.find(L"\u8A9E"), std::wstring::npos);
        }
    }
    SetConsoleOutputCP(codePage);
    CloseHandle(buffer);
}

} // namespace
#endif
