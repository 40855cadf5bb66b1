#!/usr/bin/env python3
"""Round trips and faults of kerfjoin, on splits that kerfcut made.

    python3 tests/cli/run_join_tests.py --kerfcut PATH --kerfjoin PATH [--keep]
        [--update] [--group small|large] [CASE ...] [--wine [--emulator COMMAND ...]]
    python3 tests/cli/run_join_tests.py --list

Options as for run_cli_tests.py. Every case is one file in tests/cli/cases/join/,
NAME.case, in the sections of kerfcut's cases (setup, builds, file-size-limit,
run, exit, stdout, names, file NAME) and these:

  -- prepare --    what is done after the setup and before the run, a step a
                   line, written as in a POSIX shell (names relative to the
                   working directory, with "/"):
                     kerfcut ARGUMENTS     kerfcut run in the working directory;
                                           it must succeed
                     kerfjoin ARGUMENTS    kerfjoin of the same build, as kerfcut
                                           (to write a recovery set)
                     par2 ARGUMENTS        Debian's par2 run natively, as kerfcut
                                           (a set that another tool made)
                     move NAME... FOLDER   files moved into FOLDER (made when
                                           missing); NAME may hold * and ?
                     remove NAME
                     mkdir NAME
                     flip NAME OFFSET      the lowest bit of the byte at OFFSET
                                           inverted
                     append NAME TEXT
                     cut NAME COUNT        the last COUNT bytes dropped
                     keep-lines NAME COUNT all but the first COUNT lines dropped
                     set-line NAME N TEXT  line N (from 1) becomes TEXT, its line
                                           end kept
                     replace NAME OLD NEW  every OLD becomes NEW (code page 932)
                     pad NAME SIZE         zeros appended up to SIZE bytes
                     link NAME TARGET      NAME becomes a symbolic link to TARGET
                                           (relative to NAME's folder, or absolute)
                     fifo NAME             NAME becomes a FIFO
                     leftovers NAME COUNT  empty files NAME.join-1.tmp to
                                           NAME.join-COUNT.tmp, as killed runs
                                           leave them
                   and two steps that need more than a folder:
                     tmpfs FOLDER          a 4 MiB tmpfs mounted at FOLDER; where
                                           none can be mounted, natively a file
                                           size limit of 1.5 MiB binds the run
                                           instead and the expected stdout has
                                           ERROR_FILE_TOO_LARGE (0x000000DF) for
                                           ERROR_DISK_FULL (0x00000070); under
                                           wine the case is skipped
                     large-split FOLDER NAME  a split of 4 GiB of zeros and "end"
                                           in pieces of 2048 MiB, as kerfcut
                                           leaves it, made without cutting 4 GiB
                                           (sparse pieces of known digests), and
                                           NAME, the sparse source it restores;
                                           skipped with less than 4.5 GiB free
                     mount FOLDER          a 16 MiB tmpfs mounted at FOLDER; the
                                           case is skipped where none can be
                                           mounted (it takes root)
  -- directory --  the folder the run starts in (default: the working directory)
  -- stderr --     the expected standard error (else it must be empty natively;
                   wine may talk on it)
  -- result --     the file the run may write, one of
                     NAME = SOURCE         rebuilt, byte for byte SOURCE
                     NAME absent           not written
                     NAME unchanged        the file the setup made, left as it was
                     stdout = SOURCE       standard output (a file) is byte for
                                           byte SOURCE; the stdout section is
                                           then empty
                     stdout closed         standard output is a pipe that no
                                           one reads, its reader gone before
                                           the run starts
  -- written --    the files the run writes besides the result, one a line:
                   NAME, or NAME MD5 for a file whose bytes are known (the same
                   on every build)
  -- removed --    the files the run deletes, one a line
  -- after --      steps after the run, as in prepare (kerfjoin included:
                   it must succeed), and
                     par2 ARGUMENTS        Debian's par2 run natively in the
                                           working directory; it must succeed
  -- paths --      texts written with "/" in the run line and the output, which
                   the Windows build gets and writes with "\\"
  -- interrupt --  the stdout text after which the run's stdout, a pipe of one
                   page, is read no more; once the run waits to write its
                   report, with a file of its own beside the target (the
                   temporary target), it is sent a signal: natively SIGINT,
                   SIGHUP and SIGTERM, each in a run of its own, and it must
                   die by that signal; under wine SIGINT, which wine turns into
                   a Ctrl-C, and it must exit with STATUS_CONTROL_C_EXIT's low
                   byte (wine sets no handler for SIGHUP and SIGTERM: their
                   default action ends a wine process before any of its code
                   runs). No exit or stdout section is read.
  -- drive --      under --wine only: "LETTER: FOLDER", the drive that names
                   FOLDER of the working directory (made when missing) for the
                   prepare steps and the run
  -- group --      "large" for a case that takes seconds rather than a fraction
                   of one (left out of a sanitizer build)

In run and kerfcut lines, an argument "$WORK/NAME" is the absolute path of
NAME in the working directory, as the program names it.

Every run must leave everything in the working directory as it was (each
file's inode, size and time of last change), save the result file, the
written files and the removed ones: nothing else changed, no temporary file
left.
"""

