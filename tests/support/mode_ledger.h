// The terminal modes that a stream of output leaves changed, read from the bytes as a terminal
// reads them: DEC private modes, insert, keyboard lock and newline modes, modifyOtherKeys, the
// cursor shape, the palette, the keypad, the keyboard protocol's stack of each
// screen, the character sets and the scroll region. The emulator of the tests keeps most of these
// to itself, so a test that must see them all set back reads them here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vsf::test {

class ModeLedger {
  public:
    void feed(std::string_view bytes);
    // Each mode that differs from the state the tests' emulator (libvterm) starts in, which vsf
    // finds by asking and puts back after a solver: a blinking block cursor. Readable ("?1000 set",
    // "insert mode", "keyboard flags pushed on the normal screen: 2"); empty when none does.
    std::vector<std::string> changed() const;

  private:
    enum class State : uint8_t { ground, escape, csi, string, string_escape, charset };
    void csi(char final);
    void escape(char final);

    State state_ = State::ground;
    char leader_ = 0;        // private marker of a CSI sequence: < = > ?
    char intermediate_ = 0;  // its last intermediate byte
    char charset_slot_ = 0;  // ( ) * + of a designation
    std::vector<int> params_;
    bool param_open_ = false;

    void string_end();

    std::map<int, bool> dec_;  // the last value set of each DEC private mode
    bool insert_ = false;
    bool keyboard_locked_ = false;  // KAM
    bool newline_ = false;          // LNM: Return sends CR LF
    int modify_other_keys_ = 0;
    int cursor_shape_ = 0;          // DECSCUSR, 0 the terminal's own
    bool palette_changed_ = false;  // OSC 4 sets an entry, OSC 104 puts them all back
    std::string string_;            // the control string being read
    bool keypad_application_ = false;
    bool alternate_ = false;
    int keyboard_depth_[2] = {0, 0};  // pushed keyboard flags: normal and alternate screen
    char charsets_[4] = {'B', 'B', 'B', 'B'};
    bool shifted_out_ = false;  // SO: G1 in use
    bool region_ = false;
};

// The changed modes after all of output.
std::vector<std::string> modes_changed(std::string_view output);

}  // namespace vsf::test
