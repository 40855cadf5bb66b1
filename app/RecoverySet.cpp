/*
 * Collects the files of a recovery set, fixes their order and the set ID, and serialises the
 * packets that describe them. AddFile sizes each file's slice table, and Seal derives the IDs, the
 * sorted order_ and setId_, on which the packets written later depend. Checksums fill the tables
 * afterwards, since neither the order nor the set ID depends on them. WriteSetPackets builds one
 * body at a time and passes it to PutPacket, which frames and hashes it. Recovery slices bypass
 * PutPacket, because their data is streamed by the caller between the start and finish calls.
 */
#include "app/RecoverySet.h"

#include <string.h>

#include <algorithm>

#include "platform/Platform.h"

namespace {

const char kCreatorPrefix[] = "Created by kerfjoin version ";

// Appends bytes, and NULs up to the next multiple of 4.
void AppendPadded(std::vector<unsigned char>& body, const std::string& bytes) {
    // Padding is counted on the whole body, not on bytes alone, so what stands before must already
    // be a multiple of 4 for PaddedLength to agree. After a 56-byte prefix, a 5-byte name gives
    // 61, padded to 64; a 4-byte name gets no NUL at all.
    body.insert(body.end(), bytes.begin(), bytes.end());
    while (body.size() % 4 != 0) body.push_back(0);
}

void AppendBytes(std::vector<unsigned char>& body, const unsigned char* bytes, size_t length) {
    body.insert(body.end(), bytes, bytes + length);
}

void AppendU32(std::vector<unsigned char>& body, uint32_t value) {
    unsigned char bytes[4];
    PutRecoveryU32(bytes, value);
    AppendBytes(body, bytes, sizeof bytes);
}

void AppendU64(std::vector<unsigned char>& body, uint64_t value) {
    unsigned char bytes[8];
    PutRecoveryU64(bytes, value);
    AppendBytes(body, bytes, sizeof bytes);
}

// The lengths of the bodies WriteSetPackets builds.
uint64_t PaddedLength(size_t length) { return (length + 3) / 4 * 4; }

}  // namespace

// The slice size is not checked here: AddFile refuses a bad one, so such a set stays empty and
// Seal refuses it too. A null version leaves the prefix alone.
RecoverySet::RecoverySet(uint64_t sliceSize, const char* version)
    : sliceSize_(sliceSize), creator_(kCreatorPrefix), sealed_(false), inputSlices_(0), setId_() {
    creator_ += version != nullptr ? version : "";
}

