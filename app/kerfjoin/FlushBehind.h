#ifndef KERFCUT_APP_KERFJOIN_FLUSHBEHIND_H
#define KERFCUT_APP_KERFJOIN_FLUSHBEHIND_H

#include "platform/Platform.h"

// Puts the bytes of a file being written on the disk behind its writer, from
// a thread of its own, so that the flush that must end the writing finds
// little left to do: the disk writes while the writer still reads and
// digests. The writer says how much it wrote; each time another step of
// bytes was written the thread is asked to flush, and a flush asked for while
// one runs is made once that one ends, for everything written by then.
// These flushes leave the file's times to the writer's last flush
// (PlatformFlushFileData).
//
// The thread flushes through a handle of its own on the file: on Windows the
// requests of a handle opened for synchronous I/O are made one at a time, so
// a flush through the writer's handle would hold up its writes.
//
// A flush that fails is remembered, and Finish reports it: a system may
// report a lost write to one flush only, so that a later flush of the same
// file succeeds although the bytes never reached the disk. Where the system
// refuses the thread, nothing is flushed behind and Finish reports success:
// the writer's own last flush then does all of it.
//
// Start, Wrote and Finish are called by one thread at a time, each after the
// call before it (the writer may hand the writes to a thread of its own,
// which it starts after Start and is through with before Finish); it is
// not copyable.
class FlushBehind {
public:
    // stepBytes: the bytes written between two requests for a flush.
    explicit FlushBehind(unsigned stepBytes);
    FlushBehind(const FlushBehind&) = delete;
    FlushBehind& operator=(const FlushBehind&) = delete;
    // Finish, its result dropped.
    ~FlushBehind();

    // Takes handle, a handle with write access on the file being written,
    // which FlushBehind closes at Finish. The thread starts at the first
    // step.
    void Start(HANDLE handle);
    // The writer wrote size more bytes. Returns at once.
    void Wrote(unsigned size);
    // Waits until every flush asked for so far is done and stops the thread;
    // the handle is closed. 1 when every flush made since Start succeeded
    // (or none was made); 0 with the last error of the first that failed.
    // Start may be called again afterwards.
    int Finish();

private:
    // The state the writer and the thread share (FlushBehind.cpp).
    struct Shared;

    Shared* const shared_;
};

#endif
