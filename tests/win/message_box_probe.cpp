// Waits for a message box on the desktop, in the foreground with the focus
// on one of its buttons so that keys reach it, and prints its title and text in UTF-8. Used by end_to_end.sh,
// from outside the program under test: Wine's virtual desktop is one X
// window, so what stands in it is read here.
//
// Usage: message_box_probe.exe SECONDS
//   Prints the title on one line, then the text as it is; exit status 0,
//   or 1 when no message box was in the foreground within SECONDS.
// Usage: message_box_probe.exe SECONDS return
//   Presses Return on the message box through the system's own keyboard
//   input (X keys have been seen lost by Wine once the dialog had gone), and
//   again every few seconds while it stands; exit status 0 once it is gone,
//   1 when it still stands after SECONDS.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Return pressed and let go, as the keyboard would.
void PressReturn()
{
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_RETURN;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof keys[0]);
}

HWND FindBoxTakingKeys()
{
    Found found = {nullptr, false, std::wstring()};
    EnumWindows(OnTopLevel, reinterpret_cast<LPARAM>(&found));
    return found.box && TakesKeys(found.box) ? found.box : nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const DWORD seconds = argc > 1 ? strtoul(argv[1], nullptr, 10) : 60;
    const bool pressReturn = argc > 2 && strcmp(argv[2], "return") == 0;
    const DWORD start = GetTickCount();
    HWND pressed = nullptr;
    DWORD pressedAt = 0;
    for (;;) {
        HWND box = FindBoxTakingKeys();
        if (box && !pressReturn) {
            Found found = {box, false, std::wstring()};
            EnumChildWindows(box, OnChild, reinterpret_cast<LPARAM>(&found));
            PrintUtf8(WindowText(box));
            fputc('\n', stdout);
            PrintUtf8(found.text);
            return 0;
        }
        if (pressReturn && pressed && !IsWindow(pressed))
            return 0;
        if (pressReturn && box && (box != pressed || GetTickCount() - pressedAt >= 3000)) {
            PressReturn();
            pressed = box;
            pressedAt = GetTickCount();
        }
        if (GetTickCount() - start >= seconds * 1000)
            return 1;
        Sleep(100);
    }
}
