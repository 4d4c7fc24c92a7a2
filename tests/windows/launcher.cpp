// The tests' way to start vsf.exe as launchers and shells do, which the pseudo-terminal's
// wine64 cannot: runs PROGRAM on this console and exits with its exit code.
//
//   vsf_launcher.exe [--ignore-ctrl-c] [--no-window] [--stderr-to FILE] [--say TEXT]... PROGRAM
//
//   --ignore-ctrl-c   Ctrl-C ignored, as start /b and some parents leave it (inherited)
//   --no-window       a console of its own with no window (CREATE_NO_WINDOW)
//   --stderr-to FILE  the program's standard error into FILE
//   --say TEXT        a line written to the console first, so that it holds something
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    DWORD flags = 0;
    const wchar_t* stderr_file = nullptr;
    int i = 1;
    for (; i < argc && std::wcsncmp(argv[i], L"--", 2) == 0; ++i) {
        if (std::wcscmp(argv[i], L"--ignore-ctrl-c") == 0) {
            SetConsoleCtrlHandler(nullptr, TRUE);
        } else if (std::wcscmp(argv[i], L"--no-window") == 0) {
            flags |= CREATE_NO_WINDOW;
        } else if (std::wcscmp(argv[i], L"--stderr-to") == 0 && i + 1 < argc) {
            stderr_file = argv[++i];
        } else if (std::wcscmp(argv[i], L"--say") == 0 && i + 1 < argc) {
            const std::wstring line = std::wstring(argv[++i]) + L"\r\n";
            DWORD done = 0;
            WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), line.data(),
                          static_cast<DWORD>(line.size()), &done, nullptr);
        } else {
            return 120;
        }
    }
    if (i >= argc) return 120;
    std::wstring command = L"\"" + std::wstring(argv[i]) + L"\"";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE error = INVALID_HANDLE_VALUE;
    if (stderr_file != nullptr) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        error = CreateFileW(stderr_file, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = error;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[i], command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &startup, &process)) {
        return 121;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 122;
    GetExitCodeProcess(process.hProcess, &code);
    if (error != INVALID_HANDLE_VALUE) CloseHandle(error);
    return static_cast<int>(code);
}
