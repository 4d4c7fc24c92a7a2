#include "console/terminal/key_decoder.h"

#include <algorithm>
#include <cstring>

#include "console/cp437.h"

namespace vsf {
namespace {

constexpr uint8_t esc = 0x1B;

// Modifier bits as terminals count them (the parameter minus one).
constexpr unsigned mod_shift = 1;
constexpr unsigned mod_alt = 2;
constexpr unsigned mod_ctrl = 4;
constexpr unsigned mod_super = 8;  // Meta in the xterm convention, Super in the keyboard protocol
constexpr unsigned mod_hyper = 16;
constexpr unsigned mod_meta = 32;
constexpr unsigned mod_locks = 64 | 128;  // Caps Lock and Num Lock: no bearing on the key

// The extended keys, and the scan codes they give alone, with Shift, with Ctrl and with Alt.
enum Named : int {
    up,
    down,
    left,
    right,
    home,
    end,
    page_up,
    page_down,
    insert,
    del,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    shift_tab,
    named_count
};

// The keys that CSI and SS3 sequences both end with a letter for: arrows, Home, End, F1 to F4.
constexpr int letter_key(uint8_t final_byte) {
    switch (final_byte) {
        case 'A':
            return up;
        case 'B':
            return down;
        case 'C':
            return right;
        case 'D':
            return left;
        case 'H':
            return home;
        case 'F':
            return end;
        case 'P':
            return f1;
        case 'Q':
            return f2;
        case 'R':
            return f3;
        case 'S':
            return f4;
        default:
            return -1;
    }
}
struct ScanSet {
    uint8_t plain, shift, ctrl, alt;
};
// clang-format off
constexpr ScanSet scan_sets[named_count] = {
    {72, 72, 141, 152}, {80, 80, 145, 160}, {75, 75, 115, 155}, {77, 77, 116, 157},
    {71, 71, 119, 151}, {79, 79, 117, 159}, {73, 73, 132, 153}, {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163},
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106}, {62, 87, 97, 107},
    {63, 88, 98, 108}, {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {15, 15, 0, 0},
};

// Alt with a character: the scan code of its key on the US layout, or 0.
constexpr uint8_t alt_scan(uint32_t c) {
    constexpr uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (c >= 'a' && c <= 'z') return letters[c - 'a'];
    if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
    if (c >= '1' && c <= '9') return static_cast<uint8_t>(120 + (c - '1'));
    switch (c) {
        case '0': case ')': return 129;
        case '!': return 120;
        case '@': return 121;
        case '#': return 122;
        case '$': return 123;
        case '%': return 124;
        case '^': return 125;
        case '&': return 126;
        case '*': return 127;
        case '(': return 128;
        case '-': case '_': return 130;
        case '=': case '+': return 131;
        case '[': case '{': return 26;
        case ']': case '}': return 27;
        case ';': case ':': return 39;
        case '\'': case '"': return 40;
        case '`': case '~': return 41;
        case '\\': case '|': return 43;
        case ',': case '<': return 51;
        case '.': case '>': return 52;
        case '/': case '?': return 53;
        default: return 0;
    }
}
// clang-format on

bool is_final(uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
}

// Parameters of a control sequence: up to four, each with up to three sub-parameters.
struct Params {
    static constexpr int max = 4;
    uint32_t value[max][3]{};
    bool given[max]{};
    int count = 0;

