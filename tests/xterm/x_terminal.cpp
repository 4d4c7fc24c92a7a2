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

void pause_ms(int ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1'000'000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            bool quiet) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setsid();
    for (const std::string& e : environment) putenv(strdup(e.c_str()));
    if (quiet) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(strdup(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

int run(const std::vector<std::string>& args) {
    const pid_t pid = spawn(args, {}, true);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        pause_ms(20);
    }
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

std::string missing_programs() {
    std::string missing;
    for (const char* program : {"Xvfb", "xterm", "import"}) {
        if (!on_path(program)) missing += std::string(missing.empty() ? "" : ", ") + program;
    }
    if (missing.empty()) return "";
    return "not installed: " + missing +
           " (Debian packages xvfb, xterm, imagemagick; CI installs them)";
}

XTerminal::XTerminal(Options options) : options_(std::move(options)) {
    char name[] = "/tmp/vsf-xterm-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        error_ = "no temporary directory";
        return;
    }
    directory_ = name;
    // A display of our own, 120 to 129, whichever is free.
    for (int n = 120; n <= 129 && xvfb_ < 0; ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (exists(socket) || exists(lock)) continue;
        const pid_t pid = spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1600x1200x24",
                                 "-nolisten", "tcp", "-noreset"},
                                {}, true);
        bool up = false;
        for (int i = 0; i < 250 && !up; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // lost the display to another
            up = exists(socket);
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
        error_ = "no free X display among :120 to :129";
        return;
    }
    const std::string fifo = directory_ + "/keys";
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        error_ = "no FIFO";
        return;
    }
    std::vector<std::string> args = {
        "xterm",
        "-display",
        display_,
        "-geometry",
        std::to_string(options_.columns) + "x" + std::to_string(options_.rows) + "+0+0",
        "-b",
        "0",
        "+sb",
        "-tn",
        "xterm-256color",
        "-bg",
        "black",
        "-fg",
        "gray"};
    for (const std::string& r : options_.resources) args.insert(args.end(), {"-xrm", r});
    if (!options_.font.empty()) {
        args.insert(args.end(), {"-fn", options_.font});
    } else {
        args.insert(args.end(), {"-fa", options_.face, "-fs", std::to_string(options_.size)});
    }
    // xterm drops some of its environment (COLORTERM, for one): vsf gets it through env.
    args.insert(args.end(), {"-e", "env"});
    args.insert(args.end(), options_.environment.begin(), options_.environment.end());
    args.insert(args.end(), {VSF_KEY_RELAY, fifo, directory_ + "/status", VSF_BINARY});
    std::vector<std::string> environment = {"LC_ALL=C.UTF-8", "COLORTERM=", "TMUX=", "STY="};
    environment.insert(environment.end(), options_.environment.begin(), options_.environment.end());
    // vsf runs in the test's directory (the relay inherits it), where no solver lies.
    const std::string here = directory_;
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(here.c_str()) != 0) _exit(126);
        for (const std::string& e : environment) {
            const std::size_t eq = e.find('=');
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
    xterm_ = pid;
    for (int i = 0; i < 500 && window_.empty(); ++i) {
        const std::string status = read_status();
        const std::size_t at = status.find("window ");
        if (at != std::string::npos && status.find('\n', at) != std::string::npos) {
            window_ = status.substr(at + 7, status.find('\n', at) - at - 7);
        } else {
            pause_ms(20);
        }
    }
    if (window_.empty() || window_ == "0") {
        error_ = "xterm did not start the relay";
        return;
    }
    keys_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (keys_ < 0) error_ = "the relay's FIFO is not open";
}

XTerminal::~XTerminal() {
    if (keys_ >= 0) close(keys_);
    stop(xterm_);
    stop(xvfb_);
    if (!directory_.empty()) remove_tree(directory_);
}

