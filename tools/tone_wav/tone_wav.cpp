// tone_wav: renders a tone timeline of the presenter to a WAV file, through the speaker model
// rather than a device.
//
//   tone_wav intro|click|chirp|credits OUT.wav
//   tone_wav timeline FILE OUT.wav      (FILE: "at_ms hz" a line; "-" reads standard input)
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/tone_wav/tone_render.h"

namespace {

int usage() {
    std::fputs(
        "usage: tone_wav intro|click|chirp|credits OUT.wav\n"
        "       tone_wav timeline FILE OUT.wav   (FILE: one \"at_ms hz\" a line, - for stdin)\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vsf::sound;
    if (argc < 3) return usage();
    const std::string_view what = argv[1];
    std::vector<vsf::headless::ToneChange> tones;
    const char* out_path = argv[2];
    if (what == "intro" && argc == 3) {
        tones = intro_tones();
    } else if (what == "click" && argc == 3) {
        tones = click_tones();
    } else if (what == "chirp" && argc == 3) {
        tones = chirp_tones();
    } else if (what == "credits" && argc == 3) {
        tones = credits_tones();
    } else if (what == "timeline" && argc == 4) {
        out_path = argv[3];
        std::ifstream file;
        std::istream* in = &std::cin;
        if (std::string_view(argv[2]) != "-") {
            file.open(argv[2]);
            if (!file) {
                std::fprintf(stderr, "tone_wav: cannot read %s\n", argv[2]);
                return 1;
            }
            in = &file;
        }
        auto read = read_timeline(*in);
        if (!read) {
            std::fprintf(stderr, "tone_wav: %s: each line must be \"at_ms hz\"\n", argv[2]);
            return 1;
        }
        tones = std::move(*read);
    } else {
        return usage();
    }
    const std::vector<int16_t> samples = render_timeline(tones);
    if (!write_wav(out_path, samples)) {
        std::fprintf(stderr, "tone_wav: cannot write %s\n", out_path);
        return 1;
    }
    std::fprintf(stderr, "tone_wav: %zu tone changes, %.3f s, written to %s\n", tones.size(),
                 static_cast<double>(samples.size()) / sample_rate, out_path);
    return 0;
}
