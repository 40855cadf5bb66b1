/*
 * Tries the copies of each split piece folder by folder and sends the bytes of a copy it reads to
 * the digest stage and, while it is open, to the temporary target. JoinPiece leads: ReadCopy reads
 * one copy and ends in CheckPieceDigest, whose verdict decides whether the copy is kept, taken
 * back or read again later. The copy in hand lives in members (its path, shown name and two MD5
 * texts), which the next ReadCopy overwrites. Pieces go through in ascending order, since one
 * target and one whole digest run across them. FindUnread is a separate way through that reads no
 * piece data.
 */
#include "app/kerfjoin/PieceSearch.h"

#include <string.h>

#include "app/FileNamePart.h"
#include "app/Invariant.h"
#include "app/LastError.h"
#include "app/PieceChecksumFile.h"
#include "app/RestoreScript.h"
#include "app/kerfjoin/JoinState.h"
#include "app/kerfjoin/PieceFolders.h"
#include "app/kerfjoin/PieceReader.h"
#include "app/kerfjoin/SmallFile.h"
#include "app/kerfjoin/SplitInput.h"
#include "core/CvkWinReadableFile.h"
#include "platform/Platform.h"

namespace {

// Reads the checksum file open in file: the MD5 it records into digest, and
// the last component of the path it records into name. kJoinTextCount when
// it is one; else kChecksumFileTooLarge, kChecksumFileUnreadable (the last
// error tells why) or kChecksumFileMalformed.
JoinText ReadChecksumRecord(CvkWinReadableFile& file, CvkString& text, CvkString& digest,
                            CvkString& name) {
    int length = 0;
    // The limit is held in KiB, and the shift makes it bytes: a limit of 4 would allow 4096.
    if (!LoadSmallFile(file, kMaxChecksumFileKiB << 10, text, length)) {
        return GetLastError() == ERROR_FILE_TOO_LARGE ? kChecksumFileTooLarge
                                                      : kChecksumFileUnreadable;
    }
    CvkString path;
    if (!ReadPieceChecksumFile(text.GetText(), length, digest, path)) return kChecksumFileMalformed;
    GetFileNamePart(path.GetText(), name);
    return kJoinTextCount;
}

}  // namespace

PieceSearch::PieceSearch(JoinState& state)
    : state_(state),
      digests_(DigestStage::ChooseThreads()),
      progress_(state.report, JoinProgress::Choose(!state.streaming)),
      totalBytes_(0) {}

PieceSearch::~PieceSearch() { progress_.Finish(); }

int PieceSearch::CheckFolders() {
    const PieceFolders& folders = state_.folders;
    // Folder 0 is left out here; ReadCopy reports it as a failed open when its path is not found.
    for (int folder = 1; folder < folders.GetCount(); ++folder) {
        const char* const path = folders.GetFolder(folder);
        const DWORD attributes = GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            continue;
        }
        CvkString reason(GetJoinText(kIsNotFolder));
        if (attributes == INVALID_FILE_ATTRIBUTES) FormatLastErrorInEnglish(reason);
        state_.report.Print(kPiecesFolderUnusable, state_.targetName.GetText(), path,
                            reason.GetText(), state_.WrittenText());
        return 0;
    }
    return 1;
}

int64_t PieceSearch::MeasurePieces() {
    int64_t size = 0;
    CvkString name, path;
    for (int number = 1; number <= state_.pieceCount; ++number) {
        GetPieceName(state_.targetName.GetText(), number, name);
        for (int folder = 0; folder < state_.folders.GetCount(); ++folder) {
            state_.folders.GetPath(folder, name.GetText(), path);
            CvkWinReadableFile piece;
            // A copy that cannot be opened is passed over without a line here, as ReadCopy prints
            // one when it meets the same failure.
            if (!piece.Open(path.GetText())) continue;
            if (piece.GetSize() > 0) size += piece.GetSize();
            break;
        }
    }
    progress_.SetTotal(size);
    return size;
}

