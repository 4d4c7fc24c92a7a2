# Configures the project with packages hidden and checks what the configure run says.
#   missing_test_packages: a test build without GoogleTest, Google Benchmark and every pkg-config
#     module stops with one error that names exactly those packages and the command for them
#     (groff is there: this test runs in a test build, which has it);
#   no_sdl2: a build without SDL2 succeeds, and the notice that it is silent is its last word
#     before CMake's own closing lines.
#   sound_off: with SDL2 installed and findable, -DVSF_SOUND=OFF and hiding SDL2's CMake package
#     each build the silent speaker, and say so.
#   cmake -DCASE=<case> -DSOURCE=<top> -DWORK=<scratch> -DGENERATOR=<g> -DCXX=<c++> -P check_configure.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
set(ENV{PKG_CONFIG_LIBDIR} "${WORK}/no-pkg-config-modules")
set(configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX})

if(CASE STREQUAL "missing_test_packages")
    execute_process(COMMAND ${configure} -DBUILD_TESTING=ON
            -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(REGEX MATCHALL "CMake Error" errors "${out}")
    list(LENGTH errors error_count)
    set(command "sudo apt-get install -y --no-install-recommends "
                "libvterm-dev libncurses-dev libsdl2-dev libasound2-dev libgtest-dev libbenchmark-dev\n")
    string(CONCAT command ${command})
    string(FIND "${out}" "${command}" at)
    if(rc EQUAL 0 OR NOT error_count EQUAL 1 OR at EQUAL -1)
        message(FATAL_ERROR "expected one error naming the missing packages and\n  ${command}"
            "got exit ${rc} and:\n${out}")
    endif()
elseif(CASE STREQUAL "no_sdl2")
    execute_process(COMMAND ${configure} -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    # What comes before CMake's "-- Configuring done", blank lines left out.
    string(FIND "${out}" "-- Configuring done" done_at)
    string(SUBSTRING "${out}" 0 ${done_at} before)
    string(REGEX REPLACE "\n+" "\n" before "${before}")
    string(REGEX REPLACE "\n$" "" before "${before}")
    string(REGEX MATCH "[^\n]*\n[^\n]*\n[^\n]*\n[^\n]*$" last "${before}")
    if(NOT rc EQUAL 0 OR done_at EQUAL -1
       OR NOT last MATCHES "^\\*\\*\\* No sound: SDL2 was not found, so this vsf is silent\\. \\*\\*\\*\n"
       OR NOT last MATCHES "libsdl2-dev\nthen configure again\\.$")
        message(FATAL_ERROR "a build without SDL2 does not end with the notice; exit ${rc}:\n${out}")
    endif()
elseif(CASE STREQUAL "sound_off")
    unset(ENV{PKG_CONFIG_LIBDIR})
    # option      what the configure run says
    set(rows
        -DVSF_SOUND=OFF                     "No sound: configured with -DVSF_SOUND=OFF"
        -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON "No sound: SDL2 was not found")
    while(rows)
        list(POP_FRONT rows option said)
        file(REMOVE_RECURSE "${WORK}")
        execute_process(COMMAND ${configure} -DBUILD_TESTING=OFF ${option}
            RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
        # The speaker's sources as the generated build rules name them.
        file(GLOB_RECURSE rules "${WORK}/*.make" "${WORK}/*.ninja")
        set(sources "")
        foreach(rule IN LISTS rules)
            file(STRINGS "${rule}" lines REGEX "speaker_(sdl|silent)\\.cpp")
            string(APPEND sources "${lines}")
        endforeach()
        string(FIND "${out}" "${said}" said_at)
        if(NOT rc EQUAL 0 OR said_at EQUAL -1 OR NOT sources MATCHES "speaker_silent"
           OR sources MATCHES "speaker_sdl")
            message(FATAL_ERROR "${option} does not build the silent speaker; exit ${rc}:\n${out}")
        endif()
    endwhile()
else()
    message(FATAL_ERROR "unknown CASE '${CASE}'")
endif()
file(REMOVE_RECURSE "${WORK}")
