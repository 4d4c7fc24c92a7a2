#!/usr/bin/env python3
"""The include rule of the source tree: a file includes only from its own layer and the layers
below it, never from a sibling it must not see. Prints each include that breaks the rule, as
file:line, and exits 1 when there is one.

    check_layers.py [ROOT]      ROOT: the top of the source tree (default: two folders up)
"""
import os
import re
import sys

CONSOLE = "console"  # the files of console/ itself, not its subfolders
# The live console: the backend interface carried out once, on a port per platform.
LIVE = "console/live"
# What the backends build on: the escape-sequence codec and the speaker's model and devices.
SHARED = ["console/vt", "console/sound"]
# The backends, one per platform: each sees the model and the shared pieces, never another.
BACKENDS = ["console/headless", "console/posix", "console/web", "console/windows"]

# Each layer's folder, and what its files may include: folders (their own files only) or single
# headers. Folders not named here (tests/, tools/, bench/, fuzz/) stand above every layer.
MAY_INCLUDE = {
    CONSOLE: [CONSOLE],
    LIVE: [CONSOLE, LIVE],
    **{shared: [CONSOLE, LIVE, shared] for shared in SHARED},
    **{backend: [CONSOLE, LIVE, *SHARED, backend] for backend in BACKENDS},
    # The key prompt reads a key into the menus' record: that header alone, not the menu runner.
    "draw": [CONSOLE, "draw", "menu/menu_state.h"],
    "menu": [CONSOLE, "draw", "menu"],
    "screens": [CONSOLE, "draw", "menu", "screens"],
    # The program's entry picks its backend.
    "app": [CONSOLE, LIVE, *SHARED, *BACKENDS, "draw", "menu", "screens", "app"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def allowed(header, rules):
    folder = os.path.dirname(header)
    return header in rules or folder in rules


def violations(root):
    found = []
    for layer, rules in MAY_INCLUDE.items():
        folder = os.path.join(root, layer)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if match and not allowed(match.group(1), rules):
                        found.append(f"{layer}/{name}:{number}: includes {match.group(1)}, "
                                     f"which {layer}/ may not see; it may include "
                                     + ", ".join(r if r.endswith(".h") else r + "/"
                                                 for r in rules))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layers (README: Source tree)")
        return 1
    print("includes follow the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
