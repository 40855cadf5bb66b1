#!/usr/bin/env python3
"""The Windows download: made by CPack from a Windows build, unpacked, and
its programs run from the unpacked folder under wine.

    python3 tests/install/check_zip.py --build DIR --version V --commands kerfcut [kerfjoin]
        [--emulator COMMAND ...]

The zip must be named kerfcut-V-win32.zip and hold exactly the folder
kerfcut-V-win32 with COMMAND.exe for every command, README.txt, LICENSE.txt,
CHANGELOG.txt and SHA256SUMS
(the SHA-256 of each of those files, in sha256sum's format). README.txt is a
text that `type` shows in a code page 932 console: code page 932 without a
BOM, every line ended by CR LF; it tells what the programs are and how to run
them, and holds every batch example of README.md's "Use it", the exit codes,
certutil, chcp 932 and FAT32's 4095, and no Markdown fence. The unpacked
programs then show the usage, split a file and (kerfjoin) check and rebuild it.
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import install_checks  # noqa: E402



def main():
    options = install_checks.parse_options(__doc__, emulator=True)
    wine = options.emulator or ["bash", os.path.join(install_checks.REPO, "scripts", "wine-run.sh")]

    faults = []
    top = "kerfcut-%s-win32" % options.version
    scratch = tempfile.mkdtemp(prefix="kerfcut-zip-")
    try:
        result = subprocess.run(
            ["cpack", "-G", "ZIP", "--config", os.path.join(options.build, "CPackConfig.cmake"),
             "-B", scratch], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        archive = os.path.join(scratch, top + ".zip")
        if result.returncode != 0 or not os.path.isfile(archive):
            print(result.stdout)
            faults.append("cpack made no %s.zip (exit %d); it made: %s"
                          % (top, result.returncode, ", ".join(sorted(os.listdir(scratch)))))
        else:
            unpacked = os.path.join(scratch, "unpacked")
            os.mkdir(unpacked)
            subprocess.run(["cmake", "-E", "tar", "xf", archive], cwd=unpacked, check=True)
            folder = os.path.join(unpacked, top)
            expected = {top + "/" + c + ".exe" for c in options.commands}
            expected |= {top + "/" + name for name in [g for g, _ in GUIDES] + ["LICENSE.txt", "CHANGELOG.txt", "SHA256SUMS"]}
            found = set()
            for root, _, files in os.walk(unpacked):
                for name in files:
                    found.add(os.path.relpath(os.path.join(root, name), unpacked).replace(os.sep, "/"))
            for name in sorted(expected - found):
                faults.append("not in the zip: " + name)
            for name in sorted(found - expected):
                faults.append("in the zip, but not expected: " + name)
            if not faults:
                faults += check_files(folder, options.commands)
            if not faults:
                work = os.path.join(scratch, "work")
                os.mkdir(work)
                faults += install_checks.check_commands(
                    lambda name: wine + [os.path.join(folder, name + ".exe")], work,
                    options.version, options.commands)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for fault in faults:
        print("  " + fault)
    print("FAIL %s.zip" % top if faults else "ok   %s.zip" % top)
    return 1 if faults else 0


# What a Windows user must find in every guide, beside the batch examples
# and the heading of the exit codes in the guide's language.
README_TXT_NEEDS = ["kerfcut.exe", "kerfjoin.exe", "PATH", "certutil -hashfile", "chcp 932",
                    "4095", "0xC000013A"]


# The Windows guides of the zip and their Markdown sources, English first.
GUIDES = [("README.txt", "README.md"), ("README-ja.txt", os.path.join("doc", "README-ja.md"))]
EXIT_CODES = {"README.txt": "Exit codes", "README-ja.txt": "終了コード"}


def read_source(path):
    with open(os.path.join(install_checks.REPO, path), encoding="utf-8") as f:
        return f.read()


def guide_text(name, raw):
    """The text of a guide's bytes and the faults of their form: code page
    932 without a BOM, every line ended by CR LF."""
    faults = []
    if raw.startswith(b"\xef\xbb\xbf"):
        faults.append("%s starts with a UTF-8 BOM" % name)
    try:
        text = raw.decode("cp932")
    except UnicodeDecodeError as e:
        return None, faults + ["%s is not code page 932: %s" % (name, e)]
    if not text.endswith("\r\n") or re.search(r"\r(?!\n)|(?<!\r)\n", text):
        faults.append("%s has a line not ended by CR LF" % name)
    return text.replace("\r\n", "\n"), faults


def check_guide(name, raw, source, commands):
    """The faults of a guide's bytes: its form, the phrases a Windows user
    must find, plain text without Markdown, and every batch example of its
    source's Windows text (README.md's "Use it"; the whole Japanese guide)."""
    text, faults = guide_text(name, raw)
    if text is None:
        return faults
    for phrase in README_TXT_NEEDS + [EXIT_CODES[name]] + ["%s.exe" % c for c in commands]:
        if phrase not in text:
            faults.append("%s does not mention %r" % (name, phrase))
    if "```" in text:
        faults.append("%s holds a Markdown fence" % name)
    faults += check_plain_text(name, text)
    for block in batch_blocks(source):
        indented = "".join("    " + line + "\n" for line in block.splitlines())
        if indented not in text:
            faults.append("%s lacks the batch example %r" % (name, block.splitlines()[0:2]))
    return faults


def windows_text(source):
    """The part of a guide's source that concerns Windows: README.md's "Use
    it" section, or the whole of a guide written for Windows alone."""
    if "\n## Use it\n" not in source:
        return source
    use_it = source[source.index("\n## Use it\n"):]
    return use_it[:use_it.find("\n## ", 1)]


