// The Windows console's frames in cells written: the first paint of the main screen, and one
// highlight move of the main menu, from the headless console's screens through the same
// rectangle diff the backend uses.
//
//   build-tests/bench/windows/windows_frame_figures
#include <cstdio>

#include "console/headless/headless_console.h"
#include "console/windows/screen_frame.h"
#include "tests/support/runs.h"

namespace {

vsf::windows::BufferScreen screen_after(std::initializer_list<vsf::headless::ScriptedKey> keys) {
    vsf::headless::HeadlessConsole console;
    for (const vsf::headless::ScriptedKey& k : keys) console.add_key(k);
    vsf::windows::BufferScreen out;
    vsf::windows::buffer_screen(vsf::test::run_presenter(console).state.screen, true, out);
    return out;
}

void report(const char* what, const vsf::windows::BufferScreen& from,
            const vsf::windows::BufferScreen& to) {
    vsf::windows::FrameDiff diff;
    vsf::windows::diff_screens(from, to, diff);
    std::printf("%-52s %5d cells in %2zu rectangles\n", what, diff.cells(), diff.count);
}

}  // namespace

int main() {
    using vsf::headless::extended;
    const vsf::windows::BufferScreen card = screen_after({});  // the run stops at the main menu
    vsf::headless::HeadlessConsole intro;
    intro.stop_at(1000);  // the intro card, during its tones
    vsf::windows::BufferScreen before;
    vsf::windows::buffer_screen(vsf::test::run_presenter(intro).state.screen, true, before);
    const vsf::windows::BufferScreen moved = screen_after({extended(77)});
    const vsf::windows::BufferScreen wrapped = screen_after({extended(75)});
    std::printf("a first paint (an unknown buffer) writes the whole screen: 2000 cells in 1\n");
    report("the main screen over the intro card", before, card);
    report("a main-menu highlight move (Right)", card, moved);
    report("a main-menu highlight move round the end (Left)", card, wrapped);
    return 0;
}
