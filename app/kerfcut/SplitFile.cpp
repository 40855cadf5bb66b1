#include "app/kerfcut/SplitFile.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include "app/FileNamePart.h"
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

// The path of piece number n: the source path followed by ".%03d.div", or,
// with an output directory, the directory, a backslash and that name's last
// component. namePart is left holding the piece's base name.
void MakePiecePath(const char* sourcePath, const CvkString& outputDir, int n, CvkString& path,
                   CvkString& namePart) {
    char suffix[256];
    sprintf(suffix, ".%03d.div", n);
    path.Set(sourcePath);
    path.Append(suffix);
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

// Closes the current piece file, if there is one. 1 when it closed; 0 after
// printing the error line.
int ClosePiece(CvkAutoDelete<CvkWinWritableFile>& piece) {
    if (piece.Get() == nullptr || piece.Get()->Close()) return 1;
    PrintLastError();
    return 0;
}

// Piece end: once the piece's bytes are digested, its checksum file is
// written, never over the source. 1 when it was, and path is emptied, as no
// piece is open afterwards; 0 after printing the error line.
int EndPiece(DigestStage& digests, CvkString& path, const CvkWinFileIdentity& source) {
    CvkString pieceDigest;
    digests.EndPiece(pieceDigest);
    if (!WritePieceChecksumFile(path.GetText(), pieceDigest.GetText(), source)) {
        PrintLastError();
        return 0;
    }
    path.Empty();
    return 1;
}

}  // namespace

double RoundUpToDecimals(double value, double decimals) {
    const double scale = pow(10.0, decimals);
    return ceil(value * scale) / scale;
}

int SplitFile(const char* sourcePath, int pieceSizeMiB, const char* outputDirectory) {
    // Run start. Everything of the run lives here or in a holder, so every
    // return releases it: the last piece file is closed, then the source, then
    // the digest stage stops.
    DigestStage digests(DigestStage::ChooseThreads());
    CvkWinReadableFile source;
    CvkAutoDelete<CvkWinWritableFile> piece;
    int64_t bytesInPiece = 0;
    int64_t totalBytes = 0;
    const int64_t pieceSize = static_cast<int64_t>(pieceSizeMiB) * kBytesPerMiB;
    int lastStep = 0;
    int pieceNumber = 0;
    CvkString namePart;
    CvkString currentPiecePath;
    CvkString outputDir(outputDirectory);
    CvkString pieceList;

    PrintRunHeader(sourcePath, outputDir.GetText());
    if (!source.Open(sourcePath)) {
        PrintLastError();
        return 0;
    }
    // No output may be the source; a stale script is emptied before any piece.
    CvkWinFileIdentity sourceIdentity;
    source.GetIdentity(sourceIdentity);
    if (!StartRestoreScript(sourcePath, outputDir.GetText(), sourceIdentity)) {
        PrintLastError();
        return 0;
    }

    for (;;) {
        const int64_t remaining = pieceSize - bytesInPiece;
        const unsigned request = remaining > DigestStage::kBlockSize
                                     ? DigestStage::kBlockSize
                                     : static_cast<unsigned>(remaining);
        unsigned char* block = digests.GetBlock();
        const int got = source.Read(block, request);
        // Creating a piece below sets the system's last error too; keep the
        // read's own error for the error line.
        const DWORD readError = got < 0 ? GetLastError() : ERROR_SUCCESS;

        if (bytesInPiece == 0) {
            // The source ended exactly at a piece border: no empty extra piece.
            if (got == 0 && totalBytes != 0) break;

            // Piece start; also before a failed first read, and for the one
            // empty piece of an empty source. The previous piece file is
            // closed before the next one is created: a failed close is a
            // failed write.
            MakePiecePath(sourcePath, outputDir, ++pieceNumber, currentPiecePath, namePart);
            if (!ClosePiece(piece)) return 0;
            piece.Attach(new CvkWinWritableFile);
            if (!piece.Get()->OpenReplacing(currentPiecePath.GetText(), sourceIdentity)) {
                PrintLastError();
                return 0;
            }
            lastStep = 0;
            printf("\n[%03d] %s ", pieceNumber, namePart.GetText());
            AppendPieceListEntry(pieceList, namePart.GetText());
        }
        if (got < 0) {
            SetLastError(readError);
            PrintLastError();
            return 0;
        }
        if (got == 0) break;

        // Each block: into the piece, then to both digests.
        if (!piece.Get()->Write(block, static_cast<unsigned>(got))) {
            PrintLastError();
            return 0;
        }
        digests.Submit(block, static_cast<unsigned>(got));
        bytesInPiece += got;
        totalBytes += got;
        const int step = ProgressStep(bytesInPiece, pieceSize);
        if (step != lastStep) {
            printf(".");
            lastStep = step;
        }

        // Piece end: the piece is full; its file stays open until the next
        // piece starts or the run ends.
        if (bytesInPiece == pieceSize) {
            bytesInPiece = 0;
            if (!EndPiece(digests, currentPiecePath, sourceIdentity)) return 0;
        }
    }

    // Run end: the checksum file of a piece still open (a short last piece,
    // or the empty piece of an empty source), the restore script, the footer.
    // The last piece is closed first: a failed close is a failed write.
    if (!ClosePiece(piece)) return 0;
    if (!currentPiecePath.IsEmpty() && !EndPiece(digests, currentPiecePath, sourceIdentity)) {
        return 0;
    }
    CvkString wholeDigest;
    digests.EndRun(wholeDigest);
    CvkString sourceBaseName;
    GetFileNamePart(sourcePath, sourceBaseName);
    CvkString script;
    if (!BuildRestoreScript(wholeDigest.GetText(), pieceList.GetText(), sourceBaseName.GetText(),
                            script)) {
        PrintLastError();
        return 0;
    }
    CvkString scriptPath;
    BuildRestoreScriptPath(sourcePath, sourceBaseName.GetText(), outputDir.GetText(), scriptPath);
    if (!WriteRestoreScript(scriptPath.GetText(), script.GetText(), script.GetLength(),
                            sourceIdentity)) {
        PrintLastError();
        return 0;
    }
    PrintRunFooter(static_cast<double>(totalBytes) * kMiBPerByte, pieceNumber);
    return 1;
}
