/*
 * Keeps heap copies of path texts in a growing array under one lock, so that one thread can delete
 * the files while another adds or removes entries. Entries have no fixed order.
 */
#include "app/TemporaryFileList.h"

#include <string.h>

#include <new>

#include "platform/Platform.h"

TemporaryFileList::TemporaryFileList() : paths_(nullptr), count_(0), capacity_(0) {}

TemporaryFileList::~TemporaryFileList() {
    for (int i = 0; i < count_; ++i) delete[] paths_[i];
    delete[] paths_;
}

TemporaryFileList& TemporaryFileList::ForRun() {
    static TemporaryFileList* const list = new TemporaryFileList;
    return *list;
}

int TemporaryFileList::Add(const char* path) {
    const size_t length = strlen(path);
    char* const copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    memcpy(copy, path, length + 1);
    lock_.Lock(0);
    if (count_ == capacity_) {
        // Capacity runs 0, 4, 12, 28; the new array is filled before the old one is freed, so a
        // failed allocation leaves the list as it was.
        const int capacity = capacity_ * 2 + 4;
        char** const paths = new (std::nothrow) char*[capacity];
        if (paths == nullptr) {
            lock_.Unlock();
            delete[] copy;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        // At the first growth paths_ is null, which memcpy must not be given even for zero bytes.
        if (count_ != 0) memcpy(paths, paths_, count_ * sizeof *paths);
        delete[] paths_;
        paths_ = paths;
        capacity_ = capacity;
    }
    paths_[count_++] = copy;
    lock_.Unlock();
    return 1;
}

void TemporaryFileList::Remove(const char* path) {
    char* removed = nullptr;
    lock_.Lock(0);
    for (int i = 0; i < count_; ++i) {
        if (strcmp(paths_[i], path) != 0) continue;
        removed = paths_[i];
        // The last entry fills the gap: removing A from A, B, C leaves C, B.
        paths_[i] = paths_[--count_];
        break;
    }
    lock_.Unlock();
    delete[] removed;
}

void TemporaryFileList::DeleteAllAndHold() {
    lock_.Lock(0);
    // A file still open goes once the process has ended and its handles are
    // closed: the run opens its temporary files sharing deletion.
    for (int i = 0; i < count_; ++i) DeleteFileA(paths_[i]);
}
