#include <gtest/gtest.h>

#include "core/CvkString.h"

TEST(CvkString, NewStringIsEmpty) {
    CvkString s;
    EXPECT_EQ(0, s.GetLength());
}
