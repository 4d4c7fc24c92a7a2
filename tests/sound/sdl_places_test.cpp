// Where each system's loader is asked for SDL2, and in which order.
#include "console/sound/sdl_places.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vsf::sound {
namespace {

// Runs the search with an opener that loads nothing: it notes each place it is asked for and
// succeeds only on the one equal to present. The result is the search order up to the first
// success, or the whole list when present is empty.
std::vector<std::string> tried_until(SdlSystem system, const std::string& present) {
    std::vector<std::string> tried;
    // Only its address matters, as a non-null result; the value is never read.
    static int handle;
    void* opened = open_first(sdl_places(system), [&](const char* place) -> void* {
        tried.emplace_back(place);
        return place == present ? &handle : nullptr;
    });
    // Also catches a present that is never asked for, since nothing would then open.
    EXPECT_EQ(opened != nullptr, !present.empty());
    return tried;
}

TEST(SdlPlaces, EachSystemAsksItsLoaderThenItsPackagePlaces) {
    using V = std::vector<std::string>;
    struct Case {
        SdlSystem system;
        std::string present;  // the one place that opens ("": none)
        V tried;
    };
    // In the first bsd case four places fail and the fifth opens, so the two under /usr/pkg must
    // not be asked.
    const Case cases[] = {
        {SdlSystem::linux_like, "libSDL2-2.0.so.0", {"libSDL2-2.0.so.0"}},
        {SdlSystem::linux_like, "", {"libSDL2-2.0.so.0"}},
        // An Intel Mac's Homebrew is on the loader's fallback path: the plain name finds it.
        {SdlSystem::macos, "libSDL2-2.0.0.dylib", {"libSDL2-2.0.0.dylib"}},
        {SdlSystem::macos,
         "/usr/local/lib/libSDL2-2.0.0.dylib",
         {"libSDL2-2.0.0.dylib", "/opt/homebrew/lib/libSDL2-2.0.0.dylib",
          "/usr/local/lib/libSDL2-2.0.0.dylib"}},
        {SdlSystem::macos,
         "",
         {"libSDL2-2.0.0.dylib", "/opt/homebrew/lib/libSDL2-2.0.0.dylib",
          "/usr/local/lib/libSDL2-2.0.0.dylib"}},
        {SdlSystem::bsd,
         "/usr/local/lib/libSDL2.so",
         {"libSDL2-2.0.so.0", "libSDL2-2.0.so", "libSDL2.so", "/usr/local/lib/libSDL2-2.0.so",
          "/usr/local/lib/libSDL2.so"}},
        {SdlSystem::bsd,
         "",
         {"libSDL2-2.0.so.0", "libSDL2-2.0.so", "libSDL2.so", "/usr/local/lib/libSDL2-2.0.so",
          "/usr/local/lib/libSDL2.so", "/usr/pkg/lib/libSDL2-2.0.so", "/usr/pkg/lib/libSDL2.so"}},
    };
    for (const Case& c : cases) {
        // Comparing whole vectors checks order and count, so one extra attempt after a success
        // fails too.
        EXPECT_EQ(tried_until(c.system, c.present), c.tried)
            << static_cast<int>(c.system) << " with " << c.present;
    }
}

}  // namespace
}  // namespace vsf::sound
