// The speaker where SDL2 is not installed: it opens nothing, says nothing, and every call is a
// no-op, as on a machine with no device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/sound/speaker_device.h"
#include "console/speaker.h"

namespace vsf {
namespace {

TEST(SpeakerWithoutSdl, RunsSilentlyWithNoMessage) {
    // A driver asked for by name: the speaker goes as far as loading the library.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::FILE* file = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(file), STDERR_FILENO);
    sound::start();
    sound::set_tone(1000);
    sound::advance(100);
    const bool opened = sound::open();
    sound::resync();
    sound::silence();
    const sound::DeviceReport report = sound::device_report();
    sound::close();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string printed;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) printed += static_cast<char>(c);
    std::fclose(file);
    unsetenv("SDL_AUDIODRIVER");

    EXPECT_FALSE(opened);
    EXPECT_FALSE(report.open);
    EXPECT_EQ(sound::logical_clock(), 0u);
    EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace vsf
