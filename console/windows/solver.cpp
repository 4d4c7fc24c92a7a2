#include "console/windows/solver.h"

#include <array>
#include <cstddef>

#include "console/windows/control.h"

namespace vsf::windows {

void Solver::open() {
    // What the solver starts is ended with it, as the terminal's hang-up ends the solver's
    // process group: a leftover would go on reading the console's input.
    job_ = CreateJobObjectW(nullptr, nullptr);
    if (job_ == nullptr) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

void Solver::run(std::string_view path, std::string_view parameters, HANDLE in, HANDLE out,
                 HANDLE wake) {
    if (console_closing()) return;
    // From the current folder only, relative to it: ".\\" searches nothing, and needs no full
    // path, which in a deep folder would pass MAX_PATH.
    std::array<wchar_t, 2 + 256> application{L'.', L'\\'};
    std::size_t n = 2;
    for (char c : path.substr(0, 255)) application[n++] = static_cast<wchar_t>(c);
    application[n] = 0;
    std::array<wchar_t, 2 + 256 + 1 + 256> command{};
    std::size_t m = 0;
    command[m++] = L'"';
    for (std::size_t i = 2; i < n; ++i) command[m++] = application[i];
    command[m++] = L'"';
    if (!parameters.empty()) command[m++] = L' ';
    for (char c : parameters.substr(0, 255)) command[m++] = static_cast<wchar_t>(c);
    command[m] = 0;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    // The same console and process group: Ctrl-C reaches the solver (and the presenter, which
    // lets it pass). Suspended until it is in the job, so that nothing it starts escapes it.
    solver_started();
    const bool ran = CreateProcessW(application.data(), command.data(), nullptr, nullptr, TRUE,
                                    CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    if (ran) {
        if (job_ != nullptr) AssignProcessToJobObject(job_, process.hProcess);
        ResumeThread(process.hThread);
        CloseHandle(process.hThread);
        HANDLE both[2] = {process.hProcess, wake};
        while (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            if (console_closing()) break;
        }
        // What the solver left running ends with it; the job stays for the next solver.
        if (job_ != nullptr) TerminateJobObject(job_, 1);
        CloseHandle(process.hProcess);
    }
    solver_ended(ran);
}

}  // namespace vsf::windows
