#!/usr/bin/env python3
"""`cmake --install` of a native build into a fresh prefix, and the installed
commands run from there.

    python3 tests/install/check_install.py --build DIR --version V --commands kerfcut [kerfjoin]

The prefix must hold exactly bin/COMMAND for every command,
share/man/man1/COMMAND.1 for every command (found by man through MANPATH)
and share/doc/kerfcut/ README.md, LICENSE and CHANGELOG.md; the installed commands then show the usage,
split a file and (kerfjoin) check and rebuild it.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import install_checks  # noqa: E402



def main():
    options = install_checks.parse_options(__doc__)

    faults = []
    prefix = tempfile.mkdtemp(prefix="kerfcut-install-")
    try:
        result = subprocess.run(["cmake", "--install", options.build, "--prefix", prefix],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            print(result.stdout)
            faults.append("cmake --install failed: exit %d" % result.returncode)
        else:
            expected = {"share/doc/kerfcut/" + doc for doc in ("README.md", "LICENSE", "CHANGELOG.md")}
            for command in options.commands:
                expected |= {"bin/" + command, "share/man/man1/%s.1" % command}
            found = set()
            for root, _, files in os.walk(prefix):
                for name in files:
                    found.add(os.path.relpath(os.path.join(root, name), prefix))
            for name in sorted(expected - found):
                faults.append("not installed: " + name)
            for name in sorted(found - expected):
                faults.append("installed, but not expected: " + name)
            for command in options.commands:
                if not os.access(os.path.join(prefix, "bin", command), os.X_OK):
                    faults.append("bin/%s is not executable" % command)
                page = subprocess.run(["man", "-w", command], stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True,
                                      env=dict(os.environ, MANPATH=os.path.join(prefix, "share", "man")))
                if page.stdout.strip() != os.path.join(prefix, "share", "man", "man1", command + ".1"):
                    faults.append("man -w %s with MANPATH=PREFIX/share/man: %s"
                                  % (command, page.stdout.strip()))
            with open(os.path.join(install_checks.REPO, "README.md"), "rb") as a:
                readme = a.read()
            installed = os.path.join(prefix, "share", "doc", "kerfcut", "README.md")
            if os.path.isfile(installed) and open(installed, "rb").read() != readme:
                faults.append("share/doc/kerfcut/README.md differs from the README")
            if not faults:
                work = os.path.join(prefix, "work")
                os.mkdir(work)
                faults += install_checks.check_commands(
                    lambda name: [os.path.join(prefix, "bin", name)], work, options.version,
                    options.commands)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    for fault in faults:
        print("  " + fault)
    print("FAIL install" if faults else "ok   install into %s" % "PREFIX")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
