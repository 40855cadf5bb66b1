#ifndef KERFCUT_APP_KERFJOIN_MENDEDSTREAM_H
#define KERFCUT_APP_KERFJOIN_MENDEDSTREAM_H

class DigestStage;
class SplitMender;
struct JoinState;

// -o - of a split that its recovery set mends: nothing goes out before the
// whole file as mended is known good, and what goes out is checked block
// by block as the plain stream's is (PieceStream).
class MendedStream {
public:
    explicit MendedStream(JoinState& state) : state_(state) {}

    // The lost slices are rebuilt into memory when they fit, else into a
    // temporary file in the system's temporary folder (on the run's list of
    // temporary files, and deleted at the end); a first pass reads the
    // pieces as mended and checks each against its checksum file and the
    // set's record and the whole against the script; the second sends them,
    // each block checked against the first pass's record before it goes,
    // since what reached a pipe cannot be taken back. 1 when every byte
    // went out; 0 after the line that says why not.
    int Send(SplitMender& mender, const char* set);

private:
    // Reads piece p as mended into the stage's blocks, and records its
    // blocks in JoinState::takenBlocks for the second read. 1 when the whole
    // piece went through; 0 when a read failed (the last error tells why).
    int CheckPiece(SplitMender& mender, int p, DigestStage& stage);

    JoinState& state_;
};

#endif
