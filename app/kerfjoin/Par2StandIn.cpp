/*
 * Lays out PAR2 packets as bytes in memory, with integers written little-endian whatever the
 * host's order. The calls build on one another: SetPar2Names fills the name that SetPar2FileId
 * hashes, the IDs decide the order given by Par2IdBefore, and Main's body lists them in that
 * order. AppendPar2Packet then puts a hashed header before a finished body. A caller that writes a
 * body piecemeal can use BeginPar2PacketHash and BuildPar2Header instead.
 */
#include "app/kerfjoin/Par2StandIn.h"

#include <stdio.h>
#include <string.h>

#include "core/CvkString.h"
#include "platform/Platform.h"

// Each type is 16 bytes with NULs inside, plus the literal's own terminator. Code that uses them
// must copy or hash exactly 16 bytes; strlen would stop after "PAR 2.0".
const char kPar2MainType[17] = "PAR 2.0\0Main\0\0\0\0";
const char kPar2FileDescType[17] = "PAR 2.0\0FileDesc";
const char kPar2SliceChecksType[17] = "PAR 2.0\0IFSC\0\0\0\0";
const char kPar2RecoverySliceType[17] = "PAR 2.0\0RecvSlic";
const char kPar2CreatorType[17] = "PAR 2.0\0Creator\0";
const char kPar2UnicodeNameType[17] = "PAR 2.0\0UniFileN";

namespace {

const char kMagic[8] = {'P', 'A', 'R', '2', '\0', 'P', 'K', 'T'};

// Lowest byte first: 0x01020304 is appended as 04 03 02 01.
void AppendU32(Par2Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void AppendU64(Par2Bytes& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void AppendBytes(Par2Bytes& out, const void* bytes, size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    out.insert(out.end(), p, p + length);
}

// NULs up to a multiple of 4.
void Pad(Par2Bytes& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

}  // namespace

// Both forms are cleared first and filled only once the conversion has succeeded, so a name that
// is refused leaves them empty.
int SetPar2Names(const char* name, Par2File& file) {
    file.name.clear();
    file.wide.clear();
    const int length = lstrlenA(name);
    bool ascii = true;
    for (int i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80) ascii = false;
    }
    // ASCII bytes are already UTF-8, and an empty wide form is what makes AppendPar2FilePackets
    // leave out the UniFileN packet.
    if (ascii) {
        AppendBytes(file.name, name, static_cast<size_t>(length));
        return 1;
    }
    // The first call only counts, the second converts. MB_ERR_INVALID_CHARS makes a malformed name
    // fail instead of being recorded with substitute characters.
    const int count = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, name, length, nullptr, 0);
    if (count <= 0) return 0;
    std::vector<WCHAR> wide(static_cast<size_t>(count));
    if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, name, length, wide.data(), count) != count) {
        return 0;
    }
    // Code page 932 maps into the basic plane only: each WCHAR is one
    // character and one UTF-16 unit.
    for (const WCHAR w : wide) {
        const unsigned c = static_cast<unsigned>(w) & 0xFFFF;
        file.wide.push_back(static_cast<unsigned char>(c));
        file.wide.push_back(static_cast<unsigned char>(c >> 8));
        // UTF-8 by range, three bytes at most since no surrogates occur: U+3042 becomes E3 81 82,
        // and 42 30 in the wide form.
        if (c < 0x80) {
            file.name.push_back(static_cast<unsigned char>(c));
        } else if (c < 0x800) {
            file.name.push_back(static_cast<unsigned char>(0xC0 | (c >> 6)));
            file.name.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else {
            file.name.push_back(static_cast<unsigned char>(0xE0 | (c >> 12)));
            file.name.push_back(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
            file.name.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        }
    }
    return 1;
}

// The name is hashed without padding, unlike in its packet. A later change to the name, length or
// first-16k MD5 needs a new ID.
void SetPar2FileId(Par2File& file) {
    Par2Bytes input;
    AppendBytes(input, file.md5First16k, 16);
    AppendU64(input, file.length);
    input.insert(input.end(), file.name.begin(), file.name.end());
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, input.data(), static_cast<unsigned>(input.size()));
    MD5Final(file.id, &context);
}

