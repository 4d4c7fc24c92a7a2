// The presenter's steps that the screen figures measure, taken from headless runs: the first
// paint of the main screen, a main-menu highlight move and one typed letter of the credits.
#pragma once

#include <vector>

#include "console/console.h"

namespace vsf::bench {

struct ScreenStep {
    const char* name;
    std::vector<ConsoleState> before;  // the frames up to the one the step starts from
    std::vector<ConsoleState> frames;  // the frames of the step itself, in order
};

// The three steps, each with the frames the presenter makes visible.
std::vector<ScreenStep> screen_steps();

}  // namespace vsf::bench
