#!/usr/bin/env python3
"""Both builds on the same splits: what one build cuts, the other rebuilds.

    python3 tests/cli/run_cross_tests.py --kerfcut EXE --kerfjoin EXE
        --native-kerfcut PATH --native-kerfjoin PATH [--keep] [NAME ...]
        [--emulator COMMAND ...]
    python3 tests/cli/run_cross_tests.py --list

--kerfcut and --kerfjoin are the Windows build's programs, run under wine
(scripts/wine-run.sh, code page 932, unless --emulator names the command that
starts a Windows program; it takes the rest of the command line); the
--native- options the native build's commands.

For every name of the table below, a source of that name (three pieces of
1 MiB and one byte) is cut by both builds with the same command line, each in
a working directory of its own, and

  - both leave the same names on disk and the same bytes in every piece,
    checksum file and restore script (timestamps masked), and their reports
    differ only in line ends;
  - the native split is checked and rebuilt by the Windows build's kerfjoin
    and, from scratch, by wine's cmd running the restore script;
  - the Windows build's split is checked and rebuilt by the native kerfjoin;
  - a recovery set that one build's kerfjoin --protect 1 writes for its
    split mends a lost piece in the other build's join: the native set in
    the exe's, the exe's set in the native join.

Each rebuilt file must hold the source's bytes.
"""

import argparse
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
import harness  # noqa: E402
from harness import MIB, Skip  # noqa: E402

# A character whose code page 932 form ends in the byte 0x5C, three of them.
TRAIL_5C = "表ソ能"

# name: (source name, DIR or None); names and DIR as typed on a command line.
NAMES = {
    # 表 is 0x95 0x5C: the second byte is a backslash.
    "trail-byte-5c": ("表.bin", None),
    # A blank between two 0x5C second bytes.
    "blank": ("ソフト 能力.dat", "出力"),
    # About 120 such characters in the path: a folder of 42 and a name of 78
    # (a name of more would pass the 255 bytes a Linux file name holds once
    # it is UTF-8 on disk, three bytes each).
    "long": ((TRAIL_5C * 26) + ".bin", TRAIL_5C * 14),
    # What cmd reads in a script: percent, ampersand, exclamation mark.
    "cmd-characters": ("a %PATH% & b!c!.bin", None),
}
SOURCE_SIZE = 3 * MIB + 1
# The names whose splits are also protected and mended across the builds: all
# but "long", whose recovery volumes' temporary names pass the 255 bytes a
# Linux file name holds.
MEND_NAMES = {"trail-byte-5c", "blank", "cmd-characters"}


class Build:
    """The commands of one build and how they are started."""

    def __init__(self, runner, kerfcut, kerfjoin):
        self.runner = runner
        self.kerfcut = os.path.abspath(kerfcut)
        self.kerfjoin = os.path.abspath(kerfjoin)
        self.label = runner.build

    def run(self, program, args, cwd):
        return self.runner.start(self.runner.command(program, args), cwd, timeout=300)


def listing(folder):
    """{relative name: bytes with timestamps masked} of every file below folder,
    and the set of folders."""
    files, dirs = {}, set()
    for root, subdirs, names in os.walk(folder):
        rel = os.path.relpath(root, folder)
        for d in subdirs:
            dirs.add(os.path.normpath(os.path.join(rel, d)))
        for n in names:
            with open(os.path.join(root, n), "rb") as f:
                files[os.path.normpath(os.path.join(rel, n))] = harness.TIMESTAMP.sub(
                    b"<TIME>", f.read())
    return files, dirs


def cut(build, source, directory, workdir):
    """Cuts the source in a fresh working directory; (report, faults)."""
    os.makedirs(workdir)
    with open(os.path.join(workdir, source), "wb") as f:
        f.write(harness.pattern_bytes(SOURCE_SIZE))
    args = ["1", source]
    if directory:
        os.mkdir(os.path.join(workdir, directory))
        args.append(directory)
    result = build.run(build.kerfcut, args, workdir)
    faults = []
    if result.returncode != 0:
        faults.append("%s kerfcut: exit %d\n%s" % (build.label, result.returncode,
                                                    result.stdout.decode("cp932", "replace")))
    return harness.mask(result.stdout, build.runner.line_end), faults


def rebuild(build, pieces, source, how):
    """Rebuilds the source in the pieces' folder by how ("check", "join" or
    "cmd"); the faults."""
    script = harness.script_name(source)
    target = os.path.join(pieces, source)
    if os.path.exists(target):
        os.remove(target)
    label = "%s %s" % (build.label, how)
    if how == "cmd":
        # cmd would cut its own command line at the "&" of a script's name
        # before it reads the script; a copy under a plain name holds the
        # same bytes.
        shutil.copyfile(os.path.join(pieces, script), os.path.join(pieces, "restore.bat"))
        result = build.run("cmd", ["/c", "restore.bat"], pieces)
        os.remove(os.path.join(pieces, "restore.bat"))
    else:
        result = build.run(build.kerfjoin, (["--check"] if how == "check" else []) + [script],
                           pieces)
    said = (result.stdout + result.stderr).decode("cp932", "replace")[-800:]
    if result.returncode != 0:
        return ["%s: exit %d\n%s" % (label, result.returncode, said)]
    if how == "check":
        return ["%s: wrote %s" % (label, source)] if os.path.exists(target) else []
    if not os.path.isfile(target):
        return ["%s: nothing rebuilt\n%s" % (label, said)]
    with open(target, "rb") as f:
        if f.read() != harness.pattern_bytes(SOURCE_SIZE):
            return ["%s: the rebuilt file differs from the source" % label]
    os.remove(target)
    return []


