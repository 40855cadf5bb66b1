/*
 * Turns values into the exact bytes that PAR2 packets carry, and back, so a writer and a reader of
 * recovery files agree on types, IDs, names and integers. A file's name is first converted to
 * UTF-8, and that form then goes into the digest that gives its file ID, so a different conversion
 * would give a different ID. The digest of a recovery slice is only begun here, and its context is
 * handed back for the caller to feed and finish. The functions share no changing state, only the
 * constant type tables.
 */
#include "app/RecoveryPackets.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "core/CvkString.h"
#include "platform/Platform.h"
#include "platform/Utf16.h"

namespace {

// Rows are compared as 16 raw bytes, never as strings: byte 7 is a NUL inside the type, and some
// rows fill all 16 bytes with no terminator.
const unsigned char kTypes[][16] = {
    {'P', 'A', 'R', ' ', '2', '.', '0', 0, 'M', 'a', 'i', 'n', 0, 0, 0, 0},
    {'P', 'A', 'R', ' ', '2', '.', '0', 0, 'F', 'i', 'l', 'e', 'D', 'e', 's', 'c'},
    {'P', 'A', 'R', ' ', '2', '.', '0', 0, 'I', 'F', 'S', 'C', 0, 0, 0, 0},
    {'P', 'A', 'R', ' ', '2', '.', '0', 0, 'R', 'e', 'c', 'v', 'S', 'l', 'i', 'c'},
    {'P', 'A', 'R', ' ', '2', '.', '0', 0, 'C', 'r', 'e', 'a', 't', 'o', 'r', 0},
    {'P', 'A', 'R', ' ', '2', '.', '0', 0, 'U', 'n', 'i', 'F', 'i', 'l', 'e', 'N'},
};
// kTypes[i] is the type RecoveryPacketType i + 1.
const RecoveryPacketType kTypeOrder[] = {kRecoveryMainPacket,     kRecoveryFileDescPacket,
                                         kRecoverySliceChecksums, kRecoveryRecoverySlice,
                                         kRecoveryCreatorPacket,  kRecoveryUnicodeNamePacket};

// Starts at 1 so that 0 counts as one digit; 56 is divided once and gives 2.
int CountDigits(uint32_t value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

const unsigned char* GetRecoveryPacketType(RecoveryPacketType type) {
    for (size_t i = 0; i < sizeof kTypeOrder / sizeof kTypeOrder[0]; ++i) {
        if (kTypeOrder[i] == type) return kTypes[i];
    }
    // Reached for kRecoveryUnknownPacket, which has no row, so a caller must not read 16 bytes
    // from that result.
    return nullptr;
}

RecoveryPacketType FindRecoveryPacketType(const unsigned char* bytes) {
    for (size_t i = 0; i < sizeof kTypeOrder / sizeof kTypeOrder[0]; ++i) {
        if (memcmp(bytes, kTypes[i], 16) == 0) return kTypeOrder[i];
    }
    return kRecoveryUnknownPacket;
}

uint64_t CountRecoverySlices(uint64_t length, uint64_t sliceSize) {
    // Rounds up by the remainder, since adding sliceSize - 1 first could overflow near the top of
    // the range. 10 bytes in slices of 4 give 2 + 1 = 3; an empty file gives 0.
    return length / sliceSize + (length % sliceSize != 0 ? 1 : 0);
}

int ConvertRecoveryName(const char* name, std::string& utf8, std::string& utf16le) {
    utf8.clear();
    utf16le.clear();
    const int length = name != nullptr ? static_cast<int>(strlen(name)) : 0;
    if (length == 0) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    // Code page 932 named, not the process's ANSI code page: the set must be
    // the same whichever code page the system runs with.
    const int count = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, name, length, nullptr, 0);
    if (count <= 0) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // The length was passed without the terminator, so count has no NUL in it and any zero unit
    // found below came from the name.
    std::vector<WCHAR> wide(static_cast<size_t>(count));
    if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, name, length, wide.data(), count) != count) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // Each WCHAR is one UTF-16 unit on Windows; the code page has nothing
    // beyond the Basic Multilingual Plane, so a wider WCHAR (the POSIX
    // layer's are code points) is refused as a NUL is, and so is a surrogate
    // not in a pair, which has no UTF-8 form.
    std::vector<uint16_t> units;
    // Stopping early leaves units shorter than wide, which is how the check after the loop learns
    // of a refused character.
    for (const WCHAR c : wide) {
        const uint32_t unit = static_cast<uint32_t>(c);
        if (unit == 0 || unit > 0xFFFF) break;
        units.push_back(static_cast<uint16_t>(unit));
        // Low byte first whatever the host's order: U+3042 is stored as 42 30.
        utf16le += static_cast<char>(unit & 0xFF);
        utf16le += static_cast<char>(unit >> 8);
    }
    if (units.size() != wide.size() || !Utf16ToUtf8(units.data(), units.size(), utf8)) {
        utf8.clear();
        utf16le.clear();
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return 1;
}

void ComputeRecoveryFileId(const unsigned char md5Of16k[16], uint64_t length,
                           const std::string& utf8Name, unsigned char fileId[16]) {
    unsigned char lengthBytes[8];
    PutRecoveryU64(lengthBytes, length);
    MD5_CTX digest;
    MD5Init(&digest);
    MD5Update(&digest, md5Of16k, 16);
    MD5Update(&digest, lengthBytes, sizeof lengthBytes);
    MD5Update(&digest, reinterpret_cast<const unsigned char*>(utf8Name.data()),
              static_cast<unsigned>(utf8Name.size()));
    MD5Final(fileId, &digest);
}

// Equal IDs give false, so this is a strict order that a sort can use.
bool RecoveryFileIdBefore(const unsigned char a[16], const unsigned char b[16]) {
    for (int i = 15; i >= 0; --i) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return false;
}

// The order of the updates is the packet's own byte order from offset 32: 16 + 16 + 4 bytes,
// ending where the slice data starts at 68.
void StartRecoverySliceDigest(const unsigned char setId[16], uint32_t exponent, MD5_CTX* digest) {
    unsigned char exponentBytes[4];
    PutRecoveryU32(exponentBytes, exponent);
    MD5Init(digest);
    MD5Update(digest, setId, 16);
    MD5Update(digest, GetRecoveryPacketType(kRecoveryRecoverySlice), 16);
    MD5Update(digest, exponentBytes, sizeof exponentBytes);
}

void GetRecoveryIndexName(const char* base, CvkString& name) {
    CvkString result(base);
    result.Append(".par2");
    name.Set(result);
}

void GetRecoveryVolumeName(const char* base, uint32_t first, uint32_t count, uint32_t lastFirst,
                           uint32_t largestCount, CvkString& name) {
    // The longest result is 4 + 10 + 1 + 10 + 5 characters and a NUL, 31 bytes, as a 32-bit number
    // has at most 10 digits.
    char part[48];
    snprintf(part, sizeof part, ".vol%0*u+%0*u.par2", CountDigits(lastFirst),
             static_cast<unsigned>(first), CountDigits(largestCount), static_cast<unsigned>(count));
    CvkString result(base);
    result.Append(part);
    name.Set(result);
}

void PutRecoveryU32(unsigned char* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

void PutRecoveryU64(unsigned char* bytes, uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetRecoveryU32(const unsigned char* bytes) {
    uint32_t value = 0;
    // Begins at the most significant byte, so each shift moves earlier bytes up: 04 03 02 01 reads
    // as 0x01020304.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

uint64_t GetRecoveryU64(const unsigned char* bytes) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}
