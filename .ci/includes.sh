#!/usr/bin/env bash
# CI: every file includes the standard headers it uses (tools/check_includes/check_includes.py,
# over Debian's include-what-you-use), so that the next compiler release, whose library headers
# bring in fewer of each other, still builds the tree. First the check on its example, where it
# must name exactly the headers left out; then the tree, where it must name none.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/install.sh
ci_install iwyu python3 cmake
echo "+ includes"
jobs=$(nproc)
check=tools/check_includes/check_includes.py
example=$PWD/tools/check_includes/example

commands=$(mktemp -d)
trap 'rm -rf "$commands"' EXIT
printf '[{"directory": "%s", "file": "%s/largest.cpp", "command": "c++ -std=c++20 -I%s -c %s/largest.cpp -o /dev/null"}]\n' \
    "$commands" "$example" "$example" "$example" >"$commands/compile_commands.json"
rc=0; found=$(python3 "$check" "$commands" "$example" 1 2>/dev/null) || rc=$?
expected="largest.cpp: include <algorithm> (for max)
largest.cpp: include <cstdint> (for int64_t)
sizes.h: include <string_view> (for string_view)"
if [ "$rc" != 1 ] || [ "$found" != "$expected" ]; then
    printf 'includes: the check on its example exited %s and said:\n%s\n' "$rc" "$found" >&2
    exit 1
fi

# The whole tree as the test build compiles it: the compile commands alone, nothing is built.
cmake -S . -B build-includes -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
timeout 900 python3 "$check" build-includes . "$jobs"
