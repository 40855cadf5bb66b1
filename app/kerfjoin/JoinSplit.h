#ifndef KERFCUT_APP_KERFJOIN_JOINSPLIT_H
#define KERFCUT_APP_KERFJOIN_JOINSPLIT_H

#include <stdint.h>

class PieceFolders;

// Options of JoinSplit, combined with "|".
const int kJoinCheckOnly = 1;  // verify only; write nothing
const int kJoinReplace = 2;    // an existing target is replaced once everything matched
// Check, and put each missing or damaged piece back from the recovery set in
// place of joining: nothing else is written.
const int kJoinRepair = 4;

// What a join is asked for.
struct JoinRequest {
    const char* scriptPath;
    int options;  // kJoin... combined
    // Where the pieces and their checksum files are looked for: the script's
    // folder first, then the others in order.
    const PieceFolders* folders;
    // -o's PATH: the file to write, or the folder to write it into; null for
    // the target beside the script.
    const char* output;
};

// How a join uses the machine, which changes nothing it writes or prints:
// the most bytes of rebuilt data a mending run holds in memory at once
// (SplitMender::SetMemoryBudget; 0: the mender's own figure), beyond which
// the rebuilt slices go through a temporary file.
struct JoinTuning {
    uint64_t mendMemoryBytes = 0;
};

// Rebuilds the file that the restore script at request.scriptPath describes
// from its pieces, and checks it as it reads every piece once (twice to
// standard output: checked first, then sent; a mending run reads the pieces
// it mends again). The script is read, never run; a piece and its checksum
// file are opened only by the names the script gives, in the folders of
// request.folders, and the target only by the name the script gives, beside
// the script.
//
// Each piece is taken from the first folder that has a copy matching its
// checksum file beside it; a copy that does not match, or has no checksum
// file, is reported and the next folder tried, and a copy without a checksum
// file is taken only when no folder has a matching one. Each piece taken is
// appended to a temporary file beside the target and to the whole file's
// digest; a copy found wrong is cut from both again. Only when every piece
// is there and matches and the whole digest equals the script's does the
// temporary file take the target's name; an existing target is refused up
// front, and replaced at that moment with kJoinReplace. On any failure the
// temporary file is deleted and nothing that existed is changed. With
// kJoinCheckOnly nothing is written.
//
// When a piece is missing or damaged and a recovery set for the split lies
// in the folders searched (RecoveryLookup), the pieces are mended from it
// (SplitMender) and the target written from them as mended, each mended
// piece checked against its checksum file and the set's record and the
// whole file against the script; with kJoinCheckOnly the run says whether
// the set can mend them, and of an intact split how much of its set is
// intact; with kJoinRepair each piece that needs it is rebuilt in place
// (a missing one beside the script), all or none.
//
// Prints one line per piece copy tried and then one summary line (an
// unreadable or malformed script gives one line instead), after a line that
// names the pieces an earlier split left beside the script, if any
// (StalePieces.h), in English with the names as their bytes are, a copy
// outside the script's folder named by its path; on a console each piece's
// line shows its progress while the piece is read (JoinProgress). Returns 1
// when everything matched and, unless checking only, the target was
// written; 0 otherwise.
int JoinSplit(const JoinRequest& request, const JoinTuning& tuning = JoinTuning());

#endif
