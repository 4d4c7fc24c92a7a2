#include "console/sound/sdl_audio.h"

#if VSF_SOUND_DLOPEN
#include <cstdlib>
#include <span>
#include <string>

#include "console/sound/platform.h"
#include "console/sound/sdl_places.h"
#elif VSF_SOUND_ALSA
#include <alsa/asoundlib.h>
#endif

namespace vsf::sound {
namespace {

#if (VSF_SOUND_DLOPEN && !defined(_WIN32)) || VSF_SOUND_ALSA
// The ALSA library reports on standard error, also long after the device has opened (an underrun
// recovered after a suspend); SDL uses the same library, so this handler silences it there too.
// (Windows has no ALSA.)
#define VSF_SOUND_QUIET_ALSA 1
void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}
#endif

#if VSF_SOUND_DLOPEN

using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);

template <typename F>
bool take(void* library, const char* name, F& slot) {
    slot = reinterpret_cast<F>(platform::library_symbol(library, name));
    return slot != nullptr;
}

bool load(SdlAudio& t) {
    // The library's run-time names and places on this system (sdl_places.h); a build may name
    // one of its own.
#ifdef VSF_SDL_LIBRARY
    static constexpr const char* places[] = {VSF_SDL_LIBRARY};
#else
    const std::span<const char* const> places = sdl_places(this_sdl_system);
#endif
    void* sdl = open_first(places, platform::open_library);
    if (sdl == nullptr) return false;
    if (!take(sdl, "SDL_SetHint", t.SetHint) || !take(sdl, "SDL_InitSubSystem", t.InitSubSystem) ||
        !take(sdl, "SDL_QuitSubSystem", t.QuitSubSystem) ||
        !take(sdl, "SDL_OpenAudioDevice", t.OpenAudioDevice) ||
        !take(sdl, "SDL_CloseAudioDevice", t.CloseAudioDevice) ||
        !take(sdl, "SDL_PauseAudioDevice", t.PauseAudioDevice) ||
        !take(sdl, "SDL_GetCurrentAudioDriver", t.GetCurrentAudioDriver) ||
        !take(sdl, "SDL_TLSCleanup", t.TLSCleanup)) {
        platform::close_library(sdl);
        return false;
    }
#if VSF_SOUND_QUIET_ALSA
    // SDL brings the ALSA library along (or loads it later with its ALSA driver): the handler
    // goes in before any device is opened. The library stays loaded for the handler's sake.
    if (void* alsa = platform::open_library("libasound.so.2")) {
        int (*set_handler)(AlsaHandler) = nullptr;
        if (take(alsa, "snd_lib_error_set_handler", set_handler)) set_handler(ignore_alsa_message);
    }
#endif
    return true;
}

#ifndef _WIN32
bool exists(const std::string& path) {
    return platform::path_exists(path.c_str());
}
#endif

#else

bool load(SdlAudio& t) {
    t = {SDL_SetHint,          SDL_InitSubSystem,    SDL_QuitSubSystem,         SDL_OpenAudioDevice,
         SDL_CloseAudioDevice, SDL_PauseAudioDevice, SDL_GetCurrentAudioDriver, SDL_TLSCleanup};
#if VSF_SOUND_ALSA
    snd_lib_error_set_handler(ignore_alsa_message);
#endif
    return true;
}

#endif

}  // namespace

const SdlAudio* sdl_audio() {
    static SdlAudio table{};
    static const bool loaded = load(table);
    return loaded ? &table : nullptr;
}

bool audio_may_exist() {
#if VSF_SOUND_DLOPEN && !defined(_WIN32)
    // The drivers SDL tries, by what each needs: ALSA a card or a configuration of its own (which
    // may point anywhere), PulseAudio and PipeWire a server's socket or address (the user's or
    // the system-wide one), OSS its device; any named driver (JACK, dummy and disk included) is
    // tried as asked.
    if (std::getenv("SDL_AUDIODRIVER") != nullptr || std::getenv("PULSE_SERVER") != nullptr ||
        std::getenv("PIPEWIRE_REMOTE") != nullptr || std::getenv("ALSA_CONFIG_PATH") != nullptr) {
        return true;
    }
    if constexpr (this_sdl_system == SdlSystem::macos) return true;  // Core Audio
    if (exists("/dev/snd") || exists("/dev/dsp") || exists("/etc/asound.conf") ||
        exists("/run/pulse/native")) {
        return true;
    }
    if constexpr (this_sdl_system == SdlSystem::bsd) {
        for (const char* device : bsd_audio_devices) {
            if (exists(device)) return true;
        }
    }
    if (const char* home = std::getenv("HOME");
        home != nullptr && exists(home + std::string("/.asoundrc"))) {
        return true;
    }
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr) {
        const std::string dir = run;
        if (exists(dir + "/pulse/native") || exists(dir + "/pipewire-0")) return true;
    }
    return false;
#else
    // Windows runs its audio service on every machine, and SDL's WASAPI driver learns from it
    // whether there is an output: nothing to look for first.
    return true;
#endif
}

}  // namespace vsf::sound