    uint32_t get(int i, uint32_t fallback) const {
        return i < count && given[i] ? value[i][0] : fallback;
    }
    uint32_t sub(int i, int s, uint32_t fallback) const {
        return i < count && value[i][s] != 0 ? value[i][s] : fallback;
    }
};

}  // namespace

void KeyDecoder::feed(const uint8_t* bytes, std::size_t count, int64_t at_us) {
    if ((pending_len_ > 0 || skip_ != Skip::none) && at_us > pending_at_us_ + escape_wait_us) {
        expire(at_us);
        skip_ = Skip::none;
    }
    while (count > 0) {
        const std::size_t take = std::min(count, chunk);
        const std::size_t carried = pending_len_;
        std::memcpy(work_, pending_, carried);
        std::memcpy(work_ + carried, bytes, take);
        const std::size_t total = carried + take;
        const int64_t first_at = carried > 0 ? pending_first_us_ : at_us;
        token_at_us_ = first_at;
        const std::size_t used = run(work_, total, at_us, false);
        const std::size_t left = total - used;
        if (left > 0 && left <= max_pending) {
            pending_first_us_ = used > 0 && used >= carried ? at_us : first_at;
            std::memmove(pending_, work_ + used, left);
            pending_len_ = left;
        } else {
            pending_len_ = 0;
        }
        bytes += take;
        count -= take;
    }
    if (pending_len_ > 0 || skip_ != Skip::none) pending_at_us_ = at_us;
}

void KeyDecoder::expire(int64_t now_us) {
    if (pending_len_ > 0 && now_us >= pending_at_us_ + escape_wait_us) {
        token_at_us_ = pending_first_us_;
        std::memcpy(work_, pending_, pending_len_);
        const std::size_t len = pending_len_;
        pending_len_ = 0;
        run(work_, len, pending_first_us_, true);
    }
    if (skip_ != Skip::none && now_us >= pending_at_us_ + escape_wait_us) skip_ = Skip::none;
}

void KeyDecoder::reset() {
    pending_len_ = 0;
    skip_ = Skip::none;
    skipped_ = 0;
}

std::size_t KeyDecoder::run(const uint8_t* data, std::size_t count, int64_t at_us, bool final) {
    std::size_t i = 0;
    bool first = true;
    while (i < count) {
        if (skip_ != Skip::none) {
            i += skip_bytes(data + i, count - i);
            continue;
        }
        if (!first) token_at_us_ = at_us;
        first = false;
        const std::size_t used = decode(data + i, count - i, final);
        if (used == 0) break;
        i += used;
    }
    return i;
}

std::size_t KeyDecoder::skip_bytes(const uint8_t* data, std::size_t count) {
    std::size_t i = 0;
    while (i < count && skip_ != Skip::none) {
        const uint8_t b = data[i];
        if (++skipped_ > max_string) {
            // A string that never ends: stop swallowing keys.
            skip_ = Skip::none;
            break;
        }
        switch (skip_) {
            case Skip::sequence:
                if (b < 0x20 || b > 0x7E) {
                    skip_ = Skip::none;  // not part of the sequence: decoded afresh
                    return i;
                }
                if (is_final(b)) skip_ = Skip::none;
                break;
            case Skip::string:
                if (b == 0x07) skip_ = Skip::none;
                if (b == esc) skip_ = Skip::string_escape;
                break;
            case Skip::string_escape:
                if (b == '\\') {
                    skip_ = Skip::none;
                } else {
                    skip_ = Skip::none;  // an ESC that does not end the string ends it anyway
                    return i;
                }
                break;
            case Skip::none:
                break;
        }
        ++i;
    }
    return i;
}

std::size_t KeyDecoder::decode(const uint8_t* data, std::size_t count, bool final) {
    const uint8_t b = data[0];
    if (b == esc) return decode_escape(data, count, final);
    if (b < 0x20 || b == 0x7F) {
        emit_control(b, false);
        return 1;
    }
    if (b < 0x80) {
        emit_key(b);
        return 1;
    }
    return decode_utf8(data, count, false, final);
}

std::size_t KeyDecoder::decode_escape(const uint8_t* data, std::size_t count, bool final) {
    if (count == 1) {
        if (!final) return 0;
        emit_key(27);
        return 1;
    }
    const uint8_t c = data[1];
    switch (c) {
        case '[':
        case 'O':
            if (count == 2) {
                if (!final) return 0;
                emit_character(c, mod_alt);
                return 2;
            }
            return c == '[' ? decode_csi(data, count, 2, false, final)
                            : decode_ss3(data, count, 2, false, final);
        case esc:
            if (count == 2) {
                if (!final) return 0;
                emit_key(0, 1);  // Alt-Esc
                return 2;
            }
            if (data[2] == '[') {
                if (count == 3 && !final) return 0;
                // An Esc that a terminal's answer (ESC [ ? ... c) follows in the same read is
                // the Esc key; the answer is decoded on its own.
                if (count > 3 && data[3] >= '<' && data[3] <= '?') {
                    emit_key(27);
                    return 1;
                }
                return decode_csi(data, count, 3, true, final);
            }
            if (data[2] == 'O') return decode_ss3(data, count, 3, true, final);
            emit_key(0, 1);
            return 2;
        case 'P':
        case ']':
        case '_':
        case '^':
        case 'X':
            // Alone, Alt with that key; followed by more, a control string to swallow.
            if (count == 2) {
                if (!final) return 0;
                emit_character(c, mod_alt);
                return 2;
            }
            skip_ = Skip::string;
            skipped_ = 0;
            return 2;
        default:
            break;
    }
    if (c < 0x20 || c == 0x7F) {
        emit_control(c, true);
        return 2;
    }
    if (c < 0x80) {
        emit_character(c, mod_alt);
        return 2;
    }
    const std::size_t used = decode_utf8(data + 1, count - 1, true, final);
    return used == 0 ? 0 : used + 1;
}

std::size_t KeyDecoder::decode_csi(const uint8_t* data, std::size_t count, std::size_t start,
                                   bool alt, bool final) {
    const unsigned extra = alt ? mod_alt : 0;
    std::size_t i = start;
    if (i >= count) return final ? count : 0;
    // The Linux console's function keys: ESC [ [ A to ESC [ [ E.
    if (data[i] == '[') {
        if (i + 1 >= count) return final ? count : 0;
        const uint8_t f = data[i + 1];
        if (f >= 'A' && f <= 'E') emit_named(f1 + (f - 'A'), extra);
        return i + 2;
    }
    uint8_t prefix = 0;
    if (data[i] >= '<' && data[i] <= '?') prefix = data[i++];
    Params p;
    p.count = 1;
    int sub = 0;
    bool intermediate = false;
    for (;; ++i) {
        if (i >= max_pending) {
            skip_ = Skip::sequence;  // too long to be a key: swallowed up to its end
            skipped_ = 0;
            return i;
        }
        if (i >= count) return final ? count : 0;  // an incomplete sequence is dropped whole
        const uint8_t b = data[i];
        if (b >= '0' && b <= '9') {
            if (p.count <= Params::max) {
                uint32_t& v = p.value[p.count - 1][sub];
                v = std::min<uint32_t>(v * 10 + (b - '0'), 0xFFFFFF);
                if (sub == 0) p.given[p.count - 1] = true;
            }
        } else if (b == ';') {
            ++p.count;
            sub = 0;
        } else if (b == ':') {
            sub = std::min(sub + 1, 2);
        } else if (b >= 0x20 && b <= 0x2F) {
            intermediate = true;
        } else if (b >= 0x3C && b <= 0x3F) {
            intermediate = true;  // a private marker out of place
        } else if (is_final(b)) {
            break;
        } else {
            return i;  // not part of a sequence: what came before is dropped
        }
    }
    p.count = std::min(p.count, Params::max);
    const uint8_t final_byte = data[i];
    const std::size_t used = i + 1;
    if (intermediate) return used;
    if (prefix == '?') {
        if (final_byte == 'u') emit(InputKind::keyboard_flags, 0, 0, p.get(0, 0));
        if (final_byte == 'c') emit(InputKind::device_attributes, 0, 0, p.get(0, 0));
        return used;
    }
    if (prefix != 0) return used;
    const unsigned mods = (std::max<uint32_t>(p.get(1, 1), 1) - 1) | extra;
    const uint32_t event = p.sub(1, 1, 1);
    if (event == 3) return used;  // a key release
    if (const int name = letter_key(final_byte); name >= 0) {
        emit_named(name, mods);
        return used;
    }
    switch (final_byte) {
        case 'Z':
            emit_named(shift_tab, mods);
            break;
        case 'u':
            emit_protocol_key(p.get(0, 0), mods);
            break;
        case '~': {
            const uint32_t n = p.get(0, 0);
            if (n == 27) {
                // Keys with modifiers as xterm reports them: CSI 27 ; modifiers ; code ~
                emit_protocol_key(p.get(2, 0), mods);
                break;
            }
            int name = -1;
            switch (n) {
                case 1:
                case 7:
                    name = home;
                    break;
                case 2:
                    name = insert;
                    break;
                case 3:
                    name = del;
                    break;
                case 4:
                case 8:
                    name = end;
                    break;
                case 5:
                    name = page_up;
                    break;
                case 6:
                    name = page_down;
                    break;
                case 11:
                case 12:
                case 13:
                case 14:
                case 15:
                    name = f1 + static_cast<int>(n - 11);
                    break;
                case 17:
                case 18:
                case 19:
                case 20:
                case 21:
                    name = f6 + static_cast<int>(n - 17);
                    break;
                case 23:
                    name = f11;
                    break;
                case 24:
                    name = f12;
                    break;
                default:
                    break;
            }
            if (name >= 0) emit_named(name, mods);
            break;
        }
        default:
            break;  // focus reports, paste marks and all else: dropped
    }
    return used;
}

std::size_t KeyDecoder::decode_ss3(const uint8_t* data, std::size_t count, std::size_t start,
                                   bool alt, bool final) {
    std::size_t i = start;
    uint32_t mod_param = 0;
    // Some terminals put a modifier parameter before the final byte: ESC O 5 P.
    while (i < count && ((data[i] >= '0' && data[i] <= '9') || data[i] == ';')) {
        if (data[i] != ';') mod_param = std::min<uint32_t>(mod_param * 10 + (data[i] - '0'), 999);
        ++i;
        if (i - start > 8) return i;
    }
    if (i >= count) return final ? count : 0;
    const uint8_t f = data[i];
    if (!is_final(f)) return i;
    const unsigned mods = (mod_param > 1 ? mod_param - 1 : 0) | (alt ? mod_alt : 0);
    if (const int name = letter_key(f); name >= 0) {
        emit_named(name, mods);
        return i + 1;
    }
    switch (f) {
        case 'M':
            emit_protocol_key(13, mods);
            break;
        case 'X':
            emit_character('=', mods);
            break;
        case 'j':
            emit_character('*', mods);
            break;
        case 'k':
            emit_character('+', mods);
            break;
        case 'l':
            emit_character(',', mods);
            break;
        case 'm':
            emit_character('-', mods);
            break;
        case 'n':
            emit_character('.', mods);
            break;
        case 'o':
            emit_character('/', mods);
            break;
        default:
            if (f >= 'p' && f <= 'y') emit_character('0' + (f - 'p'), mods);
            break;
    }
    return i + 1;
}

std::size_t KeyDecoder::decode_utf8(const uint8_t* data, std::size_t count, bool alt, bool final) {
    const uint8_t b = data[0];
    std::size_t length = 0;
    uint32_t cp = 0;
    uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        cp = b & 0x0F;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        cp = b & 0x07;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 1;  // not a lead byte: dropped
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= count) return final ? count : 0;
        const uint8_t c = data[k];
        const uint8_t lo = k == 1 ? low : 0x80;
        const uint8_t hi = k == 1 ? high : 0xBF;
        if (c < lo || c > hi) return k;  // malformed: the bytes so far are dropped
        cp = (cp << 6) | (c & 0x3F);
    }
    if (!alt) {
        const uint8_t code = cp437_from_unicode(static_cast<char32_t>(cp));
        if (code != 0) emit_key(code);
    }
    return length;
}

