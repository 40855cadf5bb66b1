#!/usr/bin/env python3
"""Runs every example of the README's "Use it" section against the commands
just built, so that the README cannot go stale.

    python3 tests/docs/check_readme.py --exe KERFCUT [--join KERFJOIN]
        [--wine [--emulator COMMAND ...]]

The examples are the fenced blocks of that section: ```sh blocks run natively
(with bash -e -o pipefail), ```bat blocks under wine (--wine) in its command
interpreter, each in a fresh folder holding the files the section speaks of
(disk.vhd, ディスク.vhd) and with the commands on the PATH. A block passes when
every line of it succeeds; any other kind of block in the section is a fault.
Blocks that use kerfjoin are skipped while no --join is given.

In a batch block every line must end with exit code 0 (the script stops at
the first that does not), and a line naming a
batch file runs it with "call", as typing it at the prompt does. Wine has no
working chcp or certutil: there "chcp" lines are left out (wine gives the
program code page 932 already), and for "certutil -hashfile FILE MD5" the test
checks the file's MD5 against its checksum file (FILE.md5) or, for the
rebuilt file, against the digest its restore script records.
"""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
WINE_RUN = os.path.join(REPO, "scripts", "wine-run.sh")
SECTION = "## Use it"
FENCE = re.compile(r"^```(\w*)\n(.*?)^```\n", re.M | re.S)
# The files the examples start from.
FIXTURE = {"disk.vhd": 2 * 1048576 + 12345, "ディスク.vhd": 70000}
DIGEST = re.compile(rb"([0-9a-f]{32})")


def examples(readme):
    """(line number, kind, text) of every fenced block of the section."""
    start = readme.index("\n" + SECTION + "\n")
    end = readme.find("\n## ", start + 1)
    section = readme[start:end if end >= 0 else len(readme)]
    first_line = readme[:start].count("\n") + 1
    return [(first_line + section[:m.start()].count("\n"), m.group(1), m.group(2))
            for m in FENCE.finditer(section)]


def make_fixture(folder):
    for name, size in FIXTURE.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes((i * 131 + (i >> 9)) & 0xFF for i in range(size)))


def run_sh(block, folder, programs):
    path = os.pathsep.join(sorted({os.path.dirname(p) for p in programs}))
    env = dict(os.environ, PATH=path + os.pathsep + os.environ["PATH"])
    result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", block], cwd=folder, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=300)
    if result.returncode != 0:
        return ["exit code %d; output:\n%s"
                % (result.returncode, result.stdout.decode("cp932", "replace")[-1500:])]
    return []


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def recorded_digest(path):
    """The digest a checksum file or restore script records, or None."""
    try:
        with open(path, "rb") as f:
            found = DIGEST.findall(f.read())
    except OSError:
        return None
    return found[-1].decode() if found else None


def run_bat(block, folder, programs, wine):
    lines = ["@echo off"]
    for directory in sorted({os.path.dirname(p) for p in programs}):
        lines.append('set "PATH=%s;%%PATH%%"' % windows_path(directory))
    hashed = []  # (folder, file) of every certutil line
    cwd = folder
    for line in block.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0].lower() == "chcp":
            continue
        if words[0].lower() == "certutil":
            if words[1:2] != ["-hashfile"] or words[3:] != ["MD5"]:
                raise ValueError("unexpected certutil line: " + line)
            hashed.append((cwd, words[2]))
            continue
        if words[0].lower() == "cd":
            cwd = os.path.join(cwd, words[1])
        if words[0].lower().endswith(".bat"):
            line = "call " + line
        # A separate test of the exit code: wine's cmd takes "||" after one
        # of its own commands for a failure.
        lines += [line, "if errorlevel 1 exit /b 1"]
    script = os.path.join(folder, "readme-example.bat")
    with open(script, "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("cp932"))
    with tempfile.TemporaryFile() as out:
        result = subprocess.run(wine + ["cmd", "/c", "readme-example.bat"], cwd=folder,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                timeout=300)
        out.seek(0)
        output = out.read()
    faults = []
    if result.returncode != 0:
        faults.append("exit code %d; output:\n%s"
                      % (result.returncode, output.decode("cp932", "replace")[-1500:]))
        return faults
    for where, name in hashed:
        path = os.path.join(where, name)
        if not os.path.isfile(path):
            faults.append("certutil -hashfile %s: no such file" % name)
            continue
        with open(path, "rb") as f:
            digest = hashlib.md5(f.read()).hexdigest()
        want = recorded_digest(path + ".md5") or recorded_digest(path + ".salvage.bat")
        if digest != want:
            faults.append("certutil -hashfile %s: MD5 %s, the file beside it records %s"
                          % (name, digest, want))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--exe", required=True, help="the kerfcut command")
    parser.add_argument("--join", help="the kerfjoin command")
    parser.add_argument("--wine", action="store_true", help="run the batch blocks under wine")
    parser.add_argument("--emulator", nargs=argparse.REMAINDER,
                        help="with --wine: the command that starts a Windows program")
    options = parser.parse_args()
    wine = (options.emulator or ["bash", WINE_RUN]) if options.wine else None
    programs = [os.path.abspath(options.exe)]
    if options.join:
        programs.append(os.path.abspath(options.join))

    with open(os.path.join(REPO, "README.md"), encoding="utf-8") as f:
        blocks = examples(f.read())
    wanted = "bat" if wine else "sh"
    failed = ran = 0
    for line, kind, block in blocks:
        label = "README.md:%d (%s)" % (line, kind)
        if kind not in ("sh", "bat"):
            print("FAIL %s: an example that no test runs; use ```sh or ```bat" % label)
            failed += 1
            continue
        if kind != wanted:
            continue
        if "kerfjoin" in block and not options.join:
            print("skip %s: kerfjoin is not built" % label)
            continue
        folder = tempfile.mkdtemp(prefix="kerfcut-readme-")
        try:
            make_fixture(folder)
            if wine:
                faults = run_bat(block, folder, programs, wine)
            else:
                faults = run_sh(block, folder, programs)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        ran += 1
        if faults:
            failed += 1
            print("FAIL " + label)
            for fault in faults:
                print("  " + fault)
        else:
            print("ok   " + label)
    print("%d examples run, %d failed" % (ran, failed))
    return 0 if failed == 0 and ran > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
