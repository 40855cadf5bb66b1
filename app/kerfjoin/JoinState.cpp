/*
 * Holds what the stages of a join run share and answers the questions they have in common: how to
 * name the target, which open file must not be read, how to end a run with bad pieces. The counts
 * missing and failed feed the last line, so they must be final before it is printed.
 */
#include "app/kerfjoin/JoinState.h"

#include <string.h>

#include "app/kerfjoin/SplitInput.h"
#include "core/CvkWinReadableFile.h"

// The members are initialised in declaration order, so streaming must stay declared before report,
// which picks its stream by it.
JoinState::JoinState(const char* scriptPath, bool checkOnly, bool repair, bool replace,
                     const PieceFolders& folders, const char* output)
    : scriptPath(scriptPath),
      checkOnly(checkOnly),
      repair(repair),
      replace(replace),
      folders(folders),
      output(output),
      streaming(output != nullptr && strcmp(output, "-") == 0),
      report(streaming ? stderr : stdout) {}

const char* JoinState::GetShownTarget() const {
    return output != nullptr ? targetPath.GetText() : targetName.GetText();
}

const char* JoinState::WrittenText() const {
    return checkOnly && !repair ? "" : GetJoinText(kNothingWritten);
}

JoinText JoinState::RefusalOf(const CvkWinReadableFile& file) const {
    if (!file.IsDiskFile()) return kIsNotRegularFile;
    CvkWinFileIdentity identity;
    file.GetIdentity(identity);
    if (identity.IsSameFileAs(scriptIdentity)) return kIsScript;
    // Read now: the temporary target's size and time change as it grows.
    CvkWinFileIdentity writing;
    // Before the temporary target exists there is no identity to compare, and this test is passed
    // over.
    if (temporary.GetIdentity(writing) && identity.IsSameFileAs(writing)) {
        return kIsTemporaryFile;
    }
    return kJoinTextCount;
}

void JoinState::PrintTemporaryWriteFailed() {
    PrintWithLastError(report, kTemporaryWriteFailed, GetShownTarget(), temporary.GetPath());
}

int JoinState::PrintPiecesWrong() {
    report.Print(kPiecesWrong, targetName.GetText(), pieceCountText, missing, failed,
                 WrittenText());
    return 0;
}

void JoinState::NoteDamageFound(const SplitMender& mender) {
    if (mender.GetDamageRounds() == 0) return;
    for (int p = 0; p < pieceCount; ++p) {
        MendPiece& piece = pieces[static_cast<size_t>(p)];
        // Pieces already counted are skipped, so no piece counts twice, even if this runs again.
        if (piece.missing || piece.failed || mender.GetPieceLostSlices(p) == 0) continue;
        piece.failed = true;
        ++failed;
    }
}
