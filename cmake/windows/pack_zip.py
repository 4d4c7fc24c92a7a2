#!/usr/bin/env python3
"""Packs the release zip so that the same files give the same bytes on any machine.

    pack_zip.py OUT.zip FOLDER FILE...

Each FILE goes in as FOLDER/its name, in the order given, with one fixed time and a fixed mode
(programs 755, the rest 644), and nothing of the build machine (no owner, no access or change
times, which cmake -E tar writes).
"""
import os
import sys
import zipfile


def main(argv):
    if len(argv) < 4:
        sys.exit("usage: pack_zip.py OUT.zip FOLDER FILE...")
    out, folder, files = argv[1], argv[2], argv[3:]
    with zipfile.ZipFile(out + ".part", "w") as archive:
        for path in files:
            name = os.path.basename(path)
            info = zipfile.ZipInfo(folder + "/" + name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the mode below is read
            program = name.lower().endswith((".exe", ".com"))
            info.external_attr = (0o100755 if program else 0o100644) << 16
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main(sys.argv)
