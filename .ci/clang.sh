#!/usr/bin/env bash
# CI: the whole tree and its tests built with clang, warnings as errors, and the suite run with
# no locale.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
echo "+ clang build"
CC=clang CXX=clang++ cmake -S . -B build-clang -DVSF_WERROR=ON >/dev/null
cmake --build build-clang -j"$jobs" >/dev/null
# With no locale in the environment, as in a container: this run is the whole suite's run
# without one (the real-terminal tests' own no-locale run then ends at once, having nothing to add).
env -u LANG -u LC_ALL -u LC_CTYPE -u LANGUAGE \
    ctest --test-dir build-clang --output-on-failure -j"$jobs"
