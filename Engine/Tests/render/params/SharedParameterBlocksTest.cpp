// Shared parameter blocks: equal contents share one counted slot uploaded once, a new batch
// slot is uploaded packed, freed slots are reused, the 257th distinct block opens page 1, and
// equal hashes of unequal bytes do not share.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <unordered_map>

#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/device/RenderDevice.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/params/SharedParameterBlocks.h"
#include "render/pool/K3EffectParameterBuffer.h"

namespace {

struct Blocks {
    Blocks() { SharedParameterBlocks::Create(); }
    ~Blocks() { SharedParameterBlocks::Destroy(); }
    SharedParameterBlocks& operator*() const { return *SharedParameterBlocks::Get(); }
};

}  // namespace

TEST(SharedParameterBlocks, HashOfBytes) {
    const uint8_t bytes[3] = {1, 2, 3};
    uint32_t expected = 0;
    for (uint8_t b : bytes)
        expected = (expected * 16777619u) ^ b;
    EXPECT_EQ(SharedParameterBlocks::Hash(bytes, 3), expected);
    EXPECT_EQ(SharedParameterBlocks::Hash(bytes, 1), 1u);
    EXPECT_EQ(SharedParameterBlocks::GetStride(SharedParameterBlocks::kKindBatch), 64u);
}

TEST(SharedParameterBlocks, EqualBlocksShareACountedSlot) {
    Blocks blocks;
    LinearHeap heap(64 * 1024);
    GFXFrameResourceList lists[kGFXFrameResourceKinds];
    RenderFrame frame(heap, lists, 1, 0);
    const int32_t kind = SharedParameterBlocks::kKindMaterial;
    uint32_t mask[4] = {1u << kind, 0, 0, 0};
    K3EffectParameterGroup* group = K3EffectParameterGroup::Create(heap, mask);
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    SharedParameterHandle first, second, third;
    ASSERT_TRUE((*blocks).Acquire(kind, &first, group, &frame, a));
    const uint32_t uploaded = frame.GetQueuedUploadBytes();
    EXPECT_EQ(uploaded, 16u);
    ASSERT_TRUE((*blocks).Acquire(kind, &second, group, &frame, a));
    EXPECT_EQ(frame.GetQueuedUploadBytes(), uploaded);  // shared: no second upload
    EXPECT_EQ(first.mPage, second.mPage);
    EXPECT_EQ(first.mSlot, second.mSlot);
    EXPECT_EQ((*blocks).GetRefCount(kind, first), 2);
    EXPECT_EQ(group->GetEntry(0).mValue, uint32_t(first.mSlot) * 64u);
    (*blocks).Release(kind, &first);
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ((*blocks).GetRefCount(kind, second), 1);
    const SharedParameterHandle freed = second;
    (*blocks).Release(kind, &second);
    ASSERT_TRUE((*blocks).Acquire(kind, &third, group, &frame, b));  // the freed slot is taken again
    EXPECT_EQ(third.mSlot, freed.mSlot);
    // A handle that already holds a slot gives it up first, even for the same contents.
    ASSERT_TRUE((*blocks).Acquire(kind, &third, group, &frame, b));
    EXPECT_EQ((*blocks).GetRefCount(kind, third), 1);
    SharedParameterHandle stray{7, 3}, empty;
    (*blocks).Release(kind, &stray);
    (*blocks).Release(kind, &empty);
    EXPECT_TRUE(stray.IsEmpty());
}

