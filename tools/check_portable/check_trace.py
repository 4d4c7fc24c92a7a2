#!/usr/bin/env python3
"""Reads an `strace -f` log and names every call of a forbidden kind that a process running a
given program made (its threads and the children it forked before they ran another program
included). Exits 1 when there is one, or when no process ran the program at all.

    check_trace.py LOG PROGRAM CALL...

The log must trace execve and the process-making calls (clone, clone3, fork, vfork) besides the
forbidden ones, so that each process can be told apart by what it runs. Traced with -k, each call
has its stack: one whose first frame outside the C library is in another shared library (SDL's
Linux build naming its thread with prctl, a library's constructor run by dlopen) is that
library's own, listed apart, and not the program's.
"""
import os
import re
import sys

LINE = re.compile(r"^(\d+)\s+(.*)$")
START = re.compile(r"^(\w+)\((.*)$")
RESUMED = re.compile(r"^<\.\.\. (\w+) resumed>(.*)$")
RESULT = re.compile(r"\)\s+=\s+(-?\d+)")
MAKERS = {"clone", "clone3", "fork", "vfork"}
FRAME = re.compile(r"^ > (\S+?)\(")
C_LIBRARY = re.compile(r"/(libc|ld-linux[^/]*|libpthread)[.-][^/]*$")


def made_by(frames, program):
    """Whose code made the call: the program's, another library's (its path), or unknown."""
    for path in frames:
        if C_LIBRARY.search(path):
            continue
        return program if os.path.realpath(path) == program else path
    return program


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    log, program, forbidden = sys.argv[1], os.path.realpath(sys.argv[2]), set(sys.argv[3:])
    parent = {}     # child pid: (parent pid, line number of the parent's call)
    execs = {}      # pid: [(line number, program)] of its execve calls that succeeded
    calls = []      # [line number, pid, name, text, frames] of the forbidden calls
    pending = {}    # pid: (name, text so far, record) of a call whose end comes on a later line
    record = None   # the call the stack lines that follow belong to
    with open(log, encoding="utf-8", errors="replace") as lines:
        for number, raw in enumerate(lines):
            frame = FRAME.match(raw)
            if frame:
                if record is not None:
                    record[4].append(frame.group(1))
                continue
            line = LINE.match(raw.rstrip("\n"))
            if not line:
                continue
            pid, rest = int(line.group(1)), line.group(2)
            resumed = RESUMED.match(rest)
            if resumed:
                if pid not in pending:
                    record = None
                    continue
                name, text, record = pending.pop(pid)
                text += resumed.group(2)
                if record is not None:
                    record[3] = text
            else:
                start = START.match(rest)
                if not start:
                    record = None
                    continue
                name, text = start.group(1), rest
                record = [number, pid, name, text, []] if name in forbidden else None
                if record is not None:
                    calls.append(record)
                if text.endswith("<unfinished ...>"):
                    pending[pid] = (name, text[: -len("<unfinished ...>")], record)
                    continue
            result = RESULT.search(text)
            value = int(result.group(1)) if result else None
            if name in MAKERS and value is not None and value > 0:
                parent[value] = (pid, number)
            elif name == "execve" and value == 0:
                path = re.match(r'execve\("((?:[^"\\]|\\.)*)"', text)
                if path:
                    execs.setdefault(pid, []).append((number, os.path.realpath(path.group(1))))

    def running(pid, number, depth=0):
        # What pid ran at that line: its last program by then, else its parent's when it made it.
        ran = [path for at, path in execs.get(pid, []) if at <= number]
        if ran:
            return ran[-1]
        if pid in parent and depth < 1000:
            return running(*parent[pid], depth + 1)
        return None

    if not any(path == program for runs in execs.values() for _, path in runs):
        print(f"{log}: no process ran {program}")
        return 1
    found, theirs = [], {}
    for number, pid, name, text, frames in calls:
        if running(pid, number) != program:
            continue
        by = made_by(frames, program)
        if by == program:
            found.append((pid, name, text))
        else:
            theirs.setdefault((by, name), 0)
            theirs[(by, name)] += 1
    for (library, name), count in sorted(theirs.items()):
        print(f"{program}: {count} {name} call(s) made by {library}'s own code")
    for pid, name, text in found:
        print(f"{program} (pid {pid}) called {name}: {text[:160]}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
