#!/usr/bin/env python3
"""Lists the tests a CTest run skipped and why, from its JUnit report
(ctest --output-junit FILE), for the summary of scripts/test.sh:

    python3 scripts/skipped-tests.py BUILD FILE

One line per skipped entry: CTest's own skips (a runner's exit code 77) and
the cases skipped inside an entry that passed (a GoogleTest GTEST_SKIP, a
runner's "skip NAME: reason" or "skip NAME (reason)" line). The reason is the one the test printed.
Prints nothing when nothing was skipped.
"""

import re
import sys
import xml.etree.ElementTree as ET

# "skip NAME: reason" or "skip NAME (reason)" of the Python runners, "ok NAME (runs on ... only)" of
# a case for the other build, and GoogleTest's message after "Skipped".
RUNNER_SKIP = re.compile(r"^skip (\S+)(?:: (.*)| \((.*)\))$", re.M)
OTHER_BUILD = re.compile(r"^ok +(\S+) \(((?:runs|skipped)[^)]*)\)$", re.M)
GTEST_SKIP = re.compile(r"^[^\n]*: Skipped\n(.*?)\n(?:.*\n)*?\[  SKIPPED \] (\S+)", re.M)


def skips(name, status, output):
    """(what, why) of every skip in one CTest entry's output."""
    found = [(name + ("" if sub == name.split(".")[-1] else " / " + sub), why or why_in_brackets)
             for sub, why, why_in_brackets in RUNNER_SKIP.findall(output)]
    found += [(name + " / " + test, why.strip() or "GTEST_SKIP")
              for why, test in GTEST_SKIP.findall(output)]
    if status == "notrun" and not found:
        other = OTHER_BUILD.findall(output)
        why = re.sub(r"^skipped: ", "", other[0][1]) if other else "no reason printed"
        found.append((name, why))
    return found


def main():
    build, junit = sys.argv[1:3]
    try:
        root = ET.parse(junit).getroot()
    except (OSError, ET.ParseError) as e:
        print("    %s: no test report (%s)" % (build, e))
        return 0
    for case in root.iter("testcase"):
        out = case.find("system-out")
        status = case.get("status")
        if case.find("skipped") is not None:
            status = "notrun"
        for what, why in skips(case.get("name"), status, (out.text or "") if out is not None else ""):
            print("    %-8s %-52s %s" % (build, what, why))
    return 0


if __name__ == "__main__":
    sys.exit(main())
