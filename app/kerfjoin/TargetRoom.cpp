#include "app/kerfjoin/TargetRoom.h"

#include <string.h>

#include "platform/Platform.h"

TargetRoom::TargetRoom() : freeBytes_(-1), maxFileSize_(-1) { fileSystem_[0] = '\0'; }

int TargetRoom::Read(const char* folder) {
    const char* const where = folder[0] != '\0' ? folder : ".";
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(where, &available, nullptr, nullptr)) return 0;
    char root[1024];
    char fileSystem[sizeof fileSystem_] = "";
    // The file system's name is asked of the volume's root, as Windows wants;
    // without it only the free bytes are known.
    if (!GetVolumePathNameA(where, root, sizeof root) ||
        !GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                               sizeof fileSystem)) {
        fileSystem[0] = '\0';
    }
    const uint64_t bytes = available.QuadPart;
    Set(bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes),
        fileSystem);
    return 1;
}

void TargetRoom::Set(int64_t freeBytes, const char* fileSystem) {
    freeBytes_ = freeBytes;
    const size_t length = strlen(fileSystem);
    const size_t kept = length < sizeof fileSystem_ ? length : sizeof fileSystem_ - 1;
    memcpy(fileSystem_, fileSystem, kept);
    fileSystem_[kept] = '\0';
    maxFileSize_ = GetMaxFileSize(fileSystem_);
}

int64_t TargetRoom::GetMaxFileSize(const char* fileSystem) {
    // FAT12, FAT16 and FAT32 keep a file's size in 32 bits; Windows names
    // the first two "FAT".
    if (strcmp(fileSystem, "FAT32") == 0 || strcmp(fileSystem, "FAT") == 0) return kFatMaxFileSize;
    return -1;
}

JoinText TargetRoom::RefusalOf(int64_t size) const {
    if (maxFileSize_ >= 0 && size > maxFileSize_) return kTargetTooLarge;
    if (freeBytes_ >= 0 && size > freeBytes_) return kTargetNoRoom;
    return kJoinTextCount;
}

int64_t TargetRoom::GetFreeBytes() const { return freeBytes_; }

int64_t TargetRoom::GetMaxFileSize() const { return maxFileSize_; }

const char* TargetRoom::GetFileSystem() const { return fileSystem_; }