// A batch block reaches its slot packed, in the 28 words its declaration gives: each vector
// as (z, w, x, y), the first source word at 24, the colour power at 25, the second at 26.
TEST(SharedParameterBlocks, ANewBatchSlotIsUploadedPacked) {
    Blocks blocks;
    LinearHeap heap(64 * 1024);
    GFXFrameResourceList lists[kGFXFrameResourceKinds];
    RenderFrame frame(heap, lists, 1, 0);
    const int32_t kind = SharedParameterBlocks::kKindBatch;
    uint32_t mask[4] = {1u << kind, 0, 0, 0};
    K3EffectParameterGroup* group = K3EffectParameterGroup::Create(heap, mask);
    uint32_t source[26];
    for (uint32_t i = 0; i < 26; ++i)
        source[i] = 100 + i;
    SharedParameterHandle handle;
    ASSERT_TRUE((*blocks).Acquire(kind, &handle, group, &frame, source));
    EXPECT_EQ(frame.GetQueuedUploadBytes(), 28u * 4);
    ASSERT_EQ(frame.Process(nullptr, true), eRenderUpdate_Done);
    const K3EffectParameterEntry entry = group->GetEntry(0);
    const auto* buffer = static_cast<const K3EffectParameterBuffer*>(entry.mpObject);
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(buffer->mpCpuCopy, nullptr);
    uint32_t words[28];
    std::memcpy(words, buffer->mpCpuCopy + size_t(entry.mValue) * 4, sizeof(words));
    const uint32_t firstVector[4] = {102, 103, 100, 101};
    EXPECT_EQ(std::memcmp(words, firstVector, sizeof(firstVector)), 0);
    const uint32_t lastVector[4] = {122, 123, 120, 121};
    EXPECT_EQ(std::memcmp(words + 20, lastVector, sizeof(lastVector)), 0);
    const float power = RenderDevice::SupportsHighEndPath() ? 2.2f : 1.0f;
    float stored;
    std::memcpy(&stored, &words[25], 4);
    EXPECT_EQ(words[24], 124u);
    EXPECT_EQ(stored, power);
    EXPECT_EQ(words[26], 125u);
    EXPECT_EQ(words[27], 0u);
}

TEST(SharedParameterBlocks, The257thDistinctBlockOpensPage1) {
    Blocks blocks;
    const int32_t kind = SharedParameterBlocks::kKindBatch;
    static SharedParameterHandle handles[257];
    for (uint32_t i = 0; i < 257; ++i) {
        uint32_t block[26] = {i + 1};
        ASSERT_TRUE((*blocks).Acquire(kind, &handles[i], nullptr, nullptr, block));
    }
    EXPECT_EQ((*blocks).GetPageCount(kind), 2);
    EXPECT_EQ(handles[255].mPage, 0);
    EXPECT_EQ(handles[256].mPage, 1);
    EXPECT_EQ(handles[256].mSlot, 0);
    EXPECT_EQ((*blocks).GetPageCount(SharedParameterBlocks::kKindMaterial), 0);  // the caches are separate
}

// Two different blocks with the same hash (a birthday search over the first four bytes, the
// last byte then evening out the low bits) get two slots; equal bytes share one.
TEST(SharedParameterBlocks, EqualHashesOfDifferentBytesDoNotShare) {
    Blocks blocks;
    const int32_t kind = SharedParameterBlocks::kKindMaterial;
    auto block = [](uint32_t i, uint8_t last) {
        std::array<uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), &i, 4);
        bytes[15] = last;
        return bytes;
    };
    std::unordered_map<uint32_t, uint32_t> seen;
    std::array<uint8_t, 16> a{}, b{};
    for (uint32_t i = 1; i < 200000; ++i) {
        const uint32_t h = SharedParameterBlocks::Hash(block(i, 0).data(), 15) * 16777619u;
        auto [it, inserted] = seen.emplace(h >> 8, i);
        if (inserted)
            continue;
        const uint32_t other = SharedParameterBlocks::Hash(block(it->second, 0).data(), 15) * 16777619u;
        a = block(it->second, 0);
        b = block(i, uint8_t((h ^ other) & 0xFF));
        break;
    }
    ASSERT_NE(a, b);
    ASSERT_EQ(SharedParameterBlocks::Hash(a.data(), 16), SharedParameterBlocks::Hash(b.data(), 16));
    SharedParameterHandle ha, hb, hc;
    ASSERT_TRUE((*blocks).Acquire(kind, &ha, nullptr, nullptr, a.data()));
    ASSERT_TRUE((*blocks).Acquire(kind, &hb, nullptr, nullptr, b.data()));
    EXPECT_NE(ha.mSlot, hb.mSlot);
    ASSERT_TRUE((*blocks).Acquire(kind, &hc, nullptr, nullptr, b.data()));
    EXPECT_EQ(hb.mSlot, hc.mSlot);
    EXPECT_EQ((*blocks).GetRefCount(kind, hb), 2);
    (*blocks).Release(kind, &ha);  // releasing one of two equal hashes leaves the other found
    SharedParameterHandle hd;
    ASSERT_TRUE((*blocks).Acquire(kind, &hd, nullptr, nullptr, b.data()));
    EXPECT_EQ(hd.mSlot, hb.mSlot);
}
