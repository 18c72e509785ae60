// Stand-in for the released application. Each start appends one line
// ("started <pid> <argument count>") to a marker file: the file named by the
// environment variable VELMORA_DEMO_MARKER (tests, which then need no
// window), else "velmora-demo-started.txt" in the user's temporary folder,
// followed by a small window that stays until it is closed.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Append-only access with OPEN_ALWAYS creates the file if absent and puts each start's line at the
// end. Shared read/write lets another process read or append meanwhile. If the file cannot be
// opened, no marker is written.
void append_marker(const std::wstring& path, int argc) {
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    char line[64];
    // snprintf returns the length without the terminator, so only the text and CRLF are written;
    // pid 4120 with 2 arguments gives "started 4120 2\r\n", 16 bytes.
    int n = std::snprintf(line, sizeof line, "started %lu %d\r\n", GetCurrentProcessId(), argc);
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(n), &written, nullptr);
    CloseHandle(file);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT rect;
            GetClientRect(hwnd, &rect);
            DrawTextW(dc, L"Velmora запущена", -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_DESTROY:
            // Posting WM_QUIT makes GetMessageW return 0, which ends the loop in show_window.
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

int show_window(HINSTANCE instance) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"VelmoraDemoApp";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Velmora", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                360, 160, nullptr, nullptr, instance, nullptr);
    // If the window cannot be created, the process exits with 1 without showing anything.
    if (hwnd == nullptr)
        return 1;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    MSG msg;
    // GetMessageW returns -1 on error and 0 on WM_QUIT; the > 0 test stops on both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    // Only the count is kept, so the array is freed at once; if parsing fails, argc stays 0.
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc))
        LocalFree(argv);
    // The first entry is the program itself, so a start with no arguments reports 0.
    int arguments = argc > 0 ? argc - 1 : 0;

    wchar_t marker[32768];
    DWORD n = GetEnvironmentVariableW(L"VELMORA_DEMO_MARKER", marker, 32768);
    // A missing variable returns 0, and a too-small buffer returns the needed size, so both fall
    // through to the temporary-folder path.
    if (n > 0 && n < 32768) {
        append_marker(marker, arguments);
        return 0;
    }
    wchar_t temp[MAX_PATH + 1];
    DWORD t = GetTempPathW(MAX_PATH + 1, temp);
    // A failed or over-long temp path skips the marker, but the window still opens.
    if (t > 0 && t <= MAX_PATH)
        append_marker(std::wstring(temp) + L"velmora-demo-started.txt", arguments);
    return show_window(instance);
}
