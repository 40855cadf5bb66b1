#include "app/kerfjoin/SmallFile.h"

#include <string.h>

#include "core/CvkString.h"
#include "core/CvkWinReadableFile.h"
#include "platform/Platform.h"

namespace {

// A block made by new char[], deleted unless handed on.
struct OwnedBlock {
    char* bytes = nullptr;
    ~OwnedBlock() { delete[] bytes; }
};

}  // namespace

int LoadSmallFile(CvkWinReadableFile& file, int maxLength, CvkString& bytes, int& length) {
    // The buffer grows as the file turns out longer, so a small file costs
    // little; one byte more than allowed is asked for, so a longer file shows.
    int capacity = maxLength < 4096 ? maxLength + 1 : 4096;
    OwnedBlock buffer;
    buffer.bytes = new char[capacity + 1];
    int total = 0;
    for (;;) {
        if (total == capacity) {
            if (capacity > maxLength) break;
            const int grown = capacity > (maxLength + 1) / 2 ? maxLength + 1 : 2 * capacity;
            char* larger = new char[grown + 1];
            memcpy(larger, buffer.bytes, static_cast<size_t>(total));
            delete[] buffer.bytes;
            buffer.bytes = larger;
            capacity = grown;
        }
        const int got = file.Read(buffer.bytes + total, static_cast<unsigned>(capacity - total));
        if (got < 0) return 0;
        if (got == 0) break;
        total += got;
    }
    if (total > maxLength) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return 0;
    }
    buffer.bytes[total] = '\0';
    bytes.Attach(buffer.bytes);
    buffer.bytes = nullptr;
    length = total;
    return 1;
}
