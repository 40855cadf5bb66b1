#include "app/kerfjoin/JoinSplit.h"

#include <string.h>

#include <string>
#include <vector>

#include "app/FileNamePart.h"
#include "app/RestoreScript.h"
#include "app/kerfjoin/JoinProgress.h"
#include "app/kerfjoin/JoinState.h"
#include "app/kerfjoin/JoinTarget.h"
#include "app/kerfjoin/MendReport.h"
#include "app/kerfjoin/MendedJoin.h"
#include "app/kerfjoin/MendedStream.h"
#include "app/kerfjoin/PieceRepair.h"
#include "app/kerfjoin/PieceSearch.h"
#include "app/kerfjoin/PieceStream.h"
#include "app/kerfjoin/RecoveryLookup.h"
#include "app/kerfjoin/SplitInput.h"
#include "app/kerfjoin/SplitMender.h"
#include "app/kerfjoin/StalePieces.h"
#include "core/CvkString.h"
#include "platform/Platform.h"

namespace {

// One join run and its actions at the run's points: run start, each piece,
// run end, each a stage of its own (the search of the pieces, the target,
// the stream, the mending join, the repair, the mended stream) over the
// run's shared state. Every object of the run is a member, so leaving
// JoinSplit on any path releases it all: the search's digest stage stops,
// then the temporary target, not committed, is deleted. Each action prints
// its own lines.
struct JoinRun {
    JoinRun(const JoinRequest& request, const JoinTuning& tuning)
        : tuning(tuning),
          state(request.scriptPath, (request.options & (kJoinCheckOnly | kJoinRepair)) != 0,
                (request.options & kJoinRepair) != 0, (request.options & kJoinReplace) != 0,
                *request.folders, request.output),
          search(state),
          target(state) {}

    // Run start: the script is read, and unless checking only, a target that
    // exists is refused, unless it is a file that may be replaced, before any
    // piece is read, and the temporary target made beside it (JoinTarget).
    // 1 when the join may go on; 0 after printing why not.
    int Start() {
        if (!ReadScript() || !search.CheckFolders()) return 0;
        const int64_t splitBytes = search.MeasurePieces();
        if (state.streaming) {
            // A console would take the bytes for text and change them.
            if (JoinProgress::StandardOutputIsConsole()) {
                state.report.Print(kStreamOntoConsole, state.targetName.GetText());
                return 0;
            }
            state.takenFolders.assign(static_cast<size_t>(state.pieceCount) + 1, 0);
            return 1;
        }
        target.SetPath();
        if (state.checkOnly) return 1;
        return target.Prepare(splitBytes);
    }

    // Reads the restore script into its whole digest, the target's name and
    // the pieces' count, and keeps its identity. 1 when it is one kerfcut
    // writes; 0 after printing why not.
    int ReadScript() {
        if (!ReadSplitScript(state.report, state.scriptPath, &state.scriptIdentity,
                             state.wholeExpected, state.targetName, state.pieceCount)) {
            return 0;
        }
        GetPieceCountText(state.pieceCount, state.pieceCountText);
        state.pieces.assign(static_cast<size_t>(state.pieceCount), MendPiece());
        return 1;
    }

    // Run end: the summary line, and unless checking only, the temporary
    // target renamed to the target once every piece and the whole file
    // matched; a split with a piece missing or wrong is mended when a set
    // for it is found. 1 when they did and the target, unless checking
    // only, was written.
    int End() {
        CvkString wholeDigest;
        search.EndRun(wholeDigest);
        const char* const name = state.targetName.GetText();
        const char* const digest = wholeDigest.GetText();
        const char* const nothingWritten = state.WrittenText();
        const char* const pieces = state.pieceCountText;
        const bool wholeDiffers = strcmp(digest, state.wholeExpected.GetText()) != 0;
        if (state.missing != 0 || state.failed != 0 || wholeDiffers) {
            const int mended = Mend();
            if (mended >= 0) return mended;
        }
        if (state.missing != 0 || state.failed != 0) {
            return state.PrintPiecesWrong();
        }
        char size[24];
        FormatByteCount(search.GetTotalBytes(), size);
        if (wholeDiffers) {
            // A script cut at the end of a line lists fewer pieces than there
            // are: say so when the next piece lies beside it (asked by name
            // only, never opened).
            CvkString next, nextPath;
            GetPieceName(name, state.pieceCount + 1, next);
            GetPathBeside(state.scriptPath, next.GetText(), nextPath);
            const bool more = GetFileAttributesA(nextPath.GetText()) != INVALID_FILE_ATTRIBUTES;
            state.report.Print(kWholeDigestDiffers, name, pieces, size, digest,
                               state.wholeExpected.GetText(),
                               more ? GetJoinText(kUnlistedPiece) : "", more ? next.GetText() : "",
                               nothingWritten);
            return 0;
        }
        if (state.streaming) {
            if (!PieceStream(state).Send()) return 0;
            state.report.Print(kJoinStreamed, name, pieces, size, digest);
            return 1;
        }
        if (!state.checkOnly && !target.Commit(pieces, size, digest)) return 0;
        state.report.Print(state.checkOnly ? kJoinChecked : kJoinWritten, name, pieces, size,
                           digest, state.targetPath.GetText());
        if (state.checkOnly && !state.repair) PrintSetHealth();
        return 1;
    }

