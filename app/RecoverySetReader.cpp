#include "app/RecoverySetReader.h"

#include <string.h>

#include <algorithm>

#include "core/CvkWinReadableFile.h"
#include "digest/Md5.h"
#include "platform/Platform.h"

namespace {

// A file is read in chunks of this size into a window that holds the
// largest packet the reader takes and a chunk more.
const size_t kReadChunk = size_t{1} << 20;
const size_t kWindowSize = kRecoveryMaxPacket + kReadChunk;

// A scan may hash this many bytes beyond four times its file's: genuine
// packets are hashed once each, so only candidates that fail use it up.
const uint64_t kHashAllowance = uint64_t{16} << 20;

// The packets of one exponent that Finish keeps, when their MD5s differ.
const size_t kMaxPerExponent = 4;

// The bytes before the body of each type that its body must hold at least.
uint64_t LeastBody(RecoveryPacketType type) {
    switch (type) {
    case kRecoveryMainPacket:
        return 12;
    case kRecoveryFileDescPacket:
        return 56;
    case kRecoverySliceChecksums:
    case kRecoveryUnicodeNamePacket:
        return 16;
    case kRecoveryRecoverySlice:
        return 8;  // the exponent and a slice of at least 4 bytes
    default:
        return 0;
    }
}

// The first place at or after from where the magic stands whole in
// [from, end), or end.
const unsigned char* FindMagic(const unsigned char* from, const unsigned char* end) {
    while (end - from >= 8) {
        const void* found = memchr(from, kRecoveryMagic[0], static_cast<size_t>(end - from - 7));
        if (found == nullptr) return end;
        const unsigned char* at = static_cast<const unsigned char*>(found);
        if (memcmp(at, kRecoveryMagic, 8) == 0) return at;
        from = at + 1;
    }
    return end;
}

// The length of text less the padding NULs at its end, counted in units of
// unit bytes.
size_t Unpadded(const unsigned char* text, size_t length, size_t unit) {
    length -= length % unit;
    while (length >= unit) {
        bool zero = true;
        for (size_t k = 0; k < unit; ++k) zero = zero && text[length - unit + k] == 0;
        if (!zero) break;
        length -= unit;
    }
    return length;
}

bool LocationBefore(const RecoverySliceLocation& a, const RecoverySliceLocation& b) {
    if (a.exponent != b.exponent) return a.exponent < b.exponent;
    if (a.source != b.source) return a.source < b.source;
    return a.offset < b.offset;
}

}  // namespace

bool RecoveryId::operator<(const RecoveryId& other) const {
    return memcmp(bytes, other.bytes, 16) < 0;
}

bool RecoveryId::operator==(const RecoveryId& other) const {
    return memcmp(bytes, other.bytes, 16) == 0;
}

const RecoveryFileRecord* RecoverySetRecord::FindFile(const RecoveryId& id) const {
    const auto found = fileIndex.find(id);
    return found == fileIndex.end() ? nullptr : &files[found->second];
}

bool RecoverySetRecord::IsComplete() const {
    if (!hasMain || sliceSize == 0 || sliceSize % 4 != 0) return false;
    uint64_t slices = 0;
    for (const RecoveryId& id : fileIds) {
        const RecoveryFileRecord* file = FindFile(id);
        if (file == nullptr || !file->described || !file->hasChecksums) return false;
        const uint64_t count = CountRecoverySlices(file->length, sliceSize);
        if (file->slices.size() != count) return false;
        slices += count;
        if (slices > kRecoveryMaxInputSlices) return false;
    }
    return true;
}

RecoverySetReader::RecoverySetReader() : kept_(0), hashed_(0), budget_(0) {}

int RecoverySetReader::ScanFile(const char* path, int source) {
    CvkWinReadableFile file;
    if (!file.Open(path)) return 0;
    const int64_t reported = file.GetSize();
    const uint64_t size = reported >= 0 ? static_cast<uint64_t>(reported) : UINT64_MAX;
    hashed_ = 0;
    budget_ = (size == UINT64_MAX ? 0 : 4 * size) + kHashAllowance;
    std::vector<unsigned char> window(kWindowSize);
    uint64_t start = 0;  // the file offset of window[0]
    size_t filled = 0;
    uint64_t position = 0;
    bool ends = false;
    while (!ends) {
        // Keep from the position on; read until the window is full or the
        // file ends.
        const size_t keep = static_cast<size_t>(position - start);
        memmove(window.data(), window.data() + keep, filled - keep);
        filled -= keep;
        start = position;
        while (filled < window.size()) {
            const size_t want = std::min(window.size() - filled, kReadChunk);
            const int got = file.Read(window.data() + filled, static_cast<unsigned>(want));
            if (got < 0) return 0;
            if (got == 0) {
                ends = true;
                break;
            }
            filled += static_cast<size_t>(got);
        }
        // The file's end as read is the bound when the system's size was
        // wrong or unknown.
        const uint64_t bound = ends ? start + filled : size;
        position = Take(window.data(), start, filled, ends, bound, position, source);
    }
    return 1;
}

