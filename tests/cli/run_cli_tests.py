#!/usr/bin/env python3
"""Command-line tests of kerfcut: golden cases run against the built command.

    python3 tests/cli/run_cli_tests.py --exe PATH [--keep] [--update] [CASE ...]
        [--wine [--emulator COMMAND ...]]

--wine runs a Windows build under wine, through scripts/wine-run.sh (code page
932, the build tree's own wine prefix) unless --emulator names the command
that starts a Windows program; --emulator takes the rest of the command line.

Every case is one file in tests/cli/cases/, NAME.case, made of sections that
each start with a line "-- TITLE --"; the text before the first section
describes the case.

  -- setup --        what the working directory holds before the run (names
                     quoted as in a POSIX shell):
                       file NAME SIZE [SEED]   SIZE bytes of the setup pattern
                       sparse NAME SIZE        a sparse file, a marker every MiB
                       dir NAME
                       link NAME TARGET        a symbolic link to TARGET (a
                                               relative one, or /dev/null)
                       hardlink NAME TARGET    a second name of the file TARGET
                       text NAME               a file whose bytes are the
                                               section "-- file NAME --"
  -- builds --       the builds the case runs on ("native", "windows"), when
                     it is not both: what the system hands the command differs
  -- file-size-limit --  KiB: the largest file the command may write (native
                     only: under wine the limit would reach wine's own server)
  -- run --          one command line per line, written as in a POSIX shell
                     ("kerfcut 1 A.bin 'out\\'"); each runs in a fresh
                     directory holding the setup, with the same expectations
  -- exit --         the expected exit code
  -- stdout --       the expected standard output
  -- files --        everything in the directory after the run, one per line:
                       SIZE MD5 NAME   a file of SIZE bytes ("-" for no digest)
                       text NAME       a file whose bytes are the section below
                       dir NAME
                       link NAME       a symbolic link (still one; what it
                                       names is listed under its own name)
  -- file NAME --    the expected bytes of that file
  -- join --         SOURCE = PIECE + PIECE ...: the pieces joined give back
                     the bytes the setup put into SOURCE
  -- names --        the texts of the case that are file names from the command
                     line (code page 932 on both builds, as every text)
  -- drive --        under --wine only: "LETTER: FOLDER", the drive that names
                     FOLDER of the working directory while the command runs
                     (the restore runs in the pieces' folder by its own path)
  -- restore --      under --wine only: one cmd invocation per line ("cmd /c",
                     "cmd /v:on /c"); for every join line the source is
                     removed, the restore script run in the pieces' folder, and
                     the rebuilt file compared with the source bytes and with
                     the digest the script records

Expected texts are stored as UTF-8 with bare line feeds. The runner turns them
into the bytes the command writes: code page 932 on both builds, the names from
the command line included, while the names in "files" are the UTF-8 names on
disk. "\\n" becomes "\\r\\n" in a .bat file, and in stdout under --wine
(text-mode stdout). A final line
"\\ No newline at end of file" says that the text ends without a line end.

--update writes the actual exit code and stdout of each case's first command
line into its file, masked as below, after a deliberate change of the output.

Masked in the actual bytes before comparing: every timestamp
("Sun, 5 Mar 2006 14:03:09 +0900") becomes "<TIME>", and the system's message
after "error: [0x%08X] " becomes "<MESSAGE>" with the line end (its text
depends on the platform and locale, the code does not).

The setup pattern is harness.pattern_bytes: every piece of a file, and every
file of another seed, differs.
"""

import argparse
import contextlib
import hashlib
import os
import re
import shlex
import shutil
import sys

# The shared harness beside this file, imported without leaving compiled
# files in the source tree.
sys.dont_write_bytecode = True
import harness  # noqa: E402
from harness import CaseError, Skip, native_path  # noqa: E402,F401

CASES_DIR = harness.CASES_DIR
PLAIN_NAME = re.compile(r"^[\w.-]+$")


def read_case(path):
    case = harness.Case(path)
    for run in case.runs:
        if not run or run[0] != "kerfcut":
            raise CaseError("a run line starts with kerfcut")
    return case


