/*
 * Checks how palettes own, pick, store and copy their animation resources. A resource's property
 * set hangs under the set of its palette, and copying or reading a palette has to build that link
 * anew for the new owner. Picking takes two steps: PickResourceIndex chooses an index and
 * MarkResourcePicked records it, and the choice rotates only when the caller does both. Picks draw
 * from the global random generator, which the fixture seeds so that results repeat.
 */
#include <set>

#include "acting/ActingTestSupport.h"
#include "acting/palettes/ActingAccentPalette.h"
#include "acting/palettes/ActingPalette.h"
#include "animation/Animation.h"
#include "core/math/numbers/RandomGenerator.h"

namespace acting_palette_test {

using namespace actingtest;

class ActingPaletteTest : public ActingDataTest {
protected:
    void SetUp() override {
        ActingDataTest::SetUp();
        // PicksFollowTheSeededGenerator builds a second generator from the same four numbers, so
        // the two places must be changed together.
        RandomGenerator::Global().Seed(20261219, 0, 0, 0);
    }
    void TearDown() override {
        // Assigning a new generator drops the seeded state, so later tests do not inherit it.
        RandomGenerator::Global() = RandomGenerator();
        ActingDataTest::TearDown();
    }
    static void AddResources(ActingPalette& palette, std::initializer_list<const char*> names) {
        for (const char* name : names)
            palette.AddResource(Symbol(name), GetTypeDescription<Animation>());
    }
};

TEST_F(ActingPaletteTest, NewPalettesTakeTheirDefaultsWithoutPreferences) {
    ActingPalette palette;
    EXPECT_EQ(palette.mName, String("please enter palette name"));
    EXPECT_EQ(palette.mActiveDuring.mVal, 2);
    EXPECT_FLOAT_EQ(palette.mTimeBetweenActions.min, 2.0f);
    EXPECT_FLOAT_EQ(palette.mTimeBetweenActions.max, 10.0f);
    // Without preferences both ends fall back to 0; these members are otherwise filled from
    // preference keys when the palette is constructed.
    EXPECT_FLOAT_EQ(palette.mFirstActionDelayRange.min, 0.0f);
    EXPECT_FLOAT_EQ(palette.mFirstActionDelayRange.max, 0.0f);
    EXPECT_EQ(palette.mGroupMembershipUID, -1);
    EXPECT_EQ(palette.mJunket, 1);
    // The constructor's argument becomes the group membership; the default constructor leaves it
    // at -1.
    EXPECT_EQ(ActingPalette(7).mGroupMembershipUID, 7);

    ActingAccentPalette accent;
    EXPECT_EQ(accent.mName, String("please enter accent palette name"));
    EXPECT_FLOAT_EQ(accent.mStartOffsetRange.min, 0.0f);
    EXPECT_FLOAT_EQ(accent.mStartOffsetRange.max, 0.0f);
    EXPECT_FLOAT_EQ(accent.mRandomChance, 1.0f);
}

TEST_F(ActingPaletteTest, ResourcesAreFoundAndRemovedByName) {
    ActingPalette palette;
    AddResources(palette, {"nod.anm", "shrug.anm", "shrug.anm", "wave.anm"});
    EXPECT_TRUE(palette.HasResource(Symbol("wave.anm")));
    // Of two resources with the same name the first is found, index 1 and not 2.
    EXPECT_EQ(palette.FindResource(Symbol("shrug.anm")), palette.mResourcePtrs[1]);
    EXPECT_EQ(palette.FindResource(Symbol("bow.anm")), nullptr);
    // Two adjacent resources of one name go together.
    EXPECT_EQ(palette.RemoveResource(Symbol("shrug.anm")), 2);
    // The list closes up after the removal: wave.anm moves from index 3 to index 1.
    EXPECT_EQ(palette.mResourcePtrs[0]->mResource.GetObjectName(), Symbol("nod.anm"));
    EXPECT_EQ(palette.mResourcePtrs[1]->mResource.GetObjectName(), Symbol("wave.anm"));
    // Resources hang under the palette's overrides.
    EXPECT_TRUE(palette.mResourcePtrs[0]->GetOverrideProps()->HasParent(palette.GetOverridePropsHandle(), false));
}

TEST_F(ActingPaletteTest, TheResourceListGrowsByTen) {
    ActingPalette palette;
    for (int i = 0; i < 10; ++i)
        palette.AddResource(Symbol(), nullptr);
    // Ten entries fit the first allocation exactly, and the eleventh takes the capacity from 10 to
    // 20.
    EXPECT_EQ(palette.mResourcePtrs.GetCapacity(), 10);
    palette.AddResource(Symbol(), nullptr);
    EXPECT_EQ(palette.mResourcePtrs.GetCapacity(), 20);
}

TEST_F(ActingPaletteTest, PicksRotateThroughTheResourcesNotPlayedLast) {
    ActingPalette empty;
    // An empty palette answers -1, so a caller has to test the result before using it as an index.
    EXPECT_EQ(empty.PickResourceIndex(), -1);

    ActingPalette one;
    AddResources(one, {"nod.anm"});
    // With one resource the rule against repeating the last one cannot hold, so index 0 comes back
    // each time. Marking it leaves nothing unpicked, and the next pick starts a new round.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(one.PickResourceIndex(), 0);
        one.MarkResourcePicked(0);
    }

