// vsf_web_oracle: the presenter on the headless console for a key script, printed as JSON for
// the browser tests, which compare it with what xterm.js shows for the same keys.
//
//   vsf_web_oracle [--frames] [--bytes] [--stop MS] KEY[@MS]...
//
// KEY: enter, esc, left, right, up, down, altq, altx, break, or c:X for the character X. A key
// without a time arrives at 0 (typed ahead). --stop ends the run at the first pause at or after
// MS; --frames adds every frame shown that differs from the one before; --bytes adds the bytes
// the page's console writes for the first frame (from a fresh terminal), as a string.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/headless/headless_console.h"
#include "console/keys.h"
#include "console/vt/screen_encoder.h"
#include "tests/support/runs.h"

namespace {

using namespace vsf;
using headless::ScriptedKey;

bool parse_key(std::string_view token, ScriptedKey& out) {
    uint32_t at = 0;
    if (const auto pos = token.find('@'); pos != std::string_view::npos) {
        at = static_cast<uint32_t>(
            std::strtoul(std::string(token.substr(pos + 1)).c_str(), nullptr, 10));
        token = token.substr(0, pos);
    }
    namespace k = vsf::keys;
    struct Named {
        std::string_view name;
        ScriptedKey key;
    };
    // Ctrl-P types the code 16 alone, which Alt-Q sends as the second half of an extended key.
    const Named named[] = {
        {"enter", headless::key(k::enter)},          {"esc", headless::key(k::esc)},
        {"left", headless::extended(k::scan_left)},  {"right", headless::extended(k::scan_right)},
        {"up", headless::extended(k::scan_up)},      {"down", headless::extended(k::scan_down)},
        {"altq", headless::extended(k::scan_alt_q)}, {"altx", headless::extended(k::scan_alt_x)},
        {"break", headless::ctrl_break()},           {"ctrlp", headless::key(k::scan_alt_q)},
    };
    for (const Named& n : named) {
        if (token == n.name) {
            out = n.key;
            out.at_ms = at;
            return true;
        }
    }
    if (token.size() == 3 && token.substr(0, 2) == "c:") {
        out = headless::key(static_cast<uint8_t>(token[2]), at);
        return true;
    }
    return false;
}

void print_screen(const Screen& screen) {
    std::fputc('[', stdout);
    for (int r = 0; r < screen_rows; ++r) {
        for (int c = 0; c < screen_columns; ++c) {
            const Cell cell = screen[r][c];
            // A cell of one colour is sent as a blank in that colour, so it is known by it alone.
            const int solid = solid_colour(cell);
            char glyph[8] = " ";
            if (solid < 0) glyph[encode_cp437_glyph(cell.glyph, glyph)] = '\0';
            std::string escaped;
            for (const char* p = glyph; *p; ++p) {
                if (*p == '"' || *p == '\\') escaped += '\\';
                escaped += *p;
            }
            std::printf("%s[\"%s\",%u,%u]", (r || c) ? "," : "", escaped.c_str(),
                        vga_palette[solid >= 0 ? solid : cell.foreground()],
                        vga_palette[solid >= 0 ? solid : cell.background()]);
        }
    }
    std::fputc(']', stdout);
}

// Bytes as a JSON string: UTF-8 as it is, control characters escaped.
void print_string(std::string_view bytes) {
    std::fputc('"', stdout);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7f) {
            std::printf("\\u%04x", b);
        } else {
            if (ch == '"' || ch == '\\') std::fputc('\\', stdout);
            std::fputc(ch, stdout);
        }
    }
    std::fputc('"', stdout);
}

}  // namespace

int main(int argc, char** argv) {
    headless::HeadlessConsole console;
    bool frames = false;
    bool bytes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--frames") {
            frames = true;
        } else if (arg == "--bytes") {
            bytes = true;
        } else if (arg == "--stop" && i + 1 < argc) {
            console.stop_at(static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10)));
        } else {
            ScriptedKey key;
            if (!parse_key(arg, key)) {
                std::fprintf(stderr, "vsf_web_oracle: unknown key %s\n", argv[i]);
                return 2;
            }
            console.add_key(key);
        }
    }
    console.record_frames(frames || bytes);
    const headless::RunResult result = test::run_presenter(console);
    std::printf("{\"ended\":%s,\"exit_code\":%d,\"now_ms\":%u,\"launches\":%zu,\"cursor\":[%d,%d],",
                result.ended ? "true" : "false", result.exit_code, console.now_ms(),
                console.launches().size(), result.state.cursor.column, result.state.cursor.row);
    std::fputs("\"tones\":[", stdout);
    bool first = true;
    for (const headless::ToneChange& t : console.tones()) {
        std::printf("%s[%u,%u]", first ? "" : ",", t.at_ms, t.hz);
        first = false;
    }
    std::fputs("],\"screen\":", stdout);
    print_screen(result.state.screen);
    std::fputs(",\"frames\":[", stdout);
    const Screen* last = nullptr;
    first = true;
    for (const headless::Frame& f : console.frames()) {
        if (last && *last == f.state.screen) continue;
        last = &f.state.screen;
        std::printf("%s{\"at\":%u,\"screen\":", first ? "" : ",", f.at_ms);
        print_screen(f.state.screen);
        std::fputc('}', stdout);
        first = false;
    }
    std::fputc(']', stdout);
    if (bytes && !console.frames().empty()) {
        // As console/web/web_console.cpp starts: autowrap off, then the frame on a terminal
        // whose contents are not known.
        ScreenEncoder encoder({ColourMode::truecolor, true});
        encoder.forget();
        std::string out = "\x1b[?7l";
        out += encoder.frame(console.frames().front().state);
        std::fputs(",\"bytes\":", stdout);
        print_string(out);
    }
    std::fputs("}\n", stdout);
    return 0;
}
