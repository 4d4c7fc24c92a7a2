// The real terminal backend on a pseudo-terminal with SDL's disk driver as its sound card, typing
// the roll-call's letters: the five pauses of a letter's chirp are slept through in one wait,
// their tones stamped ahead. A Ctrl-Z in the middle of a chirp silences the speaker; after the
// shell's fg the chirp goes on from where it stopped, so that every letter's chirp sounds in
// full and in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/posix/terminal_console.h"
#include "console/sound/square_wave.h"
#include "draw/draw_params.h"
#include "tests/sound/tone_analysis.h"

namespace vsf {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int letters = 8;
constexpr int stopped_letter = 4;  // counted from 0
constexpr int letter_ms = 175;     // 35 ms of silence, then four tones of 35 ms
constexpr int stop_hold_ms = 300;

// The presenter in a job of its own, under a session leader that acts as its shell: when the
// job stops, the leader holds it for stop_hold_ms, then gives it the terminal back and
// continues it, as fg does.
[[noreturn]] void run_job_under_a_shell(const std::string& sound_file) {
    signal(SIGTTOU, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(0, getpid());
        signal(SIGTTOU, SIG_DFL);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", sound_file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "20", 1);
        console_startup(open_terminal_console());
        // The sound device comes up on a thread of its own: the letters start once it is up.
        struct timespec settle = {0, 300'000'000};
        nanosleep(&settle, nullptr);
        draw_params.y = 10;
        for (int i = 0; i < letters; ++i) {
            draw_params.x = 20 + i;
            draw_params.letter = 1;  // a smiling face, "\xe2\x98\xba" on the terminal
            type_in_letter();
        }
        end_program(0);
    }
    setpgid(job, job);
    int status = 0;
    for (;;) {
        if (waitpid(job, &status, WUNTRACED) < 0) _exit(120);
        if (!WIFSTOPPED(status)) break;
        [[maybe_unused]] const ssize_t n = write(1, "[stopped]", 9);
        struct timespec hold = {0, stop_hold_ms * 1'000'000L};
        nanosleep(&hold, nullptr);
        tcsetpgrp(0, job);
        kill(-job, SIGCONT);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 121);
}

TEST(StoppedChirp, GoesOnFromWhereItStoppedAfterFg) {
#ifndef VSF_SOUND_SDL
    GTEST_SKIP() << "built without SDL2: the speaker is silent";
#endif
    const std::string path =
        ::testing::TempDir() + "vsf_stopped_chirp." + std::to_string(getpid()) + ".raw";
    std::remove(path.c_str());
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t shell = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(shell, 0);
    if (shell == 0) run_job_under_a_shell(path);

    // The first letter's frame (its glyph on the terminal) starts the letters' timeline; the
    // Ctrl-Z goes in the middle of the stopped letter's chirp, in its 5000 Hz tone.
    std::string shown;
    std::optional<Clock::time_point> first_letter;
    bool stopped = false;
    int status = -1;
    bool ended = false;
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    while (!ended && Clock::now() < give_up) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 2) > 0) {
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
            if (!first_letter && shown.find("\xe2\x98\xba") != std::string::npos) {
                first_letter = Clock::now();
            }
        }
        const auto stop_at = std::chrono::milliseconds(stopped_letter * letter_ms + 87);
        if (first_letter && !stopped && Clock::now() >= *first_letter + stop_at) {
            const char ctrl_z = 0x1a;
            ASSERT_EQ(write(master, &ctrl_z, 1), 1);
            stopped = true;
        }
        ended = waitpid(shell, &status, WNOHANG) == shell;
    }
    if (!ended) {
        kill(shell, SIGKILL);
        waitpid(shell, &status, 0);
    }
    close(master);
    ASSERT_TRUE(ended) << "the letters did not end";
    ASSERT_TRUE(first_letter.has_value()) << "no letter was shown";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_NE(shown.find("[stopped]"), std::string::npos) << "Ctrl-Z did not stop the job";

    const std::vector<int16_t> samples = sound::analysis::read_raw(path);
    const auto sounds = sound::analysis::analyse(samples, sound::tone_level);

    // Every tone of the file in order, a tone cut by the stop and taken up again counted once:
    // each letter's chirp whole, falling from 7000 to 1000 Hz. (Without the chirp taken up
    // again after fg, the stopped letter's tones after the stop would be missing.)
    const uint16_t chirp[] = {7000, 5000, 3000, 1000};
    std::vector<double> heard;
    int whole = 0;           // tones that lasted their 35 ms
    std::string heard_text;  // each sound's tones, as hz/samples
    for (const auto& s : sounds) {
        heard_text += "\n  at " + std::to_string(static_cast<long>(s.onset)) + ":";
        for (const auto& tone : s.tones) {
            heard_text += " " + std::to_string(static_cast<int>(tone.hz)) + "/" +
                          std::to_string(static_cast<int>(tone.length()));
            if (heard.empty() || std::abs(heard.back() - tone.hz) > 1) heard.push_back(tone.hz);
            if (std::abs(tone.length() - 1680) <= 2) ++whole;
        }
    }
    ASSERT_EQ(heard.size(), std::size_t{letters} * 4) << heard_text;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_NEAR(heard[i], sounding_frequency(chirp[i % 4]), 0.1) << "tone " << i << heard_text;
    }
    // The stop cuts the tones it falls in (and what the device played behind the picture);
    // every other letter's tones last their whole 35 ms.
    EXPECT_GE(whole, (letters - 1) * 4) << heard_text;
}

}  // namespace
}  // namespace vsf
