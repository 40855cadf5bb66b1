#!/usr/bin/env python3
"""Every statement of README.md and the man pages about what the commands do
that a run can show, tied to the run that shows it:

    python3 tests/docs/check_claims.py --build DIR --kerfcut KERFCUT --kerfjoin KERFJOIN
        [--wine [--emulator COMMAND ...]]

Each row of CLAIMS quotes a document (blanks and line breaks count as one
blank, so a quote may run over lines) and names its proof: a check below,
which runs the commands in a fresh folder, or the CTest entries of this
build that show it already (a golden case, a join case; "A|B" where a build
leaves A out). A quote no longer
found in its document is a fault too: a changed sentence must be proved again.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
MIB = 1 << 20
sys.path.insert(0, os.path.join(REPO, "tests"))
import source_texts  # noqa: E402

BANNER = source_texts.BANNER.encode("ascii")


class Runner:
    """Starts the commands, natively or under wine, in a folder."""

    def __init__(self, options):
        self.wine = options.wine
        self.emulator = (options.emulator or ["bash", os.path.join(REPO, "scripts", "wine-run.sh")]
                         if options.wine else [])
        self.programs = {"kerfcut": os.path.abspath(options.kerfcut),
                         "kerfjoin": os.path.abspath(options.kerfjoin)}
        self.sep = "\\" if options.wine else "/"

    def run(self, folder, command, *args, env=None):
        result = subprocess.run(self.emulator + [self.programs[command]] + list(args), cwd=folder,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=120,
                                env=dict(os.environ, **(env or {})))
        return result


def make(folder, name, size):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes((i * 131 + (i >> 9)) & 0xFF for i in range(size)))


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def pieces(folder, name):
    return sorted(n for n in os.listdir(folder) if re.fullmatch(re.escape(name) + r"\.\d{3,}\.div", n))


def lines(out):
    """The lines of a report, whichever line end the build writes."""
    return out.replace(b"\r\n", b"\n").rstrip(b"\n").split(b"\n")


def expect(condition, fault):
    if not condition:
        raise AssertionError(fault)


# The checks: each gets a runner and a fresh folder, and raises AssertionError.

def check_usage(r, d):
    for args in ([], ["500"]):
        result = r.run(d, "kerfcut", *args)
        expect(result.returncode == 0 and result.stdout.startswith(BANNER),
               "kerfcut %s: exit %d, %r" % (" ".join(args), result.returncode, result.stdout[:60]))
    expect(os.listdir(d) == [], "the usage text wrote files: %s" % os.listdir(d))


def check_japanese_texts(r, d):
    usage = r.run(d, "kerfcut").stdout.decode("cp932")
    expect(re.search("[\u3040-\u30ff\u4e00-\u9fff]", usage), "kerfcut's usage holds no Japanese")
    make(d, "A.bin", 1000)
    outputs = [r.run(d, "kerfjoin", "--help").stdout]
    r.run(d, "kerfcut", "1", "A.bin")
    os.remove(os.path.join(d, "A.bin"))
    outputs.append(r.run(d, "kerfjoin", "A.bin.salvage.bat").stdout)
    outputs.append(r.run(d, "kerfjoin", "--quick").stderr)
    for out in outputs:
        expect(out and all(b < 0x80 for b in out), "kerfjoin printed other than ASCII: %r" % out)


def check_dir_must_exist(r, d):
    make(d, "A.bin", 1000)
    result = r.run(d, "kerfcut", "1", "A.bin", "nowhere")
    expect(result.returncode == 1, "kerfcut 1 A.bin nowhere: exit %d" % result.returncode)
    expect(sorted(os.listdir(d)) == ["A.bin"], "a missing DIR left %s" % os.listdir(d))


def check_error_after_header(r, d):
    out = lines(r.run(d, "kerfcut", "1", "missing.bin").stdout)
    expect(out[-1].startswith(b"error: [0x") and out[-2] == b"//",
           "no error line of its own after the header: %r" % out[-2:])


def check_error_after_dots(r, d):
    make(d, "A.bin", MIB + 1)
    os.mkdir(os.path.join(d, "A.bin.002.div"))
    result = r.run(d, "kerfcut", "1", "A.bin")
    last = lines(result.stdout)[-1]
    expect(result.returncode == 1 and re.match(rb"\[001\] A\.bin\.001\.div \.{34}error: \[0x", last),
           "the error does not follow the last piece's dots: exit %d, %r"
           % (result.returncode, last))


def check_34_dots(r, d):
    make(d, "A.bin", 3 * MIB + 5)
    out = r.run(d, "kerfcut", "1", "A.bin").stdout
    dots = [len(m) for m in re.findall(rb"^\[\d{3}\] \S+ (\.*)\r?$", out, re.M)]
    expect(len(dots) == 4 and max(dots) == 34 and 0 < dots[-1] < 34,
           "dots per piece line: %s" % dots)


def check_line_ends(r, d):
    make(d, "A.bin", 1000)
    r.run(d, "kerfcut", "1", "A.bin")
    sums, script = read(d, "A.bin.001.div.md5"), read(d, "A.bin.salvage.bat")
    expect(b"\r" not in sums and sums.endswith(b"\n"), "the checksum file's lines are not LF")
    expect(script.endswith(b"\r\n") and not re.search(rb"(?<!\r)\n", script),
           "the script's lines are not CR LF")


def check_piece_path_with_dir(r, d):
    make(d, "A.bin", 1000)
    os.mkdir(os.path.join(d, "pieces"))
    r.run(d, "kerfcut", "1", "A.bin", "pieces")
    last = read(os.path.join(d, "pieces"), "A.bin.001.div.md5").rstrip(b"\n").split(b"\n")[-1]
    expect(last.endswith(b" pieces\\A.bin.001.div"), "the checksum file names %r" % last)


def check_fixed_zone(r, d):
    out = r.run(d, "kerfcut", "1", "missing.bin", env={"TZ": "America/New_York"}).stdout
    expect(re.search(rb": \w{3}, \d{1,2} \w{3} \d{4} \d\d:\d\d:\d\d \+0900\r?\n", out),
           "no time ending in +0900 under another zone: %r" % out[:200])


def check_exit_codes(r, d):
    make(d, "A.bin", MIB + 1)
    codes = [r.run(d, "kerfcut", "1", "A.bin").returncode,
             r.run(d, "kerfcut", "1", "missing.bin").returncode]
    os.mkdir(os.path.join(d, "other"))
    other = os.path.join(d, "other")
    codes.append(r.run(other, "kerfjoin", "--check", ".." + r.sep + "A.bin.salvage.bat").returncode)
    codes.append(r.run(d, "kerfjoin", "A.bin.salvage.bat").returncode)  # A.bin exists
    codes.append(r.run(d, "kerfjoin", "--quick", "A.bin.salvage.bat").returncode)
    codes.append(r.run(d, "kerfjoin").returncode)
    expect(codes == [0, 1, 0, 1, 2, 2], "exit codes %s, expected [0, 1, 0, 1, 2, 2]" % codes)


def check_join_from_anywhere(r, d):
    make(d, "A.bin", 2 * MIB + 3)
    source = read(d, "A.bin")
    os.mkdir(os.path.join(d, "pieces"))
    r.run(d, "kerfcut", "1", "A.bin", "pieces")
    os.mkdir(os.path.join(d, "elsewhere"))
    elsewhere = os.path.join(d, "elsewhere")
    script = ".." + r.sep + "pieces" + r.sep + "A.bin.salvage.bat"
    check = r.run(elsewhere, "kerfjoin", "--check", script)
    expect(check.returncode == 0 and not os.path.exists(os.path.join(d, "pieces", "A.bin")),
           "kerfjoin --check: exit %d, or it wrote the file" % check.returncode)
    result = r.run(elsewhere, "kerfjoin", script)
    expect(result.returncode == 0, "kerfjoin from another folder: exit %d" % result.returncode)
    expect(os.listdir(elsewhere) == [], "kerfjoin wrote into its working folder")
    expect(read(os.path.join(d, "pieces"), "A.bin") == source,
           "the rebuilt file beside the script is not the source")


def check_existing_target(r, d):
    make(d, "A.bin", MIB + 1)
    r.run(d, "kerfcut", "1", "A.bin")
    with open(os.path.join(d, "A.bin"), "wb") as f:
        f.write(b"old")
    result = r.run(d, "kerfjoin", "A.bin.salvage.bat")
    expect(result.returncode == 1 and read(d, "A.bin") == b"old",
           "without --force: exit %d, the old file %s" % (result.returncode, "kept" if read(
               d, "A.bin") == b"old" else "replaced"))
    result = r.run(d, "kerfjoin", "--force", "A.bin.salvage.bat")
    expect(result.returncode == 0 and len(read(d, "A.bin")) == MIB + 1,
           "with --force: exit %d" % result.returncode)


def check_extra_arguments(r, d):
    make(d, "A.bin", 1000)
    result = r.run(d, "kerfcut", "1", "A.bin", "", "more", "args")
    expect(result.returncode == 0 and pieces(d, "A.bin") == ["A.bin.001.div"],
           "kerfcut 1 A.bin '' more args: exit %d, %s" % (result.returncode, os.listdir(d)))


# (document, quote, proof): a check, or the CTest entries that show it.
CLAIMS = [
    ("README.md", "kerfcut's texts are Japanese, in code page 932; kerfjoin's are English.",
     check_japanese_texts),
    ("doc/kerfjoin.1", "Texts are English and plain ASCII", check_japanese_texts),
    ("README.md", "Without FILE it shows its usage text.", check_usage),
    ("doc/kerfcut.1", "prints its usage text and exits with status 0.", check_usage),
    ("README.md", "or in the folder DIR, which must exist.", check_dir_must_exist),
    ("README.md", "SIZE counts by its leading digits (`500MB` is 500); 0, 1, a negative number or "
     "a text without digits give 1 MiB.", ["cli.size-leading-digits", "cli.size-falls-back-to-1mib"]),
    ("README.md", "Files of the same names as the outputs are replaced; the source itself is "
     "never written.", ["cli.existing-files-replaced", "cli.output-piece-is-source-hard-link",
                        "cli.output-script-is-source", "cli.output-checksum-file-is-source"]),
    ("README.md", "four digits from piece 1000 on; an empty source gives one empty piece",
     ["join.1001-pieces|unit.GetPieceName", "cli.split-empty"]),
    ("README.md", "PATH being the piece as kerfcut named it (`pieces\\disk.vhd.001.div` with DIR)",
     check_piece_path_with_dir),
    ("README.md", "the checksum files end their lines with LF, the script with CR LF.",
     check_line_ends),
    ("README.md", "one line per piece with up to 34 progress dots", check_34_dots),
    ("README.md", "right after the dots of the last piece's line", check_error_after_dots),
    ("README.md", "or on a line of its own after the header when the run fails before its first "
     "piece", check_error_after_header),
    ("doc/kerfcut.1", "right after the dots of the last piece's line", check_error_after_dots),
    ("doc/kerfcut.1", "An empty text is the same as none. Further arguments are ignored.",
     check_extra_arguments),
    ("README.md", "` +0900` is fixed text that does not follow the machine's time zone.",
     check_fixed_zone),
    ("README.md", "### Exit codes", check_exit_codes),
    ("README.md", "DIR may be a bare drive, as `E:`: the outputs go into the current folder of "
     "that drive, and the report and the script name them without the drive.",
     ["cli.output-directory-bare-drive", "join.bare-drive"]),
    ("README.md", "A name Windows cannot hold is refused with error `0x0000007B`, before anything "
     "is created: one with `:`, `*`, `?`, `\"`, `<`, `>` or `|`, a device name (`CON`, `PRN`, "
     "`AUX`, `NUL`, `COM1`, `LPT1`, ..., also with an extension, as `aux.tar.gz`), and one that "
     "ends in a dot or a blank.",
     ["names.colon", "names.asterisk", "names.question-mark", "cli.error-name-script-cannot-carry",
      "names.angle-brackets", "names.bar", "names.device", "names.device-with-two-extensions",
      "names.trailing-dot", "names.trailing-blank"]),
    ("README.md", "before it writes anything, kerfcut checks the longest ones, the checksum file "
     "of the last piece (whose number has the most digits) and the restore script, and refuses a "
     "run whose names are too long with error `0x000000CE`",
     ["cli.name-long-past-limit-at-piece-1000", "cli.name-long-at-limit"]),
    ("doc/kerfcut.1", "checks the longest names the split will make, the checksum file of the "
     "last piece and the restore script, and refuses a run whose names are too long with error "
     "0x000000CE.", ["cli.name-long-past-limit-at-piece-1000", "cli.name-long-japanese-past-limit"]),
    ("README.md", "A name may be 255 bytes of UTF-8 long on Linux, where a Japanese character "
     "takes three, and kerfcut counts them so", ["cli.name-long-japanese-past-limit"]),
    ("README.md", "Under wine, which keeps the names in UTF-8 on Linux, a name past 255 bytes is "
     "refused only when kerfcut creates that file", ["cli.name-long-japanese-under-wine"]),
    ("README.md", "a name it cannot hold exactly is refused rather than turned into another name",
     ["cli.exact-arguments-accented-letter", "cli.exact-arguments-yen-sign"]),
    ("doc/kerfcut.1", "Every dot shows as it is printed, into a terminal, a pipe or a file.",
     ["console.live-pipe", "console.live-file"]),
    ("doc/kerfcut.1", "an output that would be the source itself is refused",
     ["cli.output-piece-is-source-hard-link", "cli.output-script-is-source"]),
    ("README.md", "An interrupted run (Ctrl-C, a signal) never ends with 0",
     ["console.interrupt", "join.interrupted"]),
    ("README.md", "It runs in any folder: it takes the pieces and their checksum files from the "
     "script's folder and writes the rebuilt file there, beside the script.",
     check_join_from_anywhere),
    ("doc/kerfjoin.1", "whatever folder the command runs in", check_join_from_anywhere),
    ("README.md", "An existing file of that name is left alone and the run fails, unless "
     "`--force` is given.", check_existing_target),
    ("README.md", "a piece, checksum file or script that is a FIFO, a device, or a link to the "
     "script or to the file being written is named in its line and ends the run, with nothing "
     "written.", ["join.piece-is-fifo", "join.piece-is-device", "join.checksum-file-is-fifo",
                  "join.script-is-fifo", "join.piece-links-to-temporary-file",
                  "join.checksum-file-is-script"]),
    ("README.md", "kerfjoin says that the split did not finish and that the file must be cut "
     "again.", ["join.script-of-unfinished-split"]),
    ("README.md", "Temporary files that killed runs left (`X.join-N.tmp`) never stop a join; it "
     "names them in a line before the pieces' lines", ["join.leftovers"]),
    ("README.md", "Pieces that an earlier split of the same file into more pieces left beside "
     "the script (`X.003.div` beside a new split into two) are never read; kerfjoin and "
     "`kerfjoin --check` name them in a line before the pieces' lines, and the exit code stays "
     "the one the pieces decide.", ["join.stale-pieces", "join.stale-piece-check-only"]),
    ("README.md", "The rebuilt file is on the disk before it takes its name, and its name before "
     "kerfjoin exits.", ["console.durable-rename"]),
    ("doc/kerfjoin.1", "is read only when it is a regular file", ["join.piece-is-fifo",
     "join.piece-is-device", "join.script-is-fifo", "join.piece-links-to-temporary-file"]),
    ("doc/kerfjoin.1", "names them in a line before the pieces' lines", ["join.leftovers"]),
    ("README.md", "one line on standard error says what is wrong, and `Try 'kerfjoin --help'.` "
     "follows it", ["join.usage-no-arguments", "join.usage-unknown-option",
                    "join.usage-two-scripts"]),
    ("doc/kerfjoin.1", "One line on standard error says what is wrong",
     ["join.usage-no-arguments", "join.usage-unknown-option", "join.usage-two-scripts"]),
    ("README.md", "`kerfjoin -h` (or `--help`, or `/?`, on Linux too) shows its help.",
     ["join.help"]),
    ("doc/kerfjoin.1", "is shown whatever else the command line holds, unless an unknown option "
     "comes before it.", ["join.help", "join.usage-unknown-option"]),
    ("README.md", "ends with `written to` and the path of the rebuilt file when it was written",
     ["join.moved", "join.output-directory", "join.run-in-the-folder"]),
    ("README.md", "When its standard output is a console, each piece's line shows the piece's "
     "name as soon as the piece is opened and a dot for each 34th of it read",
     ["console.join-progress|unit.JoinProgress"]),
    ("doc/kerfjoin.1", "Into a pipe or a file each line is written whole once the piece is read, "
     "without dots", ["console.join-progress|unit.JoinProgress", "join.moved"]),
    ("README.md", "A piece is taken from the first folder whose copy matches its checksum file "
     "beside it", ["join.pieces-three-folders", "join.pieces-checked-copy-wins"]),
    ("README.md", "a copy without a checksum file is taken only when no folder holds a checked "
     "one", ["join.pieces-checked-copy-wins"]),
    ("README.md", "a piece found in no folder is `MISSING`", ["join.pieces-nowhere"]),
    ("README.md", "A folder that is not there stops the run before any piece is read.",
     ["join.pieces-folder-not-there"]),
    ("README.md", "under its own name inside it; the temporary file is made in that folder",
     ["join.output-japanese-folders", "join.output-file", "join.output-folder-not-there"]),
    ("README.md", "is refused even with `--force`, before anything is read.",
     ["join.output-is-piece", "join.output-is-script",
      "join.output-is-checksum-file|join.output-is-piece"]),
    ("README.md", "is refused at once with a line that says how many bytes it takes.",
     ["unit.TargetRoom", "join.room-too-little"]),
    ("README.md", "`--check` with `-o` is a wrong command line.", ["join.usage-check-with-output"]),
    ("README.md", "It checks every piece and the whole file first and writes nothing unless all "
     "match", ["join.stream", "join.stream-damaged"]),
    ("README.md", "on Windows the bytes go out unchanged", ["join.stream"]),
    ("README.md", "Standard output must not be a console, whose conversion would change the "
     "bytes", ["console.join-stream-terminal|join.stream"]),
    ("README.md", "A reader that stops early (`| head`) ends the run with exit code 1 and no more "
     "lines.", ["join.stream-reader-gone"]),
    ("README.md", "short options go together (`-cf`)", ["unit.JoinCommandLine",
                                                         "join.short-options"]),
    ("README.md", "far and the rate in MiB/s follow the dots, drawn again in place, and go once "
     "the line ends.", ["console.join-progress|unit.JoinProgress"]),
    ("doc/kerfjoin.1", "A copy outside the script's folder is named by its path in its lines.",
     ["join.pieces-three-folders"]),
]


def ctest_entries(build):
    result = subprocess.run(["ctest", "--test-dir", build, "-N"], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    return set(re.findall(r"Test +#\d+: (\S+)", result.stdout))


def normalized(text):
    return re.sub(r"\s+", " ", text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="the build tree, for its CTest entries")
    parser.add_argument("--kerfcut", required=True)
    parser.add_argument("--kerfjoin", required=True)
    parser.add_argument("--wine", action="store_true", help="the commands are Windows programs")
    parser.add_argument("--emulator", nargs=argparse.REMAINDER,
                        help="with --wine: the command that starts a Windows program")
    options = parser.parse_args()
    runner = Runner(options)
    entries = ctest_entries(options.build)
    documents = {}
    failed = 0
    for document, quote, proof in CLAIMS:
        if document not in documents:
            with open(os.path.join(REPO, document), encoding="utf-8") as f:
                documents[document] = normalized(f.read())
        label = "%s: %s" % (document, quote if len(quote) < 60 else quote[:57] + "...")
        fault = None
        if normalized(quote) not in documents[document]:
            fault = "the document no longer says this"
        elif isinstance(proof, list):
            # "A|B": A, or where this build leaves A out (a large case), B.
            missing = [e for e in proof if not entries.intersection(e.split("|"))]
            if missing:
                fault = "no CTest entry " + ", ".join(missing)
        else:
            folder = tempfile.mkdtemp(prefix="kerfcut-claim-")
            try:
                proof(runner, folder)
            except (AssertionError, OSError) as e:
                fault = str(e)
            finally:
                shutil.rmtree(folder, ignore_errors=True)
        if fault:
            failed += 1
            print("FAIL %s\n  %s" % (label, fault))
        else:
            print("ok   " + label)
    print("%d claims, %d failed" % (len(CLAIMS), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
