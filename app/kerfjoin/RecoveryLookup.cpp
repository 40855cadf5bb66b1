#include "app/kerfjoin/RecoveryLookup.h"

#include <string.h>

#include <set>

#include "app/RecoveryPackets.h"
#include "app/kerfjoin/PieceFolders.h"
#include "core/CvkString.h"
#include "core/CvkWinReadableFile.h"
#include "platform/Platform.h"

namespace {

// The names of the recovery files, as every PAR2 tool names them.
const char kRecoveryPattern[] = "*.par2";
const char kVolumeMark[] = ".vol";

}  // namespace

RecoveryLookup::RecoveryLookup() : chosen_(-1) {}

int RecoveryLookup::Find(const PieceFolders& folders, const std::vector<std::string>& pieceNames) {
    std::set<std::string> seen;
    for (int folder = 0; folder < folders.GetCount(); ++folder) {
        CvkString search;
        folders.GetPath(folder, kRecoveryPattern, search);
        WIN32_FIND_DATAA entry;
        const HANDLE find = FindFirstFileA(search.GetText(), &entry);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            CvkString path;
            folders.GetPath(folder, entry.cFileName, path);
            // The same folder named twice is scanned once.
            if (!seen.insert(path.GetText()).second) continue;
            // Only a file on a disk, whose reads end: a FIFO or a device of
            // that name would never let the join go on.
            CvkWinReadableFile probe;
            if (!probe.Open(path.GetText()) || !probe.IsDiskFile()) continue;
            probe.Close();
            const int source = static_cast<int>(paths_.size());
            paths_.push_back(path.GetText());
            names_.push_back(entry.cFileName);
            // A file that cannot be read gives what was found before the
            // failure; the set is judged by what it holds.
            reader_.ScanFile(path.GetText(), source);
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    reader_.Finish();
    damaged_.assign(paths_.size(), false);
    // The pieces' names as a set records them.
    std::set<std::string> wanted;
    for (const std::string& name : pieceNames) {
        std::string utf8, utf16;
        if (ConvertRecoveryName(name.c_str(), utf8, utf16)) wanted.insert(utf8);
    }
    int best = 0;
    for (int index = 0; index < reader_.GetSetCount(); ++index) {
        const RecoverySetRecord& set = reader_.GetSet(index);
        if (!set.IsComplete()) continue;
        int named = 0;
        for (const RecoveryId& id : set.fileIds) {
            if (wanted.count(set.FindFile(id)->name) != 0) ++named;
        }
        if (named > best) {
            best = named;
            chosen_ = index;
        }
    }
    if (chosen_ < 0) return 0;
    const RecoverySetRecord& set = reader_.GetSet(chosen_);
    // The set is named by its index file, BASE.par2, whether or not that is
    // at hand: a volume's name less its ".volA+B".
    setName_ = set.recoverySlices.empty()
                   ? names_.empty() ? "" : names_[0]
                   : names_[static_cast<size_t>(set.recoverySlices[0].source)];
    const size_t mark = setName_.rfind(kVolumeMark);
    if (mark != std::string::npos) setName_ = setName_.substr(0, mark) + ".par2";
    return 1;
}

const RecoverySetRecord& RecoveryLookup::GetSet() const { return reader_.GetSet(chosen_); }

const char* RecoveryLookup::GetSourcePath(int source) const {
    return paths_[static_cast<size_t>(source)].c_str();
}

const char* RecoveryLookup::GetSetName() const { return setName_.c_str(); }

int RecoveryLookup::GetVolumeCount() const {
    std::set<int> sources;
    for (const RecoverySliceLocation& slice : GetSet().recoverySlices) sources.insert(slice.source);
    return static_cast<int>(sources.size());
}

int RecoveryLookup::GetIntactVolumeCount() const {
    std::set<int> sources;
    for (const RecoverySliceLocation& slice : GetSet().recoverySlices) {
        if (!damaged_[static_cast<size_t>(slice.source)]) sources.insert(slice.source);
    }
    return static_cast<int>(sources.size());
}

void RecoveryLookup::MarkSourceDamaged(int source) { damaged_[static_cast<size_t>(source)] = true; }
