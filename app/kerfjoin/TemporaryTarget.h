#ifndef KERFCUT_APP_KERFJOIN_TEMPORARYTARGET_H
#define KERFCUT_APP_KERFJOIN_TEMPORARYTARGET_H

#include <stdint.h>

#include "app/kerfjoin/FlushBehind.h"
#include "core/CvkString.h"
#include "platform/Platform.h"

class CvkWinFileIdentity;

// The rebuilt file while it is written: a new file beside the target, under a
// name of its own, that becomes the target only by Commit. Until then nothing
// that existed is changed, and on every other way out (Discard, a failed
// Commit, destruction, and an interruption once EndRunsOnInterruption was
// called: the file is on the run's TemporaryFileList meanwhile) the temporary
// file is closed and deleted. While the join writes, its small writes are
// gathered and written by a thread of the target's, so that the system's
// work to take them (a new page of the cache for every 4 KiB) runs beside
// the join's reads, and its bytes are flushed to the disk behind it
// (FlushBehind), so that the flush of the commit has little left to do.
//
// One thread at a time uses a target (the one that created it, or one it
// hands the target to, as a pool's task for the commit).
class TemporaryTarget {
public:
    // Sets path to the name of the temporary file number of the target at
    // targetPath: "<targetPath>.join-N.tmp".
    static void GetNumberedPath(const char* targetPath, int number, CvkString& path);

    TemporaryTarget();
    TemporaryTarget(const TemporaryTarget&) = delete;
    TemporaryTarget& operator=(const TemporaryTarget&) = delete;
    ~TemporaryTarget();

    // Creates a new, empty file beside the target at targetPath, named after
    // it: "<targetPath>.join-N.tmp" with the first N from 1 up that no file
    // has, never replacing one, so that files left by earlier runs never stop
    // a join. 1 when it is open, 0 otherwise (the system's last error tells
    // why). Writing is shared, for the second handle the flushes behind the
    // join go through (on Windows a handle's synchronous requests are made
    // one at a time, so a flush through the join's own would stall its
    // writes); the file is found only under a name of the join's own.
    int Create(const char* targetPath);
    // The number of the temporary file Create made: those below it are files
    // of that form that were there before (0 before Create).
    int GetNumber() const;
    // Takes the identity of the temporary file as it is now (it changes as
    // the file grows, so it is read at the moment it is compared): 1, or 0
    // when no file is open.
    int GetIdentity(CvkWinFileIdentity& identity) const;
    // Appends size bytes: 1 when all went in, 0 otherwise (the last error
    // tells why; a short write counts as a full disk). Small writes are
    // gathered and handed to the system together, from the target's thread
    // once there are more than a few, so that a failure to write them may
    // show in a later call; HandOver makes it show. The bytes are copied
    // before Write returns: the caller may reuse them at once.
    int Write(const void* bytes, unsigned size);
    // Hands the bytes Write gathered to the system and waits until it took
    // every byte written so far, as every other call that needs them in the
    // file does first: 1 when it took them all, 0 otherwise (the last error
    // tells why), so that a full disk shows where the caller asks, as at the
    // end of a piece, not in a later write.
    int HandOver();
    // Moves the place of the next Write to offset bytes from the start, for
    // a file written out of order (past the end leaves a gap that reads as
    // zeros until written). 1, or 0 with the last error.
    int SetPosition(int64_t offset);
    // Cuts the file back to its first size bytes, and the next Write goes on
    // from there: for a piece copy written and then found wrong, whose place
    // another copy takes. 1 when it did, 0 otherwise (the last error tells
    // why).
    int CutBackTo(int64_t size);
    // Puts the file's bytes on the disk, the flushes behind it joined and
    // the last one made after the last write, and closes it; nothing else
    // may be called but Commit and Discard afterwards. 1 when they are on
    // the disk (or were before); 0 otherwise, the temporary file deleted
    // and the last error of the failed step kept (a flush behind the join
    // that failed fails it too).
    int Flush();
    // Flush, then renames the file to targetPath, the rename itself on the
    // disk before it returns, so that the target holds the rebuilt bytes
    // after a power loss too; replacing a file of that name only when
    // replace is not 0; without it an existing file is left as it is and
    // the commit fails with ERROR_ALREADY_EXISTS.
    // 1 when the target now holds the rebuilt bytes; 0 otherwise, the
    // temporary file deleted and the last error of the failed step kept (a
    // flush behind the join that failed fails the commit too).
    int Commit(const char* targetPath, int replace);
    // Closes and deletes the file, if one is open; the last error is kept.
    void Discard();
    int IsOpen() const;
    // The temporary file's path (empty before Create).
    const char* GetPath() const;
    // Opens the file once more, for reading and writing and sharing all
    // access: a handle of the caller's own, which it closes, for a rebuild
    // that reads back what it wrote. INVALID_HANDLE_VALUE, with the last
    // error set, when it cannot.
    HANDLE OpenForRebuild() const;

private:
    // The buffers of gathered writes and the thread that writes them
    // (TemporaryTarget.cpp).
    struct WriteBehind;

    void StartFlushBehind();
    // Writes size bytes to the file at once, as Write promises.
    int WriteNow(const void* bytes, unsigned size);
    // Hands the buffer being gathered to the thread (or writes it at once,
    // without one) and takes the next free buffer to gather into: 1, or 0
    // with the last error when a write failed, now or before. full: the
    // buffer is full, and the thread may start for it; it starts for no
    // other, so that a file of less than a buffer is written without one.
    int PassGathered(int full);
    // Stops the thread, after the writes handed to it when write is not 0,
    // without them otherwise; frees the buffers and forgets what they hold.
    // 1, or 0 with the last error when a write failed.
    int ReleaseGather(int write);

    HANDLE handle_;
    CvkString path_;
    int number_;
    // Puts the bytes written so far on the disk while the join goes on.
    FlushBehind flushBehind_;
    // Made on the first small write; null before, and when there was no
    // memory for it (every write is then made at once).
    WriteBehind* behind_ = nullptr;
    // Small writes not handed over yet: gathered_ bytes in gather_, one of
    // the buffers of behind_, which follow the bytes handed over before.
    unsigned char* gather_ = nullptr;
    unsigned gathered_ = 0;
};

#endif
