#ifndef KERFCUT_APP_RECOVERYSET_H
#define KERFCUT_APP_RECOVERYSET_H

#include <stdint.h>

#include <string>
#include <vector>

#include "app/RecoveryPackets.h"
#include "digest/Md5.h"

// Where the writer puts a file's bytes: the caller's temporary file, a
// buffer in a test.
class RecoveryPacketSink {
public:
    virtual ~RecoveryPacketSink() = default;
    // Takes the next length bytes of the file: 1 when they went in, 0 when
    // they did not, which stops the writer.
    virtual int Put(const void* bytes, uint32_t length) = 0;
};

// A recovery set as its writer sees it: the slice size and the files it
// protects, with what their packets record. The caller describes the set in
// three steps and then has its files' packets written:
//  1. AddFile for every file, with its name, length and the MD5 of its first
//     16 KiB: what a file's ID is made of;
//  2. Seal, which makes the file IDs, the order of Main (and so the numbering
//     of the input slices) and the set ID;
//  3. SetFileMd5 and SetSliceChecksum for every file and slice, in any order
//     and from several threads for different entries, as the data is read;
// then WriteSetPackets for the index and for each volume, and the recovery
// packets through StartRecoverySlice and FinishRecoverySlice. The same
// description gives the same bytes on every build.
//
// An index file is WriteSetPackets alone. A volume is WriteSetPackets, then
// its recovery packets, each kRecoverySliceHeadSize bytes from
// FinishRecoverySlice followed by the slice's GetSliceSize bytes.
class RecoverySet {
public:
    // A set of slices of sliceSize bytes, made by kerfjoin of that version
    // (for the Creator packet).
    RecoverySet(uint64_t sliceSize, const char* version);
    RecoverySet(const RecoverySet&) = delete;
    RecoverySet& operator=(const RecoverySet&) = delete;

    // Adds a file before Seal: name in code page 932 (a base name, as the
    // files are found beside each other), length (>= 1: empty files take no
    // slice and are left out of a set, as other tools leave them out) and the
    // MD5 of its first kRecoveryStartLength bytes (all of it when shorter).
    // Returns the file's number, counting from 0 in the order of the calls,
    // or -1: with the last error ERROR_NO_UNICODE_TRANSLATION or
    // ERROR_INVALID_NAME for a name that ConvertRecoveryName refuses,
    // ERROR_INVALID_PARAMETER for an empty file, a call after Seal, a slice
    // size that is 0 or not a multiple of 4, or more than
    // kRecoveryMaxInputSlices input slices in all.
    int AddFile(const char* name, uint64_t length, const unsigned char md5Of16k[16]);

    // Ends the list of files: makes their IDs, Main's order and the set ID.
    // Returns 1, or 0 with ERROR_INVALID_PARAMETER when there is no file or
    // two files have the same ID (the same start, length and name), or it
    // was sealed before.
    int Seal();

    // After Seal. The set's numbering of files and slices: Main's order,
    // which the recovery arithmetic follows; a file's slices are numbered
    // from GetFirstInputSlice(file) on, in order.
    uint32_t GetFirstInputSlice(int file) const;
    uint32_t GetSliceCount(int file) const;
    uint32_t GetInputSliceCount() const;

    // After Seal: the whole file's MD5 and each slice's checksums, the last
    // slice zero-padded to the slice size. Different entries may be set from
    // different threads at once.
    void SetFileMd5(int file, const unsigned char md5[16]);
    void SetSliceChecksum(int file, uint32_t slice, const unsigned char md5[16], uint32_t crc32);

    // Gives sink, after Seal and the checksums, the packets every file of the
    // set holds: Main, then for every file in Main's order its FileDesc (with
    // the UTF-8 name), its IFSC and, for a name that is not ASCII, its
    // UniFileN, and last the Creator packet. Returns 1, or 0 when the sink
    // refused bytes (or the set is not sealed).
    int WriteSetPackets(RecoveryPacketSink& sink) const;
    // The number of bytes WriteSetPackets gives, so that a volume's recovery
    // packets have known offsets.
    uint64_t GetSetPacketsLength() const;

    // A recovery packet in two steps, so that the slice can be streamed:
    // StartRecoverySlice begins digest with what precedes the slice, the
    // caller feeds the slice's GetSliceSize bytes to it with MD5Update, and
    // FinishRecoverySlice ends digest and fills head with the packet's first
    // kRecoverySliceHeadSize bytes (header and exponent), which go before
    // the slice in the volume.
    void StartRecoverySlice(uint32_t exponent, MD5_CTX* digest) const;
    void FinishRecoverySlice(uint32_t exponent, MD5_CTX* digest,
                             unsigned char head[kRecoverySliceHeadSize]) const;
    // The length of one recovery packet, head and slice.
    uint64_t GetRecoveryPacketLength() const;

private:
    struct File {
        std::string utf8Name;
        std::string utf16Name;  // UTF-16LE, empty for an ASCII name
        uint64_t length;
        unsigned char md5Of16k[16];
        unsigned char md5[16];
        unsigned char id[16];
        uint32_t firstSlice;
        std::vector<RecoverySliceChecksum> slices;
    };

    // Gives sink one packet of type with the length bytes of body.
    int PutPacket(RecoveryPacketSink& sink, RecoveryPacketType type,
                  const std::vector<unsigned char>& body) const;
    void BuildMainBody(std::vector<unsigned char>& body) const;

    uint64_t sliceSize_;
    std::string creator_;
    bool sealed_;
    uint32_t inputSlices_;
    std::vector<File> files_;
    std::vector<int> order_;  // Main's order: file numbers
    unsigned char setId_[16];
};

#endif
