// A soak of random keys through every screen, restarting the program after each exit. After
// every key read: no runtime error, no scroll, a bounded call depth, and on a menu screen only the
// highlighted label yellow and only its marker not dark grey. Exits only with 1 or 255.
//
// VSF_SOAK_KEYS sets how many keys (default 1,000,000), VSF_SOAK_SEED the seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/headless/headless_console.h"
#include "tests/support/menu_view.h"
#include "tests/support/runs.h"

namespace vsf {
namespace {

using headless::HeadlessConsole;
using headless::RunResult;
using headless::ScriptedKey;

uint64_t env_number(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtoull(text, nullptr, 10) : fallback;
}

// The presenter's whole nesting (main loop, main menu, about screen, about menu, one screen and
// its primitives) fits the 16 KB stack of the original machine.
constexpr std::ptrdiff_t stack_budget = 16 * 1024;

struct Checker {
    const char* stack_base = nullptr;
    std::string failure;
    uint64_t reads = 0;
    std::ptrdiff_t deepest = 0;

    void at_read(const ConsoleState& state);
};

void Checker::at_read(const ConsoleState& state) {
    ++reads;
    if (!failure.empty()) return;
    char here;
    const std::ptrdiff_t depth = stack_base - &here;
    if (depth > deepest) deepest = depth;
    if (depth > stack_budget) failure = "stack depth " + std::to_string(depth);
    if (state.scrolls != 0) failure = "the screen scrolled";
    if (test::shows_main_screen(state.screen) &&
        test::highlighted_item(state.screen, test::main_menu_layout) == 0) {
        failure = "main menu: not exactly one highlighted item";
    }
    if (test::shows_about_screen(state.screen) &&
        test::highlighted_item(state.screen, test::about_menu_layout) == 0) {
        failure = "about menu: not exactly one highlighted item";
    }
}

// One key drawn from the mix: menu keys and arrows often, quit keys and Ctrl-Break rarely.
ScriptedKey random_key(std::mt19937_64& rng, uint32_t at_ms) {
    const uint32_t roll = static_cast<uint32_t>(rng() % 1000);
    if (roll < 400) {
        static constexpr uint8_t arrows[] = {72, 75, 77, 80};
        return headless::extended(arrows[rng() % 4], at_ms);
    }
    if (roll < 600) return headless::key(13, at_ms);
    if (roll < 610) return headless::key(27, at_ms);
    if (roll < 611) return headless::ctrl_break(at_ms);
    if (roll < 613) {
        static constexpr uint8_t quits[] = {16, 45};
        return (rng() & 1) ? headless::extended(quits[rng() % 2], at_ms)
                           : headless::key(rng() & 1 ? 16 : '-', at_ms);
    }
    if (roll < 800) {
        // Any other extended key.
        uint8_t scan;
        do scan = static_cast<uint8_t>(rng());
        while (scan == 16 || scan == 45 || scan == 27);
        return headless::extended(scan, at_ms);
    }
    uint8_t code;
    do code = static_cast<uint8_t>(rng());
    while (code == 0 || code == 16 || code == 45 || code == 27);
    return headless::key(code, at_ms);
}

struct RunOutcome {
    bool ok;
    std::string failure;
    std::size_t keys_used;
};

RunOutcome run_keys(const std::vector<ScriptedKey>& keys, Checker& checker) {
    HeadlessConsole c;
    for (const ScriptedKey& k : keys) c.add_key(k);
    checker.failure.clear();
    c.on_key_read = [&](const ConsoleState& state) { checker.at_read(state); };
    const RunResult r = headless::run_headless(c, [&] {
        char base;
        checker.stack_base = &base;
        test::run_presenter_body();
    });
    RunOutcome out{true, checker.failure, keys.size() - c.keys_left()};
    if (r.ended && r.exit_code != 1 && r.exit_code != 255)
        out.failure = "exit code " + std::to_string(r.exit_code);
    if (r.ended && r.exit_code == 1 && r.state.scrolls != 0) out.failure = "scrolled at quit";
    if (r.ended && r.exit_code == 255 && r.state.scrolls > 2) out.failure = "scrolled before break";
    out.ok = out.failure.empty();
    return out;
}

// Removes keys while the run still fails, to find a short sequence that shows the fault.
std::vector<ScriptedKey> shrink(std::vector<ScriptedKey> keys, Checker& checker) {
    for (std::size_t chunk = keys.size() / 2; chunk >= 1; chunk /= 2) {
        for (std::size_t at = 0; at + chunk <= keys.size();) {
            std::vector<ScriptedKey> fewer = keys;
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(at),
                        fewer.begin() + static_cast<std::ptrdiff_t>(at + chunk));
            if (!run_keys(fewer, checker).ok) {
                keys = std::move(fewer);
            } else {
                at += chunk;
            }
        }
    }
    return keys;
}

std::string describe(const std::vector<ScriptedKey>& keys) {
    std::ostringstream out;
    for (const ScriptedKey& k : keys) {
        out << "  at " << k.at_ms << " ms: ";
        if (k.is_break) {
            out << "Ctrl-Break\n";
        } else if (k.key.code == 0) {
            out << "0," << int(k.key.scan) << "\n";
        } else {
            out << int(k.key.code) << "\n";
        }
    }
    return out.str();
}

TEST(Soak, RandomKeysThroughEveryScreen) {
    const uint64_t total = env_number("VSF_SOAK_KEYS", 1'000'000);
    const uint64_t seed = env_number("VSF_SOAK_SEED", 1992);
    std::mt19937_64 rng(seed);
    Checker checker;
    uint64_t used = 0, runs = 0;
    while (used < total) {
        // A batch of keys with arrival times spread so that some come during the animations.
        std::vector<ScriptedKey> keys;
        uint32_t t = 0;
        for (int i = 0; i < 200; ++i) {
            t += static_cast<uint32_t>(rng() % 4) == 0 ? static_cast<uint32_t>(rng() % 3000) : 0;
            keys.push_back(random_key(rng, t));
        }
        const RunOutcome outcome = run_keys(keys, checker);
        ++runs;
        if (!outcome.ok) {
            FAIL() << "seed " << seed << ", run " << runs << ": " << outcome.failure
                   << "\nshortest key sequence found:\n"
                   << describe(shrink(keys, checker));
        }
        used += outcome.keys_used;
    }
    EXPECT_GE(used, total);
    std::cout << "soak: " << used << " keys in " << runs << " runs, " << checker.reads
              << " reads, deepest stack at a read " << checker.deepest << " bytes, seed " << seed
              << "\n";
}

}  // namespace
}  // namespace vsf
