#!/usr/bin/env python3
"""Every file includes the standard headers of the standard names it uses. Runs Debian's
include-what-you-use over a build's compile_commands.json and prints, as file: header (for
names), each standard C, C++ or POSIX header that a file of the tree uses only through another
header; exits 1 when there is one.

    check_includes.py BUILD ROOT [JOBS]

BUILD: a build folder configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON; ROOT: the source
tree, whose files alone are reported.

Why only the standard headers: a compiler release that stops including one standard header
from another (GCC 13 and 14 dropped <cstdint> and <algorithm> from headers that had brought
them) breaks a build that compiled the day before; the tree's own headers change only with the
tree. Why not include-what-you-use's whole advice: much of it, in this version, names private
headers of the C and C++ libraries or names nothing a file spells out (the allocator behind a
vector's element, the initializer_list behind a braced list); those are mapped or left out below.
"""
import os
import re
import subprocess
import sys

# The standard library's private headers that include-what-you-use names, and the public header
# a file includes instead. Prefixes end in "-" or "/".
PRIVATE = {
    "bits/chrono.h": "chrono",
    "bits/std_abs.h": "cstdlib",
    "bits/utility.h": "utility",
    "bits/termios-": "termios.h",
    "bits/types/sig_atomic_t.h": "signal.h",
    "bits/types/struct_rusage.h": "sys/resource.h",
    "bits/types/struct_timespec.h": "time.h",
    "bits/types/struct_timeval.h": "sys/time.h",
    "syscall.h": "sys/syscall.h",
}

# Names that need no header of their own: what the library's containers use inside (the
# allocator behind a vector's element, a string_view's traits, vector<bool>'s iterator), a braced
# list's type, a member type or an operator of a type that came with its own header, and
# std::size, which every container's header declares.
UNSPELLED = re.compile(r"^(allocator_traits<.*|__alloc_traits<.*|allocator|char_traits|"
                       r"initializer_list|_Bit_iterator|__.*|.*<>::.*|.*::operator.*|operator.*|"
                       r"size)$")

# How the tree spells a C header: the C++ name, except where POSIX adds to the C header.
SPELLING = {"stdint.h": "cstdint", "stddef.h": "cstddef", "stdlib.h": "cstdlib",
            "stdio.h": "cstdio", "string.h": "cstring", "math.h": "cmath", "limits.h": "climits"}

CXX = """algorithm any array atomic barrier bit bitset charconv chrono compare complex concepts
condition_variable coroutine deque exception execution filesystem format forward_list fstream
functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits
list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
version""".split()
C = """assert complex ctype errno fenv float inttypes limits locale math setjmp signal stdarg
stddef stdint stdio stdlib string time uchar wchar wctype""".split()
POSIX = """dirent.h dlfcn.h fcntl.h grp.h langinfo.h poll.h pthread.h pty.h pwd.h sched.h
semaphore.h spawn.h strings.h termios.h unistd.h sys/ioctl.h sys/mman.h sys/resource.h
sys/select.h sys/socket.h sys/stat.h sys/syscall.h sys/time.h sys/types.h sys/un.h sys/wait.h
sys/prctl.h""".split()

# The C headers under both of their names: <cstdint> and <stdint.h> give the same names.
STANDARD = set(CXX) | set(POSIX) | {f"{c}.h" for c in C} | {f"c{c}" for c in C}


def public(header):
    for private, instead in PRIVATE.items():
        if header == private or (private.endswith(("-", "/")) and header.startswith(private)):
            return instead
    return header


def same(header):
    """The names a header goes by: <cstdint> is <stdint.h>."""
    if header.endswith(".h") and header[:-2] in C:
        return {header, "c" + header[:-2]}
    if header.startswith("c") and header[1:] in C:
        return {header, header[1:] + ".h"}
    return {header}


INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>")
ADVICE = re.compile(r"^#include <([^>]+)>\s*// for (.*)$")


def included(path):
    """The standard headers a file includes, with those of its own header (x.h for x.cpp)."""
    own = os.path.splitext(path)[0] + ".h"
    headers = set()
    for name in {path, own} if path.endswith(".cpp") and os.path.exists(own) else {path}:
        with open(name, encoding="utf-8") as source:
            headers |= {m.group(1) for m in map(INCLUDE.match, source) if m}
    return headers


def missing(report, root, build):
    """(file, header, names) for each standard header a file of ROOT, not of BUILD, should
    include."""
    root, build = os.path.realpath(root), os.path.realpath(build)
    found = {}
    path = None
    for line in report.splitlines():
        if line.endswith(" should add these lines:"):
            path = os.path.realpath(line[: -len(" should add these lines:")])
            if not path.startswith(root + os.sep) or path.startswith(build + os.sep):
                path = None
            continue
        if not line.strip() or line.endswith(" lines:") or line.startswith("The full include"):
            path = None
            continue
        match = ADVICE.match(line) if path else None
        if not match:
            continue
        header = public(match.group(1))
        header = SPELLING.get(header, header)
        names = [n for n in (n.strip() for n in match.group(2).split(",")) if n]
        names = [n for n in names if not UNSPELLED.match(n)]
        if header not in STANDARD or not names or same(header) & included(path):
            continue
        key = (os.path.relpath(path, root), header)
        found.setdefault(key, set()).update(names)
    return sorted((file, header, sorted(names)) for (file, header), names in found.items())


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    build, root = sys.argv[1], sys.argv[2]
    jobs = sys.argv[3] if len(sys.argv) == 4 else str(os.cpu_count() or 1)
    run = subprocess.run(
        ["iwyu_tool", "-j", jobs, "-p", build, "--", "-Xiwyu", "--no_fwd_decls",
         "-Xiwyu", "--max_line_length=1000",
         # The headers of the tree too, wherever they are included, not only a source's own.
         "-Xiwyu", f"--check_also={os.path.realpath(root)}/*"],
        capture_output=True, text=True)
    report = run.stdout + run.stderr
    # A source that does not compile for include-what-you-use is a source left unchecked.
    errors = [line for line in report.splitlines() if re.search(r": (fatal )?error: ", line)]
    if errors or "should add these lines" not in report:
        print("\n".join(errors) or report, file=sys.stderr)
        print("check_includes: include-what-you-use could not read the sources", file=sys.stderr)
        return 2
    found = missing(report, root, build)
    for file, header, names in found:
        print(f"{file}: include <{header}> (for {', '.join(names)})")
    if found:
        print(f"check_includes: {len(found)} standard headers used but not included",
              file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
