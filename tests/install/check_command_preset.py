#!/usr/bin/env python3
"""The preset "command" on a machine with g++, CMake and make but no Ninja:
configured and built into a scratch folder with Ninja hidden from PATH, and
the commands it built run.

    python3 tests/install/check_command_preset.py --build DIR --version V --commands kerfcut [kerfjoin]

PATH is replaced by one folder holding a link to every program of the PATH
but ninja, so the compiler, make and everything the build calls are found as
before.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import install_checks  # noqa: E402

HIDDEN = {"ninja", "ninja-build"}


def path_without_ninja(folder):
    """A folder of links to the PATH's programs but ninja; the first of a name wins."""
    os.mkdir(folder)
    for directory in os.environ.get("PATH", "").split(os.pathsep):
        if not os.path.isdir(directory):
            continue
        for name in os.listdir(directory):
            program = os.path.join(directory, name)
            link = os.path.join(folder, name)
            if name in HIDDEN or os.path.lexists(link) or not os.access(program, os.X_OK):
                continue
            if os.path.isfile(program):
                os.symlink(program, link)
    return folder


def main():
    options = install_checks.parse_options(__doc__)
    faults = []
    scratch = tempfile.mkdtemp(prefix="kerfcut-command-")
    try:
        bin_dir = path_without_ninja(os.path.join(scratch, "bin"))
        env = dict(os.environ, PATH=bin_dir)
        env.pop("CMAKE_GENERATOR", None)
        build = os.path.join(scratch, "build")
        for step in (["cmake", "-S", install_checks.REPO, "--preset", "command", "-B", build],
                     ["cmake", "--build", build]):
            result = subprocess.run(step, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True, timeout=600)
            if result.returncode != 0:
                faults.append("%s: exit %d without Ninja:\n%s"
                              % (" ".join(step[:2]), result.returncode, result.stdout[-2000:]))
                break
        if not faults:
            with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
                if "CMAKE_GENERATOR:INTERNAL=Unix Makefiles\n" not in f.read():
                    faults.append("the preset command does not use the Makefile generator")
            work = os.path.join(scratch, "work")
            os.mkdir(work)
            faults += install_checks.check_commands(
                lambda name: [os.path.join(build, name)], work, options.version, options.commands)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for fault in faults:
        print("  " + fault)
    print("FAIL preset command without Ninja" if faults else "ok   preset command without Ninja")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
