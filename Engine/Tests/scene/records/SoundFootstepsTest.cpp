#include <gtest/gtest.h>

#include <vector>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/Handle.h"
#include "resource/types/SoundData.h"
#include "resource/types/SoundEventName.h"
#include "scene/records/SoundFootsteps.h"
#include "support/engine/LayoutTestSupport.h"

namespace sound_footsteps_test {

using SoundFootsteps::EnumMaterial;

class SoundFootstepsMaps : public layouttest::StoredLayoutTest {};

EnumMaterial Material(int32_t value) {
    EnumMaterial material;
    material.mVal = value;
    return material;
}

TEST_F(SoundFootstepsMaps, MapsByMaterialKeepTheMaterialOrderAndRoundTrip) {
    Map<EnumMaterial, int> volumes;
    volumes[Material(17)] = 3;
    volumes[Material(2)] = 8;
    volumes[Material(9)] = 5;
    std::vector<int32_t> order;
    for (const auto& entry : volumes)
        order.push_back(entry.first.mVal);
    EXPECT_EQ(order, (std::vector<int32_t>{2, 9, 17}));
    // Entries are named by their material, through the key's text operation.
    Meta_RegisterAllTypes();
    ContainerInterface* container = &volumes;
    EXPECT_EQ(container->GetElementName(0), "Carpet");
    EXPECT_EQ(container->GetElementName(2), "Tile (Hard)");

    const layouttest::StreamImage image = layouttest::WriteImage(volumes);
    Map<EnumMaterial, int> read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_TRUE(layouttest::MetaEqual(read, volumes));
    EXPECT_EQ(read[Material(9)], 5);

    struct Case {
        MetaClassDescription* mpType;
        const char* mpName;
    };
    const Case cases[] = {
        {GetTypeDescription<Map<EnumMaterial, int>>(),
         "Map<SoundFootsteps::EnumMaterial,int,less<SoundFootsteps::EnumMaterial>>"},
        {GetTypeDescription<Map<EnumMaterial, DCArray<Handle<SoundData>>>>(),
         "Map<SoundFootsteps::EnumMaterial,DCArray<Handle<SoundData>>,less<SoundFootsteps::EnumMaterial>>"},
        {GetTypeDescription<Map<EnumMaterial, SoundEventName<0>>>(),
         "Map<SoundFootsteps::EnumMaterial,SoundEventName<0>,less<SoundFootsteps::EnumMaterial>>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mpType->GetCleanTypeName(), c.mpName);
}

TEST_F(SoundFootstepsMaps, SoundArraysByMaterialRoundTrip) {
    Map<EnumMaterial, DCArray<Handle<SoundData>>> sounds;
    sounds[Material(5)].AddElement();
    sounds[Material(1)];
    const layouttest::StreamImage image = layouttest::WriteImage(sounds);
    Map<EnumMaterial, DCArray<Handle<SoundData>>> read;
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[Material(5)].GetSize(), 1);
    EXPECT_EQ(read[Material(1)].GetSize(), 0);
}

}  // namespace sound_footsteps_test
