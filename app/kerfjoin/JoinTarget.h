#ifndef KERFCUT_APP_KERFJOIN_JOINTARGET_H
#define KERFCUT_APP_KERFJOIN_JOINTARGET_H

#include <stdint.h>

struct JoinState;

// The target of a durable join: where it goes, whether it may be written
// there, the temporary target beside it (JoinState::temporary) that the
// pieces go into, and the rename that makes it the target once every piece
// and the whole file matched. Each action prints its own lines.
class JoinTarget {
public:
    explicit JoinTarget(JoinState& state) : state_(state) {}

    // Sets the target's path: beside the script by default; with -o PATH,
    // PATH, or the script's target name inside PATH when PATH is a folder
    // or ends in a separator (a folder that is not there yet shows when the
    // temporary file cannot be made in it).
    void SetPath();

    // Before any piece is read: a target that exists is refused, unless it
    // is a file that may be replaced and none of the split's own files (the
    // rename at the end refuses it again if it appeared meanwhile), as is
    // one whose volume has no room for size bytes; then the temporary
    // target is made beside it, with a line for the temporary files of
    // earlier runs it found there. 1 when the join may go on; 0 after
    // printing why not.
    int Prepare(int64_t size);

    // Puts the temporary target on the disk and gives it the target's name.
    // 1 when it has it; 0 after the run's last line: a write that failed on
    // the way to the disk (a flush behind the join, or the last) names the
    // temporary file, a failed rename the target.
    int Commit(const char* pieces, const char* size, const char* digest);

private:
    // Whether the existing target is none of the split's own files: the
    // script, or a piece or checksum file in any folder searched. Compared
    // by identity, so that no other name (a link, another case, another
    // spelling of the folder) lets the join replace the files it reads. 1
    // when it is none; 0 after printing which it is.
    int IsNoFileOfTheSplit();
    // Whether the target's volume has room for size bytes: free bytes
    // enough, and a file system that holds a file of that size. 1 when it
    // has, or the system cannot tell; 0 after printing why not.
    int HasRoom(int64_t size);
    // Names the temporary files of this target that Create found in its
    // way, those numbered below its own, so that the user can delete them.
    void PrintLeftovers();

    JoinState& state_;
};

#endif
