#!/usr/bin/env python3
"""Console tests of kerfcut and kerfjoin: what reaches standard output, and when.

    python3 tests/cli/run_console_tests.py --exe PATH [--kerfjoin PATH] TEST
        [--wine [--emulator COMMAND ...]]

TEST is one of
  live-pipe, live-file, live-terminal
      The source is a FIFO fed part by part while stdout is a pipe, a regular
      file or a terminal. After each part the report must already hold every
      piece line and dot of the bytes fed so far, while the command still waits
      for the rest; at the end stdout holds exactly the bytes of the golden
      case split-whole-pieces-and-one-byte, and the files on disk are that
      case's. (live-terminal runs natively only.)
  closed-pipe
      "kerfcut 1 A.bin | head -c 10": stdout is a pipe whose reader takes the
      first 10 bytes and closes it while the command waits for the rest of
      the source (a FIFO). The report's later writes fail and are ignored:
      the split completes with exit code 0 and the files on disk of the
      golden case split-whole-pieces-and-one-byte, on both builds.
  charset
      The report in the character set the console shows: on a terminal whose
      locale has the character set UTF-8 the whole report, names included, is
      UTF-8, on a terminal of any other locale, in a pipe and in a file it is
      the code page 932 bytes, and the files on disk are always code page 932. Checked
      with the golden cases usage and name-shift-jis. (Natively only: the
      Windows build always writes code page 932.)
  join-progress
      kerfjoin --check, named by --kerfjoin, on a split of one 64 MiB piece
      and a small one: a pipe and a file get the same lines, without
      progress; a terminal shows each piece's line with its 34 dots before
      the piece's text once the line is drawn, and the first piece's line is
      seen open with two different counts of dots, and with the status after
      them (the share of the run read, the rate), while the piece is read.
      (Natively only.)
  join-stream-terminal
      kerfjoin -o -, named by --kerfjoin, with a terminal as standard
      output: refused with exit 1, one line on standard error, nothing on
      the terminal. (Natively only.)

Options as for run_cli_tests.py, whose cases and checks these tests reuse.
"""

import argparse
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import tty

# The runners beside this file, imported without leaving compiled files in the
# source tree.
sys.dont_write_bytecode = True
import harness  # noqa: E402
import run_cli_tests as cli  # noqa: E402

# Longest wait for output that must come; it only ends a test that would
# otherwise hang, it measures nothing.
DEADLOCK_SECONDS = 120


class Output:
    """Standard output of a started command: a pipe, a regular file or the
    master side of a terminal, read while the command runs."""

    def __init__(self, kind):
        self.kind = kind
        self.data = bytearray()
        self.lock = threading.Lock()
        self.reader = None
        if kind == "pipe":
            self.read_end, self.child_end = os.pipe()
        elif kind == "file":
            self.file = tempfile.TemporaryFile()
            self.child_end = self.file.fileno()
        elif kind == "terminal":
            self.read_end, self.child_end = pty.openpty()
            # Raw: the terminal passes the bytes on as the command wrote them.
            tty.setraw(self.child_end)
        else:
            raise ValueError(kind)

    def started(self):
        """After the command started: the parent's copy of its end goes."""
        if self.kind == "file":
            return
        os.close(self.child_end)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.read_end, 65536)
            except OSError:  # a terminal whose other side closed
                chunk = b""
            if not chunk:
                return
            with self.lock:
                self.data += chunk

    def bytes(self):
        if self.kind == "file":
            # pread: the command writes through the same open file, so moving
            # its offset would move where the command's next bytes land.
            fd = self.file.fileno()
            return os.pread(fd, os.fstat(fd).st_size, 0)
        with self.lock:
            return bytes(self.data)

    def finish(self):
        """Everything written, once the command has ended. A wine server that
        inherited the pipe keeps it open; the bytes are in it all the same."""
        if self.reader is not None:
            self.reader.join(10)
        return self.bytes()


