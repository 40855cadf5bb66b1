#include "app/kerfjoin/JoinSplit.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/FileNamePart.h"
#include "app/Invariant.h"
#include "app/LastError.h"
#include "app/PieceChecksumFile.h"
#include "app/RestoreScript.h"
#include "app/kerfjoin/JoinProgress.h"
#include "app/kerfjoin/JoinReport.h"
#include "app/kerfjoin/PieceBlockRecord.h"
#include "app/kerfjoin/PieceFolders.h"
#include "app/kerfjoin/PieceReader.h"
#include "app/kerfjoin/RecoveryLookup.h"
#include "app/kerfjoin/SmallFile.h"
#include "app/kerfjoin/SplitInput.h"
#include "app/kerfjoin/SplitMender.h"
#include "app/kerfjoin/StalePieces.h"
#include "app/kerfjoin/TargetRoom.h"
#include "app/kerfjoin/TemporaryTarget.h"
#include "app/kerfjoin/WorkerPool.h"
#include "core/CvkString.h"
#include "core/CvkWinFileIdentity.h"
#include "core/CvkWinReadableFile.h"
#include "digest/Crc32.h"
#include "digest/DigestStage.h"
#include "digest/Md5.h"
#include "platform/Platform.h"

namespace {

// What joining one piece found: the piece matched its checksum file, had
// none, was missing or failed; or the temporary target could not be written,
// or the piece or its checksum file is not a file to read, either of which
// ends the run; or, for one copy of the piece, that no file of its name is
// in that folder.
enum PieceResult { kMatched, kUnchecked, kMissing, kFailed, kTargetFailed, kRefused, kAbsent };

// The bytes a streaming run's second read asks for at a time, a part of
// each block small enough to stay in the processor's cache until its CRC-32
// is taken.
const unsigned kStreamStep = 256u << 10;

// The blocks of a piece a streaming run's second read reads at once, each
// on a thread of its own through a handle of its own, before they go out in
// order: copying the bytes from the system is most of that read's time.
const int kStreamSlots = 4;

// One block of the second read: where it is read, its bytes, and what the
// read found.
struct StreamSlot {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::vector<unsigned char> bytes;
    uint64_t offset = 0;
    unsigned got = 0;
    uint32_t crc = 0;
    bool failed = false;
    DWORD error = ERROR_SUCCESS;
};

// Reads slot index's block, up to a block's bytes or the file's end, in
// steps that are summed while they are still in the processor's cache.
void ReadStreamSlot(void* context, int index) {
    StreamSlot& slot = static_cast<StreamSlot*>(context)[index];
    slot.got = 0;
    slot.crc = 0;
    slot.failed = false;
    while (slot.got < PieceBlockRecord::kBlockBytes) {
        const unsigned left = PieceBlockRecord::kBlockBytes - slot.got;
        const int64_t read =
            ReadFileAt(slot.file, slot.offset + slot.got, slot.bytes.data() + slot.got,
                       left < kStreamStep ? left : kStreamStep);
        if (read < 0) {
            slot.failed = true;
            slot.error = GetLastError();
            return;
        }
        if (read == 0) return;
        slot.crc = Crc32Update(slot.crc, slot.bytes.data() + slot.got, static_cast<size_t>(read));
        slot.got += static_cast<unsigned>(read);
    }
}

// Takes the identity of the file at path, opened for no access at all: 1, or
// 0 when there is no such file or the system cannot tell its identity.
int ReadIdentity(const char* path, CvkWinFileIdentity& identity) {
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
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The state of one join run and its actions at the run's points: run start,
// each piece, run end. Every object of the run is a member, so leaving
// JoinSplit on any path releases it all: the digest stage stops, then the
// temporary target, not committed, is deleted. Each action prints its own
// lines.
struct JoinRun {
    explicit JoinRun(const JoinRequest& request)
        : scriptPath(request.scriptPath),
          checkOnly((request.options & (kJoinCheckOnly | kJoinRepair)) != 0),
          repair((request.options & kJoinRepair) != 0),
          replace((request.options & kJoinReplace) != 0),
          folders(*request.folders),
          output(request.output),
          streaming(request.output != nullptr && strcmp(request.output, "-") == 0),
          report(streaming ? stderr : stdout),
          digests(DigestStage::ChooseThreads()),
          progress(report, JoinProgress::Choose(!streaming)) {}

    ~JoinRun() {
        progress.Finish();
        delete[] takenFolders;
    }

    // Run start: the script is read, and unless checking only, a target that
    // exists is refused, unless it is a file that may be replaced, before any
    // piece is read (the rename at the end refuses it again if it appeared
    // meanwhile), and the temporary target made beside it, with a line for
    // the temporary files of earlier runs it found there. 1 when the join
    // may go on; 0 after printing why not.
    int Start() {
        if (!ReadScript() || !CheckFolders()) return 0;
        splitBytes = MeasurePieces();
        progress.SetTotal(splitBytes);
        if (streaming) {
            // A console would take the bytes for text and change them.
            if (JoinProgress::StandardOutputIsConsole()) {
                report.Print(kStreamOntoConsole, targetName.GetText());
                return 0;
            }
            takenFolders = new int[pieceCount + 1];
            return 1;
        }
        SetTargetPath();
        if (checkOnly) return 1;
        const char* const target = GetShownTarget();
        const DWORD attributes = GetFileAttributesA(targetPath.GetText());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            report.Print(kTargetIsFolder, target);
            return 0;
        }
        if (attributes != INVALID_FILE_ATTRIBUTES && !IsNoFileOfTheSplit()) return 0;
        if (attributes != INVALID_FILE_ATTRIBUTES && !replace) {
            const bool dangling =
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && LeadsNowhere(targetPath.GetText());
            report.Print(dangling ? kTargetDangling : kTargetExists, target);
            return 0;
        }
        if (!HasRoom()) return 0;
        if (!temporary.Create(targetPath.GetText())) {
            PrintWithLastError(report, kNoTemporaryFile, target);
            return 0;
        }
        PrintLeftovers();
        return 1;
    }

    // The sum of the sizes of the first copy of each piece found: the size
    // of the rebuilt file, unless copies are passed over.
    int64_t MeasurePieces() const {
        int64_t size = 0;
        CvkString name, path;
        for (int number = 1; number <= pieceCount; ++number) {
            GetPieceName(targetName.GetText(), number, name);
            for (int folder = 0; folder < folders.GetCount(); ++folder) {
                folders.GetPath(folder, name.GetText(), path);
                CvkWinReadableFile piece;
                if (!piece.Open(path.GetText())) continue;
                if (piece.GetSize() > 0) size += piece.GetSize();
                break;
            }
        }
        return size;
    }

    // Whether the target's volume has room for the rebuilt file
    // (MeasurePieces): free bytes enough,
    // and a file system that holds a file of that size. 1 when it has, or
    // the system cannot tell; 0 after printing why not.
    int HasRoom() {
        const int64_t size = splitBytes;
        CvkString folder;
        GetFolderPart(targetPath.GetText(), folder);
        TargetRoom room;
        room.Read(folder.GetText());
        const JoinText refusal = room.RefusalOf(size);
        if (refusal == kJoinTextCount) return 1;
        char needed[24], limit[24];
        FormatByteCount(size, needed);
        FormatByteCount(refusal == kTargetTooLarge ? room.GetMaxFileSize() : room.GetFreeBytes(),
                        limit);
        if (refusal == kTargetTooLarge) {
            report.Print(kTargetTooLarge, GetShownTarget(), needed, room.GetFileSystem(), limit);
        } else {
            report.Print(kTargetNoRoom, GetShownTarget(), needed, limit);
        }
        return 0;
    }

    // The target's path: beside the script by default; with -o PATH, PATH,
    // or the script's target name inside PATH when PATH is a folder or ends
    // in a separator (a folder that is not there yet shows when the
    // temporary file cannot be made in it).
    void SetTargetPath() {
        if (output == nullptr) {
            GetPathBeside(scriptPath, targetName.GetText(), targetPath);
            return;
        }
        CvkString last;
        GetFileNamePart(output, last);
        const DWORD attributes = GetFileAttributesA(output);
        const bool folder =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (!last.IsEmpty() && !folder) {
            targetPath.Set(output);
        } else {
            PieceFolders::GetPathIn(output, targetName.GetText(), targetPath);
        }
    }

    // The target as the lines about it name it: its name when it goes
    // beside the script, as it always did; its path when -o put it
    // elsewhere, so that a line names the path it concerns.
    const char* GetShownTarget() const {
        return output != nullptr ? targetPath.GetText() : targetName.GetText();
    }

    // Whether the existing target is none of the split's own files: the
    // script, or a piece or checksum file in any folder searched. Compared
    // by identity, so that no other name (a link, another case, another
    // spelling of the folder) lets the join replace the files it reads. 1
    // when it is none; 0 after printing which it is.
    int IsNoFileOfTheSplit() {
        CvkWinFileIdentity target;
        if (!ReadIdentity(targetPath.GetText(), target)) return 1;
        if (target.IsSameFileAs(scriptIdentity)) {
            report.Print(kTargetIsScript, GetShownTarget());
            return 0;
        }
        CvkString name, path, checksumPath;
        for (int number = 1; number <= pieceCount; ++number) {
            GetPieceName(targetName.GetText(), number, name);
            for (int folder = 0; folder < folders.GetCount(); ++folder) {
                folders.GetPath(folder, name.GetText(), path);
                GetPieceChecksumPath(path.GetText(), checksumPath);
                CvkWinFileIdentity file;
                if (ReadIdentity(path.GetText(), file) && target.IsSameFileAs(file)) {
                    report.Print(kTargetIsPiece, GetShownTarget(), path.GetText());
                    return 0;
                }
                if (ReadIdentity(checksumPath.GetText(), file) && target.IsSameFileAs(file)) {
                    report.Print(kTargetIsChecksumFile, GetShownTarget(), checksumPath.GetText());
                    return 0;
                }
            }
        }
        return 1;
    }

    // Whether every folder named for pieces is a folder that can be looked
    // in: a folder that is not there (a medium not plugged in, a name
    // mistyped) is said before any piece is read. 1 when all are; 0 after
    // printing the first that is not.
    int CheckFolders() {
        for (int folder = 1; folder < folders.GetCount(); ++folder) {
            const char* const path = folders.GetFolder(folder);
            const DWORD attributes = GetFileAttributesA(path);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                continue;
            }
            CvkString reason(GetJoinText(kIsNotFolder));
            if (attributes == INVALID_FILE_ATTRIBUTES) FormatLastErrorInEnglish(reason);
            report.Print(kPiecesFolderUnusable, targetName.GetText(), path, reason.GetText(),
                         WrittenText());
            return 0;
        }
        return 1;
    }

