#ifndef KERFCUT_APP_KERFJOIN_JOINSTATE_H
#define KERFCUT_APP_KERFJOIN_JOINSTATE_H

#include <stdint.h>

#include <vector>

#include "app/kerfjoin/JoinReport.h"
#include "app/kerfjoin/PieceBlockRecord.h"
#include "app/kerfjoin/SplitMender.h"
#include "app/kerfjoin/TemporaryTarget.h"
#include "core/CvkString.h"
#include "core/CvkWinFileIdentity.h"

class CvkWinReadableFile;
class PieceFolders;

// What every stage of one join run shares: the request, the split as its
// script gives it, the run's report and temporary target, and every piece
// as the search found it. The run (JoinSplit) owns it; each stage (the
// search, the target, the stream, the mending join, the repair, the mended
// stream) holds a reference, reads what it needs and adds what it learnt.
// One thread uses it; it is not copyable.
struct JoinState {
    // The run's settings, as JoinSplit reads them from its request: output
    // is -o's PATH or null, and "-" streams the file.
    JoinState(const char* scriptPath, bool checkOnly, bool repair, bool replace,
              const PieceFolders& folders, const char* output);
    JoinState(const JoinState&) = delete;
    JoinState& operator=(const JoinState&) = delete;

    // The target as the lines about it name it: its name when it goes
    // beside the script, as it always did; its path when -o put it
    // elsewhere, so that a line names the path it concerns.
    const char* GetShownTarget() const;

    // "; nothing written" for a run that would write, else empty text.
    const char* WrittenText() const;

    // Why the file open in file is not one to read, as a kIs... text;
    // kJoinTextCount when it may be read. Only a file on a disk is read,
    // whose reads end and never wait (not a FIFO, not a device), and never
    // the script or the temporary target under another name (a link to
    // them): the join would read the file it is writing, on and on.
    JoinText RefusalOf(const CvkWinReadableFile& file) const;

    // Prints, with the system's last error, that the temporary target could
    // not be written.
    void PrintTemporaryWriteFailed();

    // Prints the run's last line for a split with pieces missing or wrong,
    // by the counts so far. 0.
    int PrintPiecesWrong();

    // After a rebuild that found slices of trusted pieces damaged (their
    // CRC32 not the set's): those pieces count as failed.
    void NoteDamageFound(const SplitMender& mender);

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
    // pieceCount as the lines give it: "1 piece", "N pieces".
    char pieceCountText[24] = "";
    CvkWinFileIdentity scriptIdentity;
    // The run's lines.
    JoinReport report;
    TemporaryTarget temporary;
    int missing = 0;
    int failed = 0;
    // With streaming, for each piece by its number (from 1): the folder of
    // the copy taken and what it held block by block, for the second read.
    std::vector<int> takenFolders;
    PieceBlockRecord takenBlocks;
    // Every piece as the join found it, for mending.
    std::vector<MendPiece> pieces;
};

#endif
