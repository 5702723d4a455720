/*
 * Checks that DirectorySetInsert empties the pointer it is given whether the directory is new,
 * already in the set or null, and returns true for the new one alone.
 */
#include <gtest/gtest.h>

#include "online/shared/DirectorySet.h"
#include "resource/locations/ResourceDirectory.h"
#include "support/host/TempFolder.h"

TEST(DirectorySet, InsertionMovesTheCallersReferenceAndKeepsOneCopy) {
    TempFolder folder("dirset");
    ASSERT_TRUE(folder.IsValid());
    Ptr<ResourceDirectory> kept = ResourceDirectory::CreateForPath(String((folder.GetPath() + "/a/").c_str()), true);
    ASSERT_NE(kept, nullptr);
    // Later counts are compared with this baseline, so the test does not depend on how many
    // references creation leaves.
    const int32_t before = kept->GetRefCount();
    Set<Ptr<ResourceDirectory>> set;
    {
        Ptr<ResourceDirectory> moved = kept;
        EXPECT_TRUE(DirectorySetInsert(set, moved));
        EXPECT_EQ(moved, nullptr);
    }
    EXPECT_EQ(kept->GetRefCount(), before + 1);  // the set's own reference
    Ptr<ResourceDirectory> again = kept;
    EXPECT_FALSE(DirectorySetInsert(set, again));
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(kept->GetRefCount(), before + 1);
    Ptr<ResourceDirectory> none;
    EXPECT_FALSE(DirectorySetInsert(set, none));
    EXPECT_EQ(set.size(), 1u);
}