    // Names the temporary files of this target that Create found in its
    // way, those numbered below its own, so that the user can delete them.
    void PrintLeftovers() {
        const int found = temporary.GetNumber() - 1;
        if (found < 1) return;
        CvkString first;
        TemporaryTarget::GetNumberedPath(targetPath.GetText(), 1, first);
        if (found == 1) {
            report.Print(kOneLeftover, GetShownTarget(), first.GetText());
            return;
        }
        CvkString last;
        TemporaryTarget::GetNumberedPath(targetPath.GetText(), found, last);
        report.Print(kManyLeftovers, GetShownTarget(), found, first.GetText(), last.GetText());
    }

    // Why the file open in file is not one to read, as a kIs... text;
    // kJoinTextCount when it may be read. Only a file on a disk is read,
    // whose reads end and never wait (not a FIFO, not a device), and never
    // the script or the temporary target under another name (a link to
    // them): the join would read the file it is writing, on and on.
    JoinText RefusalOf(const CvkWinReadableFile& file) const {
        if (!file.IsDiskFile()) return kIsNotRegularFile;
        CvkWinFileIdentity identity;
        file.GetIdentity(identity);
        if (identity.IsSameFileAs(scriptIdentity)) return kIsScript;
        // Read now: the temporary target's size and time change as it grows.
        CvkWinFileIdentity writing;
        if (temporary.GetIdentity(writing) && identity.IsSameFileAs(writing)) {
            return kIsTemporaryFile;
        }
        return kJoinTextCount;
    }

    // Reads the restore script into its whole digest, the target's name and
    // the pieces' count, and keeps its identity. 1 when it is one kerfcut
    // writes; 0 after printing why not.
    int ReadScript() {
        if (!ReadSplitScript(report, scriptPath, &scriptIdentity, wholeExpected, targetName,
                             pieceCount)) {
            return 0;
        }
        pieces.assign(static_cast<size_t>(pieceCount), MendPiece());
        return 1;
    }

