/*
 * Covers the palette class as owner of its groups, palettes and accent palettes, which refer to
 * each other by integer identifiers and not by pointer. The tests build a class through its Add
 * methods, then remove groups, draw groups at random, write and read the class as a stream, and
 * copy it. Throughout, the identifiers have to keep matching: membership and the default group are
 * looked up by them. The stream tests also edit written bytes at offsets counted from the end, so
 * they depend on the order in which the class is written.
 */
#include "acting/ActingTestSupport.h"
#include "acting/classes/ActingPaletteClass.h"
#include "core/math/numbers/RandomGenerator.h"

namespace acting_class_test {

using namespace actingtest;

// Builds on the shared acting fixture and adds the one piece of global state that these tests
// change, the random generator.
class ActingPaletteClassTest : public ActingDataTest {
protected:
    void TearDown() override {
        // One test seeds the global generator; replacing it with a default one keeps that sequence
        // from reaching later tests.
        RandomGenerator::Global() = RandomGenerator();
        ActingDataTest::TearDown();
    }
};

TEST_F(ActingPaletteClassTest, ANewClassHasOneDefaultGroup) {
    ActingPaletteClass paletteClass;
    ASSERT_EQ(paletteClass.mPaletteGroupPtrs.GetSize(), 1);
    ActingPaletteGroup* group = paletteClass.mPaletteGroupPtrs[0].Get();
    EXPECT_EQ(group->mName, String("Default"));
    EXPECT_FLOAT_EQ(group->mWeight, 1.0f);
    // The default group is stored as an identifier, so the pointer returned here is the result of
    // a search through the groups.
    EXPECT_EQ(paletteClass.GetDefaultPaletteGroup(), group);
    EXPECT_EQ(paletteClass.mDefaultPaletteGroupID, group->miUniqueID);
    EXPECT_EQ(paletteClass.mName, String("please enter class name"));
}

TEST_F(ActingPaletteClassTest, GroupsGetGeneratedNamesAndGivenOnesAsTheyAre) {
    ActingPaletteClass paletteClass;
    // The given name takes number 1 in lower case, and the generated names that follow are New
    // Group 2 and New Group 3.
    paletteClass.AddPaletteGroup(String("new group 1"));
    EXPECT_EQ(paletteClass.AddPaletteGroup(String())->mName, String("New Group 2"));
    EXPECT_EQ(paletteClass.AddPaletteGroup(String())->mName, String("New Group 3"));
    // A given name is kept even when it is taken, so the class now has two groups called Default.
    // Names therefore do not identify a group; identifiers do.
    EXPECT_EQ(paletteClass.AddPaletteGroup(String("Default"))->mName, String("Default"));
    EXPECT_EQ(paletteClass.mPaletteGroupPtrs.GetSize(), 5);
    // The search ignores case, and among the two groups of that name it returns the earlier one.
    EXPECT_EQ(paletteClass.FindPaletteGroupByName(String("DEFAULT")), paletteClass.mPaletteGroupPtrs[0].Get());
}

TEST_F(ActingPaletteClassTest, RemovingAGroupMovesItsPalettesAndTheDefaultStays) {
    ActingPaletteClass paletteClass;
    const int32_t defaultID = paletteClass.mDefaultPaletteGroupID;
    ActingPaletteGroup* other = paletteClass.AddPaletteGroup(String("Fidget"));
    // The identifiers are copied out because the group objects go away on removal, while the
    // checks still need the numbers.
    const int32_t otherID = other->miUniqueID;
    ActingPalette* palette = paletteClass.AddPalette();
    palette->mGroupMembershipUID = otherID;
    ActingAccentPalette* accent = paletteClass.AddAccentPalette();
    accent->mGroupMembershipUID = otherID;

    // Asking to remove the default group does nothing, even with the flag that deletes palettes:
    // both groups are still there.
    paletteClass.RemovePaletteGroup(defaultID, true);
    EXPECT_EQ(paletteClass.mPaletteGroupPtrs.GetSize(), 2);

    // With false, the palettes of the removed group are kept and move to the default group. This
    // covers ordinary palettes; the accent palette goes on naming the removed identifier.
    paletteClass.RemovePaletteGroup(otherID, false);
    EXPECT_EQ(paletteClass.mPaletteGroupPtrs.GetSize(), 1);
    EXPECT_EQ(palette->mGroupMembershipUID, defaultID);
    EXPECT_EQ(accent->mGroupMembershipUID, otherID);

    ActingPaletteGroup* third = paletteClass.AddPaletteGroup(String());
    paletteClass.AddPalette()->mGroupMembershipUID = third->miUniqueID;
    // With true, the palettes of the group go with it. Of the two palettes present, the one moved
    // to the default group earlier remains.
    paletteClass.RemovePaletteGroup(third->miUniqueID, true);
    EXPECT_EQ(paletteClass.mPalettePtrs.GetSize(), 1);
}

TEST_F(ActingPaletteClassTest, RandomGroupsFollowTheWeightsAndTheSeededGenerator) {
    ActingPaletteClass paletteClass;
    paletteClass.mPaletteGroupPtrs[0]->mWeight = 1.0f;
    paletteClass.AddPaletteGroup(String("Fidget"))->mWeight = 3.0f;
    // Two generators start from one seed, and the test draws from its own in step with the class.
    // This works as long as a choice takes exactly one number; an extra draw would shift every
    // later comparison.
    const RandomGenerator seeded(7, 0, 0, 0);
    RandomGenerator expected = seeded;
    RandomGenerator::Global() = seeded;
    for (int i = 0; i < 16; ++i) {
        // Scales the 32-bit draw to the total weight of 1 + 3 = 4. A draw of 0x20000000 gives 0.5
        // and picks the first group; 0x40000000 gives 1.0 and picks the second.
        const double p = double(expected.NextUInt32()) / 4294967296.0 * 4.0;
        // The small margin is part of the expected rule: a value less than 0.000001 below the
        // boundary already belongs to the second group.
        const ActingPaletteGroup* want = paletteClass.mPaletteGroupPtrs[p < 1.0 - 0.000001 ? 0 : 1].Get();
        EXPECT_EQ(paletteClass.ChooseRandomPaletteGroup(false), want) << i;
    }
    // Kept: the same group until a call without keep.
    ActingPaletteGroup* kept = paletteClass.ChooseRandomPaletteGroup(true);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(paletteClass.ChooseRandomPaletteGroup(true), kept);
    // The first call without keep still returns the kept group and then forgets it, which the -1
    // shows. A new draw happens from the next call on.
    EXPECT_EQ(paletteClass.ChooseRandomPaletteGroup(false), kept);
    EXPECT_EQ(paletteClass.mRandomPaletteGroupID, -1);

    for (Ptr<ActingPaletteGroup>& group : paletteClass.mPaletteGroupPtrs)
        group->mWeight = 0.0f;
    // With a total weight of zero there is nothing to draw from, so the choice falls back to the
    // first group instead of returning null.
    EXPECT_EQ(paletteClass.ChooseRandomPaletteGroup(false), paletteClass.mPaletteGroupPtrs[0].Get());
}

// A class with a palette, an accent palette and two groups.
void FillClass(ActingPaletteClass& paletteClass) {
    paletteClass.mName = "Happy";
    paletteClass.mAlternateNames.AddElement(String("cheerful"));
    ActingPaletteGroup* fidget = paletteClass.AddPaletteGroup(String("Fidget"));
    fidget->mWeight = 2.5f;
    // The transition keeps its constructed values; the round trip relies on its default fade time
    // of 0.4.
    fidget->mTransitions.push_back(ActingPaletteGroup::ActingPaletteTransition());
    // Makes the second group the default, so that keeping the default can be told apart from
    // falling back to the first group.
    paletteClass.SetDefaultPaletteGroup(fidget->miUniqueID);
    ActingPalette* palette = paletteClass.AddPalette();
    palette->mName = "gestures";
    palette->AddResource(Symbol("nod.anm"), nullptr);
    paletteClass.AddAccentPalette()->mName = "accents";
    paletteClass.SetFadeTime(0.5f);
}

TEST_F(ActingPaletteClassTest, ClassesRoundTripKeepingTheirIdentifiers) {
    ActingPaletteClass written;
    FillClass(written);
    const StreamImage image = WriteImage(written);
    // Writing changes the object itself: both flag bits are set on the written class, not just in
    // its bytes.
    EXPECT_EQ(written.mFlags.mFlags, 3);

    ActingPaletteClass read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.mName, String("Happy"));
    ASSERT_EQ(read.mAlternateNames.GetSize(), 1);
    ASSERT_EQ(read.mPaletteGroupPtrs.GetSize(), 2);
    EXPECT_EQ(read.mPaletteGroupPtrs[1]->mName, String("Fidget"));
    // Compared with the written identifier and not with a constant, because the reader must
    // restore it and not hand out a new one.
    EXPECT_EQ(read.mPaletteGroupPtrs[1]->miUniqueID, written.mPaletteGroupPtrs[1]->miUniqueID);
    ASSERT_EQ(read.mPaletteGroupPtrs[1]->mTransitions.size(), 1u);
    EXPECT_FLOAT_EQ(read.mPaletteGroupPtrs[1]->mTransitions.front().mFadeTime, 0.4f);
    EXPECT_EQ(read.GetDefaultPaletteGroup()->mName, String("Fidget"));
    ASSERT_EQ(read.mPalettePtrs.GetSize(), 1);
    EXPECT_EQ(read.mPalettePtrs[0]->miUniqueID, written.mPalettePtrs[0]->miUniqueID);
    EXPECT_EQ(read.mPalettePtrs[0]->mResourcePtrs.GetSize(), 1);
    ASSERT_EQ(read.mAccentPalettePtrs.GetSize(), 1);
    // The counter has to travel with the class; if it started over, new palettes could receive
    // identifiers that the read ones already use.
    EXPECT_EQ(read.miNextUniqueID, written.miNextUniqueID);
    EXPECT_FLOAT_EQ(read.GetFadeTime(), 0.5f);
    // The fade time set on the class is also what its palette reports after reading.
    EXPECT_FLOAT_EQ(read.mPalettePtrs[0]->GetFadeTime(), 0.5f);
}