    // Finds the recovery set of the split in the folders searched, into
    // lookup. 1 when one is found.
    int FindSet(RecoveryLookup& lookup) const {
        std::vector<std::string> names;
        for (const MendPiece& piece : state.pieces) names.push_back(piece.name);
        return lookup.Find(state.folders, names);
    }

    // Gives mender the memory budget of the run's tuning, if it sets one.
    void Tune(SplitMender& mender) const {
        if (tuning.mendMemoryBytes != 0) mender.SetMemoryBudget(tuning.mendMemoryBytes);
    }

    // Mends the split with its recovery set, when one is found for it:
    // every piece that is missing, failed or is not what the set records is
    // rebuilt, and the target written from the pieces as mended, checked
    // again piece by piece and whole (MendedJoin, MendedStream); with
    // --repair the pieces are put back in place (PieceRepair); with --check,
    // says whether the set can mend the split. -1 when no set for the split
    // is found (nothing printed); otherwise 1 when the target was written,
    // 0 after the line that says why not.
    int Mend() {
        RecoveryLookup lookup;
        if (!FindSet(lookup)) return -1;
        SplitMender mender(lookup, state.folders, state.pieces);
        Tune(mender);
        const char* const set = lookup.GetSetName();
        if (!mender.Plan()) {
            MendReport(state).PrintFailure(mender, set);
            return 0;
        }
        if (state.repair) return PieceRepair(state).Run(mender, set);
        if (state.streaming) return MendedStream(state).Send(mender, set);
        if (state.checkOnly) {
            state.report.Print(kCheckMendable, state.targetName.GetText(), state.pieceCountText,
                               state.missing, state.failed, mender.GetLostSlices(),
                               mender.GetSoundRecoverySlices(), set);
            return 0;
        }
        return MendedJoin(state).Write(mender, set);
    }

    // The fast order for a split with a piece that no folder holds, which
    // the join would fail: the set is found first, the present pieces
    // taken as intact (but for one whose length is not the set's record,
    // which is checked slice by slice), the lost slices rebuilt, and then
    // the one join pass writes the target and checks every piece, mended or
    // not, against its checksum file and the set's MD5. -1 when this does
    // not apply (no piece lost, no set, damage the set cannot mend by this
    // plan, a checksum file that is not plain, checking only), and nothing
    // was printed; -2 when the pass found a present piece damaged (nothing
    // printed but the lines of the pieces before it), for the join to run as
    // usual; otherwise JoinSplit's result.
    int MendFirst() {
        if ((state.checkOnly && !state.repair) || state.streaming || state.pieceCount == 0) {
            return -1;
        }
        if (!search.FindUnread()) return -1;
        RecoveryLookup lookup;
        if (!FindSet(lookup)) return -1;
        SplitMender mender(lookup, state.folders, state.pieces);
        Tune(mender);
        if (!mender.Plan()) return -1;
        for (const MendPiece& piece : state.pieces) state.missing += piece.missing ? 1 : 0;
        const int result = state.repair
                               ? PieceRepair(state).Run(mender, lookup.GetSetName(), true)
                               : MendedJoin(state).Write(mender, lookup.GetSetName(), true);
        if (result == -2) state.missing = state.failed = 0;
        return result;
    }

    // After a check of an intact split: how much of its recovery set, if it
    // has one, is intact, so that a damaged volume is replaced before it is
    // needed.
    void PrintSetHealth() {
        RecoveryLookup lookup;
        if (!FindSet(lookup)) return;
        SplitMender mender(lookup, state.folders, state.pieces);
        if (!mender.Plan()) return;
        const uint32_t sound = mender.CheckAllRecoverySlices(lookup);
        const uint32_t perPiece = mender.GetMostSlicesOfAPiece();
        const int canMend = perPiece == 0 ? 0 : static_cast<int>(sound / perPiece);
        char canMendText[24];
        GetPieceCountText(canMend, canMendText);
        state.report.Print(kSetHealth, lookup.GetIntactVolumeCount(), lookup.GetVolumeCount(),
                           canMendText, sound, lookup.GetSetName());
    }

    const JoinTuning tuning;
    // Declared before the stages, so released after them: the search's
    // digest stage stops before the state's temporary target is deleted.
    JoinState state;
    PieceSearch search;
    JoinTarget target;
};

}  // namespace

int JoinSplit(const JoinRequest& request, const JoinTuning& tuning) {
    JoinRun run(request, tuning);
    if (!run.Start()) return 0;
    PrintStalePieces(run.state.report, request.scriptPath, run.state.targetName.GetText(),
                     run.state.pieceCount);
    const int mended = run.MendFirst();
    if (mended >= 0) return mended;
    run.state.pieces.assign(static_cast<size_t>(run.state.pieceCount), MendPiece());
    for (int number = 1; number <= run.state.pieceCount; ++number) {
        if (!run.search.JoinPiece(number)) return 0;
    }
    return run.End();
}
