/*
 * Works out which fixed-size slices of a file still match their recorded CRC32 and MD5, either for
 * one slice already in memory or for a whole file streamed from disk. In the streamed case each
 * read goes to Update, which cuts it at slice ends and feeds both running digests; EndSlice then
 * judges the slice and resets them for the next. The digests cannot go back, so bytes must come in
 * file order, and the flags are copied out only once reading has ended without an error.
 */
#include "app/RecoverySliceCheck.h"

#include <string.h>

#include <algorithm>

#include "core/CvkWinReadableFile.h"
#include "digest/Crc32.h"

namespace {

// Zeros for the padding of a short last slice.
const unsigned char kZeros[4096] = {};

// Feeds count zero bytes to a CRC32 and an MD5 in progress.
void FeedZeros(uint64_t count, uint32_t* crc, MD5_CTX* md5) {
    // A count of 10000 goes as 4096, 4096 and 1808 bytes; a null crc or md5 leaves that digest
    // out.
    while (count > 0) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(count, sizeof kZeros));
        if (crc != nullptr) *crc = Crc32Update(*crc, kZeros, part);
        if (md5 != nullptr) MD5Update(md5, kZeros, static_cast<unsigned>(part));
        count -= part;
    }
}

// Feeds length bytes to an MD5 in parts that its length argument takes.
void FeedMd5(MD5_CTX* md5, const unsigned char* bytes, uint64_t length) {
    const uint64_t kPart = uint64_t{1} << 30;
    while (length > 0) {
        const uint64_t part = std::min(length, kPart);
        MD5Update(md5, bytes, static_cast<unsigned>(part));
        bytes += part;
        length -= part;
    }
}

const size_t kReadSize = size_t{1} << 20;

}  // namespace

bool IsRecoverySliceIntact(const void* bytes, uint64_t length, uint64_t sliceSize,
                           const RecoverySliceChecksum& checksum) {
    // Also keeps sliceSize - length below from wrapping round to a huge count of zeros.
    if (length > sliceSize) return false;
    uint32_t crc = Crc32Update(0, bytes, static_cast<size_t>(length));
    FeedZeros(sliceSize - length, &crc, nullptr);
    if (crc != checksum.crc32) return false;
    MD5_CTX md5;
    MD5Init(&md5);
    FeedMd5(&md5, static_cast<const unsigned char*>(bytes), length);
    FeedZeros(sliceSize - length, nullptr, &md5);
    unsigned char digest[16];
    MD5Final(digest, &md5);
    return memcmp(digest, checksum.md5, 16) == 0;
}

// Keeps a reference to slices, not a copy, so the vector must outlive this object.
RecoverySliceCheck::RecoverySliceCheck(const std::vector<RecoverySliceChecksum>& slices,
                                       uint64_t length, uint64_t sliceSize)
    : checksums_(slices),
      length_(length),
      sliceSize_(sliceSize),
      count_(0),
      taken_(0),
      current_(0),
      inSlice_(0),
      crc_(0) {
    // With a slice size of 0, count_ stays 0: Update takes nothing and IsIntact is false for any
    // index.
    if (sliceSize_ > 0) {
        const uint64_t count = CountRecoverySlices(length, sliceSize);
        // Clamped while still 64 bits wide, so that the cast cannot cut a large count down to a
        // wrong small one.
        count_ = static_cast<uint32_t>(std::min<uint64_t>(count, kRecoveryMaxInputSlices));
    }
    intact_.assign(count_, false);
    MD5Init(&md5_);
}

void RecoverySliceCheck::Update(const void* bytes, size_t length) {
    const unsigned char* next = static_cast<const unsigned char*>(bytes);
    // Bytes past the recorded length, or past the last slice there is a
    // checksum for, are not looked at.
    while (length > 0 && current_ < count_) {
        // The 64-bit 1 keeps the product from wrapping at 32 bits. With length_ 10 and sliceSize_
        // 4 the ends are 4, 8 and 10, so the last slice has inSlice_ 2 and gets 2 zeros.
        const uint64_t sliceEnd = std::min(length_, (current_ + uint64_t{1}) * sliceSize_);
        const uint64_t part = std::min<uint64_t>(length, sliceEnd - taken_);
        crc_ = Crc32Update(crc_, next, static_cast<size_t>(part));
        FeedMd5(&md5_, next, part);
        next += part;
        length -= static_cast<size_t>(part);
        taken_ += part;
        inSlice_ += part;
        // Done as soon as the end is reached, so one call can end several slices and the last
        // needs no further call.
        if (taken_ == sliceEnd) EndSlice();
    }
}

void RecoverySliceCheck::EndSlice() {
    FeedZeros(sliceSize_ - inSlice_, &crc_, &md5_);
    unsigned char digest[16];
    MD5Final(digest, &md5_);
    // count_ comes from the length, so it can exceed the checksums given; a slice without one
    // keeps its initial false.
    if (current_ < checksums_.size()) {
        const RecoverySliceChecksum& checksum = checksums_[current_];
        intact_[current_] = crc_ == checksum.crc32 && memcmp(digest, checksum.md5, 16) == 0;
    }
    ++current_;
    inSlice_ = 0;
    crc_ = 0;
    MD5Init(&md5_);
}

void RecoverySliceCheck::Finish() {
    // A slice begun and not ended was cut short: it stays lost.
    current_ = count_;
}

uint32_t RecoverySliceCheck::GetSliceCount() const { return count_; }

bool RecoverySliceCheck::IsIntact(uint32_t slice) const { return slice < count_ && intact_[slice]; }

int CheckRecoveryFileSlices(const char* path, const RecoveryFileRecord& file, uint64_t sliceSize,
                            std::vector<bool>& intact) {
    RecoverySliceCheck check(file.slices, file.length, sliceSize);
    // Sized before the file is opened, so a failed open or read still leaves one false entry for
    // each slice.
    intact.assign(check.GetSliceCount(), false);
    CvkWinReadableFile reader;
    if (!reader.Open(path)) return 0;
    std::vector<unsigned char> buffer(kReadSize);
    uint64_t taken = 0;
    // Reading stops at the recorded length: what a longer file holds beyond
    // it is not needed.
    while (taken < file.length) {
        const int got = reader.Read(buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) return 0;
        // The file ended before its recorded length; slices already ended keep their result.
        if (got == 0) break;
        check.Update(buffer.data(), static_cast<size_t>(got));
        taken += static_cast<uint64_t>(got);
    }
    check.Finish();
    for (uint32_t i = 0; i < check.GetSliceCount(); ++i) intact[i] = check.IsIntact(i);
    return 1;
}
