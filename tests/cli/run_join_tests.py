#!/usr/bin/env python3
"""Round trips and faults of kerfjoin, on splits that kerfcut made.

    python3 tests/cli/run_join_tests.py --kerfcut PATH --kerfjoin PATH [--keep]
        [CASE ...] [--wine [--emulator COMMAND ...]]

--wine runs the Windows builds under wine, through scripts/wine-run.sh (code
page 932, the build tree's own wine prefix) unless --emulator names the command
that starts a Windows program; --emulator takes the rest of the command line.

Every case below is one row of CASES: a source file, the kerfcut command line
that splits it, the folder the split is then moved to (so nothing rests where
kerfcut wrote it), an edit that damages what lies there, the kerfjoin command
line, and what must come of it: the exit code, the exact standard output and
the rebuilt file, which is either the source byte for byte, absent, or the old
file of that name unchanged. After every run the folder must hold what it held
before, and the rebuilt file only when the case says so: nothing else changed,
no temporary file left.

Expected output is a template: {T} is the rebuilt file's name, {W} the whole
source's MD5, {S} its size, {D2} the MD5 piece 2 has after the edit, {R2} the
one its checksum file records, {TMP} the temporary file's path as kerfjoin
names it. Names are compared as the bytes the build uses (UTF-8 natively, code
page 932 under wine); the system's text after "error 0x%08X" is masked, since
it depends on the system and not on the command.

Two cases need more than a folder: "disk-full" mounts a small tmpfs (falling
back to a file-size limit for the native build, and skipping with a message
when neither is possible); "beyond-4gib" joins a sparse split of 4 GiB and 3
bytes in 2048 MiB pieces and is skipped with a message when the disk has less
than 4.5 GiB free; "interrupted" sends a Ctrl-C to a join under wine.
"""

import argparse
import filecmp
import hashlib
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The command runner beside this file, imported without leaving compiled
# files in the source tree.
sys.dont_write_bytecode = True
import run_cli_tests as cli  # noqa: E402

MIB = 1 << 20
ERROR_TEXT = re.compile(rb"(error 0x[0-9A-F]{8}): [^)\n]*")
# The two comment lines of a restore script, in code page 932, before its digest.
# The MD5 of 2048 MiB of zeros, and of 4096 MiB of zeros followed by "end".
LARGE_PIECE_MD5 = "a981130cf2b7e09f4686dc273cf7187e"
LARGE_WHOLE_MD5 = "29f9fe6f34f27cd12fbdee8ce0645c90"
SCRIPT_HEAD = "rem ファイルを復元します。\r\nrem 復元後のファイルのMD5: ".encode("cp932")


class Skip(Exception):
    """A case that cannot run on this machine, with the reason."""


def ok_lines(count):
    return "".join("{T}.%03d.div: OK\n" % n for n in range(1, count + 1))


# -- edits: each takes the case context after the split was moved -------------

def remove(name):
    def edit(ctx):
        os.remove(ctx.path(name.format(T=ctx.target)))
    return edit


def change_byte(name, offset):
    def edit(ctx):
        with open(ctx.path(name.format(T=ctx.target)), "r+b") as f:
            f.seek(offset)
            byte = f.read(1)
            f.seek(offset)
            f.write(bytes([byte[0] ^ 0x01]))
    return edit


def append(name, data):
    def edit(ctx):
        with open(ctx.path(name.format(T=ctx.target)), "ab") as f:
            f.write(data)
    return edit


def rewrite(name, change):
    """Replaces the bytes of a file with change(bytes)."""
    def edit(ctx):
        path = ctx.path(name.format(T=ctx.target))
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(change(data))
    return edit


def old_target(ctx):
    with open(ctx.path(ctx.target), "wb") as f:
        f.write(b"the old file of that name\n")


def both(*edits):
    def edit(ctx):
        for e in edits:
            e(ctx)
    return edit


SCRIPT = "{T}.salvage.bat"
LAST_MD5 = re.compile(rb"[0-9a-f]{32}(?= )")


