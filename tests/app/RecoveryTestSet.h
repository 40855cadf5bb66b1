#ifndef KERFCUT_TESTS_APP_RECOVERYTESTSET_H
#define KERFCUT_TESTS_APP_RECOVERYTESTSET_H

// Small recovery sets made in memory by RecoverySet, with recovery data from
// a plain reference of the arithmetic: one multiply at a time in GF(2^16),
// so that the tests depend on no faster kernel.

#include <stdint.h>

#include <string>
#include <vector>

#include "app/RecoveryPackets.h"
#include "app/RecoverySet.h"
#include "core/CvkString.h"
#include "digest/Crc32.h"
#include "digest/Md5.h"

namespace recovery_test {

// a * b in GF(2^16) with the generator polynomial 0x1100B.
inline uint16_t Multiply(uint16_t a, uint16_t b) {
    uint32_t product = 0;
    uint32_t shifted = a;
    for (int bit = 0; bit < 16; ++bit) {
        if (b & (1u << bit)) product ^= shifted;
        shifted <<= 1;
        if (shifted & 0x10000) shifted ^= 0x1100B;
    }
    return static_cast<uint16_t>(product);
}

inline uint16_t Power(uint16_t base, uint32_t exponent) {
    uint16_t result = 1;
    for (uint32_t i = 0; i < exponent; ++i) result = Multiply(result, base);
    return result;
}

// The constant of input slice i: 2 to the i-th n >= 1 divisible by none of
// 3, 5, 17 and 257.
inline uint16_t InputConstant(uint32_t i) {
    uint32_t n = 0;
    for (uint32_t found = 0;; ++found) {
        do {
            ++n;
        } while (n % 3 == 0 || n % 5 == 0 || n % 17 == 0 || n % 257 == 0);
        if (found == i) return Power(2, n);
    }
}

// Gives every byte to a string.
class StringSink : public RecoveryPacketSink {
public:
    int Put(const void* bytes, uint32_t length) override {
        text.append(static_cast<const char*>(bytes), length);
        return 1;
    }
    std::string text;
};

struct Piece {
    std::string name;  // code page 932
    std::string data;
};

inline void Digest(const std::string& bytes, unsigned char md5[16]) {
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const unsigned char*>(bytes.data()),
              static_cast<unsigned>(bytes.size()));
    MD5Final(md5, &context);
}

// The bytes of a set's files: the index and each volume, by name.
struct SetFiles {
    std::string index;
    std::vector<std::string> volumeNames;
    std::vector<std::string> volumes;
};

// Describes the pieces to set (sealed, every checksum set) and writes its
// index and volumes of slicesPerVolume recovery slices each, exponents 0 on,
// named after base. False when the set refuses a piece.
inline bool MakeSet(const std::vector<Piece>& pieces, uint64_t sliceSize, int volumes,
                    int slicesPerVolume, const std::string& base, SetFiles& files,
                    const char* version = "1.0.0") {
    RecoverySet set(sliceSize, version);
    for (const Piece& piece : pieces) {
        unsigned char start[16];
        Digest(piece.data.substr(0, kRecoveryStartLength), start);
        if (set.AddFile(piece.name.c_str(), piece.data.size(), start) < 0) return false;
    }
    if (!set.Seal()) return false;
    // Every input slice, zero-padded, in Main's numbering.
    std::vector<std::string> inputs(set.GetInputSliceCount());
    for (int file = 0; file < static_cast<int>(pieces.size()); ++file) {
        const std::string& data = pieces[file].data;
        unsigned char md5[16];
        Digest(data, md5);
        set.SetFileMd5(file, md5);
        for (uint32_t slice = 0; slice < set.GetSliceCount(file); ++slice) {
            std::string bytes = data.substr(slice * sliceSize, sliceSize);
            bytes.resize(sliceSize, '\0');
            Digest(bytes, md5);
            set.SetSliceChecksum(file, slice, md5, Crc32Update(0, bytes.data(), bytes.size()));
            inputs[set.GetFirstInputSlice(file) + slice] = bytes;
        }
    }
    StringSink index;
    if (!set.WriteSetPackets(index)) return false;
    files.index = index.text;
    files.volumeNames.clear();
    files.volumes.clear();
    for (int volume = 0; volume < volumes; ++volume) {
        StringSink out;
        set.WriteSetPackets(out);
        for (int k = 0; k < slicesPerVolume; ++k) {
            const uint32_t exponent = static_cast<uint32_t>(volume * slicesPerVolume + k);
            std::string slice(sliceSize, '\0');
            for (uint32_t i = 0; i < inputs.size(); ++i) {
                const uint16_t factor = Power(InputConstant(i), exponent);
                for (uint64_t w = 0; w < sliceSize; w += 2) {
                    const uint16_t word =
                        static_cast<uint16_t>(static_cast<unsigned char>(inputs[i][w]) |
                                              static_cast<unsigned char>(inputs[i][w + 1]) << 8);
                    const uint16_t add = Multiply(factor, word);
                    slice[w] = static_cast<char>(slice[w] ^ (add & 0xFF));
                    slice[w + 1] = static_cast<char>(slice[w + 1] ^ (add >> 8));
                }
            }
            MD5_CTX digest;
            set.StartRecoverySlice(exponent, &digest);
            MD5Update(&digest, reinterpret_cast<const unsigned char*>(slice.data()),
                      static_cast<unsigned>(slice.size()));
            unsigned char head[kRecoverySliceHeadSize];
            set.FinishRecoverySlice(exponent, &digest, head);
            out.Put(head, sizeof head);
            out.Put(slice.data(), static_cast<uint32_t>(slice.size()));
        }
        CvkString name;
        GetRecoveryVolumeName(base.c_str(), static_cast<uint32_t>(volume * slicesPerVolume),
                              static_cast<uint32_t>(slicesPerVolume),
                              static_cast<uint32_t>((volumes - 1) * slicesPerVolume),
                              static_cast<uint32_t>(slicesPerVolume), name);
        files.volumeNames.push_back(name.GetText());
        files.volumes.push_back(out.text);
    }
    return true;
}

// Bytes of a piece: a pattern that differs with seed.
inline std::string PatternBytes(size_t length, unsigned seed) {
    std::string bytes(length, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 23);
    }
    return bytes;
}

// The small set of the golden files: two pieces of a Japanese name whose
// code page 932 form holds 0x5C second bytes (表 and ソ), of 100 and 37
// bytes, in slices of 64, and one volume of two recovery slices.
inline std::vector<Piece> GoldenPieces() {
    return {{"表ソ.001.div", PatternBytes(100, 1)}, {"表ソ.002.div", PatternBytes(37, 2)}};
}

}  // namespace recovery_test

#endif