int PieceSearch::JoinPiece(int number) {
    GetPieceName(state_.targetName.GetText(), number, pieceName_);
    // Pieces are numbered from 1 and the vector from 0, so piece 3 is at index 2.
    MendPiece& record = state_.pieces[static_cast<size_t>(number - 1)];
    record.name = pieceName_.GetText();
    const int last = state_.folders.GetCount() - 1;
    const int64_t pieceStart = totalBytes_;
    // Only with a second folder can a rejected copy be followed by another, so only then is the
    // whole digest's state kept. One keep serves every ForgetCopy of this piece.
    if (last > 0) digests_.KeepWholeDigest();
    int unchecked = -1;  // the folder of the first copy without a checksum file
    bool found = false;
    for (int folder = 0; folder <= last; ++folder) {
        const PieceResult result = ReadCopy(folder, true);
        if (result == kTargetFailed || result == kRefused) return 0;
        if (result == kAbsent) continue;
        // The first copy found fills the record and a matching one found later replaces it; other
        // later copies only add their path to the list.
        if (result == kMatched || !found) {
            RecordCopy(record);
        } else {
            record.copies.push_back(piecePath_.GetText());
        }
        if (result == kMatched) {
            NoteTaken(number, folder);
            return 1;
        }
        found = true;
        if (result == kUnchecked) {
            if (unchecked < 0) unchecked = folder;
            // With unchecked copies in folders 0 and 2 of three, folder 0 prints kCopyPassedOver
            // and folder 2 kCopyNotTaken, and then folder 0 is read. When the last folder holds
            // the only unchecked copy, nothing is printed here, because the read below prints its
            // line.
            if (folder < last) {
                state_.report.Print(kCopyPassedOver, shownName_.GetText());
            } else if (unchecked != folder) {
                state_.report.Print(kCopyNotTaken, shownName_.GetText());
            }
        } else if (last > 0 && !ForgetCopy(pieceStart)) {
            return 0;
        }
    }
    PieceResult result = found ? kFailed : kMissing;
    // No copy matched, since a match returns from the loop. The target and digests stand at
    // pieceStart again: failed copies were taken back, and unchecked ones were never read.
    if (unchecked >= 0) {
        result = ReadCopy(unchecked, false);
        if (result == kTargetFailed || result == kRefused) return 0;
        // The second look can differ from the first: a checksum file that has appeared meanwhile
        // can give kMatched, and a copy that has gone gives kAbsent, which counts as missing.
        if (result == kUnchecked || result == kMatched) NoteTaken(number, unchecked);
        if (result == kAbsent) result = kMissing;
        if (result != kMissing) RecordCopy(record);
    }
    record.missing = result == kMissing;
    record.failed = result == kFailed;
    if (result == kMissing) {
        state_.report.Print(kPieceMissing, pieceName_.GetText());
        ++state_.missing;
    }
    if (result == kFailed) ++state_.failed;
    if (result == kMissing || result == kFailed) state_.temporary.Discard();
    // 1 means only that the run can go on; whether the piece was good is told by the record and by
    // the missing and failed counts.
    return 1;
}

int PieceSearch::FindUnread() {
    bool lost = false;
    for (int number = 1; number <= state_.pieceCount; ++number) {
        MendPiece& piece = state_.pieces[static_cast<size_t>(number - 1)];
        GetPieceName(state_.targetName.GetText(), number, pieceName_);
        piece.name = pieceName_.GetText();
        // The search stops at the first folder that has the name, because piece.path is then no
        // longer empty.
        for (int folder = 0; folder < state_.folders.GetCount() && piece.path.empty(); ++folder) {
            state_.folders.GetPath(folder, pieceName_.GetText(), piecePath_);
            const DWORD attributes = GetFileAttributesA(piecePath_.GetText());
            if (attributes == INVALID_FILE_ATTRIBUTES) continue;
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
            state_.folders.GetShownName(folder, pieceName_.GetText(), shownName_);
            piece.path = piecePath_.GetText();
            piece.shown = shownName_.GetText();
            if (!ReadRecordedDigest(piece)) return 0;
            piece.trusted = true;
        }
        if (piece.path.empty()) {
            piece.missing = true;
            piece.shown = piece.name;
            lost = true;
        }
    }
    return lost ? 1 : 0;
}

