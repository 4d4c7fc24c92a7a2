// Fuzzes the keyboard decoder with any bytes at any arrival times.
//
// The first byte chooses the mode. Raw mode feeds arbitrary reads and checks that nothing breaks
// and that after a reset a well-formed key still decodes. Well-formed mode builds a stream of
// known key sequences, Esc pairs, and what is no key (mouse reports, control strings and
// sequences of any length), split across reads at any point (within the Esc wait where the
// bytes so far could still be a key of their own, up to 300 ms apart elsewhere), and checks that
// exactly the expected keys come out, in order: none lost, none duplicated, none leaked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/vt/key_decoder.h"

namespace {

using vsf::InputEvent;
using vsf::InputKind;
using vsf::KeyDecoder;

struct KnownKey {
    std::string_view bytes;
    uint8_t code, scan;
};

// Sequences as the common terminals send them; a lone Esc must end its read.
constexpr KnownKey known_keys[] = {
    {"a", 'a', 0},        {"Z", 'Z', 0},      {"-", '-', 0},      {"\r", 13, 0},
    {"\t", 9, 0},         {"\x7f", 8, 0},     {"\x10", 16, 0},    {"\x1b[A", 0, 72},
    {"\x1bOA", 0, 72},    {"\x1b[B", 0, 80},  {"\x1b[C", 0, 77},  {"\x1bOD", 0, 75},
    {"\x1b[H", 0, 71},    {"\x1b[F", 0, 79},  {"\x1b[5~", 0, 73}, {"\x1b[6~", 0, 81},
    {"\x1b[2~", 0, 82},   {"\x1b[3~", 0, 83}, {"\x1bOP", 0, 59},  {"\x1b[15~", 0, 63},
    {"\x1b[24~", 0, 134}, {"\x1bq", 0, 16},   {"\x1bx", 0, 45},   {"\xc3\xa9", 130, 0},
    {"\x1b", 27, 0},
};
constexpr std::size_t known_count = sizeof(known_keys) / sizeof(known_keys[0]);
constexpr std::size_t lone_esc = known_count - 1;

struct Collected {
    InputEvent events[8192];
    std::size_t count = 0;
    int64_t last_at = INT64_MIN;
};

void collect(void* context, const InputEvent& event) {
    auto* c = static_cast<Collected*>(context);
    // Events come out in the order their bytes arrived.
    if (event.at_us < c->last_at) std::abort();
    c->last_at = event.at_us;
    if (c->count < sizeof(c->events) / sizeof(c->events[0])) c->events[c->count++] = event;
}

void raw_mode(const uint8_t* data, std::size_t size) {
    static Collected collected;
    collected = Collected{};
    KeyDecoder decoder(collect, &collected);
    int64_t now = 0;
    std::size_t i = 0;
    while (i < size) {
        // A read: its length and the time since the previous read, then its bytes.
        const std::size_t length = data[i] % 32;
        // Gaps up to 1.3 s, finely around the Esc wait and past the resync bound.
        const int64_t g = i + 1 < size ? data[i + 1] : 0;
        const int64_t gap_us = g * g * 20;
        i += 2;
        if (i > size) break;
        now += gap_us;
        if (decoder.deadline_us() >= 0 && decoder.deadline_us() <= now) decoder.expire(now);
        const std::size_t n = i + length <= size ? length : size - i;
        decoder.feed(data + i, n, now);
        i += n;
    }
    // A key typed after it all must come out as itself, alone.
    const auto key_follows = [](KeyDecoder& d, const char* bytes, vsf::KeyEvent key, int64_t at) {
        const std::size_t before = collected.count;
        d.feed(reinterpret_cast<const uint8_t*>(bytes), std::strlen(bytes), at);
        if (collected.count != before + 1 || collected.events[before].kind != InputKind::key ||
            collected.events[before].key != key) {
            std::abort();
        }
    };
    // Whatever came before, the decoder left alone past the resync bound reads a typed letter
    // (which a string left open would swallow) as itself.
    KeyDecoder alone = decoder;
    alone.expire(now + KeyDecoder::resync_us + 1);
    key_follows(alone, "q", vsf::KeyEvent{'q', 0}, now + KeyDecoder::resync_us + 2);
    // And a reset decoder, right after the Esc wait, decodes a well-formed key (its events are
    // dated earlier).
    now += KeyDecoder::escape_wait_us + 1;
    collected.last_at = INT64_MIN;
    decoder.expire(now);
    decoder.reset();
    key_follows(decoder, "\x1b[A", vsf::KeyEvent{0, 72}, now + 1);
}

// Bytes that are no key, built from one input byte: what the decoder must drop whole. answers
// counts the terminal's answers among them, which the decoder gives as events of their own.
std::size_t make_no_key(uint8_t kind, uint8_t how, uint8_t* out, std::size_t& answers) {
    std::size_t n = 0;
    auto put = [&](const char* text) {
        for (; *text != 0; ++text) out[n++] = static_cast<uint8_t>(*text);
    };
    switch (kind % 7) {
        case 0:
            // An X10 or normal mouse report: three bytes of any value.
            put("\x1b[M");
            out[n++] = how;
            out[n++] = static_cast<uint8_t>(how * 7 + 45);
            out[n++] = static_cast<uint8_t>(how * 13 + 27);
            break;
        case 1:
            put(how & 1 ? "\x1b[<0;13;5M" : "\x1b[32;45;5M");  // SGR and urxvt reports
            break;
        case 2:
        case 3: {
            // A control string of up to 2 KiB, ended by BEL or ST; its text holds format
            // characters, and keys that would quit if they leaked.
            static constexpr char introducers[] = "P]_^X";
            static constexpr char text[] = "-q52;rgb:\xc3\xa9/x\r\t";
            out[n++] = 0x1b;
            out[n++] = static_cast<uint8_t>(introducers[how % 5]);
            const std::size_t length = 1 + static_cast<std::size_t>(how) * 8;
            for (std::size_t k = 0; k < length; ++k) {
                out[n++] = static_cast<uint8_t>(text[k % (sizeof text - 1)]);
            }
            put(how & 1 ? "\x07" : "\x1b\\");
            break;
        }
        case 4: {
            // One of the terminal's answers to the start-up's queries: who it is (the secondary
            // device attributes, XTVERSION), and the user's own settings (a palette entry, the
            // cursor's style, a mode), ended by ST or BEL. One a piece: a terminal writes each
            // whole, so a split inside it is no Esc of its own.
            static constexpr const char* answers_sent[] = {
                "\x1b[>84;0;0c",
                "\x1b[>83;40900;0c",
                "\x1bP>|tmux 3.3a",
                "\x1bP>|XTerm(379)",
                "\x1b]4;7;rgb:aaaa/aaaa/aaaa",
                "\x1b]4;12;rgb:f/5/5",
                "\x1bP1$r2 q",
                "\x1b[?12;2$y",
                "\x1b[?5;1$y",
            };
            const char* answer = answers_sent[how % 9];
            put(answer);
            if (answer[1] == 'P' || answer[1] == ']') put(how & 16 ? "\x1b\\" : "\x07");
            ++answers;
            break;
        }
        case 5:
            // A DCS that looks like XTVERSION's answer, cut by a key: no answer, and the key.
            put("\x1bP>|kitty(0.");
            break;
        default: {
            // A control sequence of up to 2 KiB that is no key.
            put("\x1b[");
            const std::size_t length = static_cast<std::size_t>(how) * 8;
            for (std::size_t k = 0; k < length; ++k) out[n++] = k % 3 == 2 ? ';' : '1';
            put(how & 1 ? "-q" : "m");
            break;
        }
    }
    return n;
}

void well_formed_mode(const uint8_t* data, std::size_t size) {
    static Collected collected;
    static vsf::KeyEvent expected[8192];
    static uint8_t read[4096];
    collected = Collected{};
    KeyDecoder decoder(collect, &collected);
    std::size_t count = 0;
    std::size_t answers = 0;
    int64_t now = 0;
    std::size_t read_length = 0;
    auto flush = [&](int64_t gap_us) {
        now += gap_us;
        if (decoder.deadline_us() >= 0 && decoder.deadline_us() <= now) decoder.expire(now);
        if (read_length > 0) decoder.feed(read, read_length, now);
        read_length = 0;
    };
    uint8_t item[2200];  // the bytes of one item
    for (std::size_t i = 0; i + 1 < size && count + 2 <= sizeof expected / sizeof expected[0];
         i += 2) {
        const std::size_t which = data[i] % (known_count + 3);  // a key, no key (2), Esc pair
        const uint8_t how = data[i + 1];
        std::size_t length = 0;
        std::size_t sure_from = 0;  // from this many bytes on, the part is surely no lone key
        bool ends_read = false;     // a lone Esc or Esc pair: its read ends, the next comes late
        if (which < known_count) {
            const KnownKey& key = known_keys[which];
            for (char b : key.bytes) item[length++] = static_cast<uint8_t>(b);
            sure_from = SIZE_MAX;
            expected[count++] = vsf::KeyEvent{key.code, key.scan};
            ends_read = which == lone_esc;
        } else if (which < known_count + 2) {
            // One more input byte shapes it.
            const uint8_t shape = i + 2 < size ? data[i + 2] : 0;
            ++i;
            length = make_no_key(how >> 3, shape, item, answers);
            if (length > 0 && item[length - 1] == '.') {
                // The cut string's key: Ctrl-P, a control character no string holds.
                item[length++] = 0x10;
                expected[count++] = vsf::KeyEvent{16, 0};
            }
            sure_from = 3;  // ESC [ M, ESC [ 1, ESC ] x: past the Alt keys ESC [ and ESC ]
        } else {
            // Two Escs: in one read, or 20 to 39 ms apart as a held Esc repeats.
            flush(0);
            read[read_length++] = 0x1b;
            if (how & 1) flush(20'000 + (how >> 1) % 20 * 1000);
            read[read_length++] = 0x1b;
            expected[count++] = vsf::KeyEvent{27, 0};
            expected[count++] = vsf::KeyEvent{27, 0};
            ends_read = true;
        }
        if (read_length + length > sizeof read) flush(1000);
        if (how & 1 && length > 1) {
            // Split the item's bytes across two reads: close together, or far apart where the
            // first part cannot be a key on its own.
            const std::size_t cut = 1 + ((how >> 1) + 128u * data[i]) % (length - 1);
            for (std::size_t k = 0; k < cut; ++k) read[read_length++] = item[k];
            flush(1000);
            for (std::size_t k = cut; k < length; ++k) read[read_length++] = item[k];
            if (cut >= sure_from) flush((how >> 4) * 20'000);
        } else {
            for (std::size_t k = 0; k < length; ++k) read[read_length++] = item[k];
        }
        if (ends_read) {
            // A lone Esc ends its read, and the next read comes after the wait.
            flush(how & 2 ? 1000 : 0);
            flush(KeyDecoder::escape_wait_us + 1000);
        } else if (how & 4) {
            flush((how >> 3) * 1000);
        }
    }
    flush(0);
    now += KeyDecoder::resync_us + 1;
    decoder.expire(now);
    // The keys in order, and every answer, none of them a key.
    std::size_t keys = 0, answered = 0;
    for (std::size_t k = 0; k < collected.count; ++k) {
        const InputEvent& got = collected.events[k];
        if (got.kind == InputKind::secondary_attributes ||
            got.kind == InputKind::terminal_version || got.kind == InputKind::palette_entry ||
            got.kind == InputKind::cursor_style || got.kind == InputKind::mode_report) {
            ++answered;
            continue;
        }
        if (keys >= count || got.kind != InputKind::key || got.key != expected[keys]) std::abort();
        ++keys;
    }
    if (keys != count || answered != answers) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        well_formed_mode(data + 1, size - 1);
    } else {
        raw_mode(data + 1, size - 1);
    }
    return 0;
}
