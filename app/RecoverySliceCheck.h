#ifndef KERFCUT_APP_RECOVERYSLICECHECK_H
#define KERFCUT_APP_RECOVERYSLICECHECK_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "app/RecoveryPackets.h"
#include "app/RecoverySetReader.h"
#include "digest/Md5.h"

// Whether length bytes (at most sliceSize), zero-padded to sliceSize, are
// the slice checksum records: its CRC32 first, which rejects a damaged
// slice cheaply, then its MD5, which is hashed only when the CRC32 agrees.
bool IsRecoverySliceIntact(const void* bytes, uint64_t length, uint64_t sliceSize,
                           const RecoverySliceChecksum& checksum);

// Finds the intact slices of a file as its set records it, from the bytes
// the file holds now, fed in order from its start: slice i is checked at its
// fixed offset, i × slice size, against its CRC32 and MD5 (the last slice
// zero-padded). A file shorter than recorded has lost every slice that it
// no longer holds whole; bytes past the recorded length are not looked at,
// so a file that grew keeps its slices. Nothing is held but the digests in
// progress: a slice may be as large as the set allows.
class RecoverySliceCheck {
public:
    // Checks a file of length recorded bytes whose slices' checksums are
    // slices (of sliceSize bytes each, a multiple of 4); a count of
    // checksums that does not fit the length leaves the slices it lacks
    // lost.
    RecoverySliceCheck(const std::vector<RecoverySliceChecksum>& slices, uint64_t length,
                       uint64_t sliceSize);
    RecoverySliceCheck(const RecoverySliceCheck&) = delete;
    RecoverySliceCheck& operator=(const RecoverySliceCheck&) = delete;

    // Takes the file's next length bytes.
    void Update(const void* bytes, size_t length);
    // Ends the file: a slice it did not hold whole is lost.
    void Finish();

    // After Finish: the number of slices, and whether slice i is intact.
    uint32_t GetSliceCount() const;
    bool IsIntact(uint32_t slice) const;

private:
    // Ends the current slice, whose recorded bytes have all come.
    void EndSlice();

    const std::vector<RecoverySliceChecksum>& checksums_;
    uint64_t length_;
    uint64_t sliceSize_;
    uint32_t count_;    // slices of the recorded length
    uint64_t taken_;    // bytes taken so far, up to length_
    uint32_t current_;  // the slice being hashed
    uint64_t inSlice_;  // its bytes taken
    uint32_t crc_;      // its CRC32 so far
    MD5_CTX md5_;       // its MD5 so far
    std::vector<bool> intact_;
};

// Checks the file at path (code page 932) with a RecoverySliceCheck of the
// file's record in a set of slices of sliceSize bytes, reading it in order.
// Returns 1 with intact holding one entry a slice of the record; 0 when the
// file cannot be opened or read (the last error tells why), with every slice
// counted lost.
int CheckRecoveryFileSlices(const char* path, const RecoveryFileRecord& file, uint64_t sliceSize,
                            std::vector<bool>& intact);

#endif
