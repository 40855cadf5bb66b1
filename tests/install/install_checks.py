"""What the installed commands must do, wherever they were installed: shared
by the test of `cmake --install` (check_install.py) and of the Windows
download (check_zip.py)."""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SAMPLE_SIZE = 2 * 1048576 + 1000  # three pieces of 1 MiB
sys.path.insert(0, os.path.join(REPO, "tests"))
import source_texts  # noqa: E402

BANNER = source_texts.BANNER.encode("ascii")


def parse_options(description, emulator=False):
    """--build, --version and --commands (and, for Windows programs, --emulator)."""
    parser = argparse.ArgumentParser(description=description.split("\n")[0])
    parser.add_argument("--build", required=True, help="the build tree")
    parser.add_argument("--version", required=True, help="the package version")
    parser.add_argument("--commands", nargs="+", required=True, help="the commands built")
    if emulator:
        parser.add_argument("--emulator", nargs=argparse.REMAINDER,
                            help="the command that starts a Windows program")
    return parser.parse_args()


def sample_bytes():
    return bytes((i * 7 + (i >> 11)) & 0xFF for i in range(SAMPLE_SIZE))


def run(command, cwd):
    with tempfile.TemporaryFile() as out:
        result = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, timeout=300)
        out.seek(0)
        result.stdout = out.read()
    return result


def check_commands(start, folder, version, commands):
    """The faults of the installed commands. start(name) is the command line
    that starts the installed command name (a list); folder a scratch folder."""
    faults = []
    result = run(start("kerfcut"), folder)
    if result.returncode != 0 or not result.stdout.startswith(BANNER):
        faults.append("kerfcut without arguments: exit %d, %r"
                      % (result.returncode, result.stdout[:80]))

    data = sample_bytes()
    with open(os.path.join(folder, "sample.bin"), "wb") as f:
        f.write(data)
    result = run(start("kerfcut") + ["1", "sample.bin"], folder)
    pieces = ["sample.bin.%03d.div" % n for n in (1, 2, 3)]
    made = pieces + [p + ".md5" for p in pieces] + ["sample.bin.salvage.bat"]
    missing = [n for n in made if not os.path.isfile(os.path.join(folder, n))]
    if result.returncode != 0 or missing:
        faults.append("kerfcut 1 sample.bin: exit %d, missing %s"
                      % (result.returncode, ", ".join(missing) or "nothing"))
        return faults
    joined = b"".join(open(os.path.join(folder, p), "rb").read() for p in pieces)
    if joined != data:
        faults.append("the pieces joined differ from sample.bin")
    script = open(os.path.join(folder, "sample.bin.salvage.bat"), "rb").read()
    if hashlib.md5(data).hexdigest().encode() not in script:
        faults.append("the restore script does not record the digest of sample.bin")

    if "kerfjoin" in commands:
        for option in ("--version", "--help"):
            result = run(start("kerfjoin") + [option], folder)
            if result.returncode != 0:
                faults.append("kerfjoin %s: exit %d" % (option, result.returncode))
            elif option == "--version" and version.encode() not in result.stdout:
                faults.append("kerfjoin --version does not show %s: %r" % (version, result.stdout))
        # The pieces alone in a folder of their own, rebuilt there.
        alone = os.path.join(folder, "pieces")
        os.mkdir(alone)
        for name in made:
            shutil.move(os.path.join(folder, name), alone)
        result = run(start("kerfjoin") + ["--check", "sample.bin.salvage.bat"], alone)
        if result.returncode != 0 or os.path.exists(os.path.join(alone, "sample.bin")):
            faults.append("kerfjoin --check: exit %d, %r" % (result.returncode, result.stdout[-300:]))
        result = run(start("kerfjoin") + ["sample.bin.salvage.bat"], alone)
        rebuilt = os.path.join(alone, "sample.bin")
        if result.returncode != 0 or not os.path.isfile(rebuilt):
            faults.append("kerfjoin: exit %d, %r" % (result.returncode, result.stdout[-300:]))
        elif open(rebuilt, "rb").read() != data:
            faults.append("kerfjoin rebuilt other bytes than sample.bin's")
    return faults