// Must run before the next ReadCopy, which empties both MD5 texts. The digest is empty for a copy
// that could not be opened or read to its end.
void PieceSearch::RecordCopy(MendPiece& record) const {
    record.path = piecePath_.GetText();
    record.shown = shownName_.GetText();
    record.digest = copyDigest_.GetText();
    record.recorded = copyRecorded_.GetText();
}

void PieceSearch::NoteTaken(int number, int folder) {
    if (!state_.streaming) return;
    // Indexed by the piece number itself, unlike pieces, so takenFolders needs at least pieceCount
    // + 1 entries.
    state_.takenFolders[static_cast<size_t>(number)] = folder;
    state_.takenBlocks.KeepCopy(number);
}

// Digests, byte count and target must go back together, or the next copy would be appended after
// the rejected bytes. With pieces of 1000 bytes, a bad copy of the third leaves totalBytes_ at
// 3000, and this sets it back to 2000. It relies on the KeepWholeDigest that JoinPiece calls
// before the piece's first copy.
int PieceSearch::ForgetCopy(int64_t pieceStart) {
    digests_.ForgetSinceKept();
    totalBytes_ = pieceStart;
    if (state_.temporary.IsOpen() && !state_.temporary.CutBackTo(pieceStart)) {
        state_.PrintTemporaryWriteFailed();
        return 0;
    }
    return 1;
}

