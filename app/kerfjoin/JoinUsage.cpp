#include "app/kerfjoin/JoinUsage.h"

namespace {

// The usage text after the version line, one text a line, in order.
// clang-format off
const char* const kJoinUsageTexts[] = {
    "Rebuilds a file that kerfcut split, and checks every piece and the whole file.",
    "",
    "Usage: kerfjoin [OPTION]... SCRIPT",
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
    "  -c, --check        check only; write nothing",
    "  -f, --force        replace an existing file at the target, once everything",
    "                     matched",
    "  -o, --output PATH  write the rebuilt file at PATH, or into the folder PATH",
    "                     (one that exists, or PATH ending in a separator);",
    "                     -o - writes it to standard output, once everything matched,",
    "                     and the report to standard error",
    "  -p, --pieces DIR   look for pieces in DIR too, after the folders before it",
    "                     (may be given again)",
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

void PrintJoinVersion(FILE* stream, const char* version) {
    fprintf(stream, "kerfjoin %s\n", version);
}

void PrintJoinUsage(FILE* stream, const char* version) {
    PrintJoinVersion(stream, version);
    for (const char* text : kJoinUsageTexts) fprintf(stream, "%s\n", text);
}