// Byte 15 is the most significant, so it is compared first: an ID ending in 01 comes before one
// ending in 02 whatever their first bytes. Equal IDs give false, as a sort's ordering must.
bool Par2IdBefore(const Par2File& a, const Par2File& b) {
    for (int i = 15; i >= 0; --i) {
        if (a.id[i] != b.id[i]) return a.id[i] < b.id[i];
    }
    return false;
}

// 12 bytes and 16 for each file, so the body is a multiple of 4 without padding; two files make
// 44.
Par2Bytes BuildPar2MainBody(uint64_t sliceSize, const std::vector<const Par2File*>& files) {
    Par2Bytes body;
    AppendU64(body, sliceSize);
    AppendU32(body, static_cast<uint32_t>(files.size()));
    for (const Par2File* file : files) AppendBytes(body, file->id, 16);
    return body;
}

// The hash leaves out the magic and the length, so it can start before the body's size is known.
void BeginPar2PacketHash(MD5_CTX* context, const unsigned char setId[16], const char* type) {
    MD5Init(context);
    MD5Update(context, setId, 16);
    MD5Update(context, reinterpret_cast<const unsigned char*>(type), 16);
}

void BuildPar2Header(unsigned char header[kPar2HeaderSize], uint64_t bodyLength,
                     const unsigned char packetHash[16], const unsigned char setId[16],
                     const char* type) {
    memcpy(header, kMagic, 8);
    // The length field counts the header too: a 44-byte body gives 108.
    const uint64_t length = bodyLength + kPar2HeaderSize;
    for (int i = 0; i < 8; ++i) header[8 + i] = static_cast<unsigned char>(length >> (8 * i));
    memcpy(header + 16, packetHash, 16);
    memcpy(header + 32, setId, 16);
    memcpy(header + 48, type, 16);
}

void AppendPar2Packet(Par2Bytes& out, const unsigned char setId[16], const char* type,
                      const Par2Bytes& body) {
    MD5_CTX context;
    BeginPar2PacketHash(&context, setId, type);
    MD5Update(&context, body.data(), static_cast<unsigned>(body.size()));
    unsigned char hash[16];
    MD5Final(hash, &context);
    unsigned char header[kPar2HeaderSize];
    BuildPar2Header(header, body.size(), hash, setId, type);
    AppendBytes(out, header, sizeof header);
    out.insert(out.end(), body.begin(), body.end());
}

// The FileDesc body has 56 fixed bytes before the name, so a 10-byte name makes 66, padded to 68.
// The slice checks take 20 bytes a slice after the 16-byte ID and need no padding.
void AppendPar2FilePackets(Par2Bytes& out, const unsigned char setId[16], const Par2File& file) {
    Par2Bytes body;
    AppendBytes(body, file.id, 16);
    AppendBytes(body, file.md5, 16);
    AppendBytes(body, file.md5First16k, 16);
    AppendU64(body, file.length);
    body.insert(body.end(), file.name.begin(), file.name.end());
    Pad(body);
    AppendPar2Packet(out, setId, kPar2FileDescType, body);
    body.clear();
    AppendBytes(body, file.id, 16);
    body.insert(body.end(), file.sliceChecks.begin(), file.sliceChecks.end());
    AppendPar2Packet(out, setId, kPar2SliceChecksType, body);
    if (file.wide.empty()) return;
    body.clear();
    AppendBytes(body, file.id, 16);
    body.insert(body.end(), file.wide.begin(), file.wide.end());
    Pad(body);
    AppendPar2Packet(out, setId, kPar2UnicodeNameType, body);
}

void AppendPar2Creator(Par2Bytes& out, const unsigned char setId[16], const char* creator) {
    Par2Bytes body;
    AppendBytes(body, creator, strlen(creator));
    Pad(body);
    AppendPar2Packet(out, setId, kPar2CreatorType, body);
}

void GetPar2VolumeName(const char* base, int first, int count, int firstWidth, int countWidth,
                       CvkString& name) {
    char part[64];
    // The widths are minimums, so a longer number is not cut: first 7 in width 3 and count 8 in
    // width 2 give ".vol007+08.par2".
    sprintf(part, ".vol%0*d+%0*d.par2", firstWidth, first, countWidth, count);
    name.Set(base);
    name.Append(part);
}

// Numbers from 0 to 9 count as one digit; 120 goes to 12, then 1, and gives 3.
int CountDigits(int number) {
    int digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}
