#include "app/kerfjoin/JoinSplit.h"

#include <stdint.h>
#include <string.h>

#include "app/FileNamePart.h"
#include "app/Invariant.h"
#include "app/LastError.h"
#include "app/PieceChecksumFile.h"
#include "app/RestoreScript.h"
#include "app/kerfjoin/JoinProgress.h"
#include "app/kerfjoin/JoinReport.h"
#include "app/kerfjoin/SmallFile.h"
#include "app/kerfjoin/StalePieces.h"
#include "app/kerfjoin/TemporaryTarget.h"
#include "core/CvkString.h"
#include "core/CvkWinFileIdentity.h"
#include "core/CvkWinReadableFile.h"
#include "digest/DigestStage.h"
#include "platform/Platform.h"

namespace {

// The largest files read whole, passed to the texts that refuse a larger
// one. A script: far above any the split writes (a thousand pieces of long
// names take some hundred kilobytes), and far below what would strain memory.
const int kMaxScriptMiB = 64;
// A checksum file is some hundred bytes; more is not one.
const int kMaxChecksumFileKiB = 64;

// Prints text for name with the system's last error, in English, as its
// reason; with a path, the text names the path before the reason.
void PrintWithLastError(JoinText text, const char* name, const char* path = nullptr) {
    CvkString error;
    FormatLastErrorInEnglish(error);
    if (path != nullptr) {
        PrintJoinText(text, name, path, error.GetText());
    } else {
        PrintJoinText(text, name, error.GetText());
    }
}

// What joining one piece found: the piece matched its checksum file, had
// none, was missing or failed; or the temporary target could not be written,
// or the piece or its checksum file is not a file to read, either of which
// ends the run.
enum PieceResult { kMatched, kUnchecked, kMissing, kFailed, kTargetFailed, kRefused };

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
    JoinRun(const char* script, int options)
        : scriptPath(script),
          checkOnly((options & kJoinCheckOnly) != 0),
          replace((options & kJoinReplace) != 0),
          digests(DigestStage::ChooseThreads()),
          progress(JoinProgress::StandardOutputIsConsole()) {}

