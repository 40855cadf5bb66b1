/*
 * Prints the version line and the help text of the command line to a stream the caller picks. The
 * help is a table with one entry for each line of output, and PrintJoinUsage prints the version
 * line and then walks the table from top to bottom. Nothing here reads the options, so the text
 * must be changed by hand whenever an option, a default or an exit code changes.
 */
#include "app/kerfjoin/JoinUsage.h"

namespace {

// The usage text after the version line, one text a line, in order.
// clang-format off
const char* const kJoinUsageTexts[] = {
    "Rebuilds a file that kerfcut split, and checks every piece and the whole file.",
    "",
    "Usage: kerfjoin [OPTION]... SCRIPT",
    "       kerfjoin --protect K [-f] [-o DIR] [-p DIR]... SCRIPT",
    "",
    "SCRIPT is the restore script that kerfcut wrote beside the pieces (X.salvage.bat).",
    "It is read, never run. The pieces and their checksum files are taken from the",
    "script's folder, then from each --pieces folder in turn, by the names the script",
    "gives; a piece is taken from the first folder whose copy matches its checksum",
    "file. The rebuilt file is written beside the script, or where -o says: under a",
    "temporary name first, renamed only when every piece is there and matches and the",
    "whole file matches the MD5 the script records; nothing is written when the",
    "target's volume has no room for it or its file system cannot hold it.",
    "",
    "On a console, each piece's line shows a dot for each 34th of the piece read,",
    "and after the dots the share of the run's bytes read and the rate; when",
    "standard output is no console, that status goes to standard error if it is one.",
    "",
    "When a piece is missing or damaged and a PAR2 recovery set for the pieces lies",
    "beside the script (X.par2, X.vol*.par2, or any *.par2 that names them), the",
    "join mends the pieces from it and writes the exact file; --check says whether",
    "the set can mend them, and of an intact split how much of its set is intact.",
    "When the damage exceeds the set, the join writes nothing and says how many more",
    "recovery slices are needed: bring more volumes beside the script, or other",
    "copies of the damaged pieces.",
    "",
    "With --protect K it writes a PAR2 recovery set instead, from which any K pieces",
    "lost or damaged can be rebuilt (by a join, --repair or any PAR2 tool): the index",
    "X.par2 and K volumes X.volA+B.par2 of one piece's worth each, so the set takes",
    "K pieces' worth of room. Every piece is checked first; nothing is written when",
    "one is missing or wrong. Keep the volumes on other media than the pieces.",
    "",
    "  -c, --check        check only; write nothing",
    "      --repair       put each missing or damaged piece back from the recovery",
    "                     set, byte for byte, in place of joining",
    "  -f, --force        replace an existing file at the target, once everything",
    "                     matched; with --protect, an existing set, and delete its",
    "                     volumes that the new set does not have",
    "  -o, --output PATH  write the rebuilt file at PATH, or into the folder PATH",
    "                     (one that exists, or PATH ending in a separator);",
    "                     -o - writes it to standard output, once everything matched,",
    "                     and the report to standard error; with --protect, the",
    "                     folder the set is written into",
    "  -p, --pieces DIR   look for pieces in DIR too, after the folders before it",
    "                     (may be given again)",
    "      --protect K    write a recovery set against K lost or damaged pieces",
    "  -h, --help, /?     show this text",
    "      --version      show the version",
    "",
    "Short options go together (-cf), a value may follow its letter (-oPATH) or",
    "its long option's '=' (--output=PATH), a long option may be shortened to any",
    "part that names it alone (--out), and -- ends the options.",
    "",
    "Exit code: 0 when everything matched (and the file was written, unless --check),",
    "1 when anything failed, 2 when the command line is wrong.",
};
// clang-format on

}  // namespace

// The version is printed as it is given and must be a null-terminated string, not null. The line
// end is added here, so the version should not bring its own.
void PrintJoinVersion(FILE* stream, const char* version) {
    fprintf(stream, "kerfjoin %s\n", version);
}

// The version line comes from PrintJoinVersion, so both ways of showing it stay the same. The
// stream is neither opened, flushed nor closed here; that stays with the caller.
void PrintJoinUsage(FILE* stream, const char* version) {
    PrintJoinVersion(stream, version);
    // The loop takes its length from the table, so a line can be added or removed there without
    // changing a count. Each entry is passed as an argument and not as the format, so a percent
    // sign in the text would be printed as it stands. An empty entry gives a blank line, and an
    // entry must not end in a line end of its own, or a blank line would follow it.
    for (const char* text : kJoinUsageTexts) fprintf(stream, "%s\n", text);
}
