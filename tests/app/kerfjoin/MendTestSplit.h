#ifndef KERFCUT_TESTS_APP_KERFJOIN_MENDTESTSPLIT_H
#define KERFCUT_TESTS_APP_KERFJOIN_MENDTESTSPLIT_H

// A small split on disk with its recovery set, for the tests of the lookup
// and the mender: the pieces under their names, the index as BASE.par2 and
// the volumes as RecoveryTestSet names them, all in one folder. And a split
// as kerfcut cuts it, for the runs that read one.

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "app/kerfcut/SplitFile.h"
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

// Writes size varied bytes as A.bin in dir and cuts it into pieces of 1 MiB
// as kerfcut does (A.bin.salvage.bat beside them); returns the bytes.
inline std::string CutVariedFile(const TempDirectory& dir, size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    WriteWholeFile(dir.Path("A.bin"), bytes);
    EXPECT_EQ(1, SplitFile(dir.Path("A.bin").c_str(), 1, nullptr));
    return bytes;
}

}  // namespace mend_test

#endif