TEST_F(ActingPaletteClassTest, OlderAndDamagedClassesAreRepaired) {
    ActingPaletteClass source;
    source.mFlags.mFlags = 1;  // written without the accent flag
    const StreamImage image = WriteImage(source);
    // Written classes carry both flags; turn value 2 off by hand and drop the accent count.
    // The member walk ends with mDefaultPaletteGroupID, mFlags and mInstantChange ('0').
    Bytes main = image.mMain;
    // The class ends with its one group, so writing that group alone tells how many bytes it takes
    // up at the tail.
    const size_t groupSize = WriteImage(*source.mPaletteGroupPtrs[0]).mMain.size();
    // Counted from the end: three counts of 4 bytes and the group itself, so countsAt is the first
    // byte of the palette count.
    const size_t countsAt = main.size() - (4 + 4 + 4 + groupSize);  // palettes, accents, groups, one group
    // Before the counts lie one byte for mInstantChange and, before that, the four bytes of
    // mFlags, which makes flagsAt equal to countsAt - 5.
    const size_t flagsAt = countsAt - 1 - 4;
    int32_t flags = 0;
    std::memcpy(&flags, main.data() + flagsAt, 4);
    // Guards the offset arithmetic: if the layout changes, the test stops here instead of patching
    // unrelated bytes.
    ASSERT_EQ(flags, 3);
    flags = 1;
    std::memcpy(main.data() + flagsAt, &flags, 4);
    // Cuts out the second of the three counts. With flag value 2 off the reader must not expect
    // it; otherwise it would take the group count of 1 for a number of accent palettes.
    main.erase(main.begin() + countsAt + 4, main.begin() + countsAt + 8);
    ActingPaletteClass noAccents;
    ASSERT_EQ(ReadBytes(noAccents, image.With(main)), eMetaOp_Succeed);
    EXPECT_EQ(noAccents.mPaletteGroupPtrs.GetSize(), 1);

    // A default identifier naming no group: the first group, and the stream is marked.
    Bytes stale = image.mMain;
    // The default identifier is the 4-byte member right before the flags.
    const size_t defaultAt = flagsAt - 4;
    const int32_t missing = 99;
    std::memcpy(stale.data() + defaultAt, &missing, 4);
    ActingPaletteClass repaired;
    // The stream is opened by hand here because its flags have to be inspected after reading,
    // before it is closed.
    MetaStream stream;
    ASSERT_TRUE(stream.OpenOnStorage(metatest::MakeStorage(image.With(stale)), eMetaStream_Read, {}));
    ASSERT_EQ(Meta_SerializeFull(&stream, &repaired, GetTypeDescription<ActingPaletteClass>()), eMetaOp_Succeed);
    EXPECT_NE(stream.GetFlags() & eMetaStreamFlag_Converted, 0u);
    stream.Close();
    EXPECT_EQ(repaired.mDefaultPaletteGroupID, repaired.mPaletteGroupPtrs[0]->miUniqueID);

    // No groups at all: "Default" is made; a count beyond the bytes left fails.
    Bytes none = image.mMain;
    // Keeps the palette and accent counts, 8 bytes, and drops the group count and the group; the
    // next line appends a group count of 0.
    none.resize(countsAt + 8);
    none = ByteWriter().Append(none).I32(0).Get();
    ActingPaletteClass made;
    ASSERT_EQ(ReadBytes(made, image.With(none)), eMetaOp_Succeed);
    ASSERT_EQ(made.mPaletteGroupPtrs.GetSize(), 1);
    EXPECT_EQ(made.mPaletteGroupPtrs[0]->mName, String("Default"));
    Bytes huge = image.mMain;
    // Claims 268,435,456 palettes in a stream of a few bytes. Reading has to fail with the array
    // still empty, so the count is not taken at its word.
    const int32_t many = 0x10000000;
    std::memcpy(huge.data() + countsAt, &many, 4);
    ActingPaletteClass refused;
    EXPECT_NE(ReadBytes(refused, image.With(huge)), eMetaOp_Succeed);
    EXPECT_EQ(refused.mPalettePtrs.GetSize(), 0);
}

