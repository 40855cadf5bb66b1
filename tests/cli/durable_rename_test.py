#!/usr/bin/env python3
"""kerfjoin puts the rebuilt file on the disk before its name, and its name
before it exits: under strace, the temporary file is synced, then renamed to
the target, then the folder synced, both for a new target and with --force
over an old one.

    python3 tests/cli/durable_rename_test.py --kerfcut PATH --kerfjoin PATH [--wine ...]

Native only (strace follows the process itself): skipped (77) with --wine,
and where strace is missing or cannot trace.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
import harness  # noqa: E402

CALLS = "fsync,fdatasync,rename,renameat,renameat2"
# "fsync(3</path>) = 0", with -y naming the descriptor's file.
SYNC = re.compile(r"\b(?:fsync|fdatasync)\(\d+<([^>]*)>\)\s+=\s+0")
RENAME = re.compile(r"\brename(?:at2?)?\((?:[^,]*, )?\"([^\"]*)\", (?:[^,]*, )?\"([^\"]*)\"")


def order_faults(log, folder, temporary, target):
    """The faults of the traced calls: the sync of the temporary file, the
    rename to the target and the sync of the folder, in that order."""
    events = []
    for line in log.splitlines():
        m = SYNC.search(line)
        if m:
            path = m.group(1)
            if path == temporary:
                events.append("sync file")
            elif path == folder:
                events.append("sync folder")
            continue
        m = RENAME.search(line)
        if m and m.group(1).endswith(os.path.basename(temporary)) \
                and m.group(2).endswith(os.path.basename(target)):
            events.append("rename")
    wanted = ["sync file", "rename", "sync folder"]
    # Only the order of the first of each counts.
    firsts = [e for i, e in enumerate(events) if e not in events[:i]]
    return [] if firsts == wanted else ["calls in the order %s, expected %s" % (events, wanted)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    harness.add_command_options(parser, ("kerfcut", "kerfjoin"))
    options = parser.parse_args()
    if options.wine:
        print("skip durable-rename (runs on the native build only: strace follows native processes)")
        return harness.SKIPPED
    strace = shutil.which("strace")
    if not strace:
        print("skip durable-rename (no strace here)")
        return harness.SKIPPED
    if subprocess.run([strace, "-o", os.devnull, "true"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        print("skip durable-rename (strace cannot trace here)")
        return harness.SKIPPED
    workdir = os.path.realpath(tempfile.mkdtemp(prefix="kerfjoin-rename-"))
    failed = 0
    try:
        with open(os.path.join(workdir, "A.bin"), "wb") as f:
            f.write(harness.pattern_bytes(2 * harness.MIB + 1))
        subprocess.run([os.path.abspath(options.kerfcut), "1", "A.bin"], cwd=workdir, check=True,
                       stdout=subprocess.DEVNULL)
        os.rename(os.path.join(workdir, "A.bin"), os.path.join(workdir, "source.bin"))
        for args in ([], ["--force"]):
            log = os.path.join(workdir, "strace.log")
            # LeakSanitizer cannot run under a tracer; the leak checks of a
            # sanitizer build are the other tests' work.
            env = dict(os.environ)
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
            result = subprocess.run([strace, "-f", "-y", "-e", "trace=" + CALLS, "-o", log,
                                     os.path.abspath(options.kerfjoin)] + args
                                    + ["A.bin.salvage.bat"], cwd=workdir, env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            with open(log) as f:
                traced = f.read()
            faults = [] if result.returncode == 0 else [
                "exit code %d: %r" % (result.returncode, (result.stdout + result.stderr)[-300:])]
            faults += order_faults(traced, workdir, os.path.join(workdir, "A.bin.join-1.tmp"),
                                   os.path.join(workdir, "A.bin"))
            name = "kerfjoin " + " ".join(args + ["A.bin.salvage.bat"])
            print(("FAIL " if faults else "ok   ") + name)
            for fault in faults:
                print("  " + fault)
            failed += bool(faults)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
