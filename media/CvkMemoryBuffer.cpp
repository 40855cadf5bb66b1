#include "media/CvkMemoryBuffer.h"

#include <limits.h>
#include <string.h>

CvkMemoryBuffer::CvkMemoryBuffer()
    : growthFactor_(1.3), storage_(nullptr), capacity_(0), blockSize_(64), proportionalGrowth_(1) {}

CvkMemoryBuffer::CvkMemoryBuffer(int initialSize, int blockSize)
    : growthFactor_(1.3),
      storage_(nullptr),
      capacity_(0),
      blockSize_(blockSize < 1 ? 1 : blockSize),
      proportionalGrowth_(1) {
    SetSize(initialSize);
}

CvkMemoryBuffer::~CvkMemoryBuffer() { ReleaseStorage(); }

void CvkMemoryBuffer::ReleaseStorage() {
    delete[] storage_;
    storage_ = nullptr;
    capacity_ = 0;
}

int CvkMemoryBuffer::Reset() {
    // The block goes with the reset: a Reset reached through a stream or a side
    // must not leave it behind unowned.
    ReleaseStorage();
    CvkBuffer::Reset();
    return 0;
}

int CvkMemoryBuffer::Clear() {
    ReleaseStorage();
    Reset();
    return 0;
}

int CvkMemoryBuffer::Reserve(int capacity) {
    if (capacity <= 0) capacity = size_;
    unsigned char* block = new unsigned char[static_cast<size_t>(capacity) + 1];
    const int kept = capacity < size_ ? capacity : size_;
    if (storage_ != nullptr) {
        memcpy(block, storage_, static_cast<size_t>(kept));
        delete[] storage_;
    }
    block[kept] = 0;
    storage_ = block;
    capacity_ = capacity;
    // Content beyond the new block is gone: the size follows, so no later
    // read or write reaches past the block.
    if (size_ > capacity_) size_ = capacity_;
    return capacity_;
}

int CvkMemoryBuffer::Grow(int newSize) {
    // Whole blocks for small steps ...
    long long target = (static_cast<long long>(newSize) + blockSize_ - 1) / blockSize_ * blockSize_;
    // ... and at least the growth factor over the content.
    if (proportionalGrowth_) {
        const long long proportional = static_cast<long long>(size_ * growthFactor_ + 1.0);
        if (proportional > target) target = proportional;
    }
    // A new block, when one is needed, is at least the growth factor over the
    // old one, so that reallocations stay few.
    if (target > capacity_) {
        const long long over = static_cast<long long>(capacity_ * growthFactor_ + 1.0);
        if (over > target) target = over;
        Reserve(target > INT_MAX ? INT_MAX : static_cast<int>(target));
    }
    size_ = newSize;
    storage_[newSize] = 0;
    return newSize;
}

int CvkMemoryBuffer::Shrink(int newSize) {
    size_ = newSize;
    if (storage_ != nullptr) storage_[newSize] = 0;
    return newSize;
}

int CvkMemoryBuffer::SetSizeExact(int newSize) {
    if (newSize < 0) return -1;
    Reserve(newSize);
    size_ = newSize;
    storage_[newSize] = 0;
    return newSize;
}

int CvkMemoryBuffer::WriteRaw(const void* data, int length) {
    if (length > 0) memcpy(storage_ + GetInputPosition(), data, static_cast<size_t>(length));
    return length;
}

int CvkMemoryBuffer::ReadRaw(void* buffer, int length) {
    if (length > 0) memcpy(buffer, storage_ + GetOutputPosition(), static_cast<size_t>(length));
    return length;
}
