// Fuzzes the keyboard decoder with any bytes at any arrival times.
//
// The first byte chooses the mode. Raw mode feeds arbitrary reads and checks that nothing breaks
// and that after a reset a well-formed key still decodes. Well-formed mode builds a stream of
// known key sequences (split across reads at any point within the Esc wait) and checks that
// exactly the expected keys come out, in order: none lost, none duplicated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/terminal/key_decoder.h"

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
        const int64_t gap_us = (i + 1 < size ? data[i + 1] : 0) * 500;
        i += 2;
        if (i > size) break;
        now += gap_us;
        if (decoder.deadline_us() >= 0 && decoder.deadline_us() <= now) decoder.expire(now);
        const std::size_t n = i + length <= size ? length : size - i;
        decoder.feed(data + i, n, now);
        i += n;
    }
    now += KeyDecoder::escape_wait_us + 1;
    decoder.expire(now);
    // Whatever came before, a reset decoder decodes a well-formed key.
    decoder.reset();
    const std::size_t before = collected.count;
    decoder.feed(reinterpret_cast<const uint8_t*>("\x1b[A"), 3, now + 1);
    if (collected.count != before + 1 || collected.events[before].kind != InputKind::key ||
        collected.events[before].key != vsf::KeyEvent{0, 72}) {
        std::abort();
    }
}

void well_formed_mode(const uint8_t* data, std::size_t size) {
    static Collected collected;
    static std::size_t expected[4096];
    collected = Collected{};
    KeyDecoder decoder(collect, &collected);
    std::size_t count = 0;
    int64_t now = 0;
    // Bytes pending for the current read, and whether it must end before the next key.
    uint8_t read[256];
    std::size_t read_length = 0;
    auto flush = [&](int64_t gap_us) {
        now += gap_us;
        if (decoder.deadline_us() >= 0 && decoder.deadline_us() <= now) decoder.expire(now);
        if (read_length > 0) decoder.feed(read, read_length, now);
        read_length = 0;
    };
    for (std::size_t i = 0; i + 1 < size && count < 4096; i += 2) {
        const std::size_t which = data[i] % known_count;
        const uint8_t how = data[i + 1];
        const KnownKey& key = known_keys[which];
        // A key that starts with ESC may not follow a lone Esc within the wait.
        if (read_length + key.bytes.size() > sizeof(read)) flush(1000);
        if (how & 1 && key.bytes.size() > 1) {
            // Split this key's bytes across two reads that come close together.
            const std::size_t cut = 1 + (how >> 1) % (key.bytes.size() - 1);
            for (std::size_t k = 0; k < cut; ++k) read[read_length++] = key.bytes[k];
            flush(1000);
            for (std::size_t k = cut; k < key.bytes.size(); ++k) read[read_length++] = key.bytes[k];
        } else {
            for (char b : key.bytes) read[read_length++] = static_cast<uint8_t>(b);
        }
        expected[count++] = which;
        if (which == lone_esc) {
            // A lone Esc ends its read, and the next read comes after the wait.
            flush(how & 2 ? 1000 : 0);
            flush(KeyDecoder::escape_wait_us + 1000);
        } else if (how & 4) {
            flush((how >> 3) * 1000);
        }
    }
    flush(0);
    now += KeyDecoder::escape_wait_us + 1;
    decoder.expire(now);
    if (collected.count != count) std::abort();
    for (std::size_t k = 0; k < count; ++k) {
        const KnownKey& key = known_keys[expected[k]];
        const InputEvent& got = collected.events[k];
        if (got.kind != InputKind::key || got.key != vsf::KeyEvent{key.code, key.scan})
            std::abort();
    }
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
