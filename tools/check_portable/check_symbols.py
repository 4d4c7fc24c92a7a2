#!/usr/bin/env python3
"""Checks that every undefined symbol of a binary (nm -D --undefined-only) is on the allow-list
of calls macOS 11 and FreeBSD 13 offer. Prints each one that is not, by name, and exits 1 when
there is one.

    check_symbols.py ALLOW_LIST BINARY
"""
import re
import subprocess
import sys

ENTRY = re.compile(r"^(\S+)\s+(\S+)\s+(\S+)\s*$")


def allowed_names(path):
    names = set()
    with open(path, encoding="utf-8") as listing:
        for number, line in enumerate(listing, 1):
            if not line.strip() or line.startswith("#"):
                continue
            entry = ENTRY.match(line)
            if not entry:
                sys.exit(f"{path}:{number}: not 'name macOS-page FreeBSD-page': {line.rstrip()}")
            names.add(entry.group(1))
    return names


def undefined(binary):
    run = subprocess.run(["nm", "-D", "--undefined-only", binary], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"nm could not read {binary}: {run.stderr.strip()}")
    out = run.stdout
    # "                 U name@VERSION": the name without its version.
    return sorted({line.split()[-1].split("@")[0] for line in out.splitlines() if line.strip()})


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    allowed = allowed_names(sys.argv[1])
    missing = [name for name in undefined(sys.argv[2])
               if not name.startswith("_Z") and name not in allowed]
    for name in missing:
        print(f"{sys.argv[2]}: calls {name}, which is not on the allow-list {sys.argv[1]}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