class Case:
    def __init__(self, name, source, size, split=(), folder="moved", edit=None, join=(),
                 exit=0, stdout="", target="rebuilt", cwd=None, kind=None):
        self.name = name
        self.source = source        # the source's name
        self.size = size            # its size in bytes
        self.split = list(split)    # kerfcut's arguments after the piece size of 1 MiB
        self.folder = folder        # where the split's files are moved
        self.edit = edit
        self.join = list(join)      # kerfjoin's options before the script
        self.exit = exit
        self.stdout = stdout
        self.target = target        # "rebuilt", "absent" or "old"
        self.cwd = cwd              # "folder": kerfjoin runs there, given the bare script name
        self.kind = kind            # None, "disk-full", "beyond-4gib" or "usage"


OK_2 = ok_lines(3) + "{T}: OK (3 pieces, {S} bytes, MD5 {W}), written\n"
NOTHING = "; nothing written\n"

CASES = [
    # Round trips.
    Case("moved", "A.bin", 2 * MIB + 1, stdout=OK_2),
    Case("output-directory", "A.bin", 2 * MIB + 1, split=["out"], folder="else/where",
         stdout=OK_2),
    Case("absolute-source-path", "A.bin", 2 * MIB + 1, split=["<absolute>"], stdout=OK_2),
    Case("run-in-the-folder", "A.bin", 2 * MIB + 1, cwd="folder", stdout=OK_2),
    Case("check-only", "A.bin", 2 * MIB + 1, join=["--check"], target="absent",
         stdout=ok_lines(3) + "{T}: OK (3 pieces, {S} bytes, MD5 {W})\n"),
    Case("empty-source", "E.bin", 0,
         stdout=ok_lines(1) + "{T}: OK (1 piece, 0 bytes, MD5 {W}), written\n"),
    Case("one-piece", "one.bin", 1000,
         stdout=ok_lines(1) + "{T}: OK (1 piece, 1000 bytes, MD5 {W}), written\n"),
    Case("cmd-characters", "a b&c^d%e!.bin", 2 * MIB + 1, stdout=OK_2),
    Case("shift-jis-1", "表.bin", 2 * MIB + 1, stdout=OK_2),
    Case("shift-jis-2", "ソフト.dat", 2 * MIB + 1, stdout=OK_2),
    Case("many-copy-lines", "long-" + "x" * 150 + ".bin", 64 * MIB + 1,
         stdout=ok_lines(65) + "{T}: OK (65 pieces, {S} bytes, MD5 {W}), written\n"),
    Case("1001-pieces", "many.bin", 1000 * MIB + 1,
         stdout=ok_lines(1001) + "{T}: OK (1001 pieces, {S} bytes, MD5 {W}), written\n"),
    Case("no-checksum-files", "A.bin", 2 * MIB + 1,
         edit=both(remove("{T}.001.div.md5"), remove("{T}.003.div.md5")),
         stdout="{T}.001.div: no checksum file\n{T}.002.div: OK\n{T}.003.div: no checksum file\n"
                "{T}: OK (3 pieces, {S} bytes, MD5 {W}), written\n"),
    Case("force-replaces", "A.bin", 2 * MIB + 1, edit=old_target, join=["--force"],
         stdout=OK_2),
    Case("beyond-4gib", "big.bin", (4 << 30) + 3, kind="beyond-4gib",
         stdout=ok_lines(3) + "{T}: OK (3 pieces, {S} bytes, MD5 {W}), written\n"),

    # Faults: exit 1, the message, and nothing changed.
    Case("missing-middle-piece", "A.bin", 2 * MIB + 1, edit=remove("{T}.002.div"), exit=1,
         target="absent",
         stdout="{T}.001.div: OK\n{T}.002.div: MISSING\n{T}.003.div: OK\n"
                "{T}: FAILED (3 pieces: 1 missing, 0 failed)" + NOTHING),
    Case("changed-byte", "A.bin", 2 * MIB + 1, edit=change_byte("{T}.002.div", 4096), exit=1,
         target="absent",
         stdout="{T}.001.div: OK\n{T}.002.div: FAILED (MD5 {D2}, its checksum file records {R2})\n"
                "{T}.003.div: OK\n{T}: FAILED (3 pieces: 0 missing, 1 failed)" + NOTHING),
    Case("changed-byte-no-checksum-file", "A.bin", 2 * MIB + 1,
         edit=both(change_byte("{T}.002.div", 0), remove("{T}.002.div.md5")), exit=1,
         target="absent",
         stdout="{T}.001.div: OK\n{T}.002.div: no checksum file\n{T}.003.div: OK\n"
                "{T}: FAILED (3 pieces, {S} bytes, MD5 {X}, the script records {W})" + NOTHING),
    Case("bytes-appended-to-last-piece", "A.bin", 2 * MIB + 1,
         edit=append("{T}.003.div", b"more"), exit=1, target="absent",
         stdout="{T}.001.div: OK\n{T}.002.div: OK\n"
                "{T}.003.div: FAILED (MD5 {D3}, its checksum file records {R3})\n"
                "{T}: FAILED (3 pieces: 0 missing, 1 failed)" + NOTHING),
    Case("checksum-file-disagrees", "A.bin", 2 * MIB + 1,
         edit=rewrite("{T}.002.div.md5", lambda d: LAST_MD5.sub(b"0" * 32, d)), exit=1,
         target="absent",
         stdout="{T}.001.div: OK\n{T}.002.div: FAILED (MD5 {D2}, its checksum file records {R2})\n"
                "{T}.003.div: OK\n{T}: FAILED (3 pieces: 0 missing, 1 failed)" + NOTHING),
    Case("checksum-file-of-another-piece", "A.bin", 2 * MIB + 1,
         edit=rewrite("{T}.002.div.md5", lambda d: d.replace(b".002.div", b".001.div")), exit=1,
         target="absent",
         stdout="{T}.001.div: OK\n{T}.002.div: FAILED (its checksum file is for {T}.001.div)\n"
                "{T}.003.div: OK\n{T}: FAILED (3 pieces: 0 missing, 1 failed)" + NOTHING),
    Case("checksum-file-not-understood", "A.bin", 2 * MIB + 1,
         edit=rewrite("{T}.002.div.md5", lambda d: d.replace(b"\n\n", b"\nx\n")), exit=1,
         target="absent",
         stdout="{T}.001.div: OK\n{T}.002.div: FAILED (its checksum file is not one that kerfcut "
                "writes)\n{T}.003.div: OK\n{T}: FAILED (3 pieces: 0 missing, 1 failed)" + NOTHING),
    Case("piece-cannot-be-opened", "A.bin", 2 * MIB + 1,
         edit=both(remove("{T}.002.div"), lambda ctx: os.mkdir(ctx.path(ctx.target + ".002.div"))),
         exit=1, target="absent",
         stdout="{T}.001.div: OK\n{T}.002.div: FAILED (cannot be opened: error 0x00000005)\n"
                "{T}.003.div: OK\n{T}: FAILED (3 pieces: 0 missing, 1 failed)" + NOTHING),
    Case("script-cut-short", "A.bin", 2 * MIB + 1, edit=rewrite(SCRIPT, lambda d: d[:-30]),
         exit=1, target="absent",
         stdout="{SCRIPT}: not a restore script that kerfcut writes, line 4: the script is cut "
                "short: the line has no line end\n"),
    Case("script-cut-at-a-line-end", "long-" + "x" * 150 + ".bin", 64 * MIB + 1,
         edit=rewrite(SCRIPT, lambda d: d[:d.index(b"\r\nCOPY /B", d.index(b"COPY /B")) + 2]),
         exit=1, target="absent", stdout="<first-line-pieces>"),
    Case("script-names-parent-folder", "A.bin", 2 * MIB + 1,
         edit=rewrite(SCRIPT, lambda d: d.replace(b'"A.bin', b'"..\\A.bin')), exit=1,
         target="absent",
         stdout="{SCRIPT}: not a restore script that kerfcut writes, line 4: the rebuilt file's "
                "name holds a path separator\n"),
    Case("script-names-absolute-path", "A.bin", 2 * MIB + 1,
         edit=rewrite(SCRIPT, lambda d: d.replace(b'"A.bin', b'"C:\\A.bin')), exit=1,
         target="absent",
         stdout="{SCRIPT}: not a restore script that kerfcut writes, line 4: the rebuilt file's "
                "name holds a path separator\n"),
    Case("target-exists", "A.bin", 2 * MIB + 1, edit=old_target, exit=1, target="old",
         stdout="{T}: FAILED (the file exists; --force replaces it)" + NOTHING),
    Case("force-keeps-old-on-failure", "A.bin", 2 * MIB + 1,
         edit=both(old_target, change_byte("{T}.002.div", 7)), join=["--force"], exit=1,
         target="old",
         stdout="{T}.001.div: OK\n{T}.002.div: FAILED (MD5 {D2}, its checksum file records {R2})\n"
                "{T}.003.div: OK\n{T}: FAILED (3 pieces: 0 missing, 1 failed)" + NOTHING),
    Case("check-reports-without-writing", "A.bin", 2 * MIB + 1,
         edit=remove("{T}.001.div"), join=["--check"], exit=1, target="absent",
         stdout="{T}.001.div: MISSING\n{T}.002.div: OK\n{T}.003.div: OK\n"
                "{T}: FAILED (3 pieces: 1 missing, 0 failed)\n"),
    Case("inexact-argument", "A.bin", 2 * MIB + 1, folder="a", kind="inexact", exit=2,
         target="absent", stdout=""),
    Case("interrupted", "A.bin", 2 * MIB + 1, kind="interrupted", target="absent"),
    Case("disk-full", "A.bin", 2 * MIB + 1, kind="disk-full", exit=1, target="absent",
         stdout="{T}.001.div: OK\n{T}: FAILED (cannot write {TMP}: {FULL}); nothing written\n"),

    # The command line.
    Case("usage-no-arguments", None, 0, kind="usage", exit=2, stdout=""),
    Case("usage-unknown-option", None, 0, kind="usage", join=["--quick", "x.bat"], exit=2,
         stdout=""),
    Case("usage-two-scripts", None, 0, kind="usage", join=["a.bat", "b.bat"], exit=2, stdout=""),
    Case("help", None, 0, kind="usage", join=["--help"], stdout="<usage>"),
    Case("version", None, 0, kind="usage", join=["--version"], stdout="kerfjoin 1.0.0\n"),
]


