/*
 * Runs vsf.exe under Wine on a pseudo-terminal and compares what its console shows with a model
 * screen. A session forks a holder process that leads the terminal, the holder forks vsf.exe, and
 * a second fork runs the console probe on a pair of pipes. Typed keys go to the terminal's master
 * side, while readbacks, resizes and key records are text commands to the probe, answered line by
 * line. A pump thread gathers the terminal's output under a mutex. The prefix must be set up
 * before a session is made, because its folder and environment are built from the prefix root.
 */
#include "tests/windows/wine_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "console/cp437.h"

namespace vsf::wine {
namespace {

// Stays empty until mkdtemp has succeeded, which tear_down_prefix takes as the sign that there is
// nothing to stop or remove.
std::string prefix_root;  // the run's folder: the prefix and the sessions' folders

// The array execve wants, ended by a null pointer. The pointers lead into the strings themselves,
// so the vector passed in must outlive the result and stay unchanged while it is used.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Runs a Wine program to its end with the run's environment; its exit status.
int run_wine(std::vector<std::string> arguments) {
    std::vector<std::string> environment = wine_environment();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv = pointers(arguments);
        std::vector<char*> envp = pointers(environment);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The result is waitpid's raw status, not a decoded exit code: a program that exits with 1
    // gives 256 here.
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void put_utf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, encode_utf8(c, bytes));
}

}  // namespace

// Seconds are widened to 64 bits before the multiplication: 5 s and 250,000,000 ns give 5250. The
// deadlines in this code are sums on this clock, which changes of the wall clock do not move.
int64_t now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

std::string Readback::row_text(int row) const {
    std::string text;
    for (int c = 1; c <= columns; ++c) put_utf8(text, character(c, row));
    return text;
}

// This is the whole environment, since execve gets it in place of the test's own: a variable set
// in the test run's shell reaches Wine only if it is listed here or added by a session. The prefix
// root is read at each call.
std::vector<std::string> wine_environment() {
    std::vector<std::string> env = {
        "WINEPREFIX=" + prefix_root + "/prefix",
        "WINEDEBUG=-all",
        // No Mono and no Gecko: the prefix is made without asking for them.
        "WINEDLLOVERRIDES=mscoree,mshtml=",
        "HOME=" + prefix_root,
        "PATH=/usr/bin:/bin",
        "TERM=xterm",
        "LANG=C.UTF-8",
    };
    // No DISPLAY: Wine's console then runs in its Unix mode, on the terminal.
    return env;
}

void set_up_prefix() {
    // A probe that has died fails the write of the next command, which ends no test run.
    signal(SIGPIPE, SIG_IGN);
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char root[] = "/tmp/vsf-wine-XXXXXX";
    if (mkdtemp(root) == nullptr) return;
    // Set before the first run_wine, whose environment takes WINEPREFIX and HOME from it.
    prefix_root = root;
    run_wine({VSF_WINE64, "wineboot", "-i"});
    // One server for the whole run: it stays up between the tests' Wine processes.
    run_wine({VSF_WINESERVER, "-p"});
}

void tear_down_prefix() {
    if (prefix_root.empty()) return;
    // The server is stopped before the prefix it works in is deleted.
    run_wine({VSF_WINESERVER, "-k"});
    std::error_code ignored;
    if (!getenv("VSF_WINE_KEEP")) std::filesystem::remove_all(prefix_root, ignored);
}

