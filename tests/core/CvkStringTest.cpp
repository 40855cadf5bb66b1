#include "core/CvkString.h"

#include <gtest/gtest.h>

TEST(CvkString, NewStringIsEmpty) {
    CvkString s;
    EXPECT_EQ(0, s.GetLength());
}