void KeyDecoder::emit(InputKind kind, uint8_t code, uint8_t scan, uint32_t value) {
    InputEvent event;
    event.kind = kind;
    event.key = KeyEvent{code, scan};
    event.value = value;
    event.at_us = token_at_us_;
    sink_(context_, event);
}

void KeyDecoder::emit_control(uint8_t byte, bool alt) {
    if (byte == 3) {
        emit(InputKind::ctrl_break, 0, 0);
        return;
    }
    if (alt) {
        switch (byte) {
            case 13:
                emit_key(0, 28);
                break;  // Alt-Enter
            case 8:
            case 127:
                emit_key(0, 14);
                break;  // Alt-Backspace
            case 9:
                emit_key(0, 165);
                break;  // Alt-Tab
            default:
                break;  // Alt with a Ctrl key: no DOS code
        }
        return;
    }
    switch (byte) {
        case 0:
            emit_key(0, 3);
            break;  // Ctrl-2 (Ctrl-@, Ctrl-Space)
        case 26:
            emit(InputKind::suspend, 0, 0);
            break;
        case 127:
            emit_key(8);
            break;
        default:
            emit_key(byte);
            break;
    }
}

void KeyDecoder::emit_named(int name, unsigned modifiers) {
    modifiers &= ~mod_locks;
    if (modifiers & (mod_super | mod_hyper)) return;
    const ScanSet& set = scan_sets[name];
    uint8_t scan = set.plain;
    if (modifiers & (mod_alt | mod_meta)) {
        scan = set.alt;
    } else if (modifiers & mod_ctrl) {
        scan = set.ctrl;
    } else if (modifiers & mod_shift) {
        scan = set.shift;
    }
    if (scan != 0) emit_key(0, scan);
}

