// The keyboard decoder: the bytes a terminal sends for key presses, turned into DOS key codes.
//
// Pure code with fixed-size state: bytes come in one read at a time with the time they arrived,
// events come out through a sink. Character keys give their code; extended keys give code 0 and
// the scan code. A character that code page 437 lacks (Cyrillic, the euro sign, an emoji) is
// still a key, with code 0 and scan code 0, so that "any key" means any. Sequences the decoder does
// not know are dropped whole, never leaked as keys: mouse reports of every encoding, terminal
// answers, and control strings (OSC, DCS, APC, PM, SOS) and control sequences of any length, also
// when they are split over reads.
//
// A lone Esc is told from the start of a sequence or an Alt key by where the reads end: an ESC
// followed by more bytes of the same read starts a sequence or is Alt; an ESC that ends a read
// waits at most escape_wait_us for more bytes before it is the Esc key. Two ESC bytes are two
// Esc keys (a held Esc repeats faster than the wait); only an ESC before a whole key sequence
// is Alt with that key, and the keyboard protocol reports Alt-Esc as a sequence of its own.
//
// A sequence or string that never ends would swallow every key after it. So one that is still
// open more than resync_us after its first byte came is given up: bytes that come later are
// read as keys again. A string ends at once at a control character it may not hold (all but
// BS, HT, LF, VT, FF and CR, and BEL and ESC, which end it), and that character is read as its
// key, so that Ctrl-C still breaks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/console.h"

namespace vsf {

enum class InputKind : uint8_t {
    key,                // a key press
    ctrl_break,         // Ctrl-C
    suspend,            // Ctrl-Z
    keyboard_flags,     // answer to the keyboard protocol query: value holds the flags
    device_attributes,  // answer to the primary device attributes query
};

struct InputEvent {
    InputKind kind = InputKind::key;
    KeyEvent key{};
    uint32_t value = 0;
    int64_t at_us = 0;  // arrival time of the event's first byte
    friend constexpr bool operator==(const InputEvent&, const InputEvent&) = default;
};

// How the keyboard's characters beyond ASCII come: as UTF-8, or one byte each in the locale's
// single-byte character set (ISO-8859-1, KOI8-R, ...), whose upper half is given as Unicode. The
// decoder makes no system call: the console that knows the locale fills this in.
struct InputCharset {
    bool utf8 = true;
    std::array<char32_t, 128> upper{};  // the character of each byte 0x80 to 0xFF, 0 for none
};

class KeyDecoder {
  public:
    using Sink = void (*)(void* context, const InputEvent& event);
    static constexpr int64_t escape_wait_us = 40'000;
    // A sequence or string still open this long after its first byte came is given up. A
    // terminal writes its answers whole, so even split over a slow link they end well within
    // it; a second of swallowed typing is the price of a stray string.
    static constexpr int64_t resync_us = 1'000'000;
    static constexpr std::size_t max_pending = 64;  // an incomplete sequence kept for a later read

    KeyDecoder(Sink sink, void* context) : sink_(sink), context_(context) {}

    // The character set of what the keyboard types; UTF-8 until set.
    void set_charset(const InputCharset& charset) { charset_ = charset; }

    // The bytes of one read, which arrived at at_us (monotonic microseconds).
    void feed(const uint8_t* bytes, std::size_t count, int64_t at_us);
    // When what is pending resolves on its own (Esc, an Alt key, or a fragment dropped); -1 if
    // nothing is.
    int64_t deadline_us() const;
    // When what is pending may still turn out to be a key on its own (a lone Esc that ended its
    // read, at most escape_wait_us after it came); -1 when nothing pending is.
    int64_t key_deadline_us() const;
    // Resolves what is pending when its deadline has passed at now_us.
    void expire(int64_t now_us);
    // Forgets anything pending (after another program has had the keyboard).
    void reset();

  private:
    enum class Skip : uint8_t { none, sequence, string };
    // How long pending bytes wait for more: the Esc wait for what may still be a key on its own,
    // the resync bound for a sequence begun or for an ESC inside a string (a split terminator).
    enum class Hold : uint8_t { esc_wait, sequence, string_end };
    static constexpr std::size_t chunk = 1024;  // bytes of a read decoded at a time

    // Decodes data from the start; returns the bytes used. Stops at a token that more bytes
    // may complete, unless final, when every token is resolved.
    std::size_t run(const uint8_t* data, std::size_t count, int64_t at_us, bool final);
    // Decodes one token at the start of data; returns the bytes it used, or 0 when the token is
    // incomplete and more bytes may complete it (never 0 when final).
    std::size_t decode(const uint8_t* data, std::size_t count, bool final);
    std::size_t decode_escape(const uint8_t* data, std::size_t count, bool final);
    std::size_t decode_csi(const uint8_t* data, std::size_t count, std::size_t start, bool alt,
                           bool final);
    std::size_t decode_ss3(const uint8_t* data, std::size_t count, std::size_t start, bool alt,
                           bool final);
    std::size_t decode_utf8(const uint8_t* data, std::size_t count, bool alt, bool final);
    // A byte of the upper half in a single-byte character set.
    void decode_upper(uint8_t byte, bool alt);
    std::size_t skip_bytes(const uint8_t* data, std::size_t count, bool final);
    // Resolves what is pending as if no more bytes were coming.
    void resolve_pending();

    void emit(InputKind kind, uint8_t code, uint8_t scan, uint32_t value = 0);
    void emit_key(uint8_t code, uint8_t scan = 0) { emit(InputKind::key, code, scan); }
    void emit_key(KeyEvent key) { emit(InputKind::key, key.code, key.scan); }
    // A key whose character code page 437 lacks.
    void emit_no_character() { emit(InputKind::key, 0, 0); }
    void emit_control(uint8_t byte, bool alt);
    void emit_character(uint32_t cp, unsigned modifiers);
    void emit_named(int name, unsigned modifiers);
    // A keypad key: its character (13 for Enter) as the keyboard protocol gives it, or when
    // character is 0, the extended key name.
    void emit_pad(uint8_t character, int name, unsigned modifiers);
    void emit_protocol_key(uint32_t code, unsigned modifiers);

    Sink sink_;
    void* context_;
    InputCharset charset_;
    uint8_t pending_[max_pending]{};
    std::size_t pending_len_ = 0;
    int64_t pending_at_us_ = 0;     // arrival of the last read that left something pending
    int64_t pending_first_us_ = 0;  // arrival of the first pending byte
    int64_t token_at_us_ = 0;       // arrival time given to the events of the current token
    Hold hold_ = Hold::esc_wait;    // how the pending bytes wait
    bool sequence_begun_ = false;   // set by a decode that stops inside a sequence begun
    uint32_t emitted_ = 0;          // events given so far (tells whether a sequence was a key)
    uint8_t work_[max_pending + chunk]{};
    Skip skip_ = Skip::none;
    int64_t skip_since_us_ = 0;  // arrival of the first byte of the string or sequence skipped
};

}  // namespace vsf
