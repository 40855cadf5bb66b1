#!/usr/bin/env python3
"""An interrupted run of kerfcut fails, with its report so far on stdout;
an interrupted run with several temporary files at once deletes them all.

    python3 tests/cli/interrupt_test.py --exe PATH --probe PATH
        [--wine [--emulator COMMAND ...]]

The source is a FIFO that delivers 5000 bytes and then stays open, so the run
prints its header and the first piece line and then waits in a read. The
command, its stdout redirected to a file, is then sent SIGINT (natively also
SIGHUP and SIGTERM, each in a run of its own). Natively it must die from that
signal, with the header and the piece line already in the file; under wine
(where SIGINT arrives as a console Ctrl-C) it must end with a non-zero exit
code.

The probe (InterruptProbe.cpp) ends interrupted runs as the commands do; it
makes two temporary files, puts them on the run's list, says so and waits in
a read of the same FIFO. Sent the same signals, it must end as kerfcut does
and leave neither file.
"""

import argparse
import os
import shutil
import signal
import sys
import tempfile

# The harness beside this file, imported without leaving compiled files in the
# source tree.
sys.dont_write_bytecode = True
import harness  # noqa: E402

SOURCE = "src"
# The first piece's line with its first dot: the report of the 5000 bytes read.
PIECE_LINE = (harness.report_piece_line(1, harness.piece_name(SOURCE, 1)) + ".").encode()


def interrupt(runner, sig):
    """The faults of one interrupted run."""
    workdir = tempfile.mkdtemp(prefix="kerfcut-interrupt-")
    wine = runner.wine
    try:
        code, report = harness.interrupt_while_reading(
            runner.command(runner.exe, ["1", SOURCE]), workdir, runner.env,
            os.path.join(workdir, SOURCE), PIECE_LINE, sig)
        if code is None:
            return [report]
        faults = []
        if wine:
            if code == 0:
                faults.append("exit code 0 after %s" % sig.name)
        elif code != -sig:
            faults.append("exit code %d, expected death from %s" % (code, sig.name))
        if not report.startswith(b"//") or PIECE_LINE not in report:
            faults.append("report so far missing from stdout: %r" % report[-200:])
        return faults
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


# The probe's temporary files, and what it says once they are made.
PROBE_FILES = ["first.tmp", "second.tmp"]
PROBE_LINE = b"2 temporary files"


def interrupt_probe(runner, sig):
    """The faults of one interrupted run of the probe."""
    workdir = tempfile.mkdtemp(prefix="kerfcut-interrupt-probe-")
    try:
        code, said = harness.interrupt_while_reading(
            runner.command(runner.probe, [SOURCE] + PROBE_FILES), workdir, runner.env,
            os.path.join(workdir, SOURCE), PROBE_LINE, sig)
        if code is None:
            return [said]
        faults = []
        if runner.wine:
            if code == 0:
                faults.append("exit code 0 after %s" % sig.name)
        elif code != -sig:
            faults.append("exit code %d, expected death from %s" % (code, sig.name))
        left = [name for name in PROBE_FILES if os.path.lexists(os.path.join(workdir, name))]
        if left:
            faults.append("temporary files left: %s" % left)
        return faults
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    harness.add_command_options(parser, ("exe", "probe"))
    options = parser.parse_args()
    runner = harness.Runner(harness.wine_command(options.emulator) if options.wine else None)
    runner.exe = os.path.abspath(options.exe)
    runner.probe = os.path.abspath(options.probe)
    signals = [signal.SIGINT] if options.wine else [signal.SIGINT, signal.SIGHUP, signal.SIGTERM]
    failed = 0
    for name, check in (("", interrupt), ("two temporary files, ", interrupt_probe)):
        for sig in signals:
            faults = check(runner, sig)
            print(("FAIL " if faults else "ok   ") + name + sig.name)
            for fault in faults:
                print("  " + fault)
            failed += bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
