/*
 * Checks how the framer's requests reach the global resource sets: creating one, refusing to alter
 * an existing one, mapping a location and naming an unknown set. Each request's effect is read
 * back through ResourcePatchSet, so the requests object itself is never inspected.
 */
#include <gtest/gtest.h>

#include "resource/locations/ResourcePatchSet.h"
#include "script/framer/ResourceSetRequests.h"
#include "support/engine/ConsoleCapture.h"

// The framer's requests made of the resource sets themselves.
TEST(ResourceSetRequestsTest, DefaultRequestsMakeAndMapResourceSets) {
    ResourceSetRequests requests;
    requests.CreateSet(Symbol("demo"), 7, false, true, false);
    Ptr<ResourcePatchSet> set = ResourcePatchSet::Find(Symbol("demo"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->GetPriority(), 7);
    EXPECT_EQ(set->Flags() & ResourcePatchSet::eFlag_Bootable, uint32_t(ResourcePatchSet::eFlag_Bootable));
    requests.CreateSet(Symbol("demo"), 9, false, false, false);  // exists: unchanged
    EXPECT_EQ(ResourcePatchSet::Find(Symbol("demo"))->GetPriority(), 7);

    // The destination comes before the source here, and the two checks below would catch them
    // being swapped.
    requests.MapLocation(Symbol("demo"), Symbol("<>"), Symbol("<Demo>"));
    ASSERT_EQ(set->GetMappings().GetSize(), 1);
    EXPECT_EQ(set->GetMappings()[0].mSrcLocation, Symbol("<Demo>"));
    EXPECT_EQ(set->GetMappings()[0].mDstLocation, Symbol("<>"));
    { // A set nobody made.
        ConsoleCapture console;
        requests.MapLocation(Symbol("nope"), Symbol("<>"), Symbol("<Demo>"));
        requests.EnableSet(Symbol("nope"), nullptr);
        EXPECT_TRUE(console.Contains("unknown set"));
    }
    // The local reference is dropped before the sets are destroyed.
    set = nullptr;
    ResourcePatchSet::DestroyAll();
}
