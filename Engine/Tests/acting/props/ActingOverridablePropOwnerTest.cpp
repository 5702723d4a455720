/*
 * Checks how a resource finds its tuning values: in its own property set first, then in the parent
 * set, and last as a fixed default. Setters write to the own set, so a parent keeps its values for
 * whatever else hangs under it. Other tests follow the own set as it is copied, stored and read
 * back, where the link to the parent has to be kept, replaced or made again.
 */
#include "acting/ActingTestSupport.h"
#include "acting/palettes/ActingPalette.h"
#include "acting/props/ActingResource.h"

namespace acting_owner_test {

using namespace actingtest;

class ActingOwnerTest : public ActingDataTest {};

// A resource and its parent set, as a palette links them.
struct LinkedResource {
    // Declared before the resource, because members are constructed in this order and destroyed in
    // reverse: the resource takes a handle to a set that already exists and is gone before that
    // set is.
    PropertySet parent;
    ActingResource resource;
    LinkedResource() : resource(parent.GetHandle()) {}
};

TEST_F(ActingOwnerTest, GettersAnswerTheirDefaultsWhenNoLevelHoldsTheKey) {
    ActingResource resource;
    // The defaults differ by getter: priority and the two delays answer -9999, fade time 0.25 and
    // blending 4, so no single number tells a caller that a key is absent.
    EXPECT_EQ(resource.GetPriority(), -9999);
    EXPECT_FLOAT_EQ(resource.GetFadeTime(), 0.25f);
    EXPECT_FLOAT_EQ(resource.GetPreDelay(), -9999.0f);
    EXPECT_FLOAT_EQ(resource.GetPostDelay(), -9999.0f);
    EXPECT_EQ(resource.GetBlending().mVal, 4);
    // A key of another type counts as absent.
    resource.GetOverrideProps()->SetKeyValue(Symbol("Priority"), 2.5f);
    EXPECT_EQ(resource.GetPriority(), -9999);
}

TEST_F(ActingOwnerTest, LowLevelsOverrideHighOnesAndSettersWriteTheOwnSet) {
    LinkedResource linked;
    linked.parent.SetKeyValue(Symbol("Priority"), int32_t(40));
    linked.parent.SetKeyValue(Symbol("Scale Range"), TRange<float>{0.5f, 0.75f});
    EXPECT_EQ(linked.resource.GetPriority(), 40);
    linked.resource.SetPriority(7);
    EXPECT_EQ(linked.resource.GetPriority(), 7);
    EXPECT_EQ(*linked.parent.GetKeyValue<int32_t>(Symbol("Priority")), 40);

    // The parent's range is seen, and nothing is made in the resource's set.
    const TRange<float>& seen = linked.resource.GetScaleRange();
    // Equal addresses show that the getter returns a reference to the value inside the parent's
    // set and not to a copy.
    EXPECT_EQ(&seen, linked.parent.GetKeyValue<TRange<float>>(Symbol("Scale Range")));
    EXPECT_FALSE(linked.resource.GetOverrideProps()->HasKey(Symbol("Scale Range"), false));
    // Writing goes into the resource's own set; the parent keeps its value.
    linked.resource.SetScaleRange({2.0f, 3.0f});
    EXPECT_FLOAT_EQ(linked.resource.GetScaleRange().max, 3.0f);
    EXPECT_FLOAT_EQ(linked.parent.GetKeyValue<TRange<float>>(Symbol("Scale Range"))->max, 0.75f);
    // A range no level holds is made in the own set.
    linked.resource.GetContributionRange();
    // A plain get has added a key here. From then on it counts as the resource's own and comes
    // before a value set later in the parent.
    EXPECT_TRUE(linked.resource.GetOverrideProps()->HasKey(Symbol("Contribution Range"), false));
}

TEST_F(ActingOwnerTest, CopyingOverridesKeepsOneParentAndDropsSeveral) {
    PropertySet first, second, fresh;
    ActingResource source;
    source.SetFadeTime(1.5f);

    ActingResource single(first.GetHandle());
    // Gives the target a set of its own, linked to its parent, before the copy, so the copy has to
    // replace an existing set and still keep that link.
    single.EnsureOverrideProps(true);
    source.CopyOverridesTo(single, Handle<PropertySet>());
    EXPECT_EQ(single.GetParentProps(), first.GetHandle());
    EXPECT_TRUE(single.GetOverrideProps()->HasParent(first.GetHandle(), false));
    EXPECT_FLOAT_EQ(single.GetFadeTime(), 1.5f);

    ActingResource several(first.GetHandle());
    several.EnsureOverrideProps(true);
    // With two parents there is no single one to keep, and the empty handle passed below names
    // none, so the target ends without a parent.
    several.GetOverrideProps()->AddParent(second.GetHandle(), false, true, false, false);
    source.CopyOverridesTo(several, Handle<PropertySet>());
    EXPECT_EQ(several.GetParentProps().GetHandleObjectInfo(), nullptr);

    // A handle that is passed in wins over the target's own parent: moved goes from first to
    // fresh.
    ActingResource moved(first.GetHandle());
    source.CopyOverridesTo(moved, fresh.GetHandle());
    EXPECT_EQ(moved.GetParentProps(), fresh.GetHandle());

    // A source without a set removes the target's.
    ActingResource bare;
    bare.CopyOverridesTo(moved, fresh.GetHandle());
    EXPECT_FALSE(moved.HasOverrideProps());
}

TEST_F(ActingOwnerTest, TheCopyConstructorCopiesPickMarksAndCopyFromKeepsThem) {
    ActingResource source;
    source.mPickFlags = ActingResource::kPicked;
    source.mValidIntensityRange = {0.5f, 1.0f};
    source.SetPriority(3);
    ActingResource copy(source);
    EXPECT_EQ(copy.mPickFlags, ActingResource::kPicked);
    EXPECT_EQ(copy.GetPriority(), 3);
    // The values are equal but the sets are separate objects, so setting a value on the copy
    // leaves the source alone.
    EXPECT_NE(copy.GetOverrideProps(), source.GetOverrideProps());

    ActingResource target;
    target.CopyFrom(source, Handle<PropertySet>());
    // The target's marks stay at 0 although the source is marked, while the range and the priority
    // are taken over.
    EXPECT_EQ(target.mPickFlags, 0u);
    EXPECT_FLOAT_EQ(target.mValidIntensityRange.min, 0.5f);
    EXPECT_EQ(target.GetPriority(), 3);
}

TEST_F(ActingOwnerTest, AnOwnerWithoutKeysStoresTheMarkerAndBitZero) {
    ActingResource resource;
    const StreamImage image = WriteImage(resource);
    const Bytes resourceBlock = ByteWriter().Append(EmptyOwnerBlock()).Get();
    // Guards the range built on the next line: with a shorter stream its end would lie past the
    // buffer. Only the start is compared, since the resource's own members follow the owner's
    // block.
    ASSERT_GE(image.mMain.size(), resourceBlock.size());
    EXPECT_EQ(Bytes(image.mMain.begin(), image.mMain.begin() + resourceBlock.size()), resourceBlock);

    // Read back under a parent: the finishing pass makes an empty set linked to it.
    LinkedResource linked;
    ASSERT_EQ(ReadBytes(linked.resource, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_TRUE(linked.resource.HasOverrideProps());
    EXPECT_EQ(linked.resource.GetOverrideProps()->GetNumKeys(false), 0);
    EXPECT_TRUE(linked.resource.GetOverrideProps()->HasParent(linked.parent.GetHandle(), false));
}

TEST_F(ActingOwnerTest, OwnKeysRoundTripAndDataBeforeTheMarkerIsRead) {
    ActingResource written;
    written.SetPriority(12);
    written.SetStartOffsetRange({0.25f, 0.5f});
    written.mValidIntensityRange = {0.5f, 1.5f};
    const StreamImage image = WriteImage(written);
    ActingResource read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.GetPriority(), 12);
    EXPECT_FLOAT_EQ(read.GetStartOffsetRange().max, 0.5f);
    EXPECT_FLOAT_EQ(read.mValidIntensityRange.max, 1.5f);

    // The older form: the set directly in the owner's block, without marker and flags.
    const Bytes& main = image.mMain;
    // The first int32 is the size of the owner's block and includes its own four bytes, so the
    // block ends at ownerSize. The three skipped fours are the size, the marker and the flags.
    // With a size of 60, setBytes would hold bytes 12 to 59.
    int32_t ownerSize = 0;
    std::memcpy(&ownerSize, main.data(), 4);
    const Bytes setBytes(main.begin() + 4 + 4 + 4, main.begin() + ownerSize);
    const Bytes rest(main.begin() + ownerSize, main.end());
    // The block is built anew so that its size fits the shorter content. The rest follows
    // unchanged, so the intensity range has to be read from the old form as well.
    const Bytes old = ByteWriter().Append(Block(setBytes)).Append(rest).Get();
    ActingResource legacy;
    ASSERT_EQ(ReadBytes(legacy, image.With(old)), eMetaOp_Succeed);
    EXPECT_EQ(legacy.GetPriority(), 12);
    EXPECT_FLOAT_EQ(legacy.mValidIntensityRange.min, 0.5f);
}

TEST_F(ActingOwnerTest, DefaultPropertiesDeclareTheTwelveTuningKeys) {
    ActingResource resource;
    resource.CreateDefaultProperties();
    EXPECT_EQ(resource.GetOverrideProps()->GetNumKeys(false), 12);
    // The own set now holds a priority of 0, so the getter no longer answers -9999, and this 0
    // would also hide a parent's priority.
    EXPECT_EQ(resource.GetPriority(), 0);
    EXPECT_EQ(resource.GetOverrideProps()->GetKeyValueType(Symbol("Resource Groups")),
              GetTypeDescription<ResourceGroups>());
}

}  // namespace acting_owner_test
