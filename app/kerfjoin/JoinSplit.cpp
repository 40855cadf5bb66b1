#include "app/kerfjoin/JoinSplit.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "app/FileNamePart.h"
#include "app/LastError.h"
#include "app/PieceChecksumFile.h"
#include "app/RestoreScript.h"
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

// The folder part of path, separator included ("" for a bare name), so that
// the folder followed by a name is that name beside path's file. "X:name"
// names a file in the current folder of drive X, whose folder part is "X:".
void GetFolderPart(const char* path, CvkString& folder) {
    CvkString base;
    GetFileNamePart(path, base);
    int length = lstrlenA(path) - base.GetLength();
    const char drive = path[0];
    if (length == 0 && ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) &&
        path[1] == ':') {
        length = 2;
    }
    CvkString result(path);
    result.GetText()[length] = '\0';
    folder.Set(result.GetText());
}

// The decimal digits of a byte count.
void FormatCount(int64_t count, char* text) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count > 0);
    while (n > 0) *text++ = digits[--n];
    *text = '\0';
}

// What joining one piece found: the piece matched its checksum file, had
// none, was missing or failed; or the temporary target could not be written,
// which ends the run.
enum PieceResult { kPieceOk, kPieceUnchecked, kPieceMissing, kPieceFailed, kTargetFailed };

// Compares the digest of the piece named pieceName at piecePath with its
// checksum file beside it, and prints the piece's line. The checksum file
// belongs to the piece by its name; of the path it records only the last
// component must be the piece's name, whatever folder it names.
PieceResult CheckPieceDigest(const char* pieceName, const char* piecePath, const char* digestText) {
    CvkString checksumPath(piecePath);
    checksumPath.Append(".md5");
    CvkString text;
    int length = 0;
    if (!LoadSmallFile(checksumPath.GetText(), kMaxChecksumFileBytes, text, length)) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            printf("%s: no checksum file\n", pieceName);
            return kPieceUnchecked;
        }
        CvkString error;
        FormatLastErrorInEnglish(error);
        printf("%s: FAILED (its checksum file cannot be read: %s)\n", pieceName, error.GetText());
        return kPieceFailed;
    }
    CvkString recordedDigest;
    CvkString recordedPath;
    CvkString recordedName;
    if (!ReadPieceChecksumFile(text.GetText(), length, recordedDigest, recordedPath)) {
        printf("%s: FAILED (its checksum file is not one that kerfcut writes)\n", pieceName);
        return kPieceFailed;
    }
    GetFileNamePart(recordedPath.GetText(), recordedName);
    if (strcmp(recordedName.GetText(), pieceName) != 0) {
        printf("%s: FAILED (its checksum file is for %s)\n", pieceName, recordedName.GetText());
        return kPieceFailed;
    }
    if (strcmp(recordedDigest.GetText(), digestText) != 0) {
        printf("%s: FAILED (MD5 %s, its checksum file records %s)\n", pieceName, digestText,
               recordedDigest.GetText());
        return kPieceFailed;
    }
    printf("%s: OK\n", pieceName);
    return kPieceOk;
}

// Reads the restore script at path into its whole digest, the target's name
// and the pieces' count. 1 when it is one kerfcut writes; 0 after printing
// why not.
int ReadScriptFile(const char* path, CvkString& wholeDigest, CvkString& targetName,
                   int& pieceCount) {
    CvkString text;
    int length = 0;
    if (!LoadSmallFile(path, kMaxScriptBytes, text, length)) {
        CvkString error;
        FormatLastErrorInEnglish(error);
        printf("%s: cannot be read (%s)\n", path, error.GetText());
        return 0;
    }
    CvkString problem;
    if (!ReadRestoreScript(text.GetText(), length, wholeDigest, targetName, pieceCount, problem)) {
        printf("%s: not a restore script that kerfcut writes, %s\n", path, problem.GetText());
        return 0;
    }
    return 1;
}

// Refuses a target that exists, unless it is a file that may be replaced,
// before any piece is read (the rename at the end refuses it again if it
// appeared meanwhile), and makes the temporary target beside it. 1 when the
// join may go on; 0 after printing why not.
int PrepareTarget(const char* folder, const char* target, const char* targetPath, int options,
                  TemporaryTarget& temporary) {
    const DWORD attributes = GetFileAttributesA(targetPath);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        printf("%s: FAILED (a folder of that name exists); nothing written\n", target);
        return 0;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && !(options & kJoinReplace)) {
        printf("%s: FAILED (the file exists; --force replaces it); nothing written\n", target);
        return 0;
    }
    if (!temporary.Create(folder, target)) {
        CvkString error;
        FormatLastErrorInEnglish(error);
        printf("%s: FAILED (no temporary file can be made beside it: %s); nothing written\n",
               target, error.GetText());
        return 0;
    }
    return 1;
}

