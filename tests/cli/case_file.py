"""The case file format that every runner reads: sections that each start
with a line "-- TITLE --", the text before the first section describing the
case. Each runner documents the sections it reads. Expected texts are stored
as UTF-8 with bare line feeds; a final line "\\ No newline at end of file"
says that the text ends without a line end, and a line "... and so on to"
between the first two lines of a regular run of numbered lines and its last
stands for the lines between (expand_runs).
"""

import os
import re
import shlex

# -- case files --------------------------------------------------------------

NO_FINAL_LINE_END = "\\ No newline at end of file"
SECTION = re.compile(r"^-- (.+) --$")


class CaseError(Exception):
    """A case file that cannot be read as a case."""


class Skip(Exception):
    """A case that cannot run on this build or machine, with the reason."""


def read_sections(path):
    """The (title, lines) of each section of a case file, in order."""
    with open(path, encoding="utf-8", newline="\n") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    sections = []
    for line in lines:
        m = SECTION.match(line)
        if m:
            sections.append((m.group(1), []))
        elif sections:
            sections[-1][1].append(line)
    return sections


# A line of its own between the first two lines of a regular run and its
# last line: it stands for the lines between the second and the last.
AND_SO_ON = "... and so on to"
NUMBER = re.compile(r"\d+")
# The most lines one AND_SO_ON stands for.
RUN_LIMIT = 100000


def expand_runs(body):
    """The lines of body with every AND_SO_ON written out. In a regular run,
    each line is the one before with the same numbers grown by the same steps
    (0 or 1; at least one grows), zero-padded to the width they had in the
    first line, up to the last line ("[001] X.001.div" to "[1001] X.1001.div")."""
    out, i = [], 0
    while i < len(body):
        if body[i] != AND_SO_ON:
            out.append(body[i])
            i += 1
            continue
        if len(out) < 2 or i + 1 >= len(body):
            raise CaseError("%r needs two lines before it and one after" % AND_SO_ON)
        first, line, last = out[-2], out[-1], body[i + 1]
        texts, starts = NUMBER.split(first), NUMBER.findall(first)
        numbers = NUMBER.findall(line)
        steps = [int(b) - int(a) for a, b in zip(starts, numbers)]
        if (NUMBER.split(line) != texts or len(numbers) != len(starts)
                or any(s not in (0, 1) for s in steps) or 1 not in steps):
            raise CaseError("%r and %r are not the start of a regular run" % (first, line))
        values = [int(n) for n in numbers]
        for _ in range(RUN_LIMIT):
            if line == last:
                break
            values = [v + s for v, s in zip(values, steps)]
            line = texts[0] + "".join(str(v).zfill(len(w)) + t
                                      for v, w, t in zip(values, starts, texts[1:]))
            out.append(line)
        else:
            raise CaseError("the run from %r never reaches %r" % (first, last))
        i += 2
    return out


def join_text(body):
    """The text of a section, its runs written out (expand_runs): every line
    with its line end, unless the last line says there is none."""
    if body and body[-1] == NO_FINAL_LINE_END:
        return "\n".join(expand_runs(body[:-1]))
    return "".join(l + "\n" for l in expand_runs(body))


def text_lines(text):
    """The lines of a section that join_text turns back into text."""
    if text == "":
        return []
    if text.endswith("\n"):
        return text[:-1].split("\n")
    return text.split("\n") + [NO_FINAL_LINE_END]


def command_lines(body):
    return [shlex.split(l) for l in body if l.strip()]


def update_case(path, replacements):
    """Rewrites the bodies of the named sections of a case file ({title: text});
    a section the file lacks is added at the end."""
    with open(path, encoding="utf-8", newline="\n") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    out = []
    skipping = False
    done = set()
    for line in lines:
        m = SECTION.match(line)
        if m:
            skipping = m.group(1) in replacements
            out.append(line)
            if skipping:
                out += text_lines(replacements[m.group(1)])
                done.add(m.group(1))
            continue
        if not skipping:
            out.append(line)
    for title, text in replacements.items():
        if title not in done:
            out += ["-- %s --" % title] + text_lines(text)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def case_files(folder):
    """{name: path} of the .case files in folder."""
    return {os.path.splitext(f)[0]: os.path.join(folder, f)
            for f in sorted(os.listdir(folder)) if f.endswith(".case")}


