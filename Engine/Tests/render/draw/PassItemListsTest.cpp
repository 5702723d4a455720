/*
 * Checks how 64-bit sort keys are packed and in what order a pass issues its items. The key test
 * takes keys apart with shifts and masks. The list tests push items onto linked lists, run
 * ExecutePassItems with a pass that records tags instead of drawing, and compare the recorded
 * order. ThreadScratch is created before a list is executed, because the sort works in its block
 * and falls back to the heap when the items do not fit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/threads/ThreadScratch.h"
#include "render/draw/K3RenderInst.h"
#include "render/draw/K3SortKey.h"
#include "render/draw/PassItemLists.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// Records the order items are issued in, by their tags.
class RecordingPass final : public PassExecutionContext {
public:
    std::vector<int32_t> mIssued;  // draw tags, compute tags negated
    // The tag is mFirst, which the tests set through the second argument of SetPrimitives.
    void Draw(const K3RenderInst& item) override { mIssued.push_back(int32_t(item.mFirst)); }
    void Dispatch(const K3ComputeInst& item) override { mIssued.push_back(-int32_t(item.mGroups[0])); }
};

uint64_t DepthField(uint64_t key) { return (key >> 36) & 1023u; }

}  // namespace

TEST(K3SortKey, FieldsAndClamps) {
    // Depth runs from 0 to 200 and clamps outside that range; NaN sorts like depth 0. Depth 100 is
    // half way, 511.5 of 1023, which is cut to 511 in both directions.
    struct Case {
        float depth;
        uint64_t backToFront, depthOnly;
    } cases[] = {
        {250.0f, 0, 1023},  {200.0f, 0, 1023}, {-3.0f, 1023, 0},
        {std::numeric_limits<float>::quiet_NaN(), 1023, 0}, {100.0f, 511, 511},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DepthField(MakeSortKeyBackToFront(0, 0, 0, c.depth)), c.backToFront) << c.depth;
        EXPECT_EQ(DepthField(MakeSortKeyDepthOnly(c.depth)), c.depthOnly) << c.depth;
    }
    // With the depth bits cleared nothing remains, so such keys compare by depth alone.
    EXPECT_EQ(MakeSortKeyDepthOnly(100.0f) & ~(uint64_t(1023) << 36), 0u);
    const int32_t layers[][2] = {{40000, 32767}, {-40000, -32768}, {-5, -5}, {0, 0}};
    for (const auto& l : layers)
        EXPECT_EQ(GetSortKeyLayer(MakeSortKeyNoDepth(1, l[0], 0)), l[1]);
    // The layer is stored with 32768 added, so an unsigned compare of keys puts negative layers
    // first: 32767 becomes 65535 and -32768 becomes 0.
    EXPECT_EQ((MakeSortKeyNoDepth(0, 40000, 0) >> 46) & 0xFFFFu, 65535u);
    EXPECT_EQ((MakeSortKeyNoDepth(0, -40000, 0) >> 46) & 0xFFFFu, 0u);
    const uint64_t noDepth = MakeSortKeyNoDepth(7, 0, 2000);  // group keeps two bits; sub-order clamps
    EXPECT_EQ(noDepth >> 62, 3u);
    EXPECT_EQ(DepthField(noDepth), 1023u);
    EXPECT_EQ((noDepth >> 26) & 1023u, 1023u);
    EXPECT_EQ(noDepth & ((1u << 26) - 1), 0u);

    // Depth is finer in this key: 100 gives 2047, and dropping two bits leaves 511. Each identity
    // loses its low eight bits and keeps the next 18, A in bits 18 to 35 and B in bits 0 to 17.
    const uint64_t fine = MakeSortKeyFrontToBack(1, 0, 100.0f, 0xABCDEF12u, 0x1234567890ull);
    EXPECT_EQ((fine >> 36) & 0x3FFu, 2047u >> 2);  // its two lowest bits make room for identity A
    EXPECT_EQ((fine >> 18) & 0x3FFFFu, (0xABCDEF12u >> 8) & 0x3FFFFu);
    EXPECT_EQ(fine & 0x3FFFFu, (0x1234567890ull >> 8) & 0x3FFFFu);
    // The identity fills the low 34 bits; this value sets bit 33, so a cut to 32 bits would show.
    const uint64_t withId = MakeSortKeyWithId(true, -1, false, 0.0f, 0x2AAAAAAAAull);
    EXPECT_EQ(withId >> 62, 3u);  // opaque and not blended
    EXPECT_EQ(withId & 0x3FFFFFFFFull, 0x2AAAAAAAAull);
    EXPECT_EQ(GetSortKeyLayer(withId), -1);
    EXPECT_EQ(MakeSortKeyWithId(false, 0, true, 0.0f, 0) >> 62, 0u);
}

TEST(PassItemLists, ComputeFirstThenDrawsInKeyOrder) {
    ThreadScratch::Create(64 * 1024);
    K3RenderInst draws[5];
    K3ComputeInst computes[3];
    PassItemLists lists;
    const int32_t subOrders[5] = {3, 1, 4, 0, 2};
    for (int32_t i = 0; i < 5; ++i) {
        SetSortKeyNoDepth(&draws[i], 0, 0, subOrders[i]);
        // Tags are the sub-order plus 10, so a correct sort reads 10, 11, 12 and so on.
        draws[i].SetPrimitives(4, uint32_t(subOrders[i]) + 10, 1, 1);
        PushDrawItem(&lists, &draws[i]);
    }
    // This is the item with tag 14; it still counts among the five pushed but is absent from the
    // issued list.
    draws[2].mPrimitiveType = 0;  // never set up: not drawn
    for (int32_t i = 0; i < 3; ++i) {
        computes[i].mSortKey = uint64_t(3 - i);
        computes[i].mGroups[0] = uint32_t(3 - i);
        PushComputeItem(&lists, &computes[i]);
    }
    EXPECT_EQ(lists.mDrawItemCount, 5);
    // A push puts the item at the head, so the list starts with the last one pushed.
    EXPECT_EQ(lists.mpDrawItems, &draws[4]);
    const int32_t mark = ThreadScratch::GetMark();
    RecordingPass pass;
    ExecutePassItems(lists, pass);
    EXPECT_EQ(pass.mIssued, (std::vector<int32_t>{-1, -2, -3, 10, 11, 12, 13}));
    EXPECT_EQ(ThreadScratch::GetMark(), mark);  // the scratch block is rewound
    EXPECT_EQ(lists.mpDrawItems, &draws[4]);    // and the lists left as they were

    // Equal keys: both are drawn, in either order.
    K3RenderInst twins[2];
    PassItemLists equal;
    for (int32_t i = 0; i < 2; ++i) {
        SetSortKeyNoDepth(&twins[i], 0, 0, 5);
        twins[i].SetPrimitives(4, uint32_t(i), 1, 1);
        PushDrawItem(&equal, &twins[i]);
    }
    RecordingPass twinsPass;
    ExecutePassItems(equal, twinsPass);
    ASSERT_EQ(twinsPass.mIssued.size(), 2u);
    EXPECT_NE(twinsPass.mIssued[0], twinsPass.mIssued[1]);
}

TEST(PassItemLists, TooManyForTheScratchBlockSortOnTheHeap) {
    ThreadScratch::Create(64 * 1024);
    // One pointer per item fills the free bytes, and 100 more items push the sort past the block.
    const int32_t count = int32_t(ThreadScratch::GetFreeBytes() / sizeof(void*)) + 100;
    std::vector<K3RenderInst> items(static_cast<size_t>(count));
    PassItemLists lists;
    for (int32_t i = 0; i < count; ++i) {
        items[static_cast<size_t>(i)].mSortKey = uint64_t(count - i);
        items[static_cast<size_t>(i)].SetPrimitives(4, uint32_t(count - i), 1, 1);
        PushDrawItem(&lists, &items[static_cast<size_t>(i)]);
    }
    RecordingPass pass;
    ConsoleCapture console;
    ExecutePassItems(lists, pass);
    EXPECT_TRUE(console.Contains("sorted on the heap"));
    ASSERT_EQ(int32_t(pass.mIssued.size()), count);
    EXPECT_TRUE(std::is_sorted(pass.mIssued.begin(), pass.mIssued.end()));
}
