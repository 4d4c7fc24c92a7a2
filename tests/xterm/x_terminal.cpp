/*
 * Starts a private X server and a terminal emulator on it, has a relay inside the emulator run
 * vsf, and checks screenshots of the result against a model screen. The constructor does the
 * start-up in a fixed order: temporary directory, display, FIFO, configuration files, emulator,
 * grid search, and last the go-ahead for vsf. Bytes travel to the relay through the FIFO "keys",
 * and its reports come back through the text file "status", which is polled. The rectangle that
 * find_grid() stores decides what later screenshots are cropped to, and compare() divides such an
 * image into cells. A start-up step that fails leaves its message in error_ and ends construction
 * early.
 */
#include "tests/xterm/x_terminal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

extern char** environ;

namespace vsf::xterm {
namespace {

// Walks the PATH entries as execvp does, so that a missing program is reported before anything is
// started.
bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The process that holds an X display's lock file, which the server writes its pid into; -1
// while there is none.
pid_t lock_owner(const std::string& lock) {
    std::ifstream in(lock);
    // The number may be padded with blanks, which >> skips. A missing or still empty file fails
    // the extraction and gives -1, which equals no child's pid, so the caller simply polls again.
    long pid = -1;
    if (!(in >> pid)) return -1;
    return static_cast<pid_t>(pid);
}

void pause_ms(int ms) {
    // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
    struct timespec t = {ms / 1000, (ms % 1000) * 1'000'000L};
    // A signal cuts nanosleep short and leaves the remaining time in t, so the next round sleeps
    // only the rest.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// Returns the child's pid to the caller, or -1 when fork fails. The child never returns from here:
// it becomes the program or exits.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            bool quiet) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // A session of its own detaches the child from the test's terminal, so Ctrl-C there is not
    // delivered to it.
    setsid();
    // putenv keeps the pointer it is given instead of copying the text, so each entry needs memory
    // that outlives the loop.
    for (const std::string& e : environment) putenv(strdup(e.c_str()));
    if (quiet) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    // Descriptors survive exec unless closed. Without this, a child started later, such as import,
    // would inherit the write end of the key FIFO.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(strdup(a.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, which would otherwise run or be flushed twice; 127 is the shell's code for
    // a command not found.
    _exit(127);
}

// Runs a program to its end and gives its exit code, or -1 when a signal ended it. Callers take
// anything but 0 as failure.
int run(const std::vector<std::string>& args) {
    const pid_t pid = spawn(args, {}, true);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(pid_t pid) {
    // Covers processes that were never started. It matters for more than tidiness: kill with 0
    // signals the test's own process group, and with -1 every process the user may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Gives the process 50 polls of 20 ms, one second, to end by itself. The waitpid that sees it
    // end also reaps it, so no zombie is left.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        pause_ms(20);
    }
    // SIGKILL cannot be caught or ignored, so the wait after it may block without a time limit.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

void remove_tree(const std::string& path) {
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((path + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

}  // namespace

const char* name(Emulator emulator) {
    switch (emulator) {
        case Emulator::xterm:
            return "xterm";
        case Emulator::vte:
            return "vte";
        case Emulator::konsole:
            return "konsole";
        case Emulator::kitty:
            return "kitty";
        case Emulator::alacritty:
            return "alacritty";
        case Emulator::urxvt:
            return "urxvt";
        case Emulator::st:
            return "st";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

namespace {

// What to look for on PATH and what to tell the user to install; the two differ for urxvt, which
// comes in the package rxvt-unicode.
struct Program {
    const char* command;
    const char* package;
};

// The commands must stay the same as the first argument that XTerminal::command() builds for each
// emulator, or missing_programs() would check for a program other than the one started.
Program program_of(Emulator emulator) {
    switch (emulator) {
        case Emulator::xterm:
            return {"xterm", "xterm"};
        case Emulator::vte:
            return {"xfce4-terminal", "xfce4-terminal"};
        case Emulator::konsole:
            return {"konsole", "konsole"};
        case Emulator::kitty:
            return {"kitty", "kitty"};
        case Emulator::alacritty:
            return {"alacritty", "alacritty"};
        case Emulator::urxvt:
            return {"urxvt", "rxvt-unicode"};
        case Emulator::st:
            return {"stterm", "stterm"};
    }
    return {"", ""};
}

// Always at least six digits, zero-padded, as the emulators' colour settings expect: 0x0000AA
// gives "#0000AA".
std::string hex_colour(uint32_t rgb, const char* prefix = "#") {
    char text[16];
    std::snprintf(text, sizeof text, "%s%06X", prefix, rgb);
    return text;
}

// SGR colour n (0 to 15) as the VGA palette has it: 1 red, 4 blue.
uint32_t sgr_vga(int n) {
    // The low three bits choose the hue and are renumbered; bit 3 is brightness in both numberings
    // and passes through. SGR 9 thus looks up vga_to_sgr(1) | 8.
    return vga_palette[vga_to_sgr(n & 7) | (n & 8)];
}

void write_file(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before an emulator reads it. The folder must exist already: ofstream creates none.
    std::ofstream(path) << text;
}

void make_directories(const std::string& path) {
    // Creates each prefix that ends before a slash, then the full path after the loop. For
    // "/tmp/a/b" the prefixes are "/", "/tmp" and "/tmp/a". Those that exist make mkdir fail,
    // which is ignored.
    for (std::size_t at = 1; at != std::string::npos; at = path.find('/', at + 1)) {
        mkdir(path.substr(0, at).c_str(), 0700);
    }
    mkdir(path.c_str(), 0700);
}

}  // namespace

std::string missing_programs(Emulator emulator) {
    std::string missing, packages;
    const Program p = program_of(emulator);
    // Xvfb and import are needed whichever emulator is tested. The two lists grow together, so a
    // result reads "not installed: Xvfb, urxvt (Debian packages xvfb, rxvt-unicode)".
    for (const Program& need : {Program{"Xvfb", "xvfb"}, p, Program{"import", "imagemagick"}}) {
        if (on_path(need.command)) continue;
        missing += std::string(missing.empty() ? "" : ", ") + need.command;
        packages += std::string(packages.empty() ? "" : ", ") + need.package;
    }
    if (missing.empty()) return "";
    return "not installed: " + missing + " (Debian packages " + packages + ")";
}

// Builds the emulator's whole command line: its own options, then env with the caller's variables,
// then the relay with its two files, then the wrapper and vsf. For vte, konsole and alacritty it
// also writes configuration files, so directory_ must exist before the call and the emulator must
// start after it.
std::vector<std::string> XTerminal::command() const {
    const Options& o = options_;
    const std::string home = directory_ + "/home";
    const std::string geometry = std::to_string(o.columns) + "x" + std::to_string(o.rows);
    const std::string size = std::to_string(o.size);
    std::vector<std::string> args;
    switch (o.emulator) {
        case Emulator::xterm: {
            args = {"xterm",          "-geometry", geometry + "+0+0", "-b",  "0",   "+sb", "-tn",
                    "xterm-256color", "-bg",       "black",           "-fg", "gray"};
            // A copy, because the palette and bold settings are added to the caller's resources
            // and options_ is const here.
            std::vector<std::string> resources = o.resources;
            if (o.vga_palette) {
                for (int n = 0; n < 16; ++n) {
                    resources.push_back("XTerm*color" + std::to_string(n) + ": " +
                                        hex_colour(sgr_vga(n)));
                }
            }
            if (!o.bold_is_bright) resources.push_back("XTerm*boldColors: false");
            for (const std::string& r : resources) args.insert(args.end(), {"-xrm", r});
            // The X font name wins over the face. The size is used only with a face.
            if (!o.font.empty()) {
                args.insert(args.end(), {"-fn", o.font});
            } else {
                args.insert(args.end(), {"-fa", o.face, "-fs", size});
            }
            args.push_back("-e");
            break;
        }
        case Emulator::vte: {
            std::string palette;
            for (int n = 0; n < 16; ++n) {
                // Sixteen entries joined by semicolons. Without vga_palette they are all black,
                // but the list is then left out of the file below.
                palette += (n ? ";" : "") + hex_colour(o.vga_palette ? sgr_vga(n) : 0);
            }
            // Must lie under the XDG_CONFIG_HOME that the constructor sets, which is home +
            // "/.config".
            const std::string folder = home + "/.config/xfce4/terminal";
            make_directories(folder);
            write_file(folder + "/terminalrc",
                       "[Configuration]\nFontName=" + o.face + " " + size +
                           "\nFontUseSystem=FALSE\nMiscDefaultGeometry=" + geometry +
                           "\nMiscMenubarDefault=FALSE\nMiscToolbarDefault=FALSE\n"
                           "MiscBordersDefault=FALSE\nMiscCursorBlinks=FALSE\n"
                           "ScrollingBar=TERMINAL_SCROLLBAR_NONE\nColorForeground=#AAAAAA\n"
                           "ColorBackground=#000000\nColorBoldIsBright=" +
                           (o.bold_is_bright ? "TRUE" : "FALSE") + "\n" +
                           (o.vga_palette ? "ColorPalette=" + palette + "\n" : ""));
            // Without --disable-server the window could be handed to a terminal that is already
            // running, and the process that the constructor started would not be the one that owns
            // it.
            args = {"xfce4-terminal",
                    "--disable-server",
                    "--geometry=" + geometry,
                    "--hide-menubar",
                    "--hide-toolbar",
                    "--hide-scrollbar",
                    "-x"};
            break;
        }
        case Emulator::konsole: {
            // Must lie under the constructor's XDG_DATA_HOME, home + "/.local/share".
            const std::string folder = home + "/.local/share/konsole";
            make_directories(folder);
            std::string scheme =
                "[General]\nDescription=vsf\nOpacity=1\n[Background]\nColor=0,0,0\n"
                "[BackgroundIntense]\nColor=0,0,0\n[Foreground]\nColor=170,170,170\n"
                "[ForegroundIntense]\nColor=255,255,255\n";
            if (o.vga_palette) {
                for (int n = 0; n < 16; ++n) {
                    const uint32_t c = sgr_vga(n);
                    // Konsole names the bright half separately and takes decimal channels: n = 9
                    // writes the section [Color1Intense], and a colour 0xAA5500 would be written
                    // as 170,85,0.
                    scheme += "[Color" + std::to_string(n % 8) + (n >= 8 ? "Intense" : "") +
                              "]\nColor=" + std::to_string(c >> 16) + "," +
                              std::to_string((c >> 8) & 0xFF) + "," + std::to_string(c & 0xFF) +
                              "\n";
                }
            }
            write_file(folder + "/vsf.colorscheme", scheme);
            write_file(folder + "/vsf.profile",
                       "[Appearance]\nColorScheme=vsf\nFont=" + o.face + "," + size +
                           ",-1,5,50,0,0,0,0,0\n[General]\nName=vsf\nParent=FALLBACK/\n"
                           "TerminalColumns=" +
                           std::to_string(o.columns) + "\nTerminalRows=" + std::to_string(o.rows) +
                           "\nTerminalMargin=0\nTerminalCenter=false\n"
                           "[Scrolling]\nScrollBarPosition=2\n[Cursor Options]\nCursorShape=0\n");
            // --nofork keeps Konsole in the process the constructor started, whose pid the
            // destructor stops. The profile name has to match the file vsf.profile written above.
            args = {"konsole", "--nofork", "--hide-menubar", "--hide-tabbar", "--profile",
                    "vsf",     "-e"};
            break;
        }
        case Emulator::kitty: {
            // Everything is passed as -o overrides on top of an empty configuration. The "c" after
            // the width and height makes them count cells instead of pixels.
            args = {"kitty",
                    "--config",
                    "NONE",
                    "-o",
                    "font_family=" + o.face,
                    "-o",
                    "font_size=" + size,
                    "-o",
                    "initial_window_width=" + std::to_string(o.columns) + "c",
                    "-o",
                    "initial_window_height=" + std::to_string(o.rows) + "c",
                    "-o",
                    "remember_window_size=no",
                    "-o",
                    "window_padding_width=0",
                    "-o",
                    "cursor_blink_interval=0",
                    "-o",
                    "background=#000000",
                    "-o",
                    "foreground=#AAAAAA",
                    "-o",
                    "enable_audio_bell=no"};
            if (o.vga_palette) {
                for (int n = 0; n < 16; ++n) {
                    args.insert(args.end(),
                                {"-o", "color" + std::to_string(n) + "=" + hex_colour(sgr_vga(n))});
                }
            }
            // No -e here: kitty takes the first argument after its options as the program to run.
            break;
        }
        case Emulator::alacritty: {
            // In SGR order, since the index is used as the SGR colour number: red is 1, blue is 4.
            static const char* const names[] = {"black", "red",     "green", "yellow",
                                                "blue",  "magenta", "cyan",  "white"};
            std::string config =
                "window:\n  dimensions:\n    columns: " + std::to_string(o.columns) +
                "\n    lines: " + std::to_string(o.rows) +
                "\n  padding:\n    x: 0\n    y: 0\nfont:\n  normal:\n    family: \"" + o.face +
                "\"\n  size: " + size +
                "\ndraw_bold_text_with_bright_colors: " + (o.bold_is_bright ? "true" : "false") +
                "\ncursor:\n  blink_interval: 0\ncolors:\n  primary:\n"
                "    background: \"#000000\"\n    foreground: \"#AAAAAA\"\n";
            if (o.vga_palette) {
                for (const char* half : {"normal", "bright"}) {
                    config += std::string("  ") + half + ":\n";
                    for (int n = 0; n < 8; ++n) {
                        // The bright half continues at 8, so bright red is 1 + 8 = 9.
                        const int sgr = n + (std::string(half) == "bright" ? 8 : 0);
                        config += std::string("    ") + names[n] + ": \"" +
                                  hex_colour(sgr_vga(sgr)) + "\"\n";
                    }
                }
            }
            write_file(directory_ + "/alacritty.yml", config);
            args = {"alacritty", "--config-file", directory_ + "/alacritty.yml", "-e"};
            break;
        }
        case Emulator::urxvt: {
            args = {"urxvt",
                    "-geometry",
                    geometry + "+0+0",
                    "+sb",
                    "-b",
                    "0",
                    "-w",
                    "0",
                    "-fn",
                    "xft:" + o.face + ":size=" + size,
                    "-bg",
                    "black",
                    "-fg",
                    "#AAAAAA",
                    "-tn",
                    "rxvt-unicode-256color",
                    o.bold_is_bright ? "-is" : "+is"};
            if (o.vga_palette) {
                for (int n = 0; n < 16; ++n) {
                    args.insert(args.end(), {"-color" + std::to_string(n), hex_colour(sgr_vga(n))});
                }
            }
            args.push_back("-e");
            break;
        }
        case Emulator::st:
            // st's palette and bold are built in: neither option applies to it.
            args = {"stterm",
                    "-g",
                    geometry + "+0+0",
                    "-f",
                    o.face + ":size=" + size + ":antialias=true",
                    "-e"};
            break;
    }
    // Emulators drop some of their environment (xterm COLORTERM): vsf gets it through env.
    args.push_back("env");
    // env takes NAME=value arguments up to the first one without an equals sign, which is the
    // program. The variables must therefore come before the relay's path; with none, env just runs
    // the relay.
    args.insert(args.end(), o.environment.begin(), o.environment.end());
    args.insert(args.end(), {VSF_KEY_RELAY, directory_ + "/keys", directory_ + "/status"});
    // The relay's two files come first and the program it runs follows, so a wrapper has to stand
    // directly before vsf's path to receive it as its last argument.
    args.insert(args.end(), o.wrapper.begin(), o.wrapper.end());
    args.push_back(VSF_BINARY);
    return args;
}

// On failure this returns with error_ set instead of throwing, so the destructor still runs and
// cleans up whatever was started by then. The members it looks at keep -1 or an empty string until
// their step succeeds.
XTerminal::XTerminal(Options options) : options_(std::move(options)) {
    // A writable array, because mkdtemp replaces the X's in place with the name it chose.
    char name[] = "/tmp/vsf-xterm-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        error_ = "no temporary directory";
        return;
    }
    directory_ = name;
    // A display of our own, 120 to 139, whichever is free.
    for (int n = 120; n <= 139 && xvfb_ < 0; ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (exists(socket) || exists(lock)) continue;
        // A depth of 24 bits gives each channel 8 bits, which the exact colour checks rely on.
        // -noreset keeps the server from resetting itself whenever its last client disconnects.
        const pid_t pid = spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp", "-noreset"},
                                {}, true);
        // Ours once its socket is there and the lock names our server: a test that started at
        // the same time may hold the display, and then its socket is there too, while our
        // server is still on its way to giving up.
        bool up = false;
        // At most 250 polls of 20 ms, 5 seconds, for each display number.
        for (int i = 0; i < 250 && !up; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // lost the display to another
            up = exists(socket) && lock_owner(lock) == pid;
            if (!up) pause_ms(20);
        }
        if (up) {
            xvfb_ = pid;
            display_ = ":" + std::to_string(n);
        } else {
            stop(pid);
        }
    }
    if (xvfb_ < 0) {
        error_ = "no free X display among :120 to :139";
        return;
    }
    const std::string fifo = directory_ + "/keys";
    // Made before the emulator starts, since the relay is given this path as an argument.
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        error_ = "no FIFO";
        return;
    }
    const std::string home = directory_ + "/home";
    make_directories(home + "/run");
    // Called before the fork because it also writes the configuration files that the emulator
    // reads as it starts.
    const std::vector<std::string> args = command();
    std::vector<std::string> environment = {
        "DISPLAY=" + display_, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CACHE_HOME=" + home + "/.cache",
        "XDG_RUNTIME_DIR=" + home + "/run", "LC_ALL=C.UTF-8", "COLORTERM=", "TMUX=", "STY=",
        // Software OpenGL for kitty and alacritty; no session bus or accessibility bus to find.
        "LIBGL_ALWAYS_SOFTWARE=1", "NO_AT_BRIDGE=1",
        "DBUS_SESSION_BUS_ADDRESS=disabled:", "QT_QPA_PLATFORM=xcb", "KITTY_ENABLE_WAYLAND=0",
        "WAYLAND_DISPLAY="};
    // Appended last so that the caller's values win: the child applies the list in order, and a
    // later entry replaces an earlier one of the same name.
    environment.insert(environment.end(), options_.environment.begin(), options_.environment.end());
    // vsf runs in the test's directory (the relay inherits it), where no solver lies.
    const std::string here = directory_;
    // Does not use spawn() because this child also has to change directory and remove variables,
    // not only set them.
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(here.c_str()) != 0) _exit(126);
        for (const std::string& e : environment) {
            const std::size_t eq = e.find('=');
            // An entry with nothing after the equals sign removes the variable instead of setting
            // it to empty. For "TMUX=" the sign is at 4 and the size is 5, so TMUX is unset even
            // if the test was run inside tmux.
            if (eq + 1 == e.size()) {
                unsetenv(e.substr(0, eq).c_str());
            } else {
                putenv(strdup(e.c_str()));
            }
        }
        setsid();
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    emulator_ = pid;
    bool sized = false;
    // Up to 1500 polls of 20 ms, 30 seconds, for the relay to report the window's size. That
    // report also shows that the emulator got as far as running its command.
    for (int i = 0; i < 1500 && !sized; ++i) {
        sized = read_status().find("size ") != std::string::npos;
        if (!sized) pause_ms(20);
    }
    if (!sized) {
        // Qualified because the local array called name hides the function here.
        error_ = std::string(xterm::name(options_.emulator)) + " did not start the relay";
        return;
    }
    // Opening a FIFO for writing without blocking fails at once when nobody has it open for
    // reading, where a plain open would hang. The flag stays on the descriptor, so later writes do
    // not wait either.
    keys_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (keys_ < 0) {
        error_ = "the relay's FIFO is not open";
        return;
    }
    // Has to come before the "g": the relay's fill is what marks the grid, and vsf would draw over
    // it.
    if (!find_grid()) return;
    type("g");  // the relay starts vsf
    // Bounded to 500 polls of 10 ms, 5 seconds, so that a silent relay cannot hang the
    // constructor.
    for (int i = 0; i < 500 && read_status().find("started") == std::string::npos; ++i) {
        pause_ms(10);
    }
}

// Requires the "size " report in the status file, which the constructor has waited for. On success
// the grid_ members hold the rectangle in root window pixels; on failure error_ says why.
bool XTerminal::find_grid() {
    const std::string status = read_status();
    int columns = 0, rows = 0;
    std::sscanf(status.c_str() + status.find("size "), "size %d %d", &columns, &rows);
    // Another size than the one asked for would put every cell at the wrong pixels. Numbers that
    // cannot be read stay 0 and are caught here too.
    if (columns != options_.columns || rows != options_.rows) {
        error_ = std::string(xterm::name(options_.emulator)) + " opened " +
                 std::to_string(columns) + "x" + std::to_string(rows) + ", not " +
                 std::to_string(options_.columns) + "x" + std::to_string(options_.rows);
        return false;
    }
    // The grid filled with pure magenta, once the emulator has drawn it whole (it may still be
    // mapping its window or sizing it).
    constexpr uint32_t fill = 0xFF00FF;
    std::string why = "no grid of one colour found";
    // One hundred tries with 100 ms between them, about 10 seconds plus the time the screenshots
    // take. Only the reason kept from the last informative try is reported.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (attempt > 0) pause_ms(100);
        // A width of 0 makes screenshot() photograph the whole root window instead of a cropped
        // part.
        grid_width_ = 0;
        const Image screen = screenshot();
        if (screen.width == 0) continue;
        // The bounding box starts inside out, so the first matching pixel sets all four sides;
        // right still being -1 means that no pixel matched.
        int left = screen.width, top = screen.height, right = -1, bottom = -1;
        for (int y = 0; y < screen.height; ++y) {
            for (int x = 0; x < screen.width; ++x) {
                if (screen.at(x, y) != fill) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (right < 0) continue;
        const int width = right - left + 1, height = bottom - top + 1;
        // Each cell must be a whole number of pixels: with 80 columns, 800 pixels give cells 10
        // wide, while 803 leave a remainder of 3 and mean that the window is not finished. A cell
        // under 5 pixels wide is refused as well.
        if (width % columns != 0 || height % rows != 0 || width / columns < 5) {
            why = "the filled grid is " + std::to_string(width) + "x" + std::to_string(height) +
                  " pixels, no whole number of cells";
            continue;
        }
        bool whole = true;
        // The box comes from the outermost pixels alone, so its inside is checked too: a
        // half-drawn window can have the right outline.
        for (int y = top; y <= bottom && whole; ++y) {
            for (int x = left; x <= right && whole; ++x) whole = screen.at(x, y) == fill;
        }
        if (!whole) {
            why = "the filled grid has holes";
            continue;
        }
        grid_x_ = left;
        grid_y_ = top;
        grid_width_ = width;
        grid_height_ = height;
        return true;
    }
    error_ = std::string(xterm::name(options_.emulator)) + ": " + why;
    return false;
}

// The emulator goes before the X server it is a client of. Each step copes with a start-up that
// stopped early: stop() ignores -1, and the descriptor and directory are tested first.
XTerminal::~XTerminal() {
    if (keys_ >= 0) close(keys_);
    stop(emulator_);
    stop(xvfb_);
    if (!directory_.empty()) remove_tree(directory_);
}

// Reads the whole file anew on each call, so pollers see the latest report. A file that does not
// exist yet gives an empty string.
std::string XTerminal::read_status() const {
    std::ifstream in(directory_ + "/status");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void XTerminal::type(const std::string& bytes) {
    // Does nothing before the FIFO is open. The bytes go out in a single write whose result is not
    // looked at.
    if (keys_ >= 0) [[maybe_unused]]
        ssize_t n = write(keys_, bytes.data(), bytes.size());
}

void XTerminal::sleep_ms(int ms) const {
    pause_ms(ms);
}

// Gives the cropped grid once find_grid() has stored it, and the whole root window until then. An
// image of width 0 stands for failure, which find_grid() and compare() both test for.
Image XTerminal::screenshot() const {
    Image image;
    const std::string path = directory_ + "/shot.ppm";
    // Removes the previous photograph, so that an old picture cannot be read as the new one.
    unlink(path.c_str());
    std::vector<std::string> args = {"import", "-display", display_, "-window", "root"};
    if (grid_width_ > 0) {
        args.insert(args.end(), {"-crop",
                                 std::to_string(grid_width_) + "x" + std::to_string(grid_height_) +
                                     "+" + std::to_string(grid_x_) + "+" + std::to_string(grid_y_),
                                 "+repage"});
    }
    // Eight bits a channel means a maxval of 255 and one byte per sample, the only layout the
    // reader below accepts.
    args.insert(args.end(), {"-depth", "8", "ppm:" + path});
    if (run(args) != 0) return image;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> image.width >> image.height >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace with
    // >> would also swallow pixel bytes that happen to look like blanks.
    in.get();
    if (magic != "P6" || maxval != 255 || image.width <= 0 || image.height <= 0) return {};
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
    // A file shorter than its header promises fails the read and counts as no picture.
    if (!in) return {};
    return image;
}

// Crops to the rectangle stored by find_grid(), so it is meant for after a successful start.
// ImageMagick picks the file format from the path's extension.
bool XTerminal::save_png(const std::string& path) const {
    return run({"import", "-display", display_, "-window", "root", "-crop",
                std::to_string(grid_width_) + "x" + std::to_string(grid_height_) + "+" +
                    std::to_string(grid_x_) + "+" + std::to_string(grid_y_),
                "+repage", path}) == 0;
}

std::optional<int> XTerminal::exit_code() const {
    const std::string status = read_status();
    const std::size_t at = status.find("exit ");
    if (at != std::string::npos) return std::atoi(status.c_str() + at + 5);
    const std::size_t sig = status.find("signal ");
    // A death by signal is mapped as shells do it: "signal 11" gives 128 + 11 = 139.
    if (sig != std::string::npos) return 128 + std::atoi(status.c_str() + sig + 7);
    return std::nullopt;
}

std::optional<int> XTerminal::wait_exit(int ms) const {
    for (int waited = 0; waited < ms; waited += 20) {
        if (const auto code = exit_code()) return code;
        pause_ms(20);
    }
    // One last look after the final pause, which also makes a wait of 0 ms check once. Only the
    // pauses are counted: for 50 ms it looks at 0, 20 and 40, and then here at 60.
    return exit_code();
}

namespace {

// A pixel that blends a and b: each channel between theirs, give or take a rounding.
bool between(uint32_t p, uint32_t a, uint32_t b) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int v = static_cast<int>((p >> shift) & 0xFF);
        const int x = static_cast<int>((a >> shift) & 0xFF);
        const int y = static_cast<int>((b >> shift) & 0xFF);
        // Each channel is judged alone with 2 levels to spare: between 0x00 and 0xAA, a value of
        // 0xAC passes and 0xAD does not.
        if (v < std::min(x, y) - 2 || v > std::max(x, y) + 2) return false;
    }
    return true;
}

}  // namespace

uint32_t xterm_rgb(int vga, ColourMode mode) {
    if (mode == ColourMode::truecolor || mode == ColourMode::basic16) return vga_palette[vga];
    return xterm_colour(nearest_xterm_colour(vga_palette[vga]));
}

std::string compare(const Image& image, const ConsoleState& state, const TerminalTraits& traits,
                    int columns, int rows, Cursor origin, int limit) {
    const Screen& model = state.screen;
    const bool cursor_shown = !(state.cursor == Cursor{screen_columns, screen_rows});
    if (image.width <= 0 || image.height <= 0) return "no screenshot";
    // Exact for a cropped screenshot, because find_grid() accepts only grids whose size is a
    // multiple of the columns and rows.
    const int cw = image.width / columns;
    const int cell_h = image.height / std::max(rows, 1);
    std::string out;
    int count = 0;
    // The cursor's own cell is left out, and the pixels around it: an unfocused window's
    // cursor is an outline that some emulators (VTE) draw a pixel beyond its cell.
    const int cursor_x = (state.cursor.column - 1 + origin.column) * cw;
    const int cursor_y = (state.cursor.row - 1 + origin.row) * cell_h;
    // True within 2 pixels of the cursor's cell on every side, so neighbouring cells are still
    // checked except for that margin.
    auto by_cursor = [&](int x, int y) {
        return cursor_shown && x >= cursor_x - 2 && x < cursor_x + cw + 2 && y >= cursor_y - 2 &&
               y < cursor_y + cell_h + 2;
    };
    auto hex = [](uint32_t c) {
        char s[8];
        std::snprintf(s, sizeof s, "%06X", c);
        return std::string(s);
    };
    // A window with fewer rows than the screen shows only the upper ones, and one with more has
    // rows the model knows nothing about; neither kind is compared.
    for (int r = 0; r < std::min(rows, screen_rows); ++r) {
        for (int c = 0; c < screen_columns; ++c) {
            const Cell cell = model[r][c];
            if (cursor_shown && state.cursor == Cursor{c + 1, r + 1}) continue;
            const int x0 = (c + origin.column) * cw, y0 = (r + origin.row) * cell_h;
            const int solid = solid_colour(cell);
            std::string fault;
            if (solid >= 0) {
                const uint32_t want = xterm_rgb(solid, traits.colour);
                const int xm = x0 + cw / 2;
                // Samples the middle column only. The centre comes first, so a cell of a wholly
                // wrong colour is reported there and not as a stripe at its edge; the row in the
                // message counts from the cell's top.
                for (const int y : {y0 + cell_h / 2, y0, y0 + cell_h - 1}) {
                    if (image.at(xm, y) != want && !by_cursor(xm, y)) {
                        fault = "shows " + hex(image.at(xm, y)) + " at pixel row " +
                                std::to_string(y - y0) + ", not " + hex(want);
                        break;
                    }
                }
            } else {
                const uint32_t fg = xterm_rgb(cell.foreground(), traits.colour);
                const uint32_t bg = xterm_rgb(cell.background(), traits.colour);
                // Set by a pixel that differs from the background, not counting those near the
                // cursor.
                bool ink = false;
                // The break below leaves only the inner loop; testing fault here ends the outer
                // one, so the first bad pixel is the one reported.
                for (int y = y0; y < y0 + cell_h && fault.empty(); ++y) {
                    for (int x = x0; x < x0 + cw; ++x) {
                        const uint32_t p = image.at(x, y);
                        if (by_cursor(x, y)) continue;
                        if (p != bg) ink = true;
                        if (!between(p, fg, bg)) {
                            fault =
                                "holds " + hex(p) + ", not between " + hex(fg) + " and " + hex(bg);
                            break;
                        }
                    }
                }
                // A cell that is all background passes the blend test, so a glyph that was never
                // drawn shows up only here. A blinking one may have been photographed in its dark
                // phase.
                if (fault.empty() && !ink && !cell.blink()) fault = "shows no " + hex(fg);
            }
            if (fault.empty()) continue;
            // Counting goes on past the limit, so that the closing line is right: 8 bad cells with
            // a limit of 6 give six lines and "2 more cells differ".
            if (++count > limit) continue;
            out += "(" + std::to_string(c + 1) + "," + std::to_string(r + 1) + ") glyph " +
                   std::to_string(cell.glyph) + ": " + fault + "\n";
        }
    }
    if (count > limit) out += std::to_string(count - limit) + " more cells differ\n";
    return out;
}

}  // namespace vsf::xterm
