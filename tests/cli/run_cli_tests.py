#!/usr/bin/env python3
"""Command-line tests of kerfcut: golden cases run against the built command.

    python3 tests/cli/run_cli_tests.py --exe PATH [--keep] [CASE ...]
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
                       dir NAME
                       link NAME TARGET        a symbolic link to TARGET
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
  -- names --        texts that reach the command as the system passes them
                     (below)
  -- restore --      under --wine only: one cmd invocation per line ("cmd /c",
                     "cmd /v:on /c"); for every join line the source is
                     removed, the restore script run in the pieces' folder, and
                     the rebuilt file compared with the source bytes and with
                     the digest the script records

Expected texts are stored as UTF-8 with bare line feeds. The runner turns them
into the bytes the command writes: code page 932, except the texts listed under
"names" (file names from the command line), which the native build receives and
echoes as UTF-8 and the Windows build as code page 932. "\\n" becomes "\\r\\n"
in a .bat file, and in stdout under --wine (text-mode stdout). A final line
"\\ No newline at end of file" says that the text ends without a line end.

Masked in the actual bytes before comparing: every timestamp
("Sun, 5 Mar 2006 14:03:09 +0900") becomes "<TIME>", and the system's message
after "error: [0x%08X] " becomes "<MESSAGE>" with the line end (its text
depends on the platform and locale, the code does not).

The setup pattern: the 32-bit little-endian words x ^ (x >> 16), where
x = w * 2654435761 mod 2^32, for w = SEED * 2^24 + 1, + 2, ...; so every piece
of a file, and every file of another seed, differs.
"""

import argparse
import array
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CASES_DIR = os.path.join(HERE, "cases")
WINE_RUN = os.path.join(HERE, "..", "..", "scripts", "wine-run.sh")
# The exit code when no case asked for runs on this build (CTest's "skipped").
SKIPPED = 77
NO_FINAL_LINE_END = "\\ No newline at end of file"
SECTION = re.compile(r"^-- (.+) --$")

TIMESTAMP = re.compile(
    rb"(?:Sun|Mon|Tue|Wed|Thu|Fri|Sat), \d{1,2} "
    rb"(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} "
    rb"\d\d:\d\d:\d\d \+0900"
)
PLAIN_NAME = re.compile(r"^[\w.-]+$")
ERROR_MESSAGE = re.compile(rb"(error: \[0x[0-9A-F]{8}\] )[^\n]+\n")


class CaseError(Exception):
    """A case file that cannot be read as a case."""


class Case:
    def __init__(self, path):
        self.path = path
        self.name = os.path.splitext(os.path.basename(path))[0]
        self.setup = []
        self.runs = []
        self.exit_code = None
        self.stdout = None
        self.listing = []
        self.contents = {}
        self.joins = []
        self.names = []
        self.restores = []
        self.builds = ["native", "windows"]
        self.file_size_limit = None
        self._parse()

    def _parse(self):
        with open(self.path, encoding="utf-8", newline="\n") as f:
            lines = f.read().split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        sections = []
        for line in lines:
            m = SECTION.match(line)
            if m:
                sections.append((m.group(1), []))
            elif sections:
                sections[-1][1].append(line)
        for title, body in sections:
            if title == "setup":
                self.setup = [shlex.split(l) for l in body if l.strip()]
            elif title == "run":
                self.runs = [shlex.split(l) for l in body if l.strip()]
            elif title == "exit":
                self.exit_code = int(body[0])
            elif title == "stdout":
                self.stdout = join_text(body)
            elif title == "files":
                self.listing = [parse_listing_line(l) for l in body if l.strip()]
            elif title.startswith("file "):
                self.contents[title[len("file "):]] = join_text(body)
            elif title == "join":
                for l in body:
                    if l.strip():
                        source, pieces = l.split(" = ", 1)
                        self.joins.append((source, pieces.split(" + ")))
            elif title == "names":
                self.names = [l for l in body if l]
            elif title == "restore":
                self.restores = [shlex.split(l) for l in body if l.strip()]
            elif title == "builds":
                self.builds = " ".join(body).split()
            elif title == "file-size-limit":
                self.file_size_limit = int(body[0]) * 1024
            else:
                raise CaseError("unknown section: " + title)
        if not self.runs or self.exit_code is None or self.stdout is None:
            raise CaseError("a case needs run, exit and stdout sections")
        for run in self.runs:
            if not run or run[0] != "kerfcut":
                raise CaseError("a run line starts with kerfcut")
        for kind, _, _, name in self.listing:
            if kind == "text" and name not in self.contents:
                raise CaseError("no file section for " + name)
        for entry in self.setup:
            if entry[0] == "text" and entry[1] not in self.contents:
                raise CaseError("no file section for " + entry[1])