void KeyDecoder::emit_character(uint32_t cp, unsigned modifiers) {
    modifiers &= ~mod_locks;
    if (modifiers & (mod_super | mod_hyper)) return;
    if (modifiers & (mod_alt | mod_meta)) {
        if (cp == ' ') {
            emit_key(' ');
        } else if (const uint8_t scan = alt_scan(cp); scan != 0) {
            emit_key(0, scan);
        }
        return;
    }
    if (modifiers & mod_ctrl) {
        if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) {
            emit_control(static_cast<uint8_t>((cp & 0x1F)), false);
            return;
        }
        switch (cp) {
            case '[':
                emit_key(27);
                break;
            case '\\':
                emit_key(28);
                break;
            case ']':
                emit_key(29);
                break;
            case '@':
            case '2':
            case ' ':
                emit_key(0, 3);
                break;
            case '^':
            case '6':
                emit_key(30);
                break;
            case '_':
            case '-':
                emit_key(31);
                break;
            default:
                break;
        }
        return;
    }
    if (cp >= 'a' && cp <= 'z' && (modifiers & mod_shift)) cp -= 'a' - 'A';
    if (cp >= 0x20 && cp < 0x7F) {
        emit_key(static_cast<uint8_t>(cp));
    } else if (cp >= 0x80) {
        if (const uint8_t code = cp437_from_unicode(static_cast<char32_t>(cp)); code != 0) {
            emit_key(code);
        }
    }
}

