// Waits for a message box on the desktop, in the foreground with the focus
// on one of its buttons so that keys reach it, and prints its title and text in UTF-8. Used by end_to_end.sh,
// from outside the program under test: Wine's virtual desktop is one X
// window, so what stands in it is read here.
//
// Usage: message_box_probe.exe SECONDS
//   Prints the title on one line, then the text as it is; exit status 0,
//   or 1 when no message box was in the foreground within SECONDS.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

// A message box: a visible dialog window with a text and no edit control,
// which sets it apart from the parameters dialog.
struct Found {
    HWND box;
    bool hasEdit;
    std::wstring text;
};

std::wstring WindowText(HWND hwnd)
{
    wchar_t text[2048];
    int n = GetWindowTextW(hwnd, text, 2048);
    return std::wstring(text, n > 0 ? n : 0);
}

std::wstring ClassName(HWND hwnd)
{
    wchar_t name[64];
    int n = GetClassNameW(hwnd, name, 64);
    return std::wstring(name, n > 0 ? n : 0);
}

BOOL CALLBACK OnChild(HWND child, LPARAM context)
{
    Found* found = reinterpret_cast<Found*>(context);
    std::wstring name = ClassName(child);
    if (_wcsicmp(name.c_str(), L"Edit") == 0)
        found->hasEdit = true;
    else if (_wcsicmp(name.c_str(), L"Static") == 0 && found->text.empty())
        found->text = WindowText(child);
    return TRUE;
}

BOOL CALLBACK OnTopLevel(HWND hwnd, LPARAM context)
{
    Found* found = reinterpret_cast<Found*>(context);
    if (!IsWindowVisible(hwnd) || ClassName(hwnd) != L"#32770")
        return TRUE;
    Found candidate = {hwnd, false, std::wstring()};
    EnumChildWindows(hwnd, OnChild, reinterpret_cast<LPARAM>(&candidate));
    if (candidate.hasEdit || candidate.text.empty())
        return TRUE;
    *found = candidate;
    return FALSE;
}

// True when keys go to box: it is the foreground window, the active window
// of its thread, and one of its controls has the keyboard focus.
bool TakesKeys(HWND box)
{
    GUITHREADINFO info;
    info.cbSize = sizeof info;
    return GetForegroundWindow() == box && GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &info)
        && info.hwndActive == box && info.hwndFocus && IsChild(box, info.hwndFocus);
}

void PrintUtf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string bytes(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], n, nullptr, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), stdout);
}

} // namespace

int main(int argc, char** argv)
{
    DWORD seconds = argc > 1 ? strtoul(argv[1], nullptr, 10) : 60;
    DWORD start = GetTickCount();
    for (;;) {
        Found found = {nullptr, false, std::wstring()};
        EnumWindows(OnTopLevel, reinterpret_cast<LPARAM>(&found));
        if (found.box && TakesKeys(found.box)) {
            PrintUtf8(WindowText(found.box));
            fputc('\n', stdout);
            PrintUtf8(found.text);
            return 0;
        }
        if (GetTickCount() - start >= seconds * 1000)
            return 1;
        Sleep(100);
    }
}
