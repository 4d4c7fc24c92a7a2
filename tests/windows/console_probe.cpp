// The console probe of the tests under Wine: attaches to vsf.exe's console and, one command a
// line on standard input, reads the active screen buffer back cell by cell or puts input
// records into the console's input, answering on standard output.
//
//   attach            attach to the console of the newest vsf.exe:   ok PID | fail
//   read              the active buffer's window:  screen COLUMNS ROWS CURSOR_X CURSOR_Y VISIBLE
//                     then ROWS lines of COLUMNS cells, each as 4 hex digits of the character
//                     and 2 of the attribute, then "colours" and the 16 table entries in hex
//   key VK SCAN CHAR MODIFIERS      a key pressed and released (numbers in decimal)
//   resize COLUMNS ROWS             the active buffer and its window set to that size
//   title             the console's title:   title TEXT
//   ctrl-c GROUP      a Ctrl-C event to a process group of the console (0: all of it)
//   resources PATH    what Explorer shows of a program file:
//                     resources PRODUCT VERSION LONG_PATHS ICONS (- for what is missing)
//   changes MS        watches the active buffer for MS ms, reading it as fast as it can:
//                     changes COUNT FIRST LAST (the times of the first and last change, in ms
//                     from the command, on the performance counter)
//   quit
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#include <winver.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

DWORD newest_vsf() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"vsf.exe") == 0) found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

HANDLE open_console(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

void read_screen() {
    HANDLE out = open_console(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    CONSOLE_CURSOR_INFO cursor{};
    if (out == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfoEx(out, &info) ||
        !GetConsoleCursorInfo(out, &cursor)) {
        std::printf("fail\n");
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        return;
    }
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(columns * rows));
    SMALL_RECT region = info.srWindow;
    ReadConsoleOutputW(out, cells.data(),
                       COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)}, COORD{0, 0},
                       &region);
    std::printf("screen %d %d %d %d %d\n", columns, rows,
                info.dwCursorPosition.X - info.srWindow.Left,
                info.dwCursorPosition.Y - info.srWindow.Top, cursor.bVisible ? 1 : 0);
    std::string line;
    for (int r = 0; r < rows; ++r) {
        line.clear();
        for (int c = 0; c < columns; ++c) {
            const CHAR_INFO& ci = cells[static_cast<std::size_t>(r * columns + c)];
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04x%02x", ci.Char.UnicodeChar & 0xFFFF,
                          ci.Attributes & 0xFF);
            line += hex;
        }
        std::printf("%s\n", line.c_str());
    }
    std::printf("colours");
    for (COLORREF c : info.ColorTable) std::printf(" %06lx", static_cast<unsigned long>(c));
    std::printf("\n");
    CloseHandle(out);
}

void put_key(unsigned vk, unsigned scan, unsigned character, unsigned modifiers) {
    HANDLE in = open_console(L"CONIN$");
    INPUT_RECORD records[2]{};
    for (int i = 0; i < 2; ++i) {
        records[i].EventType = KEY_EVENT;
        KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
        k.bKeyDown = i == 0;
        k.wRepeatCount = 1;
        k.wVirtualKeyCode = static_cast<WORD>(vk);
        k.wVirtualScanCode = static_cast<WORD>(scan);
        k.uChar.UnicodeChar = static_cast<WCHAR>(character);
        k.dwControlKeyState = modifiers;
    }
    DWORD written = 0;
    const BOOL ok = WriteConsoleInputW(in, records, 2, &written);
    std::printf(ok && written == 2 ? "ok\n" : "fail\n");
    CloseHandle(in);
}

void resize(int columns, int rows) {
    HANDLE out = open_console(L"CONOUT$");
    const SMALL_RECT tiny{0, 0, 0, 0};
    SetConsoleWindowInfo(out, TRUE, &tiny);
    const BOOL sized = SetConsoleScreenBufferSize(
        out, COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)});
    const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    SetConsoleWindowInfo(out, TRUE, &window);
    std::printf(sized ? "ok\n" : "fail\n");
    CloseHandle(out);
}

