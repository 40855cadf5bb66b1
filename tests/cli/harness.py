"""What every command test beside this file shares: the names and texts of
the split's files, the case file format, running a program natively or under
wine, the interrupt helpers, the options and the main loop.

Format facts (the names of the files of a split, the report's piece line, the
restore script's comment lines, the checksum file's header) are defined here
once; the runners and their hooks take them from here and never spell them.

A case file is made of sections that each start with a line "-- TITLE --";
the text before the first section describes the case. Each runner documents
the sections it reads. Expected texts are stored as UTF-8 with bare line
feeds; a final line "\\ No newline at end of file" says that the text ends
without a line end, and a line "... and so on to" between the first two lines
of a regular run of numbered lines and its last stands for the lines between
(expand_runs).
"""

import argparse
import array
import contextlib
import fcntl
import fcntl
import hashlib
import os
import re
import select
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CASES_DIR = os.path.join(HERE, "cases")
WINE_RUN = os.path.join(HERE, "..", "..", "scripts", "wine-run.sh")
# The exit code of a runner when no case asked for could run (CTest's "skipped").
SKIPPED = 77
MIB = 1 << 20
# fcntl's F_SETPIPE_SZ (Linux), which Python names from 3.10 on.
F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)

# -- the split's files and texts ---------------------------------------------

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from source_texts import BANNER  # noqa: E402
# The restore script's comment lines; the second ends in the whole file's MD5.
SCRIPT_COMMENT = "rem ファイルを復元します。"
SCRIPT_DIGEST = "rem 復元後のファイルのMD5: "
# The line of a checksum file's header that carries the time it was written.
CHECKSUM_TIME = "//    現在時刻: "
# The time as the command writes it.
TIME_FORMAT = "%a, %d %b %Y %H:%M:%S +0900"


def piece_name(base, n):
    """The name of piece n (from 1) of a source named base."""
    return "%s.%03d.div" % (base, n)


def checksum_name(piece):
    """The name of the checksum file beside a piece."""
    return piece + ".md5"


def script_name(base):
    """The name of the restore script of a source named base."""
    return base + ".salvage.bat"


def report_piece_line(n, piece):
    """The start of the report's line for piece n, before its dots."""
    return "[%03d] %s " % (n, piece)


def report_header(source, directory=None):
    """The report's header for a run on source (and DIR), as masked: its time
    "<TIME>"."""
    lines = ["//", "// " + BANNER, "//", "//    現在時刻     : <TIME>", "//    対象ファイル : " + source]
    if directory is not None:
        lines.append("//    出力先       : " + directory)
    return "\n".join(lines + ["//", ""])


def error_line(code):
    """kerfcut's error line for a system error code, its message masked."""
    return "error: [0x%08X] <MESSAGE>\n" % code


def checksum_file_bytes(piece, digest, stamp):
    """The checksum file kerfcut writes for a piece it names piece (as it
    would name it in the file), at the time stamp (a text in TIME_FORMAT)."""
    head = "//\n// %s\n//\n%s%s\n//\n\n" % (BANNER, CHECKSUM_TIME, stamp)
    return head.encode("cp932") + ("%s %s\n" % (digest, piece)).encode("cp932")


def script_bytes(digest, pieces, target):
    """A restore script whose one COPY /B line joins pieces into target."""
    copy = "COPY /B %s \"%s\"" % ("+".join('"%s"' % p for p in pieces), target)
    text = "%s\r\n%s%s\r\n\r\n%s\r\n" % (SCRIPT_COMMENT, SCRIPT_DIGEST, digest, copy)
    return text.encode("cp932")


def script_digest(data):
    """The whole file's MD5 that a restore script records, or None."""
    found = re.search(re.escape(SCRIPT_DIGEST.encode("cp932")) + rb"([0-9a-f]{32})\r\n", data)
    return found and found.group(1).decode()


# -- masks -------------------------------------------------------------------

