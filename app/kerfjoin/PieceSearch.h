#ifndef KERFCUT_APP_KERFJOIN_PIECESEARCH_H
#define KERFCUT_APP_KERFJOIN_PIECESEARCH_H

#include <stdint.h>

#include "app/kerfjoin/JoinProgress.h"
#include "app/kerfjoin/JoinReport.h"
#include "core/CvkString.h"
#include "digest/DigestStage.h"

class CvkWinReadableFile;
struct JoinState;
struct MendPiece;

// The search and check of a split's pieces, in the folders of the request:
// each piece's copies are tried folder by folder, each read once into the
// temporary target while it is open and into the piece's and the whole
// file's digests, and checked against its checksum file; what each piece
// was found to be goes into JoinState::pieces, for mending. The digests
// run on threads of their own beside the reads and writes where the
// processors allow; the search never shows them. Each action prints its own
// lines; on a console each piece's line shows its progress while the piece
// is read.
//
// The state must outlive the search: its digest stage stops before the
// temporary target is deleted.
class PieceSearch {
public:
    explicit PieceSearch(JoinState& state);
    PieceSearch(const PieceSearch&) = delete;
    PieceSearch& operator=(const PieceSearch&) = delete;
    ~PieceSearch();

    // Whether every folder named for pieces is a folder that can be looked
    // in: a folder that is not there (a medium not plugged in, a name
    // mistyped) is said before any piece is read. 1 when all are; 0 after
    // printing the first that is not.
    int CheckFolders();

    // Measures the sum of the sizes of the first copy of each piece found,
    // the size of the rebuilt file unless copies are passed over, for the
    // progress, and returns it.
    int64_t MeasurePieces();

    // Piece number, looked for in each folder in turn, and the first copy
    // that matches its checksum file beside it taken, read once, each block
    // into the temporary target while it is open and into the digests. A
    // copy that does not match is forgotten (its bytes cut from the target
    // and the digests) and the next folder is tried; one without a checksum
    // file is passed over while a checked copy may still come, and taken
    // only when none does. Each copy tried prints its line. A piece missing
    // or wrong means the target cannot be whole any more, but the other
    // pieces are still checked, so that one run names every piece that is
    // wrong. 0 when the run cannot go on (the temporary target could not be
    // written, a file is not one to read), after the run's last line.
    int JoinPiece(int number);

    // Finds every piece's first copy by name only, reading nothing but the
    // checksum file beside it, for a join that mends first: each piece found
    // is taken as intact (trusted), each one no folder holds is missing. 1
    // when some piece is missing and every other was found so; 0 when none
    // is missing, or a copy is no file or has a checksum file that the join
    // would not take as it stands, for the join to run as usual.
    int FindUnread();

    // After the last piece: the whole file's digest, and the bytes taken.
    void EndRun(CvkString& wholeDigest) { digests_.EndRun(wholeDigest); }
    int64_t GetTotalBytes() const { return totalBytes_; }

private:
    // What reading one copy of a piece found: it matched its checksum file,
    // had none, was missing or failed; or the temporary target could not be
    // written, or the piece or its checksum file is not a file to read,
    // either of which ends the run; or that no file of its name is in that
    // folder.
    enum PieceResult { kMatched, kUnchecked, kMissing, kFailed, kTargetFailed, kRefused, kAbsent };

    // Reads the copy of the piece named pieceName_ in folder number folder
    // as JoinPiece says, and prints its line (none for kAbsent, nor for
    // kUnchecked when passUnchecked, which leaves a copy without a checksum
    // file unread), or for kTargetFailed and kRefused the run's last line;
    // adds the bytes read to totalBytes_.
    PieceResult ReadCopy(int folder, bool passUnchecked);
    // Compares the digest of the piece just read with its checksum file
    // beside it, and prints the piece's line. The checksum file belongs to
    // the piece by its name; of the path it records only the last component
    // must be the piece's name, whatever folder it names.
    PieceResult CheckPieceDigest(const char* digestText);
    // Whether the piece copy at piecePath_ has a checksum file beside it
    // (asked by name only; CheckPieceDigest opens it).
    bool HasChecksumFile() const;
    // Keeps what the join learnt of the copy just read, for mending.
    void RecordCopy(MendPiece& record) const;
    // Keeps, for the second read of a streaming run, that piece number was
    // taken from folder, and what the copy just read held block by block.
    void NoteTaken(int number, int folder);
    // Takes the bytes of the copy just read back out of the temporary target
    // and the digests, so that the piece starts again at pieceStart. 1; 0
    // after the run's last line when the target cannot be cut back.
    int ForgetCopy(int64_t pieceStart);
    // Reads the MD5 that the checksum file beside the piece copy at
    // piece.path records, into piece.recorded (left empty when there is no
    // checksum file). 0 when there is one that the join would not take as
    // it stands (unreadable, too large, malformed, for another piece, not a
    // plain file), which the join's own pass reports.
    int ReadRecordedDigest(MendPiece& piece) const;

    JoinState& state_;
    // The piece's and the whole file's digest.
    DigestStage digests_;
    // A console's dots while each piece is read.
    JoinProgress progress_;
    int64_t totalBytes_;
    // The digest of the copy read last.
    CvkString copyDigest_;
    CvkString pieceName_;
    // The copy being read: its path, and its name as its lines show it.
    CvkString piecePath_;
    CvkString shownName_;
    // The MD5 that the checksum file of the copy read last records (empty
    // text when not known).
    CvkString copyRecorded_;
};

#endif
