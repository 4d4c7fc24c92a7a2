#!/usr/bin/env bash
# CI stage: the layers every platform shares compile warning-free for Windows with Debian's
# mingw-w64 cross compiler: the console model, the codec (console/vt/), the headless console,
# the sound's model, draw/, menu/, screens/ and app/ without the platforms' entry files. Each
# source is compiled to an object and thrown away; nothing is linked.
#
#   bash .ci/mingw.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/install.sh
ci_install g++-mingw-w64-x86-64-posix git
echo "+ mingw (shared layers)"
compiler=x86_64-w64-mingw32-g++-posix
mapfile -t sources < <(git ls-files ':(glob)console/*.cpp' ':(glob)console/vt/*.cpp' \
    ':(glob)console/headless/*.cpp' console/sound/square_wave.cpp console/sound/speaker_link.cpp \
    ':(glob)draw/*.cpp' ':(glob)menu/*.cpp' ':(glob)screens/*.cpp' ':(glob)app/*.cpp' |
    grep -v -e '^app/platform_' -e '^app/web_main.cpp$')
printf '%s\0' "${sources[@]}" |
    xargs -0 -n 1 -P "$(nproc)" "$compiler" -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror \
        -I. -c -o /dev/null
echo "${#sources[@]} sources compile for Windows"