def mend(protector, joiner, pieces, source, lost):
    """Protects the split in pieces with protector's kerfjoin, removes piece
    number lost and rebuilds the source with joiner's; the faults. The set
    and the piece are put back as they were after."""
    script = harness.script_name(source)
    label = "%s set, %s join" % (protector.label, joiner.label)
    result = protector.run(protector.kerfjoin, ["--protect", "1", script], pieces)
    if result.returncode != 0:
        return ["%s: --protect exit %d\n%s" % (label, result.returncode,
                                               result.stdout.decode("cp932", "replace"))]
    piece = os.path.join(pieces, harness.piece_name(source, lost))
    os.rename(piece, piece + ".away")
    try:
        faults = rebuild(joiner, pieces, source, "join")
    finally:
        os.rename(piece + ".away", piece)
        for name in os.listdir(pieces):
            if name.endswith(".par2"):
                os.remove(os.path.join(pieces, name))
    return ["%s: %s" % (label, fault) for fault in faults]


def run_name(name, native, windows, keep):
    source, directory = NAMES[name]
    top = native.runner.workdir("kerfcut-cross-")
    faults = []
    try:
        made = {}
        for build in (native, windows):
            workdir = os.path.join(top, build.label)
            report, cut_faults = cut(build, source, directory, workdir)
            faults += cut_faults
            made[build.label] = (workdir, report)
        if faults:
            return faults

        native_dir, native_report = made["native"]
        windows_dir, windows_report = made["windows"]
        if native_report.replace(b"\n", b"\r\n") != windows_report:
            faults.append("the reports differ beyond line ends\n" + harness.describe_difference(
                windows_report, native_report.replace(b"\n", b"\r\n")))
        native_files, native_dirs = listing(native_dir)
        windows_files, windows_dirs = listing(windows_dir)
        if native_dirs != windows_dirs or set(native_files) != set(windows_files):
            faults.append("the names on disk differ: native %s, windows %s"
                          % (sorted(set(native_files) | native_dirs),
                             sorted(set(windows_files) | windows_dirs)))
        for file in sorted(set(native_files) & set(windows_files)):
            if native_files[file] != windows_files[file]:
                faults.append("%s differs\n%s" % (file, harness.describe_difference(
                    windows_files[file], native_files[file])))
        expected = {source, harness.script_name(source)}
        for n in range(1, SOURCE_SIZE // MIB + 2):
            piece = harness.piece_name(source, n)
            expected |= {piece, harness.checksum_name(piece)}
        found = {os.path.basename(f) for f in native_files}
        if found != expected:
            faults.append("native names on disk %s, expected %s"
                          % (sorted(found), sorted(expected)))
        if faults:
            return faults

        def pieces(workdir):
            return os.path.join(workdir, directory) if directory else workdir

        for how in ("check", "join", "cmd"):
            faults += rebuild(windows, pieces(native_dir), source, how)
        for how in ("check", "join"):
            faults += rebuild(native, pieces(windows_dir), source, how)
        if name in MEND_NAMES:
            faults += mend(native, windows, pieces(native_dir), source, 1)
            faults += mend(windows, native, pieces(windows_dir), source, SOURCE_SIZE // MIB + 1)
        return faults
    finally:
        if keep:
            print("  kept " + top)
        else:
            shutil.rmtree(top, ignore_errors=True)


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(NAMES))
        return 0
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for option in ("kerfcut", "kerfjoin", "native_kerfcut", "native_kerfjoin"):
        parser.add_argument("--" + option.replace("_", "-"), "--" + option, dest=option,
                            required=True)
    parser.add_argument("--wine", action="store_true",
                        help="accepted for the other runners' sake: the Windows build always "
                             "runs under wine")
    parser.add_argument("--keep", action="store_true", help="keep the working directories")
    parser.add_argument("cases", nargs="*", help="names of the table to run (default: all)")
    parser.add_argument("--emulator", nargs=argparse.REMAINDER,
                        help="the command that starts a Windows program")
    options = parser.parse_args()
    native_runner = harness.Runner(None, options.keep)
    windows_runner = harness.Runner(harness.wine_command(options.emulator), options.keep)
    # Both builds with the same locale, as one user would run them.
    native_runner.env = dict(windows_runner.env)
    native = Build(native_runner, options.native_kerfcut, options.native_kerfjoin)
    windows = Build(windows_runner, options.kerfcut, options.kerfjoin)
    options.wine = False  # the hint for a second run needs no --wine

    def run(name):
        for path in (native.kerfcut, native.kerfjoin):
            if not os.path.exists(path):
                raise Skip("no native build at " + path)
        return run_name(name, native, windows, options.keep), ""

    return harness.run_cases(parser, options, list(NAMES), run, windows_runner,
                             programs=("kerfcut", "kerfjoin", "native_kerfcut",
                                       "native_kerfjoin"))


if __name__ == "__main__":
    sys.exit(main())
