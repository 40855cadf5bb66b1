/*
 * Sends a mended split to standard output in two passes over the same SplitMender. The first pass
 * reads each piece, digests it and records its blocks in takenBlocks; no byte goes out until the
 * pieces' digests and the whole digest have passed. The second pass reads the pieces again in the
 * block sizes of that record and gives each block with its CRC-32 to PieceStream. Rebuilt slices
 * must stay available through both passes, so the scratch file, when there is one, is held open
 * until Send returns.
 */
#include "app/kerfjoin/MendedStream.h"

#include <string.h>

#include <vector>

#include "app/Invariant.h"
#include "app/LastError.h"
#include "app/kerfjoin/JoinState.h"
#include "app/kerfjoin/MendReport.h"
#include "app/kerfjoin/PieceFolders.h"
#include "app/kerfjoin/PieceStream.h"
#include "app/kerfjoin/SplitInput.h"
#include "app/kerfjoin/SplitMender.h"
#include "core/CvkString.h"
#include "digest/Crc32.h"
#include "digest/DigestStage.h"
#include "platform/Platform.h"

int MendedStream::Send(SplitMender& mender, const char* set) {
    const char* const target = state_.targetName.GetText();
    const int pieceCount = state_.pieceCount;
    JoinReport& report = state_.report;
    MendReport lines(state_);
    // Declared before closer, so it is destroyed after it: the rebuild handle is closed first, and
    // the temporary file goes away with no handle of this method still on it.
    TemporaryTarget scratchFile;
    HANDLE scratch = INVALID_HANDLE_VALUE;
    if (!mender.FitsInMemory()) {
        char folder[MAX_PATH + 1];
        const DWORD length = GetTempPathA(sizeof folder, folder);
        // GetTempPathA returns 0 on failure, but the size it needs when the buffer is too small.
        // The second case sets no error of its own, so one is set here for the report, and the
        // empty folder marks both cases for the test below.
        if (length == 0 || length >= sizeof folder) {
            folder[0] = '\0';
            if (length != 0) SetLastError(ERROR_FILENAME_EXCED_RANGE);
        }
        CvkString path;
        PieceFolders::GetPathIn(folder, target, path);
        if (folder[0] == '\0' || !scratchFile.Create(path.GetText()) ||
            (scratch = scratchFile.OpenForRebuild()) == INVALID_HANDLE_VALUE) {
            CvkString error;
            FormatLastErrorInEnglish(error);
            report.Print(kMendNoScratch, target, state_.pieceCountText, state_.missing,
                         state_.failed, set, folder, error.GetText());
            return 0;
        }
    }
    struct Closer {
        HANDLE& handle;
        ~Closer() {
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        }
    } closer{scratch};
    // Offset 0, because the scratch file holds rebuilt slices only, never the pieces. With slices
    // kept in memory, scratch is still INVALID_HANDLE_VALUE here.
    if (!mender.Rebuild(scratch, 0)) {
        if (mender.GetFailure() != kMendPossible) {
            lines.PrintFailure(mender, set);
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
            const MendPiece& piece = state_.pieces[static_cast<size_t>(p)];
            if (!CheckPiece(mender, p, stage)) {
                PrintWithLastError(report, kPieceCannotRead, piece.name.c_str());
                return state_.PrintPiecesWrong();
            }
            CvkString& digest = checked[static_cast<size_t>(p)];
            stage.EndPiece(digest);
            if (!lines.CheckDigest(piece, digest.GetText(), mender.GetRecordedMd5(p))) {
                return state_.PrintPiecesWrong();
            }
            if (mender.NeedsMending(p)) ++mended;
            lines.PrintOutcome(mender, p, false);
            total += mender.GetPieceLength(p);
        }
        stage.EndRun(wholeDigest);
    }
    char size[24];
    FormatByteCount(total, size);
    // The last check that can still stop the run with nothing sent.
    if (strcmp(wholeDigest.GetText(), state_.wholeExpected.GetText()) != 0) {
        report.Print(kWholeDigestDiffers, target, state_.pieceCountText, size,
                     wholeDigest.GetText(), state_.wholeExpected.GetText(), "", "",
                     state_.WrittenText());
        return 0;
    }
    PieceStream stream(state_);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::vector<unsigned char> block(PieceBlockRecord::kBlockBytes);
    for (int p = 0; p < pieceCount; ++p) {
        const MendPiece& piece = state_.pieces[static_cast<size_t>(p)];
        const char* const name = MendReport::ShownName(piece);
        int64_t offset = 0;
        // Block lengths come from the first pass's record, which counts pieces from 1 while the
        // mender counts from 0. A piece of 2.5 MiB gives 1048576, 1048576 and 524288 bytes, then
        // 0. The empty block is passed to SendBlock too, before the loop ends, so an empty piece
        // still makes one call.
        for (uint32_t index = 0;; ++index) {
            const unsigned got = state_.takenBlocks.GetBlockLength(p + 1, index);
            if (got != 0 && !mender.ReadPiece(p, offset, block.data(), got)) {
                PrintWithLastError(report, kPieceCannotRead, name);
                return stream.Stop();
            }
            // Summed over the bytes just read, not taken from the record, so that a change since
            // the first pass shows.
            const uint32_t crc = Crc32Update(0, block.data(), got);
            if (!stream.SendBlock(out, p + 1, index, block.data(), got, crc, name)) return 0;
            if (got == 0) break;
            offset += got;
        }
    }
    char mendedText[24];
    GetPieceCountText(mended, mendedText);
    report.Print(kJoinMendedStreamed, target, state_.pieceCountText, size, wholeDigest.GetText(),
                 mendedText, set);
    return 1;
}

// A failed read leaves the copy unkept, so takenBlocks gets no entry for a piece that was read
// only in part.
int MendedStream::CheckPiece(SplitMender& mender, int p, DigestStage& stage) {
    const int64_t length = mender.GetPieceLength(p);
    state_.takenBlocks.StartCopy();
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
        // Recorded before Submit gives the block back to the stage. Add finds its own block
        // borders, so the stage's block size need not equal kBlockBytes.
        state_.takenBlocks.Add(block, step);
        CHECK_INVARIANT(stage.Submit(block, step));
        done += step;
    }
    state_.takenBlocks.KeepCopy(p + 1);
    return 1;
}
