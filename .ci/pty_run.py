#!/usr/bin/python3
"""Runs a command on a new pseudo-terminal of a given size, as a user at a terminal would.

    pty_run.py --log FILE --expect TEXT --keys KEYS --status N [--size 80x25] [--timeout S]
               [--refuse TEXT]... -- CMD...

Everything the command writes goes to FILE. Once TEXT has appeared in the output, KEYS (a Python
bytes literal body, e.g. '\\x1b' for Esc) are typed, once. Succeeds when TEXT appeared and the
command ended with exit status N; otherwise says what happened and fails. A --refuse TEXT that
appears first (a question the command stops to ask) fails the run at once.
"""
import argparse
import codecs
import fcntl
import os
import pty
import re
import select
import signal
import struct
import sys
import termios
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--expect", required=True)
    parser.add_argument("--keys", required=True)
    parser.add_argument("--status", type=int, required=True)
    parser.add_argument("--size", default="80x25")
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    columns, rows = (int(n) for n in args.size.split("x"))
    expect = args.expect.encode()
    keys = codecs.escape_decode(args.keys.encode())[0]
    refused = [text.encode() for text in args.refuse]

    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(sys.stdout.fileno(), termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, columns, 0, 0))
        os.execvp(command[0], command)

    # Ended from outside (a CI timeout): the command's whole session goes with it.
    def end(signum, _frame):
        os.killpg(pid, signal.SIGKILL)
        sys.exit(128 + signum)

    signal.signal(signal.SIGTERM, end)
    signal.signal(signal.SIGINT, end)

    seen_at = None
    refused_by = None
    output = bytearray()
    deadline = time.monotonic() + args.timeout
    timed_out = False
    with open(args.log, "wb") as log:
        while True:
            if time.monotonic() > deadline:
                timed_out = True
                os.killpg(pid, signal.SIGKILL)
                break
            ready, _, _ = select.select([master], [], [], 0.5)
            if not ready:
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: the terminal's last user has gone
                break
            if not chunk:
                break
            log.write(chunk)
            if seen_at is None:
                # Only the tail is searched, so the text may straddle two reads.
                output += chunk
                refused_by = next((text for text in refused if text in output), None)
                if refused_by is not None:
                    os.killpg(pid, signal.SIGKILL)
                    break
                if expect in output:
                    seen_at = time.monotonic()
                    os.write(master, keys)
                del output[:-max(len(text) for text in [expect, *refused])]
    _, wait_status = os.waitpid(pid, 0)
    status = os.waitstatus_to_exitcode(wait_status)

    if refused_by is not None:
        print(f"pty_run: stopped to ask ({refused_by.decode()!r} appeared)", file=sys.stderr)
    elif timed_out:
        print(f"pty_run: no end after {args.timeout:.0f} s", file=sys.stderr)
    if refused_by is None and seen_at is None:
        print(f"pty_run: {args.expect!r} never appeared", file=sys.stderr)
    if refused_by is None and status != args.status:
        print(f"pty_run: exit status {status}, expected {args.status}", file=sys.stderr)
    if refused_by is not None or timed_out or seen_at is None or status != args.status:
        with open(args.log, "rb") as log:
            text = log.read().decode("utf-8", "replace")
        text = re.sub(r"\x1b\[[0-9;?<=>]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b.", "", text)
        tail = [line.rstrip() for line in text.replace("\r", "\n").split("\n") if line.strip()]
        print("pty_run: the last lines were:\n  " + "\n  ".join(tail[-30:]), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
