// Feeds arbitrary bytes to the recovery set's reader, and sets made from
// them to its writer, and checks what the reader promises:
//   - read: whatever the bytes, every recovery slice it locates lies whole
//     within them and has a header there of its exponent and MD5; every set
//     it keeps is one a packet named; and the same bytes read twice, as two
//     files, give the same sets (duplicates merge);
//   - write, then read: a set of up to three files whose lengths, names and
//     slice size are taken from the bytes is written, index and one volume,
//     and read back whole, with every field the writer was given.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/RecoveryPackets.h"
#include "app/RecoverySet.h"
#include "app/RecoverySetReader.h"
#include "platform/Platform.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// What the reader found, as text, so that two readings compare.
std::string Describe(const RecoverySetReader& reader) {
    std::string text;
    for (int i = 0; i < reader.GetSetCount(); ++i) {
        const RecoverySetRecord& set = reader.GetSet(i);
        text.append(reinterpret_cast<const char*>(set.setId.bytes), 16);
        text += set.hasMain ? 'M' : '-';
        text += std::to_string(set.sliceSize) + ":" + std::to_string(set.fileIds.size());
        for (const RecoveryFileRecord& file : set.files) {
            text.append(reinterpret_cast<const char*>(file.id.bytes), 16);
            text += std::to_string(file.length) + file.name + file.unicodeName;
            text += std::to_string(file.slices.size());
        }
        for (const RecoverySliceLocation& slice : set.recoverySlices) {
            text += std::to_string(slice.exponent) + "@" + std::to_string(slice.offset) + ";";
        }
        text += set.IsComplete() ? "C\n" : "-\n";
    }
    return text;
}

void CheckRead(const uint8_t* data, size_t size) {
    RecoverySetReader reader;
    reader.ScanBytes(data, size, 0);
    reader.Finish();
    for (int i = 0; i < reader.GetSetCount(); ++i) {
        const RecoverySetRecord& set = reader.GetSet(i);
        CHECK(reader.FindSet(set.setId) == i);
        for (const RecoverySliceLocation& slice : set.recoverySlices) {
            CHECK(set.hasMain && slice.source == 0);
            CHECK(slice.offset >= kRecoverySliceHeadSize && slice.offset <= size);
            CHECK(set.sliceSize <= size - slice.offset);
            const uint8_t* head = data + slice.offset - kRecoverySliceHeadSize;
            CHECK(memcmp(head, kRecoveryMagic, 8) == 0);
            CHECK(GetRecoveryU32(head + 64) == slice.exponent);
            CHECK(memcmp(head + 16, slice.packetMd5, 16) == 0);
            CHECK(memcmp(head + 32, set.setId.bytes, 16) == 0);
        }
    }
    // The same bytes as a second file: the same sets, nothing counted twice
    // but where the files differ (the source of a recovery slice).
    RecoverySetReader twice;
    twice.ScanBytes(data, size, 0);
    twice.ScanBytes(data, size, 0);
    twice.Finish();
    CHECK(Describe(twice) == Describe(reader));
}

// Takes the next byte of the input, or 0 past its end.
struct Taker {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    unsigned Next() { return at < size ? data[at++] : 0; }
};