    // Each piece, by its number: looked for in each folder in turn, and the
    // first copy that matches its checksum file beside it is taken, read
    // once, each block into the temporary target while it is open and into
    // the digests. A copy that does not match is forgotten (its bytes cut
    // from the target and the digests) and the next folder is tried; one
    // without a checksum file is passed over while a checked copy may still
    // come, and taken only when none does. Each copy tried prints its line.
    // A piece missing or wrong means the target cannot be whole any more,
    // but the other pieces are still checked, so that one run names every
    // piece that is wrong. 0 when the run cannot go on (the temporary target
    // could not be written, a file is not one to read), after the run's
    // last line.
    int JoinPiece(int number) {
        GetPieceName(targetName.GetText(), number, pieceName);
        MendPiece& record = pieces[static_cast<size_t>(number - 1)];
        record.name = pieceName.GetText();
        const int last = folders.GetCount() - 1;
        const int64_t pieceStart = totalBytes;
        if (last > 0) digests.KeepWholeDigest();
        int unchecked = -1;  // the folder of the first copy without a checksum file
        bool found = false;
        for (int folder = 0; folder <= last; ++folder) {
            const PieceResult result = ReadCopy(folder, true);
            if (result == kTargetFailed || result == kRefused) return 0;
            if (result == kAbsent) continue;
            if (result == kMatched || !found) {
                RecordCopy(record);
            } else {
                record.copies.push_back(piecePath.GetText());
            }
            if (result == kMatched) {
                NoteTaken(number, folder);
                return 1;
            }
            found = true;
            if (result == kUnchecked) {
                if (unchecked < 0) unchecked = folder;
                if (folder < last) {
                    report.Print(kCopyPassedOver, shownName.GetText());
                } else if (unchecked != folder) {
                    report.Print(kCopyNotTaken, shownName.GetText());
                }
            } else if (last > 0 && !ForgetCopy(pieceStart)) {
                return 0;
            }
        }
        PieceResult result = found ? kFailed : kMissing;
        if (unchecked >= 0) {
            result = ReadCopy(unchecked, false);
            if (result == kTargetFailed || result == kRefused) return 0;
            if (result == kUnchecked || result == kMatched) NoteTaken(number, unchecked);
            if (result == kAbsent) result = kMissing;
            if (result != kMissing) RecordCopy(record);
        }
        record.missing = result == kMissing;
        record.failed = result == kFailed;
        if (result == kMissing) report.Print(kPieceMissing, pieceName.GetText());
        if (result == kMissing) ++missing;
        if (result == kFailed) ++failed;
        if (result == kMissing || result == kFailed) temporary.Discard();
        return 1;
    }

    // Keeps what the join learnt of the copy just read, for mending.
    void RecordCopy(MendPiece& record) const {
        record.path = piecePath.GetText();
        record.shown = shownName.GetText();
        record.digest = copyDigest.GetText();
        record.recorded = copyRecorded.GetText();
    }

    // Keeps, for the second read of a streaming run, that piece number was
    // taken from folder, and what the copy just read held block by block.
    void NoteTaken(int number, int folder) {
        if (!streaming) return;
        takenFolders[number] = folder;
        takenBlocks.KeepCopy(number);
    }

    // Takes the bytes of the copy just read back out of the temporary target
    // and the digests, so that the piece starts again at pieceStart. 1; 0
    // after the run's last line when the target cannot be cut back.
    int ForgetCopy(int64_t pieceStart) {
        digests.ForgetSinceKept();
        totalBytes = pieceStart;
        if (temporary.IsOpen() && !temporary.CutBackTo(pieceStart)) {
            PrintWithLastError(report, kTemporaryWriteFailed, GetShownTarget(),
                               temporary.GetPath());
            return 0;
        }
        return 1;
    }

    // Whether the piece copy at piecePath has a checksum file beside it
    // (asked by name only; CheckPieceDigest opens it).
    bool HasChecksumFile() const {
        CvkString checksumPath;
        GetPieceChecksumPath(piecePath.GetText(), checksumPath);
        if (GetFileAttributesA(checksumPath.GetText()) != INVALID_FILE_ATTRIBUTES) return true;
        const DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }

