#!/usr/bin/env python3
"""The Windows download: made by CPack from a Windows build, unpacked, and
its programs run from the unpacked folder under wine.

    python3 tests/install/check_zip.py --build DIR --version V --commands kerfcut [kerfjoin]
        [--emulator COMMAND ...]

The zip must be named kerfcut-V-win32.zip and hold exactly the folder
kerfcut-V-win32 with COMMAND.exe for every command, README.txt (the README
with CR LF line ends) and SHA256SUMS (the SHA-256 of each of those files, in
sha256sum's format). The unpacked programs then show the usage, split a file
and (kerfjoin) check and rebuild it.
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import install_checks  # noqa: E402



def main():
    options = install_checks.parse_options(__doc__, emulator=True)
    wine = options.emulator or ["bash", os.path.join(install_checks.REPO, "scripts", "wine-run.sh")]

    faults = []
    top = "kerfcut-%s-win32" % options.version
    scratch = tempfile.mkdtemp(prefix="kerfcut-zip-")
    try:
        result = subprocess.run(
            ["cpack", "-G", "ZIP", "--config", os.path.join(options.build, "CPackConfig.cmake"),
             "-B", scratch], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        archive = os.path.join(scratch, top + ".zip")
        if result.returncode != 0 or not os.path.isfile(archive):
            print(result.stdout)
            faults.append("cpack made no %s.zip (exit %d); it made: %s"
                          % (top, result.returncode, ", ".join(sorted(os.listdir(scratch)))))
        else:
            unpacked = os.path.join(scratch, "unpacked")
            os.mkdir(unpacked)
            subprocess.run(["cmake", "-E", "tar", "xf", archive], cwd=unpacked, check=True)
            folder = os.path.join(unpacked, top)
            expected = {top + "/" + c + ".exe" for c in options.commands}
            expected |= {top + "/README.txt", top + "/SHA256SUMS"}
            found = set()
            for root, _, files in os.walk(unpacked):
                for name in files:
                    found.add(os.path.relpath(os.path.join(root, name), unpacked).replace(os.sep, "/"))
            for name in sorted(expected - found):
                faults.append("not in the zip: " + name)
            for name in sorted(found - expected):
                faults.append("in the zip, but not expected: " + name)
            if not faults:
                faults += check_files(folder, options.commands)
            if not faults:
                work = os.path.join(scratch, "work")
                os.mkdir(work)
                faults += install_checks.check_commands(
                    lambda name: wine + [os.path.join(folder, name + ".exe")], work,
                    options.version, options.commands)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for fault in faults:
        print("  " + fault)
    print("FAIL %s.zip" % top if faults else "ok   %s.zip" % top)
    return 1 if faults else 0


def check_files(folder, commands):
    faults = []
    with open(os.path.join(install_checks.REPO, "README.md"), "rb") as f:
        readme = f.read().replace(b"\r\n", b"\n")
    with open(os.path.join(folder, "README.txt"), "rb") as f:
        text = f.read()
    if text != readme.replace(b"\n", b"\r\n"):
        faults.append("README.txt is not the README with CR LF line ends")
    with open(os.path.join(folder, "SHA256SUMS"), "rb") as f:
        sums = f.read().decode("ascii").splitlines()
    names = sorted(["README.txt"] + [c + ".exe" for c in commands])
    want = []
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            want.append("%s  %s" % (hashlib.sha256(f.read()).hexdigest(), name))
    if sums != want:
        faults.append("SHA256SUMS holds %r, expected %r" % (sums, want))
    # What a user on Linux runs on the download.
    check = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=folder,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if check.returncode != 0:
        faults.append("sha256sum -c SHA256SUMS: " + check.stdout)
    return faults


if __name__ == "__main__":
    sys.exit(main())