TIMESTAMP = re.compile(
    rb"(?:Sun|Mon|Tue|Wed|Thu|Fri|Sat), \d{1,2} "
    rb"(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} "
    rb"\d\d:\d\d:\d\d \+0900"
)
# The system's message after an error code: kerfcut's "error: [0x%08X] TEXT"
# to the line end, kerfjoin's "error 0x%08X: TEXT" to the closing parenthesis.
CUT_ERROR = re.compile(rb"(error: \[0x[0-9A-F]{8}\] )[^\n]+\n")
JOIN_ERROR = re.compile(rb"(error 0x[0-9A-F]{8}: )[^)\n]*")


def mask(data, line_end):
    """Output as compared and as stored: every timestamp becomes "<TIME>" and
    the system's error texts "<MESSAGE>", since they depend on the platform
    and locale, not on the command."""
    data = TIMESTAMP.sub(b"<TIME>", data)
    data = CUT_ERROR.sub(lambda m: m.group(1) + b"<MESSAGE>" + line_end, data)
    return JOIN_ERROR.sub(rb"\1<MESSAGE>", data)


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


# -- case files --------------------------------------------------------------

NO_FINAL_LINE_END = "\\ No newline at end of file"
SECTION = re.compile(r"^-- (.+) --$")


class CaseError(Exception):
    """A case file that cannot be read as a case."""


class Skip(Exception):
    """A case that cannot run on this build or machine, with the reason."""


def read_sections(path):
    """The (title, lines) of each section of a case file, in order."""
    with open(path, encoding="utf-8", newline="\n") as f:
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
    return sections


# A line of its own between the first two lines of a regular run and its
# last line: it stands for the lines between the second and the last.
AND_SO_ON = "... and so on to"
NUMBER = re.compile(r"\d+")
# The most lines one AND_SO_ON stands for.
RUN_LIMIT = 100000


def expand_runs(body):
    """The lines of body with every AND_SO_ON written out. In a regular run,
    each line is the one before with the same numbers grown by the same steps
    (0 or 1; at least one grows), zero-padded to the width they had in the
    first line, up to the last line ("[001] X.001.div" to "[1001] X.1001.div")."""
    out, i = [], 0
    while i < len(body):
        if body[i] != AND_SO_ON:
            out.append(body[i])
            i += 1
            continue
        if len(out) < 2 or i + 1 >= len(body):
            raise CaseError("%r needs two lines before it and one after" % AND_SO_ON)
        first, line, last = out[-2], out[-1], body[i + 1]
        texts, starts = NUMBER.split(first), NUMBER.findall(first)
        numbers = NUMBER.findall(line)
        steps = [int(b) - int(a) for a, b in zip(starts, numbers)]
        if (NUMBER.split(line) != texts or len(numbers) != len(starts)
                or any(s not in (0, 1) for s in steps) or 1 not in steps):
            raise CaseError("%r and %r are not the start of a regular run" % (first, line))
        values = [int(n) for n in numbers]
        for _ in range(RUN_LIMIT):
            if line == last:
                break
            values = [v + s for v, s in zip(values, steps)]
            line = texts[0] + "".join(str(v).zfill(len(w)) + t
                                      for v, w, t in zip(values, starts, texts[1:]))
            out.append(line)
        else:
            raise CaseError("the run from %r never reaches %r" % (first, last))
        i += 2
    return out


def join_text(body):
    """The text of a section, its runs written out (expand_runs): every line
    with its line end, unless the last line says there is none."""
    if body and body[-1] == NO_FINAL_LINE_END:
        return "\n".join(expand_runs(body[:-1]))
    return "".join(l + "\n" for l in expand_runs(body))


def text_lines(text):
    """The lines of a section that join_text turns back into text."""
    if text == "":
        return []
    if text.endswith("\n"):
        return text[:-1].split("\n")
    return text.split("\n") + [NO_FINAL_LINE_END]


def command_lines(body):
    return [shlex.split(l) for l in body if l.strip()]


