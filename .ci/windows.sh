#!/usr/bin/env bash
# CI stage: the presenter on Windows' own console. Installs Debian's mingw-w64 cross compiler
# and Wine, cross-builds SDL2 from Debian's source package (once; kept in build-windows/sdl2),
# builds vsf.exe, WALKTHRU.COM and the release zip, and runs the tests under Wine: the real
# vsf.exe on a pseudo-terminal, its screen buffer read back and compared with the headless
# console's frames.
#
#   bash .ci/windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
start=$(date +%s)

. .ci/install.sh
ci_install g++-mingw-w64-x86-64-posix wine64 dpkg-dev cmake make g++ pkg-config libgtest-dev \
    libsdl2-dev libvterm-dev libbenchmark-dev groff-base python3 unzip

echo "+ SDL2 for Windows (Debian's libsdl2 source package)"
# The machine keeps the library it built, as it keeps the fresh roots' downloads: a later run
# starts from that copy, which sdl2.sh takes only when it is of the version pinned there.
# VSF_SDL_CACHE names the folder; empty, the library is built anew in every clone.
sdl_cache=${VSF_SDL_CACHE-/var/cache/vsf-ci/sdl2-mingw}
if [ -n "$sdl_cache" ] && [ -f "$sdl_cache/.version" ] && [ ! -e build-windows/sdl2 ]; then
    mkdir -p build-windows
    cp -a "$sdl_cache" build-windows/sdl2
fi
bash cmake/windows/sdl2.sh build-windows "$jobs"
if [ -n "$sdl_cache" ] && [ "$(id -u)" = 0 ] &&
    ! cmp -s build-windows/sdl2/.version "$sdl_cache/.version" 2>/dev/null; then
    rm -rf "$sdl_cache"
    mkdir -p "$(dirname "$sdl_cache")"
    cp -a build-windows/sdl2 "$sdl_cache"
fi

echo "+ vsf.exe"
cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake >/dev/null
cmake --build build-windows -j"$jobs" >/dev/null
zip=$(ls build-windows/vsf-*-windows-x64.zip)
unzip -l "$zip"
# The release's files: two programs that need nothing but Windows' own libraries.
for exe in vsf.exe WALKTHRU.COM; do
    if x86_64-w64-mingw32-objdump -p "build-windows/$exe" | grep 'DLL Name' |
        grep -v -i -E 'KERNEL32|msvcrt|ADVAPI32|GDI32|IMM32|ole32|OLEAUT32|SHELL32|USER32|VERSION|WINMM|SETUPAPI'; then
        echo "$exe needs a library that Windows does not have" >&2
        exit 1
    fi
done

echo "+ tests under Wine"
cmake -S . -B build-tests -DVSF_WINDOWS_BUILD="$PWD/build-windows" >/dev/null
cmake --build build-tests -j"$jobs" --target windows_unit_tests wine_console_tests >/dev/null
ctest --test-dir build-tests --output-on-failure -j"$jobs" -L windows
echo "windows stage: $(( $(date +%s) - start )) s"
