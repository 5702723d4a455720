// The bus tree, asset collection and wave map resources: defaults, equality and stored bytes.
#include <gtest/gtest.h>

#include "core/digest/CRC.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/SerializedVersionInfo.h"
#include "sound/SoundBusResources.h"
#include "support/engine/LayoutTestSupport.h"

namespace {

using SoundBusSystem::BusDescription;
using SoundBusSystem::BusHolder;

// A fresh bus changes nothing: both levels are 0 dB, both filters are off, and their cutoffs rest
// at 22000 and 0, so a filter has to be enabled and tuned separately. The extensions are checked
// here too, because changing one would change the file type under which the resource is known.
TEST(SoundBusResources, ABusDescriptionStartsFlatAndUnfiltered) {
    const BusDescription bus;
    EXPECT_EQ(bus.fVolumedB, 0.0f);
    EXPECT_EQ(bus.fReverbWetLeveldB, 0.0f);
    EXPECT_EQ(bus.fLowPassFrequencyCutoff, 22000.0f);
    EXPECT_EQ(bus.fHighPassFrequencyCutoff, 0.0f);
    EXPECT_FALSE(bus.bEnableLowPass);
    EXPECT_FALSE(bus.bEnableHighPass);
    EXPECT_TRUE(bus.children.empty());
    EXPECT_STREQ(GetTypeDescription<BusHolder>()->mpExt, "audiobus");
    EXPECT_STREQ(GetTypeDescription<AssetCollection>()->mpExt, "acol");
    EXPECT_STREQ(GetTypeDescription<SoundBankWaveMap>()->mpExt, "bankwavemap");
    EXPECT_STREQ(GetTypeDescription<SoundEventBankMap>()->mpExt, "soundeventbankmap");
}

using SoundBusResourcesLayout = layouttest::StoredLayoutTest;

// Builds the same two children in either insertion order. Their contents differ on purpose: one
// has plain fields, the other a nested child and an include mask, so comparing and storing have to
// descend into both.
BusHolder MakeHolder(bool musicFirst) {
    BusHolder holder;
    BusDescription music;
    music.fVolumedB = -6.0f;
    music.bEnableLowPass = true;
    BusDescription sfx;
    // Indexing the map creates the child, so one statement adds the nested bus and sets its level.
    sfx.children[String("steps")].fReverbWetLeveldB = -3.0f;
    sfx.autoAssignPatternCollection.mIncludeMasks.AddElement(String("*_sfx.wav"));
    if (musicFirst) {
        holder.masterBus.children[String("music")] = music;
        holder.masterBus.children[String("sfx")] = sfx;
    } else {
        holder.masterBus.children[String("sfx")] = sfx;
        holder.masterBus.children[String("music")] = music;
    }
    holder.assetMap[Symbol("a")] = Symbol("b");
    return holder;
}

TEST_F(SoundBusResourcesLayout, HoldersBuiltInAnyOrderCompareAndStoreAlike) {
    BusHolder first = MakeHolder(true);
    BusHolder second = MakeHolder(false);
    MetaClassDescription* type = GetTypeDescription<BusHolder>();
    EXPECT_EQ(Meta_AreEqual(&first, &second, type), true);
    // A change from -6 to -5 in one child must be noticed, which shows that the comparison reads
    // the values and not just the names.
    second.masterBus.children[String("music")].fVolumedB = -5.0f;
    EXPECT_EQ(Meta_AreEqual(&first, &second, type), false);
    // Restored before writing, so that insertion order is the one difference left between the two
    // images.
    second.masterBus.children[String("music")].fVolumedB = -6.0f;
    const layouttest::StreamImage a = layouttest::WriteImage(first);
    const layouttest::StreamImage b = layouttest::WriteImage(second);
    EXPECT_EQ(a.mMain, b.mMain);
    EXPECT_EQ(a.mHead, b.mHead);
}

// The holder's schema is the default one with one byte of 1 folded into its version.
TEST_F(SoundBusResourcesLayout, TheHoldersVersionFoldsOneMoreByte) {
    MetaClassDescription* type = GetTypeDescription<BusHolder>();
    SerializedVersionInfo plain;
    ASSERT_EQ(MetaOperation_BuildVersionInfo(nullptr, type, nullptr, &plain), eMetaOp_Succeed);
    const uint8_t one = 1;
    // The plain version serves as the starting value and a single byte of 1 is run through the CRC
    // after it. The member count stays at two, since the extra byte is no member.
    EXPECT_EQ(type->GetSerializedVersionInfo()->mVersionCrc, CRC32(plain.mVersionCrc, &one, 1));
    EXPECT_EQ(type->GetSerializedVersionInfo()->mMembers.GetSize(), 2);
}

TEST_F(SoundBusResourcesLayout, AWaveEntryStoresItsLengthThenItsFileName) {
    SoundBankWaveMapEntry entry{1.5f, String("ab")};
    const layouttest::StreamImage image = layouttest::WriteImage(entry);
    // A lower bound of float, string length and two characters. It also makes the reads from the
    // front and from the end below stay inside the buffer.
    ASSERT_GE(image.mMain.size(), 4u + 4u + 2u);
    float length = 0.0f;
    std::memcpy(&length, image.mMain.data(), 4);
    EXPECT_EQ(length, 1.5f);
    // The text as the engine's strings store themselves: its length, then its bytes.
    const std::vector<uint8_t> tail(image.mMain.end() - 2, image.mMain.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{'a', 'b'}));
}

}  // namespace
