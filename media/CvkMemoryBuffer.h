#ifndef KERFCUT_MEDIA_CVKMEMORYBUFFER_H
#define KERFCUT_MEDIA_CVKMEMORYBUFFER_H

#include "media/CvkBuffer.h"

// A buffer whose bytes live in one heap block that it owns. Storage grows in
// whole blocks of the block size and by at least 1.3 times the previous amount
// plus one byte, so many small writes copy the content a logarithmic number of
// times. While storage exists, 0 <= size <= capacity, the block is capacity + 1
// bytes long and the byte just after the content is 0, so content without NUL
// bytes reads as a C string.
//
// The storage is open to the library's own users (the line reader, the byte
// form loaders): after SetSize(n) the first n bytes of GetStorage belong to
// the content and may be filled in place.
class CvkMemoryBuffer : public CvkBuffer {
public:
    // No storage, block size 64.
    CvkMemoryBuffer();
    // Block size blockSize (below 1 counts as 1), then SetSize(initialSize):
    // initialSize content bytes of undefined value.
    CvkMemoryBuffer(int initialSize, int blockSize);
    CvkMemoryBuffer(const CvkMemoryBuffer&) = delete;
    CvkMemoryBuffer& operator=(const CvkMemoryBuffer&) = delete;
    // Releases the storage.
    ~CvkMemoryBuffer() override;

    // Releases the storage (no storage, capacity 0), then size 0 and both
    // positions 0; returns 0. Reached through every interface of the object.
    int Reset() override;
    // Releases the storage and resets; returns 0.
    int Clear() override;
    // Fits the storage to exactly newSize bytes, keeping the content up to it;
    // returns newSize. For 0 the storage is refitted to the old size (as
    // Reserve(0) means), not released. A negative newSize is refused with -1.
    int SetSizeExact(int newSize) override;
    int Scramble(int seed) override;
    int Fill(int value) override;
    // Replaces the storage with a new block of capacity + 1 bytes, even when
    // the capacity does not change; 0 (or less) stands for the current size.
    // The first min(capacity, size) bytes are kept. Returns the new capacity.
    // The size is kept, except that a capacity below it cuts it to the
    // capacity, so the content never lies outside the block.
    virtual int Reserve(int capacity);

    int Store(CvkInputStream& stream) override;

    // The storage block, null when there is none.
    unsigned char* GetStorage() const { return storage_; }
    // Usable bytes of the storage block.
    int GetCapacity() const { return capacity_; }

protected:
    int WriteRaw(const void* data, int length) override;
    int ReadRaw(void* buffer, int length) override;
    // The growth policy, then size = newSize with a 0 after the content.
    int Grow(int newSize) override;
    // Size = newSize with a 0 after the content; the storage is kept.
    int Shrink(int newSize) override;

private:
    void ReleaseStorage();

    double growthFactor_;
    unsigned char* storage_;
    int capacity_;
    int blockSize_;
    int proportionalGrowth_;
};

#endif
