#!/usr/bin/env python3
"""The README's table of Debian packages and scripts/install-deps.sh say the
same: every row's packages are exactly those that `install-deps.sh --list`
gives for each preset the row names, and every preset of CMakePresets.json
that a user configures has a row.

    python3 tests/docs/check_deps_table.py
"""

import json
import os
import re
import subprocess
import sys

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def table_rows(readme):
    """{preset: set of packages} from the table headed "| preset | Debian packages |"."""
    start = re.search(r"^\| preset +\| Debian packages +\|$", readme, re.M)
    if not start:
        sys.exit("check_deps_table.py: the README has no table of packages")
    rows = {}
    for line in readme[start.end():].split("\n")[2:]:
        if not line.startswith("|"):
            break
        presets, packages = [c.strip() for c in line.strip("|").split("|")]
        for preset in re.findall(r"`([^`]+)`", presets):
            rows[preset] = {p.strip() for p in packages.split(",")}
    return rows


def main():
    with open(os.path.join(REPO, "README.md"), encoding="utf-8") as f:
        rows = table_rows(f.read())
    with open(os.path.join(REPO, "CMakePresets.json"), encoding="utf-8") as f:
        presets = [p["name"] for p in json.load(f)["configurePresets"] if not p.get("hidden")]
    faults = ["preset %s has no row in the README's table" % p for p in presets if p not in rows]
    for preset, packages in sorted(rows.items()):
        listed = subprocess.run(["bash", os.path.join(REPO, "scripts", "install-deps.sh"), "--list",
                                 preset], capture_output=True, text=True)
        if listed.returncode != 0:
            faults.append("install-deps.sh has no group %s: %s" % (preset, listed.stderr.strip()))
            continue
        script = set(listed.stdout.split())
        if script != packages:
            faults.append("%s: the README lists %s more, install-deps.sh %s more"
                          % (preset, sorted(packages - script), sorted(script - packages)))
    for fault in faults:
        print("  " + fault)
    print("FAIL" if faults else "ok   the README's packages are install-deps.sh's")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
