#include <gtest/gtest.h>

#include <string>

#include "render/lighting/K3LightEnvGroupInstance.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "scene/world/Scene.h"

namespace {

// The records of `group` in list order, by their place in `records` ("0 2").
std::string ListOf(const SceneLightingData& data, int32_t group, const K3LightEnvGroupInstance* records, int count) {
    std::string out;
    for (const K3LightEnvGroupInstance* at = data.GetFirstObjectLightParameters(group); at != nullptr; at = at->mpNext)
        for (int i = 0; i < count; ++i)
            if (at == &records[i])
                out += (out.empty() ? "" : " ") + std::to_string(i);
    return out;
}

TEST(K3LightEnvGroupInstance, ADefaultRecordIsInNoGroupWithEmptyEntries) {
    const K3LightEnvGroupInstance record;
    EXPECT_EQ(record.mGroupIndex, -2);
    EXPECT_FALSE(record.IsAttached());
    EXPECT_EQ(record.mEntryCount, 0u);
    EXPECT_EQ(record.mFlags, 0u);
    EXPECT_EQ(record.mDirtyFlags, 0u);
    for (const K3LightEnvGroupInstance::LightEntry& entry : record.mEntries) {
        EXPECT_EQ(entry.mpLight, nullptr);
        EXPECT_EQ(entry.mStationaryLayer, -1);
    }
}

TEST(K3LightEnvGroupInstance, ALightChangeInvalidatesByTheLightsType) {
    int held = 0;
    int other = 0;
    struct Case {
        int32_t mType;
        bool mbHeld;  // the record holds the changed light
        bool mbInvalidated;
    } const cases[] = {
        {0, true, true},  {0, false, false},  // point: only where chosen
        {1, true, true},  {1, false, false},  // spot
        {2, false, true}, {3, false, true},   // directional key, ambient: always
        {4, false, true}, {5, true, false},   // directional ambient always; no such type never
        {-1, true, false},
    };
    for (const Case& c : cases) {
        K3LightEnvGroupInstance record;
        record.mGroupIndex = 0;
        record.mEntries[0] = {&other, -1};
        record.mEntries[1] = {&held, 2};
        record.mEntryCount = 2;
        int unheld = 0;
        record.OnLightChanged(c.mType, c.mbHeld ? &held : &unheld);
        EXPECT_EQ(record.mDirtyFlags != 0, c.mbInvalidated) << c.mType << c.mbHeld;
        EXPECT_EQ(record.mEntryCount, c.mbInvalidated ? 0u : 2u) << c.mType << c.mbHeld;
    }
}

TEST(K3LightEnvGroupInstance, AttachInvalidateAndDetach) {
    Scene scene;
    // The records outlive the lighting data, whose end detaches those still attached.
    K3LightEnvGroupInstance records[4];
    SceneLightingData data(&scene);
    int lights[2] = {};
    records[0].Attach(&data, 2);
    records[1].Attach(&data, 2);
    records[2].Attach(&data, 5);
    records[3].Attach(&data, 6);  // no such group: stays out
    EXPECT_EQ(ListOf(data, 2, records, 4), "0 1");
    EXPECT_EQ(ListOf(data, 5, records, 4), "2");
    EXPECT_EQ(data.GetObjectLightParameterCount(), 3);
    EXPECT_EQ(records[0].mGroupIndex, 2);
    EXPECT_EQ(records[0].mDirtyFlags, K3LightEnvGroupInstance::kDirtyLights);
    EXPECT_FALSE(records[3].IsAttached());

    // The per-frame choice (not built yet) fills entries; invalidating empties them.
    records[0].mEntries[0] = {&lights[0], 3};
    records[0].mEntries[1] = {&lights[1], -1};
    records[0].mEntryCount = 2;
    records[0].mDirtyFlags = 0;
    records[0].Invalidate();
    EXPECT_EQ(records[0].mEntryCount, 0u);
    EXPECT_EQ(records[0].mEntries[0].mpLight, nullptr);
    EXPECT_EQ(records[0].mEntries[0].mStationaryLayer, -1);
    EXPECT_EQ(records[0].mDirtyFlags, K3LightEnvGroupInstance::kDirtyLights);
    EXPECT_EQ(ListOf(data, 2, records, 4), "0 1");

    // Attaching to another group moves the record; detaching leaves the list and the group.
    records[0].Attach(&data, 5);
    EXPECT_EQ(ListOf(data, 2, records, 4), "1");
    EXPECT_EQ(ListOf(data, 5, records, 4), "2 0");
    records[2].Detach(&data);
    records[2].Detach(&data);  // a second detach changes nothing
    EXPECT_EQ(ListOf(data, 5, records, 4), "0");
    EXPECT_EQ(records[2].mGroupIndex, -2);
    EXPECT_EQ(data.GetObjectLightParameterCount(5), 1);
}

TEST(K3LightEnvGroupInstance, TheRegistryDetachesWhatIsLeftAndLivesWhileUsed) {
    Scene scene;
    K3LightEnvGroupInstance kept;
    {
        SceneLightingData data(&scene);
        kept.Attach(&data, 0);
    }
    EXPECT_FALSE(kept.IsAttached());
    EXPECT_EQ(kept.mpNext, nullptr);

    // The scene owns its registry: made on first use, torn down with the scene, and the
    // records still in it are detached then.
    const int32_t before = SceneLightingData::GetLiveCount();
    {
        Scene owner;
        EXPECT_EQ(owner.PeekLightingData(), nullptr);
        SceneLightingData* data = owner.GetLightingData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(owner.GetLightingData(), data);
        EXPECT_EQ(data->GetScene(), &owner);
        EXPECT_EQ(SceneLightingData::GetLiveCount(), before + 1);
        kept.Attach(data, 1);
    }
    EXPECT_FALSE(kept.IsAttached());
    EXPECT_EQ(SceneLightingData::GetLiveCount(), before);
}

}  // namespace