bool PieceSearch::HasChecksumFile() const {
    CvkString checksumPath;
    GetPieceChecksumPath(piecePath_.GetText(), checksumPath);
    if (GetFileAttributesA(checksumPath.GetText()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    // Any other error, such as denied access, counts as a checksum file being there. The copy is
    // then read and CheckPieceDigest reports the error, instead of the copy passing as unchecked.
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

PieceSearch::PieceResult PieceSearch::ReadCopy(int folder, bool passUnchecked) {
    state_.folders.GetPath(folder, pieceName_.GetText(), piecePath_);
    state_.folders.GetShownName(folder, pieceName_.GetText(), shownName_);
    // Emptied before the first return, so that a copy that fails early is not recorded with the
    // MD5s of the one before.
    copyDigest_.Empty();
    copyRecorded_.Empty();
    const char* const name = shownName_.GetText();
    TemporaryTarget& temporary = state_.temporary;
    CvkWinReadableFile piece;
    if (!piece.Open(piecePath_.GetText())) {
        const DWORD error = GetLastError();
        // A path not found in a later folder, as when it vanished after CheckFolders, only means
        // that no copy is there. In folder 0 it is a failure with its own line.
        if (error == ERROR_FILE_NOT_FOUND || (folder > 0 && error == ERROR_PATH_NOT_FOUND)) {
            return kAbsent;
        }
        PrintWithLastError(state_.report, kPieceCannotOpen, name);
        return kFailed;
    }
    // kJoinTextCount stands for no refusal, as it stands for no fault in ReadChecksumRecord.
    const JoinText refusal = state_.RefusalOf(piece);
    if (refusal != kJoinTextCount) {
        state_.report.Print(kPieceRefused, name, GetJoinText(refusal), state_.WrittenText());
        return kRefused;
    }
    // Returns before any block is read, so JoinPiece has nothing to take back for such a copy.
    if (passUnchecked && !HasChecksumFile()) return kUnchecked;
    progress_.StartPiece(name, piece.GetSize(), totalBytes_);
    if (state_.streaming) state_.takenBlocks.StartCopy();
    PieceReader reader(piece);
    int64_t pieceBytes = 0;
    for (;;) {
        // Each block obtained here goes back through Submit on every way out of the loop, with
        // size 0 when it holds nothing to digest.
        unsigned char* block = digests_.GetBlock();
        const int got = reader.Read(block, DigestStage::kBlockSize);
        if (got < 0) {
            PrintWithLastError(state_.report, kPieceCannotRead, name);
            digests_.Submit(block, 0);
            CvkString abandoned;
            // Closes the broken piece in the stage, so that the next copy's digest does not start
            // with this one's bytes; the result is dropped.
            digests_.EndPiece(abandoned);
            return kFailed;
        }
        if (got == 0) {
            digests_.Submit(block, 0);
            // The piece's bytes all taken, or the line that says they
            // could not be comes before the piece's own.
            if (temporary.IsOpen() && !temporary.HandOver()) {
                state_.PrintTemporaryWriteFailed();
                return kTargetFailed;
            }
            break;
        }
        // The target and takenBlocks use the block before Submit, which hands it over to the
        // digest stage.
        if (temporary.IsOpen() && !temporary.Write(block, static_cast<unsigned>(got))) {
            state_.PrintTemporaryWriteFailed();
            digests_.Submit(block, 0);
            return kTargetFailed;
        }
        if (state_.streaming) state_.takenBlocks.Add(block, static_cast<unsigned>(got));
        // The stage's own block, read into up to its size: a refusal is a
        // fault of this loop, not of the piece.
        CHECK_INVARIANT(digests_.Submit(block, static_cast<unsigned>(got)));
        // totalBytes_ runs on across the pieces, while pieceBytes starts at 0 for each copy and
        // drives its progress.
        totalBytes_ += got;
        pieceBytes += got;
        progress_.Advance(pieceBytes);
    }
    digests_.EndPiece(copyDigest_);
    return CheckPieceDigest(copyDigest_.GetText());
}

PieceSearch::PieceResult PieceSearch::CheckPieceDigest(const char* digestText) {
    const char* const name = shownName_.GetText();
    CvkString checksumPath;
    GetPieceChecksumPath(piecePath_.GetText(), checksumPath);
    CvkWinReadableFile file;
    if (!file.Open(checksumPath.GetText())) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            state_.report.Print(kPieceUnchecked, name);
            return kUnchecked;
        }
        PrintWithLastError(state_.report, kChecksumFileUnreadable, name);
        return kFailed;
    }
    const JoinText refusal = state_.RefusalOf(file);
    if (refusal != kJoinTextCount) {
        state_.report.Print(kChecksumFileRefused, name, GetJoinText(refusal), state_.WrittenText());
        return kRefused;
    }
    CvkString text, recordedDigest, recordedName;
    const JoinText fault = ReadChecksumRecord(file, text, recordedDigest, recordedName);
    if (fault == kChecksumFileUnreadable) {
        PrintWithLastError(state_.report, kChecksumFileUnreadable, name);
        return kFailed;
    }
    if (fault == kChecksumFileTooLarge) {
        state_.report.Print(kChecksumFileTooLarge, name, kMaxChecksumFileKiB);
        return kFailed;
    }
    if (fault != kJoinTextCount) {
        // Only kChecksumFileMalformed is left here; the two faults above need the last error or
        // the limit in their lines.
        state_.report.Print(fault, name);
        return kFailed;
    }
    // Set before the comparisons, so that RecordCopy also has the recorded MD5 of a copy that
    // fails them.
    copyRecorded_.Set(recordedDigest.GetText());
    // The name is compared first, so that a checksum file of another piece is reported as that and
    // not as a differing digest. The comparison is exact, letter case included.
    if (strcmp(recordedName.GetText(), pieceName_.GetText()) != 0) {
        state_.report.Print(kChecksumFileForOther, name, recordedName.GetText());
        return kFailed;
    }
    if (strcmp(recordedDigest.GetText(), digestText) != 0) {
        state_.report.Print(kPieceDigestDiffers, name, digestText, recordedDigest.GetText());
        return kFailed;
    }
    state_.report.Print(kPieceOk, name);
    return kMatched;
}

int PieceSearch::ReadRecordedDigest(MendPiece& piece) const {
    CvkString checksumPath;
    GetPieceChecksumPath(piece.path.c_str(), checksumPath);
    CvkWinReadableFile file;
    // No checksum file gives 1 with piece.recorded left as it was; any other failure to open gives
    // 0, which makes FindUnread give up.
    if (!file.Open(checksumPath.GetText())) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if (state_.RefusalOf(file) != kJoinTextCount) return 0;
    CvkString text, recordedDigest, recordedName;
    if (ReadChecksumRecord(file, text, recordedDigest, recordedName) != kJoinTextCount) return 0;
    if (strcmp(recordedName.GetText(), piece.name.c_str()) != 0) return 0;
    // Reached only when the record is well formed and names this piece. The MD5 is not compared
    // with the piece's data here, which stays unread.
    piece.recorded = recordedDigest.GetText();
    return 1;
}
