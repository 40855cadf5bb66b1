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
#include "core/CvkAutoDelete3.h"
#include "core/CvkString.h"
#include "core/CvkWinFileIdentity.h"
#include "core/CvkWinReadableFile.h"
#include "core/CvkWinWritableFile.h"
#include "digest/Md5.h"
#include "digest/Md5Pair.h"
#include "platform/Platform.h"

namespace {

const int kBlockSize = 4096;
const int64_t kBytesPerMiB = 1048576;
// A full piece shows 34 dots: the step runs up to ceil(33.33333333333333).
const double kProgressSteps = 33.33333333333333;
const double kMiBPerByte = 9.5367431640625e-07;  // 2^-20

// The digest of one piece or of the whole source, and its text.
struct Digest {
    MD5_CTX context;
    unsigned char bytes[16];
    CvkString text;

    void Finish() {
        MD5Final(bytes, &context);
        Md5ToHex(bytes, text);
    }
};

}  // namespace

double RoundUpToDecimals(double value, double decimals) {
    const double scale = pow(10.0, decimals);
    return ceil(value * scale) / scale;
}

int SplitFile(const char* sourcePath, int pieceSizeMiB, const char* outputDirectory) {
    // Run start. Everything of the run lives here or in a holder, so every
    // return releases it: the last piece file is closed, then the source.
    CvkWinReadableFile source;
    CvkAutoDelete<CvkWinWritableFile> piece;
    Digest whole;
    Digest pieceDigest;
    MD5Init(&whole.context);
    MD5Init(&pieceDigest.context);
    int64_t bytesInPiece = 0;
    int64_t totalBytes = 0;
    const int64_t pieceSize = static_cast<int64_t>(pieceSizeMiB) * kBytesPerMiB;
    int lastStep = 0;
    int pieceNumber = 0;
    CvkString namePart;
    CvkString currentPiecePath;
    CvkString outputDir(outputDirectory);
    CvkString pieceList;
    CvkAutoDelete3<unsigned char> block(new unsigned char[kBlockSize]);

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
        const unsigned request =
            remaining > kBlockSize ? kBlockSize : static_cast<unsigned>(remaining);
        const int got = source.Read(block.Get(), request);
        // Creating a piece below sets the system's last error too; keep the
        // read's own error for the error line.
        const DWORD readError = got < 0 ? GetLastError() : ERROR_SUCCESS;

        if (bytesInPiece == 0) {
            // The source ended exactly at a piece border: no empty extra piece.
            if (got == 0 && totalBytes != 0) break;

            // Piece start; also before a failed first read, and for the one
            // empty piece of an empty source.
            char suffix[256];
            sprintf(suffix, ".%03d.div", ++pieceNumber);
            currentPiecePath.Set(sourcePath);
            currentPiecePath.Append(suffix);
            if (!outputDir.IsEmpty()) {
                GetFileNamePart(currentPiecePath.GetText(), namePart);
                JoinPath(outputDir.GetText(), namePart.GetText(), currentPiecePath);
            }
            // The previous piece file is closed before the next one is created.
            if (piece.Get() != nullptr && !piece.Get()->Close()) {
                PrintLastError();
                return 0;
            }
            piece.Attach(new CvkWinWritableFile);
            if (!piece.Get()->OpenReplacing(currentPiecePath.GetText(), sourceIdentity)) {
                PrintLastError();
                return 0;
            }
            MD5Init(&pieceDigest.context);
            lastStep = 0;
            GetFileNamePart(currentPiecePath.GetText(), namePart);
            printf("\n[%03d] %s ", pieceNumber, namePart.GetText());
            AppendPieceListEntry(pieceList, namePart.GetText());
        }
        if (got < 0) {
            SetLastError(readError);
            PrintLastError();
            return 0;
        }
        if (got == 0) break;

        // Each block: into the piece, then into both digests in one pass.
        if (!piece.Get()->Write(block.Get(), static_cast<unsigned>(got))) {
            PrintLastError();
            return 0;
        }
        MD5UpdatePair(&whole.context, &pieceDigest.context, block.Get(),
                      static_cast<unsigned>(got));
        bytesInPiece += got;
        totalBytes += got;
        const double ratio = static_cast<double>(bytesInPiece) / static_cast<double>(pieceSize);
        const int step = static_cast<int>(RoundUpToDecimals(ratio * kProgressSteps, 0));
        if (step != lastStep) {
            printf(".");
            lastStep = step;
        }

        // Piece end: the piece is full; its file stays open until the next
        // piece starts or the run ends.
        if (bytesInPiece == pieceSize) {
            bytesInPiece = 0;
            pieceDigest.Finish();
            if (!WritePieceChecksumFile(currentPiecePath.GetText(), pieceDigest.text.GetText(),
                                        sourceIdentity)) {
                PrintLastError();
                return 0;
            }
            currentPiecePath.Empty();
        }
    }

    // Run end: the checksum file of a piece still open (a short last piece,
    // or the empty piece of an empty source), the restore script, the footer.
    // The last piece is closed first: a failed close is a failed write.
    if (piece.Get() != nullptr && !piece.Get()->Close()) {
        PrintLastError();
        return 0;
    }
    if (!currentPiecePath.IsEmpty()) {
        pieceDigest.Finish();
        if (!WritePieceChecksumFile(currentPiecePath.GetText(), pieceDigest.text.GetText(),
                                    sourceIdentity)) {
            PrintLastError();
            return 0;
        }
    }
    whole.Finish();
    CvkString sourceBaseName;
    GetFileNamePart(sourcePath, sourceBaseName);
    CvkString script;
    if (!BuildRestoreScript(whole.text.GetText(), pieceList.GetText(), sourceBaseName.GetText(),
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
