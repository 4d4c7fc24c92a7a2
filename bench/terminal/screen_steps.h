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

// Every frame of a run into the whole credits with no key, each marked when it types a letter
// in (a handle's letter appears in grey on the handle's row, and no other row changes).
struct CreditsFrame {
    ConsoleState state;
    bool letter_typed = false;
};
std::vector<CreditsFrame> credits_frames();

}  // namespace vsf::bench
