#include "app/kerfjoin/JoinUsage.h"

namespace {

// The usage text after the version line, one text a line, in order.
// clang-format off
const char* const kJoinUsageTexts[] = {
    "Rebuilds a file that kerfcut split, and checks every piece and the whole file.",
    "",
    "Usage: kerfjoin [--check] [--force] SCRIPT",
    "       kerfjoin --protect K [--force] [-o DIR] SCRIPT",
    "",
    "SCRIPT is the restore script that kerfcut wrote beside the pieces (X.salvage.bat).",
    "It is read, never run. The pieces and their checksum files are taken from the",
    "script's folder, by the names the script gives, and the rebuilt file is written",
    "there: under a temporary name first, renamed only when every piece is there and",
    "matches its checksum file and the whole file matches the MD5 the script records.",
    "",
    "On a console, each piece's line shows a dot for each 34th of the piece read.",
    "",
    "With --protect K it writes a PAR2 recovery set instead, from which any K pieces",
    "lost or damaged can be rebuilt by a PAR2 tool (par2 repair X.par2): the index",
    "X.par2 and K volumes X.volA+B.par2 of one piece's worth each, so the set takes",
    "K pieces' worth of room. Every piece is checked first; nothing is written when",
    "one is missing or wrong. Keep the volumes on other media than the pieces.",
    "",
    "  --check         check only; write nothing",
    "  --force         replace an existing file of the rebuilt name, once everything",
    "                  matched; with --protect, an existing set, and delete its",
    "                  volumes that the new set does not have",
    "  --protect K     write a recovery set against K lost or damaged pieces",
    "  -o DIR          with --protect: write the set into the folder DIR",
    "  -h, --help, /?  show this text",
    "  --version       show the version",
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
