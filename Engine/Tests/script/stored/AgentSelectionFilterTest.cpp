/*
 * Checks that a filter selects a name when at least one of its patterns matches, and that the list
 * calls split, trim and drop blank pieces.
 */
#include <gtest/gtest.h>

#include "script/stored/AgentSelectionFilter.h"

TEST(AgentSelectionFilter, AnyPatternSelects) {
    AgentSelectionFilter filter;
    EXPECT_FALSE(filter.Matches("Guy"));  // no patterns select nothing
    filter.Insert("");
    EXPECT_EQ(filter.GetPatterns().size(), 0u);

    filter.Insert("guy*");     // wildcards fold case
    // Insert keeps the text whole, semicolon included, so Erase below needs the same text.
    filter.Insert("*;-Hat*");  // one pattern list: everything but hats
    EXPECT_TRUE(filter.Matches("GuyBrush"));
    EXPECT_TRUE(filter.Matches("Door"));
    EXPECT_FALSE(filter.Matches("HatBox"));
    EXPECT_TRUE(filter.Matches("Guy_Hat"));  // the first pattern takes it

    filter.Erase("*;-Hat*");
    EXPECT_FALSE(filter.Matches("Door"));
    EXPECT_TRUE(filter.Matches("guy"));
}

TEST(AgentSelectionFilter, ListsWorkOnTrimmedPieces) {
    AgentSelectionFilter filter;
    // Splits into five pieces, two of them blank, which leaves three patterns.
    filter.InsertList(" Guy ; Door*;;  ;Hat");
    ASSERT_EQ(filter.GetPatterns().size(), 3u);
    EXPECT_TRUE(filter.GetPatterns().contains("Guy"));
    EXPECT_TRUE(filter.GetPatterns().contains("Door*"));
    EXPECT_TRUE(filter.Matches("DoorLeft"));

    filter.EraseList("Door* ; Hat");
    ASSERT_EQ(filter.GetPatterns().size(), 1u);
    EXPECT_FALSE(filter.Matches("DoorLeft"));
    // Only "Guy" is left; case folds without a wildcard too.
    EXPECT_TRUE(filter.Matches("GUY"));
}
