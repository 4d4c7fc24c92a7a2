// Where SDL2 is looked for when it is loaded at run time, system by system: first the names the
// loader's own search finds (the user's DYLD_LIBRARY_PATH or LD_LIBRARY_PATH included), then the
// places a package manager puts it outside that search. And the sound devices by which a BSD
// says it has something to play on.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vsf::sound {

enum class SdlSystem { linux_like, macos, bsd };

inline constexpr SdlSystem this_sdl_system =
#if defined(__APPLE__)
    SdlSystem::macos;
#elif defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__) || defined(__DragonFly__)
    SdlSystem::bsd;
#else
    SdlSystem::linux_like;
#endif

// As the package installs it (Debian's libsdl2-2.0-0).
inline constexpr const char* sdl_linux_places[] = {"libSDL2-2.0.so.0"};
// Homebrew's prefix on Apple silicon is outside dlopen's fallback path, which has only
// /usr/local/lib (Homebrew's prefix on Intel) and /usr/lib.
inline constexpr const char* sdl_macos_places[] = {
    "libSDL2-2.0.0.dylib",
    "/opt/homebrew/lib/libSDL2-2.0.0.dylib",
    "/usr/local/lib/libSDL2-2.0.0.dylib",
};
// pkg (FreeBSD) and pkg_add (OpenBSD) put it under /usr/local/lib, pkgin (NetBSD) under
// /usr/pkg/lib; OpenBSD has only versioned files, which its loader finds for libSDL2.so.
inline constexpr const char* sdl_bsd_places[] = {
    "libSDL2-2.0.so.0",
    "libSDL2-2.0.so",
    "libSDL2.so",
    "/usr/local/lib/libSDL2-2.0.so",
    "/usr/local/lib/libSDL2.so",
    "/usr/pkg/lib/libSDL2-2.0.so",
    "/usr/pkg/lib/libSDL2.so",
};

constexpr bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}
static_assert([] {
    for (const char* place : sdl_macos_places) {
        if (!ends_with(place, "/libSDL2-2.0.0.dylib") &&
            std::string_view(place) != "libSDL2-2.0.0.dylib") {
            return false;
        }
    }
    return true;
}());
static_assert([] {
    for (const char* place : sdl_bsd_places) {
        if (!ends_with(place, ".so") && !ends_with(place, ".so.0")) return false;
    }
    return true;
}());

constexpr std::span<const char* const> sdl_places(SdlSystem system) {
    switch (system) {
        case SdlSystem::macos:
            return sdl_macos_places;
        case SdlSystem::bsd:
            return sdl_bsd_places;
        case SdlSystem::linux_like:
            break;
    }
    return sdl_linux_places;
}

// The first of places that open() opens, or nullptr.
template <typename Open>
void* open_first(std::span<const char* const> places, Open open) {
    for (const char* place : places) {
        if (void* library = open(place)) return library;
    }
    return nullptr;
}

// Sound devices of the BSDs' own drivers: FreeBSD's OSS (/dev/dsp, looked at on every system),
// NetBSD's and OpenBSD's audio(4). On macOS Core Audio is always there.
inline constexpr const char* bsd_audio_devices[] = {"/dev/audio", "/dev/audio0", "/dev/sound"};

}  // namespace vsf::sound
