#!/usr/bin/env bash
# CI stage: the presenter in a web browser. Installs emscripten, Chromium, Firefox ESR, the font,
# fontTools and brotli (the font subset and the precompressed copies) and the page's npm
# packages (npm ci, from web/package-lock.json), builds the site and the headless oracle, and
# runs the browser tests in headless Chromium and then in headless Firefox, then Lighthouse.
#
#   bash .ci/web.sh       (VSF_UPDATE_SCREENSHOT=1 also rewrites docs/web-page.png;
#                          VSF_BROWSERS="chromium" runs one browser only)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

. .ci/install.sh
packages=(emscripten chromium firefox-esr fonts-dejavu-core python3-fonttools python3-brotli
          cmake g++ make libgtest-dev libgmock-dev)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
ci_install "${packages[@]}"

echo "+ npm ci (web/)"
(cd web && npm ci --ignore-scripts --no-audit --no-fund)

echo "+ site (emscripten)"
emcmake cmake -S . -B build-web >/dev/null
cmake --build build-web -j"$jobs"

# The oracle (the headless console's frames) and tone_wav, from the native build of the tests.
echo "+ oracle"
[ -f build-tests/CMakeCache.txt ] || cmake -S . -B build-tests >/dev/null
cmake --build build-tests -j"$jobs" --target vsf_web_oracle tone_wav >/dev/null

for browser in ${VSF_BROWSERS:-chromium firefox}; do
    echo "+ browser tests ($browser)"
    start=$SECONDS
    VSF_BROWSER="$browser" \
    VSF_SITE="$PWD/build-web/site" \
    VSF_ORACLE="$PWD/build-tests/tests/web/vsf_web_oracle" \
    VSF_TONE_WAV="$PWD/build-tests/tone_wav" \
    VSF_SCREENSHOT_OUT="$PWD/build-web/web-page.png" \
        node --test --test-concurrency=1 --test-timeout=900000 tests/web/
    echo "+ browser tests ($browser): $((SECONDS - start)) s"
done

# Lighthouse (from web/package-lock.json) in Chromium against the built site, mobile and
# desktop, from a brotli server with cache headers: below 95 in any category fails.
echo "+ lighthouse"
start=$SECONDS
VSF_SITE="$PWD/build-web/site" node tests/web/lighthouse.mjs
echo "+ lighthouse: $((SECONDS - start)) s"
