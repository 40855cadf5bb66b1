/*
 * Decides where the rebuilt file goes, refuses a target that must not be written, and turns the
 * finished temporary file into the target. SetPath comes first, because the other steps use the
 * path it stores in the shared JoinState. Prepare then makes the temporary file that the pieces
 * are appended to, and Commit flushes and renames it. Refusals are printed here, and the 0
 * returned with them tells the caller to stop.
 */
#include "app/kerfjoin/JoinTarget.h"

#include "app/FileNamePart.h"
#include "app/LastError.h"
#include "app/PieceChecksumFile.h"
#include "app/RestoreScript.h"
#include "app/kerfjoin/JoinState.h"
#include "app/kerfjoin/PieceFolders.h"
#include "app/kerfjoin/SplitInput.h"
#include "app/kerfjoin/TargetRoom.h"
#include "core/CvkString.h"
#include "core/CvkWinFileIdentity.h"
#include "platform/Platform.h"

namespace {

// Takes the identity of the file at path, opened for no access at all: 1, or
// 0 when there is no such file or the system cannot tell its identity.
int ReadIdentity(const char* path, CvkWinFileIdentity& identity) {
    // Access 0 asks for neither reading nor writing, and all sharing is allowed, so a file that
    // another handle holds open can still be identified. The open follows links, which gives the
    // identity of the file behind the name.
    const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const int known = identity.Read(file);
    CloseHandle(file);
    return known;
}

// Whether the file at path leads nowhere: a link to a name that nothing has.
bool LeadsNowhere(const char* path) {
    const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    // Only these two errors mean that nothing is there. Another one, such as access denied, comes
    // from a name that does lead somewhere. The error is read before any other call can change it.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

void JoinTarget::SetPath() {
    const char* const output = state_.output;
    if (output == nullptr) {
        GetPathBeside(state_.scriptPath, state_.targetName.GetText(), state_.targetPath);
        return;
    }
    CvkString last;
    GetFileNamePart(output, last);
    const DWORD attributes = GetFileAttributesA(output);
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    // A path ending in a separator has an empty last part and is taken as a folder even if none
    // exists yet: "out\" with the target name "a.bin" gives a.bin inside out, while "out" alone is
    // the file itself unless a folder has that name.
    if (!last.IsEmpty() && !folder) {
        state_.targetPath.Set(output);
    } else {
        PieceFolders::GetPathIn(output, state_.targetName.GetText(), state_.targetPath);
    }
}

int JoinTarget::Prepare(int64_t size) {
    const char* const target = state_.GetShownTarget();
    const DWORD attributes = GetFileAttributesA(state_.targetPath.GetText());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        state_.report.Print(kTargetIsFolder, target);
        return 0;
    }
    // This comes before the test of replace, so that even a run told to replace cannot overwrite
    // its own script, pieces or checksum files.
    if (attributes != INVALID_FILE_ATTRIBUTES && !IsNoFileOfTheSplit()) return 0;
    if (attributes != INVALID_FILE_ATTRIBUTES && !state_.replace) {
        // The attributes are those of the link itself, so a link to a missing file counts as
        // existing here although opening it fails.
        const bool dangling = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                              LeadsNowhere(state_.targetPath.GetText());
        state_.report.Print(dangling ? kTargetDangling : kTargetExists, target);
        return 0;
    }
    if (!HasRoom(size)) return 0;
    // Made last, once every refusal above is past, so a refused target leaves no temporary file
    // behind.
    if (!state_.temporary.Create(state_.targetPath.GetText())) {
        PrintWithLastError(state_.report, kNoTemporaryFile, target);
        return 0;
    }
    PrintLeftovers();
    return 1;
}

int JoinTarget::Commit(const char* pieces, const char* size, const char* digest) {
    // A failed flush deletes the file: its path is taken before.
    const CvkString temporaryPath(state_.temporary.GetPath());
    // The data must reach the disk before the rename; otherwise the target's name could stand for
    // a file whose contents were lost in a crash.
    if (!state_.temporary.Flush()) {
        PrintWithLastError(state_.report, kTemporaryWriteFailed, state_.GetShownTarget(),
                           temporaryPath.GetText());
        return 0;
    }
    if (!state_.temporary.Commit(state_.targetPath.GetText(), state_.replace ? 1 : 0)) {
        // The error of the rename is needed twice, for this choice and for its text, so no call
        // that could change it may come between.
        const bool appeared = GetLastError() == ERROR_ALREADY_EXISTS;
        CvkString error;
        FormatLastErrorInEnglish(error);
        state_.report.Print(appeared ? kTargetAppeared : kRenameFailed, state_.GetShownTarget(),
                            pieces, size, digest, error.GetText());
        return 0;
    }
    return 1;
}

int JoinTarget::IsNoFileOfTheSplit() {
    CvkWinFileIdentity target;
    // Without an identity there is nothing to compare, as with a link that leads nowhere.
    if (!ReadIdentity(state_.targetPath.GetText(), target)) return 1;
    if (target.IsSameFileAs(state_.scriptIdentity)) {
        state_.report.Print(kTargetIsScript, state_.GetShownTarget());
        return 0;
    }
    CvkString name, path, checksumPath;
    // Each piece name is tried in every folder, not just where a copy was taken: 10 pieces and 3
    // folders make up to 60 files to compare.
    for (int number = 1; number <= state_.pieceCount; ++number) {
        GetPieceName(state_.targetName.GetText(), number, name);
        for (int folder = 0; folder < state_.folders.GetCount(); ++folder) {
            state_.folders.GetPath(folder, name.GetText(), path);
            GetPieceChecksumPath(path.GetText(), checksumPath);
            CvkWinFileIdentity file;
            if (ReadIdentity(path.GetText(), file) && target.IsSameFileAs(file)) {
                state_.report.Print(kTargetIsPiece, state_.GetShownTarget(), path.GetText());
                return 0;
            }
            if (ReadIdentity(checksumPath.GetText(), file) && target.IsSameFileAs(file)) {
                state_.report.Print(kTargetIsChecksumFile, state_.GetShownTarget(),
                                    checksumPath.GetText());
                return 0;
            }
        }
    }
    return 1;
}

int JoinTarget::HasRoom(int64_t size) {
    CvkString folder;
    GetFolderPart(state_.targetPath.GetText(), folder);
    TargetRoom room;
    room.Read(folder.GetText());
    const JoinText refusal = room.RefusalOf(size);
    // kJoinTextCount is no text but the sign that nothing speaks against the size.
    if (refusal == kJoinTextCount) return 1;
    char needed[24], limit[24];
    FormatByteCount(size, needed);
    FormatByteCount(refusal == kTargetTooLarge ? room.GetMaxFileSize() : room.GetFreeBytes(),
                    limit);
    if (refusal == kTargetTooLarge) {
        state_.report.Print(kTargetTooLarge, state_.GetShownTarget(), needed, room.GetFileSystem(),
                            limit);
    } else {
        state_.report.Print(kTargetNoRoom, state_.GetShownTarget(), needed, limit);
    }
    return 0;
}

void JoinTarget::PrintLeftovers() {
    // The temporary file's number tells how many names below it were taken: number 1 means no
    // leftovers, number 4 means three, numbered 1 to 3.
    const int found = state_.temporary.GetNumber() - 1;
    if (found < 1) return;
    const char* const targetPath = state_.targetPath.GetText();
    CvkString first;
    TemporaryTarget::GetNumberedPath(targetPath, 1, first);
    if (found == 1) {
        state_.report.Print(kOneLeftover, state_.GetShownTarget(), first.GetText());
        return;
    }
    CvkString last;
    TemporaryTarget::GetNumberedPath(targetPath, found, last);
    state_.report.Print(kManyLeftovers, state_.GetShownTarget(), found, first.GetText(),
                        last.GetText());
}
