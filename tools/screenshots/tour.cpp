#include "tools/screenshots/tour.h"

#include <array>
#include <cstddef>

#include "app/presenter.h"

namespace vsf::docs {
namespace {

using headless::extended;
using headless::key;

constexpr std::array<TourStep, 8> steps{{
    {key(keys::enter), 3000, "main menu: Enter on ABOUT CBH"},
    {key(keys::enter), 3000, "about menu: Enter on SOLV INFO"},
    {key(keys::enter), 6500, "release information: a key at the prompt"},
    {extended(keys::scan_down), 2000, "about menu: Down to CREDITS"},
    {key(keys::enter), 1500, "about menu: Enter on CREDITS"},
    {key(keys::esc), 3000, "about menu after the credits: Esc, back to the main screen"},
    {extended(keys::scan_left), 2500, "main menu: Left to QUIT TO DOS"},
    {key(keys::enter), 1500, "main menu: Enter, the sign-off"},
}};

// Longer than anything the presenter does between two keys of the tour (the credits take
// about 73 s).
constexpr uint32_t step_limit_ms = 180000;

void presenter_body() {
    presenter_main();
}

// The screen shown at a time: the last frame taken at or before it.
const headless::Frame* frame_at(const std::vector<headless::Frame>& frames, uint32_t ms) {
    const headless::Frame* shown = nullptr;
    for (const headless::Frame& f : frames) {
        if (f.at_ms > ms) break;
        shown = &f;
    }
    return shown;
}

// The frames taken in [from, to) that stay on the screen for at least min_ms.
std::vector<const headless::Frame*> standing(const std::vector<headless::Frame>& frames,
                                             uint32_t from, uint32_t to, uint32_t min_ms) {
    std::vector<const headless::Frame*> out;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
        const headless::Frame& f = frames[i];
        if (f.at_ms < from || f.at_ms >= to) continue;
        if (frames[i + 1].at_ms - f.at_ms >= min_ms) out.push_back(&f);
    }
    return out;
}

}  // namespace

std::span<const TourStep> tour_steps() {
    return steps;
}

bool record_tour(Recording& recording, std::string& error) {
    recording = {};
    std::vector<headless::ScriptedKey> sent;
    uint32_t last_key_ms = 0;
    // Each key's time depends on when the presenter is ready for it: play the tour up to it.
    for (const TourStep& step : steps) {
        headless::HeadlessConsole c;
        for (const headless::ScriptedKey& k : sent) c.add_key(k);
        const uint32_t limit = last_key_ms + step_limit_ms;
        c.stop_at(limit);
        const headless::RunResult r = headless::run_headless(c, presenter_body);
        if (r.ended) {
            error = std::string("the presenter ended before \"") + step.what + "\" (exit code " +
                    std::to_string(r.exit_code) + ")";
            return false;
        }
        // Stopped at a menu's key read that would wait, or, at the key prompt, at the limit.
        const uint32_t ready = c.now_ms() < limit ? c.now_ms() : last_key_ms;
        headless::ScriptedKey k = step.key;
        k.at_ms = ready + step.hold_ms;
        sent.push_back(k);
        recording.ready_ms.push_back(ready);
        recording.key_ms.push_back(k.at_ms);
        last_key_ms = k.at_ms;
    }

    headless::HeadlessConsole c;
    for (const headless::ScriptedKey& k : sent) c.add_key(k);
    c.stop_at(last_key_ms + step_limit_ms);
    c.record_frames(true);
    const headless::RunResult r = headless::run_headless(c, presenter_body);
    if (!r.ended) {
        error = "the presenter did not end after the last key of the tour";
        return false;
    }
    recording.exit_code = r.exit_code;
    recording.frames = c.frames();
    if (recording.frames.empty()) {
        error = "no frame was recorded";
        return false;
    }
    return true;
}

bool pick_shots(const Recording& rec, std::vector<Shot>& shots, std::string& error) {
    shots.clear();
    if (rec.key_ms.size() != steps.size() || rec.frames.empty()) {
        error = "the recording does not hold the whole tour";
        return false;
    }
    const auto& frames = rec.frames;
    const auto& key = rec.key_ms;
    const auto& ready = rec.ready_ms;
    bool ok = true;
    auto add = [&](const char* name, const char* caption, const headless::Frame* f) {
        if (f == nullptr) {
            if (ok) error = std::string("no frame found for ") + name;
            ok = false;
            return;
        }
        shots.push_back(Shot{name, caption, f->state.screen});
    };
    auto nth = [](const std::vector<const headless::Frame*>& list, std::size_t i) {
        return i < list.size() ? list[i] : nullptr;
    };

    // The card stands through the four tones, until the main menu is ready.
    add("intro", "The intro card", frame_at(frames, ready[0] / 2));
    // A menu's screen as it is when its key arrives.
    add("main", "The main screen", frame_at(frames, key[0] - 1));
    add("about", "The about screen", frame_at(frames, key[1] - 1));
    // The prompt shows for 1.3 s of each blink cycle, and is blank for 0.2 s.
    add("release-info", "The release information", nth(standing(frames, key[1], key[2], 1000), 0));
    // The credits' long stands: the motto card, each member's hold with the handle typed and the
    // role markers lit, and the headquarters card.
    const auto stands = standing(frames, key[4], ready[5], 2000);
    add("credits-motto", "The credits: the motto card", nth(stands, 0));
    add("credits-members", "The credits: the members board, a handle typed", nth(stands, 2));
    add("credits-headquarters", "The credits: the headquarters card",
        frame_at(frames, ready[5] - 1));
    add("sign-off", "The sign-off after quitting", &frames.back());
    return ok;
}

}  // namespace vsf::docs
