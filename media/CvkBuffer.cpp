#include "media/CvkBuffer.h"

#include <limits.h>

CvkBuffer::CvkBuffer() : size_(0) {}

CvkBuffer::~CvkBuffer() {}

int CvkBuffer::IsValidPosition(int position) const {
    return position >= 0 && position <= GetSize() ? 1 : 0;
}

int CvkBuffer::Reset() {
    size_ = 0;
    CvkIOStraightMedia::Reset();
    return 0;
}

int CvkBuffer::InputAt(const void* data, int length, int position) {
    if (InputSide().SetPosition(position) != position) return 0;
    return Input(data, length);
}

int CvkBuffer::OutputAt(void* buffer, int length, int position) {
    if (OutputSide().SetPosition(position) != position) return 0;
    return Output(buffer, length);
}

int CvkBuffer::SetSize(int newSize) {
    if (newSize < 0) return -1;
    if (newSize > size_) return Grow(newSize);
    return Shrink(newSize);
}

int CvkBuffer::GetSize() const { return size_; }

int CvkBuffer::Input(const void* data, int length) {
    // Sizes are 32-bit: a write that would end beyond them puts nothing.
    const long long end = static_cast<long long>(GetInputPosition()) + length;
    if (length < 0 || end > INT_MAX) return 0;
    // A write that passes the size grows the medium first; whether that worked
    // shows in what WriteRaw manages to write.
    if (end > size_) SetSize(static_cast<int>(end));
    const int written = WriteRaw(data, length);
    InputSide().MovePosition(written);
    return written;
}

int CvkBuffer::Output(void* buffer, int length) {
    const int position = GetOutputPosition();
    if (length < 0 || size_ <= position) return 0;
    const int remaining = size_ - position;
    const int read = ReadRaw(buffer, length < remaining ? length : remaining);
    OutputSide().MovePosition(read);
    return read;
}

int CvkBuffer::GetTypeCode() const { return 65; }