// Reads the piece at piecePath once: each block into the temporary target,
// while it is open, and into the digests; then compares the piece's digest
// with its checksum file. Prints the piece's line, or for kTargetFailed the
// run's last line; adds the bytes read to totalBytes.
PieceResult JoinPiece(const char* pieceName, const char* piecePath, const char* target,
                      DigestStage& digests, TemporaryTarget& temporary, int64_t& totalBytes) {
    CvkString error;
    CvkWinReadableFile piece;
    if (!piece.Open(piecePath)) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            printf("%s: MISSING\n", pieceName);
            return kPieceMissing;
        }
        FormatLastErrorInEnglish(error);
        printf("%s: FAILED (cannot be opened: %s)\n", pieceName, error.GetText());
        return kPieceFailed;
    }
    // Each block: read into it, write it to the temporary target, hand it to
    // the digests.
    for (;;) {
        unsigned char* block = digests.GetBlock();
        const int got = piece.Read(block, DigestStage::kBlockSize);
        if (got < 0) {
            FormatLastErrorInEnglish(error);
            digests.Submit(block, 0);
            CvkString abandoned;
            digests.EndPiece(abandoned);
            printf("%s: FAILED (cannot be read: %s)\n", pieceName, error.GetText());
            return kPieceFailed;
        }
        if (got == 0) {
            digests.Submit(block, 0);
            break;
        }
        if (temporary.IsOpen() && !temporary.Write(block, static_cast<unsigned>(got))) {
            FormatLastErrorInEnglish(error);
            digests.Submit(block, 0);
            printf("%s: FAILED (cannot write %s: %s); nothing written\n", target,
                   temporary.GetPath(), error.GetText());
            return kTargetFailed;
        }
        if (!digests.Submit(block, static_cast<unsigned>(got))) {
            FormatLastErrorInEnglish(error);
            printf("%s: FAILED (cannot be read: %s)\n", pieceName, error.GetText());
            return kPieceFailed;
        }
        totalBytes += got;
    }
    CvkString digest;
    digests.EndPiece(digest);
    return CheckPieceDigest(pieceName, piecePath, digest.GetText());
}

}  // namespace

int JoinSplit(const char* scriptPath, int options) {
    const bool checkOnly = (options & kJoinCheckOnly) != 0;
    const char* const nothingWritten = checkOnly ? "" : "; nothing written";

    CvkString wholeExpected;
    CvkString targetName;
    int pieceCount = 0;
    if (!ReadScriptFile(scriptPath, wholeExpected, targetName, pieceCount)) return 0;
    CvkString folder;
    GetFolderPart(scriptPath, folder);
    CvkString targetPath(folder.GetText());
    targetPath.Append(targetName.GetText());
    const char* const target = targetName.GetText();
    TemporaryTarget temporary;
    if (!checkOnly &&
        !PrepareTarget(folder.GetText(), target, targetPath.GetText(), options, temporary)) {
        return 0;
    }

    // The piece's and the whole file's digest, on threads of their own
    // beside the reads and writes where the processors allow.
    DigestStage digests(DigestStage::ChooseThreads());
    int64_t totalBytes = 0;
    int missing = 0;
    int failed = 0;
    CvkString pieceName;
    CvkString piecePath;
    for (int number = 1; number <= pieceCount; ++number) {
        GetPieceName(target, number, pieceName);
        piecePath.Set(folder);
        piecePath.Append(pieceName.GetText());
        const PieceResult result = JoinPiece(pieceName.GetText(), piecePath.GetText(), target,
                                             digests, temporary, totalBytes);
        if (result == kTargetFailed) return 0;
        if (result == kPieceMissing) ++missing;
        if (result == kPieceFailed) ++failed;
        if (result == kPieceMissing || result == kPieceFailed) {
            // The target cannot be whole any more; the other pieces are
            // still checked, so that one run names every piece that is wrong.
            temporary.Discard();
        }
    }

    CvkString wholeDigest;
    digests.EndRun(wholeDigest);
    char pieces[32];
    sprintf(pieces, pieceCount == 1 ? "%d piece" : "%d pieces", pieceCount);
    if (missing != 0 || failed != 0) {
        printf("%s: FAILED (%s: %d missing, %d failed)%s\n", target, pieces, missing, failed,
               nothingWritten);
        return 0;
    }
    char size[24];
    FormatCount(totalBytes, size);
    if (strcmp(wholeDigest.GetText(), wholeExpected.GetText()) != 0) {
        // A script cut at the end of a line lists fewer pieces than there
        // are: say so when the next piece lies beside it (asked by name
        // only, never opened).
        GetPieceName(target, pieceCount + 1, pieceName);
        piecePath.Set(folder);
        piecePath.Append(pieceName.GetText());
        const bool more = GetFileAttributesA(piecePath.GetText()) != INVALID_FILE_ATTRIBUTES;
        printf("%s: FAILED (%s, %s bytes, MD5 %s, the script records %s%s%s)%s\n", target, pieces,
               size, wholeDigest.GetText(), wholeExpected.GetText(),
               more ? "; the script does not list " : "", more ? pieceName.GetText() : "",
               nothingWritten);
        return 0;
    }
    if (!checkOnly && !temporary.Commit(targetPath.GetText(), options & kJoinReplace)) {
        const bool exists = GetLastError() == ERROR_ALREADY_EXISTS;
        CvkString error;
        FormatLastErrorInEnglish(error);
        printf("%s: FAILED (%s, %s bytes, MD5 %s; %s: %s); nothing written\n", target, pieces, size,
               wholeDigest.GetText(),
               exists ? "the file appeared meanwhile" : "cannot rename the temporary file to it",
               error.GetText());
        return 0;
    }
    printf("%s: OK (%s, %s bytes, MD5 %s)%s\n", target, pieces, size, wholeDigest.GetText(),
           checkOnly ? "" : ", written");
    return 1;
}
