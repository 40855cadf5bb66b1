#ifndef KERFCUT_APP_RECOVERYSLICEFILE_H
#define KERFCUT_APP_RECOVERYSLICEFILE_H

#include <stdint.h>

#include "app/RecoverySetReader.h"
#include "platform/Platform.h"

// One file that holds recovery packets, opened to read their slices at the
// offsets RecoverySetReader located them: a whole slice into memory, or its
// packet's MD5 checked as it streams by, or any range of it (for passes over
// stripes of every slice, whose MD5 the caller feeds in order through
// StartRecoverySliceDigest).
class RecoverySliceFile {
public:
    RecoverySliceFile();
    RecoverySliceFile(const RecoverySliceFile&) = delete;
    RecoverySliceFile& operator=(const RecoverySliceFile&) = delete;
    ~RecoverySliceFile();

    // Closes, then opens the file at path (code page 932) for reading. 1, or
    // 0 with the system's last error.
    int Open(const char* path);
    void Close();

    // Reads length bytes at offset into bytes: 1 when all of them came, 0
    // otherwise (ERROR_HANDLE_EOF when the file ends first).
    int ReadAt(uint64_t offset, void* bytes, uint32_t length);

    // Reads the slice at location, of set.sliceSize bytes, into slice and
    // checks its packet's MD5: 1 when it is sound, -1 when it was read and
    // is not, 0 when it could not be read.
    int ReadSlice(const RecoverySetRecord& set, const RecoverySliceLocation& location,
                  unsigned char* slice);
    // The same check, reading the slice in parts into a buffer of its own:
    // 1 sound, -1 not, 0 unreadable.
    int CheckSlice(const RecoverySetRecord& set, const RecoverySliceLocation& location);

private:
    HANDLE handle_;
};

#endif