def wait_or_kill(process, faults):
    """Waits for the command to end; one that has not after DEADLOCK_SECONDS
    is killed and the fact added to faults."""
    try:
        process.wait(DEADLOCK_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        faults.append("the command did not end")


def wait_for(output, expected, process, line_end):
    """Waits until the masked output is exactly expected; returns a fault text
    or None."""
    deadline = time.monotonic() + DEADLOCK_SECONDS
    while True:
        actual = harness.mask(output.bytes(), line_end)
        if actual == expected:
            return None
        if len(actual) > len(expected) or not expected.startswith(actual):
            return "stdout differs\n" + harness.describe_difference(expected, actual)
        if process.poll() is not None or time.monotonic() > deadline:
            return "stdout stopped short\n" + harness.describe_difference(expected, actual)
        time.sleep(0.02)


class Feed:
    """The writing end of the FIFO source, opened before the command starts:
    wine reads a FIFO that has no writer yet as an empty file."""

    def __init__(self, fifo):
        self.fifo = fifo
        self.file = None
        self.opener = threading.Thread(target=self._open, daemon=True)
        self.opener.start()

    def _open(self):
        self.file = open(self.fifo, "wb", buffering=0)

    def wait(self, process):
        """The open file once the command has opened the FIFO for reading;
        OSError when it ended or hung before that."""
        deadline = time.monotonic() + DEADLOCK_SECONDS
        while self.opener.is_alive():
            if process.poll() is not None or time.monotonic() > deadline:
                # Our own reader lets the blocked open return.
                release = os.open(self.fifo, os.O_RDONLY | os.O_NONBLOCK)
                self.opener.join()
                os.close(release)
                self.file.close()
                raise OSError("the command did not open the source (exit %s)" % process.poll())
            self.opener.join(0.02)
        return self.file


class FifoSplit:
    """The golden case split-whole-pieces-and-one-byte with its source a FIFO,
    for a command that reads the source's bytes as the test feeds them. Made,
    it holds the case, the source's name and bytes and the expected stdout;
    entered (with), it makes a folder of its own holding the FIFO, whose
    writing end (feed) is opened already, and leaving removes the folder."""

    def __init__(self, runner):
        self.runner = runner
        self.case = cli.read_case(os.path.join(cli.CASES_DIR,
                                               "split-whole-pieces-and-one-byte.case"))
        self.source = self.case.setup[0][1]
        self.content = harness.pattern_bytes(int(self.case.setup[0][2]))
        self.expected = runner.expected_stdout(self.case)
        self.workdir = None

    def __enter__(self):
        self.workdir = tempfile.mkdtemp(prefix="kerfcut-console-")
        try:
            self.fifo = os.path.join(self.workdir, self.source)
            os.mkfifo(self.fifo)
            self.feed = Feed(self.fifo)
        except BaseException:
            shutil.rmtree(self.workdir, ignore_errors=True)
            raise
        return self

    def __exit__(self, *exception):
        shutil.rmtree(self.workdir, ignore_errors=True)
        return False

    def check_files(self):
        """Once the command has ended: the FIFO gives way to the source's
        bytes, so that the case's own checks of the files on disk and the
        joined pieces apply. Their faults."""
        os.remove(self.fifo)
        with open(self.fifo, "wb") as f:
            f.write(self.content)
        return (self.runner.check_files(self.case, self.workdir)
                + self.runner.check_joins(self.case, self.workdir))


def piece_line(source, n):
    """The start of the report's line for piece n of source."""
    return harness.report_piece_line(n, harness.piece_name(source, n)).encode("cp932")


def through_dot(text, piece_line):
    """The text up to and including the first dot after piece_line."""
    start = text.index(piece_line) + len(piece_line)
    return text[: text.index(b".", start) + 1]


def live(runner, kind):
    split = FifoSplit(runner)
    case, content, expected = split.case, split.content, split.expected
    line_end = runner.line_end
    # The parts fed: the first block of piece 1, the rest of piece 1 and the
    # first block of piece 2, then the rest. After each of the first two the
    # report ends with that piece's first dot.
    parts = [(4096, through_dot(expected, piece_line(split.source, 1))),
             (1048576, through_dot(expected, piece_line(split.source, 2))),
             (len(content) - 1048576 - 4096, None)]
    faults = []
    with split:
        output = Output(kind)
        env = runner.env if runner.wine else dict(runner.env, LC_ALL="C")
        process = subprocess.Popen(runner.command(runner.exe, case.runs[0][1:]), cwd=split.workdir,
                                   env=env, stdin=subprocess.DEVNULL, stdout=output.child_end,
                                   stderr=subprocess.DEVNULL)
        output.started()
        fed = 0
        try:
            with split.feed.wait(process) as writer:
                for size, report in parts:
                    writer.write(content[fed:fed + size])
                    fed += size
                    if report is not None:
                        fault = wait_for(output, report, process, line_end)
                        if fault:
                            faults.append("after %d bytes of the source: %s" % (fed, fault))
                            break
        except BrokenPipeError:
            faults.append("the command stopped reading after %d bytes" % fed)
        except OSError as e:
            faults.append(str(e))
        wait_or_kill(process, faults)
        if faults:
            return faults
        if process.returncode != case.exit_code:
            faults.append("exit code %d, expected %d" % (process.returncode, case.exit_code))
        actual = harness.mask(output.finish(), line_end)
        if actual != expected:
            faults.append("stdout at the end differs\n" + harness.describe_difference(expected, actual))
        faults += split.check_files()
    return faults


def read_exactly(fd, count, process):
    """count bytes from the pipe fd, or fewer when the command ended or the
    wait grew too long."""
    data = b""
    deadline = time.monotonic() + DEADLOCK_SECONDS
    while len(data) < count and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            chunk = os.read(fd, count - len(data))
            if not chunk:
                break
            data += chunk
        elif process.poll() is not None:
            break
    return data


def closed_pipe(runner):
    split = FifoSplit(runner)
    content = split.content
    faults = []
    with split:
        read_end, write_end = os.pipe()
        process = subprocess.Popen(runner.command(runner.exe, split.case.runs[0][1:]),
                                   cwd=split.workdir, env=runner.env, stdin=subprocess.DEVNULL,
                                   stdout=write_end, stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            with split.feed.wait(process) as writer:
                writer.write(content[:4096])
                head = read_exactly(read_end, 10, process)
                os.close(read_end)
                read_end = None
                if head != split.expected[:10]:
                    faults.append("the first 10 bytes of stdout are %r" % head)
                writer.write(content[4096:])
        except BrokenPipeError:
            faults.append("the command stopped reading the source once stdout was closed")
        except OSError as e:
            faults.append(str(e))
        finally:
            if read_end is not None:
                os.close(read_end)
        wait_or_kill(process, faults)
        if faults:
            return faults
        if process.returncode != 0:
            faults.append("exit code %d, expected 0" % process.returncode)
        faults += split.check_files()
    return faults


# (stdout, locale variables, whether the command's texts are to be UTF-8)
CHARSET_ROWS = [
    ("terminal", {"LC_ALL": "C.UTF-8"}, True),
    ("terminal", {"LANG": "ja_JP.UTF-8"}, True),
    ("terminal", {"LC_CTYPE": "C.UTF-8", "LANG": "C"}, True),
    ("terminal", {"LC_ALL": "C"}, False),
    ("terminal", {}, False),
    ("pipe", {"LC_ALL": "C.UTF-8"}, False),
    ("file", {"LANG": "ja_JP.UTF-8"}, False),
]


def installed_locales():
    """The locales the system has, as "ja_jp.utf8"."""
    listing = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, text=True).stdout
    return {l.strip().lower().replace("-", "") for l in listing.splitlines()}


def charset(runner):
    faults = []
    installed = installed_locales()
    for name in ("usage", "name-shift-jis"):
        case = cli.read_case(os.path.join(cli.CASES_DIR, name + ".case"))
        args = case.runs[0][1:]
        for kind, variables, utf8 in CHARSET_ROWS:
            missing = [v for v in variables.values()
                       if v not in ("C", "POSIX") and v.lower().replace("-", "") not in installed]
            if missing:
                print("  skipped, the locale %s is not installed" % missing[0])
                continue
            label = "%s, stdout a %s, %s" % (
                name, kind, " ".join("%s=%s" % v for v in variables.items()) or "no locale")
            env = {k: v for k, v in runner.env.items()
                   if k not in ("LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE")}
            env.update(variables)
            workdir = tempfile.mkdtemp(prefix="kerfcut-console-")
            try:
                runner.make_setup(case, workdir)
                output = Output(kind)
                process = subprocess.Popen(runner.command(runner.exe, args), cwd=workdir, env=env,
                                           stdin=subprocess.DEVNULL, stdout=output.child_end,
                                           stderr=subprocess.DEVNULL)
                output.started()
                process.wait(DEADLOCK_SECONDS)
                actual = harness.mask(output.finish(), b"\n")
                # The whole report, names included, is shown converted.
                expected = case.stdout.encode("utf-8") if utf8 else runner.expected_stdout(case)
                if actual != expected:
                    faults.append("%s: stdout differs\n%s"
                                  % (label, harness.describe_difference(expected, actual)))
                if process.returncode != case.exit_code:
                    faults.append("%s: exit code %d" % (label, process.returncode))
                faults += ["%s: %s" % (label, f) for f in runner.check_files(case, workdir)]
            finally:
                shutil.rmtree(workdir, ignore_errors=True)
    return faults


# The large piece of join-progress: read in a tenth of a second or more,
# against polls of the terminal every millisecond.
JOIN_PIECE_MIB = 64


# An open piece line after its name: its dots, and the status after them.
OPEN_LINE = re.compile(rb"^(\.*)( +\d+% +\d+\.\d MiB/s)? *$")


def rendered(data):
    """What a terminal shows of data: a carriage return goes back to the start
    of the line and what follows overwrites it; blanks at a line's end are
    not seen."""
    lines = []
    for line in data.split(b"\n"):
        shown = bytearray()
        for part in line.split(b"\r"):
            shown[0:len(part)] = part
        lines.append(bytes(shown).rstrip(b" "))
    return b"\n".join(lines)


def start_with_output(runner, command, cwd, output):
    process = subprocess.Popen(command, cwd=cwd, env=dict(runner.env, LC_ALL="C"),
                               stdin=subprocess.DEVNULL, stdout=output.child_end,
                               stderr=subprocess.DEVNULL)
    output.started()
    return process


def join_progress(runner, kerfjoin):
    faults = []
    workdir = tempfile.mkdtemp(prefix="kerfjoin-console-")
    try:
        # Zeros, sparse: cut quickly, and read as any piece is.
        with open(os.path.join(workdir, "A.bin"), "wb") as f:
            f.truncate(JOIN_PIECE_MIB * 1048576 + 1000)
        subprocess.run(runner.command(runner.exe, [str(JOIN_PIECE_MIB), "A.bin"]), cwd=workdir,
                       stdout=subprocess.DEVNULL, check=True)
        command = runner.command(os.path.abspath(kerfjoin), ["--check", "A.bin.salvage.bat"])
        lines = {}
        for kind in ("pipe", "file"):
            output = Output(kind)
            process = start_with_output(runner, command, workdir, output)
            process.wait(DEADLOCK_SECONDS)
            lines[kind] = output.finish()
            if process.returncode != 0:
                faults.append("stdout a %s: exit code %d" % (kind, process.returncode))
        if lines["pipe"] != lines["file"]:
            faults.append("a pipe and a file got different lines\n"
                          + harness.describe_difference(lines["pipe"], lines["file"]))
        pieces = [b"A.bin.001.div: ", b"A.bin.002.div: "]
        expected = lines["file"]
        for piece in pieces:
            expected = expected.replace(piece, piece + b"." * 34 + b" ")
        output = Output("terminal")
        process = start_with_output(runner, command, workdir, output)
        deadline = time.monotonic() + DEADLOCK_SECONDS
        # The counts of dots seen on the first piece's line while it was open,
        # and whether its status (the share of the run read, the rate) was.
        open_counts = set()
        status_seen = False
        while process.poll() is None and time.monotonic() < deadline:
            seen = rendered(output.bytes())
            if seen.startswith(pieces[0]) and b"\n" not in seen:
                match = OPEN_LINE.match(seen[len(pieces[0]):])
                if match:
                    open_counts.add(len(match.group(1)))
                    status_seen = status_seen or bool(match.group(2))
            time.sleep(0.001)
        if process.poll() is None:
            process.kill()
            faults.append("the command did not end")
        process.wait()
        actual = rendered(output.finish())
        if actual != expected:
            faults.append("stdout a terminal differs\n"
                          + harness.describe_difference(expected, actual))
        if not status_seen:
            faults.append("the first piece's line never showed its status")
        if len(open_counts - {0, 34}) < 2:
            faults.append("the first piece's line was seen open with %s dots, not with two "
                          "counts from 1 to 33" % sorted(open_counts))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return faults


def join_stream_terminal(runner, kerfjoin):
    """kerfjoin -o - with a terminal as its standard output."""
    faults = []
    workdir = tempfile.mkdtemp(prefix="kerfjoin-console-")
    try:
        with open(os.path.join(workdir, "A.bin"), "wb") as f:
            f.write(b"bytes a terminal would change\r\n" * 100)
        subprocess.run(runner.command(runner.exe, ["1", "A.bin"]), cwd=workdir,
                       stdout=subprocess.DEVNULL, check=True)
        command = runner.command(os.path.abspath(kerfjoin), ["-o", "-", "A.bin.salvage.bat"])
        output = Output("terminal")
        with tempfile.TemporaryFile() as err:
            process = subprocess.Popen(command, cwd=workdir, env=dict(runner.env, LC_ALL="C"),
                                       stdin=subprocess.DEVNULL, stdout=output.child_end,
                                       stderr=err)
            output.started()
            process.wait(DEADLOCK_SECONDS)
            err.seek(0)
            errors = err.read()
        shown = output.finish()
        if process.returncode != 1:
            faults.append("exit code %d, expected 1" % process.returncode)
        if shown:
            faults.append("the terminal got %r" % shown[:100])
        expected = (b"A.bin: FAILED (standard output is a console, which would change the "
                    b"bytes; send it to a file or a pipe); nothing written\n")
        if errors != expected:
            faults.append("stderr differs\n" + harness.describe_difference(expected, errors))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    harness.add_command_options(parser)
    parser.add_argument("--kerfjoin", help="the kerfjoin command, for the join tests")
    parser.add_argument("test", choices=["live-pipe", "live-file", "live-terminal", "closed-pipe",
                                         "charset", "join-progress", "join-stream-terminal"])
    options = parser.parse_args()
    wine = None
    if options.wine:
        wine = harness.wine_command(options.emulator)
        if options.test in ("live-terminal", "charset", "join-progress", "join-stream-terminal"):
            parser.error(options.test + " runs natively only")
    runner = cli.Runner(options.exe, wine, keep=False)
    if options.test == "charset":
        faults = charset(runner)
    elif options.test in ("join-progress", "join-stream-terminal"):
        if not options.kerfjoin:
            parser.error(options.test + " needs --kerfjoin")
        test = join_progress if options.test == "join-progress" else join_stream_terminal
        faults = test(runner, options.kerfjoin)
    elif options.test == "closed-pipe":
        faults = closed_pipe(runner)
    else:
        faults = live(runner, options.test[len("live-"):])
    for fault in faults:
        print("  " + fault)
    print(("FAIL " if faults else "ok   ") + options.test)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
