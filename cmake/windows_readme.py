#!/usr/bin/env python3
"""Makes README.txt of the Windows download from README.md:

    python3 cmake/windows_readme.py README.md VERSION README.txt

The text is the parts of README.md between the lines "<!-- windows -->" and
"<!-- /windows -->", in their order, under a title line, turned from Markdown
into plain text that a console shows with `type`: headings underlined, code
blocks indented by four blanks without their fences, every table row as its
first cell followed by the other cells under their column's heading, inline
code without its backticks, and paragraphs wrapped at 78 display columns (a
double-byte character takes two). It is
written in code page 932 without a BOM and with CR LF line ends. A text that
code page 932 cannot hold is an error, never replaced.
"""

import re
import sys

BEGIN = "<!-- windows -->"
END = "<!-- /windows -->"
WIDTH = 78


def windows_parts(markdown):
    """The lines of every marked part, one empty line between the parts."""
    lines, inside, parts = markdown.splitlines(), False, []
    for number, line in enumerate(lines, 1):
        if line.strip() == BEGIN:
            if inside:
                raise ValueError("line %d: %s inside a part already open" % (number, BEGIN))
            inside = True
            parts.append([])
        elif line.strip() == END:
            if not inside:
                raise ValueError("line %d: %s without %s" % (number, END, BEGIN))
            inside = False
        elif inside:
            parts[-1].append(line)
    if inside:
        raise ValueError("a part opened by %s is not closed" % BEGIN)
    if not parts:
        raise ValueError("no part marked %s" % BEGIN)
    out = []
    for part in parts:
        out += part + [""]
    return out


# Stands for a blank inside a quoted command until the lines are wrapped.
KEEP = "\x00"


def plain(text):
    """Inline Markdown as plain text: code spans lose their backticks, and one
    that holds a blank, such as a command line, is quoted instead (its blanks
    are KEEP until the text is whole)."""
    return re.sub(r"`([^`]*)`",
                  lambda m: '"%s"' % m.group(1).replace(" ", KEEP) if " " in m.group(1) else m.group(1),
                  text)


def columns(text):
    """Display columns in a console: a double-byte character takes two."""
    return len(text.encode("cp932"))


def wrap(text, initial_indent="", subsequent_indent=""):
    """Words of text in lines of at most WIDTH display columns (a word longer
    than a line stands alone on one). A quoted command stays on one line."""
    lines, line, words = [], initial_indent, 0
    for word in text.split():
        if words and columns(line + " " + word) > WIDTH:
            lines.append(line)
            line, words = subsequent_indent + word, 1
        else:
            line, words = (line + " " + word if words else line + word), words + 1
    if words:
        lines.append(line)
    return lines


def cells(row):
    return [plain(c.strip()) for c in row.strip().strip("|").split("|")]


def table(rows):
    """A Markdown table (header, rule, rows) as one block per row."""
    header = cells(rows[0])
    out = []
    for row in rows[2:]:
        values = cells(row)
        out.append(values[0])
        for name, value in zip(header[1:], values[1:]):
            if value in ("", "—"):
                continue
            # A two-column table needs no heading before its one value.
            label = "%s: " % name if len(header) > 2 else ""
            out += wrap(label + value, initial_indent="    ", subsequent_indent="      ")
        out.append("")
    return out[:-1]


def convert(lines):
    out, i = [], 0
    while i < len(lines):
        line = lines[i]
        heading = re.match(r"^(#+)\s+(.*)$", line)
        if line.startswith("```"):
            end = i + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            out += ["    " + l if l else "" for l in lines[i + 1:end]]
            i = end + 1
        elif heading:
            title = plain(heading.group(2))
            out += [title, ("=" if len(heading.group(1)) <= 2 else "-") * columns(title)]
            i += 1
        elif line.startswith("|"):
            end = i
            while end < len(lines) and lines[end].startswith("|"):
                end += 1
            out += table(lines[i:end])
            i = end
        elif not line.strip() or line.startswith("    "):
            out.append(line.rstrip())
            i += 1
        else:
            # A paragraph or a list item, up to an empty line, a block or the next item.
            end = i + 1
            while (end < len(lines) and lines[end].strip() and not lines[end].startswith("- ")
                   and not lines[end].startswith(("```", "|", "#"))):
                end += 1
            # Joined before the inline forms are read: a code span may go on
            # from one line to the next.
            words = plain(" ".join(l.strip() for l in lines[i:end]))
            item = line.startswith("- ")
            out += wrap(words[2:] if item else words, initial_indent="  - " if item else "",
                        subsequent_indent="    " if item else "")
            i = end
    # One empty line between blocks, none at the end.
    text = re.sub(r"\n{3,}", "\n\n", "\n".join(out)).strip("\n").replace(KEEP, " ")
    return text + "\n"


def main():
    source, version, target = sys.argv[1:4]
    with open(source, encoding="utf-8") as f:
        markdown = f.read()
    title = "kerfcut %s for Windows" % version
    text = "%s\n%s\n\n%s" % (title, "=" * len(title), convert(windows_parts(markdown)))
    with open(target, "wb") as f:
        f.write(text.replace("\n", "\r\n").encode("cp932"))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ValueError, UnicodeEncodeError) as e:
        sys.exit("windows_readme.py: %s" % e)