def update_case(path, replacements):
    """Rewrites the bodies of the named sections of a case file ({title: text});
    a section the file lacks is added at the end."""
    with open(path, encoding="utf-8", newline="\n") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    out = []
    skipping = False
    done = set()
    for line in lines:
        m = SECTION.match(line)
        if m:
            skipping = m.group(1) in replacements
            out.append(line)
            if skipping:
                out += text_lines(replacements[m.group(1)])
                done.add(m.group(1))
            continue
        if not skipping:
            out.append(line)
    for title, text in replacements.items():
        if title not in done:
            out += ["-- %s --" % title] + text_lines(text)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def case_files(folder):
    """{name: path} of the .case files in folder."""
    return {os.path.splitext(f)[0]: os.path.join(folder, f)
            for f in sorted(os.listdir(folder)) if f.endswith(".case")}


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


# -- an interrupted run ------------------------------------------------------

def interrupt_while_reading(command, cwd, env, fifo, marker, sig):
    """Runs command in cwd, its stdout in a file of its own, while a FIFO made
    at fifo gives 5000 bytes and then stays open, so that the command ends up
    waiting in a read. Once marker is on its stdout (and a moment later, when
    the command waits in that read) it is sent sig. Returns (exit code,
    stdout bytes), or (None, fault) when the command ended before the signal
    or still ran 60 s after it."""
    os.mkfifo(fifo)
    stop = threading.Event()

    def feed():
        # Opened for reading and writing, the FIFO opens at once and has a
        # writer before the command opens it, whenever that is.
        fd = os.open(fifo, os.O_RDWR)
        try:
            os.write(fd, b"\0" * 5000)
            stop.wait(120)
        finally:
            os.close(fd)

    threading.Thread(target=feed, daemon=True).start()
    with tempfile.NamedTemporaryFile(prefix="kerfcut-out-") as out:
        try:
            proc = subprocess.Popen(command, cwd=cwd, stdout=out, stdin=subprocess.DEVNULL,
                                    env=env)
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and proc.poll() is None:
                with open(out.name, "rb") as f:
                    if marker in f.read():
                        break
                time.sleep(0.1)
            if proc.poll() is not None:
                return None, "ended before it was interrupted, exit %d" % proc.returncode
            time.sleep(0.3)
            code, fault = signal_and_wait(proc, sig)
            if fault:
                return None, fault
        finally:
            stop.set()
        with open(out.name, "rb") as f:
            return code, f.read()


def signal_and_wait(proc, sig):
    """Sends sig to proc and waits for it to end: (exit code, None), or
    (None, fault) when it still runs 60 s later (it is then killed)."""
    proc.send_signal(sig)
    try:
        return proc.wait(60), None
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None, "still running 60 s after %s" % sig.name


def interrupt_while_writing(command, cwd, env, marker, sig, ready):
    """Runs command in cwd with its stdout a pipe of one page, which is read
    until marker is in it and then no more, so that the command ends up
    waiting to write its report. Once it waits (the pipe fills no further)
    and ready() is true, it is sent sig. Returns (exit code, stdout bytes
    read), or (None, fault) when the command ended before the signal, never
    came to wait, or still ran 60 s after the signal."""
    read_end, write_end = os.pipe()
    try:
        fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
        proc = subprocess.Popen(command, cwd=cwd, stdout=write_end, stdin=subprocess.DEVNULL,
                                env=env)
    finally:
        os.close(write_end)
    try:
        seen = b""
        deadline = time.monotonic() + 120
        while marker not in seen and time.monotonic() < deadline and proc.poll() is None:
            if select.select([read_end], [], [], 0.1)[0]:
                seen += os.read(read_end, 65536)
        # Unread, the pipe fills until the command waits in a write.
        held, still = -1, 0
        while still < 5 and time.monotonic() < deadline and proc.poll() is None:
            time.sleep(0.1)
            now = struct.unpack("i", fcntl.ioctl(read_end, termios.FIONREAD, b"\0\0\0\0"))[0]
            still = still + 1 if now == held else 0
            held = now
        if proc.poll() is not None:
            return None, "ended before it was interrupted, exit %d" % proc.returncode
        if still < 5 or not ready():
            proc.kill()
            proc.wait()
            return None, "never came to wait with its stdout full (%r)" % seen[-200:]
        code, fault = signal_and_wait(proc, sig)
        return (None, fault) if fault else (code, seen)
    finally:
        os.close(read_end)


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


