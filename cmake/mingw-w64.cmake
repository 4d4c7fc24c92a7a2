# Cross-building for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix, the
# variant with POSIX threads, which std::thread needs), the tests run under Wine:
#
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake && cmake --build build-windows
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(vsf_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${vsf_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${vsf_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${vsf_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${vsf_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian's wine64 is not on the path; ctest and custom commands run .exe files through it.
find_program(VSF_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(VSF_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VSF_WINE64})
endif()
# pkg-config looks only at the cross root, never at the build machine's own libraries.
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