void RecoverySetReader::ScanBytes(const unsigned char* bytes, size_t length, int source) {
    hashed_ = 0;
    budget_ = 4 * static_cast<uint64_t>(length) + kHashAllowance;
    Take(bytes, 0, length, true, length, 0, source);
}

uint64_t RecoverySetReader::Take(const unsigned char* bytes, uint64_t start, size_t length,
                                 bool ends, uint64_t size, uint64_t position, int source) {
    const unsigned char* end = bytes + length;
    const unsigned char* p = bytes + (position - start);
    for (;;) {
        const unsigned char* at = FindMagic(p, end);
        if (at == end) {
            if (ends) return start + length;
            // The last 7 bytes may begin a magic that the next read ends.
            const size_t tail = std::min<size_t>(static_cast<size_t>(end - p), 7);
            return start + (length - tail);
        }
        const uint64_t offset = start + static_cast<uint64_t>(at - bytes);
        const size_t available = static_cast<size_t>(end - at);
        if (available < kRecoveryHeaderSize) {
            if (!ends) return offset;
            p = at + 8;
            continue;
        }
        p = at + 8;  // unless a sound packet is taken whole below
        const uint64_t packetLength = GetRecoveryU64(at + 8);
        const RecoveryPacketType type = FindRecoveryPacketType(at + 48);
        if (type == kRecoveryUnknownPacket || type == kRecoveryCreatorPacket) continue;
        if (packetLength % 4 != 0 || packetLength < kRecoveryHeaderSize + LeastBody(type) ||
            offset > size || packetLength > size - offset) {
            continue;
        }
        if (type == kRecoveryRecoverySlice) {
            // Only the header is read; the slice's MD5 is the caller's to check.
            if (pending_.size() >= kRecoveryMaxLocations) continue;
            Pending pending;
            memcpy(pending.setId.bytes, at + 32, 16);
            pending.location.source = source;
            pending.location.offset = offset + kRecoverySliceHeadSize;
            pending.location.exponent = GetRecoveryU32(at + 64);
            memcpy(pending.location.packetMd5, at + 16, 16);
            pending.sliceLength = packetLength - kRecoverySliceHeadSize;
            if (pending.location.exponent <= kRecoveryMaxExponent) pending_.push_back(pending);
            continue;
        }
        if (packetLength > kRecoveryMaxPacket) continue;
        if (packetLength > available) {
            if (!ends) return offset;
            continue;
        }
        if (hashed_ + packetLength > budget_) continue;
        hashed_ += packetLength;
        unsigned char md5[16];
        MD5_CTX digest;
        MD5Init(&digest);
        MD5Update(&digest, at + 32, static_cast<unsigned>(packetLength - 32));
        MD5Final(md5, &digest);
        if (memcmp(md5, at + 16, 16) != 0) continue;
        Apply(type, at, packetLength);
        p = at + packetLength;
    }
}

RecoverySetRecord& RecoverySetReader::SetFor(const unsigned char* setId) {
    RecoveryId id;
    memcpy(id.bytes, setId, 16);
    const int found = FindSet(id);
    if (found >= 0) return sets_[static_cast<size_t>(found)];
    setIndex_[id] = sets_.size();
    sets_.emplace_back();
    sets_.back().setId = id;
    kept_ += sizeof(RecoverySetRecord);
    return sets_.back();
}

RecoveryFileRecord& RecoverySetReader::FileFor(RecoverySetRecord& set,
                                               const unsigned char* fileId) {
    RecoveryId id;
    memcpy(id.bytes, fileId, 16);
    const auto found = set.fileIndex.find(id);
    if (found != set.fileIndex.end()) return set.files[found->second];
    set.fileIndex[id] = set.files.size();
    set.files.emplace_back();
    set.files.back().id = id;
    kept_ += sizeof(RecoveryFileRecord);
    return set.files.back();
}

