#!/usr/bin/env python3
"""Runs the man page's Linux recipe for checking a piece against its
checksum file, as a user would copy it, for an ASCII and a Japanese name.

    python3 tests/docs/check_man_recipe.py --page doc/kerfcut.1 --exe KERFCUT

The recipe is the one bold line of the page that pipes a checksum file into
md5sum -c; its file name disk.vhd stands for the source, which the test
replaces with each name. The line must check the piece: exit code 0 and the
piece named OK.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

NAMES = ["disk.vhd", "ディスク.vhd"]


def recipe(page):
    """The recipe line of the page as a shell command."""
    lines = [l[3:] for l in page.splitlines() if l.startswith(".B ") and "md5sum \\-c" in l]
    if len(lines) != 1:
        sys.exit("check_man_recipe.py: %d recipe lines in the page, not 1" % len(lines))
    return lines[0].replace("\\-", "-")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--exe", required=True)
    args = parser.parse_args()
    with open(args.page, encoding="utf-8") as f:
        command = recipe(f.read())
    failures = 0
    for name in NAMES:
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(os.urandom(1048576 + 4321))
            subprocess.run([os.path.abspath(args.exe), "1", name], cwd=folder, check=True,
                           stdout=subprocess.DEVNULL)
            line = command.replace("disk.vhd", name)
            run = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", line], cwd=folder,
                                 capture_output=True)
            out = run.stdout.decode("utf-8", "replace")
            ok = run.returncode == 0 and re.search(r": OK$", out, re.M)
            print("%s: %s" % ("ok" if ok else "FAILED", line))
            if not ok:
                print(out + run.stderr.decode("utf-8", "replace"))
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
