// A run of the built vsf in a pseudo-terminal, its output interpreted by a real terminal
// emulator (libvterm), so that tests can type keys and read the screen cell by cell.
//
// The pty's session is led by a small job-control shell of the harness: vsf runs in its own
// foreground process group, so that Ctrl-Z really stops it. The shell reports each stop and the
// exit, with whether the terminal's settings and file status flags then equal those from before
// vsf started and how many processes are left in the terminal's session.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/support/vterm_view.h"

namespace vsf::pty {

using test::expected_cell;
using test::ShownCell;

struct Options {
    int columns = 80;
    int rows = 25;
    std::string directory;  // where vsf runs; a fresh one when empty
    // NAME=value entries added to vsf's environment, which has LANG=C.UTF-8 and neither LC_ALL
    // nor LC_CTYPE unless they set them.
    std::vector<std::string> environment;
    bool answer_queries = true;      // the emulator answers device attribute queries
    bool keyboard_protocol = false;  // the emulator also answers the keyboard protocol query
    bool stdout_to_pipe = false;     // standard output and error go to a pipe, not the terminal
    bool stdin_null = false;         // standard input is /dev/null, not the terminal
    bool truecolor = false;          // the terminal announces 24-bit colour
    // The emulator's default background (RGB) where nothing set one; a themed terminal's
    // tells cells left in the default colours from black ones.
    uint32_t default_background = 0;
    // What vsf is expected to send, for the comparisons (24-bit colour with truecolor or
    // keyboard_protocol).
    TerminalTraits traits{};
    int stop_hold_ms = 200;  // how long the shell holds a stopped vsf before its fg continues it
    // A program that runs vsf, its path appended as the last argument (a terminal multiplexer).
    std::vector<std::string> wrapper;
    int stack_kib = 0;           // vsf's stack limit (ulimit -s), 0: as the tests have it
    bool stderr_unread = false;  // standard error is a pipe that nobody reads (closed)
    bool nonblocking = false;    // the terminal is non-blocking (O_NONBLOCK) when vsf starts
    // vsf leads the terminal's session itself, as when a terminal emulator or ssh starts it
    // (the harness's shell waits for it from outside; there are no stops to report).
    bool vsf_leads_session = false;
    // vsf runs in a session of its own without a controlling terminal, the terminal still on its
    // standard streams (setsid -w vsf): no job control, no SIGWINCH.
    bool no_controlling_terminal = false;
};

// How the harness's shell saw vsf end.
struct Ending {
    bool exited = false;
    int code = -1;
    int signal = 0;
    int settings_same = -1;    // 1: the pty's termios after the exit equal those before
    int flags_same = -1;       // 1: its file status flags equal those before (-1: not known)
    int left_in_session = -1;  // live processes in the terminal's session after the exit
};

class Session {
  public:
    explicit Session(Options options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& directory() const { return directory_; }

    // Types bytes as one write of the terminal.
    void type(const std::string& bytes);
    // Writes bytes to the emulator as if another program had written them to the terminal.
    void scribble(const std::string& bytes);
    // Types keys one after another, each in its own write, with a pause after each so that
    // each arrives as its own read (an Esc then needs its 40 ms to be an Esc).
    void keys(const std::vector<std::string>& each, int gap_ms = 60);

    // Reads output and feeds it to the emulator for up to ms milliseconds, or until the
    // condition holds; returns whether it holds.
    bool wait_until(const std::function<bool()>& condition, int ms);
    void pump(int ms);

    // Compares what the terminal shows (rows 1 to rows) with the model's screen, cell by cell,
    // as a viewer sees it: a cell that shows only its background matches any blank of the same
    // background. Empty when equal, else the first differences.
    // Limit: how many differing cells to describe (0: only whether any differ).
    std::string differences(const Screen& expected, int rows = screen_rows, int limit = 8) const;
    // How the terminal shows a VGA colour, and a model cell.
    uint32_t colour(int vga) const;
    ShownCell expected(Cell cell) const;
    TerminalTraits traits() const;
    // Waits until the terminal shows the screen; the differences when it does not in time.
    std::string wait_for_screen(const Screen& expected, int ms, int rows = screen_rows);

    // Where the screen's (1, 1) is on the terminal, less one: centred while vsf runs, at the top
    // left once it has ended.
    Cursor origin() const;
    ShownCell cell(int column, int row) const;  // from 1
    std::string row_text(int row) const;        // the glyphs of a row, as UTF-8
    bool cursor_visible() const { return view_->cursor_visible(); }
    bool double_row(int row) const { return view_->double_row(row); }  // ESC # 3, 4 or 6
    Cursor cursor() const;

    // Everything vsf wrote, and what it wrote to standard error or the pipe (stdout_to_pipe).
    const std::string& output() const { return output_; }
    const std::string& side_output() const { return side_output_; }

    void resize(int columns, int rows);
    void signal(int sig);  // to vsf
    void hang_up();        // closes the terminal's master side
    // Waits for vsf to end; nothing when it has not ended within ms.
    std::optional<Ending> wait_end(int ms);
    // Stops the shell saw, each with whether the settings then equal those from before.
    const std::vector<int>& stops() const { return stops_; }

    pid_t pid() const { return vsf_pid_; }

  private:
    void read_reports();

    Options options_;
    std::string directory_;
    bool own_directory_ = false;
    int master_ = -1;
    int report_ = -1;
    int side_ = -1;
    pid_t shell_pid_ = -1;
    pid_t vsf_pid_ = -1;
    std::unique_ptr<test::VtermView> view_;
    std::string output_;
    std::string side_output_;
    std::string reports_;
    std::vector<int> stops_;
    std::optional<Ending> ending_;
};

// A directory for one test, removed with its contents at the end.
std::string make_directory();
void remove_directory(const std::string& path);

}  // namespace vsf::pty