def batch_blocks(source):
    return re.findall(r"^```bat\n(.*?)^```\n", windows_text(source), re.M | re.S)


def outline(source):
    """What two guides in two languages must share, from the Windows text of
    each source: the levels of their headings in order, and every code block
    (fenced, or indented by four blanks), in order."""
    sys.path.insert(0, os.path.join(install_checks.REPO, "cmake"))
    import windows_readme  # noqa: E402
    if windows_readme.BEGIN not in source:
        source = re.sub(r"^# .*\n", "", source, count=1)  # the title of its own
    lines = windows_readme.windows_parts(source)
    levels = [len(m.group(1)) for m in (re.match(r"^(#+) ", l) for l in lines) if m]
    blocks, fenced = [], None
    for line in lines:
        if fenced is not None:
            if line.startswith("```"):
                blocks.append("\n".join(fenced))
                fenced = None
            else:
                fenced.append(line)
        elif line.startswith("```"):
            fenced = []
        elif line.startswith("    ") and line.strip():
            blocks.append(line.strip())
    return levels, blocks


def check_guides_agree():
    """The faults of each guide's source against the English one: the same
    sections and the same commands."""
    (english, first), faults = GUIDES[0], []
    levels, blocks = outline(read_source(first))
    for name, source in GUIDES[1:]:
        other_levels, other_blocks = outline(read_source(source))
        if other_levels != levels:
            faults.append("%s has other sections than %s: heading levels %r against %r"
                          % (name, english, other_levels, levels))
        if other_blocks != blocks:
            faults.append("%s has other commands than %s: lacks %r, adds %r"
                          % (name, english, [b for b in blocks if b not in other_blocks],
                             [b for b in other_blocks if b not in blocks]))
    return faults


def check_plain_text(name, text):
    """The faults of a guide's plain text: Markdown's backquotes left in it, a
    line of prose wider than the console's 78 columns, or a paragraph whose
    quotes do not close (a code span broken by the line wrap)."""
    faults = []
    for number, line in enumerate(text.split("\n"), 1):
        if "`" in line:
            faults.append("%s line %d holds a backquote: %r" % (name, number, line))
        if not line.startswith("    ") and len(line.encode("cp932")) > 78:
            faults.append("%s line %d is wider than 78 columns: %r" % (name, number, line))
    for paragraph in re.split(r"\n\s*\n", text):
        if paragraph.count('"') % 2:
            faults.append("%s: a quote does not close in %r" % (name, paragraph[:60]))
    return faults


def check_files(folder, commands):
    faults = []
    for name, source in GUIDES:
        with open(os.path.join(folder, name), "rb") as f:
            faults += check_guide(name, f.read(), read_source(source), commands)
    faults += check_guides_agree()
    with open(os.path.join(folder, "SHA256SUMS"), "rb") as f:
        sums = f.read().decode("ascii").splitlines()
    names = sorted([g for g, _ in GUIDES] + ["LICENSE.txt", "CHANGELOG.txt"] + [c + ".exe" for c in commands])
    want = []
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            want.append("%s  %s" % (hashlib.sha256(f.read()).hexdigest(), name))
    if sums != want:
        faults.append("SHA256SUMS holds %r, expected %r" % (sums, want))
    # What a user on Linux runs on the download.
    check = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=folder,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if check.returncode != 0:
        faults.append("sha256sum -c SHA256SUMS: " + check.stdout)
    return faults


if __name__ == "__main__":
    sys.exit(main())
