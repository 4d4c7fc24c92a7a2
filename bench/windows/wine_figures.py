#!/usr/bin/env python3
"""vsf.exe's figures under Wine, on an 80x25 pseudo-terminal in a fresh prefix (warmed first):

  - start to the complete intro card, against a hello .exe in the same harness: 10 rounds, each
    starting hello.exe and vsf.exe (and BASELINE's vsf.exe, where given) in turn, so that the
    machine's load falls on all alike; the median of the rounds' ratios;
  - CPU of the vsf.exe process per second at the key prompt of the release information (pauses
    of 1300 and 200 ms) and at the idle main menu (a key wait), over 10 s each.

    python3 bench/windows/wine_figures.py BUILD_WINDOWS [BASELINE]

BUILD_WINDOWS is a Windows build (cmake/mingw-w64.cmake) with vsf.exe and vsf_hello.exe;
BASELINE another Windows build (an older commit's) whose vsf.exe is measured beside it.
"""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

WINE = "/usr/lib/wine/wine64"
SERVER = "/usr/lib/wine/wineserver"


def start(exe, env, cwd):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    p = subprocess.Popen([WINE, exe], stdin=slave, stdout=slave, stderr=slave, env=env, cwd=cwd,
                         start_new_session=True)
    os.close(slave)
    return p, master


# Wine's console writes the terminal's cursor off and on around each character it echoes.
CSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


def read_until(master, text, timeout):
    seen = b""
    end = time.monotonic() + timeout
    while text not in CSI.sub(b"", seen):
        left = end - time.monotonic()
        if left <= 0:
            return None
        ready, _, _ = select.select([master], [], [], left)
        if ready:
            try:
                seen += os.read(master, 65536)
            except OSError:
                return None
    return seen


def drain(master, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], max(0, end - time.monotonic()))
        if ready:
            try:
                os.read(master, 65536)
            except OSError:
                return


def stop(p, master):
    try:
        os.killpg(p.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    p.wait()
    os.close(master)


def cpu_seconds(pid):
    # Every thread's time on the CPU, in nanoseconds (the clock ticks of /proc/PID/stat are too
    # coarse for a fraction of a millisecond a second).
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total / 1e9


def startup(exe, text, env, cwd):
    t0 = time.monotonic()
    p, master = start(exe, env, cwd)
    if read_until(master, text, 20) is None:
        sys.exit(f"{exe}: {text!r} did not show")
    ms = (time.monotonic() - t0) * 1000
    stop(p, master)
    return ms


def startups(exes, env, cwd):
    """Per exe: the start's times over the rounds, and each round's ratio to hello.exe."""
    times = {name: [] for name in exes}
    for _ in range(10):
        for name, (exe, text) in exes.items():
            times[name].append(startup(exe, text, env, cwd))
    ratios = {name: statistics.median(t / h for t, h in zip(times[name], times["hello"]))
              for name in exes}
    return times, ratios


def main():
    build = os.path.abspath(sys.argv[1])
    baseline = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    root = tempfile.mkdtemp(prefix="vsf-wine-figures-")
    env = {"WINEPREFIX": root + "/prefix", "WINEDEBUG": "-all", "HOME": root,
           "WINEDLLOVERRIDES": "mscoree,mshtml=", "PATH": "/usr/bin:/bin", "TERM": "xterm"}
    try:
        subprocess.run([WINE, "wineboot", "-i"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        subprocess.run([SERVER, "-p"], env=env, check=False)
        # The card's last text: "presentation" comes in the same frame as the emblem, after it.
        exes = {"hello": (build + "/vsf_hello.exe", b"hello"),
                "vsf": (build + "/vsf.exe", b"presentation")}
        if baseline:
            exes["baseline"] = (baseline + "/vsf.exe", b"presentation")
        times, ratios = startups(exes, env, root)
        for name, (exe, _) in exes.items():
            t = times[name]
            print(f"start to the complete card: {exe}: median {statistics.median(t):.1f} ms"
                  f" (best {min(t):.1f}, worst {max(t):.1f}), {ratios[name]:.2f}x hello.exe")

        p, master = start(build + "/vsf.exe", env, root)
        if read_until(master, b"CBH Release", 20) is None:
            sys.exit("the main menu did not show")
        drain(master, 1)
        c0, t0 = cpu_seconds(p.pid), time.monotonic()
        drain(master, 10)
        idle = (cpu_seconds(p.pid) - c0) / (time.monotonic() - t0) * 1000
        os.write(master, b"\r")
        drain(master, 1)
        os.write(master, b"\r")
        drain(master, 2)
        c0, t0 = cpu_seconds(p.pid), time.monotonic()
        drain(master, 10)
        prompt = (cpu_seconds(p.pid) - c0) / (time.monotonic() - t0) * 1000
        stop(p, master)
        print(f"CPU of vsf.exe per second: {prompt:.2f} ms at the key prompt (pauses of 1300"
              f" and 200 ms, the prompt drawn and erased), {idle:.2f} ms at the idle main menu"
              " (a key wait)")
    finally:
        subprocess.run([SERVER, "-k"], env=env, check=False)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
