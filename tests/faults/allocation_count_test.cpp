// The real vsf allocates nothing on the heap once it has started: counted by the malloc_count
// shim preloaded into it, from its first write to the terminal to its exit, over a tour of
// every screen: the intro, the main screen, the about screen, the release information closed
// with a key, the credits cut short with Esc after the first handle, the solver, and the quit.
//
// Sound: vsf opens the sound card through SDL at start-up, before its first write. Where there
// is no card (as on the build machines) the device does not open and no audio callback runs,
// but SDL's audio subsystem is left up, with its device watcher thread; the count covers every
// thread, and says how many came from vsf's own.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/faults/fault_runs.h"

namespace vsf::faults {
namespace {

// The shim's line for a process: "pid P started S before B after A ...".
std::string count_line(const std::string& file, int pid) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("pid " + std::to_string(pid) + " ", 0) == 0) return line;
    }
    return "";
}

long field(const std::string& line, const std::string& name) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        if (word == name && words >> word) return std::stol(word);
    }
    return -1;
}

bool shows(const pty::Session& s, int row, const std::string& text) {
    return s.row_text(row).find(text) != std::string::npos;
}

TEST(Allocations, NoneAfterStartUpOverEveryScreenTheSolverAndTheQuit) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer replaces the allocator itself and must be the first library loaded, so
    // the counting shim cannot be preloaded into a sanitized vsf.
    GTEST_SKIP() << "the allocation count needs a build without AddressSanitizer";
#endif
    const Screen menu = headless_screen({});
    pty::Options o;
    const std::string counts = pty::make_directory() + "/malloc.count";
    o.environment = {std::string("LD_PRELOAD=") + VSF_MALLOC_COUNT, "MALLOC_COUNT_FILE=" + counts};
    pty::Session s(o);
    copy_program(VSF_WALKTHRU, s.directory() + "/WALKTHRU.COM");
    ASSERT_EQ(s.wait_for_screen(menu, 8000), "") << "the main menu did not appear";

    // The about screen, the release information and the key that closes it.
    s.keys({"\r"});
    ASSERT_TRUE(s.wait_until([&] { return shows(s, 11, "SOLV INFO"); }, 5000)) << shown_text(s);
    s.keys({"\r"});
    ASSERT_TRUE(s.wait_until(
        [&] { return shown_text(s).find("Press Any Key") != std::string::npos; }, 8000))
        << shown_text(s);
    s.keys({" "});
    ASSERT_TRUE(s.wait_until([&] { return shows(s, 11, "SOLV INFO"); }, 5000)) << shown_text(s);
    // The credits, Esc once the first handle is typed in: they end at its Esc check.
    s.keys({"\x1b[B", "\r"});
    ASSERT_TRUE(s.wait_until([&] { return shows(s, 12, "P e l"); }, 30000)) << shown_text(s);
    s.keys({"\x1b"});
    ASSERT_TRUE(s.wait_until([&] { return shows(s, 11, "SOLV INFO"); }, 5000)) << shown_text(s);
    // Back to the main screen, the solver and back.
    s.keys({"\x1b"});
    ASSERT_EQ(s.wait_for_screen(menu, 5000), "");
    s.keys({"\x1b[C", "\r"});
    ASSERT_TRUE(s.wait_until([&] { return shows(s, 1, "LANTERNS UNDER FROST"); }, 5000))
        << shown_text(s);
    s.keys({"\x1b"}, 300);
    ASSERT_EQ(s.wait_for_screen(menu, 5000), "");
    s.keys({"\x1b"});
    const auto end = s.wait_end(5000);
    ASSERT_TRUE(end.has_value());
    ASSERT_TRUE(end->exited);
    EXPECT_EQ(end->code, 1);

    const std::string line = count_line(counts, s.pid());
    ASSERT_NE(line, "") << "no count written for vsf (pid " << s.pid() << ")";
    std::cout << "[ heap      ] vsf: " << line << std::endl;
    EXPECT_EQ(field(line, "started"), 1) << "the first terminal write was not seen: " << line;
    // vsf's own thread allocates nothing once it writes to the terminal. Where the sound device
    // fails to open, SDL's audio subsystem goes down again on a thread of its own, and its ALSA
    // device watcher reads the device list once more meanwhile; within a second no other thread
    // allocates any more.
    EXPECT_EQ(field(line, "main_thread"), 0) << "by vsf's own thread: " << line;
    EXPECT_EQ(field(line, "other_threads_late"), 0)
        << "by other threads, later than a second after start-up: " << line;
    pty::remove_directory(counts.substr(0, counts.rfind('/')));
}

}  // namespace
}  // namespace vsf::faults
