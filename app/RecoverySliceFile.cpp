/*
 * Reads recovery slices out of a packet file through one Win32 handle and judges them by their
 * packet's MD5. ReadSlice and CheckSlice both start a digest from the set id and exponent, fetch
 * the slice part by part with ReadAt, hash the parts in order and let Judge compare; they differ
 * in whether the bytes stay in the caller's memory. Open must have succeeded first, and since
 * ReadAt moves the handle's file pointer, calls on one object must not overlap.
 */
#include "app/RecoverySliceFile.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "digest/Md5.h"

namespace {

// The largest single read: ReadFile takes a DWORD, and MD5Update an
// unsigned length.
const uint32_t kReadPart = uint32_t{1} << 30;
// The buffer CheckSlice streams a slice through.
const uint32_t kCheckPart = uint32_t{1} << 20;

// Compares the MD5 that digest ends with the packet's.
int Judge(MD5_CTX* digest, const RecoverySliceLocation& location) {
    // Gives 1 or -1 and not 0, because both callers return it as it is and use 0 for a failed
    // read.
    unsigned char md5[16];
    MD5Final(md5, digest);
    return memcmp(md5, location.packetMd5, 16) == 0 ? 1 : -1;
}

}  // namespace

RecoverySliceFile::RecoverySliceFile() : handle_(INVALID_HANDLE_VALUE) {}

RecoverySliceFile::~RecoverySliceFile() { Close(); }

int RecoverySliceFile::Open(const char* path) {
    Close();
    // Sharing for writing lets the open succeed while another program has the file open to write.
    handle_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle_ != INVALID_HANDLE_VALUE ? 1 : 0;
}

void RecoverySliceFile::Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    // Reset so that closing again, from Open or the destructor, does nothing.
    handle_ = INVALID_HANDLE_VALUE;
}

int RecoverySliceFile::ReadAt(uint64_t offset, void* bytes, uint32_t length) {
    if (handle_ == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The offset goes in as two halves: 5 GiB, 0x140000000, is high 1 and low 0x40000000.
    LONG high = static_cast<LONG>(offset >> 32);
    // Cleared because a low half of 0xFFFFFFFF, as in offset 0x1FFFFFFFF, looks like the failure
    // value; only the last error tells them apart.
    SetLastError(ERROR_SUCCESS);
    const DWORD low =
        SetFilePointer(handle_, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return 0;
    unsigned char* next = static_cast<unsigned char*>(bytes);
    while (length > 0) {
        DWORD got = 0;
        if (!ReadFile(handle_, next, length, &got, nullptr)) return 0;
        // A successful read of no bytes is the end of the file and sets no error itself. The bytes
        // read before it stay in the caller's buffer.
        if (got == 0) {
            SetLastError(ERROR_HANDLE_EOF);
            return 0;
        }
        next += got;
        length -= got;
    }
    return 1;
}

int RecoverySliceFile::ReadSlice(const RecoverySetRecord& set,
                                 const RecoverySliceLocation& location, unsigned char* slice) {
    MD5_CTX digest;
    StartRecoverySliceDigest(set.setId.bytes, location.exponent, &digest);
    // slice needs room for set.sliceSize bytes, and what it holds is unchecked until 1 is
    // returned.
    for (uint64_t done = 0; done < set.sliceSize;) {
        const uint32_t part =
            static_cast<uint32_t>(std::min<uint64_t>(set.sliceSize - done, kReadPart));
        if (!ReadAt(location.offset + done, slice + done, part)) return 0;
        MD5Update(&digest, slice + done, part);
        done += part;
    }
    return Judge(&digest, location);
}

int RecoverySliceFile::CheckSlice(const RecoverySetRecord& set,
                                  const RecoverySliceLocation& location) {
    // No larger than the slice, so a small one costs little memory; a slice of 2.5 MiB passes
    // through as 1, 1 and 0.5 MiB.
    std::vector<unsigned char> buffer(
        static_cast<size_t>(std::min<uint64_t>(set.sliceSize, kCheckPart)));
    MD5_CTX digest;
    StartRecoverySliceDigest(set.setId.bytes, location.exponent, &digest);
    for (uint64_t done = 0; done < set.sliceSize;) {
        const uint32_t part =
            static_cast<uint32_t>(std::min<uint64_t>(set.sliceSize - done, buffer.size()));
        if (!ReadAt(location.offset + done, buffer.data(), part)) return 0;
        MD5Update(&digest, buffer.data(), part);
        done += part;
    }
    return Judge(&digest, location);
}
