#ifndef KERFCUT_APP_KERFJOIN_RECOVERYLOOKUP_H
#define KERFCUT_APP_KERFJOIN_RECOVERYLOOKUP_H

#include <string>
#include <vector>

#include "app/RecoverySetReader.h"

class PieceFolders;

// The recovery set of a split, found where its pieces are looked for: every
// "*.par2" file in each folder of the search (which takes in BASE.par2 and
// BASE.vol*.par2, and the files of a set that another tool named otherwise),
// scanned for packets. Of the sets their packets describe, the one whose
// files are the split's pieces is taken: a complete set that names the most
// of them, every valid packet of it merged from every file; packets of other
// sets are ignored.
//
// Not copyable.
class RecoveryLookup {
public:
    RecoveryLookup();
    RecoveryLookup(const RecoveryLookup&) = delete;
    RecoveryLookup& operator=(const RecoveryLookup&) = delete;

    // Scans the folders' recovery files and chooses the set for the pieces
    // named pieceNames (code page 932). 1 when a set names at least one of
    // them; 0 when none does (no recovery file, or none for this split).
    int Find(const PieceFolders& folders, const std::vector<std::string>& pieceNames);

    // After a successful Find: the set, the path of the file numbered source
    // in its recovery slices' locations, and the name the report gives the
    // set (its index file's name, or of the first file of the set found).
    const RecoverySetRecord& GetSet() const;
    const char* GetSourcePath(int source) const;
    const char* GetSetName() const;
    // The recovery files scanned that hold recovery slices of the set, and
    // how many of them hold only slices whose packets are sound (filled in
    // by the caller that checked them: MarkSourceDamaged).
    int GetVolumeCount() const;
    int GetIntactVolumeCount() const;
    void MarkSourceDamaged(int source);

private:
    RecoverySetReader reader_;
    std::vector<std::string> paths_;  // by source number
    std::vector<std::string> names_;  // the file names, by source number
    std::vector<bool> damaged_;       // by source number
    int chosen_;
    std::string setName_;
};

#endif
