#!/usr/bin/env bash
# CI: every include follows the layers (README: Source tree).
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/install.sh
ci_install python3
echo "+ layers"
python3 tools/check_layers/check_layers.py .
