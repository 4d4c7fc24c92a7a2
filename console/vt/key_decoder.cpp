#include "console/vt/key_decoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "console/cp437.h"
#include "console/keys.h"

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
enum Named : int8_t {
    no_key = -1,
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

struct ScanSet {
    uint8_t plain, shift, ctrl, alt;
};
// clang-format off
constexpr ScanSet scan_sets[named_count] = {
    {keys::scan_up, keys::scan_up, 141, 152}, {keys::scan_down, keys::scan_down, 145, 160},
    {keys::scan_left, keys::scan_left, 115, 155}, {keys::scan_right, keys::scan_right, 116, 157},
    {71, 71, 119, 151}, {79, 79, 117, 159}, {73, 73, 132, 153}, {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163},
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106}, {62, 87, 97, 107},
    {63, 88, 98, 108}, {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {15, 15, 0, 0},
};
// clang-format on

// The keys with a character code of their own, and what they give alone, with Shift, with Ctrl
// and with Alt. The Alt codes are here, in scan_sets and in the character tables below, and
// nowhere else.
struct ControlSet {
    KeyEvent plain, shift, ctrl, alt;
};
constexpr ControlSet esc_set{{keys::esc, 0}, {keys::esc, 0}, {keys::esc, 0}, {0, 1}};
constexpr ControlSet enter_set{{keys::enter, 0}, {keys::enter, 0}, {10, 0}, {0, 28}};
constexpr ControlSet tab_set{{9, 0}, {0, 15}, {0, 148}, {0, 165}};
constexpr ControlSet backspace_set{{8, 0}, {8, 0}, {127, 0}, {0, 14}};

// The keys that CSI and SS3 sequences both end with a letter for: arrows, Home, End, F1 to F4.
struct LetterKey {
    uint8_t final_byte;
    Named key;
};
constexpr LetterKey letter_keys[] = {
    {'A', up},  {'B', down}, {'C', right}, {'D', left}, {'H', home},
    {'F', end}, {'P', f1},   {'Q', f2},    {'R', f3},   {'S', f4},
};

// CSI n ~, by n: the VT220 editing keys and function keys; 1 and 4 as the Linux console, tmux and
// screen send Home and End, 7 and 8 as rxvt does; 27 is xterm's modified keys, decoded apart.
constexpr Named tilde_keys[] = {
    no_key, home, insert, del,    end, page_up, page_down, home, end, no_key, no_key, f1,  f2,
    f3,     f4,   f5,     no_key, f6,  f7,      f8,        f9,   f10, no_key, f11,    f12,
};
static_assert(sizeof tilde_keys / sizeof tilde_keys[0] == 25 && tilde_keys[24] == f12);

// A key of the numeric keypad: a character (Enter is 13), or an extended key.
struct PadKey {
    char character;
    Named key;
};
constexpr PadKey pad(char c) {
    return {c, no_key};
}
constexpr PadKey pad(Named key) {
    return {0, key};
}

// The keypad in application mode: SS3 and a final byte.
struct Ss3PadKey {
    uint8_t final_byte;
    PadKey key;
};
constexpr Ss3PadKey ss3_keypad[] = {
    {'M', pad('\r')}, {'X', pad('=')}, {'j', pad('*')}, {'k', pad('+')}, {'l', pad(',')},
    {'m', pad('-')},  {'n', pad('.')}, {'o', pad('/')}, {'p', pad('0')}, {'q', pad('1')},
    {'r', pad('2')},  {'s', pad('3')}, {'t', pad('4')}, {'u', pad('5')}, {'v', pad('6')},
    {'w', pad('7')},  {'x', pad('8')}, {'y', pad('9')},
};

// The keypad as the keyboard protocol numbers its keys, from 57399 on.
constexpr uint32_t protocol_keypad_first = 57399;
constexpr PadKey protocol_keypad[] = {
    pad('0'),  pad('1'),     pad('2'),       pad('3'),  pad('4'),  pad('5'),    pad('6'),
    pad('7'),  pad('8'),     pad('9'),       pad('.'),  pad('/'),  pad('*'),    pad('-'),
    pad('+'),  pad('\r'),    pad('='),       pad(','),  pad(left), pad(right),  pad(up),
    pad(down), pad(page_up), pad(page_down), pad(home), pad(end),  pad(insert), pad(del),
};
static_assert(sizeof protocol_keypad / sizeof protocol_keypad[0] == 57426 - 57399 + 1);

// Alt with a character: the scan code of its key on the US layout, unshifted or shifted.
constexpr uint8_t alt_letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
static_assert(alt_letters['q' - 'a'] == keys::scan_alt_q &&
              alt_letters['x' - 'a'] == keys::scan_alt_x);
struct UsKey {
    char plain, shifted;
    uint8_t alt_scan;
};
constexpr UsKey us_keys[] = {
    {'1', '!', 120}, {'2', '@', 121}, {'3', '#', 122}, {'4', '$', 123}, {'5', '%', 124},
    {'6', '^', 125}, {'7', '&', 126}, {'8', '*', 127}, {'9', '(', 128}, {'0', ')', 129},
    {'-', '_', 130}, {'=', '+', 131}, {'[', '{', 26},  {']', '}', 27},  {';', ':', 39},
    {'\'', '"', 40}, {'`', '~', 41},  {'\\', '|', 43}, {',', '<', 51},  {'.', '>', 52},
    {'/', '?', 53},
};

// Ctrl with a character other than a letter: the code it gives.
struct CtrlSymbol {
    char character;
    KeyEvent key;
};
constexpr CtrlSymbol ctrl_symbols[] = {
    {'[', {27, 0}}, {'\\', {28, 0}}, {']', {29, 0}}, {'^', {30, 0}}, {'6', {30, 0}},
    {'_', {31, 0}}, {'-', {31, 0}},  {'@', {0, 3}},  {'2', {0, 3}},  {' ', {0, 3}},
};

template <class Set>
auto pick(const Set& set, unsigned modifiers) {
    if (modifiers & (mod_alt | mod_meta)) return set.alt;
    if (modifiers & mod_ctrl) return set.ctrl;
    if (modifiers & mod_shift) return set.shift;
    return set.plain;
}

Named letter_key(uint8_t final_byte) {
    for (const LetterKey& k : letter_keys) {
        if (k.final_byte == final_byte) return k.key;
    }
    return no_key;
}

uint8_t alt_scan(uint32_t c) {
    if (c >= 'a' && c <= 'z') return alt_letters[c - 'a'];
    if (c >= 'A' && c <= 'Z') return alt_letters[c - 'A'];
    for (const UsKey& k : us_keys) {
        if (c == static_cast<uint8_t>(k.plain) || c == static_cast<uint8_t>(k.shifted)) {
            return k.alt_scan;
        }
    }
    return 0;
}

// The keys whose byte is a control character: Enter, Tab and Backspace (8 and 127).
const ControlSet* control_set(uint8_t byte) {
    switch (byte) {
        case 13:
            return &enter_set;
        case 9:
            return &tab_set;
        case 8:
        case 127:
            return &backspace_set;
        default:
            return nullptr;
    }
}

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

int64_t KeyDecoder::deadline_us() const {
    if (pending_len_ == 0) return -1;
    switch (hold_) {
        case Hold::sequence:
            return pending_first_us_ + resync_us;
        case Hold::string_end:
            return skip_since_us_ + resync_us;
        case Hold::esc_wait:
            break;
    }
    return pending_at_us_ + escape_wait_us;
}

int64_t KeyDecoder::key_deadline_us() const {
    return pending_len_ > 0 && hold_ == Hold::esc_wait ? pending_at_us_ + escape_wait_us : -1;
}

void KeyDecoder::feed(const uint8_t* bytes, std::size_t count, int64_t at_us) {
    if (pending_len_ > 0) {
        bool resolve = at_us > deadline_us();
        // An ESC that ended a read inside a string: a backslash ends the string whenever it
        // comes; anything else ends the string too, and the ESC is then an Esc like any other.
        if (hold_ == Hold::string_end && at_us > pending_at_us_ + escape_wait_us &&
            !(count > 0 && bytes[0] == '\\')) {
            resolve = true;
        }
        if (resolve) resolve_pending();
    }
    if (skip_ != Skip::none && pending_len_ == 0 && at_us > skip_since_us_ + resync_us) {
        skip_ = Skip::none;  // open too long: given up, and what comes now is keys again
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
    if (pending_len_ > 0) pending_at_us_ = at_us;
}

void KeyDecoder::expire(int64_t now_us) {
    if (pending_len_ > 0 && now_us >= deadline_us()) resolve_pending();
    if (skip_ != Skip::none && pending_len_ == 0 && now_us > skip_since_us_ + resync_us) {
        skip_ = Skip::none;
    }
}

void KeyDecoder::resolve_pending() {
    token_at_us_ = pending_first_us_;
    std::memcpy(work_, pending_, pending_len_);
    const std::size_t len = pending_len_;
    pending_len_ = 0;
    run(work_, len, pending_first_us_, true);
}

void KeyDecoder::reset() {
    pending_len_ = 0;
    hold_ = Hold::esc_wait;
    skip_ = Skip::none;
}

std::size_t KeyDecoder::run(const uint8_t* data, std::size_t count, int64_t at_us, bool final) {
    std::size_t i = 0;
    bool first = true;
    hold_ = Hold::esc_wait;
    while (i < count) {
        if (skip_ != Skip::none) {
            i += skip_bytes(data + i, count - i, final);
            if (skip_ != Skip::none && i < count) {
                hold_ = Hold::string_end;  // an ESC at the end: the start of a terminator?
                break;
            }
            continue;
        }
        if (!first) token_at_us_ = at_us;
        first = false;
        sequence_begun_ = false;
        const std::size_t used = decode(data + i, count - i, final);
        if (used == 0) {
            hold_ = sequence_begun_ ? Hold::sequence : Hold::esc_wait;
            break;
        }
        i += used;
    }
    return i;
}

std::size_t KeyDecoder::skip_bytes(const uint8_t* data, std::size_t count, bool final) {
    std::size_t i = 0;
    for (; i < count; ++i) {
        const uint8_t b = data[i];
        if (skip_ == Skip::sequence) {
            if (b < 0x20 || b > 0x7E) {
                skip_ = Skip::none;  // not part of the sequence: decoded afresh
                return i;
            }
            if (is_final(b)) {
                skip_ = Skip::none;
                return i + 1;
            }
            continue;
        }
        if (b == 0x07) {
            skip_ = Skip::none;
            return i + 1;
        }
        if (b == esc) {
            if (i + 1 == count && !final)
                return i;  // kept: the backslash may come in the next read
            // ESC \ ends the string; an ESC before anything else ends it too, and starts a key.
            skip_ = Skip::none;
            return i + 1 < count && data[i + 1] == '\\' ? i + 2 : i;
        }
        if (b < 0x20 && (b < 0x08 || b > 0x0D)) {
            skip_ = Skip::none;  // a control character no string may hold: a key (Ctrl-C)
            return i;
        }
    }
    return i;
}

std::size_t KeyDecoder::decode(const uint8_t* data, std::size_t count, bool final) {
    const uint8_t b = data[0];
    if (b == esc) return decode_escape(data, count, final);
    if (b < 0x20 || b == 0x7F) {
        // A line feed is Ctrl-J (Ctrl-Enter on a PC): code 10, not Enter. tmux's keypad Enter
        // comes as ESC O M once the keypad is in application mode, and an Enter typed while the
        // solver ran is made a carriage return again before it is fed (hand_over.cpp).
        emit_control(b, false);
        return 1;
    }
    if (b < 0x80) {
        emit_key(b);
        return 1;
    }
    if (!charset_.utf8) {
        decode_upper(b, false);
        return 1;
    }
    return decode_utf8(data, count, false, final);
}

std::size_t KeyDecoder::decode_escape(const uint8_t* data, std::size_t count, bool final) {
    if (count == 1) {
        if (!final) return 0;
        emit_key(esc_set.plain);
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
        case esc: {
            // Two ESC bytes are two Esc keys, unless the second starts a key sequence, which the
            // first makes Alt with that key (ESC ESC [ A).
            if (count == 2) {
                if (!final) return 0;
                emit_key(esc_set.plain);
                return 1;
            }
            const uint8_t n = data[2];
            if (n != '[' && n != 'O') {
                emit_key(esc_set.plain);
                return 1;
            }
            // An Esc that a terminal's answer (ESC [ ? ... c) follows is the Esc key; the answer
            // is decoded on its own.
            if (n == '[' && count > 3 && data[3] >= '<' && data[3] <= '?') {
                emit_key(esc_set.plain);
                return 1;
            }
            const uint32_t before = emitted_;
            const std::size_t used = n == '[' ? decode_csi(data, count, 3, true, false)
                                              : decode_ss3(data, count, 3, true, false);
            if (used == 0) {
                if (!final) return 0;
                emit_key(esc_set.plain);  // no whole sequence follows: the Esc key
                return 1;
            }
            // A sequence that gave no key (a report, a mouse click) leaves the Esc a key.
            if (emitted_ == before) emit_key(esc_set.plain);
            return used;
        }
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
            skip_since_us_ = token_at_us_;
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
    if (!charset_.utf8) {
        decode_upper(c, true);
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
    // An incomplete sequence waits for the rest up to the resync bound, or is dropped whole.
    auto incomplete = [&](std::size_t at) -> std::size_t {
        if (final) return count;
        sequence_begun_ = at > start;
        return 0;
    };
    // The Linux console's function keys: ESC [ [ A to ESC [ [ E.
    if (data[i] == '[') {
        if (i + 1 >= count) return incomplete(i + 1);
        const uint8_t f = data[i + 1];
        if (f >= 'A' && f <= 'E') emit_named(f1 + (f - 'A'), extra);
        return i + 2;
    }
    // A mouse report in the X10 and normal encodings: ESC [ M and three bytes of any value.
    if (data[i] == 'M') {
        if (i + 4 > count) return incomplete(i + 1);
        return i + 4;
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
            skip_since_us_ = token_at_us_;
            return i;
        }
        if (i >= count) return incomplete(i);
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
    if (prefix != 0) return used;  // SGR mouse reports (<) and all else
    const unsigned mods = (std::max<uint32_t>(p.get(1, 1), 1) - 1) | extra;
    const uint32_t event = p.sub(1, 1, 1);
    if (event == 3) return used;  // a key release
    if (const Named name = letter_key(final_byte); name != no_key) {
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
            } else if (n < std::size(tilde_keys) && tilde_keys[n] != no_key) {
                emit_named(tilde_keys[n], mods);
            }
            break;
        }
        default:
            break;  // urxvt mouse reports, focus reports, paste marks and all else: dropped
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
    if (i >= count) {
        if (final) return count;
        sequence_begun_ = i > start;
        return 0;
    }
    const uint8_t f = data[i];
    if (!is_final(f)) return i;
    const unsigned mods = (mod_param > 1 ? mod_param - 1 : 0) | (alt ? mod_alt : 0);
    if (const Named name = letter_key(f); name != no_key) {
        emit_named(name, mods);
        return i + 1;
    }
    for (const Ss3PadKey& k : ss3_keypad) {
        if (k.final_byte == f) {
            emit_pad(k.key.character, k.key.key, mods);
            break;
        }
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
    if (!alt) emit_character(cp, 0);
    return length;
}

void KeyDecoder::decode_upper(uint8_t byte, bool alt) {
    const char32_t cp = charset_.upper[byte - 0x80];
    if (cp >= 0xA0) {
        emit_character(cp, alt ? mod_alt : 0);
    } else if (!alt) {
        emit_no_character();  // a C1 control or a byte the character set leaves out
    }
}

void KeyDecoder::emit(InputKind kind, uint8_t code, uint8_t scan, uint32_t value) {
    InputEvent event;
    event.kind = kind;
    event.key = KeyEvent{code, scan};
    event.value = value;
    event.at_us = token_at_us_;
    ++emitted_;
    sink_(context_, event);
}

void KeyDecoder::emit_control(uint8_t byte, bool alt) {
    if (byte == 3) {
        emit(InputKind::ctrl_break, 0, 0);
        return;
    }
    if (const ControlSet* set = control_set(byte)) {
        emit_key(alt ? set->alt : set->plain);
        return;
    }
    if (alt) return;  // Alt with a Ctrl key: no DOS code
    switch (byte) {
        case 0:
            emit_key(0, 3);
            break;  // Ctrl-2 (Ctrl-@, Ctrl-Space)
        case 26:
            emit(InputKind::suspend, 0, 0);
            break;
        default:
            emit_key(byte);
            break;
    }
}

void KeyDecoder::emit_named(int name, unsigned modifiers) {
    modifiers &= ~mod_locks;
    if (modifiers & (mod_super | mod_hyper)) return;
    const uint8_t scan = pick(scan_sets[name], modifiers);
    if (scan != 0) emit_key(0, scan);
}

void KeyDecoder::emit_pad(uint8_t character, int name, unsigned modifiers) {
    if (character != 0) {
        emit_protocol_key(character, modifiers);
    } else {
        emit_named(name, modifiers);
    }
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
        for (const CtrlSymbol& k : ctrl_symbols) {
            if (cp == static_cast<uint8_t>(k.character)) {
                emit_key(k.key);
                break;
            }
        }
        return;
    }
    if (cp >= 'a' && cp <= 'z' && (modifiers & mod_shift)) cp -= 'a' - 'A';
    if (cp >= 0x20 && cp < 0x7F) {
        emit_key(static_cast<uint8_t>(cp));
    } else if (cp >= 0x80) {
        const uint8_t code = cp437_from_unicode(static_cast<char32_t>(cp));
        if (code != 0) {
            emit_key(code);
        } else {
            emit_no_character();
        }
    }
}

void KeyDecoder::emit_protocol_key(uint32_t code, unsigned modifiers) {
    const unsigned m = modifiers & ~mod_locks;
    if (m & (mod_super | mod_hyper)) return;
    const ControlSet* set = code == 27 ? &esc_set : control_set(code < 0x80 ? code : 0);
    if (set != nullptr) {
        emit_key(pick(*set, m));
        return;
    }
    if (code >= protocol_keypad_first &&
        code < protocol_keypad_first + std::size(protocol_keypad)) {
        const PadKey& k = protocol_keypad[code - protocol_keypad_first];
        emit_pad(k.character, k.key, m);
        return;
    }
    if (code >= 0x20 && code < 0xE000) emit_character(code, m);
}

}  // namespace vsf
