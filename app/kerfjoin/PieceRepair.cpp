#include "app/kerfjoin/PieceRepair.h"

#include <string>
#include <vector>

#include "app/FileNamePart.h"
#include "app/Invariant.h"
#include "app/kerfjoin/JoinState.h"
#include "app/kerfjoin/MendReport.h"
#include "app/kerfjoin/SplitInput.h"
#include "app/kerfjoin/SplitMender.h"
#include "core/CvkString.h"
#include "digest/DigestStage.h"
#include "platform/Platform.h"

namespace {

// What a rebuild with a sink writes into: the pieces' temporary files, by
// piece (null for a piece not rebuilt), and the piece whose write failed,
// or -1.
struct RebuiltWrites {
    SplitMender* mender;
    std::vector<TemporaryTarget*>* files;
    int failed;
};

// SplitMender's sink for --repair: puts the range [start, start + width) of
// every lost slice of a piece into the piece's temporary file at its place,
// up to the piece's length.
int WriteRebuilt(void* context, uint64_t start, uint64_t width, unsigned char* const* lost) {
    RebuiltWrites& writes = *static_cast<RebuiltWrites*>(context);
    for (uint32_t j = 0; j < writes.mender->GetLostSlices(); ++j) {
        int64_t offset = 0;
        const int p = writes.mender->GetLostSlicePlace(j, offset);
        if (p < 0 || (*writes.files)[static_cast<size_t>(p)] == nullptr) continue;
        const int64_t at = offset + static_cast<int64_t>(start);
        const int64_t left = writes.mender->GetPieceLength(p) - at;
        if (left <= 0) continue;
        const unsigned size =
            static_cast<unsigned>(left < static_cast<int64_t>(width) ? left : width);
        TemporaryTarget& file = *(*writes.files)[static_cast<size_t>(p)];
        if (!file.SetPosition(at) || !file.Write(lost[j], size)) {
            writes.failed = p;
            return 0;
        }
    }
    return 1;
}

// Deletes the pieces' temporary files as the repair ends, on any path: one
// not committed is deleted with it.
struct FileOwner {
    std::vector<TemporaryTarget*>& files;
    ~FileOwner() {
        for (TemporaryTarget* file : files) delete file;
    }
};

}  // namespace