    ActingPalette three;
    AddResources(three, {"a.anm", "b.anm", "c.anm"});
    // Index 1 counts as played last although its own mark is not set, which leaves 0 and 2. The
    // loop marks nothing, so the candidates stay the same through all 32 draws, enough for both to
    // turn up.
    three.mLastPickedIndex = 1;
    std::set<int32_t> fresh;
    for (int i = 0; i < 32; ++i)
        fresh.insert(three.PickResourceIndex());
    EXPECT_EQ(fresh, (std::set<int32_t>{0, 2}));

    // All picked: the marks clear and the pick runs again among those not played last.
    for (int32_t i : {0, 2, 1})
        three.MarkResourcePicked(i);
    // Marking in the order 0, 2, 1 leaves 1 as the last one, so the new round may start with 0 or
    // 2 only.
    EXPECT_EQ(three.mLastPickedIndex, 1);
    const int32_t again = three.PickResourceIndex();
    EXPECT_TRUE(again == 0 || again == 2) << again;
    // PickResourceIndex itself clears the marks but does not mark the index it returns, so even
    // the resource just chosen has no flags.
    for (ActingResource* resource : three.mResourcePtrs)
        EXPECT_EQ(resource->mPickFlags, 0u);
}

TEST_F(ActingPaletteTest, PicksFollowTheSeededGenerator) {
    ActingPalette palette;
    AddResources(palette, {"a.anm", "b.anm", "c.anm", "d.anm"});
    // Predicts the draws: a pick takes one 32-bit number and reduces it modulo the number of
    // candidates, four at first and three after one is marked. An extra draw inside
    // PickResourceIndex would break the second comparison.
    RandomGenerator expected(20261219, 0, 0, 0);
    std::vector<int32_t> unpicked = {0, 1, 2, 3};
    const int32_t first = unpicked[expected.NextUInt32() % 4];
    EXPECT_EQ(palette.PickResourceIndex(), first);
    palette.MarkResourcePicked(first);
    // Erasing by value keeps the others in order, as the palette counts them. If first is 1,
    // unpicked becomes {0, 2, 3} and a remainder of 1 means index 2.
    std::erase(unpicked, first);
    EXPECT_EQ(palette.PickResourceIndex(), unpicked[expected.NextUInt32() % 3]);
}

