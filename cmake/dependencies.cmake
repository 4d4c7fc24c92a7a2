# The packages a build needs beyond the compiler and CMake.
#
# A build of the tests checks every package the suites use before anything else looks for one,
# and stops with one message that names all that are missing and the command that installs
# them, instead of the first pkg-config trace. The tests need all of them, sound included: a
# suite that skips for want of a package proves nothing. With -DBUILD_TESTING=OFF none is needed.
#
# A build without SDL2 makes a silent presenter. That is said last, where it does not scroll
# away under the rest of the configure output.

# The browser build needs none of them: its tests drive the built site from .ci/web.sh.
if(EMSCRIPTEN)
    return()
endif()

# CTest's own switch, declared here because the check runs before CTest is included.
option(BUILD_TESTING "Build the tests" ON)

# Debian's package names; the README's Dependencies section has those of other systems.
function(vsf_check_test_packages)
    set(missing "")
    find_program(VSF_PKG_CONFIG pkg-config)
    if(NOT VSF_PKG_CONFIG)
        list(APPEND missing pkg-config)
    endif()
    find_package(PkgConfig QUIET)

    # package       pkg-config module   header looked for when pkg-config itself is missing
    set(modules
        libvterm-dev    vterm       vterm.h
        libncurses-dev  ncursesw    ncurses.h
        libsdl2-dev     sdl2        SDL2/SDL.h
        libasound2-dev  alsa        alsa/asoundlib.h)
    while(modules)
        list(POP_FRONT modules package module header)
        if(PKG_CONFIG_FOUND)
            pkg_check_modules(vsf_probe_${module} QUIET ${module})
            set(found ${vsf_probe_${module}_FOUND})
        else()
            find_path(VSF_HEADER_${module} ${header})
            set(found ${VSF_HEADER_${module}})
        endif()
        if(NOT found)
            list(APPEND missing ${package})
        endif()
    endwhile()

    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
        list(APPEND missing libgtest-dev)
    endif()
    # The benchmarks in bench/ are built with the tests; the README's figures come from them.
    find_package(benchmark QUIET)
    if(NOT benchmark_FOUND)
        list(APPEND missing libbenchmark-dev)
    endif()
    # The install check reads the manual page with groff for warnings.
    find_program(VSF_GROFF groff)
    if(NOT VSF_GROFF)
        list(APPEND missing groff-base)
    endif()
    # The include check of the layers and the golden screens' layout check are Python scripts.
    find_package(Python3 COMPONENTS Interpreter QUIET)
    if(NOT Python3_Interpreter_FOUND)
        list(APPEND missing python3)
    endif()
    # The terminfo entries of other terminals than xterm's (Emacs' eterm-color among them).
    find_file(VSF_ETERM_ENTRY eterm-color PATHS /usr/share/terminfo/e /lib/terminfo/e
              /etc/terminfo/e NO_DEFAULT_PATH)
    if(NOT VSF_ETERM_ENTRY)
        list(APPEND missing ncurses-term)
    endif()

    if(missing)
        list(JOIN missing " " names)
        message(FATAL_ERROR
            "The tests need packages that are not installed: ${names}\n"
            "Install them and configure again:\n"
            "    sudo apt-get install -y --no-install-recommends ${names}\n"
            "(The README's Dependencies section names them for other systems. To build only the "
            "presenter, configure with -DBUILD_TESTING=OFF.)")
    endif()
endfunction()

# Called once the whole project has been read, so that it is the configure run's last word.
function(vsf_sound_notice)
    if(NOT VSF_SOUND)
        message(NOTICE "\n*** No sound: configured with -DVSF_SOUND=OFF, so this vsf is silent. ***\n")
    elseif(NOT VSF_SOUND_SDL)
        message(NOTICE
            "\n"
            "*** No sound: SDL2 was not found, so this vsf is silent. ***\n"
            "The intro's tones, the key clicks and the credits' chirps come with libsdl2-dev:\n"
            "    sudo apt-get install -y --no-install-recommends libsdl2-dev\n"
            "then configure again.\n")
    endif()
endfunction()

if(BUILD_TESTING AND NOT WIN32)
    vsf_check_test_packages()
endif()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vsf_sound_notice)