int PieceRepair::Run(SplitMender& mender, const char* set, bool first) {
    const char* const target = state_.targetName.GetText();
    const int pieceCount = state_.pieceCount;
    const std::vector<MendPiece>& pieces = state_.pieces;
    JoinReport& report = state_.report;
    MendReport lines(state_);
    // Scratch room for rebuilt data that does not fit in memory: a
    // temporary file of the target's, beside the script, never kept.
    TemporaryTarget scratchFile;
    HANDLE scratch = INVALID_HANDLE_VALUE;
    CvkString besideScript;
    GetPathBeside(state_.scriptPath, target, besideScript);
    if (scratchFile.Create(besideScript.GetText())) {
        scratch = scratchFile.OpenForRebuild();
    }
    std::vector<TemporaryTarget*> files(static_cast<size_t>(pieceCount), nullptr);
    std::vector<std::string> destinations(static_cast<size_t>(pieceCount));
    FileOwner owner{files};
    bool sound = true;
    for (int p = 0; p < pieceCount && sound; ++p) {
        if (!mender.NeedsMending(p)) continue;
        const MendPiece& piece = pieces[static_cast<size_t>(p)];
        std::string& destination = destinations[static_cast<size_t>(p)];
        CvkString path;
        if (piece.path.empty()) {
            GetPathBeside(state_.scriptPath, piece.name.c_str(), path);
            destination = path.GetText();
        } else {
            destination = piece.path;
        }
        TemporaryTarget* file = new TemporaryTarget;
        files[static_cast<size_t>(p)] = file;
        if (!file->Create(destination.c_str())) {
            PrintWithLastError(report, kNoTemporaryFile, destination.c_str());
            sound = false;
        }
    }
    // The rebuilt slices go into the pieces' temporary files as each pass
    // of the rebuild ends, so that the disk takes them (flushed behind)
    // while the next pass is computed.
    RebuiltWrites writes{&mender, &files, -1};
    if (sound && !mender.Rebuild(scratch, 0, WriteRebuilt, &writes)) {
        if (scratch != INVALID_HANDLE_VALUE) CloseHandle(scratch);
        if (first && mender.GetDamageRounds() > 0 && mender.GetFailure() != kMendPossible) {
            return -2;
        }
        if (mender.GetFailure() != kMendPossible || writes.failed < 0) {
            lines.PrintFailure(mender, set);
        } else {
            const size_t p = static_cast<size_t>(writes.failed);
            PrintWithLastError(report, kTemporaryWriteFailed, destinations[p].c_str(),
                               files[p]->GetPath());
        }
        return 0;
    }
    // A piece found damaged by the rebuild has no temporary file yet,
    // and none of its rebuilt slices written.
    state_.NoteDamageFound(mender);
    std::vector<bool> late(static_cast<size_t>(pieceCount), false);
    for (int p = 0; p < pieceCount && sound; ++p) {
        if (!mender.NeedsMending(p) || files[static_cast<size_t>(p)] != nullptr) continue;
        const MendPiece& piece = pieces[static_cast<size_t>(p)];
        destinations[static_cast<size_t>(p)] = piece.path;
        files[static_cast<size_t>(p)] = new TemporaryTarget;
        late[static_cast<size_t>(p)] = true;
        if (!files[static_cast<size_t>(p)]->Create(piece.path.c_str())) {
            PrintWithLastError(report, kNoTemporaryFile, piece.path.c_str());
            sound = false;
        }
    }
    // Each rebuilt piece's MD5 on the stage's threads, beside the writes
    // of its intact slices.
    DigestStage stage(DigestStage::ChooseThreads());
    const int64_t sliceSize = static_cast<int64_t>(mender.GetSliceSize());
    for (int p = 0; p < pieceCount && sound; ++p) {
        TemporaryTarget* file = files[static_cast<size_t>(p)];
        if (file == nullptr) continue;
        const MendPiece& piece = pieces[static_cast<size_t>(p)];
        const std::string& destination = destinations[static_cast<size_t>(p)];
        const int64_t length = mender.GetPieceLength(p);
        int64_t position = -1;  // where the file's next write goes, when known
        for (int64_t done = 0; done < length;) {
            unsigned char* block = stage.GetBlock();
            int64_t step = length - done;
            if (step > DigestStage::kBlockSize) step = DigestStage::kBlockSize;
            const int64_t toSliceEnd = sliceSize - done % sliceSize;
            if (step > toSliceEnd) step = toSliceEnd;
            const unsigned size = static_cast<unsigned>(step);
            const bool written = !late[static_cast<size_t>(p)] && mender.IsRebuilt(p, done);
            if (!mender.ReadPiece(p, done, block, size) ||
                (!written && position != done && !file->SetPosition(done)) ||
                (!written && !file->Write(block, size))) {
                PrintWithLastError(report, kTemporaryWriteFailed, destination.c_str(),
                                   file->GetPath());
                stage.Submit(block, 0);
                sound = false;
                break;
            }
            CHECK_INVARIANT(stage.Submit(block, size));
            done += step;
            position = written ? -1 : done;
        }
        if (!sound) break;
        CvkString hex;
        stage.EndPiece(hex);
        if (!lines.CheckDigest(piece, hex.GetText(), mender.GetRecordedMd5(p), first)) {
            if (first) {
                if (scratch != INVALID_HANDLE_VALUE) CloseHandle(scratch);
                return -2;
            }
            sound = false;
        }
    }
    for (int p = 0; p < pieceCount && sound && first; ++p) {
        const MendPiece& piece = pieces[static_cast<size_t>(p)];
        if (piece.missing) {
            report.Print(kPieceMissing, piece.name.c_str());
        } else if (!mender.NeedsMending(p)) {
            report.Print(piece.recorded.empty() ? kPieceUnchecked : kPieceOk, piece.shown.c_str());
        }
    }
    if (scratch != INVALID_HANDLE_VALUE) CloseHandle(scratch);
    mender.CloseFiles();
    if (!sound) {
        return state_.PrintPiecesWrong();
    }
    int repaired = 0;
    for (int p = 0; p < pieceCount; ++p) {
        TemporaryTarget* file = files[static_cast<size_t>(p)];
        if (file == nullptr) continue;
        const char* const destination = destinations[static_cast<size_t>(p)].c_str();
        if (!file->Commit(destination, 1)) {
            PrintWithLastError(report, kSetRenameFailed, destination);
            return 0;
        }
        ++repaired;
        lines.PrintMendedPiece(mender, p, destination, true);
    }
    char repairedText[24];
    GetPieceCountText(repaired, repairedText);
    report.Print(kRepairDone, target, state_.pieceCountText, repairedText, set);
    return 1;
}