int RecoverySet::AddFile(const char* name, uint64_t length, const unsigned char md5Of16k[16]) {
    if (sealed_ || length == 0 || sliceSize_ == 0 || sliceSize_ % 4 != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const uint64_t slices = CountRecoverySlices(length, sliceSize_);
    // Subtracting from the limit avoids overflow in a sum, and inputSlices_ never passes the
    // limit, so the difference cannot wrap. The test comes before the slice table is allocated, so
    // a huge length costs no memory.
    if (slices > kRecoveryMaxInputSlices - inputSlices_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    File file;
    if (!ConvertRecoveryName(name, file.utf8Name, file.utf16Name)) return -1;
    // An ASCII name is the same in both forms: no UniFileN packet for it.
    if (file.utf16Name.size() == 2 * file.utf8Name.size()) file.utf16Name.clear();
    file.length = length;
    memcpy(file.md5Of16k, md5Of16k, 16);
    memset(file.md5, 0, sizeof file.md5);
    memset(file.id, 0, sizeof file.id);
    file.firstSlice = 0;
    file.slices.assign(static_cast<size_t>(slices), RecoverySliceChecksum{});
    inputSlices_ += static_cast<uint32_t>(slices);
    files_.push_back(std::move(file));
    // The number is an index into files_, and it stays valid after Seal because only order_ is
    // sorted.
    return static_cast<int>(files_.size() - 1);
}

int RecoverySet::Seal() {
    if (sealed_ || files_.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    order_.clear();
    for (size_t i = 0; i < files_.size(); ++i) {
        File& file = files_[i];
        ComputeRecoveryFileId(file.md5Of16k, file.length, file.utf8Name, file.id);
        order_.push_back(static_cast<int>(i));
    }
    std::sort(order_.begin(), order_.end(),
              [this](int a, int b) { return RecoveryFileIdBefore(files_[a].id, files_[b].id); });
    // Equal IDs are neighbours after the sort, so comparing adjacent pairs finds every duplicate.
    for (size_t i = 1; i < order_.size(); ++i) {
        if (memcmp(files_[order_[i - 1]].id, files_[order_[i]].id, 16) == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    // Running total in sorted order: files of 3 and 2 slices start at 0 and 3.
    uint32_t first = 0;
    for (const int number : order_) {
        files_[number].firstSlice = first;
        first += static_cast<uint32_t>(files_[number].slices.size());
    }
    // The set ID is the MD5 of Main's body, so the file IDs and order_ must be final by now.
    // WriteSetPackets builds the body with the same function, which keeps the ID and the packet in
    // agreement.
    std::vector<unsigned char> body;
    BuildMainBody(body);
    MD5_CTX digest;
    MD5Init(&digest);
    MD5Update(&digest, body.data(), static_cast<unsigned>(body.size()));
    MD5Final(setId_, &digest);
    sealed_ = true;
    return 1;
}

uint32_t RecoverySet::GetFirstInputSlice(int file) const { return files_[file].firstSlice; }

uint32_t RecoverySet::GetSliceCount(int file) const {
    return static_cast<uint32_t>(files_[file].slices.size());
}

uint32_t RecoverySet::GetInputSliceCount() const { return inputSlices_; }

void RecoverySet::SetFileMd5(int file, const unsigned char md5[16]) {
    memcpy(files_[file].md5, md5, 16);
}

// Overwrites an entry that AddFile already allocated; nothing is resized, so calls for different
// slices touch separate memory. The file and slice numbers must be in range.
void RecoverySet::SetSliceChecksum(int file, uint32_t slice, const unsigned char md5[16],
                                   uint32_t crc32) {
    RecoverySliceChecksum& checksum = files_[file].slices[slice];
    memcpy(checksum.md5, md5, 16);
    checksum.crc32 = crc32;
}

void RecoverySet::BuildMainBody(std::vector<unsigned char>& body) const {
    body.clear();
    AppendU64(body, sliceSize_);
    AppendU32(body, static_cast<uint32_t>(order_.size()));
    for (const int number : order_) AppendBytes(body, files_[number].id, 16);
}

int RecoverySet::PutPacket(RecoveryPacketSink& sink, RecoveryPacketType type,
                           const std::vector<unsigned char>& body) const {
    unsigned char header[kRecoveryHeaderSize];
    memcpy(header, kRecoveryMagic, 8);
    PutRecoveryU64(header + 8, kRecoveryHeaderSize + body.size());
    memcpy(header + 32, setId_, 16);
    memcpy(header + 48, GetRecoveryPacketType(type), 16);
    MD5_CTX digest;
    MD5Init(&digest);
    // The packet's MD5 covers the set ID, the type and the body, so both header fields must be
    // filled in first. The magic, the length and the MD5 field itself lie outside it.
    MD5Update(&digest, header + 32, 32);
    MD5Update(&digest, body.data(), static_cast<unsigned>(body.size()));
    MD5Final(header + 16, &digest);
    return sink.Put(header, sizeof header) &&
           sink.Put(body.data(), static_cast<uint32_t>(body.size()));
}

// A refusal by the sink ends the writing at once, and what it took before stays with it.
int RecoverySet::WriteSetPackets(RecoveryPacketSink& sink) const {
    if (!sealed_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<unsigned char> body;
    BuildMainBody(body);
    if (!PutPacket(sink, kRecoveryMainPacket, body)) return 0;
    for (const int number : order_) {
        const File& file = files_[number];
        body.clear();
        AppendBytes(body, file.id, 16);
        AppendBytes(body, file.md5, 16);
        AppendBytes(body, file.md5Of16k, 16);
        AppendU64(body, file.length);
        AppendPadded(body, file.utf8Name);
        if (!PutPacket(sink, kRecoveryFileDescPacket, body)) return 0;

        body.clear();
        AppendBytes(body, file.id, 16);
        for (const RecoverySliceChecksum& slice : file.slices) {
            AppendBytes(body, slice.md5, 16);
            AppendU32(body, slice.crc32);
        }
        if (!PutPacket(sink, kRecoverySliceChecksums, body)) return 0;

        if (!file.utf16Name.empty()) {
            body.clear();
            AppendBytes(body, file.id, 16);
            AppendPadded(body, file.utf16Name);
            if (!PutPacket(sink, kRecoveryUnicodeNamePacket, body)) return 0;
        }
    }
    body.clear();
    AppendPadded(body, creator_);
    return PutPacket(sink, kRecoveryCreatorPacket, body);
}

// Mirrors the bodies built in WriteSetPackets, so a change to either must be made in both. One
// ASCII file with a 5-byte name and 3 slices gives bodies of 12 + 16 = 28, 56 + 8 = 64 and 16 + 60
// = 76 bytes, plus the creator text and four headers.
uint64_t RecoverySet::GetSetPacketsLength() const {
    uint64_t length = kRecoveryHeaderSize + 12 + 16 * static_cast<uint64_t>(files_.size());
    for (const File& file : files_) {
        length += kRecoveryHeaderSize + 56 + PaddedLength(file.utf8Name.size());
        length += kRecoveryHeaderSize + 16 + 20 * static_cast<uint64_t>(file.slices.size());
        if (!file.utf16Name.empty()) {
            length += kRecoveryHeaderSize + 16 + PaddedLength(file.utf16Name.size());
        }
    }
    return length + kRecoveryHeaderSize + PaddedLength(creator_.size());
}

// Uses setId_, so Seal must have succeeded first.
void RecoverySet::StartRecoverySlice(uint32_t exponent, MD5_CTX* digest) const {
    StartRecoverySliceDigest(setId_, exponent, digest);
}

// The exponent must be the one given to StartRecoverySlice: here it is just written into head, not
// hashed. MD5Final puts the result straight into the header's MD5 field.
void RecoverySet::FinishRecoverySlice(uint32_t exponent, MD5_CTX* digest,
                                      unsigned char head[kRecoverySliceHeadSize]) const {
    memcpy(head, kRecoveryMagic, 8);
    PutRecoveryU64(head + 8, GetRecoveryPacketLength());
    MD5Final(head + 16, digest);
    memcpy(head + 32, setId_, 16);
    memcpy(head + 48, GetRecoveryPacketType(kRecoveryRecoverySlice), 16);
    PutRecoveryU32(head + 64, exponent);
}

// Depends on the slice size alone, so recovery packet k of a volume, counting from 0, starts at
// GetSetPacketsLength() + k times this.
uint64_t RecoverySet::GetRecoveryPacketLength() const {
    return kRecoverySliceHeadSize + sliceSize_;
}
