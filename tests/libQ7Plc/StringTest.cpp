#include "libQ7Plc/Functions.h"
#include "libQ7Plc/StringCi.h"
#include "libQ7Plc/StringHelpers.h"

#include <gtest/gtest.h>

using namespace NVirdak::NLibQ7Plc;

TEST(StringCi, Compare)
{
    EXPECT_EQ(strcicmp("Time", "TIME"), 0);
    EXPECT_TRUE(bCompareNoCase("t", "T"));
}
