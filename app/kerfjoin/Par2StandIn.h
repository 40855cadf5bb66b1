#ifndef KERFCUT_APP_KERFJOIN_PAR2STANDIN_H
#define KERFCUT_APP_KERFJOIN_PAR2STANDIN_H

// The packets of a PAR2 recovery set, as kerfjoin writes them, until the
// stored-format module beside the restore script takes their place.

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "digest/Md5.h"

class CvkString;

typedef std::vector<unsigned char> Par2Bytes;

// The 16-byte packet types.
extern const char kPar2MainType[17];
extern const char kPar2FileDescType[17];
extern const char kPar2SliceChecksType[17];
extern const char kPar2RecoverySliceType[17];
extern const char kPar2CreatorType[17];
extern const char kPar2UnicodeNameType[17];

// A packet's header: 64 bytes.
const int kPar2HeaderSize = 64;

// One protected file as the set records it. name is its UTF-8 form, wide its
// UTF-16LE form (empty for an ASCII name, which needs no UniFileN packet).
struct Par2File {
    unsigned char id[16];
    unsigned char md5[16];
    unsigned char md5First16k[16];
    uint64_t length;
    Par2Bytes name;
    Par2Bytes wide;
    Par2Bytes sliceChecks;  // per slice its MD5 and its CRC32 (little-endian)
};

// Sets the UTF-8 and UTF-16LE forms of name, a code page 932 text, read with
// code page 932's table whatever the system's code page. 1, or 0 when name
// is not code page 932 text.
int SetPar2Names(const char* name, Par2File& file);
// Sets file.id from md5First16k, length and name.
void SetPar2FileId(Par2File& file);
// Whether a's ID comes before b's in Main: IDs ordered as 128-bit
// little-endian numbers.
bool Par2IdBefore(const Par2File& a, const Par2File& b);

// Main's body for the files in their order (already sorted).
Par2Bytes BuildPar2MainBody(uint64_t sliceSize, const std::vector<const Par2File*>& files);
// Appends a whole packet of type with body to out, in the set setId.
void AppendPar2Packet(Par2Bytes& out, const unsigned char setId[16], const char* type,
                      const Par2Bytes& body);
// Appends file's FileDesc, IFSC and, for a name that is not ASCII, its
// UniFileN packet.
void AppendPar2FilePackets(Par2Bytes& out, const unsigned char setId[16], const Par2File& file);
// Appends the Creator packet naming creator.
void AppendPar2Creator(Par2Bytes& out, const unsigned char setId[16], const char* creator);
// The header of a packet of type whose body (bodyLength bytes) has the MD5
// bodyHash, where the MD5 covers setId, type and the body: the caller hashes
// those as it writes the body (BeginPar2PacketHash starts it).
void BuildPar2Header(unsigned char header[kPar2HeaderSize], uint64_t bodyLength,
                     const unsigned char packetHash[16], const unsigned char setId[16],
                     const char* type);

// Starts the MD5 of a packet of type in the set setId, before its body.
void BeginPar2PacketHash(MD5_CTX* context, const unsigned char setId[16], const char* type);

// The name of a volume holding count recovery slices from exponent first:
// "<base>.vol<first>+<count>.par2", first zero-padded to firstWidth digits
// and count to countWidth.
void GetPar2VolumeName(const char* base, int first, int count, int firstWidth, int countWidth,
                       CvkString& name);
// The digits of number.
int CountDigits(int number);

#endif