Session::Session(const std::string& solver, const std::vector<std::string>& extra,
                 const Start& start) {
    // Numbers the sessions of the process, so that their folders differ: run1, run2 and so on, or
    // run1/deep when the start asks for a folder "deep".
    static int count = 0;
    directory_ = prefix_root + "/run" + std::to_string(++count);
    if (!start.folder.empty()) directory_ += "/" + start.folder;
    std::filesystem::create_directories(directory_);
    if (!solver.empty()) {
        std::filesystem::copy_file(solver, directory_ + "/WALKTHRU.COM",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    // Copied into a string at once, since ptsname returns storage that a later call may overwrite.
    // The slave can be opened only after grantpt and unlockpt.
    const std::string slave_name = ptsname(master_);
    // Rows come first in winsize. The size is set before the fork, so the console finds it in
    // place when it starts.
    struct winsize size = {screen_rows, screen_columns, 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);

    std::vector<std::string> environment = wine_environment();
    // Only vsf gets the extra entries; the probe is started with the plain environment.
    std::vector<std::string> vsf_environment = environment;
    vsf_environment.insert(vsf_environment.end(), extra.begin(), extra.end());
    // The terminal's session is led by a holder that outlives vsf.exe: the terminal is vsf's
    // controlling one (so that Wine turns the byte 3 into Ctrl-C), yet vsf's end hangs nothing
    // up, and the probe still reads what vsf left in the user's buffer. The holder reports
    // vsf's pid and then its wait status, and ends once the session lets it go.
    int report[2], hold[2];
    if (pipe(report) != 0 || pipe(hold) != 0) return;
    leader_pid_ = fork();
    if (leader_pid_ == 0) {
        // Only a session leader without a controlling terminal can take one with TIOCSCTTY, so the
        // holder starts a new session first.
        setsid();
        const int slave = open(slave_name.c_str(), O_RDWR);
        ioctl(slave, TIOCSCTTY, 0);
        close(master_);
        close(report[0]);
        // The holder must give up its own copy of the write end, or its read on hold[0] further
        // down would never see the end of the pipe.
        close(hold[1]);
        // Forked before the holder ignores SIGINT: an ignored signal stays ignored across execve,
        // and vsf would then miss Ctrl-C.
        const pid_t vsf = fork();
        if (vsf == 0) {
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            if (slave > 2) close(slave);
            close(report[1]);
            close(hold[0]);
            if (chdir(directory_.c_str()) != 0) _exit(127);
            std::vector<std::string> arguments = {VSF_WINE64, VSF_EXE};
            if (!start.launcher.empty()) {
                // The launcher starts a Windows path: Wine's Z: drive is the root.
                std::string exe = std::string("Z:") + VSF_EXE;
                // For example, /build/vsf.exe becomes Z:\build\vsf.exe.
                for (char& c : exe) c = c == '/' ? '\\' : c;
                arguments = {VSF_WINE64, VSF_LAUNCHER};
                arguments.insert(arguments.end(), start.launcher.begin(), start.launcher.end());
                arguments.push_back(exe);
            }
            std::vector<char*> argv = pointers(arguments);
            std::vector<char*> envp = pointers(vsf_environment);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        // Ctrl-C on the terminal is for vsf; the holder stays.
        signal(SIGINT, SIG_IGN);
        int status = 0;
        // Two fixed-size binary values go through this pipe in order: the pid, which the
        // constructor reads, then the wait status, which is left for wait_end.
        [[maybe_unused]] ssize_t n = write(report[1], &vsf, sizeof vsf);
        waitpid(vsf, &status, 0);
        n = write(report[1], &status, sizeof status);
        char c;
        // Nothing is written to this pipe. The read returns 0 once the write ends are closed, and
        // that is the signal to leave.
        while (::read(hold[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    // With the parent's copy of the write end closed, a read of the report ends if the holder
    // dies, instead of blocking.
    close(report[1]);
    close(hold[0]);
    report_ = report[0];
    hold_ = hold[1];
    if (::read(report_, &vsf_pid_, sizeof vsf_pid_) != sizeof vsf_pid_) vsf_pid_ = -1;
    // What the console writes to the terminal is read all along, so that it never blocks.
    pump_ = std::thread([this] {
        char buffer[4096];
        while (!stop_pump_.load()) {
            struct pollfd p = {master_, POLLIN, 0};
            // The 50 ms limit lets the loop look at the stop flag even when the console is silent.
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return;
            std::lock_guard<std::mutex> lock(output_mutex_);
            output_.append(buffer, static_cast<std::size_t>(n));
        }
    });

    int to_probe[2], from_probe[2];
    if (pipe(to_probe) != 0 || pipe(from_probe) != 0) return;
    probe_pid_ = fork();
    if (probe_pid_ == 0) {
        dup2(to_probe[0], 0);
        dup2(from_probe[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // The probe would otherwise hold its own input open and not see its end when the session
        // closes the pipe.
        close(to_probe[1]);
        close(from_probe[0]);
        std::vector<std::string> arguments = {VSF_WINE64, VSF_PROBE};
        std::vector<char*> argv = pointers(arguments);
        std::vector<char*> envp = pointers(environment);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(to_probe[0]);
    close(from_probe[1]);
    probe_in_ = to_probe[1];
    probe_out_ = from_probe[0];
    attach();
}

// The order matters. The probe inherited a copy of the hold pipe's write end, so it goes first;
// vsf is killed next, because the holder sits in waitpid until vsf ends; closing hold_ then
// releases the holder, which can be reaped. The pump is joined before master_ is closed, as it
// polls that descriptor.
Session::~Session() {
    if (probe_in_ >= 0) {
        ask("quit");
        close(probe_in_);
    }
    if (probe_pid_ > 0) {
        int status;
        // The probe ends on its own; a hung one is not waited for long.
        for (int i = 0; i < 100 && waitpid(probe_pid_, &status, WNOHANG) == 0; ++i) usleep(20'000);
        kill(probe_pid_, SIGKILL);
        waitpid(probe_pid_, &status, 0);
    }
    if (!exit_code_ && vsf_pid_ > 0) kill(vsf_pid_, SIGKILL);
    if (hold_ >= 0) close(hold_);
    if (report_ >= 0) close(report_);
    if (leader_pid_ > 0) {
        int status;
        waitpid(leader_pid_, &status, 0);
    }
    if (probe_out_ >= 0) close(probe_out_);
    stop_pump_.store(true);
    if (pump_.joinable()) pump_.join();
    if (master_ >= 0) close(master_);
    std::error_code ignored;
    if (!getenv("VSF_WINE_KEEP")) std::filesystem::remove_all(directory_, ignored);
}

// Takes one line from the buffer, reading more only when no full line is there; whatever follows
// the line break stays for the next call, which is how read() gets its many rows. The wait applies
// to each poll, not to the whole line. An empty result can mean a timeout, the end of the pipe or
// an empty line.
std::string Session::answer_line(int wait_ms) {
    for (;;) {
        const std::size_t end = probe_buffer_.find('\n');
        if (end != std::string::npos) {
            // The probe's C library writes text with CR LF.
            std::string line = probe_buffer_.substr(0, end);
            probe_buffer_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        struct pollfd p = {probe_out_, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0) return "";
        char buffer[8192];
        const ssize_t n = ::read(probe_out_, buffer, sizeof buffer);
        if (n <= 0) return "";
        probe_buffer_.append(buffer, static_cast<std::size_t>(n));
    }
}

// Answers carry no mark of their command and are matched by order alone. "quit" has no answer, so
// it returns without waiting.
std::string Session::ask(const std::string& command, int wait_ms) {
    if (probe_in_ < 0) return "";
    const std::string line = command + "\n";
    if (write(probe_in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    if (command == "quit") return "";
    return answer_line(wait_ms);
}

bool Session::attach() {
    // vsf.exe comes up a while after wine64 starts.
    const int64_t end = now_ms() + 20'000;
    // wait_end(0) only looks, without waiting, so the attempts stop early when vsf has already
    // ended; the exit code it finds is kept for later calls.
    while (now_ms() < end && !wait_end(0)) {
        const std::string answer = ask("attach");
        if (std::sscanf(answer.c_str(), "ok %u", &windows_pid_) == 1) return true;
        usleep(50'000);
    }
    return false;
}

void Session::keys(const std::vector<std::string>& each, int gap_ms) {
    for (const std::string& bytes : each) {
        if (write(master_, bytes.data(), bytes.size()) < 0) return;
        usleep(static_cast<useconds_t>(gap_ms) * 1000);
    }
}

bool Session::key_record(unsigned virtual_key, unsigned scan, unsigned character,
                         unsigned modifiers) {
    std::ostringstream command;
    command << "key " << virtual_key << ' ' << scan << ' ' << character << ' ' << modifiers;
    return ask(command.str()) == "ok";
}

bool Session::resize(int columns, int rows) {
    return ask("resize " + std::to_string(columns) + " " + std::to_string(rows)) == "ok";
}

// The answer is a "screen" line, then one line for each row, then the colour line. Nothing is
// returned when the head does not parse or a row has the wrong length.
std::optional<Readback> Session::read() {
    const std::string head = ask("read");
    Readback r;
    int x = 0, y = 0, visible = 0;
    if (std::sscanf(head.c_str(), "screen %d %d %d %d %d", &r.columns, &r.rows, &x, &y, &visible) !=
        5) {
        return std::nullopt;
    }
    // The probe counts the cursor from 0 and Cursor counts from 1: 0 0 becomes column 1, row 1.
    r.cursor = Cursor{x + 1, y + 1};
    r.cursor_visible = visible != 0;
    for (int row = 0; row < r.rows; ++row) {
        const std::string line = answer_line();
        if (line.size() != static_cast<std::size_t>(r.columns) * 6) return std::nullopt;
        for (int c = 0; c < r.columns; ++c) {
            // Six hex digits a cell, four for the character and two for the attribute: "00411F" is
            // U+0041, "A", with attribute 1F.
            const std::string cell = line.substr(static_cast<std::size_t>(c) * 6, 6);
            r.characters.push_back(
                static_cast<char16_t>(std::stoul(cell.substr(0, 4), nullptr, 16)));
            r.attributes.push_back(
                static_cast<uint8_t>(std::stoul(cell.substr(4, 2), nullptr, 16)));
        }
    }
    std::istringstream colours(answer_line());
    std::string word;
    // The first word is the line's label and is dropped.
    colours >> word;
    while (colours >> word)
        r.colours.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
    return r;
}

std::string Session::differences(const Readback& shown, const Screen& expected, int rows) {
    // A larger window is accepted, and its extra columns and rows are not compared.
    if (shown.columns < screen_columns || shown.rows < rows) {
        return "the window is " + std::to_string(shown.columns) + "x" + std::to_string(shown.rows);
    }
    std::ostringstream out;
    int count = 0;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= screen_columns; ++c) {
            const Cell cell =
                expected[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
            const char16_t want_char = static_cast<char16_t>(cp437_to_unicode[cell.glyph]);
            // Bit 7 of the model's attribute is left out of the comparison: 9F is expected to show
            // as 1F.
            const uint8_t want_attr = cell.attr & 0x7F;
            if (shown.character(c, r) == want_char && shown.attribute(c, r) == want_attr) continue;
            // A cell that shows only its background looks the same whatever its foreground:
            // the blanks of a screen's clear keep the pen's foreground of the moment, which the
            // real run and the headless one reach at different times.
            const bool shown_blank = shown.character(c, r) == u' ' ||
                                     (shown.attribute(c, r) & 0x0F) == (shown.attribute(c, r) >> 4);
            // With a blank model cell of attribute 17, a shown space of 1F passes, as both
            // backgrounds are 1, while a shown space of 2F is reported.
            if (cell.shows_only_background() && shown_blank &&
                (shown.attribute(c, r) >> 4) == (want_attr >> 4)) {
                continue;
            }
            // Only the first 8 cells are written out, but the count goes on for the closing line.
            if (++count <= 8) {
                std::string got, want;
                put_utf8(got, shown.character(c, r));
                put_utf8(want, want_char);
                char line[160];
                std::snprintf(line, sizeof line, "(%d,%d): shows '%s' %02x, wants '%s' %02x\n", c,
                              r, got.c_str(), shown.attribute(c, r), want.c_str(), want_attr);
                out << line;
            }
        }
    }
    if (count > 8) out << "... " << count << " cells differ\n";
    return out.str();
}

// Reads at least once, even with ms at 0. If a later read fails, the differences of the last good
// one are still returned, without the dump of the screen.
std::string Session::wait_for_screen(const Screen& expected, int ms, int rows) {
    const int64_t end = now_ms() + ms;
    std::string last = "nothing read";
    for (;;) {
        const std::optional<Readback> shown = read();
        if (shown) {
            last = differences(*shown, expected, rows);
            if (last.empty()) return "";
        }
        if (now_ms() >= end) {
            // What the console showed instead, for the failure's message.
            if (shown) {
                last += "it shows:\n";
                for (int r = 1; r <= shown->rows; ++r) last += shown->row_text(r) + "\n";
            }
            return last;
        }
        usleep(20'000);
    }
}

// The status can be read from the pipe only once, so it is kept in exit_code_ and later calls
// return it at once.
std::optional<int> Session::wait_end(int ms) {
    const int64_t end = now_ms() + ms;
    while (!exit_code_) {
        const int64_t left = end - now_ms();
        struct pollfd p = {report_, POLLIN, 0};
        // The time left is held at 0 or above, because poll takes a negative timeout as waiting
        // without limit.
        if (poll(&p, 1, left > 0 ? static_cast<int>(left) : 0) <= 0) return std::nullopt;
        int status = 0;
        if (::read(report_, &status, sizeof status) != sizeof status) return std::nullopt;
        // A death by signal is told as the shell does: signal 9 gives 137.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return exit_code_;
}

std::string Session::output() {
    // The pump may be appending at this moment, so the copy is made under its lock.
    std::lock_guard<std::mutex> lock(output_mutex_);
    return output_;
}

}  // namespace vsf::wine