void CheckWriteThenRead(const uint8_t* data, size_t size) {
    Taker take{data, size};
    const uint64_t sliceSize = 4 * (1 + take.Next() % 64);
    const int count = 1 + static_cast<int>(take.Next() % 3);
    RecoverySet set(sliceSize, "0.0");
    struct Given {
        std::string name;
        uint64_t length;
        unsigned char start[16];
    };
    std::vector<Given> given;
    for (int i = 0; i < count; ++i) {
        Given file;
        // At most 4096 bytes: three files never pass the limit of slices.
        file.length = 1 + take.Next() + ((take.Next() % 16) << 8);
        const size_t nameLength = 1 + take.Next() % 12;
        for (size_t k = 0; k < nameLength; ++k)
            file.name += static_cast<char>(1 + take.Next() % 255);
        for (unsigned char& byte : file.start) byte = static_cast<unsigned char>(take.Next());
        std::string utf8;
        std::string utf16le;
        const bool converts = ConvertRecoveryName(file.name.c_str(), utf8, utf16le) == 1;
        const int number = set.AddFile(file.name.c_str(), file.length, file.start);
        CHECK((number >= 0) == converts);
        if (number < 0) continue;
        CHECK(number == static_cast<int>(given.size()));
        given.push_back(file);
    }
    if (given.empty() || !set.Seal()) return;
    for (int file = 0; file < static_cast<int>(given.size()); ++file) {
        unsigned char md5[16];
        for (unsigned char& byte : md5) byte = static_cast<unsigned char>(take.Next());
        set.SetFileMd5(file, md5);
        for (uint32_t slice = 0; slice < set.GetSliceCount(file); ++slice) {
            set.SetSliceChecksum(file, slice, md5, slice * 2654435761u);
        }
    }
    struct Sink : RecoveryPacketSink {
        std::string bytes;
        int Put(const void* p, uint32_t n) override {
            bytes.append(static_cast<const char*>(p), n);
            return 1;
        }
    } sink;
    CHECK(set.WriteSetPackets(sink));
    CHECK(sink.bytes.size() == set.GetSetPacketsLength());
    const std::string index = sink.bytes;
    MD5_CTX digest;
    set.StartRecoverySlice(3, &digest);
    const std::string slice(sliceSize, '\x5A');
    MD5Update(&digest, reinterpret_cast<const unsigned char*>(slice.data()),
              static_cast<unsigned>(slice.size()));
    unsigned char head[kRecoverySliceHeadSize];
    set.FinishRecoverySlice(3, &digest, head);
    sink.Put(head, sizeof head);
    sink.Put(slice.data(), static_cast<uint32_t>(slice.size()));

    RecoverySetReader reader;
    reader.ScanBytes(reinterpret_cast<const unsigned char*>(sink.bytes.data()), sink.bytes.size(),
                     1);
    reader.Finish();
    CHECK(reader.GetSetCount() == 1);
    const RecoverySetRecord& read = reader.GetSet(0);
    // The set ID is the MD5 of the body of Main, the first packet written.
    uint64_t mainLength = 0;
    for (int b = 7; b >= 0; --b) mainLength = mainLength << 8 | static_cast<uint8_t>(index[8 + b]);
    CHECK(mainLength >= 64 && mainLength <= index.size());
    MD5_CTX mainDigest;
    MD5Init(&mainDigest);
    MD5Update(&mainDigest, reinterpret_cast<const unsigned char*>(index.data()) + 64,
              static_cast<unsigned>(mainLength - 64));
    unsigned char setId[16];
    MD5Final(setId, &mainDigest);
    CHECK(memcmp(read.setId.bytes, setId, 16) == 0);
    CHECK(read.IsComplete() && read.sliceSize == sliceSize);
    CHECK(read.fileIds.size() == given.size());
    // Each file read is one given, by its name, length and start: no two
    // have all three alike, or Seal would have refused them.
    std::vector<bool> seen(given.size(), false);
    for (size_t position = 0; position < read.fileIds.size(); ++position) {
        const RecoveryFileRecord* file = read.FindFile(read.fileIds[position]);
        CHECK(file != nullptr);
        std::string utf8;
        std::string utf16le;
        int number = -1;
        for (size_t g = 0; g < given.size() && number < 0; ++g) {
            CHECK(ConvertRecoveryName(given[g].name.c_str(), utf8, utf16le));
            if (!seen[g] && file->name == utf8 && file->length == given[g].length &&
                memcmp(file->md5Of16k, given[g].start, 16) == 0) {
                number = static_cast<int>(g);
            }
        }
        CHECK(number >= 0);
        seen[static_cast<size_t>(number)] = true;
        CHECK(file->name == utf8);
        const bool ascii = utf16le.size() == 2 * utf8.size();
        CHECK(file->unicodeName == (ascii ? std::string() : utf16le));
        CHECK(file->length == given[number].length);
        CHECK(memcmp(file->md5Of16k, given[number].start, 16) == 0);
        CHECK(file->slices.size() == set.GetSliceCount(number));
    }
    CHECK(read.recoverySlices.size() == 1);
    CHECK(read.recoverySlices[0].exponent == 3);
    CHECK(read.recoverySlices[0].offset == index.size() + kRecoverySliceHeadSize);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PlatformSetUpProcess(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckRead(data, size);
    CheckWriteThenRead(data, size);
    return 0;
}