void watch_changes(unsigned ms) {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    auto elapsed_ms = [&] {
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 /
               static_cast<double>(frequency.QuadPart);
    };
    HANDLE out = open_console(L"CONOUT$");
    std::vector<CHAR_INFO> last, cells;
    unsigned count = 0;
    double first = -1, latest = -1;
    for (double t = 0; t < ms; t = elapsed_ms()) {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(out, &info)) break;
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
        cells.resize(static_cast<std::size_t>(columns * rows));
        SMALL_RECT region = info.srWindow;
        ReadConsoleOutputW(out, cells.data(),
                           COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)},
                           COORD{0, 0}, &region);
        const double seen = elapsed_ms();
        if (!last.empty() &&
            (last.size() != cells.size() ||
             std::memcmp(last.data(), cells.data(), cells.size() * sizeof(CHAR_INFO)) != 0)) {
            ++count;
            if (first < 0) first = seen;
            latest = seen;
        }
        last.swap(cells);
    }
    CloseHandle(out);
    std::printf("changes %u %.3f %.3f\n", count, first, latest);
}

void print_title() {
    wchar_t title[1024] = L"";
    GetConsoleTitleW(title, 1024);
    std::printf("title %ls\n", title);
}

std::string version_string(const std::vector<char>& info, const wchar_t* name) {
    // The first translation the file gives.
    struct Translation {
        WORD language, code_page;
    }* translations = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &size) ||
        size < sizeof(Translation)) {
        return "-";
    }
    wchar_t key[128];
    std::swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language,
                  translations->code_page, name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(info.data(), key, reinterpret_cast<void**>(&value), &size) || size == 0) {
        return "-";
    }
    std::string out;
    for (const wchar_t* c = value; *c; ++c) out += *c == L' ' ? '_' : static_cast<char>(*c);
    return out;
}

void print_resources(const char* path) {
    wchar_t wide[1024];
    std::mbstowcs(wide, path, 1024);
    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeW(wide, &ignored));
    std::string product = "-", version = "-";
    if (!info.empty() &&
        GetFileVersionInfoW(wide, 0, static_cast<DWORD>(info.size()), info.data())) {
        product = version_string(info, L"ProductName");
        version = version_string(info, L"ProductVersion");
    }
    int long_paths = 0, icons = 0;
    HMODULE module = LoadLibraryExW(wide, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module != nullptr) {
        HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
        if (manifest != nullptr) {
            const char* text =
                static_cast<const char*>(LockResource(LoadResource(module, manifest)));
            const std::string xml(text, SizeofResource(module, manifest));
            // <longPathAware xmlns="...">true</longPathAware>
            long_paths = xml.find(">true</longPathAware>") != std::string::npos;
        }
        EnumResourceNamesW(
            module, MAKEINTRESOURCEW(14),
            [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) -> BOOL {
                ++*reinterpret_cast<int*>(count);
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&icons));
        FreeLibrary(module);
    }
    std::printf("resources %s %s %d %d\n", product.c_str(), version.c_str(), long_paths, icons);
}

}  // namespace

int main() {
    // Ctrl-C put into the console's input reaches every process attached to it; not this one.
    SetConsoleCtrlHandler(nullptr, TRUE);
    char command[256];
    while (std::fgets(command, sizeof command, stdin) != nullptr) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (std::strncmp(command, "attach", 6) == 0) {
            const DWORD pid = newest_vsf();
            FreeConsole();
            if (pid != 0 && AttachConsole(pid)) {
                SetConsoleCtrlHandler(nullptr, TRUE);
                std::printf("ok %lu\n", static_cast<unsigned long>(pid));
            } else {
                std::printf("fail\n");
            }
        } else if (std::strncmp(command, "read", 4) == 0) {
            read_screen();
        } else if (std::sscanf(command, "key %u %u %u %u", &a, &b, &c, &d) == 4) {
            put_key(a, b, c, d);
        } else if (std::sscanf(command, "resize %u %u", &a, &b) == 2) {
            resize(static_cast<int>(a), static_cast<int>(b));
        } else if (std::sscanf(command, "ctrl-c %u", &a) == 1) {
            std::printf(GenerateConsoleCtrlEvent(CTRL_C_EVENT, a) ? "ok\n" : "fail\n");
        } else if (std::sscanf(command, "changes %u", &a) == 1) {
            watch_changes(a);
        } else if (std::strncmp(command, "title", 5) == 0) {
            print_title();
        } else if (std::strncmp(command, "resources ", 10) == 0) {
            command[std::strcspn(command, "\r\n")] = 0;
            print_resources(command + 10);
        } else if (std::strncmp(command, "quit", 4) == 0) {
            break;
        } else {
            std::printf("fail\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
