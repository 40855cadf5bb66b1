#include "app/kerfcut/SplitFile.h"

#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include "app/FileNamePart.h"
#include "app/Invariant.h"
#include "app/LastError.h"
#include "app/PieceChecksumFile.h"
#include "app/RestoreScript.h"
#include "app/RunReport.h"
#include "core/CvkAutoDelete.h"
#include "core/CvkString.h"
#include "core/CvkWinFileIdentity.h"
#include "core/CvkWinReadableFile.h"
#include "core/CvkWinWritableFile.h"
#include "digest/DigestStage.h"
#include "platform/Platform.h"

namespace {

const int64_t kBytesPerMiB = 1048576;
// A full piece shows 34 dots: the step runs up to ceil(33.33333333333333).
const double kProgressSteps = 33.33333333333333;
const double kMiBPerByte = 9.5367431640625e-07;  // 2^-20

// The path of piece number n: the piece name of the source path, or, with an
// output directory, the directory, a backslash and that name's last
// component. namePart is left holding the piece's base name.
void MakePiecePath(const char* sourcePath, const CvkString& outputDir, int n, CvkString& path,
                   CvkString& namePart) {
    GetPieceName(sourcePath, n, path);
    if (!outputDir.IsEmpty()) {
        GetFileNamePart(path.GetText(), namePart);
        JoinPath(outputDir.GetText(), namePart.GetText(), path);
    }
    GetFileNamePart(path.GetText(), namePart);
}

// The progress step of a piece filled with bytesInPiece bytes, from 1 to 34;
// a dot is printed each time it changes.
int ProgressStep(int64_t bytesInPiece, int64_t pieceSize) {
    const double ratio = static_cast<double>(bytesInPiece) / static_cast<double>(pieceSize);
    return static_cast<int>(RoundUpToDecimals(ratio * kProgressSteps, 0));
}

// The state of one split run and its actions at the run's points. Every
// object of the run is a member or owned by one, so leaving SplitFile on any
// path releases it all: the last piece file is closed, then the source, then
// the digest stage stops. Each action returns 1 when done and 0 after it
// printed the error line.
struct SplitRun {
    SplitRun(const char* source, int pieceSizeMiB, const char* outputDirectory)
        : digests(DigestStage::ChooseThreads()),
          sourcePath(source),
          pieceSize(static_cast<int64_t>(pieceSizeMiB) * kBytesPerMiB),
          outputDir(outputDirectory) {}

    // Run start, after the header: a source whose base name, the name every
    // output carries, is not one a split may have is refused before it is
    // opened (Windows would open "x." as "x") and before anything exists. Then
    // the source is opened and its identity taken, so that no output can be
    // the source (a source the system cannot identify, such as a pipe, is no
    // disk file an output could be); names too long for the system are
    // refused; a stale restore script is emptied before any piece.
    int Start() {
        GetFileNamePart(sourcePath, sourceBaseName);
        if (CheckSplitName(sourceBaseName.GetText()) != nullptr) {
            SetLastError(ERROR_INVALID_NAME);
            return Fail();
        }
        if (!source.Open(sourcePath)) return Fail();
        source.GetIdentity(sourceIdentity);
        if (!NamesFit()) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return Fail();
        }
        return StartRestoreScript(sourcePath, outputDir.GetText(), sourceIdentity) ? 1 : Fail();
    }

    // Whether every name the run will make fits the system's limit on one
    // name, so that a split never fails on a name after it wrote the pieces
    // before it. The longest are the restore script's and the checksum file
    // of the last piece, whose number has the most digits; a source of a
    // size the system cannot tell (a pipe) is asked for its first piece's.
    bool NamesFit() const {
        const int64_t size = source.GetSize();
        const int64_t pieces = size > 0 ? (size - 1) / pieceSize + 1 : 1;
        const int lastPiece = pieces < INT_MAX ? static_cast<int>(pieces) : INT_MAX;
        CvkString piecePath;
        CvkString pieceName;
        MakePiecePath(sourcePath, outputDir, lastPiece, piecePath, pieceName);
        CvkString checksumName;
        GetPieceChecksumPath(pieceName.GetText(), checksumName);
        CvkString scriptPath;
        BuildRestoreScriptPath(sourcePath, sourceBaseName.GetText(), outputDir.GetText(),
                               scriptPath);
        CvkString scriptName;
        GetFileNamePart(scriptPath.GetText(), scriptName);
        return PlatformFileNameLength(checksumName.GetText()) <= PLATFORM_MAX_FILE_NAME_LENGTH &&
               PlatformFileNameLength(scriptName.GetText()) <= PLATFORM_MAX_FILE_NAME_LENGTH;
    }

    // Piece start: the piece is named, the previous piece file closed (a
    // failed close is a failed write) before the next one is created, and its
    // report line printed.
    int StartPiece() {
        MakePiecePath(sourcePath, outputDir, ++pieceNumber, currentPiecePath, namePart);
        if (!ClosePiece()) return 0;
        piece.Attach(new CvkWinWritableFile);
        if (!piece.Get()->OpenReplacing(currentPiecePath.GetText(), sourceIdentity)) return Fail();
        lastStep = 0;
        printf("\n[%03d] %s ", pieceNumber, namePart.GetText());
        AppendPieceListEntry(pieceList, namePart.GetText());
        return 1;
    }