    // Run start: the script is read, and unless checking only, a target that
    // exists is refused, unless it is a file that may be replaced, before any
    // piece is read (the rename at the end refuses it again if it appeared
    // meanwhile), and the temporary target made beside it, with a line for
    // the temporary files of earlier runs it found there. 1 when the join
    // may go on; 0 after printing why not.
    int Start() {
        if (!ReadScript()) return 0;
        GetPathBeside(scriptPath, targetName.GetText(), targetPath);
        if (checkOnly) return 1;
        const char* const target = targetName.GetText();
        const DWORD attributes = GetFileAttributesA(targetPath.GetText());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            PrintJoinText(kTargetIsFolder, target);
            return 0;
        }
        if (attributes != INVALID_FILE_ATTRIBUTES && !replace) {
            const bool dangling =
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && LeadsNowhere(targetPath.GetText());
            PrintJoinText(dangling ? kTargetDangling : kTargetExists, target);
            return 0;
        }
        if (!temporary.Create(targetPath.GetText())) {
            PrintWithLastError(kNoTemporaryFile, target);
            return 0;
        }
        PrintLeftovers();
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
            PrintJoinText(kOneLeftover, targetName.GetText(), first.GetText());
            return;
        }
        CvkString last;
        TemporaryTarget::GetNumberedPath(targetPath.GetText(), found, last);
        PrintJoinText(kManyLeftovers, targetName.GetText(), found, first.GetText(), last.GetText());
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
        CvkWinReadableFile file;
        CvkString text;
        int length = 0;
        if (!file.Open(scriptPath)) {
            PrintWithLastError(kScriptUnreadable, scriptPath);
            return 0;
        }
        if (!file.IsDiskFile()) {
            PrintJoinText(kScriptRefused, scriptPath, GetJoinText(kIsNotRegularFile));
            return 0;
        }
        file.GetIdentity(scriptIdentity);
        if (!LoadSmallFile(file, kMaxScriptMiB << 20, text, length)) {
            if (GetLastError() == ERROR_FILE_TOO_LARGE) {
                PrintJoinText(kScriptTooLarge, scriptPath, kMaxScriptMiB);
            } else {
                PrintWithLastError(kScriptUnreadable, scriptPath);
            }
            return 0;
        }
        if (IsUnfinishedSplitScript(length)) {
            PrintJoinText(kScriptUnfinished, scriptPath);
            return 0;
        }
        CvkString problem;
        if (!ReadRestoreScript(text.GetText(), length, wholeExpected, targetName, pieceCount,
                               problem)) {
            PrintJoinText(kScriptMalformed, scriptPath, problem.GetText());
            return 0;
        }
        return 1;
    }

    // Each piece, by its number: read once, each block into the temporary
    // target while it is open and into the digests, then checked against its
    // checksum file; its line printed. A piece missing or wrong means the
    // target cannot be whole any more, but the other pieces are still
    // checked, so that one run names every piece that is wrong. 0 when the
    // temporary target could not be written, after the run's last line.
    int JoinPiece(int number) {
        GetPieceName(targetName.GetText(), number, pieceName);
        GetPathBeside(scriptPath, pieceName.GetText(), piecePath);
        const PieceResult result = ReadPiece();
        if (result == kTargetFailed || result == kRefused) return 0;
        if (result == kMissing) ++missing;
        if (result == kFailed) ++failed;
        if (result == kMissing || result == kFailed) temporary.Discard();
        return 1;
    }

    // Reads the piece at piecePath, named pieceName, as JoinPiece says, and
    // prints its line, or for kTargetFailed the run's last line; adds the
    // bytes read to totalBytes.
    PieceResult ReadPiece() {
        const char* const name = pieceName.GetText();
        CvkWinReadableFile piece;
        if (!piece.Open(piecePath.GetText())) {
            if (GetLastError() != ERROR_FILE_NOT_FOUND) {
                PrintWithLastError(kPieceCannotOpen, name);
                return kFailed;
            }
            PrintJoinText(kPieceMissing, name);
            return kMissing;
        }
        const JoinText refusal = RefusalOf(piece);
        if (refusal != kJoinTextCount) {
            PrintJoinText(kPieceRefused, name, GetJoinText(refusal), WrittenText());
            return kRefused;
        }
        progress.StartPiece(name, piece.GetSize());
        int64_t pieceBytes = 0;
        for (;;) {
            unsigned char* block = digests.GetBlock();
            const int got = piece.Read(block, DigestStage::kBlockSize);
            if (got < 0) {
                PrintWithLastError(kPieceCannotRead, name);
                digests.Submit(block, 0);
                CvkString abandoned;
                digests.EndPiece(abandoned);
                return kFailed;
            }
            if (got == 0) {
                digests.Submit(block, 0);
                break;
            }
            if (temporary.IsOpen() && !temporary.Write(block, static_cast<unsigned>(got))) {
                PrintWithLastError(kTemporaryWriteFailed, targetName.GetText(),
                                   temporary.GetPath());
                digests.Submit(block, 0);
                return kTargetFailed;
            }
            // The stage's own block, read into up to its size: a refusal is a
            // fault of this loop, not of the piece.
            CHECK_INVARIANT(digests.Submit(block, static_cast<unsigned>(got)));
            totalBytes += got;
            pieceBytes += got;
            progress.Advance(pieceBytes);
        }
        CvkString digest;
        digests.EndPiece(digest);
        return CheckPieceDigest(digest.GetText());
    }

    // Compares the digest of the piece just read with its checksum file
    // beside it, and prints the piece's line. The checksum file belongs to
    // the piece by its name; of the path it records only the last component
    // must be the piece's name, whatever folder it names.
    PieceResult CheckPieceDigest(const char* digestText) {
        const char* const name = pieceName.GetText();
        CvkString checksumPath;
        GetPieceChecksumPath(piecePath.GetText(), checksumPath);
        CvkWinReadableFile file;
        CvkString text;
        int length = 0;
        if (!file.Open(checksumPath.GetText())) {
            if (GetLastError() == ERROR_FILE_NOT_FOUND) {
                PrintJoinText(kPieceUnchecked, name);
                return kUnchecked;
            }
            PrintWithLastError(kChecksumFileUnreadable, name);
            return kFailed;
        }
        const JoinText refusal = RefusalOf(file);
        if (refusal != kJoinTextCount) {
            PrintJoinText(kChecksumFileRefused, name, GetJoinText(refusal), WrittenText());
            return kRefused;
        }
        if (!LoadSmallFile(file, kMaxChecksumFileKiB << 10, text, length)) {
            if (GetLastError() == ERROR_FILE_TOO_LARGE) {
                PrintJoinText(kChecksumFileTooLarge, name, kMaxChecksumFileKiB);
            } else {
                PrintWithLastError(kChecksumFileUnreadable, name);
            }
            return kFailed;
        }
        CvkString recordedDigest;
        CvkString recordedPath;
        CvkString recordedName;
        if (!ReadPieceChecksumFile(text.GetText(), length, recordedDigest, recordedPath)) {
            PrintJoinText(kChecksumFileMalformed, name);
            return kFailed;
        }
        GetFileNamePart(recordedPath.GetText(), recordedName);
        if (strcmp(recordedName.GetText(), name) != 0) {
            PrintJoinText(kChecksumFileForOther, name, recordedName.GetText());
            return kFailed;
        }
        if (strcmp(recordedDigest.GetText(), digestText) != 0) {
            PrintJoinText(kPieceDigestDiffers, name, digestText, recordedDigest.GetText());
            return kFailed;
        }
        PrintJoinText(kPieceOk, name);
        return kMatched;
    }

    // "; nothing written" for a run that would write, else empty text.
    const char* WrittenText() const { return checkOnly ? "" : GetJoinText(kNothingWritten); }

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
        if (missing != 0 || failed != 0) {
            PrintJoinText(kPiecesWrong, target, pieces, missing, failed, nothingWritten);
            return 0;
        }
        char size[24];
        FormatByteCount(totalBytes, size);
        if (strcmp(digest, wholeExpected.GetText()) != 0) {
            // A script cut at the end of a line lists fewer pieces than there
            // are: say so when the next piece lies beside it (asked by name
            // only, never opened).
            GetPieceName(target, pieceCount + 1, pieceName);
            GetPathBeside(scriptPath, pieceName.GetText(), piecePath);
            const bool more = GetFileAttributesA(piecePath.GetText()) != INVALID_FILE_ATTRIBUTES;
            PrintJoinText(kWholeDigestDiffers, target, pieces, size, digest,
                          wholeExpected.GetText(), more ? GetJoinText(kUnlistedPiece) : "",
                          more ? pieceName.GetText() : "", nothingWritten);
            return 0;
        }
        if (!checkOnly && !temporary.Commit(targetPath.GetText(), replace ? 1 : 0)) {
            const bool appeared = GetLastError() == ERROR_ALREADY_EXISTS;
            CvkString error;
            FormatLastErrorInEnglish(error);
            PrintJoinText(appeared ? kTargetAppeared : kRenameFailed, target, pieces, size, digest,
                          error.GetText());
            return 0;
        }
        PrintJoinText(checkOnly ? kJoinChecked : kJoinWritten, target, pieces, size, digest,
                      targetPath.GetText());
        return 1;
    }

    const char* const scriptPath;
    const bool checkOnly;
    const bool replace;
    CvkString wholeExpected;
    CvkString targetName;
    CvkString targetPath;
    int pieceCount = 0;
    CvkWinFileIdentity scriptIdentity;
    TemporaryTarget temporary;
    // The piece's and the whole file's digest, on threads of their own
    // beside the reads and writes where the processors allow.
    DigestStage digests;
    // A console's dots while each piece is read.
    JoinProgress progress;
    int64_t totalBytes = 0;
    int missing = 0;
    int failed = 0;
    CvkString pieceName;
    CvkString piecePath;
};

}  // namespace

int JoinSplit(const char* scriptPath, int options) {
    JoinRun run(scriptPath, options);
    if (!run.Start()) return 0;
    PrintStalePieces(scriptPath, run.targetName.GetText(), run.pieceCount);
    for (int number = 1; number <= run.pieceCount; ++number) {
        if (!run.JoinPiece(number)) return 0;
    }
    return run.End();
}
