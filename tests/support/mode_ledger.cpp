/*
 * Bytes go one at a time through a state machine that recognises escape, CSI and control-string
 * sequences, and each finished sequence updates the record of modes. The parser's state lives in
 * the object, so a sequence may be split between two calls of feed. The handlers run when a final
 * byte or terminator arrives and work on the parameters, leader and intermediate gathered until
 * then. At the end the record is compared with the starting state, and what differs is put into
 * words.
 */
#include "tests/support/mode_ledger.h"

#include <algorithm>

namespace vsf::test {
namespace {

// The DEC private modes that terminals start with set: autowrap and the visible cursor.
// As the tests' emulator (libvterm) starts: autowrap, the cursor shown and blinking.
bool dec_default(int mode) {
    // Mode 12 is the blinking of the cursor. A mode not named here counts as starting reset, so
    // ?2004h is listed as "?2004 set" until ?2004l follows.
    return mode == 7 || mode == 25 || mode == 12;
}

}  // namespace

void ModeLedger::feed(std::string_view bytes) {
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (state_) {
            case State::ground:
                if (c == 0x1b) state_ = State::escape;
                if (c == 0x0e) shifted_out_ = true;
                if (c == 0x0f) shifted_out_ = false;
                break;
            case State::escape:
                if (c == '[') {
                    state_ = State::csi;
                    // Cleared at the start of each sequence, or a leader or parameter of the last
                    // one would change the meaning of this one.
                    leader_ = intermediate_ = 0;
                    params_.clear();
                    param_open_ = false;
                } else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
                    state_ = State::string;
                    // The introducer is kept as the first character, so string_end can tell an OSC
                    // ("]4;...") from the other control strings.
                    string_ = static_cast<char>(c);
                } else if (c == '(' || c == ')' || c == '*' || c == '+') {
                    charset_slot_ = static_cast<char>(c);
                    state_ = State::charset;
                } else if (c >= 0x20 && c <= 0x2f) {
                    // Another intermediate (ESC # 8, ESC % G): its final byte follows.
                } else {
                    // A second ESC changes no mode here and leaves the parser waiting for a final
                    // byte. The state is set after the call because a full reset replaces the
                    // whole object.
                    escape(static_cast<char>(c));
                    state_ = c == 0x1b ? State::escape : State::ground;
                }
                break;
            case State::csi:
                if (c >= '0' && c <= '9') {
                    // A parameter is opened by its first digit or by a separator. "1;25" gives {1,
                    // 25}, and ";5" gives {0, 5} because the empty place counts as 0.
                    if (!param_open_) params_.push_back(0);
                    param_open_ = true;
                    // The cap keeps a long run of digits from overflowing: at most 100000 * 10 + 9
                    // is computed before it is cut back.
                    params_.back() = std::min(params_.back() * 10 + (c - '0'), 100000);
                } else if (c == ';' || c == ':') {
                    if (!param_open_) params_.push_back(0);
                    param_open_ = false;
                } else if (c >= '<' && c <= '?') {
                    leader_ = static_cast<char>(c);
                } else if (c >= 0x20 && c <= 0x2f) {
                    intermediate_ = static_cast<char>(c);
                } else if (c >= 0x40 && c <= 0x7e) {
                    csi(static_cast<char>(c));
                    state_ = State::ground;
                } else if (c == 0x1b) {
                    // An ESC inside a sequence abandons it, unapplied, and starts the next one.
                    state_ = State::escape;
                } else if (c == 0x18 || c == 0x1a) {
                    state_ = State::ground;  // CAN and SUB cancel the sequence
                }
                break;
            case State::string:
                if (c == 0x07) {
                    string_end();
                    state_ = State::ground;
                } else if (c == 0x1b) {
                    state_ = State::string_escape;
                } else if (string_.size() < 256) {
                    string_ += static_cast<char>(c);
                }
                break;
            case State::string_escape:
                if (c == '\\') string_end();
                state_ =
                    c == '\\' ? State::ground : (c == 0x1b ? State::string_escape : State::string);
                break;
            case State::charset:
                // The four designators are adjacent in ASCII, so '(' gives index 0 (G0) and '+'
                // gives 3 (G3).
                charsets_[charset_slot_ - '('] = static_cast<char>(c);
                state_ = State::ground;
                break;
        }
    }
}