class Case:
    """A case file read. Its sections (each runner says which it uses):
      setup, builds, file-size-limit, run, exit, stdout, stderr, files,
      file NAME, join, names, paths, restore, prepare, directory, result,
      interrupt, group, drive, written, removed, after."""

    LISTS = {"setup", "run", "restore", "prepare"}

    def __init__(self, path):
        self.path = path
        self.name = os.path.splitext(os.path.basename(path))[0]
        self.setup, self.runs, self.restores, self.prepare = [], [], [], []
        self.exit_code = None
        self.stdout = None
        self.stderr = None
        self.listing = []
        self.contents = {}
        self.joins = []
        self.names = []
        self.paths = []
        self.builds = ["native", "windows"]
        self.file_size_limit = None
        self.directory = None
        self.result = None
        self.interrupt = None
        self.group = "small"
        self.drive = None
        self.written = []
        self.removed = []
        self.after = []
        for title, body in read_sections(path):
            self._section(title, body)
        if not self.runs or (not self.interrupt and (self.exit_code is None or self.stdout is None)):
            raise CaseError("a case needs run, exit and stdout sections")
        for kind, _, _, name in self.listing:
            if kind == "text" and name not in self.contents:
                raise CaseError("no file section for " + name)
        for entry in self.setup:
            if entry[0] == "text" and entry[1] not in self.contents:
                raise CaseError("no file section for " + entry[1])

    def _section(self, title, body):
        lines = [l for l in body if l.strip()]
        if title == "setup":
            self.setup = command_lines(body)
        elif title == "run":
            self.runs = command_lines(body)
        elif title == "restore":
            self.restores = command_lines(body)
        elif title == "prepare":
            self.prepare = command_lines(body)
        elif title == "exit":
            self.exit_code = int(body[0])
        elif title == "stdout":
            self.stdout = join_text(body)
        elif title == "stderr":
            self.stderr = join_text(body)
        elif title == "files":
            self.listing = [parse_listing_line(l) for l in lines]
        elif title.startswith("file "):
            self.contents[title[len("file "):]] = join_text(body)
        elif title == "join":
            for l in lines:
                source, pieces = l.split(" = ", 1)
                self.joins.append((source, pieces.split(" + ")))
        elif title == "names":
            self.names = lines
        elif title == "paths":
            self.paths = lines
        elif title == "builds":
            self.builds = " ".join(body).split()
        elif title == "file-size-limit":
            self.file_size_limit = int(body[0]) * 1024
        elif title == "directory":
            self.directory = lines[0]
        elif title == "result":
            self.result = shlex.split(lines[0])
        elif title == "interrupt":
            self.interrupt = lines[0]
        elif title == "group":
            self.group = lines[0].strip()
        elif title == "drive":
            letter, folder = lines[0].split(None, 1)
            self.drive = (letter, folder.strip())
        elif title == "written":
            self.written = [shlex.split(l) for l in lines]
        elif title == "removed":
            self.removed = [shlex.split(l)[0] for l in lines]
        elif title == "after":
            self.after = command_lines(body)
        else:
            raise CaseError("unknown section: " + title)

    def skip_reason(self, runner):
        """Why the case does not run on the runner's build, or None."""
        if runner.build not in self.builds:
            return "runs on the %s build only" % " and ".join(self.builds)
        if self.drive and not runner.wine:
            return "a drive letter is mapped under wine only"
        return None


def parse_listing_line(line):
    """(kind, size, md5, name) of a line of the files section."""
    first, rest = line.split(None, 1)
    if first in ("dir", "text", "link"):
        return (first, None, None, rest.strip())
    digest, name = rest.split(None, 1)
    return ("file", int(first), None if digest == "-" else digest, name.strip())