void RecoverySetReader::Apply(RecoveryPacketType type, const unsigned char* packet,
                              uint64_t length) {
    const unsigned char* body = packet + kRecoveryHeaderSize;
    const size_t bodyLength = static_cast<size_t>(length - kRecoveryHeaderSize);
    // What is kept is bounded, whatever the files hold: a set's packets are
    // far fewer bytes than this, and a packet seen before adds nothing.
    if (kept_ + length > kRecoveryMaxKept) return;
    if (type == kRecoveryMainPacket) {
        // The set ID is the MD5 of Main's body: a Main of another ID is none.
        unsigned char md5[16];
        MD5_CTX digest;
        MD5Init(&digest);
        MD5Update(&digest, body, static_cast<unsigned>(bodyLength));
        MD5Final(md5, &digest);
        if (memcmp(md5, packet + 32, 16) != 0) return;
        const uint64_t sliceSize = GetRecoveryU64(body);
        const uint64_t count = GetRecoveryU32(body + 8);
        if (sliceSize == 0 || sliceSize % 4 != 0 || count > (bodyLength - 12) / 16) return;
        RecoverySetRecord& set = SetFor(packet + 32);
        if (set.hasMain) return;
        set.hasMain = true;
        set.sliceSize = sliceSize;
        set.fileIds.resize(static_cast<size_t>(count));
        for (size_t i = 0; i < count; ++i) memcpy(set.fileIds[i].bytes, body + 12 + 16 * i, 16);
        kept_ += length;
        return;
    }
    if (type == kRecoverySliceChecksums && (bodyLength - 16) % 20 != 0) return;
    RecoverySetRecord& set = SetFor(packet + 32);
    RecoveryFileRecord& file = FileFor(set, body);
    if (type == kRecoveryFileDescPacket) {
        if (file.described) return;
        file.described = true;
        memcpy(file.md5, body + 16, 16);
        memcpy(file.md5Of16k, body + 32, 16);
        file.length = GetRecoveryU64(body + 48);
        file.name.assign(reinterpret_cast<const char*>(body + 56),
                         Unpadded(body + 56, bodyLength - 56, 1));
    } else if (type == kRecoverySliceChecksums) {
        if (file.hasChecksums) return;
        file.hasChecksums = true;
        file.slices.resize((bodyLength - 16) / 20);
        for (size_t i = 0; i < file.slices.size(); ++i) {
            memcpy(file.slices[i].md5, body + 16 + 20 * i, 16);
            file.slices[i].crc32 = GetRecoveryU32(body + 16 + 20 * i + 16);
        }
    } else if (type == kRecoveryUnicodeNamePacket) {
        if (!file.unicodeName.empty()) return;
        file.unicodeName.assign(reinterpret_cast<const char*>(body + 16),
                                Unpadded(body + 16, bodyLength - 16, 2));
    }
    kept_ += length;
}

void RecoverySetReader::Finish() {
    for (const Pending& pending : pending_) {
        const int index = FindSet(pending.setId);
        if (index < 0) continue;
        RecoverySetRecord& set = sets_[static_cast<size_t>(index)];
        if (!set.hasMain || pending.sliceLength != set.sliceSize) continue;
        set.recoverySlices.push_back(pending.location);
    }
    pending_.clear();
    pending_.shrink_to_fit();
    for (RecoverySetRecord& set : sets_) {
        std::vector<RecoverySliceLocation>& slices = set.recoverySlices;
        std::sort(slices.begin(), slices.end(), LocationBefore);
        // The same packet in several files, or found twice: one is enough.
        // Of one exponent, only kMaxPerExponent packets of different MD5s
        // are kept: one is sound, and damage seldom leaves more than one
        // header whole with a body that is not.
        std::vector<RecoverySliceLocation> kept;
        size_t run = 0;  // packets of this exponent kept so far
        for (const RecoverySliceLocation& slice : slices) {
            if (kept.empty() || kept.back().exponent != slice.exponent) run = 0;
            bool seen = run >= kMaxPerExponent;
            for (size_t k = 0; k < run && !seen; ++k) {
                seen = memcmp(kept[kept.size() - 1 - k].packetMd5, slice.packetMd5, 16) == 0;
            }
            if (seen) continue;
            kept.push_back(slice);
            ++run;
        }
        slices.swap(kept);
    }
}

int RecoverySetReader::GetSetCount() const { return static_cast<int>(sets_.size()); }

const RecoverySetRecord& RecoverySetReader::GetSet(int index) const {
    return sets_[static_cast<size_t>(index)];
}

int RecoverySetReader::FindSet(const RecoveryId& setId) const {
    const auto found = setIndex_.find(setId);
    return found == setIndex_.end() ? -1 : static_cast<int>(found->second);
}