    // Each block: into the piece, then to both digests, then its dot; at the
    // piece's last byte the piece ends. Its file stays open until the next
    // piece starts or the run ends. The block is the one the stage gave and
    // no larger than a block: a stage that refuses it is a fault of this
    // loop, which stops the process.
    int PutBlock(unsigned char* block, unsigned length) {
        if (!piece.Get()->Write(block, length)) return Fail();
        CHECK_INVARIANT(digests.Submit(block, length));
        bytesInPiece += length;
        totalBytes += length;
        const int step = ProgressStep(bytesInPiece, pieceSize);
        if (step != lastStep) {
            printf(".");
            lastStep = step;
        }
        return bytesInPiece == pieceSize ? EndPiece() : 1;
    }

    // Piece end: the piece's checksum file is created while the digest
    // stage finishes the piece's last blocks, and written once their digest
    // is known; no piece is open afterwards.
    int EndPiece() {
        bytesInPiece = 0;
        if (!checksumFile.Create(currentPiecePath.GetText(), sourceIdentity)) return Fail();
        CvkString pieceDigest;
        digests.EndPiece(pieceDigest);
        if (!checksumFile.Finish(pieceDigest.GetText())) return Fail();
        currentPiecePath.Empty();
        return 1;
    }

    // Run end: the last piece file is closed; a piece still open (a short
    // last piece, or the empty piece of an empty source) gets its checksum
    // file; then the restore script and the footer.
    int End() {
        if (!ClosePiece()) return 0;
        if (!currentPiecePath.IsEmpty() && !EndPiece()) return 0;
        CvkString wholeDigest;
        digests.EndRun(wholeDigest);
        CvkString script;
        if (!BuildRestoreScript(wholeDigest.GetText(), pieceList.GetText(),
                                sourceBaseName.GetText(), script)) {
            return Fail();
        }
        CvkString scriptPath;
        BuildRestoreScriptPath(sourcePath, sourceBaseName.GetText(), outputDir.GetText(),
                               scriptPath);
        if (!WriteRestoreScript(scriptPath.GetText(), script.GetText(), script.GetLength(),
                                sourceIdentity)) {
            return Fail();
        }
        PrintRunFooter(static_cast<double>(totalBytes) * kMiBPerByte, pieceNumber);
        return 1;
    }

    int ClosePiece() { return piece.Get() == nullptr || piece.Get()->Close() ? 1 : Fail(); }

    static int Fail() {
        PrintLastError();
        return 0;
    }

    DigestStage digests;
    CvkWinReadableFile source;
    CvkWinFileIdentity sourceIdentity;
    CvkAutoDelete<CvkWinWritableFile> piece;
    PieceChecksumFile checksumFile;
    const char* const sourcePath;
    CvkString sourceBaseName;  // the name every output carries, from Start on
    const int64_t pieceSize;
    int64_t bytesInPiece = 0;
    int64_t totalBytes = 0;
    int lastStep = 0;
    int pieceNumber = 0;
    CvkString namePart;
    CvkString currentPiecePath;  // empty when no piece is open
    CvkString outputDir;
    CvkString pieceList;
};

}  // namespace

double RoundUpToDecimals(double value, int decimals) {
    // The power of ten by multiplication, exact up to 10^22 (the value pow
    // gives), and its inverse by one division: no call into the maths
    // library, which the command then need not load at start-up.
    double power = 1.0;
    for (int i = 0; i < decimals || i < -decimals; i++) power *= 10.0;
    const double scale = decimals < 0 ? 1.0 / power : power;
    return ceil(value * scale) / scale;
}

int SplitFile(const char* sourcePath, int pieceSizeMiB, const char* outputDirectory) {
    SplitRun run(sourcePath, pieceSizeMiB, outputDirectory);
    PrintRunHeader(sourcePath, run.outputDir.GetText());
    if (!run.Start()) return 0;
    for (;;) {
        const int64_t remaining = run.pieceSize - run.bytesInPiece;
        const unsigned request = remaining > DigestStage::kBlockSize
                                     ? DigestStage::kBlockSize
                                     : static_cast<unsigned>(remaining);
        unsigned char* block = run.digests.GetBlock();
        const int got = run.source.Read(block, request);
        // Creating a piece below sets the system's last error too; keep the
        // read's own error for the error line.
        const DWORD readError = got < 0 ? GetLastError() : ERROR_SUCCESS;
        if (run.bytesInPiece == 0) {
            // The source ended exactly at a piece border: no empty extra piece.
            if (got == 0 && run.totalBytes != 0) break;
            // Also before a failed first read, and for the one empty piece of
            // an empty source.
            if (!run.StartPiece()) return 0;
        }
        if (got < 0) {
            SetLastError(readError);
            return SplitRun::Fail();
        }
        if (got == 0) break;
        if (!run.PutBlock(block, static_cast<unsigned>(got))) return 0;
    }
    return run.End();
}
