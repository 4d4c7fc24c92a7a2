// Start-up time of the real vsf: from starting it in an 80x25 pseudo-terminal to the first frame,
// the intro card with its emblem, on the terminal's screen.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ratio>
#include <vector>

#include "tests/support/pty_session.h"

int main() {
    constexpr int runs = 10;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        vsf::pty::Session session;
        // The emblem's first strip: light grey cells at (26, 10).
        const bool shown =
            session.wait_until([&] { return session.cell(26, 10).bg == session.colour(7); }, 5000);
        const auto end = std::chrono::steady_clock::now();
        if (!shown) {
            std::fprintf(stderr, "the intro card did not appear\n");
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        session.type("\x1b");
        session.wait_end(5000);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("start-up to the first frame over %d runs: median %.1f ms, worst %.1f ms\n", runs,
                ms[runs / 2], ms.back());
    return 0;
}
