#!/usr/bin/env python3
"""Whatever kerfcut splits, kerfjoin rebuilds: a table of source names run
through both commands.

    python3 tests/cli/run_name_tests.py --kerfcut PATH --kerfjoin PATH [--keep]
        [ROW ...] [--wine [--emulator COMMAND ...]]
    python3 tests/cli/run_name_tests.py --list

Each row of NAMES is a source name and what becomes of it. In a fresh folder
holding a source of that name (and, for a name that ends in a dot or a blank,
also one of the name Windows would open instead), "kerfcut 1 NAME" either

  - refuses: the header, the error line of ERROR_INVALID_NAME, exit code 1,
    and nothing created or changed in the folder; or
  - splits: exit code 0; the pieces, their checksum files and the script are
    then moved into a folder of their own, and "kerfjoin FOLDER/SCRIPT" must
    exit with 0 and rebuild there the source byte for byte.

--list prints the rows' labels, one a line; each is a CTest entry of its own.
"""

import argparse
import filecmp
import glob
import os
import shutil
import sys

# The shared harness beside this file, imported without leaving compiled
# files in the source tree.
sys.dont_write_bytecode = True
import harness  # noqa: E402
from harness import MIB  # noqa: E402

ERROR_INVALID_NAME = 0x7B
# Two pieces of 1 MiB: the script has a piece list, not a single name.
SOURCE_SIZE = MIB + 1000
SPLIT, REFUSED = "split", "refused"

# label, name, outcome: the same on both builds.
NAMES = [
    ("colon", "log 10:00.txt", REFUSED),
    ("question-mark", "what?.bin", REFUSED),
    ("asterisk", "a*b.bin", REFUSED),
    ("bar", "a|b", REFUSED),
    ("angle-brackets", "<a>.bin", REFUSED),
    ("device", "CON", REFUSED),
    ("device-lower-case", "nul", REFUSED),
    ("device-with-extension", "COM1.txt", REFUSED),
    ("device-with-two-extensions", "aux.tar.gz", REFUSED),
    ("trailing-dot", "x.", REFUSED),
    ("trailing-dot-after-extension", "s.bin.", REFUSED),
    ("trailing-blank", "s.bin ", REFUSED),
    # 表 is 0x95 0x5C and ポ 0x83 0x7C in code page 932: a backslash and a
    # bar as second bytes, which are part of the character.
    ("shift-jis-5c", "表.bin", SPLIT),
    ("shift-jis-7c", "ポ.bin", SPLIT),
    ("cmd-characters", "a b&c^d%e!.bin", SPLIT),
    ("longer-than-a-device", "CONFIG.SYS", SPLIT),
    ("device-inside", "my con.bin", SPLIT),
    ("leading-dot", ".profile", SPLIT),
]


def listing(folder):
    """Every entry under folder with its size (None for a folder)."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            found[os.path.relpath(os.path.join(root, d), folder)] = None
        for f in files:
            path = os.path.join(root, f)
            found[os.path.relpath(path, folder)] = os.path.getsize(path)
    return found


class Runner(harness.Runner):
    def __init__(self, kerfcut, kerfjoin, wine, keep=False):
        super().__init__(wine, keep)
        self.kerfcut = os.path.abspath(kerfcut)
        self.kerfjoin = os.path.abspath(kerfjoin)

    def run_row(self, name, outcome):
        workdir = self.workdir("kerfcut-names-")
        try:
            source = os.path.join(workdir, name)
            with open(source, "wb") as f:
                f.write(harness.pattern_bytes(SOURCE_SIZE))
            # What Windows opens for "s.bin.": were the name looked at only
            # after the source is opened, the run would split this file.
            stripped = name.rstrip(". ")
            if stripped != name and stripped:
                shutil.copyfile(source, os.path.join(workdir, stripped))
            before = listing(workdir)
            cut = self.start(self.command(self.kerfcut, ["1", name]), workdir)
            if outcome == REFUSED:
                return self.check_refused(name, cut, before, listing(workdir))
            return self.check_rebuilt(name, cut, workdir, source)
        finally:
            self.done_with(workdir)

    def check_refused(self, name, cut, before, after):
        faults = []
        if cut.returncode != 1:
            faults.append("kerfcut exit code %d, expected 1" % cut.returncode)
        expected = self.expected_output(harness.report_header(name)
                                        + harness.error_line(ERROR_INVALID_NAME), [name])
        actual = harness.mask(cut.stdout, self.line_end)
        if actual != expected:
            faults.append("kerfcut's stdout differs\n"
                          + harness.describe_difference(expected, actual))
        if after != before:
            changed = sorted(set(after.items()) ^ set(before.items()))
            faults.append("kerfcut changed the folder: %s" % changed[:6])
        return faults

    def check_rebuilt(self, name, cut, workdir, source):
        if cut.returncode != 0:
            return ["kerfcut exit code %d, expected 0: %r" % (cut.returncode, cut.stdout[-300:])]
        moved = os.path.join(workdir, "moved")
        os.mkdir(moved)
        outputs = glob.glob(os.path.join(glob.escape(workdir), glob.escape(name) + ".*"))
        if not outputs:
            return ["kerfcut left no output named after the source"]
        for path in outputs:
            shutil.move(path, moved)
        script = self.program_path("moved/" + harness.script_name(name))
        join = self.start(self.command(self.kerfjoin, [script]), workdir)
        if join.returncode != 0:
            return ["kerfjoin exit code %d, expected 0: %r" % (join.returncode, join.stdout[-400:])]
        rebuilt = os.path.join(moved, name)
        if not os.path.isfile(rebuilt):
            return ["kerfjoin exit code 0, but no rebuilt file"]
        if not filecmp.cmp(rebuilt, source, shallow=False):
            return ["the rebuilt file differs from the source"]
        return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    harness.add_command_options(parser, ("kerfcut", "kerfjoin"))
    parser.add_argument("--keep", action="store_true", help="keep the working directories")
    parser.add_argument("--list", action="store_true",
                        help="print each row's label, one a line, and run nothing")
    parser.add_argument("cases", nargs="*", help="labels of the rows to run (default: all)")
    options = parser.parse_args()
    rows = {label: (name, outcome) for label, name, outcome in NAMES}
    if options.list:
        print("\n".join(rows))
        return 0
    wine = harness.wine_command(options.emulator) if options.wine else None
    runner = Runner(options.kerfcut, options.kerfjoin, wine, options.keep)
    return harness.run_cases(parser, options, list(rows),
                             lambda label: (runner.run_row(*rows[label]), ""),
                             runner, ("kerfcut", "kerfjoin"))


if __name__ == "__main__":
    sys.exit(main())
