# Sound: the speaker model in vsf_core, played through SDL2's audio subsystem when SDL2 is
# found, else a silent speaker with the same interface.
target_sources(vsf_core PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/console/square_wave.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/console/speaker_link.cpp
)

set(VSF_SOUND_SDL OFF)
find_package(SDL2 CONFIG QUIET)
if(TARGET SDL2::SDL2)
    set(VSF_SOUND_SDL ON)
    set(vsf_sdl2_target SDL2::SDL2)
    set(vsf_sdl2_version ${SDL2_VERSION})
else()
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
        pkg_check_modules(VSF_SDL2 QUIET IMPORTED_TARGET sdl2)
        if(VSF_SDL2_FOUND)
            set(VSF_SOUND_SDL ON)
            set(vsf_sdl2_target PkgConfig::VSF_SDL2)
            set(vsf_sdl2_version ${VSF_SDL2_VERSION})
        endif()
    endif()
endif()

if(VSF_SOUND_SDL)
    target_sources(vsf_core PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/console/speaker_sdl.cpp)
    find_package(Threads REQUIRED)
    target_link_libraries(vsf_core PRIVATE ${vsf_sdl2_target} Threads::Threads)
    message(STATUS "Sound: SDL2 ${vsf_sdl2_version} found; the speaker plays through the sound card")
    # With the ALSA library at hand, its error messages (a missing card, an underrun after a
    # suspend) are switched off for good, not only while the device opens.
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
        pkg_check_modules(VSF_ALSA QUIET IMPORTED_TARGET alsa)
    endif()
    if(VSF_ALSA_FOUND)
        target_compile_definitions(vsf_core PRIVATE VSF_SOUND_ALSA=1)
        target_link_libraries(vsf_core PRIVATE PkgConfig::VSF_ALSA)
        message(STATUS "Sound: ALSA ${VSF_ALSA_VERSION} found; its messages are kept off the screen")
    endif()
else()
    target_sources(vsf_core PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/console/speaker_silent.cpp)
    message(STATUS "Sound: SDL2 not found; the speaker is silent")
endif()

# Renders tone timelines (the intro, the click, the chirp, a credits run) to WAV files.
add_library(vsf_tone_render STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tools/tone_wav/tone_render.cpp)
target_link_libraries(vsf_tone_render PUBLIC vsf_core)
add_executable(tone_wav ${CMAKE_CURRENT_SOURCE_DIR}/tools/tone_wav/tone_wav.cpp)
target_link_libraries(tone_wav PRIVATE vsf_tone_render)
