#!/usr/bin/env python3
"""kerfjoin -o - never sends a block of a piece that changed after the
pieces were checked: the stream stops before it.

    python3 tests/cli/stream_change_test.py --kerfcut PATH --kerfjoin PATH
        [--wine [--emulator COMMAND ...]]

A split into pieces of 10 MiB is joined onto a pipe of one page that is not
read until the first bytes are in it: by then every piece and the whole file
were checked, and the join waits to write the first block of the first
piece. A byte in the second block of the second piece is then changed, and
the pipe read to its end. What came out must be the first piece and the
first block of the second (1 MiB) and nothing more, and the report must
name the second piece, where the change lies, and say that the output stops
short; exit code 1. The same holds when the first piece is gone and the join
mends it from a recovery set before it streams: the second piece is still
read from its file, and checked block by block as it goes out.
"""

import argparse
import fcntl
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
import harness  # noqa: E402

PIECE_MIB = 10
SOURCE_SIZE = 2 * PIECE_MIB * harness.MIB + 1
# The block the join compares before it writes it, and the byte changed: in
# the second block of the second piece.
BLOCK = harness.MIB
CHANGED_AT = BLOCK + 12345
REPORT_END = [
    "A.bin.002.div: FAILED (its bytes from byte %d on are not those it had when it was checked)"
    % BLOCK,
    "A.bin: FAILED; what was written to standard output stops short of the file",
]


def stream_with_change(runner, kerfjoin, workdir):
    """Runs the join onto a pipe, changes the second piece once the first
    bytes came, and returns (exit code, stdout bytes, stderr text), or
    (None, fault, "") when it did not start to stream or did not end."""
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, harness.F_SETPIPE_SZ, 4096)
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(runner.command(kerfjoin, ["-o", "-", "A.bin.salvage.bat"]),
                                cwd=workdir, env=runner.env, stdin=subprocess.DEVNULL,
                                stdout=write_end, stderr=err)
        os.close(write_end)
        try:
            ready, _, _ = select.select([read_end], [], [], 120)
            if not ready:
                return None, "no byte on standard output within 120 s", ""
            with open(os.path.join(workdir, "A.bin.002.div"), "r+b") as piece:
                piece.seek(CHANGED_AT)
                byte = piece.read(1)
                piece.seek(CHANGED_AT)
                piece.write(bytes([byte[0] ^ 0xFF]))
            out = bytearray()
            deadline = time.monotonic() + 120
            # Read until the join ends, then what is left: a wine server the
            # run started may hold the pipe open for a while after it.
            while proc.poll() is None and time.monotonic() < deadline:
                ready, _, _ = select.select([read_end], [], [], 0.2)
                if ready:
                    out += os.read(read_end, 1 << 20)
            if proc.poll() is None:
                proc.kill()
                proc.wait()
                return None, "still running 120 s after the change", ""
            os.set_blocking(read_end, False)
            while True:
                try:
                    chunk = os.read(read_end, 1 << 20)
                except BlockingIOError:
                    break
                if not chunk:
                    break
                out += chunk
        finally:
            os.close(read_end)
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        err.seek(0)
        return proc.returncode, bytes(out), err.read().decode("cp932", "replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    harness.add_command_options(parser, ("kerfcut", "kerfjoin"))
    options = parser.parse_args()
    runner = harness.Runner(harness.wine_command(options.emulator) if options.wine else None)
    workdir = os.path.realpath(tempfile.mkdtemp(prefix="kerfjoin-stream-change-"))
    try:
        source = harness.pattern_bytes(SOURCE_SIZE)
        with open(os.path.join(workdir, "A.bin"), "wb") as f:
            f.write(source)
        made = runner.start(runner.command(os.path.abspath(options.kerfcut),
                                           [str(PIECE_MIB), "A.bin"]), workdir)
        if made.returncode != 0:
            print("FAIL kerfcut exit code %d" % made.returncode)
            return 1
        os.remove(os.path.join(workdir, "A.bin"))
        kerfjoin = os.path.abspath(options.kerfjoin)
        protected = runner.start(runner.command(kerfjoin, ["--protect", "1", "A.bin.salvage.bat"]),
                                 workdir)
        if protected.returncode != 0:
            print("FAIL kerfjoin --protect 1 exit code %d" % protected.returncode)
            return 1
        pristine = {}
        for name in ("A.bin.001.div", "A.bin.002.div"):
            with open(os.path.join(workdir, name), "rb") as f:
                pristine[name] = f.read()
        failures = 0
        for title, gone in (("", None), (", the first piece mended", "A.bin.001.div")):
            for name, data in pristine.items():
                with open(os.path.join(workdir, name), "wb") as f:
                    f.write(data)
            if gone:
                os.remove(os.path.join(workdir, gone))
            failures += check_stream(runner, kerfjoin, workdir, source, title)
        return 1 if failures else 0
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def check_stream(runner, kerfjoin, workdir, source, title):
    """One join onto a pipe with the second piece changed meanwhile: prints
    its line and returns 1 when it went wrong, else 0."""
    code, out, err = stream_with_change(runner, kerfjoin, workdir)
    faults = []
    if code is None:
        faults.append(out)
    else:
        sent = PIECE_MIB * harness.MIB + BLOCK
        if code != 1:
            faults.append("exit code %d, expected 1" % code)
        if out != source[:sent]:
            faults.append("%d bytes out, expected the first %d bytes of the file"
                          % (len(out), sent)
                          + ("" if len(out) > sent or out == source[:len(out)]
                             else ", and they differ from the file's"))
        lines = [line.rstrip("\r") for line in err.split("\n") if line.strip()]
        if lines[-2:] != REPORT_END:
            faults.append("report ends %r, expected %r" % (lines[-2:], REPORT_END))
    print(("FAIL " if faults else "ok   ") + "kerfjoin -o - with a piece changed meanwhile"
          + title)
    for fault in faults:
        print("  " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
