"""The names and texts of a split's files and of the commands' reports, as
the runners compare them, defined here once: the runners and their hooks
take them from here and never spell them; and the masks that make two runs'
outputs comparable (timestamps, system error texts).
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from source_texts import BANNER  # noqa: E402

# -- the split's files and texts ---------------------------------------------

# The restore script's comment lines; the second ends in the whole file's MD5.
SCRIPT_COMMENT = "rem ファイルを復元します。"
SCRIPT_DIGEST = "rem 復元後のファイルのMD5: "
# The line of a checksum file's header that carries the time it was written.
CHECKSUM_TIME = "//    現在時刻: "
# The time as the command writes it.
TIME_FORMAT = "%a, %d %b %Y %H:%M:%S +0900"


def piece_name(base, n):
    """The name of piece n (from 1) of a source named base."""
    return "%s.%03d.div" % (base, n)


def checksum_name(piece):
    """The name of the checksum file beside a piece."""
    return piece + ".md5"


def script_name(base):
    """The name of the restore script of a source named base."""
    return base + ".salvage.bat"


def report_piece_line(n, piece):
    """The start of the report's line for piece n, before its dots."""
    return "[%03d] %s " % (n, piece)


def report_header(source, directory=None):
    """The report's header for a run on source (and DIR), as masked: its time
    "<TIME>"."""
    lines = ["//", "// " + BANNER, "//", "//    現在時刻     : <TIME>", "//    対象ファイル : " + source]
    if directory is not None:
        lines.append("//    出力先       : " + directory)
    return "\n".join(lines + ["//", ""])


def error_line(code):
    """kerfcut's error line for a system error code, its message masked."""
    return "error: [0x%08X] <MESSAGE>\n" % code


def checksum_file_bytes(piece, digest, stamp):
    """The checksum file kerfcut writes for a piece it names piece (as it
    would name it in the file), at the time stamp (a text in TIME_FORMAT)."""
    head = "//\n// %s\n//\n%s%s\n//\n\n" % (BANNER, CHECKSUM_TIME, stamp)
    return head.encode("cp932") + ("%s %s\n" % (digest, piece)).encode("cp932")


def script_bytes(digest, pieces, target):
    """A restore script whose one COPY /B line joins pieces into target."""
    copy = "COPY /B %s \"%s\"" % ("+".join('"%s"' % p for p in pieces), target)
    text = "%s\r\n%s%s\r\n\r\n%s\r\n" % (SCRIPT_COMMENT, SCRIPT_DIGEST, digest, copy)
    return text.encode("cp932")


def script_digest(data):
    """The whole file's MD5 that a restore script records, or None."""
    found = re.search(re.escape(SCRIPT_DIGEST.encode("cp932")) + rb"([0-9a-f]{32})\r\n", data)
    return found and found.group(1).decode()


# -- masks -------------------------------------------------------------------

TIMESTAMP = re.compile(
    rb"(?:Sun|Mon|Tue|Wed|Thu|Fri|Sat), \d{1,2} "
    rb"(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} "
    rb"\d\d:\d\d:\d\d \+0900"
)
# The system's message after an error code: kerfcut's "error: [0x%08X] TEXT"
# to the line end, kerfjoin's "error 0x%08X: TEXT" to the closing parenthesis.
CUT_ERROR = re.compile(rb"(error: \[0x[0-9A-F]{8}\] )[^\n]+\n")
JOIN_ERROR = re.compile(rb"(error 0x[0-9A-F]{8}: )[^)\n]*")


def mask(data, line_end):
    """Output as compared and as stored: every timestamp becomes "<TIME>" and
    the system's error texts "<MESSAGE>", since they depend on the platform
    and locale, not on the command."""
    data = TIMESTAMP.sub(b"<TIME>", data)
    data = CUT_ERROR.sub(lambda m: m.group(1) + b"<MESSAGE>" + line_end, data)
    return JOIN_ERROR.sub(rb"\1<MESSAGE>", data)


def describe_difference(expected, actual):
    """The first differing line of two byte texts, both as Python byte literals."""
    exp_lines = expected.split(b"\n")
    act_lines = actual.split(b"\n")
    for i in range(max(len(exp_lines), len(act_lines))):
        e = exp_lines[i] if i < len(exp_lines) else None
        a = act_lines[i] if i < len(act_lines) else None
        if e != a:
            return ("    line %d\n    expected %r\n    actual   %r\n    (%d bytes expected, %d actual)"
                    % (i + 1, e, a, len(expected), len(actual)))
    return "    (no line differs)"
