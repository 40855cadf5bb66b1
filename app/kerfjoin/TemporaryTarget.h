#ifndef KERFCUT_APP_KERFJOIN_TEMPORARYTARGET_H
#define KERFCUT_APP_KERFJOIN_TEMPORARYTARGET_H

#include "core/CvkString.h"
#include "platform/Platform.h"

// The rebuilt file while it is written: a new file beside the target, under a
// name of its own, that becomes the target only by Commit. Until then nothing
// that existed is changed, and on every other way out (Discard, a failed
// Commit, destruction, and an interruption once RemoveOnInterruption was
// called) the temporary file is closed and deleted.
class TemporaryTarget {
public:
    // Makes an interrupted run (a Ctrl-C or Ctrl-Break, the console closing;
    // the signals that stand for them) delete the temporary file of the
    // target being written before the process ends with
    // STATUS_CONTROL_C_EXIT. Called once, after EndRunsOnInterruption. Where
    // the system ends the process without calling console handlers (a kill
    // that cannot be caught), the file stays and no other file is touched.
    static void RemoveOnInterruption();

    TemporaryTarget();
    TemporaryTarget(const TemporaryTarget&) = delete;
    TemporaryTarget& operator=(const TemporaryTarget&) = delete;
    ~TemporaryTarget();

    // Creates a new, empty file beside the target at targetPath, named after
    // it: "<targetPath>.join-N.tmp" with the first N from 1 to 99 that no file
    // has, never replacing one. 1 when it is open, 0 otherwise (the system's
    // last error tells why).
    int Create(const char* targetPath);
    // Appends size bytes: 1 when all went in, 0 otherwise (the last error
    // tells why; a short write counts as a full disk).
    int Write(const void* bytes, unsigned size);
    // Closes the file and renames it to targetPath, replacing a file of that
    // name only when replace is not 0; without it an existing file is left as
    // it is and the commit fails with ERROR_ALREADY_EXISTS. 1 when the target
    // now holds the rebuilt bytes; 0 otherwise, the temporary file deleted and
    // the last error of the failed step kept.
    int Commit(const char* targetPath, int replace);
    // Closes and deletes the file, if one is open; the last error is kept.
    void Discard();
    int IsOpen() const;
    // The temporary file's path (empty before Create).
    const char* GetPath() const;

private:
    HANDLE handle_;
    CvkString path_;
};

#endif
