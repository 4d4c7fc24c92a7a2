#!/usr/bin/env bash
# CI: the README's Quick start on a machine with nothing prepared.
#   fresh-root.sh SUITE [run-only]     SUITE: bookworm (Debian 12) or trixie (Debian 13)
# A minimal root of that release (apt, sudo and ca-certificates only: no tzdata, no locale
# variable in the environment, as in a container) gets a clone of this commit, and the
# README's two Quick start commands run there exactly as written:
#   - the run command, as a user with sudo, on an 80x25 pseudo-terminal: it must reach the main
#     screen, quit on a typed Esc with exit status 1, and leave a vsf linked with SDL2; then
#     once more, to show that running it again is harmless;
#   - a test build configured before the test packages are there: it must stop with the one
#     message that names exactly the missing ones;
#   - the test command, as root: every test passes and none is skipped;
#   - the Debian package built there as the README's Installing section says, installed, and
#     checked by lintian with no error and no warning.
# Needs root (chroot, bind mounts), mmdebstrap, python3 and git. VSF_APT_CACHE names a host
# folder kept as the roots' download cache of .deb files, shared by both releases (apt checks
# each against the fresh index, so it only saves downloads); empty to download everything.
set -euo pipefail
cd "$(dirname "$0")/.."
suite=${1:?"usage: fresh-root.sh bookworm|trixie [run-only]"}
# run-only: the test command is left out (its whole suite is the other root's and the host's).
scope=${2:-all}
case $suite in
    bookworm) release="Debian 12" ;;
    trixie) release="Debian 13" ;;
    *) echo "fresh root: no such release here: $suite" >&2; exit 2 ;;