class Runner(harness.Runner):
    def __init__(self, exe, wine, keep=False, update=False):
        super().__init__(wine, keep, update)
        self.exe = os.path.abspath(exe)

    def expected_stdout(self, case):
        return self.expected_output(case.stdout, case.names)

    def run_case(self, case):
        """The list of faults found; empty when the case passed."""
        reason = case.skip_reason(self)
        if reason is None and self.wine and case.file_size_limit is not None:
            reason = "the file size limit is native only"
        if reason:
            raise Skip(reason)
        faults = []
        for args in case.runs:
            label = shlex.join(args)
            workdir = self.workdir("kerfcut-cli-")
            try:
                self.make_setup(case, workdir)
                drive = contextlib.nullcontext()
                if case.drive:
                    drive = self.drive(case.drive[0],
                                       os.path.join(workdir, native_path(case.drive[1])))
                with drive:
                    result = self.start(self.command(self.exe, args[1:]), workdir,
                                        case.file_size_limit)
                run_faults = self.check_run(case, workdir, result)
                if not run_faults and self.wine:
                    run_faults += self.check_restores(case, workdir)
                faults += ["%s: %s" % (label, f) for f in run_faults]
            finally:
                self.done_with(workdir)
        return faults

    # -- checks ----------------------------------------------------------

    def check_run(self, case, workdir, result):
        faults = self.check_output(case, result)
        # Wine may talk on stderr; the command itself never does.
        if not self.wine and result.stderr:
            faults.append("stderr not empty: %r" % result.stderr[:300])
        faults += self.check_files(case, workdir)
        faults += self.check_joins(case, workdir)
        return faults

    def check_files(self, case, workdir):
        faults = []
        found = scan(workdir)
        expected = {name: (kind, size, digest) for kind, size, digest, name in case.listing}
        for name in sorted(set(found) - set(expected)):
            faults.append("unexpected %s on disk: %s" % (found[name], name))
        for name in sorted(set(expected) - set(found)):
            faults.append("missing on disk: " + name)
        for name in sorted(set(expected) & set(found)):
            kind, size, digest = expected[name]
            found_kind = found[name] if found[name] in ("dir", "link") else "file"
            want_kind = kind if kind in ("dir", "link") else "file"
            if found_kind != want_kind:
                faults.append("%s is a %s, expected a %s" % (name, found_kind, want_kind))
                continue
            if kind in ("dir", "link"):
                continue
            path = os.path.join(workdir, native_path(name))
            if kind != "text" and digest is None:
                # A size alone, as for a large sparse source, needs no read.
                if os.path.getsize(path) != size:
                    faults.append("%s has %d bytes, expected %d"
                                  % (name, os.path.getsize(path), size))
                continue
            with open(path, "rb") as f:
                data = f.read()
            if kind == "text":
                actual = harness.TIMESTAMP.sub(b"<TIME>", data)
                want = self.expected_file(case, name)
                if actual != want:
                    faults.append("%s differs\n%s"
                                  % (name, harness.describe_difference(want, actual)))
            else:
                if len(data) != size:
                    faults.append("%s has %d bytes, expected %d" % (name, len(data), size))
                elif digest is not None and hashlib.md5(data).hexdigest() != digest:
                    faults.append("%s has MD5 %s, expected %s"
                                  % (name, hashlib.md5(data).hexdigest(), digest))
        return faults

    def check_joins(self, case, workdir):
        faults = []
        for source, pieces in case.joins:
            joined = b""
            for piece in pieces:
                path = os.path.join(workdir, native_path(piece))
                if not os.path.isfile(path):
                    faults.append("join: no piece " + piece)
                    break
                with open(path, "rb") as f:
                    joined += f.read()
            else:
                if joined != self.setup_bytes(case, source):
                    faults.append("join: the pieces joined differ from " + source)
        return faults

    def check_restores(self, case, workdir):
        """Runs each restore script under wine's cmd, with every invocation of
        the case, and checks what it rebuilds."""
        faults = []
        for source, pieces in case.joins:
            folder = os.path.dirname(native_path(pieces[0]))
            base = os.path.basename(source)
            script = harness.script_name(base)
            script_path = os.path.join(workdir, folder, script)
            rebuilt = os.path.join(workdir, folder, base)
            with open(script_path, "rb") as f:
                recorded = harness.script_digest(f.read())
            original = self.setup_bytes(case, source)
            # cmd would cut its own command line at a "&" in the script's name
            # before it ever reads the script; a copy under a plain name has
            # the same bytes and keeps the test on what the script says.
            runnable = script
            if not PLAIN_NAME.match(script):
                runnable = "restore.bat"
                shutil.copyfile(script_path, os.path.join(workdir, folder, runnable))
            for invocation in case.restores:
                label = "restore %s %s" % (" ".join(invocation), runnable)
                for stale in (os.path.join(workdir, native_path(source)), rebuilt):
                    if os.path.exists(stale):
                        os.remove(stale)
                result = self.start(self.wine + invocation + [runnable], os.path.join(workdir, folder))
                if not os.path.isfile(rebuilt):
                    faults.append("%s: nothing rebuilt (exit %d), cmd says:\n%s"
                                  % (label, result.returncode,
                                     result.stdout.decode("cp932", "replace")[-600:]))
                    continue
                with open(rebuilt, "rb") as f:
                    data = f.read()
                digest = hashlib.md5(data).hexdigest()
                if digest != recorded:
                    faults.append("%s: rebuilt MD5 %s, the script records %s"
                                  % (label, digest, recorded))
                if data != original:
                    faults.append("%s: rebuilt file differs from the original" % label)
        return faults


def scan(workdir):
    """Every entry under the directory, by its '/'-separated name: 'dir',
    'file' or 'link' (a symbolic link, not followed)."""
    found = {}
    for root, dirs, files in os.walk(workdir):
        rel = os.path.relpath(root, workdir)
        prefix = "" if rel == "." else rel.replace(os.sep, "/") + "/"
        for d in dirs:
            found[prefix + d] = "dir"
        for f in files + dirs:
            if os.path.islink(os.path.join(root, f)):
                found[prefix + f] = "link"
            elif f in files:
                found[prefix + f] = "file"
    return {os.fsdecode(k): v for k, v in found.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    harness.add_command_options(parser)
    harness.add_case_options(parser)
    options = parser.parse_args()
    files = harness.case_files(CASES_DIR)
    wine = harness.wine_command(options.emulator) if options.wine else None
    runner = Runner(options.exe, wine, options.keep, options.update)

    def run(name):
        case = read_case(files[name])
        note = ""
        if case.restores and not options.wine:
            note = " (its restore runs under --wine only)"
        return runner.run_case(case), note

    return harness.run_cases(parser, options, list(files), run, runner)


if __name__ == "__main__":
    sys.exit(main())
