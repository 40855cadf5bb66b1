#!/usr/bin/env python3
"""An interrupted run of kerfcut fails, with its report so far on stdout.

    python3 tests/cli/interrupt_test.py --exe PATH [--wine [--emulator COMMAND ...]]

The source is a FIFO that delivers 5000 bytes and then stays open, so the run
prints its header and the first piece line and then waits in a read. The
command, its stdout redirected to a file, is then sent SIGINT (natively also
SIGTERM, in a second run). Natively it must die from that signal, with the
header and the piece line already in the file; under wine (where SIGINT
arrives as a console Ctrl-C) it must end with a non-zero exit code.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.normpath(os.path.join(HERE, "..", "..", "scripts", "wine-run.sh"))
PIECE_LINE = b"[001] src.001.div ."


def feed(fifo, stop):
    """Writes 5000 bytes into the FIFO and holds it open until stop is set."""
    with open(fifo, "wb") as f:
        f.write(b"\0" * 5000)
        f.flush()
        stop.wait(120)


def interrupt(command, sig, wine):
    """The faults of one interrupted run."""
    workdir = tempfile.mkdtemp(prefix="kerfcut-interrupt-")
    stop = threading.Event()
    try:
        fifo = os.path.join(workdir, "src")
        os.mkfifo(fifo)
        writer = threading.Thread(target=feed, args=(fifo, stop), daemon=True)
        writer.start()
        out_path = os.path.join(workdir, "out.txt")
        env = dict(os.environ, LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8") if wine else None
        with open(out_path, "wb") as out:
            proc = subprocess.Popen(command + ["1", "src"], cwd=workdir, stdout=out,
                                    stdin=subprocess.DEVNULL, env=env)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and proc.poll() is None:
            with open(out_path, "rb") as f:
                if PIECE_LINE in f.read():
                    break
            time.sleep(0.1)
        if proc.poll() is not None:
            return ["ended before it was interrupted, exit %d" % proc.returncode]
        time.sleep(0.3)  # the run now waits in the read of the second block
        proc.send_signal(sig)
        try:
            code = proc.wait(60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return ["still running 60 s after %s" % signal.Signals(sig).name]
        with open(out_path, "rb") as f:
            report = f.read()
        faults = []
        if wine:
            if code == 0:
                faults.append("exit code 0 after %s" % signal.Signals(sig).name)
        elif code != -sig:
            faults.append("exit code %d, expected death from %s" % (code, signal.Signals(sig).name))
        if not report.startswith(b"//") or PIECE_LINE not in report:
            faults.append("report so far missing from stdout: %r" % report[-200:])
        return faults
    finally:
        stop.set()
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--emulator", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    exe = os.path.abspath(options.exe)
    if options.wine:
        command = (options.emulator or ["bash", WINE_RUN]) + [exe]
        signals = [signal.SIGINT]
    else:
        command = [exe]
        signals = [signal.SIGINT, signal.SIGTERM]
    failed = 0
    for sig in signals:
        faults = interrupt(command, sig, options.wine)
        print(("FAIL " if faults else "ok   ") + signal.Signals(sig).name)
        for fault in faults:
            print("  " + fault)
        failed += bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
