#!/usr/bin/env python3
"""Makes a guide of the Windows download from Markdown: README.txt from
README.md, README-ja.txt from doc/README-ja.md.

    python3 cmake/windows_readme.py SOURCE VERSION TARGET

The text is the parts of SOURCE between the lines "<!-- windows -->" and
"<!-- /windows -->", in their order, under a title line (a source with no
such parts is a guide for Windows alone, whose first line "# TITLE" is the
title), turned from Markdown into plain text that a console shows with
`type`: headings underlined, code blocks indented by four blanks without
their fences, every table row as its first cell followed by the other cells
under their column's heading, inline code without its backticks, and
paragraphs wrapped at 78 display columns (a double-byte character takes two;
Japanese text breaks between its characters). It is written in code page 932
without a BOM and with CR LF line ends. A text that code page 932 cannot hold
is an error, never replaced.
"""

import re
import sys

BEGIN = "<!-- windows -->"
END = "<!-- /windows -->"
WIDTH = 78


def windows_parts(markdown):
    """The lines of every marked part, one empty line between the parts; the
    whole text when it marks none (a guide written for Windows alone)."""
    if BEGIN not in markdown and END not in markdown:
        return markdown.splitlines() + [""]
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
    out = []
    for part in parts:
        out += part + [""]
    return out


# Stands for a blank inside a quoted command until the lines are wrapped.
KEEP = "\x00"
# Around a code span until the lines are wrapped: no line breaks inside.
SPAN_START, SPAN_END = "\x01", "\x02"


def plain(text):
    """Inline Markdown as plain text: code spans lose their backticks, and one
    that holds a blank, such as a command line, is quoted instead (its blanks
    are KEEP, and the span stands between SPAN_START and SPAN_END, until the
    text is whole)."""
    def span(m):
        code = m.group(1)
        return SPAN_START + ('"%s"' % code.replace(" ", KEEP) if " " in code else code) + SPAN_END

    return re.sub(r"`([^`]*)`", span, text)


def columns(text):
    """Display columns in a console: a double-byte character takes two."""
    return len(text.replace(SPAN_START, "").replace(SPAN_END, "").encode("cp932"))


# Characters of Japanese text, between any two of which a line may break and
# no blank stands.
WIDE = "\u3000-\u30ff\u3400-\u9fff\uff00-\uffef"
TOKEN = re.compile(r"(\s*)(%s[^%s]*%s|[%s]|[^\s%s]+)" % (SPAN_START, SPAN_END, SPAN_END, WIDE, WIDE))
# What may not start a line of Japanese text.
NO_LINE_START = set("、。，．・：；？！）」』】〕ー…ぁぃぅぇぉっゃゅょァィゥェォッャュョ")


def is_wide(character):
    return bool(re.match("[%s]" % WIDE, character))


def join_lines(lines):
    """The lines of a paragraph as one text: a blank between two lines,
    except between two Japanese characters, which Japanese text never
    separates, and after or before a Japanese mark that stands for its own
    space (a comma, a full stop, a bracket)."""
    text = ""
    for line in (l.strip() for l in lines):
        if text and line and not ((is_wide(text[-1]) and is_wide(line[0]))
                                  or text[-1] in "、。「『（" or line[0] in "、。」』）"):
            text += " "
        text += line
    return text


def wrap(text, initial_indent="", subsequent_indent=""):
    """The text in lines of at most WIDTH display columns, broken at blanks
    and between two Japanese characters (never before a closing mark), so a
    name that mixes them ("ディスク.vhd") stays whole; a word longer than a
    line stands alone on one, and a quoted command stays on one line."""
    # The pieces between two places where the line may break, each with
    # whether a blank stands before it.
    chunks = []
    for blank, word in TOKEN.findall(text):
        if chunks and not blank and not (is_wide(chunks[-1][1][-1]) and is_wide(word[0])
                                         and word[0] not in NO_LINE_START):
            chunks[-1][1] += word
        else:
            chunks.append([bool(blank), word])
    lines, line, words = [], initial_indent, 0
    for blank, word in chunks:
        joint = " " if blank and words else ""
        if words and columns(line + joint + word) > WIDTH:
            lines.append(line)
            line, words = subsequent_indent + word, 1
        else:
            line, words = line + joint + word, words + 1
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
            words = plain(join_lines(lines[i:end]))
            item = line.startswith("- ")
            out += wrap(words[2:] if item else words, initial_indent="  - " if item else "",
                        subsequent_indent="    " if item else "")
            i = end
    # One empty line between blocks, none at the end.
    text = re.sub(r"\n{3,}", "\n\n", "\n".join(out)).strip("\n")
    text = text.replace(KEEP, " ").replace(SPAN_START, "").replace(SPAN_END, "")
    return text + "\n"


def main():
    source, version, target = sys.argv[1:4]
    with open(source, encoding="utf-8") as f:
        markdown = f.read()
    # A guide written for Windows alone (no marked parts) has its title as
    # its first line "# TITLE", where VERSION stands for the version;
    # README.md's parts get the English one.
    first = re.match(r"# (.*)\n", markdown) if BEGIN not in markdown else None
    if first:
        title, markdown = first.group(1).replace("VERSION", version), markdown[first.end():]
    else:
        title = "kerfcut %s for Windows" % version
    text = "%s\n%s\n\n%s" % (title, "=" * columns(title), convert(windows_parts(markdown)))
    with open(target, "wb") as f:
        f.write(text.replace("\n", "\r\n").encode("cp932"))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ValueError, UnicodeEncodeError) as e:
        sys.exit("windows_readme.py: %s" % e)
