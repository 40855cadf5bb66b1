#ifndef KERFCUT_APP_KERFJOIN_PROTECTSPLIT_H
#define KERFCUT_APP_KERFJOIN_PROTECTSPLIT_H

#include <stdint.h>

#include "app/RecoveryPackets.h"

class PieceFolders;

// Options of ProtectSplit, combined with "|".
const int kProtectReplace = 1;  // an existing set is replaced once its new files are written

// The largest split a recovery set protects, since every piece that holds
// bytes takes an input slice, and the most input slices a piece is cut into.
const int kProtectMaxPieces = static_cast<int>(kRecoveryMaxInputSlices);
const int kProtectSlicesPerPiece = 8;

// How a run uses the machine, which changes nothing it writes: the bytes of
// recovery data held at once (more makes passes over sub-ranges of the
// slices), the worker threads beside the caller's (-1: one fewer than the
// processors the process may use), the pieces a hash task takes in a
// run of one pass (1, 2, 4 or 8; 0: chosen from the threads), and the bytes of
// a stripe, a chunk of every piece read at once (0: the default, which
// keeps the stripes in a last-level cache; a chunk is at most 1 MiB).
struct ProtectTuning {
    int64_t accumulatorBytes = int64_t(176) << 20;
    int workers = -1;
    int hashGroup = 0;
    int64_t stripeBytes = 0;
};

// What a protect run is asked for.
struct ProtectRequest {
    const char* scriptPath;
    int recoveryPieces;  // K: any K pieces lost or damaged can be rebuilt
    int options;         // kProtect... combined
    // Where the pieces and their checksum files are looked for, as the join
    // looks for them: the script's folder first, then the others in order.
    const PieceFolders* folders;
    // -o's folder, which the set goes into; null for the script's folder.
    const char* outputFolder;
    const char* version;  // kerfjoin's, for the Creator packet
};

// Writes a PAR2 recovery set for the split that the restore script at
// request.scriptPath describes, so that any request.recoveryPieces (K) of its
// pieces lost or damaged can be rebuilt: the index "BASE.par2" and K volumes
// "BASE.volA+B.par2" (BASE the script's name without ".salvage.bat"), in
// request.outputFolder, or beside the script. Each volume holds one piece's
// worth of recovery slices and its own copy of the packets that describe
// the pieces, so that it can travel on a medium of its own. Each piece is
// taken as the join takes it: from the first of request.folders whose copy
// matches its checksum file beside it. A copy that has no checksum file, or
// one that cannot be used, or that differs from it, is reported and the
// next folder's copy is tried (a copy found in a later folder too is read
// once more for this, before the set is made).
//
// Every piece is checked against its checksum file before anything is
// written: a piece that no folder gives a copy of that matches its checksum
// file ends the run with nothing written, since a set made from a damaged
// piece would "repair" to the damage. Each piece is cut into up to
// kProtectSlicesPerPiece slices (fewer above 4096 pieces, so that the set
// stays within the format's 32768 input slices); empty pieces take none.
// The recovery exponents are 0 to slices per piece × K - 1. The pieces are
// read once while the recovery data fits in memory; otherwise the
// arithmetic runs in passes over sub-ranges of every slice, after a read
// that checks the pieces. An existing file of the set's names is refused up
// front unless kProtectReplace. Every file is written under a temporary name
// and renamed once it is on the disk.
//
// The same split gives the same set, byte for byte, on every build and for
// any number of threads and any tuning.
//
// Prints one line per piece checked, one per file written and a last line.
// Returns 1 when the set was written, or when the split holds no bytes to
// protect (nothing written); 0 otherwise.
int ProtectSplit(const ProtectRequest& request, const ProtectTuning& tuning = ProtectTuning());

#endif
