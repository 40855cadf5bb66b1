#ifndef KERFCUT_APP_TEMPORARYFILELIST_H
#define KERFCUT_APP_TEMPORARYFILELIST_H

#include "core/CvkWinCriticalSection.h"

// The paths of the temporary files a run has open at one moment (a rebuilt
// file being written, the files of a recovery set being made), for the
// console handler of an interrupted run, which deletes them all before the
// process ends. The run adds a file once it made it and takes it off once it
// was renamed or deleted; the handler runs on a thread of its own, so every
// call takes the list's lock, and the list holds copies of the paths: the
// handler never reads a text the run is changing.
//
// Not copyable. One list belongs to the run (ForRun); others serve tests.
class TemporaryFileList {
public:
    TemporaryFileList();
    TemporaryFileList(const TemporaryFileList&) = delete;
    TemporaryFileList& operator=(const TemporaryFileList&) = delete;
    ~TemporaryFileList();

    // The run's list, the one an interrupted run deletes the files of. Made
    // at the first call and never destroyed, so that a handler that runs
    // while the process ends still finds it.
    static TemporaryFileList& ForRun();

    // Puts a copy of path on the list: 1; 0 with ERROR_NOT_ENOUGH_MEMORY,
    // the list unchanged, when there is no memory for it.
    int Add(const char* path);
    // Takes one entry of path's text off the list; nothing when it has none.
    void Remove(const char* path);
    // Deletes the file of every path on the list, and keeps the list's lock
    // for good, so that no file is added or taken off afterwards: the calls
    // of every other thread wait. For a handler that ends the process right
    // after.
    void DeleteAllAndHold();

private:
    CvkWinCriticalSection lock_;
    // count_ paths, each a copy of its own, in an array of capacity_; all
    // under lock_.
    char** paths_;
    int count_;
    int capacity_;
};

#endif
