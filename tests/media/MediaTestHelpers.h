#ifndef KERFCUT_TESTS_MEDIA_MEDIATESTHELPERS_H
#define KERFCUT_TESTS_MEDIA_MEDIATESTHELPERS_H

#include <gtest/gtest.h>

#include <string>

#include "media/CvkBuffer.h"
#include "media/CvkMemoryBuffer.h"

// The two cursors of a buffer, read without moving them.
inline int InputPosition(CvkBuffer& buffer) { return buffer.InputSide().MovePosition(0); }
inline int OutputPosition(CvkBuffer& buffer) { return buffer.OutputSide().MovePosition(0); }

// The content bytes of a memory buffer.
inline std::string Content(const CvkMemoryBuffer& buffer) {
    if (buffer.GetSize() == 0) return std::string();
    return std::string(reinterpret_cast<const char*>(buffer.GetStorage()),
                       static_cast<size_t>(buffer.GetSize()));
}

// Makes a memory buffer hold bytes, both positions 0, to be read as a stream.
inline void Hold(CvkMemoryBuffer& buffer, const std::string& bytes) {
    ASSERT_EQ(static_cast<int>(bytes.size()),
              buffer.Input(bytes.data(), static_cast<int>(bytes.size())));
    buffer.InputSide().SetPosition(0);
}

#endif
