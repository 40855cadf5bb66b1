"""Texts of the commands that the Python tests compare with, read from the
sources that define them, so that the tests never hold a second copy.

    sys.path.insert(0, TESTS_FOLDER); import source_texts; source_texts.BANNER
"""

import os
import re

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def _read_banner():
    with open(os.path.join(REPO, "app", "Banner.h"), encoding="utf-8") as f:
        found = re.search(r'kBanner\[\] = "([^"\\]*)";', f.read())
    if not found:
        raise RuntimeError("app/Banner.h defines no kBanner")
    return found.group(1)


# The banner line, without a line end (ASCII).
BANNER = _read_banner()
