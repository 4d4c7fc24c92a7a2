// The keyboard decoder, as a table: the bytes each terminal family sends, read by read with
// their arrival times, and the DOS key codes they must give.
#include "console/vt/key_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/headless/headless_console.h"
#include "console/keys.h"
#include "draw/draw_params.h"
#include "screens/screens.h"
#include "tests/support/runs.h"

namespace vsf {
namespace {

struct Read {
    std::string bytes;
    int64_t at_ms = 0;
};

struct Row {
    const char* what;
    std::vector<Read> reads;
    // Expected events: "27" a character code, "0:72" an extended key, "BRK" Ctrl-Break,
    // "SUSP" suspend, "FLAGS=n" the keyboard protocol's answer, "DA" device attributes.
    std::string expected;
    bool settle = true;                     // let anything pending time out after the last read
    const InputCharset* charset = nullptr;  // UTF-8 when null
};

// The upper halves of ISO-8859-1 (each byte its own code point) and of KOI8-R (in part: the
// letters ж, Ж and ё), as the console fills them in from the locale.
InputCharset latin1() {
    InputCharset c;
    c.utf8 = false;
    for (int b = 0x80; b < 0x100; ++b) c.upper[b - 0x80] = static_cast<char32_t>(b);
    return c;
}
InputCharset koi8r() {
    InputCharset c;
    c.utf8 = false;
    c.upper[0xD6 - 0x80] = U'ж';
    c.upper[0xF6 - 0x80] = U'Ж';
    c.upper[0xA3 - 0x80] = U'ё';
    c.upper[0x80 - 0x80] = U'─';
    return c;
}
const InputCharset latin1_set = latin1();
const InputCharset koi8r_set = koi8r();

std::string describe(const InputEvent& e) {
    char text[32];
    switch (e.kind) {
        case InputKind::key:
            if (e.key.code == 0) {
                std::snprintf(text, sizeof text, "0:%u", e.key.scan);
            } else {
                std::snprintf(text, sizeof text, "%u", e.key.code);
            }
            break;
        case InputKind::ctrl_break:
            std::snprintf(text, sizeof text, "BRK");
            break;
        case InputKind::suspend:
            std::snprintf(text, sizeof text, "SUSP");
            break;
        case InputKind::keyboard_flags:
            std::snprintf(text, sizeof text, "FLAGS=%u", e.value);
            break;
        case InputKind::device_attributes:
            std::snprintf(text, sizeof text, "DA");
            break;
    }
    return text;
}

std::string show_bytes(const std::vector<Read>& reads) {
    std::string out;
    for (const Read& r : reads) {
        out += "[@" + std::to_string(r.at_ms) + "ms ";
        for (unsigned char c : r.bytes) {
            char b[8];
            if (c == 0x1B) {
                out += "ESC ";
            } else if (c >= 0x21 && c < 0x7F) {
                out += static_cast<char>(c);
                out += ' ';
            } else {
                std::snprintf(b, sizeof b, "%02X ", c);
                out += b;
            }
        }
        out += "] ";
    }
    return out;
}

struct Collector {
    std::vector<InputEvent> events;
    static void sink(void* self, const InputEvent& e) {
        static_cast<Collector*>(self)->events.push_back(e);
    }
};

std::string decode(const Row& row, std::vector<InputEvent>* events = nullptr) {
    Collector c;
    KeyDecoder decoder(&Collector::sink, &c);
    if (row.charset != nullptr) decoder.set_charset(*row.charset);
    int64_t last = 0;
    for (const Read& r : row.reads) {
        decoder.feed(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size(),
                     r.at_ms * 1000);
        last = r.at_ms * 1000;
    }
    if (row.settle) decoder.expire(last + 1'000'000);
    std::string out;
    for (const InputEvent& e : c.events) out += (out.empty() ? "" : " ") + describe(e);
    if (events) *events = c.events;
    return out;
}

#define E "\x1b"

const Row rows[] = {
    // Plain typing and the control keys.
    {"printable ASCII", {{"aZ9 -~"}}, "97 90 57 32 45 126"},
    {"Enter Tab Backspace", {{"\r\t\x7f\b"}}, "13 9 8 8"},
    {"Ctrl-letters", {{"\x01\x11\x18\x1a"}}, "1 17 24 SUSP"},
    {"Ctrl-C is Ctrl-Break",
     {{"a\x03"
       "b"}},
     "97 BRK 98"},
    {"Ctrl-Space and Ctrl-\\ ] ^ _", {{std::string("\0\x1c\x1d\x1e\x1f", 5)}}, "0:3 28 29 30 31"},
    // A line feed is Ctrl-J (Ctrl-Enter), code 10; Alt with it is an Alt-Ctrl chord: no code.
    {"line feed is Ctrl-J, not Enter", {{"\n" E "\n" E "\r\r"}}, "10 0:28 13"},

    // Esc and its timing.
    {"lone Esc after the wait", {{E}}, "27"},
    {"lone Esc not yet resolved", {{E}}, "", false},
    {"Esc then a key after the wait", {{E, 0}, {"x", 41}}, "27 120"},
    {"Esc split from its sequence within the wait", {{E, 0}, {"[A", 30}}, "0:72"},
    {"Esc split from its sequence too late", {{E, 0}, {"[A", 45}}, "27 91 65"},
    {"sequence split three ways", {{E "[", 0}, {"1;", 10}, {"5C", 20}}, "0:116"},
    {"Esc [ alone is Alt-[", {{E "["}}, "0:26"},
    {"Esc O alone is Alt-O", {{E "O"}}, "0:24"},
    {"two Escs in separate reads", {{E, 0}, {E, 100}}, "27 27"},
    {"two Escs in one read", {{E E}}, "27 27"},
    {"Esc held, repeating every 35 ms", {{E, 0}, {E, 35}, {E, 70}, {E, 105}}, "27 27 27 27"},
    {"two Escs, then a key", {{E E "x"}}, "27 0:45"},
    {"Esc before a report that is no key", {{E E "[I" E E "[M !!" E E "[1;5"}}, "27 27 27"},
    {"Esc before Esc [ at the wait", {{E E "["}}, "27 0:26"},

    // Cursor keys in normal and application cursor mode (xterm, VTE, Konsole, Alacritty,
    // iTerm2, macOS Terminal, tmux, screen).
    {"arrows, normal mode", {{E "[A" E "[B" E "[C" E "[D"}}, "0:72 0:80 0:77 0:75"},
    {"arrows, application mode", {{E "OA" E "OB" E "OC" E "OD"}}, "0:72 0:80 0:77 0:75"},
    {"Home End, xterm", {{E "[H" E "[F" E "OH" E "OF"}}, "0:71 0:79 0:71 0:79"},
    {"Home End, tmux screen Linux console", {{E "[1~" E "[4~"}}, "0:71 0:79"},
    {"Home End, rxvt style", {{E "[7~" E "[8~"}}, "0:71 0:79"},
    {"Insert Delete PgUp PgDn", {{E "[2~" E "[3~" E "[5~" E "[6~"}}, "0:82 0:83 0:73 0:81"},
    {"F1-F4 SS3", {{E "OP" E "OQ" E "OR" E "OS"}}, "0:59 0:60 0:61 0:62"},
    {"F1-F5 old xterm / rxvt",
     {{E "[11~" E "[12~" E "[13~" E "[14~" E "[15~"}},
     "0:59 0:60 0:61 0:62 0:63"},
    {"F5-F12",
     {{E "[15~" E "[17~" E "[18~" E "[19~" E "[20~" E "[21~" E "[23~" E "[24~"}},
     "0:63 0:64 0:65 0:66 0:67 0:68 0:133 0:134"},
    {"Linux console F1-F5",
     {{E "[[A" E "[[B" E "[[C" E "[[D" E "[[E"}},
     "0:59 0:60 0:61 0:62 0:63"},
    {"Shift-Tab", {{E "[Z"}}, "0:15"},

    // Modifiers in the xterm convention.
    {"Ctrl arrows", {{E "[1;5A" E "[1;5B" E "[1;5C" E "[1;5D"}}, "0:141 0:145 0:116 0:115"},
    {"Shift arrows are arrows", {{E "[1;2A" E "[1;2D"}}, "0:72 0:75"},
    {"Alt arrows", {{E "[1;3A" E "[1;3B"}}, "0:152 0:160"},
    {"Shift F1, Ctrl F5, Alt F10, Ctrl F12",
     {{E "[1;2P" E "[15;5~" E "[21;3~" E "[24;5~"}},
     "0:84 0:98 0:113 0:138"},
    {"Ctrl PgUp, Ctrl Delete", {{E "[5;5~" E "[3;5~"}}, "0:132 0:147"},
    {"SS3 with a modifier parameter", {{E "O5C" E "O2P"}}, "0:116 0:84"},
    {"xterm modifyOtherKeys", {{E "[27;5;9~" E "[27;3;113~"}}, "0:148 0:16"},

    // Alt as an Esc prefix (xterm metaSendsEscape, VTE, Konsole, iTerm2 and macOS Terminal
    // with Option as Meta, tmux, screen, the Linux console).
    {"Alt letters", {{E "q"}, {E "x", 100}, {E "Q", 200}, {E "m", 300}}, "0:16 0:45 0:16 0:50"},
    {"Alt digits", {{E "1" E "9" E "0"}}, "0:120 0:128 0:129"},
    {"Alt minus equals", {{E "-" E "="}}, "0:130 0:131"},
    {"Alt Enter Backspace Tab", {{E "\r" E "\x7f" E "\t"}}, "0:28 0:14 0:165"},
    {"Alt arrow as double Esc (iTerm2)", {{E E "[A"}}, "0:152"},
    {"Alt Ctrl-C still breaks", {{E "\x03"}}, "BRK"},

    // The keyboard protocol (kitty and terminals that adopted it), disambiguating Esc.
    {"protocol Esc needs no wait", {{E "[27u"}}, "27", false},
    {"protocol Alt-Esc", {{E "[27;3u"}}, "0:1"},
    {"protocol Alt-q Alt-x", {{E "[113;3u" E "[120;3u"}}, "0:16 0:45"},
    {"protocol Ctrl-c is Ctrl-Break", {{E "[99;5u"}}, "BRK"},
    {"protocol Ctrl-z suspends", {{E "[122;5u"}}, "SUSP"},
    {"protocol Ctrl-a with Caps Lock", {{E "[97;69u"}}, "1"},
    {"protocol Enter Tab Backspace with modifiers",
     {{E "[13;5u" E "[9;2u" E "[127;3u"}},
     "10 0:15 0:14"},
    {"protocol key release dropped", {{E "[97;1:3u" E "[97;1:1u"}}, "97"},
    {"protocol keypad keys", {{E "[57399u" E "[57414u" E "[57419u"}}, "48 13 0:72"},
    {"protocol F3 and arrows", {{E "[13~" E "[1;5D"}}, "0:61 0:115"},
    {"protocol super key dropped", {{E "[97;9u"}}, ""},
    {"keyboard flags answer", {{E "[?1u" E "[?62;22c"}}, "FLAGS=1 DA"},
    {"device attributes only", {{E "[?6c"}}, "DA"},
    {"Esc typed just before an answer", {{E E "[?62;22c"}}, "27 DA"},
    {"Esc typed just before the flags",
     {{E E "[?1u"
           "q"}},
     "27 FLAGS=1 113"},

    // Keypad in application mode.
    {"keypad application mode", {{E "OM" E "Op" E "Oy" E "Ok" E "Om"}}, "13 48 57 43 45"},

    // Non-ASCII text.
    {"UTF-8 with a code page 437 code",
     {{"\xc3\xa9\xc3\x87\xc2\xbd\xe2\x96\x88"}},
     "130 128 171 219"},
    // Still keys: the euro sign, an emoji, Cyrillic and Hebrew letters.
    {"UTF-8 without a code",
     {{"\xe2\x82\xac\xf0\x9f\x98\x80"
       "a\xd0\x96\xd7\x90"}},
     "0:0 0:0 97 0:0 0:0"},
    {"UTF-8 split over reads", {{"\xc3", 0}, {"\xa9", 5}}, "130"},
    {"no-break space", {{"\xc2\xa0"}}, "255"},
    {"malformed UTF-8 dropped",
     {{"\xc3"
       "a\x80\xff"
       "b"}},
     "97 98"},
    // A single-byte locale: each byte of the upper half is its character, é in ISO-8859-1
    // is code page 437's 130; a letter code page 437 lacks is still a key, a C1 control is one
    // too. Alt with a letter that has no Alt code gives nothing.
    {"ISO-8859-1",
     {{"\xe9\xc7\xbd\xa4\x85" E "\xe9"
       "a"}},
     "130 128 171 0:0 0:0 97",
     true,
     &latin1_set},
    {"ISO-8859-1 bytes are not UTF-8", {{"\xc3\xa9"}}, "0:0 0:0", true, &latin1_set},
    {"KOI8-R",
     {{"\xd6\xf6\xa3\x80\xff"
       "b"}},
     "0:0 0:0 0:0 196 0:0 98",
     true,
     &koi8r_set},
    {"overlong UTF-8 dropped",
     {{"\xc0\xaf\xe0\x80\xaf"
       "c"}},
     "99"},

    // Garbage: unknown sequences go whole, never as stray keys.
    {"unknown CSI dropped",
     {{E "[?1049h"
         "a" E "[99z"
         "b"}},
     "97 98"},
    {"focus and paste marks dropped", {{E "[I" E "[O" E "[200~x" E "[201~"}}, "120"},
    {"sequence cut by a control", {{E "[1;\r"}}, "13"},
    {"sequence cut by Esc", {{E "[1" E "[B"}}, "0:80"},
    {"overlong sequence swallowed",
     {{E "[" + std::string(100, '1') +
       "A"
       "z"}},
     "122"},
    {"overlong sequence over reads", {{E "[" + std::string(100, '1'), 0}, {"Az", 5}}, "122"},
    {"OSC answer swallowed",
     {{E "]11;rgb:0000/0000/0000" E "\\"
         "k"}},
     "107"},
    {"DCS answer swallowed, BEL end",
     {{E "P1$r0m\x07"
         "k"}},
     "107"},
    {"string split over reads", {{E "]11;rgb:00", 0}, {"00/0000\x07m", 5}}, "109"},
    {"incomplete sequence dropped at the wait", {{E "[1;5"}}, ""},
    {"Alt with non-ASCII dropped",
     {{E "\xc3\xa9"
         "a"}},
     "97"},
    {"Alt with P alone", {{E "P"}}, "0:25"},

    // Mouse reports, whole: X10 and normal (three raw bytes), urxvt, SGR. A click at column 13
    // carries a '-', at column 45 an 'M'.
    {"X10 clicks at columns 13 and 45",
     {{E "[M -!" E "[M#-!" E "[M M!"
         "q"}},
     "113"},
    {"normal report with bytes past 127", {{E "[M`\xff\x80" E "[Ma\x1b\x1b"}}, ""},
    {"normal report split over reads", {{E "[M", 0}, {" -", 60}, {"!q", 120}}, "113"},
    {"urxvt reports", {{E "[32;13;5M" E "[35;45;5M"}}, ""},
    {"SGR reports", {{E "[<0;13;5M" E "[<0;13;5m" E "[<64;300;120M"}}, ""},
    {"SGR report split over reads", {{E "[<0;1", 0}, {"3;5M-", 60}}, "45"},

    // Control strings and sequences of any length, also over reads far apart.
    {"OSC of 2000 bytes", {{E "]52;c;" + std::string(2000, '-') + "\x07q"}}, "113"},
    {"DCS APC PM SOS of 600 bytes",
     {{E "P" + std::string(600, '-') + E "\\" E "_" + std::string(600, '-') + E "\\" E "^" +
       std::string(600, '-') + E "\\" E "X" + std::string(600, '-') + E "\\q"}},
     "113"},
    {"CSI of 2000 bytes", {{E "[" + std::string(2000, '1') + "-q" + "x"}}, "120"},
    {"OSC split 60 ms apart", {{E "]11;rgb:00", 0}, {"00/0000" E "\\m", 60}}, "109"},
    {"terminator split 60 ms apart", {{E "]11;rgb:0000/0000/0000" E, 0}, {"\\m", 60}}, "109"},
    {"OSC over three reads",
     {{E "]52;c;", 0}, {std::string(900, '-'), 60}, {"-\x07q", 120}},
     "113"},
    {"sequence split 60 ms apart", {{E "[1;5", 0}, {"C", 60}}, "0:116"},
    {"an Esc ends a string left open", {{E "]0;title", 0}, {E, 100}}, "27"},
    {"an Esc and a key end a string left open",
     {{E "]0;title", 0}, {E, 100}, {"x", 200}},
     "27 120"},
    {"an arrow ends a string left open", {{E "]0;title", 0}, {E "[A", 100}}, "0:72"},
    {"a string holds format characters",
     {{E "]0;a\tb\r\nc\bd\x07"
         "q"}},
     "113"},
    {"a control character no string holds ends it",
     {{E "]0;ti\x03" E "]0;ti\x1a-"}},
     "BRK SUSP 45"},

    // The resync bound, 1 s after the first byte, from both sides.
    {"string still open just inside the bound", {{E "]0;", 0}, {"-", 1000}}, ""},
    {"string given up past the bound", {{E "]0;", 0}, {"-", 1001}}, "45"},
    {"long sequence still open just inside the bound",
     {{E "[" + std::string(70, '1'), 0}, {"1q", 1000}},
     ""},
    {"long sequence given up past the bound",
     {{E "[" + std::string(70, '1'), 0}, {"1q", 1001}},
     "49 113"},
    {"sequence completed just inside the bound", {{E "[1;5", 0}, {"C", 1000}}, "0:116"},
    {"sequence dropped past the bound", {{E "[1;5", 0}, {"C", 1001}}, "67"},
    {"split terminator past the bound", {{E "]0;t" E, 0}, {"\\m", 1001}}, "27 92 109"},
};

TEST(KeyDecoder, DecodesEveryTerminalFamily) {
    for (const Row& row : rows) {
        EXPECT_EQ(decode(row), row.expected) << row.what << "\n  input: " << show_bytes(row.reads);
    }
}

TEST(KeyDecoder, TimestampsEachKeyWithItsFirstByte) {
    std::vector<InputEvent> events;
    decode({"", {{E, 10}, {"[A", 20}, {"b", 30}}, "0:72 98"}, &events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].at_us, 10'000);
    EXPECT_EQ(events[1].at_us, 30'000);
    decode({"", {{E, 10}}, "27"}, &events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].at_us, 10'000);  // the Esc is dated when it came, not when it resolved
}

TEST(KeyDecoder, PendingEscResolvesAtItsDeadline) {
    Collector c;
    KeyDecoder decoder(&Collector::sink, &c);
    EXPECT_EQ(decoder.deadline_us(), -1);
    const uint8_t byte = 0x1B;
    decoder.feed(&byte, 1, 1'000);
    EXPECT_EQ(decoder.deadline_us(), 1'000 + KeyDecoder::escape_wait_us);
    decoder.expire(1'000 + KeyDecoder::escape_wait_us - 1);
    EXPECT_TRUE(c.events.empty());
    decoder.expire(1'000 + KeyDecoder::escape_wait_us);
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_EQ(c.events[0].key, (KeyEvent{27, 0}));
    EXPECT_EQ(decoder.deadline_us(), -1);
}

TEST(KeyDecoder, PendingBytesWaitAsLongAsTheyMayStillComplete) {
    // What is left at the end of two reads, at 1 ms and 20 ms, and when it resolves on its own:
    // the Esc wait after the last read, or the resync bound after the first byte of a sequence.
    struct Case {
        const char* what;
        std::string first, second;
        int64_t deadline_us;
    };
    const Case cases[] = {
        {"Esc", E, E, 20'000 + KeyDecoder::escape_wait_us},
        {"Esc [", E, "[", 20'000 + KeyDecoder::escape_wait_us},
        {"a sequence begun", E "[", "1", 1'000 + KeyDecoder::resync_us},
        {"an Esc in a string", E "]0;", "t" E, 1'000 + KeyDecoder::resync_us},
    };
    for (const Case& k : cases) {
        Collector c;
        KeyDecoder decoder(&Collector::sink, &c);
        decoder.feed(reinterpret_cast<const uint8_t*>(k.first.data()), k.first.size(), 1'000);
        decoder.feed(reinterpret_cast<const uint8_t*>(k.second.data()), k.second.size(), 20'000);
        EXPECT_EQ(decoder.deadline_us(), k.deadline_us) << k.what;
        decoder.expire(k.deadline_us - 1);
        EXPECT_EQ(decoder.deadline_us(), k.deadline_us) << k.what;
        decoder.expire(k.deadline_us);
        EXPECT_EQ(decoder.deadline_us(), -1) << k.what;
    }
}

TEST(KeyDecoder, LongReadsKeepEveryKeyInOrder) {
    // A read far longer than the decoder's chunk, with sequences across the chunk borders.
    std::string bytes;
    std::string expected;
    for (int i = 0; i < 700; ++i) {
        bytes += i % 2 ? "a" : E "[B";
        expected += std::string(expected.empty() ? "" : " ") + (i % 2 ? "97" : "0:80");
    }
    EXPECT_EQ(decode({"long", {{bytes}}, expected}), expected);
}

TEST(KeyDecoder, ResetForgetsAPendingSequence) {
    Collector c;
    KeyDecoder decoder(&Collector::sink, &c);
    const uint8_t start[] = {0x1B, '['};
    decoder.feed(start, 2, 0);
    decoder.reset();
    const uint8_t rest[] = {'A'};
    decoder.feed(rest, 1, 1'000);
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_EQ(c.events[0].key, (KeyEvent{'A', 0}));
}

// Esc held down: the terminal repeats its byte every 35 ms, each in a read of its own, from
// start_ms on. The decoded keys go to the headless console at their arrival times.
void hold_esc(headless::HeadlessConsole& console, uint32_t start_ms, int repeats) {
    std::vector<Read> reads;
    for (int i = 0; i < repeats; ++i) reads.push_back({E, start_ms + 35 * i});
    std::vector<InputEvent> events;
    decode({"", reads, ""}, &events);
    ASSERT_EQ(events.size(), static_cast<std::size_t>(repeats));
    for (const InputEvent& e : events) {
        ASSERT_EQ(e.key, (KeyEvent{keys::esc, 0}));
        console.add_key({static_cast<uint32_t>(e.at_us / 1000), e.key, false});
    }
}

TEST(KeyDecoder, AHeldEscQuitsAtTheMainMenuAndCutsTheCreditsShort) {
    for (int presses : {2, 4}) {
        headless::HeadlessConsole c;
        hold_esc(c, 3000, presses);  // the main menu is up after the 2.4 s intro
        const headless::RunResult r = test::run_presenter(c);
        EXPECT_TRUE(r.ended) << presses << " presses";
        EXPECT_EQ(r.exit_code, 1) << presses << " presses";
    }

    // The credits end at their first look at the keyboard, as after one press.
    auto credits = [] {
        draw_params.light_colour = 15;
        draw_params.dark_colour = 8;
        show_credits();
    };
    headless::HeadlessConsole once;
    once.add_key(headless::key(keys::esc, 100));
    headless::run_headless(once, credits);
    headless::HeadlessConsole held;
    hold_esc(held, 100, 30);
    headless::run_headless(held, credits);
    EXPECT_EQ(held.paused_ms(), once.paused_ms());
    EXPECT_LT(held.paused_ms(), 10'000u);  // after the first handle; in full they pause 72.6 s
}

TEST(KeyDecoder, ReverseCodePageCoversTheUpperHalf) {
    for (int code = 128; code < 255; ++code) {
        EXPECT_EQ(cp437_from_unicode(cp437_to_unicode[code]), code) << code;
    }
    EXPECT_EQ(cp437_from_unicode(U'\u263A'), 0);  // glyphs of control codes are not typed keys
    EXPECT_EQ(cp437_from_unicode(U'\u20AC'), 0);
}

}  // namespace
}  // namespace vsf
