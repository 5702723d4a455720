// The stored form of the light value types: each member in order, little-endian. A quality
// entry is a block (its 32-bit size first, the size word counted) holding the texture handle,
// itself a block around its name (an empty handle: a zero 64-bit symbol).
#include <gtest/gtest.h>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/lighting/modules/LightEnvTypes.h"
#include "support/engine/LayoutTestSupport.h"

namespace {

// This adds nothing to the shared layout fixture; the separate name groups these tests under their
// own suite.
class LightEnvTypesLayout : public layouttest::StoredLayoutTest {};

}  // namespace

TEST_F(LightEnvTypesLayout, FlagsAndEnumsAreOneWord) {
    FlagsK3LightEnvGroupSet groups;
    // Bits from both halves of the word are set (0x10000, 0x10 and 0x2), so a store of only 16
    // bits would lose the top one and fail.
    groups.mFlags = 0x10012;
    EXPECT_EQ(layouttest::WriteImage(groups).mMain, metatest::ByteWriter().U32(0x10012).Get());
    EnumK3LightEnvMobility mobility;
    mobility.mVal = EnumK3LightEnvMobility::eMoveable;
    const layouttest::StreamImage image = layouttest::WriteImage(mobility);
    EXPECT_EQ(image.mMain, metatest::ByteWriter().I32(2).Get());
    EnumK3LightEnvMobility read;
    EXPECT_EQ(layouttest::ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.mVal, 2);
    EXPECT_EQ(layouttest::MemberNames(GetTypeDescription<K3LightEnvLOD>()), (std::vector<String>{"mFlags"}));
}

TEST_F(LightEnvTypesLayout, TheBakedRecordsStoreTheirEntriesThenTheirCounts) {
    K3LightEnvInternalData light;
    // Only the middle entry is changed, so an entry stored out of order or a value written to its
    // neighbour shows up in the byte comparison.
    light.mEntryForQuality[1].mShadowLayer = 3;
    light.mStationaryLightIndex = 4;
    metatest::ByteWriter expected;
    // The entry's 24 bytes are 4 for its own size, 12 for the handle block (4 for its size, 8 for
    // the symbol) and 4 for each of the two index words. An index never set is stored as
    // 0xFFFFFFFF.
    expected.U32(24).U32(12).U64(0).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu);
    expected.U32(24).U32(12).U64(0).U32(3).U32(0xFFFFFFFFu);
    expected.U32(24).U32(12).U64(0).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu);
    expected.I32(4);
    const layouttest::StreamImage image = layouttest::WriteImage(light);
    EXPECT_EQ(image.mMain, expected.Get());
    K3LightEnvInternalData read;
    EXPECT_EQ(layouttest::ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.mEntryForQuality[1].mShadowLayer, 3u);
    EXPECT_EQ(read.mEntryForQuality[2].mStaticShadowMapIndex, 0xFFFFFFFFu);
    EXPECT_EQ(read.mStationaryLightIndex, 4);

    K3LightSceneInternalData scene;
    scene.mStationaryLightCount = 3;
    scene.mBakeVersion = 7;
    metatest::ByteWriter sceneBytes;
    // A scene entry holds just the handle, so its size is 4 + 12 = 16. Three of them and the two
    // closing counts make 3 * 16 + 8 = 56 bytes.
    for (int i = 0; i < 3; ++i)
        sceneBytes.U32(16).U32(12).U64(0);
    EXPECT_EQ(layouttest::WriteImage(scene).mMain, sceneBytes.I32(3).I32(7).Get());
    EXPECT_EQ(layouttest::MemberNames(GetTypeDescription<K3LightSceneInternalData>()),
              (std::vector<String>{"mEntryForQuality[0]", "mEntryForQuality[1]", "mEntryForQuality[2]",
                                   "mStationaryLightCount", "mBakeVersion"}));
}