import argparse
import contextlib
import filecmp
import glob
import hashlib
import os
import shlex
import shutil
import signal
import subprocess
import tempfile
import sys
import time

# The shared harness beside this file, imported without leaving compiled
# files in the source tree.
sys.dont_write_bytecode = True
import harness  # noqa: E402
from harness import MIB, CaseError, Skip, native_path  # noqa: E402

CASES_DIR = os.path.join(harness.CASES_DIR, "join")
# The MD5 of 2048 MiB of zeros, and of 4096 MiB of zeros followed by "end".
ZERO_PIECE_MD5 = "a981130cf2b7e09f4686dc273cf7187e"
LARGE_WHOLE_MD5 = "29f9fe6f34f27cd12fbdee8ce0645c90"
# The signals an interrupt case is sent, each in a run of its own, and the
# exit code of a Windows process that Ctrl-C ended.
INTERRUPTS = [signal.SIGINT, signal.SIGHUP, signal.SIGTERM]
INTERRUPTS_UNDER_WINE = [signal.SIGINT]
STATUS_CONTROL_C_EXIT = 0xC000013A
# The error codes of a write that finds no room, and one beyond the file size limit.
DISK_FULL = "error 0x00000070"
FILE_TOO_LARGE = "error 0x000000DF"


def read_case(path):
    case = harness.Case(path)
    for run in case.runs:
        if not run or run[0] != "kerfjoin":
            raise CaseError("a run line starts with kerfjoin")
    for step in case.prepare:
        if step[0] not in STEPS and step[0] not in ("kerfcut", "kerfjoin", "par2", "tmpfs",
                                                     "mount", "large-split"):
            raise CaseError("unknown prepare step: " + step[0])
    for step in case.after:
        if step[0] not in STEPS and step[0] not in ("par2", "kerfjoin"):
            raise CaseError("unknown after step: " + step[0])
    return case


# -- edits of the prepare section -----------------------------------------------

def rewrite(path, change):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(change(data))


def flip(data, offset):
    return data[:offset] + bytes([data[offset] ^ 0x01]) + data[offset + 1:]


def set_line(data, n, text):
    lines = data.splitlines(keepends=True)
    line = lines[n - 1]
    end = line[len(line.rstrip(b"\r\n")):]
    lines[n - 1] = text + end
    return b"".join(lines)


def cp932(text):
    return text.encode("cp932")


# name, arguments after the file -> the file's new bytes from its old ones.
STEPS = {
    "remove": None,
    "mkdir": None,
    "move": None,
    "flip": lambda data, offset: flip(data, int(offset)),
    "append": lambda data, text: data + cp932(text),
    "cut": lambda data, count: data[:-int(count)],
    "keep-lines": lambda data, count: b"".join(data.splitlines(keepends=True)[:int(count)]),
    "set-line": lambda data, n, text: set_line(data, int(n), cp932(text)),
    "replace": lambda data, old, new: data.replace(cp932(old), cp932(new)),
    "pad": lambda data, size: data + b"\0" * (int(size) - len(data)),
    "link": None,
    "fifo": None,
    "leftovers": None,
}


def snapshot(workdir, leave_out):
    """Every entry under workdir but those in leave_out and FIFOs, by its path relative
    to workdir: a file with what a change of it would change (its inode, size
    and time of last change), a folder as one."""
    found = {}
    for root, dirs, files in os.walk(workdir):
        for d in dirs:
            found[os.path.relpath(os.path.join(root, d), workdir)] = "dir"
        for f in files:
            path = os.path.join(root, f)
            rel = os.path.relpath(path, workdir)
            if rel in leave_out or not os.path.isfile(path):
                continue
            info = os.stat(path)
            found[rel] = (info.st_ino, info.st_size, info.st_mtime_ns)
    return found


