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
import sys
import tempfile

# The command runner beside this file, imported without leaving compiled
# files in the source tree.
sys.dont_write_bytecode = True
import run_cli_tests as cli  # noqa: E402

PIECE_LINE = b"[001] src.001.div ."


def interrupt(command, sig, wine):
    """The faults of one interrupted run."""
    workdir = tempfile.mkdtemp(prefix="kerfcut-interrupt-")
    try:
        env = dict(os.environ, LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8") if wine else None
        code, report = cli.interrupt_while_reading(command + ["1", "src"], workdir, env,
                                                   os.path.join(workdir, "src"), PIECE_LINE, sig)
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    cli.add_command_options(parser)
    options = parser.parse_args()
    exe = os.path.abspath(options.exe)
    if options.wine:
        command = cli.wine_command(options.emulator) + [exe]
        signals = [signal.SIGINT]
    else:
        command = [exe]
        signals = [signal.SIGINT, signal.SIGTERM]
    failed = 0
    for sig in signals:
        faults = interrupt(command, sig, options.wine)
        print(("FAIL " if faults else "ok   ") + sig.name)
        for fault in faults:
            print("  " + fault)
        failed += bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
