#ifndef KERFCUT_APP_RECOVERYSETREADER_H
#define KERFCUT_APP_RECOVERYSETREADER_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "app/RecoveryPackets.h"

// A file ID or set ID as a key.
struct RecoveryId {
    unsigned char bytes[16];
    bool operator<(const RecoveryId& other) const;
    bool operator==(const RecoveryId& other) const;
};

// One file of a set, as its packets describe it.
struct RecoveryFileRecord {
    RecoveryId id;
    bool described = false;  // a FileDesc packet was found: the four fields below
    unsigned char md5[16] = {};
    unsigned char md5Of16k[16] = {};
    uint64_t length = 0;
    std::string name;           // FileDesc's name bytes, the padding NULs taken off
    std::string unicodeName;    // a UniFileN packet's UTF-16LE bytes, the padding off; or empty
    bool hasChecksums = false;  // an IFSC packet was found
    std::vector<RecoverySliceChecksum> slices;  // its entries, one a slice
};

// Where a recovery packet lies, for the caller to read its slice later: the
// reader checks its header, and the caller checks the packet's MD5 as it
// reads the slice (StartRecoverySliceDigest, the slice's bytes, then
// packetMd5).
struct RecoverySliceLocation {
    int source;       // the number the caller gave the file it lies in
    uint64_t offset;  // of the slice's first byte in that file
    uint32_t exponent;
    unsigned char packetMd5[16];
};

// The packets of one recovery set that the reader found, merged: duplicates
// count once, whichever file they came from.
struct RecoverySetRecord {
    RecoveryId setId;
    bool hasMain = false;  // a Main packet was found: the two fields below
    uint64_t sliceSize = 0;
    std::vector<RecoveryId> fileIds;         // Main's file IDs, in its order
    std::vector<RecoveryFileRecord> files;   // every file a packet named, in the order found
    std::map<RecoveryId, size_t> fileIndex;  // where each is in files
    // After Finish: the recovery packets whose header fits Main (one
    // slice's length, exponent at most kRecoveryMaxExponent), by exponent;
    // the same packet found twice counts once, but packets of one exponent
    // and different MD5s are kept (up to 4), for the caller to tell the
    // sound one by its MD5.
    std::vector<RecoverySliceLocation> recoverySlices;

    // The record of the file with this ID, or null.
    const RecoveryFileRecord* FindFile(const RecoveryId& id) const;
    // Whether the set can be used: a Main packet, and for every file of Main
    // a FileDesc and an IFSC whose count of slices fits its length, with
    // kRecoveryMaxInputSlices slices at most in all.
    bool IsComplete() const;
};

// Finds the recovery packets in any number of files, which may be damaged:
// it scans for the packet magic at every byte offset, checks each packet's
// length (at least a header, a multiple of 4, within the file, and no larger
// than the largest packet of its type can be), its MD5 and its set ID (for
// Main, that it is the MD5 of the body), ignores types it does not know, and
// trusts no count or length it has not checked. Packets are cut short,
// duplicated, out of order or shifted anywhere without harm: a packet is
// taken whole or not at all. A file is read in windows, never whole; a
// recovery slice is not read at all, only the header before it.
//
// The work is bounded for any input: a scan hashes at most a few times the
// bytes of its file (candidates that fail beyond that are passed over), and
// what is kept is bounded (kRecoveryMaxKept bytes of packets, and
// kRecoveryMaxLocations recovery packets), whatever the files claim.
class RecoverySetReader {
public:
    RecoverySetReader();
    RecoverySetReader(const RecoverySetReader&) = delete;
    RecoverySetReader& operator=(const RecoverySetReader&) = delete;

    // Scans the file at path (code page 932); source is the number that
    // names the file in the recovery slices' locations. Returns 1 when the
    // file was read to its end, 0 when it could not be opened or read (the
    // last error tells why), keeping what was found before.
    int ScanFile(const char* path, int source);
    // Scans length bytes in memory as the file numbered source.
    void ScanBytes(const unsigned char* bytes, size_t length, int source);
    // Ends the scans: sorts each set's recovery packets and drops those that
    // do not fit its Main. Call it once, after the last scan.
    void Finish();

    int GetSetCount() const;
    const RecoverySetRecord& GetSet(int index) const;
    // The index of the set with this ID, or -1.
    int FindSet(const RecoveryId& setId) const;

private:
    struct Pending {
        RecoveryId setId;
        RecoverySliceLocation location;
        uint64_t sliceLength;
    };

    // Takes the packets that begin in [position, start + length) of the
    // view, length bytes of the file from offset start; ends says whether
    // the file ends with the view, and size is the file's size. Returns the
    // offset the scan has reached: where a packet begins that needs bytes
    // beyond the view, or the view's end less the bytes that could begin a
    // magic.
    uint64_t Take(const unsigned char* bytes, uint64_t start, size_t length, bool ends,
                  uint64_t size, uint64_t position, int source);
    // Takes one packet whose MD5 has been checked.
    void Apply(RecoveryPacketType type, const unsigned char* packet, uint64_t length);
    RecoverySetRecord& SetFor(const unsigned char* setId);
    RecoveryFileRecord& FileFor(RecoverySetRecord& set, const unsigned char* fileId);

    std::vector<RecoverySetRecord> sets_;
    std::map<RecoveryId, size_t> setIndex_;  // where each set is in sets_
    std::vector<Pending> pending_;
    uint64_t kept_;    // bytes of packets kept, bounded by kRecoveryMaxKept
    uint64_t hashed_;  // bytes hashed by the scan of the current file
    uint64_t budget_;  // how many it may hash
};

// The bounds of what the reader keeps and reads.
inline constexpr uint64_t kRecoveryMaxKept = uint64_t{64} << 20;
inline constexpr size_t kRecoveryMaxLocations = size_t{1} << 20;
// The largest packet other than a recovery packet that the reader takes: a
// Main packet of 65536 file IDs.
inline constexpr uint32_t kRecoveryMaxPacket = kRecoveryHeaderSize + 12 + 16 * 65536;

#endif
