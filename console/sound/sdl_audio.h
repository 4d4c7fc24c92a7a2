// The few SDL2 functions the speaker uses, as a table: filled from the linked library in a
// build that links SDL2, or from the library loaded at run time when sound is first needed
// (libSDL2 with dlopen, SDL2.dll beside vsf.exe with LoadLibrary), so that a start-up pays
// nothing for SDL's tree of shared objects (X11, Wayland, PulseAudio, codecs; on Windows
// user32, gdi32, ole32, shell32, winmm...) and a machine without SDL2 runs silently, with no
// loader error.
#pragma once

#include <SDL.h>

namespace vsf::sound {

struct SdlAudio {
    SDL_bool (*SetHint)(const char*, const char*);
    int (*InitSubSystem)(Uint32);
    void (*QuitSubSystem)(Uint32);
    SDL_AudioDeviceID (*OpenAudioDevice)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*,
                                         int);
    void (*CloseAudioDevice)(SDL_AudioDeviceID);
    void (*PauseAudioDevice)(SDL_AudioDeviceID, int);
    const char* (*GetCurrentAudioDriver)();
    void (*TLSCleanup)();
};

// The table, loading the library on the first call (not thread-safe: the speaker calls it from
// one thread at a time); nullptr when SDL2 cannot be loaded. Loading it also silences the ALSA
// library's messages for good, where that library is at hand.
const SdlAudio* sdl_audio();

// Whether this machine may have anything to play on: a sound card, a sound server's socket, an
// audio configuration of ALSA's, or a driver asked for by name (SDL_AUDIODRIVER). Without any,
// SDL is not loaded at all. Always true on Windows and where SDL2 is linked.
bool audio_may_exist();

}  // namespace vsf::sound
