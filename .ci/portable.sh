#!/usr/bin/env bash
# CI: the path macOS and the BSDs take through the POSIX console, built on Linux with
# -DVSF_POSIX_PORTABLE=ON: its undefined symbols all on the allow-list of calls macOS 11 and
# FreeBSD 13 offer (and the check shown to name a planted timerfd_create), then the pty, fault,
# xterm and tmux suites against that build, run under strace, which proves that no vsf process
# called timerfd_*, ppoll or prctl meanwhile. Lean: only those suites' targets are built.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/install.sh
ci_install strace binutils python3 cmake
echo "+ portable"
jobs=$(nproc)
build=build-portable
cmake -S . -B "$build" -DVSF_POSIX_PORTABLE=ON >/dev/null
cmake --build "$build" -j"$jobs" --target vsf planted_timerfd terminal_pty_tests \
    vsf_fault_tests xterm_tests >/dev/null

python3 tools/check_portable/check_symbols.py tools/check_portable/allowed_calls.txt "$build/vsf"
rc=0; planted=$(python3 tools/check_portable/check_symbols.py tools/check_portable/allowed_calls.txt \
    "$build/tools/check_portable/planted_timerfd") || rc=$?
if [ "$rc" != 1 ] || ! grep -q "calls timerfd_create, which is not on the allow-list" <<<"$planted"; then
    echo "portable: the allow-list check passed a planted timerfd_create (exit $rc): $planted" >&2
    exit 1
fi

# The suites' tests by number (no range, only the numbers listed): those of the binaries built
# above, and the allow-list's. The desktop terminals' cases run in their own stage.
numbers=$(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, os, sys
built = {"terminal_pty_tests", "vsf_fault_tests", "xterm_tests"}
tests = json.load(sys.stdin)["tests"]
chosen = [str(i + 1) for i, t in enumerate(tests)
          if (os.path.basename((t.get("command") or [""])[0]) in built
              and not t["name"].startswith("Terminals/Desktop."))
          or t["name"] in ("portable_calls_are_on_the_allow_list",
                           "allow_list_check_names_a_planted_timerfd_create",
                           "trace_check_names_the_program_s_own_calls")]
print("0,0,0," + ",".join(chosen))')
trace=$(mktemp)
status=$(mktemp)
trap 'rm -f "$trace" "$status"' EXIT
forbidden=(timerfd_create timerfd_settime timerfd_gettime ppoll prctl)
calls=$(IFS=,; echo "${forbidden[*]}")
# Only these calls and the process-making ones stop the traced processes (seccomp-bpf), each
# with its stack (-k), which tells vsf's own calls from those of SDL's Linux build: the suites run
# at their usual speed.
strace -f -k -qq --seccomp-bpf -e signal=none -o "$trace" \
    -e trace=execve,clone,clone3,fork,vfork,"$calls" \
    sh -c 'ctest --test-dir "$1" --output-on-failure -j"$2" -I "$3"; echo $? >"$0"' \
    "$status" "$build" "$jobs" "$numbers" &
tracer=$!
while [ ! -s "$status" ] && kill -0 "$tracer" 2>/dev/null; do sleep 1; done
# What a test left running (a multiplexer's server and its vsf) is still traced, and strace
# waits for it: ended here, by the ids strace traces, so that strace ends too.
for task in /proc/[0-9]*; do
    if [ "$(awk '/^TracerPid:/ {print $2}' "$task/status" 2>/dev/null)" = "$tracer" ]; then
        kill -9 "${task#/proc/}" 2>/dev/null || true
    fi
done
wait "$tracer" || true
[ "$(cat "$status")" = 0 ] || { echo "portable: the suites failed on the portable build" >&2; exit 1; }
python3 tools/check_portable/check_trace.py "$trace" "$build/vsf" "${forbidden[@]}"
echo "portable: no vsf code called ${forbidden[*]}"