TEST_F(ActingPaletteClassTest, APaletteStoredWithIdentifierZeroGetsAFreshOne) {
    ActingPaletteClass source;
    // Zero stands for no identifier, so it cannot stay on a palette that others may have to refer
    // to.
    source.AddPalette()->miUniqueID = 0;
    const StreamImage image = WriteImage(source);
    ActingPaletteClass read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.mPalettePtrs.GetSize(), 1);
    // The fresh identifier comes from the counter stored in the stream: if that was N, the palette
    // gets N and the counter moves on to N + 1.
    EXPECT_EQ(read.mPalettePtrs[0]->miUniqueID, source.miNextUniqueID);
    EXPECT_EQ(read.miNextUniqueID, source.miNextUniqueID + 1);
}

TEST_F(ActingPaletteClassTest, CopiesAreDeep) {
    ActingPaletteClass source;
    FillClass(source);
    ActingPaletteClass copy(source);
    ASSERT_EQ(copy.mPalettePtrs.GetSize(), 1);
    // Different pointers but equal contents: changing or destroying one class must not reach the
    // palettes and groups of the other.
    EXPECT_NE(copy.mPalettePtrs[0].Get(), source.mPalettePtrs[0].Get());
    EXPECT_NE(copy.mPaletteGroupPtrs[0].Get(), source.mPaletteGroupPtrs[0].Get());
    EXPECT_EQ(copy.mPaletteGroupPtrs[1]->mName, String("Fidget"));
    EXPECT_EQ(copy.miUniqueID, source.miUniqueID);
    EXPECT_FLOAT_EQ(copy.mPalettePtrs[0]->GetFadeTime(), 0.5f);

    ActingPaletteClass assigned;
    assigned = source;
    const ActingPaletteClass& same = assigned;
    // A copy that emptied its target first would lose the source too; the two groups and the
    // accent palette read below have to survive.
    assigned = same;  // assigning a class to itself keeps what it owns
    EXPECT_EQ(assigned.mPaletteGroupPtrs.GetSize(), 2);
    EXPECT_NE(assigned.mAccentPalettePtrs[0].Get(), source.mAccentPalettePtrs[0].Get());

    UID::Generator guide;
    // CopyFrom takes the identifier of the new class from this generator, so the class becomes 11,
    // unlike the copy constructor, which keeps the source's.
    guide.miNextUniqueID = 11;
    ActingPaletteClass target;
    target.mFlags.mFlags = 0;
    target.CopyFrom(source, guide, Handle<PropertySet>());
    EXPECT_EQ(target.miUniqueID, 11);
    // The target's own flags stay as they were; CopyFrom does not bring over the source's.
    EXPECT_EQ(target.mFlags.mFlags, 0);
    // Inner identifiers are kept while the class gets a new one. Palettes name their group by
    // identifier, and so does the default group, so renumbering would break those links.
    EXPECT_EQ(target.mPalettePtrs[0]->miUniqueID, source.mPalettePtrs[0]->miUniqueID);
    EXPECT_EQ(target.mPaletteGroupPtrs[1]->miUniqueID, source.mPaletteGroupPtrs[1]->miUniqueID);
    EXPECT_EQ(target.mDefaultPaletteGroupID, source.mDefaultPaletteGroupID);
    EXPECT_EQ(target.mAlternateNames.GetSize(), 1);
}

}  // namespace acting_class_test