# The cases that take seconds rather than a fraction of one; CTest runs them
# beside the others.
LARGE_CASES = {"1001-pieces", "beyond-4gib"}


def write_source(path, case):
    """Random bytes from a seed of the case's name, so every piece differs; a
    large source is sparse, with a marker at the start of every MiB."""
    with open(path, "wb") as f:
        if case.size <= 64 * MIB:
            f.write(random.Random(case.name).randbytes(case.size))
            return
        f.truncate(case.size)
        for n in range(0, case.size, MIB):
            f.seek(n)
            f.write(b"MiB %d." % (n // MIB))
        f.truncate(case.size)


def md5_of(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        while chunk := f.read(4 * MIB):
            digest.update(chunk)
    return digest.hexdigest()


def snapshot(folder):
    """Every file under folder, by its path relative to folder, with what a
    change of it would change: its inode, size and time of last change."""
    found = {}
    for root, _, files in os.walk(folder):
        for f in files:
            path = os.path.join(root, f)
            info = os.stat(path)
            found[os.path.relpath(path, folder)] = (info.st_ino, info.st_size, info.st_mtime_ns)
    return found


class Context:
    """A case at run time: its folders and the names and digests the
    expectations are filled with."""

    def __init__(self, runner, case, workdir):
        self.case = case
        self.workdir = workdir
        self.folder = os.path.join(workdir, *case.folder.split("/"))
        self.target = case.source
        self.fields = {}

    def path(self, name):
        return os.path.join(self.folder, name)

    def name_for_program(self, runner, name):
        return runner.separator.join(self.case.folder.split("/") + [name])


class Runner(cli.Runner):
    def __init__(self, kerfcut, kerfjoin, wine, keep):
        super().__init__(kerfjoin, wine, keep)
        self.kerfcut = os.path.abspath(kerfcut)
        self.kerfjoin = self.exe
        self.separator = "\\" if wine else "/"

    def run(self, program, args, cwd, limit=None):
        """Runs program with args; limit, when given, caps the size of the
        files it writes (a write beyond it fails, the platform layer sees to
        it that the process is not ended)."""
        return self.start((self.wine or []) + [program] + args, cwd, file_size_limit=limit,
                          timeout=600)

    def absolute_for_program(self, path):
        if self.wine:
            return "Z:" + path.replace("/", "\\")
        return path

    def text(self, data):
        """Output as compared: line ends as in a file, the system's error texts masked."""
        if self.wine:
            data = data.replace(b"\r\n", b"\n")
        return ERROR_TEXT.sub(rb"\1", data)

    # -- a case ------------------------------------------------------------

    def run_case(self, case):
        workdir = tempfile.mkdtemp(prefix="kerfjoin-cli-")
        mounted = None
        try:
            if case.kind == "usage":
                return self.run_usage(case, workdir)
            ctx = Context(self, case, workdir)
            limit = None
            if case.kind == "beyond-4gib":
                self.make_large_split(ctx)  # the whole digest of the split is known
            else:
                self.make_split(ctx)
            if case.kind == "disk-full":
                mounted, limit = self.make_disk_full(ctx)
            if case.kind == "interrupted":
                return self.run_interrupted(ctx)
            if case.kind == "inexact" and not self.wine:
                raise Skip("only the Windows build gets its arguments through a code page")
            if case.edit:
                case.edit(ctx)
            self.fill_fields(ctx)
            before = snapshot(ctx.folder)
            target_path = ctx.path(ctx.target)
            ctx.fields["old"] = md5_of(target_path) if os.path.isfile(target_path) else None

            script = SCRIPT.format(T=ctx.target)
            if case.cwd == "folder":
                cwd, script_arg = ctx.folder, script
            else:
                cwd, script_arg = workdir, ctx.name_for_program(self, script)
            if case.kind == "inexact":
                # U+00A5 reaches argv as a backslash: the script's own path,
                # had the argument not been refused.
                script_arg = "a\u00a5" + script
            ctx.fields["SCRIPT"] = script_arg
            result = self.run(self.kerfjoin, case.join + [script_arg], cwd, limit)
            faults = self.check(ctx, result, before)
            if case.kind == "inexact" and b"(error 0x00000459" not in result.stderr:
                faults.append("no refusal on stderr: %r" % result.stderr[-300:])
            return faults
        finally:
            if mounted:
                subprocess.run(["umount", mounted], check=False)
            if self.keep:
                print("  kept " + workdir)
            else:
                shutil.rmtree(workdir, ignore_errors=True)

    def make_split(self, ctx):
        case = ctx.case
        write_source(os.path.join(ctx.workdir, case.source), case)
        source_arg = case.source
        split_dir = ctx.workdir
        args = []
        for a in case.split:
            if a == "<absolute>":
                source_arg = self.absolute_for_program(os.path.join(ctx.workdir, case.source))
            else:
                args.append(a)
                split_dir = os.path.join(ctx.workdir, a)
                os.makedirs(split_dir, exist_ok=True)
        result = self.run(self.kerfcut, ["1", source_arg] + args, ctx.workdir)
        if result.returncode != 0:
            raise Skip("kerfcut failed (exit %d): %r" % (result.returncode, result.stdout[-300:]))
        os.makedirs(ctx.folder, exist_ok=True)
        for name in os.listdir(split_dir):
            if name.startswith(case.source + "."):
                shutil.move(os.path.join(split_dir, name), os.path.join(ctx.folder, name))
        # The whole digest kerfjoin must find: the source's own, or for a large
        # source the one the script records (the rebuilt file is compared with
        # the source byte for byte all the same).
        if case.size <= 64 * MIB:
            ctx.fields["W"] = md5_of(os.path.join(ctx.workdir, case.source))
        else:
            with open(os.path.join(ctx.folder, SCRIPT.format(T=ctx.target)), "rb") as f:
                ctx.fields["W"] = re.search(rb"MD5: ([0-9a-f]{32})", f.read()).group(1).decode()

    def make_large_split(self, ctx):
        """A split of 4 GiB of zeros and "end" in pieces of 2048 MiB, as kerfcut
        leaves it, made without cutting 4 GiB: the two big pieces are sparse
        files, and their digests are known."""
        free = shutil.disk_usage(ctx.workdir).free
        if free < (4 << 30) + (512 << 20):
            raise Skip("needs 4.5 GiB of free disk for the rebuilt file, has %.1f GiB"
                       % (free / (1 << 30)))
        os.makedirs(ctx.folder)
        pieces = [(2048 * MIB, LARGE_PIECE_MD5), (2048 * MIB, LARGE_PIECE_MD5),
                  (3, hashlib.md5(b"end").hexdigest())]
        stamp = time.strftime("%a, %d %b %Y %H:%M:%S +0900").encode()
        pieces_list = []
        for n, (size, digest) in enumerate(pieces, 1):
            name = "%s.%03d.div" % (ctx.target, n)
            with open(ctx.path(name), "wb") as f:
                if size == 3:
                    f.write(b"end")
                else:
                    f.truncate(size)
            with open(ctx.path(name + ".md5"), "wb") as f:
                f.write(b"//\n// Kerfcut [Version 0.00.2 : Jan 23 2006]\n//\n//    "
                        + "現在時刻".encode("cp932") + b": " + stamp + b"\n//\n\n"
                        + digest.encode() + b" " + name.encode() + b"\n")
            pieces_list.append('"%s"' % name)
        ctx.fields["W"] = LARGE_WHOLE_MD5
        with open(ctx.path(SCRIPT.format(T=ctx.target)), "wb") as f:
            f.write(SCRIPT_HEAD + ctx.fields["W"].encode() + b"\r\n\r\nCOPY /B "
                    + "+".join(pieces_list).encode() + b' "' + ctx.target.encode() + b'"\r\n')

    def run_interrupted(self, ctx):
        """Interrupts a join while piece 2, a FIFO that gives 5000 bytes and
        then stays open, keeps it waiting in a read: the run must fail and
        leave neither the rebuilt file nor its temporary file. Windows calls
        the console handler that removes the file (wine turns SIGINT into a
        Ctrl-C); natively the signal ends the process without it."""
        if not self.wine:
            raise Skip("natively SIGINT ends the process at once, leaving the temporary file")
        piece = ctx.path(ctx.target + ".002.div")
        os.remove(piece)
        script = ctx.name_for_program(self, SCRIPT.format(T=ctx.target))
        first = (ctx.target + ".001.div: OK").encode(self.name_encoding)
        code, report = cli.interrupt_while_reading(self.wine + [self.kerfjoin, script],
                                                   ctx.workdir, self.env, piece, first,
                                                   signal.SIGINT)
        if code is None:
            return [report]
        faults = [] if code != 0 else ["exit code 0 after SIGINT"]
        left = [n for n in os.listdir(ctx.folder) if n == ctx.target or n.endswith(".tmp")]
        if left:
            faults.append("left behind: %s" % left)
        return faults

    def make_disk_full(self, ctx):
        """Moves the split onto a tmpfs with room for the pieces and half the
        rebuilt file; without a mount, a file-size limit for the native build."""
        full = os.path.join(ctx.workdir, "full")
        os.makedirs(full)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", full],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        limit = None
        if mounted.returncode == 0:
            ctx.fields["FULL"] = "error 0x00000070"  # ERROR_DISK_FULL
        elif not self.wine:
            limit = 3 * MIB // 2
            ctx.fields["FULL"] = "error 0x000000DF"  # ERROR_FILE_TOO_LARGE
        else:
            raise Skip("no tmpfs can be mounted here, and a file-size limit would bind wine too")
        for name in os.listdir(ctx.folder):
            shutil.move(os.path.join(ctx.folder, name), os.path.join(full, name))
        os.rmdir(ctx.folder)
        ctx.case = Case(**{**ctx.case.__dict__, "folder": "full"})
        ctx.folder = full
        ctx.fields["TMP"] = ctx.name_for_program(self, ctx.target + ".join-1.tmp")
        return (full if mounted.returncode == 0 else None), limit

    def fill_fields(self, ctx):
        ctx.fields.update(T=ctx.target, S=str(ctx.case.size))
        for n in (2, 3):
            name = ctx.path("%s.%03d.div" % (ctx.target, n))
            if os.path.isfile(name):
                ctx.fields["D%d" % n] = md5_of(name)
            if os.path.isfile(name + ".md5") and ctx.case.kind != "beyond-4gib":
                with open(name + ".md5", "rb") as f:
                    ctx.fields["R%d" % n] = LAST_MD5.findall(f.read())[-1].decode()
        if ctx.case.edit and "{X}" in ctx.case.stdout:
            digest = hashlib.md5()
            n = 1
            while os.path.isfile(ctx.path("%s.%03d.div" % (ctx.target, n))):
                with open(ctx.path("%s.%03d.div" % (ctx.target, n)), "rb") as f:
                    digest.update(f.read())
                n += 1
            ctx.fields["X"] = digest.hexdigest()

    # -- checks ------------------------------------------------------------

    def check(self, ctx, result, before):
        case = ctx.case
        faults = []
        if result.returncode != case.exit:
            faults.append("exit code %d, expected %d" % (result.returncode, case.exit))
        stdout = case.stdout
        if stdout == "<first-line-pieces>":
            stdout = self.cut_script_stdout(ctx)
        expected = stdout.format(**ctx.fields).encode(self.name_encoding)
        actual = self.text(result.stdout)
        if actual != expected:
            faults.append("stdout differs\n" + cli.describe_difference(expected, actual))
        if not self.wine and result.stderr:
            faults.append("stderr not empty: %r" % result.stderr[:300])

        after = snapshot(ctx.folder)
        target = ctx.target
        rebuilt = after.pop(target, None) is not None
        before.pop(target, None)
        if after != before:
            changed = sorted(set(after.items()) ^ set(before.items()))
            faults.append("the folder changed beyond the rebuilt file: %s" % changed[:6])
        if case.target == "rebuilt":
            if not rebuilt:
                faults.append("no rebuilt file")
            elif case.kind == "beyond-4gib":
                problem = check_large_target(ctx.path(target))
                if problem:
                    faults.append("the rebuilt file is wrong: " + problem)
            elif not filecmp.cmp(ctx.path(target), os.path.join(ctx.workdir, case.source),
                                 shallow=False):
                faults.append("the rebuilt file differs from the source")
        elif case.target == "absent" and rebuilt:
            faults.append("a rebuilt file was left")
        elif case.target == "old" and (not rebuilt or md5_of(ctx.path(target)) != ctx.fields["old"]):
            faults.append("the old file of the rebuilt name changed")
        return faults

    def cut_script_stdout(self, ctx):
        """What a join says of a script cut after its first COPY /B line: the
        pieces that line lists, all OK, and a whole digest that differs, with
        the next piece named as one the script does not list."""
        with open(ctx.path(SCRIPT.format(T=ctx.target)), "rb") as f:
            listed = f.read().count(b'.div"')
        digest = hashlib.md5()
        for n in range(1, listed + 1):
            with open(ctx.path("%s.%03d.div" % (ctx.target, n)), "rb") as f:
                digest.update(f.read())
        return (ok_lines(listed) + "{T}: FAILED (%d pieces, %d bytes, MD5 %s, the script records "
                "{W}; the script does not list {T}.%03d.div); nothing written\n"
                % (listed, listed * MIB, digest.hexdigest(), listed + 1))

    def run_usage(self, case, workdir):
        result = self.run(self.kerfjoin, case.join, workdir)
        faults = []
        if result.returncode != case.exit:
            faults.append("exit code %d, expected %d" % (result.returncode, case.exit))
        out, err = self.text(result.stdout), self.text(result.stderr)
        usage_line = b"Usage: kerfjoin [--check] [--force] SCRIPT\n"
        if case.stdout == "<usage>":
            if not out.startswith(b"kerfjoin 1.0.0\n") or usage_line not in out:
                faults.append("no usage text on stdout: %r" % out[:200])
        elif out != case.stdout.encode():
            faults.append("stdout %r, expected %r" % (out[:200], case.stdout))
        if case.exit == 2 and usage_line not in err:
            faults.append("no usage text on stderr: %r" % err[:300])
        return faults


def check_large_target(path):
    """What is wrong with the rebuilt file of the sparse split, which must
    hold 4 GiB of zeros and "end" (compared, which is faster than an MD5)."""
    zeros = bytes(16 * MIB)
    with open(path, "rb") as f:
        for offset in range(0, 4 << 30, len(zeros)):
            if f.read(len(zeros)) != zeros:
                return "not zero in the 16 MiB from %d" % offset
        tail = f.read()
    return None if tail == b"end" else "it ends in %r" % tail[:16]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--kerfcut", required="--list" not in sys.argv)
    parser.add_argument("--kerfjoin", required="--list" not in sys.argv)
    parser.add_argument("--wine", action="store_true", help="run the Windows builds under wine")
    parser.add_argument("--emulator", nargs=argparse.REMAINDER,
                        help="with --wine: the command that starts a Windows program")
    parser.add_argument("--keep", action="store_true", help="keep the working directories")
    parser.add_argument("--group", choices=("small", "large"),
                        help="only the cases that take seconds (large) or the others (small)")
    parser.add_argument("--list", action="store_true",
                        help="print each case's name and group, one a line, and run nothing")
    parser.add_argument("cases", nargs="*", help="names of the cases to run (default: all)")
    options = parser.parse_args()
    if options.list:
        for case in CASES:
            print(case.name, "large" if case.name in LARGE_CASES else "small")
        return 0

    cases = CASES
    if options.group:
        cases = [c for c in CASES if (c.name in LARGE_CASES) == (options.group == "large")]
    if options.cases:
        unknown = set(options.cases) - {c.name for c in CASES}
        if unknown:
            parser.error("no such case: " + ", ".join(sorted(unknown)))
        cases = [c for c in CASES if c.name in options.cases]
    wine = cli.wine_command(options.emulator) if options.wine else None
    runner = Runner(options.kerfcut, options.kerfjoin, wine, options.keep)
    passed = failed = skipped = 0
    failed_names = []
    started = time.monotonic()
    for case in cases:
        begin = time.monotonic()
        try:
            faults = runner.run_case(case)
        except Skip as e:
            print("skip %s: %s" % (case.name, e))
            skipped += 1
            continue
        except (OSError, ValueError, KeyError, subprocess.TimeoutExpired) as e:
            faults = ["cannot run: %r" % e]
        if faults:
            failed += 1
            failed_names.append(case.name)
            print("FAIL " + case.name)
            for fault in faults:
                print("  " + fault)
        else:
            passed += 1
            print("ok   %s (%.1f s)" % (case.name, time.monotonic() - begin))
    seconds = time.monotonic() - started
    print("(%.1f s%s)" % (seconds, ", %d wine starts" % runner.wine_starts if wine else ""))
    if failed_names:
        again = ["python3", sys.argv[0], "--kerfcut", options.kerfcut,
                 "--kerfjoin", options.kerfjoin] + failed_names
        if options.wine:
            again += ["--wine"] + (["--emulator"] + options.emulator if options.emulator else [])
        print("to run the failed cases again: " + shlex.join(again))
    print("%d passed, %d failed" % (passed, failed))
    if failed == 0 and passed == 0 and skipped > 0:
        return cli.SKIPPED  # CTest's "skipped": no case could run on this machine
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
