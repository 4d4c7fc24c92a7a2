#!/usr/bin/env bash
# SDL2 for the Windows build, from Debian's own source package of the version Debian 12 ships,
# cross-built with mingw-w64 as a static library with its audio only, and installed into
# BUILD/sdl2, where the Windows build finds it. Run once; a second run finds it there and does
# nothing.
#
#   bash cmake/windows/sdl2.sh BUILD [JOBS]
#
# JOBS: the build's parallel jobs; else CMAKE_BUILD_PARALLEL_LEVEL, else one per core.
#
# The source comes from the machine's own Debian 12 archive, as its apt knows it (apt-get
# indextargets): its deb-src entries for bookworm's main, or where it has none, a deb-src entry
# beside each of its deb ones, as apt's own tools write when source packages are enabled. They
# go into a sources list of this script's own, with its own package lists under
# BUILD/sdl2-debian/, so the machine's apt configuration is left alone. Needs dpkg-dev
# (dpkg-source) and the cross compiler.
set -euo pipefail
version=2.26.5+dfsg-1
suite=bookworm
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(mkdir -p "$1" && cd "$1" && pwd)
jobs=${2:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
prefix=$build/sdl2
if [ -f "$prefix/lib/cmake/SDL2/SDL2Config.cmake" ] && [ -f "$prefix/.version" ] &&
    [ "$(cat "$prefix/.version")" = "$version" ]; then
    echo "SDL2 $version for Windows: $prefix"
    exit 0
fi
work=$build/sdl2-debian
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
entries=$(apt-get indextargets --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' |
    awk -v suite="$suite" '$3 == suite && $4 == "main"' | sort -u)
sources=$(awk '$1 == "deb-src"' <<<"$entries")
if [ -z "$sources" ]; then
    sources=$(awk '$1 == "deb" { print "deb-src", $2, $3, $4 }' <<<"$entries")
fi
if [ -z "$sources" ]; then
    echo "sdl2.sh: this machine's apt has no Debian 12 archive ($suite main) to take the" \
        "source of libsdl2 $version from" >&2
    exit 1
fi
echo "$sources" >"$work/sources.list"
apt=(apt-get -qq -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User=root)
source_dir=$work/libsdl2-${version%-*}
if [ ! -d "$source_dir" ]; then
    "${apt[@]}" update
    (cd "$work" && "${apt[@]}" source "libsdl2=$version")
fi
# The audio subsystem, with what it needs: events, threads, and the video core, whose Windows
# glue SDL's function table always refers to. The rest is left out, so that the .exe stays
# small. WASAPI, DirectSound, winmm, disk and dummy drivers.
cmake -S "$source_dir" -B "$work/build" --toolchain "$here/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
    -DSDL_VIDEO=ON -DSDL_RENDER=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF \
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF >"$work/configure.log"
cmake --build "$work/build" -j"$jobs" >"$work/build.log"
cmake --install "$work/build" >/dev/null
echo "$version" >"$prefix/.version"
echo "SDL2 $version for Windows: $prefix"