class Runner(harness.Runner):
    def __init__(self, kerfcut, kerfjoin, wine, keep=False, update=False):
        super().__init__(wine, keep, update)
        self.kerfcut = os.path.abspath(kerfcut)
        self.kerfjoin = os.path.abspath(kerfjoin)
        # Set by the prepare steps of a run: the tmpfs mounts to unmount after it,
        # the file size limit that binds it, and the changes of its expected
        # stdout that go with that limit.
        self.mounted = []
        self.limit = None
        self.stdout_fixes = {}

    def arguments(self, case, args, workdir):
        out = []
        for a in args:
            if a.startswith("$WORK/"):
                a = self.absolute_for_program(os.path.join(workdir, native_path(a[len("$WORK/"):])))
            for p in case.paths:
                a = a.replace(p, self.program_path(p))
            out.append(a)
        return out

    def run_case(self, case):
        """The faults of every run line of the case; empty when it passed."""
        reason = case.skip_reason(self)
        if reason:
            raise Skip(reason)
        faults = []
        signals = [None]
        if case.interrupt:
            signals = INTERRUPTS_UNDER_WINE if self.wine else INTERRUPTS
        for args in case.runs:
            for sig in signals:
                workdir = self.workdir("kerfjoin-cli-")
                self.mounted = []
                label = shlex.join(args) + (" (%s)" % sig.name if sig else "")
                try:
                    drive = contextlib.nullcontext()
                    if case.drive:
                        folder = os.path.join(workdir, native_path(case.drive[1]))
                        os.makedirs(folder, exist_ok=True)
                        drive = self.drive(case.drive[0], folder)
                    with drive:
                        faults += ["%s: %s" % (label, f)
                                   for f in self.run_one(case, args, workdir, sig)]
                finally:
                    for folder in reversed(self.mounted):
                        subprocess.run(["umount", folder], check=False)
                    self.done_with(workdir)
        return faults

    def run_one(self, case, args, workdir, sig=None):
        """The faults of one run line, in the fresh working directory; sig is
        the signal of an interrupt case."""
        self.make_setup(case, workdir)
        self.limit = case.file_size_limit
        self.stdout_fixes = {}
        for step in case.prepare:
            self.prepare(case, step, workdir)
        stream = bool(case.result) and case.result[0] == "stdout"
        result_name = native_path(case.result[0]) if case.result and not stream else None
        old = None
        if case.result and case.result[1] == "unchanged":
            old = harness.md5_of(os.path.join(workdir, result_name))
        leave_out = ({result_name} | {native_path(w[0]) for w in case.written}
                     | {native_path(r) for r in case.removed})
        before = snapshot(workdir, leave_out)

        cwd = os.path.join(workdir, native_path(case.directory)) if case.directory else workdir
        command = self.command(self.kerfjoin, self.arguments(case, args[1:], workdir))
        if case.interrupt:
            faults = self.interrupt(case, command, cwd, sig,
                                    lambda: snapshot(workdir, leave_out).keys() - before.keys())
        elif stream and case.result[1] == "closed":
            faults = self.check_streams(case, self.start_into_closed_pipe(command, cwd))
        else:
            result = self.start(command, cwd, self.limit, timeout=600)
            faults = []
            if stream:
                with open(os.path.join(workdir, native_path(case.result[2])), "rb") as f:
                    if result.stdout != f.read():
                        faults.append("stdout is not %s (%d bytes)" % (case.result[2],
                                                                         len(result.stdout)))
                result.stdout = b""
            faults += self.check_streams(case, result)

        if snapshot(workdir, leave_out) != before:
            after = snapshot(workdir, leave_out)
            changed = sorted(set(after.items()) ^ set(before.items()))
            faults.append("the run changed more than its result: %s" % changed[:6])
        if case.result and not stream:
            faults += self.check_result(case, workdir, old)
        faults += self.check_written(case, workdir)
        if not faults:
            for step in case.after:
                faults += self.after_step(case, step, workdir)
        return faults

    def check_written(self, case, workdir):
        faults = ["%s was not deleted" % name for name in case.removed
                  if os.path.lexists(os.path.join(workdir, native_path(name)))]
        for entry in case.written:
            path = os.path.join(workdir, native_path(entry[0]))
            if not os.path.isfile(path):
                faults.append("no " + entry[0])
            elif len(entry) > 1 and harness.md5_of(path) != entry[1]:
                faults.append("%s has MD5 %s, expected %s" % (entry[0], harness.md5_of(path),
                                                              entry[1]))
        return faults

    def after_step(self, case, step, workdir):
        """The faults of one step after the run: par2 must succeed; any other
        step is a prepare step."""
        if step[0] != "par2":
            self.prepare(case, step, workdir)
            return []
        result = subprocess.run(["par2"] + [native_path(a) for a in step[1:]], cwd=workdir,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if result.returncode == 0:
            return []
        return ["%s failed (exit %d): %s" % (shlex.join(step), result.returncode,
                                             result.stdout[-600:].decode("utf-8", "replace"))]

    def start_into_closed_pipe(self, command, cwd):
        """Runs command to its end with its stdout a pipe whose reading end
        is closed already, as a reader that quit leaves it."""
        if self.wine:
            self.wine_starts += 1
        reader, writer = os.pipe()
        os.close(reader)
        try:
            with tempfile.TemporaryFile() as err:
                result = subprocess.run(command, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=writer, stderr=err, timeout=120)
                err.seek(0)
                result.stderr = err.read()
        finally:
            os.close(writer)
        result.stdout = b""
        return result

    def interrupt(self, case, command, cwd, sig, made):
        """The faults of a run sent sig while it waits to write its report;
        made() names the files the run has made so far."""
        marker = self.encode(case.interrupt, case.names, case.paths)
        code, report = harness.interrupt_while_writing(command, cwd, self.env, marker, sig,
                                                       lambda: bool(made()))
        if code is None:
            return [report]
        if self.wine:
            expected = STATUS_CONTROL_C_EXIT & 0xFF
            return [] if code == expected else ["exit code %d, expected %d" % (code, expected)]
        return [] if code == -sig else ["exit code %d, expected death by %s" % (code, sig.name)]

    def check_streams(self, case, result):
        if self.stdout_fixes:
            for old, new in self.stdout_fixes.items():
                case.stdout = case.stdout.replace(old, new)
        faults = self.check_output(case, result, case.paths)
        if case.stderr is not None:
            actual = harness.mask(result.stderr, self.line_end)
            expected = self.expected_output(case.stderr, case.names, case.paths)
            if actual != expected and self.update:
                case.stderr = self.decode_output(actual, case.names, case.paths)
                harness.update_case(case.path, {"stderr": case.stderr})
                print("  updated the stderr of " + case.path)
            elif actual != expected:
                faults.append("stderr differs\n" + harness.describe_difference(expected, actual))
        elif not self.wine and result.stderr:
            faults.append("stderr not empty: %r" % result.stderr[:300])
        return faults

    def check_result(self, case, workdir, old):
        name, what = case.result[0], case.result[1]
        path = os.path.join(workdir, native_path(name))
        if what == "absent":
            return ["%s was written" % name] if os.path.lexists(path) else []
        if not os.path.isfile(path):
            return ["no " + name]
        if what == "unchanged":
            return [] if harness.md5_of(path) == old else [name + " changed"]
        source = os.path.join(workdir, native_path(case.result[2]))
        if not filecmp.cmp(path, source, shallow=False):
            return ["%s differs from %s" % (name, case.result[2])]
        return []

    # -- prepare steps ---------------------------------------------------------

    def prepare(self, case, step, workdir):
        kind, args = step[0], step[1:]

        def at(name):
            return os.path.join(workdir, native_path(name))

        if kind in ("kerfcut", "kerfjoin"):
            program = self.kerfcut if kind == "kerfcut" else self.kerfjoin
            result = self.start(self.command(program, self.arguments(case, args, workdir)),
                                workdir, timeout=600)
            if result.returncode != 0:
                raise CaseError("%s failed (exit %d): %r"
                                % (kind, result.returncode, result.stdout[-300:]))
        elif kind == "par2":
            faults = self.after_step(case, step, workdir)
            if faults:
                raise CaseError(faults[0])
        elif kind == "move":
            os.makedirs(at(args[-1]), exist_ok=True)
            for pattern in args[:-1]:
                for path in sorted(glob.glob(glob.escape(workdir) + os.sep + native_path(pattern))):
                    shutil.move(path, os.path.join(at(args[-1]), os.path.basename(path)))
        elif kind == "remove":
            os.remove(at(args[0]))
        elif kind == "mkdir":
            os.mkdir(at(args[0]))
        elif kind in ("link", "fifo"):
            if os.path.lexists(at(args[0])):
                os.remove(at(args[0]))
            if kind == "link":
                target = args[1] if args[1].startswith("/") else native_path(args[1])
                os.symlink(target, at(args[0]))
            else:
                os.mkfifo(at(args[0]))
        elif kind == "leftovers":
            for n in range(1, int(args[1]) + 1):
                open(at("%s.join-%d.tmp" % (args[0], n)), "wb").close()
        elif kind == "tmpfs":
            self.make_tmpfs(at(args[0]))
        elif kind == "mount":
            self.mount_tmpfs(at(args[0]))
        elif kind == "large-split":
            self.make_large_split(at(args[0]), args[1], at(args[1]))
        else:
            rewrite(at(args[0]), lambda data: STEPS[kind](data, *args[1:]))

    def mount_tmpfs(self, folder):
        os.makedirs(folder, exist_ok=True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", folder],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if mounted.returncode != 0:
            raise Skip("no tmpfs can be mounted here (it takes root)")
        self.mounted.append(folder)

    def make_tmpfs(self, folder):
        os.makedirs(folder, exist_ok=True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", folder],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if mounted.returncode == 0:
            self.mounted.append(folder)
        elif not self.wine:
            self.limit = 3 * MIB // 2
            self.stdout_fixes[DISK_FULL] = FILE_TOO_LARGE
        else:
            raise Skip("no tmpfs can be mounted here, and a file size limit would bind wine too")

    def make_large_split(self, folder, name, source):
        """The pieces, checksum files and script of 4 GiB of zeros and "end",
        and that source itself, all sparse."""
        free = shutil.disk_usage(os.path.dirname(source)).free
        if free < (4 << 30) + (512 << 20):
            raise Skip("needs 4.5 GiB of free disk for the rebuilt file, has %.1f GiB"
                       % (free / (1 << 30)))
        os.makedirs(folder, exist_ok=True)
        base = os.path.basename(name)
        pieces = [(2048 * MIB, ZERO_PIECE_MD5), (2048 * MIB, ZERO_PIECE_MD5),
                  (3, hashlib.md5(b"end").hexdigest())]
        stamp = time.strftime(harness.TIME_FORMAT)
        names = []
        for n, (size, digest) in enumerate(pieces, 1):
            piece = harness.piece_name(base, n)
            with open(os.path.join(folder, piece), "wb") as f:
                if size == 3:
                    f.write(b"end")
                else:
                    f.truncate(size)
            with open(os.path.join(folder, harness.checksum_name(piece)), "wb") as f:
                f.write(harness.checksum_file_bytes(piece, digest, stamp))
            names.append(piece)
        with open(source, "wb") as f:
            f.truncate(4 << 30)
            f.seek(4 << 30)
            f.write(b"end")
        with open(os.path.join(folder, harness.script_name(base)), "wb") as f:
            f.write(harness.script_bytes(LARGE_WHOLE_MD5, names, base))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    harness.add_command_options(parser, ("kerfcut", "kerfjoin"))
    harness.add_case_options(parser)
    parser.add_argument("--group", choices=("small", "large"),
                        help="only the cases that take seconds (large) or the others (small)")
    parser.add_argument("--list", action="store_true",
                        help="print each case's name and group, one a line, and run nothing")
    options = parser.parse_args()
    files = harness.case_files(CASES_DIR)
    if options.list:
        for name, path in files.items():
            print(name, read_case(path).group)
        return 0
    names = list(files)
    if options.group:
        names = [n for n in names if read_case(files[n]).group == options.group]
    wine = harness.wine_command(options.emulator) if options.wine else None
    runner = Runner(options.kerfcut, options.kerfjoin, wine, options.keep, options.update)
    return harness.run_cases(parser, options, names, lambda n: (runner.run_case(read_case(files[n])), ""),
                             runner, ("kerfcut", "kerfjoin"))


if __name__ == "__main__":
    sys.exit(main())
