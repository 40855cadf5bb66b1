/*
 * Builds the joined target from what SplitMender serves instead of from the piece files directly.
 * Rebuild first places the rebuilt slices past the target's end in the temporary target; then the
 * pieces go in from offset 0, in order, and through a DigestStage that yields a digest per piece
 * and one for the whole. Only when these agree are the extra slices cut off and the file committed
 * under its real name. A first pass stays silent about damage it cannot mend or a piece that does
 * not check, and hands the run back with -2.
 */
#include "app/kerfjoin/MendedJoin.h"

#include <string.h>

#include "app/Invariant.h"
#include "app/kerfjoin/JoinState.h"
#include "app/kerfjoin/JoinTarget.h"
#include "app/kerfjoin/MendReport.h"
#include "app/kerfjoin/SplitInput.h"
#include "app/kerfjoin/SplitMender.h"
#include "core/CvkString.h"
#include "digest/DigestStage.h"
#include "platform/Platform.h"

int MendedJoin::Write(SplitMender& mender, const char* set, bool first) {
    const char* const target = state_.targetName.GetText();
    TemporaryTarget& temporary = state_.temporary;
    MendReport lines(state_);
    // A temporary target may be open from an earlier pass; it is used again, and the CutBackTo(0)
    // below drops what that pass wrote.
    if (!temporary.IsOpen() && !temporary.Create(state_.targetPath.GetText())) {
        PrintWithLastError(state_.report, kNoTemporaryFile, state_.GetShownTarget());
        return 0;
    }
    // The joined length is also the offset from which Rebuild stores slices: pieces of 100, 100
    // and 40 bytes give 240, so the pieces fill bytes 0 to 239 and nothing rebuilt is overwritten
    // while they are written.
    int64_t total = 0;
    for (int p = 0; p < state_.pieceCount; ++p) total += mender.GetPieceLength(p);
    const HANDLE scratch = temporary.OpenForRebuild();
    if (scratch == INVALID_HANDLE_VALUE || !temporary.CutBackTo(0) ||
        !mender.Rebuild(scratch, total)) {
        // Damage the pieces' lines have not told yet: the join runs as
        // without a set, and says it all.
        if (first && mender.GetDamageRounds() > 0 && mender.GetFailure() != kMendPossible) {
            CloseHandle(scratch);
            return temporary.CutBackTo(0) ? -2 : 0;
        }
        // Any failure other than kMendPossible means the set falls short; otherwise the temporary
        // file itself could not be opened, cut or written.
        if (mender.GetFailure() != kMendPossible) {
            lines.PrintFailure(mender, set);
        } else {
            state_.PrintTemporaryWriteFailed();
        }
        if (scratch != INVALID_HANDLE_VALUE) CloseHandle(scratch);
        return 0;
    }
    state_.NoteDamageFound(mender);
    DigestStage stage(DigestStage::ChooseThreads());
    int mended = 0;
    bool sound = true;
    for (int p = 0; p < state_.pieceCount && sound; ++p) {
        const int64_t length = mender.GetPieceLength(p);
        for (int64_t done = 0; done < length && sound;) {
            unsigned char* block = stage.GetBlock();
            const int64_t left = length - done;
            // The comparison is made in 64 bits and only the smaller value is narrowed, so a piece
            // longer than 4 GiB is not cut short.
            const unsigned step = left < DigestStage::kBlockSize
                                      ? static_cast<unsigned>(left)
                                      : static_cast<unsigned>(DigestStage::kBlockSize);
            if (!mender.ReadPiece(p, done, block, step) || !temporary.Write(block, step)) {
                state_.PrintTemporaryWriteFailed();
                // The block taken from the stage goes back even when it holds nothing to hash.
                stage.Submit(block, 0);
                sound = false;
                break;
            }
            CHECK_INVARIANT(stage.Submit(block, step));
            done += step;
        }
        if (!sound) break;
        CvkString digest;
        stage.EndPiece(digest);
        const MendPiece& piece = state_.pieces[static_cast<size_t>(p)];
        if (!lines.CheckDigest(piece, digest.GetText(), mender.GetRecordedMd5(p), first)) {
            if (first) {
                CloseHandle(scratch);
                CvkString abandoned;
                stage.EndRun(abandoned);
                return temporary.CutBackTo(0) ? -2 : 0;
            }
            sound = false;
            break;
        }
        if (mender.NeedsMending(p)) ++mended;
        // After a join pass, which printed every piece's line, a line for
        // each mended piece; in the first pass, every piece's line once
        // the pass is through, since a damaged piece found on the way
        // hands the run back to the join.
        if (!first) lines.PrintOutcome(mender, p, false);
    }
    for (int p = 0; p < state_.pieceCount && sound && first; ++p) {
        lines.PrintOutcome(mender, p, true);
    }
    CloseHandle(scratch);
    CvkString wholeDigest;
    stage.EndRun(wholeDigest);
    if (!sound) {
        return state_.PrintPiecesWrong();
    }
    // The digests cover only the bytes sent through the stage, so they would not notice rebuilt
    // slices left at the end; this cut is what gives the target its exact length.
    if (!temporary.CutBackTo(total)) {
        state_.PrintTemporaryWriteFailed();
        return 0;
    }
    const char* const digest = wholeDigest.GetText();
    char size[24];
    FormatByteCount(total, size);
    // A piece with neither checksum file nor set record passes CheckDigest, so this comparison is
    // the one that covers it.
    if (strcmp(digest, state_.wholeExpected.GetText()) != 0) {
        state_.report.Print(kWholeDigestDiffers, target, state_.pieceCountText, size, digest,
                            state_.wholeExpected.GetText(), "", "", state_.WrittenText());
        return 0;
    }
    if (!JoinTarget(state_).Commit(state_.pieceCountText, size, digest)) return 0;
    char mendedText[24];
    GetPieceCountText(mended, mendedText);
    state_.report.Print(kJoinMended, target, state_.pieceCountText, size, digest, mendedText, set,
                        state_.targetPath.GetText());
    return 1;
}