class Case:
    """A case file read. Its sections (each runner says which it uses):
      setup, builds, file-size-limit, run, exit, stdout, stderr, files,
      file NAME, join, names, paths, restore, prepare, directory, result,
      interrupt, group, drive, written, removed, after."""

    LISTS = {"setup", "run", "restore", "prepare"}

    def __init__(self, path):
        self.path = path
        self.name = os.path.splitext(os.path.basename(path))[0]
        self.setup, self.runs, self.restores, self.prepare = [], [], [], []
        self.exit_code = None
        self.stdout = None
        self.stderr = None
        self.listing = []
        self.contents = {}
        self.joins = []
        self.names = []
        self.paths = []
        self.builds = ["native", "windows"]
        self.file_size_limit = None
        self.directory = None
        self.result = None
        self.interrupt = None
        self.group = "small"
        self.drive = None
        self.written = []
        self.removed = []
        self.after = []
        for title, body in read_sections(path):
            self._section(title, body)
        if not self.runs or (not self.interrupt and (self.exit_code is None or self.stdout is None)):
            raise CaseError("a case needs run, exit and stdout sections")
        for kind, _, _, name in self.listing:
            if kind == "text" and name not in self.contents:
                raise CaseError("no file section for " + name)
        for entry in self.setup:
            if entry[0] == "text" and entry[1] not in self.contents:
                raise CaseError("no file section for " + entry[1])

    def _section(self, title, body):
        lines = [l for l in body if l.strip()]
        if title == "setup":
            self.setup = command_lines(body)
        elif title == "run":
            self.runs = command_lines(body)
        elif title == "restore":
            self.restores = command_lines(body)
        elif title == "prepare":
            self.prepare = command_lines(body)
        elif title == "exit":
            self.exit_code = int(body[0])
        elif title == "stdout":
            self.stdout = join_text(body)
        elif title == "stderr":
            self.stderr = join_text(body)
        elif title == "files":
            self.listing = [parse_listing_line(l) for l in lines]
        elif title.startswith("file "):
            self.contents[title[len("file "):]] = join_text(body)
        elif title == "join":
            for l in lines:
                source, pieces = l.split(" = ", 1)
                self.joins.append((source, pieces.split(" + ")))
        elif title == "names":
            self.names = lines
        elif title == "paths":
            self.paths = lines
        elif title == "builds":
            self.builds = " ".join(body).split()
        elif title == "file-size-limit":
            self.file_size_limit = int(body[0]) * 1024
        elif title == "directory":
            self.directory = lines[0]
        elif title == "result":
            self.result = shlex.split(lines[0])
        elif title == "interrupt":
            self.interrupt = lines[0]
        elif title == "group":
            self.group = lines[0].strip()
        elif title == "drive":
            letter, folder = lines[0].split(None, 1)
            self.drive = (letter, folder.strip())
        elif title == "written":
            self.written = [shlex.split(l) for l in lines]
        elif title == "removed":
            self.removed = [shlex.split(l)[0] for l in lines]
        elif title == "after":
            self.after = command_lines(body)
        else:
            raise CaseError("unknown section: " + title)

    def skip_reason(self, runner):
        """Why the case does not run on the runner's build, or None."""
        if runner.build not in self.builds:
            return "runs on the %s build only" % " and ".join(self.builds)
        if self.drive and not runner.wine:
            return "a drive letter is mapped under wine only"
        return None


def parse_listing_line(line):
    """(kind, size, md5, name) of a line of the files section."""
    first, rest = line.split(None, 1)
    if first in ("dir", "text", "link"):
        return (first, None, None, rest.strip())
    digest, name = rest.split(None, 1)
    return ("file", int(first), None if digest == "-" else digest, name.strip())
