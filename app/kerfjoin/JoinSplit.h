#ifndef KERFCUT_APP_KERFJOIN_JOINSPLIT_H
#define KERFCUT_APP_KERFJOIN_JOINSPLIT_H

// Options of JoinSplit, combined with "|".
const int kJoinCheckOnly = 1;  // verify only; write nothing
const int kJoinReplace = 2;    // an existing target is replaced once everything matched

// Rebuilds the file that the restore script at scriptPath describes from the
// pieces beside the script, and checks it, in one pass over every piece. The
// script is read, never run; a piece, its checksum file and the target are
// opened only by the names the script gives, in the script's folder.
//
// Each piece is appended to a temporary file in that folder and to the whole
// file's digest; its own digest is compared with its checksum file when
// there is one. Only when every piece is there and matches and the whole
// digest equals the script's does the temporary file take the target's name;
// an existing target is refused up front, and replaced at that moment with
// kJoinReplace. On any failure the temporary file is deleted and nothing that
// existed is changed. With kJoinCheckOnly nothing is written.
//
// Prints one line per piece and then one summary line (an unreadable or
// malformed script gives one line instead), after a line that names the
// pieces an earlier split left beside the script, if any (StalePieces.h), in English with the names
// as their bytes are; on a console each piece's line shows its progress while the piece is read
// (JoinProgress). Returns 1 when everything matched and, unless checking only, the target was
// written; 0 otherwise.
int JoinSplit(const char* scriptPath, int options);

#endif
