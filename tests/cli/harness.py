"""What every command test beside this file shares, gathered here for the
runners: the names and texts of the split's files (split_texts), the case
file format (case_file), running a program natively or under wine, setup
files, the interrupt helpers (interrupts), the options and the main loop.
Each runner imports this module alone and takes every name from it.
"""

import argparse
import array
import contextlib
import fcntl
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CASES_DIR = os.path.join(HERE, "cases")
WINE_RUN = os.path.join(HERE, "..", "..", "scripts", "wine-run.sh")
# The exit code of a runner when no case asked for could run (CTest's "skipped").
SKIPPED = 77
MIB = 1 << 20

from case_file import *  # noqa: E402,F401,F403
from interrupts import *  # noqa: E402,F401,F403
from split_texts import *  # noqa: E402,F401,F403

# -- setup files -------------------------------------------------------------

_patterns = {}


def pattern_bytes(size, seed=0):
    """The bytes of a setup file: the 32-bit little-endian words x ^ (x >> 16),
    where x = w * 2654435761 mod 2^32, for w = SEED * 2^24 + 1, + 2, ...; no
    two 4-byte words of them are equal, so every piece of a file, and every
    file of another seed, differs."""
    key = (size, seed)
    if key not in _patterns:
        first = (seed << 24) + 1
        words = array.array("I", [(x := (w * 2654435761) & 0xFFFFFFFF) ^ (x >> 16)
                                  for w in range(first, first + (size + 3) // 4)])
        if sys.byteorder == "big":
            words.byteswap()
        _patterns[key] = words.tobytes()[:size]
    return _patterns[key]


def write_sparse(path, size):
    """A sparse file of size bytes with a marker at the start of every MiB
    ("MiB 7."), so that every piece of it differs."""
    with open(path, "wb") as f:
        for n in range(0, size, MIB):
            f.seek(n)
            f.write(b"MiB %d." % (n // MIB))
        f.truncate(size)


def native_path(name):
    return os.path.join(*name.split("/"))


def md5_of(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        while chunk := f.read(4 * MIB):
            digest.update(chunk)
    return digest.hexdigest()


# -- running -----------------------------------------------------------------

def wine_command(emulator):
    """The command that starts a Windows program: the emulator given, else
    scripts/wine-run.sh, else a plain wine."""
    if emulator:
        return emulator
    if os.path.exists(WINE_RUN):
        return ["bash", os.path.normpath(WINE_RUN)]
    return ["wine"]


class Runner:
    """Starts the programs of one build: natively, or under wine."""

    def __init__(self, wine, keep=False, update=False):
        """wine: None for a native build, else the command that starts a
        Windows program (a list)."""
        self.wine = wine
        self.keep = keep
        self.update = update
        self.wine_starts = 0
        self.build = "windows" if wine else "native"
        self.env = dict(os.environ)
        if wine:
            # What scripts/wine-run.sh sets too, for a plain "wine": code page
            # 932 for the program's ANSI texts (file names on the Linux side
            # stay UTF-8), and no debug chatter.
            self.env.setdefault("WINEDEBUG", "-all")
            self.env["LANG"] = "ja_JP.UTF-8"
            self.env["LC_ALL"] = "ja_JP.UTF-8"
        # The encoding of the names the program gets from the command line
        # and echoes: code page 932 on both builds, as Windows gives a program
        # its arguments (the names on disk are UTF-8 on both).
        self.name_encoding = "cp932"
        self.separator = "\\" if wine else "/"
        # Standard output is in text mode on Windows.
        self.line_end = b"\r\n" if wine else b"\n"

    # -- texts as the build writes them --------------------------------------

    def program_path(self, path):
        """A path written with "/" as the build names it."""
        return path.replace("/", self.separator)

    def absolute_for_program(self, path):
        """An absolute native path as the program names it."""
        return "Z:" + path.replace("/", "\\") if self.wine else path

    def encode(self, text, names=(), paths=()):
        """The bytes of an expected text: code page 932, names included; the
        paths with the build's separator."""
        for p in paths:
            text = text.replace(p, self.program_path(p))
        if not names:
            return text.encode("cp932")
        pattern = "(" + "|".join(re.escape(n) for n in sorted(names, key=len, reverse=True)) + ")"
        out = b""
        for i, part in enumerate(re.split(pattern, text)):
            out += part.encode(self.name_encoding if i % 2 else "cp932")
        return out

    def expected_output(self, text, names=(), paths=()):
        return self.encode(text, names, paths).replace(b"\n", self.line_end)

    def decode_output(self, data, names=(), paths=()):
        """The text that expected_output turns into data (masked output), as
        --update stores it."""
        data = data.replace(self.line_end, b"\n")
        parts = {}
        for i, n in enumerate(sorted(names, key=len, reverse=True)):
            marker = b"\0%d\0" % i
            data = data.replace(n.encode(self.name_encoding), marker)
            parts[marker.decode()] = n
        text = data.decode("cp932", "backslashreplace")
        for marker, n in parts.items():
            text = text.replace(marker, n)
        for p in paths:
            text = text.replace(self.program_path(p), p)
        return text

    def command(self, program, args):
        return (self.wine or []) + [program] + args

    def start(self, argv, cwd, file_size_limit=None, timeout=120):
        """Runs argv to its end; file_size_limit, when given, caps the size of
        the files it writes (a write beyond it fails, the platform layer sees
        to it that the process is not ended)."""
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

    def wine_prefix(self):
        """The wine prefix the programs run in: the one the emulator names
        with --prefix, else $WINEPREFIX, else scripts/wine-run.sh's own or,
        for a plain wine, ~/.wine."""
        if "--prefix" in self.wine[:-1]:
            return self.wine[self.wine.index("--prefix") + 1]
        if os.environ.get("WINEPREFIX"):
            return os.environ["WINEPREFIX"]
        if any(os.path.basename(w) == "wine-run.sh" for w in self.wine):
            return os.path.join(HERE, "..", "..", "build", "windows", "wineprefix")
        return os.path.expanduser("~/.wine")

    @contextlib.contextmanager
    def drive(self, letter, folder):
        """Under wine, the drive letter ("Y:") names folder while the block
        runs. The prefix's drives are shared by every program run in it, so
        one run at a time holds the letter, under a lock beside the prefix."""
        prefix = self.wine_prefix()
        link = os.path.join(prefix, "dosdevices", letter.lower())
        with open(prefix + ".drive-%s.lock" % letter[0].lower(), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            try:
                if os.path.lexists(link):
                    os.remove(link)
                os.symlink(os.path.abspath(folder), link)
                yield
            finally:
                if os.path.lexists(link):
                    os.remove(link)

    def workdir(self, prefix):
        return tempfile.mkdtemp(prefix=prefix)

    def done_with(self, workdir):
        if self.keep:
            print("  kept " + workdir)
        else:
            shutil.rmtree(workdir, ignore_errors=True)

    # -- setup ---------------------------------------------------------------

    def make_setup(self, case, workdir):
        """Makes the entries of a case's setup section in workdir:
            file NAME SIZE [SEED]   SIZE bytes of the setup pattern
            sparse NAME SIZE        a sparse file with a marker every MiB
            dir NAME
            link NAME TARGET        a symbolic link to TARGET (relative, or
                                    absolute: /dev/null)
            hardlink NAME TARGET    a second name of the file TARGET
            text NAME               a file whose bytes are the section
                                    "-- file NAME --"
        """
        for entry in case.setup:
            kind, name = entry[0], entry[1]
            path = os.path.join(workdir, native_path(name))
            if kind != "dir":
                os.makedirs(os.path.dirname(path), exist_ok=True)
            if kind == "dir":
                os.makedirs(path, exist_ok=True)
            elif kind == "file":
                seed = int(entry[3]) if len(entry) > 3 else 0
                with open(path, "wb") as f:
                    f.write(pattern_bytes(int(entry[2]), seed))
            elif kind == "sparse":
                write_sparse(path, int(entry[2]))
            elif kind == "text":
                with open(path, "wb") as f:
                    f.write(self.expected_file(case, name))
            elif kind == "link":
                target = entry[2]
                os.symlink(target if target.startswith("/") else native_path(target), path)
            elif kind == "hardlink":
                os.link(os.path.join(workdir, native_path(entry[2])), path)
            else:
                raise CaseError("unknown setup entry: " + " ".join(entry))

    def expected_file(self, case, name):
        """The bytes of a "-- file NAME --" section; "\\n" becomes "\\r\\n"
        in a .bat file."""
        data = self.encode(case.contents[name], case.names)
        return data.replace(b"\n", b"\r\n") if name.endswith(".bat") else data

    def setup_bytes(self, case, name):
        for entry in case.setup:
            if entry[0] == "file" and entry[1] == name:
                return pattern_bytes(int(entry[2]), int(entry[3]) if len(entry) > 3 else 0)
            if entry[0] == "hardlink" and entry[1] == name:
                return self.setup_bytes(case, entry[2])
        raise CaseError("not a file of the setup: " + name)

    # -- output --------------------------------------------------------------

    def check_output(self, case, result, paths=()):
        """The faults of a run's exit code and stdout against the case; with
        --update, the case file takes the actual ones instead."""
        actual = mask(result.stdout, self.line_end)
        expected = self.expected_output(case.stdout, case.names, paths)
        if self.update and (actual != expected or result.returncode != case.exit_code):
            case.stdout = self.decode_output(actual, case.names, paths)
            case.exit_code = result.returncode
            update_case(case.path, {"exit": "%d\n" % case.exit_code, "stdout": case.stdout})
            print("  updated " + case.path)
            return []
        faults = []
        if result.returncode != case.exit_code:
            faults.append("exit code %d, expected %d" % (result.returncode, case.exit_code))
        if actual != expected:
            faults.append("stdout differs\n" + describe_difference(expected, actual))
        return faults


# -- options and the main loop -----------------------------------------------

def add_command_options(parser, programs=("exe",)):
    """An option for each program to test (--exe, or --kerfcut and --kerfjoin),
    and --wine and --emulator, as every runner takes them."""
    listing = "--list" in sys.argv
    for program in programs:
        parser.add_argument("--" + program, required=not listing,
                            help="the %s command to test" % program)
    parser.add_argument("--wine", action="store_true", help="run the Windows build under wine")
    parser.add_argument("--emulator", nargs=argparse.REMAINDER,
                        help="with --wine: the command that starts a Windows program")


def add_case_options(parser):
    parser.add_argument("--keep", action="store_true", help="keep the working directories")
    parser.add_argument("--update", action="store_true",
                        help="write each case's actual exit code and stdout into its file "
                             "(timestamps and system texts masked) instead of comparing them")
    parser.add_argument("cases", nargs="*", help="names of the cases to run (default: all)")


def run_cases(parser, options, names, run, runner, programs=("exe",)):
    """Runs the named cases with run(name), which returns (faults, note) or
    raises Skip; prints each outcome and a summary. The exit code: 0 when all
    passed, 1 when one failed, SKIPPED when none could run."""
    if options.cases:
        unknown = set(options.cases) - set(names)
        if unknown:
            parser.error("no such case: " + ", ".join(sorted(unknown)))
        names = [n for n in names if n in options.cases]
    passed = failed = skipped = 0
    failed_names = []
    started = time.monotonic()
    for name in names:
        begin = time.monotonic()
        note = ""
        try:
            faults, note = run(name)
        except Skip as e:
            print("skip %s (%s)" % (name, e))
            skipped += 1
            continue
        except (CaseError, OSError, ValueError, KeyError, subprocess.TimeoutExpired) as e:
            faults = ["cannot run: %r" % e]
        if faults:
            failed += 1
            failed_names.append(name)
            print("FAIL " + name)
            for fault in faults:
                print("  " + fault)
        else:
            passed += 1
            print("ok   %s (%.1f s)%s" % (name, time.monotonic() - begin, note))
    seconds = time.monotonic() - started
    print("(%.1f s%s)" % (seconds, ", %d wine starts" % runner.wine_starts if runner.wine else ""))
    if failed_names:
        again = ["python3", sys.argv[0]]
        for program in programs:
            again += ["--" + program, getattr(options, program)]
        again += failed_names
        if options.wine:
            again += ["--wine"] + (["--emulator"] + options.emulator if options.emulator else [])
        print("to run the failed cases again: " + shlex.join(again))
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    if failed == 0 and passed == 0 and skipped > 0:
        return SKIPPED
    return 0 if failed == 0 and passed > 0 else 1
