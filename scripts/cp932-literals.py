#!/usr/bin/env python3
"""Copies C++ sources with every narrow string literal's non-ASCII characters
written as code page 932 byte escapes.

    cp932-literals.py SOURCE_ROOT OUTPUT_ROOT FILE...

Each FILE (a path under SOURCE_ROOT) is written to the same path under
OUTPUT_ROOT. The build compiles the Japanese texts, kept as UTF-8 in the
sources, into code page 932 bytes with GCC's -fexec-charset=CP932; clang has
no such option, so a clang build compiles these copies instead, which hold the
same bytes as plain ASCII escapes: "rem \\x83\\x74..." where the source says
"rem ファ...". Lines stay where they are, so messages and debug information
still point at the right line.

Comments, prefixed literals (u8"", L"", ...) and ASCII are copied as they are.
A non-ASCII character anywhere else (a character literal, an identifier, a raw
string) is refused, since no escape can stand for it there. Prints the paths of
the files whose text changed, one a line.
"""

import os
import sys

HEX_DIGITS = "0123456789abcdefABCDEF"
ENCODING_PREFIXES = {"u8", "u", "U", "L"}
RAW_PREFIXES = {"R", "u8R", "uR", "UR", "LR"}


class Refused(Exception):
    pass


def escape_char(char):
    try:
        encoded = char.encode("cp932")
    except UnicodeEncodeError:
        raise Refused("%r has no code page 932 form" % char)
    return "".join("\\x%02X" % byte for byte in encoded)


def convert(text):
    out = []
    i = 0
    n = len(text)
    line = 1

    def where():
        return "line %d" % line

    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            out.append(c)
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(text[i:end])
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            if end < 0:
                raise Refused("%s: unterminated comment" % where())
            out.append(text[i:end + 2])
            line += text.count("\n", i, end + 2)
            i = end + 2
        elif c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            # A number, digit separators (1'000) and exponents included.
            start = i
            i += 1
            while i < n:
                if text[i] in "eEpP" and i + 1 < n and text[i + 1] in "+-":
                    i += 2
                elif text[i].isalnum() or text[i] in "_.":
                    i += 1
                elif text[i] == "'" and i + 1 < n and text[i + 1].isalnum():
                    i += 2
                else:
                    break
            out.append(text[start:i])
        elif c.isalpha() or c == "_":
            start = i
            while i < n and (text[i].isalnum() or text[i] == "_"):
                i += 1
            word = text[start:i]
            if not word.isascii():
                raise Refused("%s: a non-ASCII identifier" % where())
            out.append(word)
            if i < n and text[i] == '"' and word in RAW_PREFIXES:
                i = copy_raw_string(text, i, out, where)
            elif i < n and text[i] in "\"'" and word in ENCODING_PREFIXES:
                i = copy_literal(text, i, out, where, escape=False)
        elif c in "\"'":
            i = copy_literal(text, i, out, where, escape=(c == '"'))
        elif not c.isascii():
            raise Refused("%s: a non-ASCII character outside a string literal" % where())
        else:
            out.append(c)
            i += 1
    return "".join(out)


def copy_literal(text, i, out, where, escape):
    """Copies the literal opening at text[i]; returns the index after it."""
    quote = text[i]
    out.append(quote)
    i += 1
    while True:
        if i >= len(text) or text[i] == "\n":
            raise Refused("%s: unterminated literal" % where())
        c = text[i]
        if c == quote:
            out.append(c)
            return i + 1
        if c == "\\":
            out.append(text[i:i + 2])
            i += 2
            continue
        if c.isascii():
            out.append(c)
        elif not escape:
            if quote == "'":
                raise Refused("%s: a non-ASCII character literal" % where())
            out.append(c)
        else:
            out.append(escape_char(c))
            # A hex escape runs on over hex digits, so one that follows
            # starts a literal of its own.
            if i + 1 < len(text) and text[i + 1] in HEX_DIGITS:
                out.append('""')
        i += 1


def copy_raw_string(text, i, out, where):
    """Copies the raw string whose quote is at text[i]; refuses non-ASCII."""
    open_paren = text.find("(", i)
    if open_paren < 0:
        raise Refused("%s: malformed raw string" % where())
    delimiter = text[i + 1:open_paren]
    close = text.find(")" + delimiter + '"', open_paren)
    if close < 0:
        raise Refused("%s: unterminated raw string" % where())
    end = close + len(delimiter) + 2
    if not text[i:end].isascii():
        raise Refused("%s: a non-ASCII raw string" % where())
    out.append(text[i:end])
    return end


def main(argv):
    if len(argv) < 3:
        sys.stderr.write("usage: cp932-literals.py SOURCE_ROOT OUTPUT_ROOT FILE...\n")
        return 2
    source_root, output_root = argv[1], argv[2]
    for path in argv[3:]:
        relative = os.path.relpath(path, source_root)
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        try:
            converted = convert(text)
        except Refused as why:
            sys.stderr.write("cp932-literals.py: %s: %s\n" % (relative, why))
            return 1
        target = os.path.join(output_root, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        previous = None
        if os.path.exists(target):
            with open(target, encoding="utf-8", newline="") as f:
                previous = f.read()
        # An unchanged copy keeps its time, so that nothing rebuilds for it.
        if previous != converted:
            with open(target, "w", encoding="utf-8", newline="") as f:
                f.write(converted)
        if converted != text:
            print(target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