std::string XTerminal::read_status() const {
    std::ifstream in(directory_ + "/status");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void XTerminal::type(const std::string& bytes) {
    if (keys_ >= 0) [[maybe_unused]]
        ssize_t n = write(keys_, bytes.data(), bytes.size());
}

void XTerminal::sleep_ms(int ms) const {
    pause_ms(ms);
}

Image XTerminal::screenshot() const {
    Image image;
    const std::string path = directory_ + "/shot.ppm";
    unlink(path.c_str());
    if (run({"import", "-display", display_, "-window", window_, "-depth", "8", "ppm:" + path}) !=
        0) {
        return image;
    }
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> image.width >> image.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || image.width <= 0 || image.height <= 0) return {};
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
    if (!in) return {};
    return image;
}

bool XTerminal::save_png(const std::string& path) const {
    return run({"import", "-display", display_, "-window", window_, path}) == 0;
}

std::optional<int> XTerminal::exit_code() const {
    const std::string status = read_status();
    const std::size_t at = status.find("exit ");
    if (at != std::string::npos) return std::atoi(status.c_str() + at + 5);
    const std::size_t sig = status.find("signal ");
    if (sig != std::string::npos) return 128 + std::atoi(status.c_str() + sig + 7);
    return std::nullopt;
}

std::optional<int> XTerminal::wait_exit(int ms) const {
    for (int waited = 0; waited < ms; waited += 20) {
        if (const auto code = exit_code()) return code;
        pause_ms(20);
    }
    return exit_code();
}

namespace {

// A pixel that blends a and b: each channel between theirs, give or take a rounding.
bool between(uint32_t p, uint32_t a, uint32_t b) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int v = static_cast<int>((p >> shift) & 0xFF);
        const int x = static_cast<int>((a >> shift) & 0xFF);
        const int y = static_cast<int>((b >> shift) & 0xFF);
        if (v < std::min(x, y) - 2 || v > std::max(x, y) + 2) return false;
    }
    return true;
}

}  // namespace

uint32_t xterm_rgb(int vga, ColourMode mode) {
    if (mode == ColourMode::truecolor) return vga_palette[vga];
    return xterm_colour(nearest_xterm_colour(vga_palette[vga]));
}

std::string compare(const Image& image, const ConsoleState& state, const TerminalTraits& traits,
                    int columns, int rows, Cursor origin, int limit) {
    const Screen& model = state.screen;
    const bool cursor_shown = !(state.cursor == Cursor{screen_columns, screen_rows});
    if (image.width <= 0 || image.height <= 0) return "no screenshot";
    const int cw = image.width / columns;
    const int cell_h = image.height / std::max(rows, 1);
    std::string out;
    int count = 0;
    auto hex = [](uint32_t c) {
        char s[8];
        std::snprintf(s, sizeof s, "%06X", c);
        return std::string(s);
    };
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
                for (const int y : {y0 + cell_h / 2, y0, y0 + cell_h - 1}) {
                    if (image.at(xm, y) != want) {
                        fault = "shows " + hex(image.at(xm, y)) + " at pixel row " +
                                std::to_string(y - y0) + ", not " + hex(want);
                        break;
                    }
                }
            } else {
                const uint32_t fg = xterm_rgb(cell.foreground(), traits.colour);
                const uint32_t bg = xterm_rgb(cell.background(), traits.colour);
                bool ink = false;
                for (int y = y0; y < y0 + cell_h && fault.empty(); ++y) {
                    for (int x = x0; x < x0 + cw; ++x) {
                        const uint32_t p = image.at(x, y);
                        if (p != bg) ink = true;
                        if (!between(p, fg, bg)) {
                            fault =
                                "holds " + hex(p) + ", not between " + hex(fg) + " and " + hex(bg);
                            break;
                        }
                    }
                }
                if (fault.empty() && !ink && !cell.blink()) fault = "shows no " + hex(fg);
            }
            if (fault.empty()) continue;
            if (++count > limit) continue;
            out += "(" + std::to_string(c + 1) + "," + std::to_string(r + 1) + ") glyph " +
                   std::to_string(cell.glyph) + ": " + fault + "\n";
        }
    }
    if (count > limit) out += std::to_string(count - limit) + " more cells differ\n";
    return out;
}

}  // namespace vsf::xterm