esac
source .ci/quickstart.sh
run_command=$(quickstart_command 1)
test_command=$(quickstart_command 2)
started=$(date +%s)
step() { echo "+ fresh root, $release: $* ($(($(date +%s) - started)) s)"; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/vsf-fresh-root.XXXXXX")
root=$work/root
mounts=(proc dev dev/pts sys)
apt_cache=${VSF_APT_CACHE-/var/cache/vsf-ci/apt-archives}

cleanup() {
    local status=$?
    set +e
    # Whatever the run left behind (an X server, a stuck test) holds the mounts: end it first.
    for proc in /proc/[0-9]*; do
        [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -KILL "${proc#/proc/}" 2>/dev/null
    done
    local m
    for m in var/cache/apt/archives sys dev/pts dev proc; do
        mountpoint -q "$root/$m" 2>/dev/null && { umount "$root/$m" || umount -l "$root/$m"; }
    done
    # Never delete through a mount that is still there.
    if grep -q " $root/" /proc/self/mountinfo; then
        echo "fresh root: mounts left under $root; not removing it" >&2
    else
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The same Debian mirror and keyring as this machine's apt, when it has deb822 sources, with
# the release's suites in place of this machine's (Debian 12's debian-archive-keyring has
# Debian 13's keys too).
sources=()
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    host_suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    sed "s/\b$host_suite\b/$suite/g" /etc/apt/sources.list.d/debian.sources >"$work/debian.sources"
    sources=("$work/debian.sources")
fi
step "making a $release root"
mmdebstrap --variant=apt --include=sudo,ca-certificates --quiet "$suite" "$root" "${sources[@]}"
# The Quick start must not stop to ask, which tzdata's configuration would do: it is not there
# beforehand, and comes in with the build's packages.
if chroot "$root" dpkg-query -W -f='${Status}' tzdata 2>/dev/null | grep -q "install ok"; then
    echo "fresh root: tzdata is installed before the Quick start" >&2
    exit 1
fi

# A user with sudo, as on a fresh machine's first account.
echo "vsf:x:1000:1000:VSF user:/home/vsf:/bin/bash" >>"$root/etc/passwd"
echo "vsf:x:1000:" >>"$root/etc/group"
echo "vsf:*:20000:0:99999:7:::" >>"$root/etc/shadow"
sed -i 's/^sudo:x:\([0-9]*\):$/sudo:x:\1:vsf/' "$root/etc/group"
echo "vsf ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/vsf"
chmod 0440 "$root/etc/sudoers.d/vsf"
printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" >"$root/etc/hosts"

# A clone of this commit, in the user's home.
commit=$(git rev-parse HEAD)
git clone --quiet --no-hardlinks --no-checkout . "$root/home/vsf/vsf"
git -C "$root/home/vsf/vsf" checkout --quiet --detach "$commit"
chown -R 1000:1000 "$root/home/vsf"

for m in "${mounts[@]}"; do
    mount --bind "/$m" "$root/$m"
done
if [ -n "$apt_cache" ]; then
    mkdir -p "$apt_cache"
    mount --bind "$apt_cache" "$root/var/cache/apt/archives"
fi

# No LANG, LC_ALL or LC_CTYPE: a fresh root or container has none, and the tests set their own.
# Warnings are errors here too (as in every build of CI), so that a new compiler's first
# warning stops the build on that release.
environment=(env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
             TERM=xterm-256color VSF_WERROR=ON)
as_user=("${environment[@]}" HOME=/home/vsf USER=vsf LOGNAME=vsf
         chroot --userspec=1000:1000 --groups=1000,27 "$root")
as_root=("${environment[@]}" HOME=/root USER=root LOGNAME=root chroot "$root")

for round in first second; do
    step "the run command, $round time: $run_command"
    /usr/bin/python3 .ci/pty_run.py --log "$work/run-$round.log" --size 80x25 \
        --expect "Highlight Option" --keys '\x1b' --status 1 --timeout 900 \
        --refuse "Geographic area" --refuse "Configuring tzdata" -- \
        "${as_user[@]}" /bin/bash -c "cd ~/vsf && $run_command"
done
# SDL2 is loaded at run time, by the name that the binary holds.
"${as_user[@]}" grep -qa 'libSDL2-2\.0\.so\.0' /home/vsf/vsf/build/vsf \
    || { echo "fresh root: build/vsf is not built with SDL2's sound" >&2; exit 1; }

step "a test build before the test packages are installed"
probe=$("${as_user[@]}" /bin/bash -c 'cd ~/vsf && cmake -S . -B /tmp/probe 2>&1' </dev/null) \
    && { echo "fresh root: the test build configured without its packages" >&2; exit 1; }
# The test build's packages that the run command does not bring.
expected="sudo apt-get install -y --no-install-recommends libvterm-dev libgtest-dev libbenchmark-dev groff-base ncurses-term"
if [ "$(grep -c 'CMake Error' <<<"$probe")" != 1 ] || ! grep -qx "[[:space:]]*$expected" <<<"$probe"; then
    printf 'fresh root: not the one message naming the missing packages:\n%s\n' "$probe" >&2
    exit 1
fi

if [ "$scope" != run-only ]; then
    step "the test command: $test_command"
    if ! "${as_root[@]}" /bin/bash -c "cd /home/vsf/vsf && $test_command" </dev/null >"$work/test.log" 2>&1; then
        tail -60 "$work/test.log" >&2
        echo "fresh root: the test command failed" >&2
        exit 1
    fi
    # Nothing may be skipped but the desktop terminals' tests: the README's packages bring only
    # xterm, and the terminals stage (.ci/terminals.sh) installs the others and runs those tests.
    skipped=$(sed -n '/tests did not run/,$p' "$work/test.log" | grep -E '^[[:space:]]*[0-9]+ - ' |
        grep -v -E '(Terminals/Desktop|St|EmacsTerm)\.' || true)
    if [ -n "$skipped" ]; then
        echo "$skipped" >&2
        echo "fresh root: tests were skipped" >&2
        exit 1
    fi
    grep -E "tests passed|Total Test time" "$work/test.log"
fi

step "the Debian package and lintian"
"${as_root[@]}" /bin/bash -euo pipefail -c '
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -qq --no-install-recommends lintian >/dev/null
    cd /home/vsf/vsf
    cmake --build build -j"$(nproc)" >/dev/null
    (cd build && cpack >/dev/null)
    apt-get install -y -qq ./build/vsf_*.deb >/dev/null
    test -f /usr/share/doc/vsf/copyright && test -f /usr/share/doc/vsf/changelog.gz
    lintian --fail-on error,warning --display-info --pedantic --tag-display-limit 0 \
        build/vsf_*.deb' </dev/null

step "passed"
