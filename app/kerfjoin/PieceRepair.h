#ifndef KERFCUT_APP_KERFJOIN_PIECEREPAIR_H
#define KERFCUT_APP_KERFJOIN_PIECEREPAIR_H

class SplitMender;
struct JoinState;

// --repair: each missing or damaged piece put back in place from the
// recovery set, all or none; nothing else is written.
class PieceRepair {
public:
    explicit PieceRepair(JoinState& state) : state_(state) {}

    // Every piece that needs it rebuilt into a temporary file beside where
    // it goes (where the damaged piece lies; beside the script for a
    // missing one) and checked against its checksum file and the set's
    // record; only when all are sound are they renamed into place, each
    // rename on the disk before the next. Intact pieces are not touched. 1
    // when every piece was put back, 0 after the line that says why not.
    //
    // first: as for MendedJoin::Write, the pieces were not read before;
    // every piece's line comes once the rebuilt pieces are found sound
    // (which they are only when every present slice they were rebuilt from
    // is intact), and -2 with nothing more printed when one is not, for the
    // check to run as without a set.
    int Run(SplitMender& mender, const char* set, bool first = false);

private:
    JoinState& state_;
};

#endif
