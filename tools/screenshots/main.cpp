// vsf_screenshots: plays the presenter's guided tour on the headless console and writes the
// docs made from it into a folder: an SVG of each screen and an asciicast v2 recording of the
// whole presentation.
//
//   vsf_screenshots OUT_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/screenshots/render.h"
#include "tools/screenshots/tour.h"

namespace {

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "vsf_screenshots: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vsf_screenshots OUT_DIR\n", stderr);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "vsf_screenshots: cannot create %s: %s\n", dir.c_str(),
                     ec.message().c_str());
        return 1;
    }

    vsf::docs::Recording recording;
    std::string error;
    std::vector<vsf::docs::Shot> shots;
    if (!vsf::docs::record_tour(recording, error) ||
        !vsf::docs::pick_shots(recording, shots, error)) {
        std::fprintf(stderr, "vsf_screenshots: %s\n", error.c_str());
        return 1;
    }
    bool ok = true;
    for (const vsf::docs::Shot& shot : shots) {
        const std::string title = std::string("VSF v2.0: ") + shot.caption;
        ok = write_file(dir / (std::string(shot.name) + ".svg"),
                        vsf::docs::screen_svg(shot.screen, title)) &&
             ok;
    }
    ok = write_file(dir / "presentation.cast",
                    vsf::docs::asciicast(recording.frames, "VSF v2.0: the whole presentation")) &&
         ok;
    return ok ? 0 : 1;
}
