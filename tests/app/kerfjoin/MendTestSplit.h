#ifndef KERFCUT_TESTS_APP_KERFJOIN_MENDTESTSPLIT_H
#define KERFCUT_TESTS_APP_KERFJOIN_MENDTESTSPLIT_H

// A small split on disk with its recovery set, for the tests of the lookup
// and the mender: the pieces under their names, the index as BASE.par2 and
// the volumes as RecoveryTestSet names them, all in one folder.

#include <string>
#include <vector>

#include "tests/TempDirectory.h"
#include "tests/app/RecoveryTestSet.h"

namespace mend_test {

// Writes the pieces and a set of volumes × slicesPerVolume recovery slices
// for them into dir, the index named base + ".par2". False when the set
// cannot be made.
inline bool WriteSplitAndSet(const TempDirectory& dir,
                             const std::vector<recovery_test::Piece>& pieces, uint64_t sliceSize,
                             int volumes, int slicesPerVolume, const std::string& base) {
    recovery_test::SetFiles files;
    if (!recovery_test::MakeSet(pieces, sliceSize, volumes, slicesPerVolume, base, files)) {
        return false;
    }
    for (const recovery_test::Piece& piece : pieces)
        WriteWholeFile(dir.Path(piece.name), piece.data);
    WriteWholeFile(dir.Path(base + ".par2"), files.index);
    for (size_t v = 0; v < files.volumes.size(); ++v) {
        WriteWholeFile(dir.Path(files.volumeNames[v]), files.volumes[v]);
    }
    return true;
}

}  // namespace mend_test

#endif
