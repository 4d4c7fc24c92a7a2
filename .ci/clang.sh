#!/usr/bin/env bash
# CI: the whole tree and its tests built with clang, warnings as errors, and the suite run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
echo "+ clang build"
CC=clang CXX=clang++ cmake -S . -B build-clang -DVSF_WERROR=ON >/dev/null
cmake --build build-clang -j"$jobs" >/dev/null
ctest --test-dir build-clang --output-on-failure -j"$jobs"
