#!/usr/bin/env python3
"""kerfjoin puts the rebuilt file on the disk before its name, and its name
before it exits: under strace, the temporary file is synced by a sync that
starts after its last write, then renamed to the target, then the folder
synced, both for a new target and with --force over an old one. The file is
longer than a flush step, and some sync of it comes before its last write:
a flush behind the join.

A flush that fails, one behind the join or the last one (made to fail with
EIO by strace's fault injection), fails the join with the line of a failed
write of the temporary file, and leaves neither the target nor the
temporary file.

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

WRITES = ("write", "pwrite64", "writev", "pwritev", "pwritev2")
SYNCS = ("fsync", "fdatasync")
CALLS = ",".join(WRITES + SYNCS + ("rename", "renameat", "renameat2"))
# The source's size: a few flush steps of the join (8 MiB) and a byte, so
# that flushes are asked for while the join still writes.
SOURCE_SIZE = 48 * harness.MIB + 1
# The flushes to fail: the first flush behind the join (of the bytes alone),
# and the first flush of the whole file (the last one: the folder's comes
# after the rename).
FAILED_FLUSHES = ("fdatasync", "fsync")
# The last line of a join whose flush failed with EIO.
FLUSH_FAILED = ("A.bin: FAILED (cannot write A.bin.join-1.tmp: error 0x0000045D: The request "
                "could not be performed because of an I/O device error.); nothing written")
# "PID call(args) = result", or its two halves when another thread's call
# came between: "PID call(args <unfinished ...>", "PID <... call resumed>args) = result".
LINE = re.compile(r"^(?:(\d+)\s+)?(.*)$")
RESUMED = re.compile(r"^<\.\.\. (\w+) resumed>(.*)$")
UNFINISHED = " <unfinished ...>"
CALL = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+)")
# With -y a descriptor is followed by its file: "3</path>".
DESCRIPTOR = re.compile(r"^\d+<([^>]*)>")
RENAME = re.compile(r"\"([^\"]*)\", (?:[^,]*, )?\"([^\"]*)\"")


def traced_calls(log):
    """The calls of the log as (first line, last line, name, arguments,
    result): a call starts at its first line and ends at its last."""
    pending = {}
    calls = []
    for number, line in enumerate(log.splitlines()):
        m = LINE.match(line)
        if not m:
            continue
        pid, rest = m.groups()
        if rest.endswith(UNFINISHED):
            pending[pid] = (number, rest[: -len(UNFINISHED)])
            continue
        resumed = RESUMED.match(rest)
        if resumed:
            start, head = pending.pop(pid, (number, resumed.group(1) + "("))
            rest = head + resumed.group(2)
        else:
            start = number
        call = CALL.match(rest)
        if call:
            calls.append((start, number, call.group(1), call.group(2), int(call.group(3))))
    return calls


def order_faults(log, folder, temporary, target):
    """The faults of the traced calls: a sync of the temporary file that
    starts after its last write has ended, then the rename to the target,
    then a sync of the folder; and a sync of the temporary file before its
    last write."""
    writes, syncs, folder_syncs, renames = [], [], [], []
    for start, end, name, args, result in traced_calls(log):
        file = DESCRIPTOR.match(args)
        path = file.group(1) if file else None
        if name in WRITES and path == temporary:
            writes.append(end)
        elif name in SYNCS and result == 0 and path == temporary:
            syncs.append((start, end))
        elif name in SYNCS and result == 0 and path == folder:
            folder_syncs.append(start)
        elif name.startswith("rename") and result == 0:
            names = RENAME.search(args)
            if names and names.group(1).endswith(os.path.basename(temporary)) \
                    and names.group(2).endswith(os.path.basename(target)):
                renames.append(end)
    if not writes or len(renames) != 1:
        return ["%d writes of the temporary file and %d renames to the target, expected some "
                "and one" % (len(writes), len(renames))]
    last_write, rename = writes[-1], renames[0]
    faults = []
    if not any(last_write < start and end < rename for start, end in syncs):
        faults.append("no sync of the temporary file starts after its last write (line %d) "
                      "and ends before the rename (line %d); syncs at %s"
                      % (last_write + 1, rename + 1, [s + 1 for s, _ in syncs]))
    if not any(start > rename for start in folder_syncs):
        faults.append("no sync of the folder after the rename (line %d); folder syncs at %s"
                      % (rename + 1, [s + 1 for s in folder_syncs]))
    if not any(start < last_write for start, _ in syncs):
        faults.append("no sync of the temporary file before its last write: nothing was "
                      "flushed behind the join")
    return faults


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
            f.write(harness.pattern_bytes(SOURCE_SIZE))
        subprocess.run([os.path.abspath(options.kerfcut), "10", "A.bin"], cwd=workdir, check=True,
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
        for call in FAILED_FLUSHES:
            if os.path.exists(os.path.join(workdir, "A.bin")):
                os.remove(os.path.join(workdir, "A.bin"))
            result = subprocess.run([strace, "-f", "-o", os.devnull,
                                     "-e", "inject=%s:error=EIO:when=1" % call,
                                     os.path.abspath(options.kerfjoin), "A.bin.salvage.bat"],
                                    cwd=workdir, env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
            lines = result.stdout.decode("ascii", "replace").splitlines()
            faults = []
            if result.returncode != 1:
                faults.append("exit code %d, expected 1" % result.returncode)
            if not lines or lines[-1] != FLUSH_FAILED:
                faults.append("last line %r, expected %r" % (lines[-1:], FLUSH_FAILED))
            left = sorted(n for n in os.listdir(workdir) if n == "A.bin" or n.endswith(".tmp"))
            if left:
                faults.append("left behind: %s" % " ".join(left))
            print(("FAIL " if faults else "ok   ") + "kerfjoin A.bin.salvage.bat, %s fails" % call)
            for fault in faults:
                print("  " + fault)
            failed += bool(faults)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
