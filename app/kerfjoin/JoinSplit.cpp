#include "app/kerfjoin/JoinSplit.h"

#include <stdint.h>
#include <string.h>

#include "app/FileNamePart.h"
#include "app/LastError.h"
#include "app/PieceChecksumFile.h"
#include "app/RestoreScript.h"
#include "app/kerfjoin/JoinProgress.h"
#include "app/kerfjoin/JoinReport.h"
#include "app/kerfjoin/SmallFile.h"
#include "app/kerfjoin/TemporaryTarget.h"
#include "core/CvkString.h"
#include "core/CvkWinReadableFile.h"
#include "digest/DigestStage.h"
#include "platform/Platform.h"

namespace {

// Far above any script the split writes (a thousand pieces of long names
// take some hundred kilobytes), and far below what would strain memory.
const int kMaxScriptBytes = 64 << 20;
// A checksum file is some hundred bytes; more is not one.
const int kMaxChecksumFileBytes = 64 << 10;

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
// which ends the run.
enum PieceResult { kMatched, kUnchecked, kMissing, kFailed, kTargetFailed };

// Compares the digest of the piece named pieceName at piecePath with its
// checksum file beside it, and prints the piece's line. The checksum file
// belongs to the piece by its name; of the path it records only the last
// component must be the piece's name, whatever folder it names.
PieceResult CheckPieceDigest(const char* pieceName, const char* piecePath, const char* digestText) {
    CvkString checksumPath;
    GetPieceChecksumPath(piecePath, checksumPath);
    CvkString text;
    int length = 0;
    if (!LoadSmallFile(checksumPath.GetText(), kMaxChecksumFileBytes, text, length)) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            PrintJoinText(kPieceUnchecked, pieceName);
            return kUnchecked;
        }
        PrintWithLastError(kChecksumFileUnreadable, pieceName);
        return kFailed;
    }
    CvkString recordedDigest;
    CvkString recordedPath;
    CvkString recordedName;
    if (!ReadPieceChecksumFile(text.GetText(), length, recordedDigest, recordedPath)) {
        PrintJoinText(kChecksumFileMalformed, pieceName);
        return kFailed;
    }
    GetFileNamePart(recordedPath.GetText(), recordedName);
    if (strcmp(recordedName.GetText(), pieceName) != 0) {
        PrintJoinText(kChecksumFileForOther, pieceName, recordedName.GetText());
        return kFailed;
    }
    if (strcmp(recordedDigest.GetText(), digestText) != 0) {
        PrintJoinText(kPieceDigestDiffers, pieceName, digestText, recordedDigest.GetText());
        return kFailed;
    }
    PrintJoinText(kPieceOk, pieceName);
    return kMatched;
}

// Reads the restore script at path into its whole digest, the target's name
// and the pieces' count. 1 when it is one kerfcut writes; 0 after printing
// why not.
int ReadScriptFile(const char* path, CvkString& wholeDigest, CvkString& targetName,
                   int& pieceCount) {
    CvkString text;
    int length = 0;
    if (!LoadSmallFile(path, kMaxScriptBytes, text, length)) {
        PrintWithLastError(kScriptUnreadable, path);
        return 0;
    }
    CvkString problem;
    if (!ReadRestoreScript(text.GetText(), length, wholeDigest, targetName, pieceCount, problem)) {
        PrintJoinText(kScriptMalformed, path, problem.GetText());
        return 0;
    }
    return 1;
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
    // meanwhile), and the temporary target made beside it. 1 when the join
    // may go on; 0 after printing why not.
    int Start() {
        if (!ReadScriptFile(scriptPath, wholeExpected, targetName, pieceCount)) return 0;
        GetPathBeside(scriptPath, targetName.GetText(), targetPath);
        if (checkOnly) return 1;
        const char* const target = targetName.GetText();
        const DWORD attributes = GetFileAttributesA(targetPath.GetText());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            PrintJoinText(kTargetIsFolder, target);
            return 0;
        }
        if (attributes != INVALID_FILE_ATTRIBUTES && !replace) {
            PrintJoinText(kTargetExists, target);
            return 0;
        }
        if (!temporary.Create(targetPath.GetText())) {
            PrintWithLastError(kNoTemporaryFile, target);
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
        if (result == kTargetFailed) return 0;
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
            if (!digests.Submit(block, static_cast<unsigned>(got))) {
                PrintWithLastError(kPieceCannotRead, name);
                return kFailed;
            }
            totalBytes += got;
            pieceBytes += got;
            progress.Advance(pieceBytes);
        }
        CvkString digest;
        digests.EndPiece(digest);
        return CheckPieceDigest(name, piecePath.GetText(), digest.GetText());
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
        const char* const nothingWritten = checkOnly ? "" : GetJoinText(kNothingWritten);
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
    for (int number = 1; number <= run.pieceCount; ++number) {
        if (!run.JoinPiece(number)) return 0;
    }
    return run.End();
}
