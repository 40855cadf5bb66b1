/*
 * Puts the results of a mending run into lines of the report: why it failed, whether a rebuilt
 * piece has the right digest, and how each piece was restored. The figures come from the
 * SplitMender, the names and recorded digests from the pieces in the shared JoinState. Both are
 * indexed by the same piece number, counted from 0.
 */
#include "app/kerfjoin/MendReport.h"

#include "app/kerfjoin/JoinState.h"
#include "app/kerfjoin/SplitMender.h"

// The pointer returned belongs to the piece's own string and holds only while that string is
// unchanged.
const char* MendReport::ShownName(const MendPiece& piece) {
    return piece.shown.empty() ? piece.name.c_str() : piece.shown.c_str();
}

void MendReport::PrintFailure(const SplitMender& mender, const char* set) {
    const char* const target = state_.targetName.GetText();
    const uint32_t lost = mender.GetLostSlices();
    const uint32_t sound = mender.GetSoundRecoverySlices();
    switch (mender.GetFailure()) {
    case kMendTooFewSlices:
        // With 7 slices lost and 5 sound recovery slices, the line asks for 2 more. The difference
        // is unsigned, so this case relies on lost being the larger.
        state_.report.Print(kMendTooFew, target, state_.pieceCountText, state_.missing,
                            state_.failed, lost, sound, set, lost - sound, state_.WrittenText());
        return;
    case kMendSingular:
        state_.report.Print(kMendNoSolution, target, state_.pieceCountText, state_.missing,
                            state_.failed, lost, sound, set, state_.WrittenText());
        return;
    default:
        break;
    }
    // The remaining failures share one line and differ only in the reason put into it; a failure
    // not named below is given as a failed read.
    JoinText why = kMendWhyReadFailed;
    if (mender.GetFailure() == kMendNotInSet) why = kMendWhyNotInSet;
    if (mender.GetFailure() == kMendTooManyLost) why = kMendWhyTooMany;
    if (mender.GetFailure() == kMendUnusableSet) why = kMendWhyUnusable;
    if (mender.GetFailure() == kMendNoMemory) why = kMendWhyNoMemory;
    state_.report.Print(kMendRefused, target, state_.pieceCountText, state_.missing, state_.failed,
                        set, GetJoinText(why), state_.WrittenText());
}

int MendReport::CheckDigest(const MendPiece& piece, const char* digest,
                            const std::string& setRecord, bool quiet) {
    // An empty record has nothing to say and counts as agreeing, so a piece with neither record
    // passes. The comparison is exact, so the digests must be written in the same letter case.
    const bool checksumAgrees = piece.recorded.empty() || piece.recorded == digest;
    const bool setAgrees = setRecord.empty() || setRecord == digest;
    if (quiet) return checksumAgrees && setAgrees ? 1 : 0;
    if (!checksumAgrees) {
        state_.report.Print(kMendedPieceDiffers, ShownName(piece), digest,
                            GetJoinText(kTheChecksumFile), piece.recorded.c_str());
        return 0;
    }
    // Reached only when the checksum file agrees, so a digest that differs from both records gives
    // one line, not two.
    if (!setAgrees) {
        state_.report.Print(kMendedPieceDiffers, ShownName(piece), digest, GetJoinText(kTheSet),
                            setRecord.c_str());
        return 0;
    }
    return 1;
}

void MendReport::PrintOutcome(const SplitMender& mender, int p, bool all) {
    const MendPiece& piece = state_.pieces[static_cast<size_t>(p)];
    // A piece that needs no mending gets a line only when all is set.
    if (!mender.NeedsMending(p)) {
        if (all) {
            state_.report.Print(piece.recorded.empty() ? kPieceUnchecked : kPieceOk,
                                ShownName(piece));
        }
        return;
    }
    PrintMendedPiece(mender, p, ShownName(piece), false);
}

void MendReport::PrintMendedPiece(const SplitMender& mender, int p, const char* name,
                                  bool written) {
    const MendPiece& piece = state_.pieces[static_cast<size_t>(p)];
    const char* const stateText = GetJoinText(piece.missing ? kStateMissing : kStateFailed);
    const uint32_t lost = mender.GetPieceLostSlices(p);
    // Three cases: slices lost, so some were computed; none lost but some copied, so existing data
    // was enough; neither, so only the piece's size is reported. A piece of 20 slices with 3 lost
    // is shown as mended, 3 of 20, even if others were copied.
    if (lost == 0 && mender.GetPieceCopiedSlices(p) > 0) {
        state_.report.Print(written ? kPieceFromCopiesWritten : kPieceFromCopies, name, stateText,
                            mender.GetPieceCopiedSlices(p), mender.GetPieceSlices(p));
    } else if (lost == 0) {
        char size[24];
        FormatByteCount(mender.GetPieceLength(p), size);
        state_.report.Print(written ? kPieceTrimmedWritten : kPieceTrimmed, name, stateText, size);
    } else {
        state_.report.Print(written ? kPieceMendedWritten : kPieceMended, name, stateText, lost,
                            mender.GetPieceSlices(p));
    }
}
