// The presenter allocates nothing once the console is up: counted over a whole headless run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "app/presenter.h"
#include "console/headless/headless_console.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* counted_allocation(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return counted_allocation(size);
}
void* operator new[](std::size_t size) {
    return counted_allocation(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace vsf {
namespace {

using namespace headless;

TEST(Memory, NoAllocationFromConsoleStartUpToExit) {
    HeadlessConsole c;
    // Intro, main screen, about screen, release information with a key, the credits to the end,
    // back to the main screen, the solver, then quit.
    c.script({key(keys::enter), key(keys::enter), key('k', 3000), extended(keys::scan_down, 5000),
              key(keys::enter, 5000), key(keys::esc, 90000), extended(keys::scan_right, 90000),
              key(keys::enter, 90000), key(keys::esc, 90000)});
    c.before_unwind = [] { counting = false; };
    const RunResult r = run_headless(c, [] {
        allocations = 0;
        counting = true;
        presenter_main();
    });
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(c.launches().size(), 1u);
    EXPECT_GT(c.paused_ms(), 72575u);  // the credits ran to their end
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace vsf
