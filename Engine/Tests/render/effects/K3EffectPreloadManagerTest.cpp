/*
 * Checks the lifetime and switches of the single preload manager, then the conversion of slot
 * offsets to a bit mask. The manager is static state, so the test destroys it at the start and
 * again at the end.
 */
#include <gtest/gtest.h>

#include "render/effects/K3EffectPreloadManager.h"
#include "render/params/ParameterBufferSlots.h"

namespace {

TEST(K3EffectPreloadManager, OneManagerWithItsSwitches) {
    K3EffectPreloadManager::Destroy();  // nothing to destroy
    EXPECT_EQ(K3EffectPreloadManager::Get(), nullptr);
    K3EffectPreloadManager::SetRecordingEnabled(false);  // no manager: ignored
    EXPECT_FALSE(K3EffectPreloadManager::GetRecordingEnabled());

    K3EffectPreloadManager::Create();
    K3EffectPreloadManager* first = K3EffectPreloadManager::Get();
    ASSERT_NE(first, nullptr);
    K3EffectPreloadManager::Create();
    EXPECT_EQ(K3EffectPreloadManager::Get(), first);
    EXPECT_FALSE(K3EffectPreloadManager::GetAutoRecordingEnabled());
    EXPECT_FALSE(K3EffectPreloadManager::IsRecording());
    // This switch only permits recording and starts out on; IsRecording above tells whether a
    // recording is running.
    EXPECT_TRUE(K3EffectPreloadManager::GetRecordingEnabled());

    K3EffectPreloadManager::SetAutoRecordingEnabled(true);
    K3EffectPreloadManager::SetRecordingEnabled(false);
    EXPECT_TRUE(K3EffectPreloadManager::GetAutoRecordingEnabled());
    EXPECT_FALSE(K3EffectPreloadManager::GetRecordingEnabled());
    K3EffectPreloadManager::Destroy();
    EXPECT_EQ(K3EffectPreloadManager::Get(), nullptr);
    // The switch was set to true above, but without a manager the getter answers false.
    EXPECT_FALSE(K3EffectPreloadManager::GetAutoRecordingEnabled());
}

TEST(ParameterBufferSlots, UsedSlotsSetTheirBitsOnly) {
    int32_t slots[kParameterBufferSlotCount];
    for (int32_t& slot : slots)
        slot = -1;
    slots[0] = 0;  // an offset of 0 is a used slot
    slots[2] = 64;
    uint32_t mask[1] = {0};
    ParameterBufferSlotsToMask(slots, mask);
    // Slots 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(mask[0], 0x5u);

    slots[28] = 128;
    uint32_t kept[1] = {0x80000000u};  // bits of unused slots are left as they are
    ParameterBufferSlotsToMask(slots, kept);
    // Slot 28 adds 0x10000000, and bit 31 stays set because the function only adds bits.
    EXPECT_EQ(kept[0], 0x80000000u | 0x10000005u);
}

}  // namespace