void KeyDecoder::emit_protocol_key(uint32_t code, unsigned modifiers) {
    const unsigned m = modifiers & ~mod_locks;
    const bool alt = (m & (mod_alt | mod_meta)) != 0;
    const bool ctrl = (m & mod_ctrl) != 0;
    if (m & (mod_super | mod_hyper)) return;
    switch (code) {
        case 27:
            emit_key(alt ? 0 : 27, alt ? 1 : 0);
            return;
        case 13:
            if (alt) {
                emit_key(0, 28);
            } else {
                emit_key(ctrl ? 10 : 13);
            }
            return;
        case 9:
            if (alt) {
                emit_key(0, 165);
            } else if (ctrl) {
                emit_key(0, 148);
            } else if (m & mod_shift) {
                emit_key(0, 15);
            } else {
                emit_key(9);
            }
            return;
        case 8:
        case 127:
            if (alt) {
                emit_key(0, 14);
            } else {
                emit_key(ctrl ? 127 : 8);
            }
            return;
        default:
            break;
    }
    // The keypad, as the keyboard protocol numbers its keys.
    if (code >= 57399 && code <= 57408) {
        emit_character('0' + (code - 57399), m);
        return;
    }
    switch (code) {
        case 57409:
            emit_character('.', m);
            return;
        case 57410:
            emit_character('/', m);
            return;
        case 57411:
            emit_character('*', m);
            return;
        case 57412:
            emit_character('-', m);
            return;
        case 57413:
            emit_character('+', m);
            return;
        case 57414:
            emit_protocol_key(13, m);
            return;
        case 57415:
            emit_character('=', m);
            return;
        case 57416:
            emit_character(',', m);
            return;
        case 57417:
            emit_named(left, m);
            return;
        case 57418:
            emit_named(right, m);
            return;
        case 57419:
            emit_named(up, m);
            return;
        case 57420:
            emit_named(down, m);
            return;
        case 57421:
            emit_named(page_up, m);
            return;
        case 57422:
            emit_named(page_down, m);
            return;
        case 57423:
            emit_named(home, m);
            return;
        case 57424:
            emit_named(end, m);
            return;
        case 57425:
            emit_named(insert, m);
            return;
        case 57426:
            emit_named(del, m);
            return;
        default:
            break;
    }
    if (code >= 0x20 && code < 0xE000) emit_character(code, m);
}

}  // namespace vsf
