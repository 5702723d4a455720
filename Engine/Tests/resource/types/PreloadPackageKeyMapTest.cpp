#include <gtest/gtest.h>

#include <vector>

#include "meta/containers/ContainerDescriptions.h"
#include "resource/types/PreloadPackage.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace preload_package_key_map_test {

using namespace layouttest;
using PreloadPackage::ResourceKey;
using PreloadPackage::ResourceSeenTimes;
using SeenMap = Map<ResourceKey, ResourceSeenTimes>;

class PreloadPackageKeyMap : public StoredLayoutTest {};

TEST(PreloadPackageKeys, KeysOrderByNameThenByType) {
    const ResourceKey a{Symbol(uint64_t{5}), 9}, b{Symbol(uint64_t{5}), 10}, c{Symbol(uint64_t{6}), 1},
        high{Symbol(uint64_t{0x8000000000000000ull}), 0};
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b < c);
    EXPECT_TRUE(c < high);  // the name's 64-bit value as an unsigned number
    EXPECT_FALSE(a < a);
    EXPECT_FALSE(b < a);
    SeenMap seen;
    seen[high].mfEarliest = 4.0f;
    seen[c].mfEarliest = 3.0f;
    seen[b].mfEarliest = 2.0f;
    seen[a].mfEarliest = 1.0f;
    seen[ResourceKey{Symbol(uint64_t{5}), 9}].mfLatest = 1.5f;  // the same key: no new pair
    std::vector<float> walk;
    for (const auto& [key, times] : seen)
        walk.push_back(times.mfEarliest);
    EXPECT_EQ(walk, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(seen[a].mfLatest, 1.5f);
}

TEST_F(PreloadPackageKeyMap, StoredPairByPair) {
    MetaClassDescription* type = GetTypeDescription<SeenMap>();
    EXPECT_EQ(type->GetCleanTypeName(),
              "Map<PreloadPackage::ResourceKey,PreloadPackage::ResourceSeenTimes,less<PreloadPackage::ResourceKey>>");
    SeenMap seen;
    ResourceSeenTimes& times = seen[ResourceKey{Symbol("door.d3dmesh"), 0x1234}];
    times.mfEarliest = 0.5f;
    times.mfLatest = 2.0f;
    times.mAdditionalScenes.insert(Symbol("hall.scene"));
    // The count, then per pair the key (name and type CRC, no blocks) and the seen times
    // (two floats and the set of scenes in its block).
    const Bytes expected = ByteWriter()
                               .I32(1)
                               .U64(Symbol("door.d3dmesh").GetCRC()).U64(0x1234)
                               .F32(0.5f).F32(2.0f)
                               .I32(4 + 4 + 8).I32(1).U64(Symbol("hall.scene").GetCRC())
                               .Get();
    const StreamImage image = WriteImage(seen);
    EXPECT_EQ(image.mMain, expected);
    SeenMap read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    ASSERT_EQ(read.size(), 1u);
    const ResourceSeenTimes& back = read.begin()->second;
    EXPECT_EQ(read.begin()->first.mMetaClassDescriptionCrc, 0x1234u);
    EXPECT_EQ(back.mfLatest, 2.0f);
    EXPECT_EQ(back.mAdditionalScenes.count(Symbol("hall.scene")), 1u);
    EXPECT_TRUE(MetaEqual(read, seen));
    { // Cut inside the pair: a failure, and nothing past the data is read.
      ConsoleCapture console;
      SeenMap bad;
      EXPECT_NE(ReadBytes(bad, image.Truncated(12)), eMetaOp_Succeed); }
}

}  // namespace preload_package_key_map_test
