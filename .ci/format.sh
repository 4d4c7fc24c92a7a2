#!/usr/bin/env bash
# CI: every C++ source is formatted as the repository's .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/install.sh
ci_install clang-format git
echo "+ format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
