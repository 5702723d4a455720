#include <gtest/gtest.h>

#include "os/system/SystemInfo.h"

TEST(SystemInfo, ReportsAtLeastOneProcessor) {
    SystemInfo info;
    info.mProcessorCount = -5;
    info.mFirstProcessorGroup = 7;
    ASSERT_TRUE(QuerySystemInfo(&info));
    EXPECT_GE(info.mProcessorCount, 1);
    EXPECT_EQ(info.mProcessorCount, GetProcessorCount());
    EXPECT_EQ(info.mProcessorCountOverride, -1);
    EXPECT_EQ(info.mFirstProcessorGroup, 0);
    { // No record to fill.
        EXPECT_FALSE(QuerySystemInfo(nullptr));
    }
}
