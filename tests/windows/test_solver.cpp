// A solver that misbehaves for the tests under Wine, copied as WALKTHRU.COM. The presenter
// gives it an empty parameter line, so what it does comes from its environment,
// VSF_TEST_SOLVER:
//
//   leave-reader  starts a copy of itself that reads the console's input for 60 s, and ends
//   title         sets the console's title, and ends
//   sleep         reads nothing for 2 s, and ends
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cwchar>

namespace {

// What a leftover does: takes whatever is typed, until it gives up.
int read_input() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const ULONGLONG end = GetTickCount64() + 60'000;
    while (GetTickCount64() < end) {
        if (WaitForSingleObject(in, 100) != WAIT_OBJECT_0) continue;
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(in, &record, 1, &got)) return 1;
    }
    return 0;
}

int leave_reader() {
    wchar_t self[32768];
    if (GetModuleFileNameW(nullptr, self, 32768) == 0) return 1;
    wchar_t command[] = L"WALKTHRU.COM reader";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return 1;
    }
    // Ends once the copy reads, so that the copy is what is left behind.
    Sleep(300);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wcscmp(argv[1], L"reader") == 0) return read_input();
    wchar_t mode[32] = L"";
    GetEnvironmentVariableW(L"VSF_TEST_SOLVER", mode, 32);
    if (std::wcscmp(mode, L"leave-reader") == 0) return leave_reader();
    if (std::wcscmp(mode, L"sleep") == 0) {
        Sleep(2000);
        return 0;
    }
    if (std::wcscmp(mode, L"title") == 0) {
        SetConsoleTitleW(L"a solver's own title");
        return 0;
    }
    return 2;
}