def join_text(body):
    """The text of a section: every line with its line end, unless the last
    line says there is none."""
    if body and body[-1] == NO_FINAL_LINE_END:
        return "\n".join(body[:-1])
    return "".join(l + "\n" for l in body)


def parse_listing_line(line):
    """(kind, size, md5, name) of a line of the files section."""
    first, rest = line.split(None, 1)
    if first in ("dir", "text", "link"):
        return (first, None, None, rest.strip())
    digest, name = rest.split(None, 1)
    return ("file", int(first), None if digest == "-" else digest, name.strip())


_patterns = {}


def pattern_bytes(size, seed=0):
    """The bytes of a setup file; no two 4-byte words of them are equal."""
    key = (size, seed)
    if key not in _patterns:
        first = (seed << 24) + 1
        words = array.array("I", [(x := (w * 2654435761) & 0xFFFFFFFF) ^ (x >> 16)
                                  for w in range(first, first + (size + 3) // 4)])
        if sys.byteorder == "big":
            words.byteswap()
        _patterns[key] = words.tobytes()[:size]
    return _patterns[key]


def native_path(name):
    return os.path.join(*name.split("/"))


class Runner:
    def __init__(self, exe, wine, keep):
        """wine: None for a native build, else the command that starts a
        Windows program (a list)."""
        self.exe = os.path.abspath(exe)
        self.wine = wine
        self.keep = keep
        self.wine_starts = 0
        self.env = dict(os.environ)
        if wine:
            # What scripts/wine-run.sh sets too, for a plain "wine": code page
            # 932 for the program's ANSI texts (file names on the Linux side
            # stay UTF-8), and no debug chatter.
            self.env.setdefault("WINEDEBUG", "-all")
            self.env["LANG"] = "ja_JP.UTF-8"
            self.env["LC_ALL"] = "ja_JP.UTF-8"
        # The argument encoding of the program: what it gets from the system
        # for a name typed on the command line and echoes unchanged.
        self.name_encoding = "cp932" if wine else "utf-8"

    # -- expected bytes --------------------------------------------------

    def encode(self, text, names):
        """Code page 932, except the names, which are in the argument encoding."""
        if not names:
            return text.encode("cp932")
        pattern = "(" + "|".join(re.escape(n) for n in sorted(names, key=len, reverse=True)) + ")"
        out = b""
        for i, part in enumerate(re.split(pattern, text)):
            out += part.encode(self.name_encoding if i % 2 else "cp932")
        return out

    def expected_stdout(self, case):
        data = self.encode(case.stdout, case.names)
        return data.replace(b"\n", b"\r\n") if self.wine else data

    def expected_file(self, case, name):
        data = self.encode(case.contents[name], case.names)
        return data.replace(b"\n", b"\r\n") if name.endswith(".bat") else data

    # -- running ---------------------------------------------------------

    def command(self, args):
        return (self.wine + [self.exe] if self.wine else [self.exe]) + args

    def start(self, argv, cwd, file_size_limit=None, timeout=120):
        if self.wine:
            self.wine_starts += 1
        limit = None
        if file_size_limit is not None:
            import resource

            def limit():
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
        # Output goes through files, not pipes: a wineserver started by this
        # run inherits them and lives on for a few seconds, and waiting for a
        # pipe's end would wait for it too.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            result = subprocess.run(argv, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, timeout=timeout,
                                    preexec_fn=limit)
            out.seek(0)
            err.seek(0)
            result.stdout = out.read()
            result.stderr = err.read()
        return result

    def make_setup(self, case, workdir):
        for entry in case.setup:
            kind, name = entry[0], entry[1]
            path = os.path.join(workdir, native_path(name))
            if kind == "dir":
                os.makedirs(path, exist_ok=True)
            elif kind == "file":
                size = int(entry[2])
                seed = int(entry[3]) if len(entry) > 3 else 0
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(pattern_bytes(size, seed))
            elif kind == "text":
                with open(path, "wb") as f:
                    f.write(self.expected_file(case, name))
            elif kind == "link":
                os.symlink(native_path(entry[2]), path)
            elif kind == "hardlink":
                os.link(os.path.join(workdir, native_path(entry[2])), path)
            else:
                raise CaseError("unknown setup entry: " + " ".join(entry))

    def setup_bytes(self, case, name):
        for entry in case.setup:
            if entry[0] == "file" and entry[1] == name:
                return pattern_bytes(int(entry[2]), int(entry[3]) if len(entry) > 3 else 0)
            if entry[0] == "hardlink" and entry[1] == name:
                return self.setup_bytes(case, entry[2])
        raise CaseError("join source not in setup: " + name)

    def run_case(self, case):
        """The list of faults found; empty when the case passed."""
        faults = []
        if ("windows" if self.wine else "native") not in case.builds:
            return faults
        if self.wine and case.file_size_limit is not None:
            return faults
        for args in case.runs:
            label = shlex.join(args)
            workdir = tempfile.mkdtemp(prefix="kerfcut-cli-")
            try:
                self.make_setup(case, workdir)
                result = self.start(self.command(args[1:]), workdir, case.file_size_limit)
                run_faults = self.check_run(case, workdir, result)
                if not run_faults and self.wine:
                    run_faults += self.check_restores(case, workdir)
                faults += ["%s: %s" % (label, f) for f in run_faults]
            finally:
                if self.keep:
                    print("  kept " + workdir)
                else:
                    shutil.rmtree(workdir, ignore_errors=True)
        return faults

    # -- checks ----------------------------------------------------------

    def check_run(self, case, workdir, result):
        faults = []
        if result.returncode != case.exit_code:
            faults.append("exit code %d, expected %d" % (result.returncode, case.exit_code))
        actual = mask_stdout(result.stdout, b"\r\n" if self.wine else b"\n")
        expected = self.expected_stdout(case)
        if actual != expected:
            faults.append("stdout differs\n" + describe_difference(expected, actual))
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
            with open(os.path.join(workdir, native_path(name)), "rb") as f:
                data = f.read()
            if kind == "text":
                actual = TIMESTAMP.sub(b"<TIME>", data)
                want = self.expected_file(case, name)
                if actual != want:
                    faults.append("%s differs\n%s" % (name, describe_difference(want, actual)))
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
            script = base + ".salvage.bat"
            script_path = os.path.join(workdir, folder, script)
            rebuilt = os.path.join(workdir, folder, base)
            with open(script_path, "rb") as f:
                recorded = re.search(rb"MD5: ([0-9a-f]{32})\r\n", f.read())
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
                if recorded is None or digest != recorded.group(1).decode():
                    faults.append("%s: rebuilt MD5 %s, the script records %s"
                                  % (label, digest, recorded and recorded.group(1).decode()))
                if data != original:
                    faults.append("%s: rebuilt file differs from the original" % label)
        return faults


def mask_stdout(data, line_end):
    data = TIMESTAMP.sub(b"<TIME>", data)
    return ERROR_MESSAGE.sub(lambda m: m.group(1) + b"<MESSAGE>" + line_end, data)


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


def describe_difference(expected, actual):
    """The first differing line of two byte texts, both as Python byte literals."""
    exp_lines = expected.split(b"\n")
    act_lines = actual.split(b"\n")
    for i in range(max(len(exp_lines), len(act_lines))):
        e = exp_lines[i] if i < len(exp_lines) else None
        a = act_lines[i] if i < len(act_lines) else None
        if e != a:
            return ("    line %d\n    expected %r\n    actual   %r\n    (%d bytes expected, %d actual)"
                    % (i + 1, e, a, len(expected), len(actual)))
    return "    (no line differs)"


def wine_command(emulator):
    """The command that starts a Windows program: the emulator given, else
    scripts/wine-run.sh, else a plain wine."""
    if emulator:
        return emulator
    if os.path.exists(WINE_RUN):
        return ["bash", os.path.normpath(WINE_RUN)]
    return ["wine"]


def interrupt_while_reading(command, cwd, env, fifo, marker, sig):
    """Runs command in cwd, its stdout in cwd/out.txt, while a FIFO made at
    fifo gives 5000 bytes and then stays open, so that the command ends up
    waiting in a read. Once marker is on its stdout (and a moment later, when
    the command waits in that read) it is sent sig. Returns (exit code,
    stdout bytes), or (None, fault) when the command ended before the signal
    or still ran 60 s after it."""
    os.mkfifo(fifo)
    stop = threading.Event()

    def feed():
        with open(fifo, "wb") as f:
            f.write(b"\0" * 5000)
            f.flush()
            stop.wait(120)

    threading.Thread(target=feed, daemon=True).start()
    out_path = os.path.join(cwd, "out.txt")
    try:
        with open(out_path, "wb") as out:
            proc = subprocess.Popen(command, cwd=cwd, stdout=out, stdin=subprocess.DEVNULL,
                                    env=env)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and proc.poll() is None:
            with open(out_path, "rb") as f:
                if marker in f.read():
                    break
            time.sleep(0.1)
        if proc.poll() is not None:
            return None, "ended before it was interrupted, exit %d" % proc.returncode
        time.sleep(0.3)
        proc.send_signal(sig)
        try:
            code = proc.wait(60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return None, "still running 60 s after %s" % sig.name
    finally:
        stop.set()
    with open(out_path, "rb") as f:
        return code, f.read()


def add_command_options(parser):
    """--exe, --wine and --emulator, as every runner of the command takes them."""
    parser.add_argument("--exe", required=True, help="the kerfcut command to test")
    parser.add_argument("--wine", action="store_true", help="run the Windows build under wine")
    parser.add_argument("--emulator", nargs=argparse.REMAINDER,
                        help="with --wine: the command that starts a Windows program")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    add_command_options(parser)
    parser.add_argument("--keep", action="store_true", help="keep the working directories")
    parser.add_argument("cases", nargs="*", help="names of the cases to run (default: all)")
    options = parser.parse_args()

    files = sorted(f for f in os.listdir(CASES_DIR) if f.endswith(".case"))
    if options.cases:
        unknown = set(options.cases) - {os.path.splitext(f)[0] for f in files}
        if unknown:
            parser.error("no such case: " + ", ".join(sorted(unknown)))
        files = [f for f in files if os.path.splitext(f)[0] in options.cases]
    wine = wine_command(options.emulator) if options.wine else None
    runner = Runner(options.exe, wine, options.keep)
    passed = failed = skipped = 0
    failed_names = []
    started = time.monotonic()
    for file in files:
        name = os.path.splitext(file)[0]
        note = ""
        try:
            case = Case(os.path.join(CASES_DIR, file))
            faults = runner.run_case(case)
            if ("windows" if options.wine else "native") not in case.builds:
                note = " (runs on the %s build only)" % " and ".join(case.builds)
                skipped += 1
            elif case.file_size_limit is not None and options.wine:
                note = " (skipped: the file size limit is native only)"
                skipped += 1
            elif case.restores and not options.wine:
                note = " (its restore runs under --wine only)"
        except (CaseError, OSError, ValueError, subprocess.TimeoutExpired) as e:
            faults = ["cannot run: %s" % e]
        if faults:
            failed += 1
            failed_names.append(name)
            print("FAIL " + name)
            for fault in faults:
                print("  " + fault)
        else:
            passed += 1
            print("ok   " + name + note)
    seconds = time.monotonic() - started
    if options.wine:
        print("(%.1f s, %d wine starts)" % (seconds, runner.wine_starts))
    else:
        print("(%.1f s)" % seconds)
    if failed_names:
        again = ["python3", sys.argv[0], "--exe", options.exe] + failed_names
        if options.wine:
            again += ["--wine"] + (["--emulator"] + options.emulator if options.emulator else [])
        print("to run the failed cases again: " + shlex.join(again))
    print("%d passed, %d failed" % (passed, failed))
    if failed == 0 and passed > 0 and skipped == passed:
        return SKIPPED  # none of the cases runs on this build
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
