// Feeds arbitrary bytes, through a memory buffer as the stream, to the string
// and the buffer loaders, and checks them against a plain reading of the two
// byte forms:
//   - the result is 1 exactly when the bytes begin with a well-formed form;
//   - on 0 the object keeps what it held;
//   - on 1 the object holds the form's content, the stream has given up
//     exactly the form's bytes, and Store of the object puts those bytes back.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/CvkString.h"
#include "media/CvkMemoryBuffer.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// The count at the start of the bytes as a signed big-endian value, or -1
// when fewer than 4 bytes are there.
long long CountAtStart(const uint8_t* data, size_t size) {
    if (size < 4) return -1;
    const uint32_t raw = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) |
                         (uint32_t(data[2]) << 8) | uint32_t(data[3]);
    return static_cast<int32_t>(raw);
}

CvkMemoryBuffer* StreamOf(const uint8_t* data, size_t size) {
    CvkMemoryBuffer* stream = new CvkMemoryBuffer;
    stream->Input(data, static_cast<int>(size));
    return stream;
}

int OutputPosition(CvkMemoryBuffer& buffer) { return buffer.OutputSide().MovePosition(0); }

std::string Content(const CvkMemoryBuffer& buffer) {
    if (buffer.GetSize() == 0) return std::string();
    return std::string(reinterpret_cast<const char*>(buffer.GetStorage()),
                       static_cast<size_t>(buffer.GetSize()));
}

void CheckString(const uint8_t* data, size_t size) {
    const long long count = CountAtStart(data, size);
    bool wellFormed = count >= 1 && static_cast<unsigned long long>(count) + 4 <= size;
    if (wellFormed) {
        const uint8_t* text = data + 4;
        wellFormed =
            memchr(text, 0, static_cast<size_t>(count - 1)) == nullptr && text[count - 1] == 0;
    }

    CvkMemoryBuffer* stream = StreamOf(data, size);
    CvkString loaded("previous text");
    const int result = loaded.Load(*stream);
    CHECK(result == (wellFormed ? 1 : 0));
    if (!result) {
        CHECK(strcmp(loaded.GetText(), "previous text") == 0);
    } else {
        const size_t formBytes = static_cast<size_t>(count) + 4;
        CHECK(OutputPosition(*stream) == static_cast<int>(formBytes));
        CHECK(loaded.GetLength() == count - 1);
        CHECK(memcmp(loaded.GetText(), data + 4, static_cast<size_t>(count)) == 0);
        CvkMemoryBuffer stored;
        CHECK(loaded.Store(stored) == 1);
        CHECK(Content(stored) == std::string(reinterpret_cast<const char*>(data), formBytes));
    }
    delete stream;
}

void CheckBuffer(const uint8_t* data, size_t size) {
    const long long length = CountAtStart(data, size);
    const bool wellFormed = length >= 0 && static_cast<unsigned long long>(length) + 4 <= size;

    CvkMemoryBuffer* stream = StreamOf(data, size);
    CvkMemoryBuffer loaded;
    loaded.Input("previous", 8);
    loaded.OutputSide().SetPosition(3);
    const int result = loaded.Load(*stream);
    CHECK(result == (wellFormed ? 1 : 0));
    if (!result) {
        CHECK(Content(loaded) == "previous");
        CHECK(loaded.InputSide().MovePosition(0) == 8);
        CHECK(OutputPosition(loaded) == 3);
    } else {
        const size_t formBytes = static_cast<size_t>(length) + 4;
        CHECK(OutputPosition(*stream) == static_cast<int>(formBytes));
        CHECK(loaded.GetSize() == length);
        CHECK(loaded.InputSide().MovePosition(0) == length);
        CHECK(OutputPosition(loaded) == 0);
        CHECK(Content(loaded) ==
              std::string(reinterpret_cast<const char*>(data + 4), static_cast<size_t>(length)));
        CvkMemoryBuffer stored;
        CHECK(loaded.Store(stored) == 1);
        CHECK(Content(stored) == std::string(reinterpret_cast<const char*>(data), formBytes));
    }
    delete stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x1000000) return 0;
    CheckString(data, size);
    CheckBuffer(data, size);
    return 0;
}
