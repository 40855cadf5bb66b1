#ifndef KERFCUT_APP_RECOVERYPACKETS_H
#define KERFCUT_APP_RECOVERYPACKETS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "digest/Md5.h"
#include "recovery/RecoveryConstants.h"

class CvkString;

// The facts of the PAR2 recovery files that both their writer (RecoverySet)
// and their reader (RecoverySetReader) hold to. Every packet is a 64-byte
// header and a body, all integers little-endian, every length a multiple of
// 4:
//   [0, 8)   the magic, kRecoveryMagic
//   [8, 16)  the packet's length, header included
//   [16, 32) the MD5 of bytes [32, length): set ID, type and body
//   [32, 48) the recovery set ID, the MD5 of the Main packet's body
//   [48, 64) the type
inline constexpr unsigned char kRecoveryMagic[8] = {'P', 'A', 'R', '2', 0, 'P', 'K', 'T'};
inline constexpr uint32_t kRecoveryHeaderSize = 64;

// The packet types this system writes and reads; another is skipped.
enum RecoveryPacketType {
    kRecoveryUnknownPacket,
    kRecoveryMainPacket,         // slice size, file count, file IDs
    kRecoveryFileDescPacket,     // file ID, MD5, MD5 of the first 16 KiB, length, name
    kRecoverySliceChecksums,     // file ID, then MD5 and CRC32 of every slice ("IFSC")
    kRecoveryRecoverySlice,      // exponent, then one recovery slice ("RecvSlic")
    kRecoveryCreatorPacket,      // the creating program's name
    kRecoveryUnicodeNamePacket,  // file ID, the name in UTF-16LE ("UniFileN")
};

// The 16 bytes of a type as they stand in the header.
const unsigned char* GetRecoveryPacketType(RecoveryPacketType type);
// The type whose 16 bytes stand at bytes; kRecoveryUnknownPacket for others.
RecoveryPacketType FindRecoveryPacketType(const unsigned char* bytes);

// The limits of a set: input slices across every file, and recovery slices
// (exponents 0 to kRecoveryMaxExponent), as the arithmetic defines them:
// kRecoveryMaxInputSlices and kRecoveryMaxExponent of
// recovery/RecoveryConstants.h.

// The bytes a FileDesc packet's MD5 of the start covers.
inline constexpr uint32_t kRecoveryStartLength = 16384;
// A recovery packet: the 64-byte header and the 4-byte exponent before the
// slice's bytes.
inline constexpr uint32_t kRecoverySliceHeadSize = kRecoveryHeaderSize + 4;

// The MD5 and CRC32 of one slice of a file, the last one zero-padded to the
// slice size: what an IFSC packet holds for every slice.
struct RecoverySliceChecksum {
    unsigned char md5[16];
    uint32_t crc32;
};

// The number of slices of sliceSize bytes (>= 1) a file of length bytes
// takes: the last one may be short.
uint64_t CountRecoverySlices(uint64_t length, uint64_t sliceSize);

// The two forms a file's name takes in a set, made from its code page 932
// form (as every name is held inside): UTF-8 for the FileDesc packet, and
// UTF-16LE, which a UniFileN packet carries for a name that is not ASCII.
// The conversion follows the Windows table of code page 932 on every build,
// so that both builds give the same bytes. Returns 1, or 0 with the last
// error ERROR_NO_UNICODE_TRANSLATION when the name is not code page 932 text
// (a lead byte without its second byte, a pair the code page does not
// define), or ERROR_INVALID_NAME when it is empty; utf8 and utf16le are then
// left empty.
int ConvertRecoveryName(const char* name, std::string& utf8, std::string& utf16le);

// The file ID of a file: the MD5 of the MD5 of its first 16 KiB, its length
// as 8 bytes and its name's bytes as FileDesc holds them (UTF-8, unpadded).
void ComputeRecoveryFileId(const unsigned char md5Of16k[16], uint64_t length,
                           const std::string& utf8Name, unsigned char fileId[16]);

// Whether file ID a comes before b in a Main packet, which orders its IDs as
// 128-bit little-endian integers: byte 15 is the most significant.
bool RecoveryFileIdBefore(const unsigned char a[16], const unsigned char b[16]);

// Starts the MD5 of a recovery packet, which covers the set ID, the type, the
// exponent and then the slice's bytes: digest takes the first three here,
// and the caller feeds the slice's bytes with MD5Update as they are made or
// read, so that a slice is never held whole for its packet's sake.
void StartRecoverySliceDigest(const unsigned char setId[16], uint32_t exponent, MD5_CTX* digest);

// Replaces name with the index file's name: the base followed by ".par2".
void GetRecoveryIndexName(const char* base, CvkString& name);
// Replaces name with a volume's name, "BASE.vol<first>+<count>.par2", with
// first zero-padded to the digits of lastFirst, the first exponent of the
// set's last volume, and count to the digits of largestCount, the largest
// number of recovery slices a volume of the set holds (8 volumes of 8:
// vol00+8, vol08+8, ... vol56+8).
void GetRecoveryVolumeName(const char* base, uint32_t first, uint32_t count, uint32_t lastFirst,
                           uint32_t largestCount, CvkString& name);

// Little-endian integers in packets.
void PutRecoveryU32(unsigned char* bytes, uint32_t value);
void PutRecoveryU64(unsigned char* bytes, uint64_t value);
uint32_t GetRecoveryU32(const unsigned char* bytes);
uint64_t GetRecoveryU64(const unsigned char* bytes);

#endif