void ModeLedger::escape(char final) {
    switch (final) {
        case '=':
            keypad_application_ = true;
            break;
        case '>':
            keypad_application_ = false;
            break;
        case 'c':  // full reset
            *this = ModeLedger{};
            break;
        default:
            break;
    }
}

void ModeLedger::string_end() {
    // OSC 4 with "?" for the colour only asks for an entry.
    const bool query = string_.size() >= 2 && string_.substr(string_.size() - 2) == ";?";
    if (string_.rfind("]4;", 0) == 0 && !query) palette_changed_ = true;
    // Only the form without an index clears the flag, since "]104;1" puts back one entry and
    // others may still be changed.
    if (string_ == "]104") palette_changed_ = false;
    string_.clear();
}

void ModeLedger::csi(char final) {
    const int first = params_.empty() ? 0 : params_[0];
    if (intermediate_ == ' ' && final == 'q') {
        cursor_shape_ = first;
        return;
    }
    // With an intermediate byte the final byte means something else, so it must not reach the
    // plain cases below.
    if (intermediate_ != 0) return;
    if (leader_ == '>' && final == 'm') {
        // "CSI > 4 ; 2 m" stores 2, and "CSI > 4 m" without a value puts it back to 0.
        if (first == 4) modify_other_keys_ = params_.size() > 1 ? params_[1] : 0;
        return;
    }
    if (leader_ == '?' && (final == 'h' || final == 'l')) {
        for (const int mode : params_) {
            // One sequence may name several modes. Values equal to the default are stored too, and
            // changed() leaves them out.
            dec_[mode] = final == 'h';
            if (mode == 47 || mode == 1047 || mode == 1049) alternate_ = final == 'h';
        }
        return;
    }
    if (leader_ == 0 && (final == 'h' || final == 'l')) {
        for (const int mode : params_) {
            if (mode == 4) insert_ = final == 'h';
            if (mode == 2) keyboard_locked_ = final == 'h';
            if (mode == 20) newline_ = final == 'h';
        }
        return;
    }
    // Each screen has its own stack, so a push or pop counts for the screen that is active when it
    // arrives.
    int& depth = keyboard_depth_[alternate_ ? 1 : 0];
    if (leader_ == '>' && final == 'u') {
        ++depth;
        return;
    }
    if (leader_ == '<' && final == 'u') {
        // A missing or zero count pops one entry, and the depth stops at 0: from 2, "CSI < 5 u"
        // leaves 0, not -3.
        depth = std::max(0, depth - std::max(first, 1));
        return;
    }
    // "CSI r" without parameters gives the whole screen back; with any parameter a region counts
    // as set.
    if (leader_ == 0 && final == 'r') region_ = !params_.empty();
}

std::vector<std::string> ModeLedger::changed() const {
    std::vector<std::string> out;
    for (const auto& [mode, set] : dec_) {
        if (set != dec_default(mode))
            out.push_back("?" + std::to_string(mode) + (set ? " set" : " reset"));
    }
    if (insert_) out.push_back("insert mode");
    if (keyboard_locked_) out.push_back("keyboard locked");
    if (newline_) out.push_back("newline mode");
    if (modify_other_keys_ != 0) {
        out.push_back("modifyOtherKeys " + std::to_string(modify_other_keys_));
    }
    // 0 is the terminal's own shape, which is libvterm's 1, a blinking block.
    if (cursor_shape_ != 0 && cursor_shape_ != 1) {
        out.push_back("cursor shape " + std::to_string(cursor_shape_));
    }
    if (palette_changed_) out.push_back("palette changed");
    if (keypad_application_) out.push_back("application keypad");
    const char* screens[] = {"normal", "alternate"};
    for (int i = 0; i < 2; ++i) {
        if (keyboard_depth_[i] > 0) {
            out.push_back(std::string("keyboard flags pushed on the ") + screens[i] +
                          " screen: " + std::to_string(keyboard_depth_[i]));
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (charsets_[i] != 'B') out.push_back("G" + std::to_string(i) + " is " + charsets_[i]);
    }
    if (shifted_out_) out.push_back("G1 shifted in");
    if (region_) out.push_back("scroll region");
    return out;
}

std::vector<std::string> modes_changed(std::string_view output) {
    ModeLedger ledger;
    ledger.feed(output);
    return ledger.changed();
}

}  // namespace vsf::test
