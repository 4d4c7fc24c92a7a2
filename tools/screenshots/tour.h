// The guided tour: the whole presentation driven on the headless console with a fixed key
// script, recorded frame by frame on the virtual clock, and the screens the docs show.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/headless/headless_console.h"

namespace vsf::docs {

// One key of the tour: sent hold_ms after the presenter is ready for it, that is after it
// starts to wait at a menu; the key prompt waits in its blink loop instead, so a key for the
// prompt is sent hold_ms after the key before it.
struct TourStep {
    headless::ScriptedKey key;
    uint32_t hold_ms;
    const char* what;
};

// Intro, main screen, about screen, release information, the credits to the end with the
// headquarters card, back to the main screen, and quit with the sign-off.
std::span<const TourStep> tour_steps();

struct Recording {
    std::vector<headless::Frame> frames;
    std::vector<uint32_t> ready_ms;  // when the presenter was ready for each step's key
    std::vector<uint32_t> key_ms;    // when each step's key arrived
    int exit_code = -1;
};

// Plays the tour; on failure (the presenter ended early or not at all) returns false and says
// why in error.
bool record_tour(Recording& recording, std::string& error);

// A screen of the docs: the file name without extension, a caption, and the cells.
struct Shot {
    const char* name;
    const char* caption;
    Screen screen;
};

// Picks the screens from the recording: the intro card, the main screen, the about screen, the
// release information with its prompt showing, the credits' motto card, the members board in
// the hold after the second member's handle has been typed, the headquarters card and the
// sign-off. Returns false and says which is missing in error.
bool pick_shots(const Recording& recording, std::vector<Shot>& shots, std::string& error);

}  // namespace vsf::docs
