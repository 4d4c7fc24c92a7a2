// The Windows build's vsf.exe run under Wine on an 80x25 pseudo-terminal, as Wine's own console
// (its Unix mode, with no display) shows it; its screen buffer read back cell by cell by the
// console probe (vsf_console_probe.exe, attached to vsf's console), which also puts input
// records into the console where the terminal's bytes cannot say them.
//
// One fresh Wine prefix and one persistent wine server serve every test of the run
// (set up by the test binary's environment); each session has a fresh folder to run in.
// VSF_WINE_KEEP=1 keeps the prefix and the folders after the run, to look at.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"

namespace vsf::wine {

// What the probe read from the active screen buffer's window.
struct Readback {
    int columns = 0;
    int rows = 0;
    Cursor cursor{};  // from 1, in the window
    bool cursor_visible = false;
    std::vector<char16_t> characters;
    std::vector<uint8_t> attributes;
    std::vector<uint32_t> colours;  // the colour table as COLORREF
    char16_t character(int column, int row) const {
        return characters[static_cast<std::size_t>((row - 1) * columns + column - 1)];
    }
    uint8_t attribute(int column, int row) const {
        return attributes[static_cast<std::size_t>((row - 1) * columns + column - 1)];
    }
    std::string row_text(int row) const;  // as UTF-8
};

// The prefix and the server, made once for the whole run and removed after it.
void set_up_prefix();
void tear_down_prefix();
// The environment every Wine process of the run gets.
std::vector<std::string> wine_environment();

// How vsf.exe is started, where the plain start (wine64 on the terminal, in a short folder) is
// not the case a test needs.
struct Start {
    // vsf_launcher.exe's options (launcher.cpp); empty, vsf.exe is started by wine64 itself.
    std::vector<std::string> launcher;
    // A folder under the session's, made and run in: a long one, say.
    std::string folder;
};

class Session {
  public:
    // Starts vsf.exe in a fresh folder; solver, when given, is copied there as WALKTHRU.COM;
    // environment holds NAME=value entries added to vsf's.
    explicit Session(const std::string& solver = "",
                     const std::vector<std::string>& environment = {}, const Start& start = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& directory() const { return directory_; }
    // Types bytes on the terminal, each string its own write, gap_ms apart.
    void keys(const std::vector<std::string>& each, int gap_ms = 80);
    // A key pressed and released, put into the console's input by the probe.
    bool key_record(unsigned virtual_key, unsigned scan, unsigned character, unsigned modifiers);
    // The active buffer and its window set to a size by the probe.
    bool resize(int columns, int rows);
    // The probe's one-line answer to a command (console_probe.cpp): "title", "resources PATH",
    // waited for up to wait_ms.
    std::string probe(const std::string& command, int wait_ms = 10'000) {
        return ask(command, wait_ms);
    }
    // wine64 running vsf.exe: its Linux process, whose first thread is vsf's main thread.
    pid_t linux_pid() const { return vsf_pid_; }
    // vsf.exe's process id under Wine, as the probe found it.
    unsigned windows_pid() const { return windows_pid_; }

    std::optional<Readback> read();
    // The cells (characters and attributes) of the model's rows 1 to rows against the window's,
    // from its top left: empty when equal, else the first differences.
    static std::string differences(const Readback& shown, const Screen& expected,
                                   int rows = screen_rows);
    // Reads until the console shows the screen; the last differences when it does not in time.
    std::string wait_for_screen(const Screen& expected, int ms, int rows = screen_rows);
    // Reads until the condition holds on a readback; false when it does not in time.
    template <class Condition>
    bool wait_until(Condition condition, int ms);
    // vsf.exe's exit code once it has ended within ms; nothing when it has not.
    std::optional<int> wait_end(int ms);
    // What Wine's console wrote to the terminal.
    std::string output();

  private:
    bool attach();
    std::string ask(const std::string& command, int wait_ms = 10'000);
    std::string answer_line(int wait_ms = 10'000);

    std::string directory_;
    int master_ = -1;
    pid_t leader_pid_ = -1;
    pid_t vsf_pid_ = -1;  // wine64 running vsf.exe
    unsigned windows_pid_ = 0;
    int report_ = -1;
    int hold_ = -1;
    std::optional<int> exit_code_;
    pid_t probe_pid_ = -1;
    int probe_in_ = -1;
    int probe_out_ = -1;
    std::string probe_buffer_;
    std::atomic<bool> stop_pump_{false};
    std::thread pump_;
    std::mutex output_mutex_;
    std::string output_;
};

// The monotonic clock in milliseconds.
int64_t now_ms();

template <class Condition>
bool Session::wait_until(Condition condition, int ms) {
    const int64_t end = now_ms() + ms;
    for (;;) {
        const std::optional<Readback> shown = read();
        if (shown && condition(*shown)) return true;
        if (now_ms() >= end) return false;
    }
}

}  // namespace vsf::wine
