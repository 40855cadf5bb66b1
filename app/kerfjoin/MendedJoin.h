#ifndef KERFCUT_APP_KERFJOIN_MENDEDJOIN_H
#define KERFCUT_APP_KERFJOIN_MENDEDJOIN_H

class SplitMender;
struct JoinState;

// The durable join of a split that its recovery set mends: the target
// written from the pieces as mended, in the temporary target, each piece
// checked against its checksum file and the set's record and the whole
// file against the script before the temporary target takes the target's
// name (JoinTarget::Commit).
class MendedJoin {
public:
    explicit MendedJoin(JoinState& state) : state_(state) {}

    // Writes the target from the pieces as mended, as the plain join writes
    // it: the rebuilt slices first go beyond the target's end in the
    // temporary target, where they are cut off again before the rename. 1
    // when the target was written, 0 after the run's last line. first: the
    // pieces were not read before (a join that mends first), so this pass is
    // also their check and prints their lines; a piece that is not what its
    // checksum file and the set record gives -2, with nothing more printed,
    // for the join to run as without a set.
    int Write(SplitMender& mender, const char* set, bool first = false);

private:
    JoinState& state_;
};

#endif
