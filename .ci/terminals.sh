#!/usr/bin/env bash
# CI: the desktop terminals beside xterm, each under Xvfb with its own configuration, compared
# cell by cell with the headless console's frames (tests/xterm/). The README's test command
# installs only xterm; this stage adds VTE (xfce4-terminal), Konsole, kitty, alacritty,
# rxvt-unicode, st (stterm) and Emacs (emacs-nox, its ansi-term in xterm), with Mesa's software
# OpenGL for kitty and alacritty, and runs their tests one at a time (about 3 minutes on 2
# cores, Emacs' tour 9 s of it): their tours run on the real clock.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(xvfb imagemagick fonts-dejavu-core xfce4-terminal konsole kitty alacritty rxvt-unicode
          stterm emacs-nox libgl1-mesa-dri)
if [ "$(id -u)" = 0 ]; then
    missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            -o DPkg::Lock::Timeout=900 "${missing[@]}"
    fi
fi
echo "+ desktop terminals"
cmake --build build-tests -j"$(nproc)" --target xterm_tests >/dev/null
# A skip here would prove nothing: every emulator must be there.
out=$(build-tests/tests/xterm/xterm_tests --gtest_filter='Terminals/Desktop.*:St.*:EmacsTerm.*' 2>&1) || {
    echo "$out"
    exit 1
}
echo "$out" | grep -E '^\[ +(OK|PASSED|SKIPPED|FAILED) ' || true
if echo "$out" | grep -q '^\[  SKIPPED'; then
    echo "a desktop terminal's tests were skipped" >&2
    exit 1
fi