TEST_F(ActingPaletteTest, OverrunReadsAsOneAndTheFlagBitIsSetByEveryPass) {
    ActingPalette written;
    // Both members get the same value to show that they are treated differently: mOverrunAllowed
    // comes back as 1, mMoodOverrunAllowed keeps its 5.
    written.mOverrunAllowed.mVal = 5;
    written.mMoodOverrunAllowed.mVal = 5;
    written.mName = "calm";
    AddResources(written, {"nod.anm", "wave.anm"});
    written.mResourcePtrs[1]->mValidIntensityRange = {1.0f, 2.0f};
    EXPECT_EQ(written.mFlags.mFlags, 0);
    const StreamImage image = WriteImage(written);
    // Writing changes the source object too: its flags go from 0 to kSerialized, so a palette is
    // not the same after it has been saved.
    EXPECT_EQ(written.mFlags.mFlags, ActingPalette::kSerialized);

    ActingPalette read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.mOverrunAllowed.mVal, 1);
    EXPECT_EQ(read.mMoodOverrunAllowed.mVal, 5);
    EXPECT_EQ(read.mFlags.mFlags, ActingPalette::kSerialized);
    EXPECT_EQ(read.mName, String("calm"));
    ASSERT_EQ(read.mResourcePtrs.GetSize(), 2);
    EXPECT_EQ(read.mResourcePtrs[1]->mResource.GetObjectName(), Symbol("wave.anm"));
    EXPECT_FLOAT_EQ(read.mResourcePtrs[1]->mValidIntensityRange.min, 1.0f);
    // The resources made by the read are linked to the set of the palette that was read.
    EXPECT_TRUE(read.mResourcePtrs[0]->GetOverrideProps()->HasParent(read.GetOverridePropsHandle(), false));

    ActingAccentPalette accent;
    // Accent palettes add no such bit: 0x40 is still 0x40 after the write and after the read.
    accent.mFlags.mFlags = 0x40;
    const StreamImage accentImage = WriteImage(accent);
    EXPECT_EQ(accent.mFlags.mFlags, 0x40);
    ActingAccentPalette accentRead;
    ASSERT_EQ(ReadBytes(accentRead, accentImage.With(accentImage.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(accentRead.mFlags.mFlags, 0x40);
}

TEST_F(ActingPaletteTest, TheLegacyIntensityKeyMovesIntoTheMembersOfThePaletteOnly) {
    // The key is found by its whole text, so the uneven spaces around the hyphens have to stay as
    // they are.
    const Symbol legacy("Act Tuning Play Anim Or Chore- Intensity- Validity Range");
    ActingPalette written;
    AddResources(written, {"nod.anm", "wave.anm"});
    written.GetOverrideProps()->SetKeyValue(legacy, TRange<float>{0.5f, 0.75f});
    // Resource 1 has a range of its own and resource 0 has none, so the read covers both cases:
    // resource 0 takes the palette's 0.75 and resource 1 its own 1.5.
    written.mResourcePtrs[1]->GetOverrideProps()->SetKeyValue(legacy, TRange<float>{1.25f, 1.5f});
    const StreamImage image = WriteImage(written);

    // A set above the palette that also holds the key, as a palette class's would.
    PropertySet shared;
    shared.SetKeyValue(legacy, TRange<float>{0.1f, 0.2f});
    ActingPalette read;
    // Linked before the read, so that the key can also be seen through the parent while the old
    // data is converted.
    read.SetParentProps(shared.GetHandle());
    MetaStream stream;
    // The stream is opened by hand because the Converted flag is read from the stream itself,
    // before it is closed.
    ASSERT_TRUE(stream.OpenOnStorage(metatest::MakeStorage(image.With(image.mMain)), eMetaStream_Read, {}));
    ASSERT_EQ(Meta_SerializeFull(&stream, &read, GetTypeDescription<ActingPalette>()), eMetaOp_Succeed);
    EXPECT_NE(stream.GetFlags() & eMetaStreamFlag_Converted, 0u);
    stream.Close();

    EXPECT_FLOAT_EQ(read.mValidIntensityRange.max, 0.75f);
    EXPECT_FLOAT_EQ(read.mResourcePtrs[0]->mValidIntensityRange.max, 0.75f);
    EXPECT_FLOAT_EQ(read.mResourcePtrs[1]->mValidIntensityRange.max, 1.5f);
    // Passing false limits the search to the set itself; a search through the parents would still
    // find the key in the shared set.
    EXPECT_FALSE(read.GetOverrideProps()->HasKey(legacy, false));
    EXPECT_FALSE(read.mResourcePtrs[1]->GetOverrideProps()->HasKey(legacy, false));
    // The shared set is left as it was.
    EXPECT_TRUE(shared.HasKey(legacy, false));
}

TEST_F(ActingPaletteTest, CopiesOwnNewResourcesUnderThemselves) {
    ActingPalette source;
    source.mName = "calm";
    source.mFlags.mFlags = 1;
    AddResources(source, {"nod.anm", "wave.anm"});
    source.mResourcePtrs[0]->mPickFlags = ActingResource::kPicked;
    source.mResourcePtrs[0]->SetPriority(9);

    // The copy constructor takes everything along, pick marks included, but makes new resources
    // and hangs them under the copy's set. Shared pointers or a link to the source's set would let
    // a change in one palette reach the other.
    ActingPalette copy(source);
    ASSERT_EQ(copy.mResourcePtrs.GetSize(), 2);
    EXPECT_NE(copy.mResourcePtrs[0], source.mResourcePtrs[0]);
    EXPECT_EQ(copy.mResourcePtrs[0]->mPickFlags, ActingResource::kPicked);
    EXPECT_EQ(copy.mResourcePtrs[0]->GetPriority(), 9);
    EXPECT_TRUE(copy.mResourcePtrs[0]->GetOverrideProps()->HasParent(copy.GetOverridePropsHandle(), false));

    UID::Generator generator;
    // CopyFrom takes the target's identifier from the generator, so its next number, 40, becomes
    // miUniqueID.
    generator.miNextUniqueID = 40;
    ActingPalette target;
    // The source's flags are 1, so the 0 found after CopyFrom shows that the flags are not copied,
    // although the name and the resources are.
    target.mFlags.mFlags = 0;
    target.CopyFrom(source, generator, Handle<PropertySet>());
    EXPECT_EQ(target.miUniqueID, 40);
    EXPECT_EQ(target.mFlags.mFlags, 0);
    EXPECT_EQ(target.mName, String("calm"));
    ASSERT_EQ(target.mResourcePtrs.GetSize(), 2);
    EXPECT_NE(target.mResourcePtrs[1], source.mResourcePtrs[1]);
    EXPECT_EQ(target.mResourcePtrs[1]->mResource.GetObjectName(), Symbol("wave.anm"));
    EXPECT_EQ(target.mResourcePtrs[0]->GetPriority(), 9);
    EXPECT_TRUE(target.mResourcePtrs[0]->GetOverrideProps()->HasParent(target.GetOverridePropsHandle(), false));
}

TEST_F(ActingPaletteTest, DamagedResourceCountsFailBeforeAnythingIsMade) {
    ActingPalette written;
    const StreamImage image = WriteImage(written);
    Bytes main = image.mMain;
    // The resource count is the last int32 of the palette.
    const int32_t huge = 0x7fffffff;
    // An empty palette ends with its resource count, so these four bytes announce 0x7fffffff
    // resources while no data follows. The read has to fail with the list still empty, before it
    // makes entries for that count.
    std::memcpy(main.data() + main.size() - 4, &huge, 4);
    ActingPalette read;
    EXPECT_NE(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    EXPECT_EQ(read.mResourcePtrs.GetSize(), 0);
}

}  // namespace acting_palette_test