    // Reads the copy of the piece named pieceName in folder number folder as
    // JoinPiece says, and prints its line (none for kAbsent, nor for
    // kUnchecked when passUnchecked, which leaves a copy without a checksum
    // file unread), or for kTargetFailed and kRefused the run's last line;
    // adds the bytes read to totalBytes.
    PieceResult ReadCopy(int folder, bool passUnchecked) {
        folders.GetPath(folder, pieceName.GetText(), piecePath);
        folders.GetShownName(folder, pieceName.GetText(), shownName);
        copyDigest.Empty();
        copyRecorded.Empty();
        const char* const name = shownName.GetText();
        CvkWinReadableFile piece;
        if (!piece.Open(piecePath.GetText())) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || (folder > 0 && error == ERROR_PATH_NOT_FOUND)) {
                return kAbsent;
            }
            PrintWithLastError(report, kPieceCannotOpen, name);
            return kFailed;
        }
        const JoinText refusal = RefusalOf(piece);
        if (refusal != kJoinTextCount) {
            report.Print(kPieceRefused, name, GetJoinText(refusal), WrittenText());
            return kRefused;
        }
        if (passUnchecked && !HasChecksumFile()) return kUnchecked;
        progress.StartPiece(name, piece.GetSize(), totalBytes);
        if (streaming) takenBlocks.StartCopy();
        PieceReader reader(piece);
        int64_t pieceBytes = 0;
        for (;;) {
            unsigned char* block = digests.GetBlock();
            const int got = reader.Read(block, DigestStage::kBlockSize);
            if (got < 0) {
                PrintWithLastError(report, kPieceCannotRead, name);
                digests.Submit(block, 0);
                CvkString abandoned;
                digests.EndPiece(abandoned);
                return kFailed;
            }
            if (got == 0) {
                digests.Submit(block, 0);
                // The piece's bytes all taken, or the line that says they
                // could not be comes before the piece's own.
                if (temporary.IsOpen() && !temporary.HandOver()) {
                    PrintWithLastError(report, kTemporaryWriteFailed, GetShownTarget(),
                                       temporary.GetPath());
                    return kTargetFailed;
                }
                break;
            }
            if (temporary.IsOpen() && !temporary.Write(block, static_cast<unsigned>(got))) {
                PrintWithLastError(report, kTemporaryWriteFailed, GetShownTarget(),
                                   temporary.GetPath());
                digests.Submit(block, 0);
                return kTargetFailed;
            }
            if (streaming) takenBlocks.Add(block, static_cast<unsigned>(got));
            // The stage's own block, read into up to its size: a refusal is a
            // fault of this loop, not of the piece.
            CHECK_INVARIANT(digests.Submit(block, static_cast<unsigned>(got)));
            totalBytes += got;
            pieceBytes += got;
            progress.Advance(pieceBytes);
        }
        digests.EndPiece(copyDigest);
        return CheckPieceDigest(copyDigest.GetText());
    }

    // Compares the digest of the piece just read with its checksum file
    // beside it, and prints the piece's line. The checksum file belongs to
    // the piece by its name; of the path it records only the last component
    // must be the piece's name, whatever folder it names.
    PieceResult CheckPieceDigest(const char* digestText) {
        const char* const name = shownName.GetText();
        CvkString checksumPath;
        GetPieceChecksumPath(piecePath.GetText(), checksumPath);
        CvkWinReadableFile file;
        CvkString text;
        int length = 0;
        if (!file.Open(checksumPath.GetText())) {
            if (GetLastError() == ERROR_FILE_NOT_FOUND) {
                report.Print(kPieceUnchecked, name);
                return kUnchecked;
            }
            PrintWithLastError(report, kChecksumFileUnreadable, name);
            return kFailed;
        }
        const JoinText refusal = RefusalOf(file);
        if (refusal != kJoinTextCount) {
            report.Print(kChecksumFileRefused, name, GetJoinText(refusal), WrittenText());
            return kRefused;
        }
        if (!LoadSmallFile(file, kMaxChecksumFileKiB << 10, text, length)) {
            if (GetLastError() == ERROR_FILE_TOO_LARGE) {
                report.Print(kChecksumFileTooLarge, name, kMaxChecksumFileKiB);
            } else {
                PrintWithLastError(report, kChecksumFileUnreadable, name);
            }
            return kFailed;
        }
        CvkString recordedDigest;
        CvkString recordedPath;
        CvkString recordedName;
        if (!ReadPieceChecksumFile(text.GetText(), length, recordedDigest, recordedPath)) {
            report.Print(kChecksumFileMalformed, name);
            return kFailed;
        }
        GetFileNamePart(recordedPath.GetText(), recordedName);
        copyRecorded.Set(recordedDigest.GetText());
        if (strcmp(recordedName.GetText(), pieceName.GetText()) != 0) {
            report.Print(kChecksumFileForOther, name, recordedName.GetText());
            return kFailed;
        }
        if (strcmp(recordedDigest.GetText(), digestText) != 0) {
            report.Print(kPieceDigestDiffers, name, digestText, recordedDigest.GetText());
            return kFailed;
        }
        report.Print(kPieceOk, name);
        return kMatched;
    }

    // "; nothing written" for a run that would write, else empty text.
    const char* WrittenText() const {
        return checkOnly && !repair ? "" : GetJoinText(kNothingWritten);
    }

    // Run end: the summary line, and unless checking only, the temporary
    // target renamed to the target once every piece and the whole file
    // matched. 1 when they did and the target, unless checking only, was
    // written.
    int End() {
        CvkString wholeDigest;
        digests.EndRun(wholeDigest);
        const char* const target = targetName.GetText();
        const char* const digest = wholeDigest.GetText();
        const char* const nothingWritten = WrittenText();
        char pieces[24];
        GetPieceCountText(pieceCount, pieces);
        const bool wholeDiffers = strcmp(digest, wholeExpected.GetText()) != 0;
        if (missing != 0 || failed != 0 || wholeDiffers) {
            const int mended = Mend();
            if (mended >= 0) return mended;
        }
        if (missing != 0 || failed != 0) {
            report.Print(kPiecesWrong, target, pieces, missing, failed, nothingWritten);
            return 0;
        }
        char size[24];
        FormatByteCount(totalBytes, size);
        if (wholeDiffers) {
            // A script cut at the end of a line lists fewer pieces than there
            // are: say so when the next piece lies beside it (asked by name
            // only, never opened).
            GetPieceName(target, pieceCount + 1, pieceName);
            GetPathBeside(scriptPath, pieceName.GetText(), piecePath);
            const bool more = GetFileAttributesA(piecePath.GetText()) != INVALID_FILE_ATTRIBUTES;
            report.Print(kWholeDigestDiffers, target, pieces, size, digest, wholeExpected.GetText(),
                         more ? GetJoinText(kUnlistedPiece) : "", more ? pieceName.GetText() : "",
                         nothingWritten);
            return 0;
        }
        if (streaming) {
            if (!StreamPieces()) return 0;
            report.Print(kJoinStreamed, target, pieces, size, digest);
            return 1;
        }
        if (!checkOnly && !CommitTarget(pieces, size, digest)) return 0;
        report.Print(checkOnly ? kJoinChecked : kJoinWritten, target, pieces, size, digest,
                     targetPath.GetText());
        if (checkOnly && !repair) PrintSetHealth();
        return 1;
    }

    // Puts the temporary target on the disk and gives it the target's name.
    // 1 when it has it; 0 after the run's last line: a write that failed on
    // the way to the disk (a flush behind the join, or the last) names the
    // temporary file, a failed rename the target.
    int CommitTarget(const char* pieces, const char* size, const char* digest) {
        // A failed flush deletes the file: its path is taken before.
        const CvkString temporaryPath(temporary.GetPath());
        if (!temporary.Flush()) {
            PrintWithLastError(report, kTemporaryWriteFailed, GetShownTarget(),
                               temporaryPath.GetText());
            return 0;
        }
        if (!temporary.Commit(targetPath.GetText(), replace ? 1 : 0)) {
            const bool appeared = GetLastError() == ERROR_ALREADY_EXISTS;
            CvkString error;
            FormatLastErrorInEnglish(error);
            report.Print(appeared ? kTargetAppeared : kRenameFailed, GetShownTarget(), pieces, size,
                         digest, error.GetText());
            return 0;
        }
        return 1;
    }

    // Mends the split with its recovery set, when one is found for it:
    // every piece that is missing, failed or is not what the set records is
    // rebuilt, and the target written from the pieces as mended, checked
    // again piece by piece and whole; with --check, says whether the set
    // can mend the split. -1 when no set for the split is found (nothing
    // printed); otherwise 1 when the target was written, 0 after the line
    // that says why not.
    int Mend() {
        std::vector<std::string> names;
        for (const MendPiece& piece : pieces) names.push_back(piece.name);
        RecoveryLookup lookup;
        if (!lookup.Find(folders, names)) return -1;
        SplitMender mender(lookup, folders, pieces);
        const char* const target = targetName.GetText();
        char count[24];
        GetPieceCountText(pieceCount, count);
        const char* const set = lookup.GetSetName();
        if (!mender.Plan()) {
            PrintMendFailure(mender, set);
            return 0;
        }
        if (repair) return RepairPieces(mender, set);
        if (streaming) return StreamMended(mender, set);
        if (checkOnly) {
            report.Print(kCheckMendable, target, count, missing, failed, mender.GetLostSlices(),
                         mender.GetSoundRecoverySlices(), set);
            return 0;
        }
        return WriteMended(mender, set);
    }

    // -o - of a split the set can mend: nothing goes out before the whole
    // file as mended is known good. The lost slices are rebuilt into memory
    // when they fit, else into a temporary file in the system's temporary
    // folder (on the run's list of temporary files, and deleted at the end);
    // a first pass reads the pieces as mended and checks each against its
    // checksum file and the set's record and the whole against the script;
    // the second sends them, each block checked against the first pass's
    // record before it goes, since what reached a pipe cannot be taken back. 1
    // when every byte went out; 0 after the line that says why not.
    int StreamMended(SplitMender& mender, const char* set) {
        const char* const target = targetName.GetText();
        char count[24];
        GetPieceCountText(pieceCount, count);
        TemporaryTarget scratchFile;
        HANDLE scratch = INVALID_HANDLE_VALUE;
        if (!mender.FitsInMemory()) {
            char folder[MAX_PATH + 1];
            const DWORD length = GetTempPathA(sizeof folder, folder);
            if (length == 0 || length >= sizeof folder) {
                folder[0] = '\0';
                if (length != 0) SetLastError(ERROR_FILENAME_EXCED_RANGE);
            }
            CvkString path;
            PieceFolders::GetPathIn(folder, target, path);
            if (folder[0] == '\0' || !scratchFile.Create(path.GetText()) ||
                (scratch = CreateFileA(scratchFile.GetPath(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) ==
                    INVALID_HANDLE_VALUE) {
                CvkString error;
                FormatLastErrorInEnglish(error);
                report.Print(kMendNoScratch, target, count, missing, failed, set, folder,
                             error.GetText());
                return 0;
            }
        }
        struct Closer {
            HANDLE& handle;
            ~Closer() {
                if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
            }
        } closer{scratch};
        if (!mender.Rebuild(scratch, 0)) {
            if (mender.GetFailure() != kMendPossible) {
                PrintMendFailure(mender, set);
            } else {
                PrintWithLastError(report, kTemporaryWriteFailed, target, scratchFile.GetPath());
            }
            return 0;
        }
        std::vector<CvkString> checked(static_cast<size_t>(pieceCount));
        int64_t total = 0;
        int mended = 0;
        CvkString wholeDigest;
        {
            DigestStage stage(DigestStage::ChooseThreads());
            for (int p = 0; p < pieceCount; ++p) {
                if (!CheckMendedPiece(mender, p, stage)) {
                    PrintWithLastError(report, kPieceCannotRead,
                                       pieces[static_cast<size_t>(p)].name.c_str());
                    report.Print(kPiecesWrong, target, count, missing, failed, WrittenText());
                    return 0;
                }
                CvkString& digest = checked[static_cast<size_t>(p)];
                stage.EndPiece(digest);
                if (!CheckMendedDigest(pieces[static_cast<size_t>(p)], digest.GetText(),
                                       mender.GetRecordedMd5(p))) {
                    report.Print(kPiecesWrong, target, count, missing, failed, WrittenText());
                    return 0;
                }
                if (mender.NeedsMending(p)) ++mended;
                PrintPieceOutcome(mender, p, false);
                total += mender.GetPieceLength(p);
            }
            stage.EndRun(wholeDigest);
        }
        char size[24];
        FormatByteCount(total, size);
        if (strcmp(wholeDigest.GetText(), wholeExpected.GetText()) != 0) {
            report.Print(kWholeDigestDiffers, target, count, size, wholeDigest.GetText(),
                         wholeExpected.GetText(), "", "", WrittenText());
            return 0;
        }
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        std::vector<unsigned char> block(PieceBlockRecord::kBlockBytes);
        for (int p = 0; p < pieceCount; ++p) {
            const MendPiece& piece = pieces[static_cast<size_t>(p)];
            const char* const name = piece.shown.empty() ? piece.name.c_str() : piece.shown.c_str();
            int64_t offset = 0;
            for (uint32_t index = 0;; ++index) {
                const unsigned got = takenBlocks.GetBlockLength(p + 1, index);
                if (got != 0 && !mender.ReadPiece(p, offset, block.data(), got)) {
                    PrintWithLastError(report, kPieceCannotRead, name);
                    return StopStream();
                }
                const uint32_t crc = Crc32Update(0, block.data(), got);
                if (!SendBlock(out, p + 1, index, block.data(), got, crc, name)) return 0;
                if (got == 0) break;
                offset += got;
            }
        }
        char mendedText[24];
        GetPieceCountText(mended, mendedText);
        report.Print(kJoinMendedStreamed, target, count, size, wholeDigest.GetText(), mendedText,
                     set);
        return 1;
    }

    // Reads piece p as mended into the stage's blocks, and records its
    // blocks in takenBlocks for the second read. 1 when the whole piece
    // went through; 0 when a read failed (the last error tells why).
    int CheckMendedPiece(SplitMender& mender, int p, DigestStage& stage) {
        const int64_t length = mender.GetPieceLength(p);
        takenBlocks.StartCopy();
        for (int64_t done = 0; done < length;) {
            unsigned char* block = stage.GetBlock();
            const int64_t left = length - done;
            const unsigned step = left < DigestStage::kBlockSize
                                      ? static_cast<unsigned>(left)
                                      : static_cast<unsigned>(DigestStage::kBlockSize);
            if (!mender.ReadPiece(p, done, block, step)) {
                stage.Submit(block, 0);
                return 0;
            }
            takenBlocks.Add(block, step);
            CHECK_INVARIANT(stage.Submit(block, step));
            done += step;
        }
        takenBlocks.KeepCopy(p + 1);
        return 1;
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
        if ((checkOnly && !repair) || streaming || pieceCount == 0) return -1;
        bool lost = false;
        for (int number = 1; number <= pieceCount; ++number) {
            MendPiece& piece = pieces[static_cast<size_t>(number - 1)];
            GetPieceName(targetName.GetText(), number, pieceName);
            piece.name = pieceName.GetText();
            for (int folder = 0; folder < folders.GetCount() && piece.path.empty(); ++folder) {
                folders.GetPath(folder, pieceName.GetText(), piecePath);
                const DWORD attributes = GetFileAttributesA(piecePath.GetText());
                if (attributes == INVALID_FILE_ATTRIBUTES) continue;
                if (attributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
                folders.GetShownName(folder, pieceName.GetText(), shownName);
                piece.path = piecePath.GetText();
                piece.shown = shownName.GetText();
                if (!ReadRecordedDigest(piece)) return -1;
                piece.trusted = true;
            }
            if (piece.path.empty()) {
                piece.missing = true;
                piece.shown = piece.name;
                lost = true;
            }
        }
        if (!lost) return -1;
        std::vector<std::string> names;
        for (const MendPiece& piece : pieces) names.push_back(piece.name);
        RecoveryLookup lookup;
        if (!lookup.Find(folders, names)) return -1;
        SplitMender mender(lookup, folders, pieces);
        if (!mender.Plan()) return -1;
        for (const MendPiece& piece : pieces) missing += piece.missing ? 1 : 0;
        const int result = repair ? RepairPieces(mender, lookup.GetSetName(), true)
                                  : WriteMended(mender, lookup.GetSetName(), true);
        if (result == -2) missing = failed = 0;
        return result;
    }

    // Reads the MD5 that the checksum file beside the piece copy at
    // piece.path records, into piece.recorded (left empty when there is no
    // checksum file). 0 when there is one that the join would not take as
    // it stands (unreadable, too large, malformed, for another piece, not a
    // plain file), which the join's own pass reports.
    int ReadRecordedDigest(MendPiece& piece) const {
        CvkString checksumPath;
        GetPieceChecksumPath(piece.path.c_str(), checksumPath);
        CvkWinReadableFile file;
        if (!file.Open(checksumPath.GetText())) return GetLastError() == ERROR_FILE_NOT_FOUND;
        if (RefusalOf(file) != kJoinTextCount) return 0;
        CvkString text, recordedDigest, recordedPath, recordedName;
        int length = 0;
        if (!LoadSmallFile(file, kMaxChecksumFileKiB << 10, text, length)) return 0;
        if (!ReadPieceChecksumFile(text.GetText(), length, recordedDigest, recordedPath)) return 0;
        GetFileNamePart(recordedPath.GetText(), recordedName);
        if (strcmp(recordedName.GetText(), piece.name.c_str()) != 0) return 0;
        piece.recorded = recordedDigest.GetText();
        return 1;
    }

    // After a check of an intact split: how much of its recovery set, if it
    // has one, is intact, so that a damaged volume is replaced before it is
    // needed.
    void PrintSetHealth() {
        std::vector<std::string> names;
        for (const MendPiece& piece : pieces) names.push_back(piece.name);
        RecoveryLookup lookup;
        if (!lookup.Find(folders, names)) return;
        SplitMender mender(lookup, folders, pieces);
        if (!mender.Plan()) return;
        const uint32_t sound = mender.CheckAllRecoverySlices(lookup);
        const uint32_t perPiece = mender.GetMostSlicesOfAPiece();
        const int canMend = perPiece == 0 ? 0 : static_cast<int>(sound / perPiece);
        char canMendText[24];
        GetPieceCountText(canMend, canMendText);
        report.Print(kSetHealth, lookup.GetIntactVolumeCount(), lookup.GetVolumeCount(),
                     canMendText, sound, lookup.GetSetName());
    }

    // --repair: every piece that needs it rebuilt into a temporary file
    // beside where it goes (where the damaged piece lies; beside the script
    // for a missing one) and checked against its checksum file and the
    // set's record; only when all are sound are they renamed into place,
    // each rename on the disk before the next. Intact pieces are not
    // touched. 1 when every piece was put back, 0 after the line that says
    // why not.
    //
    // first: as for WriteMended, the pieces were not read before; every
    // piece's line comes once the rebuilt pieces are found sound (which they
    // are only when every present slice they were rebuilt from is intact),
    // and -2 with nothing more printed when one is not, for the check to run
    // as without a set.
    int RepairPieces(SplitMender& mender, const char* set, bool first = false) {
        const char* const target = targetName.GetText();
        char count[24];
        GetPieceCountText(pieceCount, count);
        // Scratch room for rebuilt data that does not fit in memory: a
        // temporary file of the target's, beside the script, never kept.
        TemporaryTarget scratchFile;
        HANDLE scratch = INVALID_HANDLE_VALUE;
        CvkString besideScript;
        GetPathBeside(scriptPath, targetName.GetText(), besideScript);
        if (scratchFile.Create(besideScript.GetText())) {
            scratch = CreateFileA(scratchFile.GetPath(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        std::vector<TemporaryTarget*> files(static_cast<size_t>(pieceCount), nullptr);
        std::vector<std::string> destinations(static_cast<size_t>(pieceCount));
        struct Owner {
            std::vector<TemporaryTarget*>& files;
            ~Owner() {
                for (TemporaryTarget* file : files) delete file;
            }
        } owner{files};
        bool sound = true;
        for (int p = 0; p < pieceCount && sound; ++p) {
            if (!mender.NeedsMending(p)) continue;
            const MendPiece& piece = pieces[static_cast<size_t>(p)];
            std::string& destination = destinations[static_cast<size_t>(p)];
            CvkString path;
            if (piece.path.empty()) {
                GetPathBeside(scriptPath, piece.name.c_str(), path);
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
                PrintMendFailure(mender, set);
            } else {
                const size_t p = static_cast<size_t>(writes.failed);
                PrintWithLastError(report, kTemporaryWriteFailed, destinations[p].c_str(),
                                   files[p]->GetPath());
            }
            return 0;
        }
        // A piece found damaged by the rebuild has no temporary file yet,
        // and none of its rebuilt slices written.
        NoteDamageFound(mender);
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
            if (!CheckMendedDigest(piece, hex.GetText(), mender.GetRecordedMd5(p), first)) {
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
                report.Print(piece.recorded.empty() ? kPieceUnchecked : kPieceOk,
                             piece.shown.c_str());
            }
        }
        if (scratch != INVALID_HANDLE_VALUE) CloseHandle(scratch);
        mender.CloseFiles();
        if (!sound) {
            report.Print(kPiecesWrong, target, count, missing, failed, WrittenText());
            return 0;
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
            PrintMendedPiece(mender, p, destination, true);
        }
        char repairedText[24];
        GetPieceCountText(repaired, repairedText);
        report.Print(kRepairDone, target, count, repairedText, set);
        return 1;
    }

    // After a rebuild that found slices of trusted pieces damaged (their
    // CRC32 not the set's): those pieces count as failed.
    void NoteDamageFound(const SplitMender& mender) {
        if (mender.GetDamageRounds() == 0) return;
        for (int p = 0; p < pieceCount; ++p) {
            MendPiece& piece = pieces[static_cast<size_t>(p)];
            if (piece.missing || piece.failed || mender.GetPieceLostSlices(p) == 0) continue;
            piece.failed = true;
            ++failed;
        }
    }

    // What a rebuild with a sink writes into: the pieces' temporary files,
    // by piece (null for a piece not rebuilt), and the piece whose write
    // failed, or -1.
    struct RebuiltWrites {
        SplitMender* mender;
        std::vector<TemporaryTarget*>* files;
        int failed;
    };

    // SplitMender's sink for --repair: puts the range [start, start + width)
    // of every lost slice of a piece into the piece's temporary file at its
    // place, up to the piece's length.
    static int WriteRebuilt(void* context, uint64_t start, uint64_t width,
                            unsigned char* const* lost) {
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

    // The line of a split that the set cannot mend.
    void PrintMendFailure(const SplitMender& mender, const char* set) {
        const char* const target = targetName.GetText();
        char count[24];
        GetPieceCountText(pieceCount, count);
        const uint32_t lost = mender.GetLostSlices();
        const uint32_t sound = mender.GetSoundRecoverySlices();
        switch (mender.GetFailure()) {
        case kMendTooFewSlices:
            report.Print(kMendTooFew, target, count, missing, failed, lost, sound, set,
                         lost - sound, WrittenText());
            return;
        case kMendSingular:
            report.Print(kMendNoSolution, target, count, missing, failed, lost, sound, set,
                         WrittenText());
            return;
        default:
            break;
        }
        JoinText why = kMendWhyReadFailed;
        if (mender.GetFailure() == kMendNotInSet) why = kMendWhyNotInSet;
        if (mender.GetFailure() == kMendTooManyLost) why = kMendWhyTooMany;
        if (mender.GetFailure() == kMendUnusableSet) why = kMendWhyUnusable;
        if (mender.GetFailure() == kMendNoMemory) why = kMendWhyNoMemory;
        report.Print(kMendRefused, target, count, missing, failed, set, GetJoinText(why),
                     WrittenText());
    }

    // Checks a piece as mended or read again: its MD5 against its checksum
    // file and the set's record. 1 when both agree (or are absent), 0 after
    // its line.
    int CheckMendedDigest(const MendPiece& piece, const char* digest, const std::string& setRecord,
                          bool quiet = false) {
        const char* const name = piece.shown.empty() ? piece.name.c_str() : piece.shown.c_str();
        const bool checksumAgrees = piece.recorded.empty() || piece.recorded == digest;
        const bool setAgrees = setRecord.empty() || setRecord == digest;
        if (quiet) return checksumAgrees && setAgrees ? 1 : 0;
        if (!checksumAgrees) {
            report.Print(kMendedPieceDiffers, name, digest, GetJoinText(kTheChecksumFile),
                         piece.recorded.c_str());
            return 0;
        }
        if (!setRecord.empty() && setRecord != digest) {
            report.Print(kMendedPieceDiffers, name, digest, GetJoinText(kTheSet),
                         setRecord.c_str());
            return 0;
        }
        return 1;
    }

    // The line of piece p after it was written as mended: for a mended one
    // what it was and what was rebuilt; for any other, when every line is
    // wanted (all), its line as the join gives it.
    void PrintPieceOutcome(const SplitMender& mender, int p, bool all) {
        const MendPiece& piece = pieces[static_cast<size_t>(p)];
        const char* const name = piece.shown.empty() ? piece.name.c_str() : piece.shown.c_str();
        if (!mender.NeedsMending(p)) {
            if (all) report.Print(piece.recorded.empty() ? kPieceUnchecked : kPieceOk, name);
            return;
        }
        PrintMendedPiece(mender, p, name, false);
    }

    // The line of mended piece p under name: what it was, and how it was
    // mended (slices taken from other copies, cut back to the set's length,
    // or slices rebuilt); written adds that --repair put it in place.
    void PrintMendedPiece(const SplitMender& mender, int p, const char* name, bool written) {
        const MendPiece& piece = pieces[static_cast<size_t>(p)];
        const char* const state = GetJoinText(piece.missing ? kStateMissing : kStateFailed);
        const uint32_t lost = mender.GetPieceLostSlices(p);
        if (lost == 0 && mender.GetPieceCopiedSlices(p) > 0) {
            report.Print(written ? kPieceFromCopiesWritten : kPieceFromCopies, name, state,
                         mender.GetPieceCopiedSlices(p), mender.GetPieceSlices(p));
        } else if (lost == 0) {
            char size[24];
            FormatByteCount(mender.GetPieceLength(p), size);
            report.Print(written ? kPieceTrimmedWritten : kPieceTrimmed, name, state, size);
        } else {
            report.Print(written ? kPieceMendedWritten : kPieceMended, name, state, lost,
                         mender.GetPieceSlices(p));
        }
    }

    // Writes the target from the pieces as mended, as End writes a join's:
    // the rebuilt slices first go beyond the target's end in the temporary
    // target, where they are cut off again before the rename. 1 when the
    // target was written, 0 after the run's last line. first: the pieces
    // were not read before (MendFirst), so this pass is also their check and
    // prints their lines; a piece that is not what its checksum file and
    // the set record gives -2, with nothing more printed, for the join to
    // run as without a set.
    int WriteMended(SplitMender& mender, const char* set, bool first = false) {
        const char* const target = targetName.GetText();
        char count[24];
        GetPieceCountText(pieceCount, count);
        if (!temporary.IsOpen() && !temporary.Create(targetPath.GetText())) {
            PrintWithLastError(report, kNoTemporaryFile, GetShownTarget());
            return 0;
        }
        int64_t total = 0;
        for (int p = 0; p < pieceCount; ++p) total += mender.GetPieceLength(p);
        const HANDLE scratch = CreateFileA(temporary.GetPath(), GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (scratch == INVALID_HANDLE_VALUE || !temporary.CutBackTo(0) ||
            !mender.Rebuild(scratch, total)) {
            // Damage the pieces' lines have not told yet: the join runs as
            // without a set, and says it all.
            if (first && mender.GetDamageRounds() > 0 && mender.GetFailure() != kMendPossible) {
                CloseHandle(scratch);
                return temporary.CutBackTo(0) ? -2 : 0;
            }
            if (mender.GetFailure() != kMendPossible) {
                PrintMendFailure(mender, set);
            } else {
                PrintWithLastError(report, kTemporaryWriteFailed, GetShownTarget(),
                                   temporary.GetPath());
            }
            if (scratch != INVALID_HANDLE_VALUE) CloseHandle(scratch);
            return 0;
        }
        NoteDamageFound(mender);
        DigestStage stage(DigestStage::ChooseThreads());
        int mended = 0;
        bool sound = true;
        for (int p = 0; p < pieceCount && sound; ++p) {
            const int64_t length = mender.GetPieceLength(p);
            for (int64_t done = 0; done < length && sound;) {
                unsigned char* block = stage.GetBlock();
                const int64_t left = length - done;
                const unsigned step = left < DigestStage::kBlockSize
                                          ? static_cast<unsigned>(left)
                                          : static_cast<unsigned>(DigestStage::kBlockSize);
                if (!mender.ReadPiece(p, done, block, step) || !temporary.Write(block, step)) {
                    PrintWithLastError(report, kTemporaryWriteFailed, GetShownTarget(),
                                       temporary.GetPath());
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
            const MendPiece& piece = pieces[static_cast<size_t>(p)];
            if (!CheckMendedDigest(piece, digest.GetText(), mender.GetRecordedMd5(p), first)) {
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
            if (!first) PrintPieceOutcome(mender, p, false);
        }
        for (int p = 0; p < pieceCount && sound && first; ++p) PrintPieceOutcome(mender, p, true);
        CloseHandle(scratch);
        CvkString wholeDigest;
        stage.EndRun(wholeDigest);
        if (!sound) {
            report.Print(kPiecesWrong, target, count, missing, failed, WrittenText());
            return 0;
        }
        if (!temporary.CutBackTo(total)) {
            PrintWithLastError(report, kTemporaryWriteFailed, GetShownTarget(),
                               temporary.GetPath());
            return 0;
        }
        const char* const digest = wholeDigest.GetText();
        char size[24];
        FormatByteCount(total, size);
        if (strcmp(digest, wholeExpected.GetText()) != 0) {
            report.Print(kWholeDigestDiffers, target, count, size, digest, wholeExpected.GetText(),
                         "", "", WrittenText());
            return 0;
        }
        if (!CommitTarget(count, size, digest)) return 0;
        char mendedText[24];
        GetPieceCountText(mended, mendedText);
        report.Print(kJoinMended, target, count, size, digest, mendedText, set,
                     targetPath.GetText());
        return 1;
    }

    // The second read of a streaming run, once every piece and the whole
    // file matched: each piece taken is read again from its folder onto
    // standard output, block by block, and each block goes out only once it
    // is found to be what the first read checked (PieceBlockRecord), so that
    // a piece changed or replaced meanwhile ends the run before any of its
    // changed bytes went out. What reached standard output cannot be taken
    // back: a failure says the output stops short. A reader that went away
    // (a pipe closed) ends the run with no further line. 1 when every byte
    // went out.
    int StreamPieces() {
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        const int workers = WorkerPool::ChooseWorkers();
        WorkerPool pool(workers < kStreamSlots - 1 ? workers : kStreamSlots - 1);
        StreamSlot slots[kStreamSlots];
        for (StreamSlot& slot : slots) slot.bytes.resize(PieceBlockRecord::kBlockBytes);
        struct Closer {
            StreamSlot* slots;
            ~Closer() {
                for (int s = 0; s < kStreamSlots; ++s) {
                    if (slots[s].file != INVALID_HANDLE_VALUE) CloseHandle(slots[s].file);
                    slots[s].file = INVALID_HANDLE_VALUE;
                }
            }
        };
        for (int number = 1; number <= pieceCount; ++number) {
            GetPieceName(targetName.GetText(), number, pieceName);
            folders.GetPath(takenFolders[number], pieceName.GetText(), piecePath);
            folders.GetShownName(takenFolders[number], pieceName.GetText(), shownName);
            const char* const name = shownName.GetText();
            CvkWinReadableFile piece;
            if (!piece.Open(piecePath.GetText())) {
                PrintWithLastError(report, kPieceCannotOpen, name);
                return StopStream();
            }
            const JoinText refusal = RefusalOf(piece);
            if (refusal != kJoinTextCount) {
                report.Print(kPieceRefused, name, GetJoinText(refusal), "");
                return StopStream();
            }
            Closer closer{slots};
            for (StreamSlot& slot : slots) {
                slot.file = CreateFileA(piecePath.GetText(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (slot.file == INVALID_HANDLE_VALUE) {
                    PrintWithLastError(report, kPieceCannotOpen, name);
                    return StopStream();
                }
            }
            // Blocks of kStreamSlots at a time, one more than the record's
            // last block read to show a piece grown; each goes out in order
            // once it is checked, so what goes out and every line are those
            // of reading the blocks one after another.
            bool ended = false;
            for (uint32_t first = 0; !ended; first += kStreamSlots) {
                for (int s = 0; s < kStreamSlots; ++s) {
                    slots[s].offset =
                        static_cast<uint64_t>(first + s) * PieceBlockRecord::kBlockBytes;
                }
                pool.Run(ReadStreamSlot, slots, kStreamSlots);
                for (int s = 0; s < kStreamSlots && !ended; ++s) {
                    const StreamSlot& slot = slots[s];
                    if (slot.failed) {
                        SetLastError(slot.error);
                        PrintWithLastError(report, kPieceCannotRead, name);
                        return StopStream();
                    }
                    if (!SendBlock(out, number, first + s, slot.bytes.data(), slot.got, slot.crc,
                                   name)) {
                        return 0;
                    }
                    ended = slot.got == 0;
                }
            }
        }
        return 1;
    }

    // Block index (from 0) of piece number, size bytes whose CRC-32 is crc,
    // read again from the copy shown as name, goes to out once it is
    // proven to hold the bytes the first read checked (a block of no bytes
    // proves that the piece ends there). 1 when it went out; 0 after the
    // run's last line when it differs or the write failed, or with no line
    // when out's reader went away.
    int SendBlock(HANDLE out, int number, uint32_t index, const unsigned char* bytes, unsigned size,
                  uint32_t crc, const char* name) {
        if (!takenBlocks.Matches(number, index, crc, size)) {
            char from[24];
            FormatByteCount(static_cast<int64_t>(index) * PieceBlockRecord::kBlockBytes, from);
            report.Print(kPieceChangedMeanwhile, name, from);
            return StopStream();
        }
        DWORD written = 0;
        if (size == 0 || WriteFile(out, bytes, size, &written, nullptr)) return 1;
        const DWORD error = GetLastError();
        // How a pipe whose reader went away fails: Windows says
        // ERROR_NO_DATA, wine ERROR_PIPE_NOT_CONNECTED.
        if (error != ERROR_BROKEN_PIPE && error != ERROR_NO_DATA &&
            error != ERROR_PIPE_NOT_CONNECTED) {
            PrintWithLastError(report, kStreamWriteFailed, targetName.GetText());
        }
        return 0;
    }

    // The run's last line when a piece fails while the file is streamed. 0.
    int StopStream() {
        report.Print(kStreamCutShort, targetName.GetText());
        return 0;
    }

    const char* const scriptPath;
    // Checking only: with --check, and for --repair, which writes pieces only.
    const bool checkOnly;
    const bool repair;
    const bool replace;
    const PieceFolders& folders;
    // -o's PATH, or null for the target beside the script.
    const char* const output;
    // -o -: the rebuilt file goes to standard output, the report to
    // standard error.
    const bool streaming;
    CvkString wholeExpected;
    CvkString targetName;
    CvkString targetPath;
    int pieceCount = 0;
    CvkWinFileIdentity scriptIdentity;
    // The run's lines.
    JoinReport report;
    TemporaryTarget temporary;
    // The piece's and the whole file's digest, on threads of their own
    // beside the reads and writes where the processors allow.
    DigestStage digests;
    // A console's dots while each piece is read.
    JoinProgress progress;
    int64_t totalBytes = 0;
    // The bytes of the first copy of each piece, measured at the start.
    int64_t splitBytes = 0;
    int missing = 0;
    int failed = 0;
    // With streaming, for each piece by its number (from 1): the folder of
    // the copy taken and what it held block by block, for the second read.
    int* takenFolders = nullptr;
    PieceBlockRecord takenBlocks;
    // The digest of the copy read last.
    CvkString copyDigest;
    CvkString pieceName;
    // The copy being read: its path, and its name as its lines show it.
    CvkString piecePath;
    CvkString shownName;
    // The MD5 that the checksum file of the copy read last records (empty
    // text when not known).
    CvkString copyRecorded;
    // Every piece as the join found it, for mending.
    std::vector<MendPiece> pieces;
};

}  // namespace

int JoinSplit(const JoinRequest& request) {
    JoinRun run(request);
    if (!run.Start()) return 0;
    PrintStalePieces(run.report, request.scriptPath, run.targetName.GetText(), run.pieceCount);
    const int mended = run.MendFirst();
    if (mended >= 0) return mended;
    run.pieces.assign(static_cast<size_t>(run.pieceCount), MendPiece());
    for (int number = 1; number <= run.pieceCount; ++number) {
        if (!run.JoinPiece(number)) return 0;
    }
    return run.End();
}
