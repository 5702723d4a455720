/*
 * Drives animation mixers from add to result and compares what they produce with hand-worked
 * numbers. Entries pair a value with a PlaybackController, wait in an inactive list until
 * SortValues files them by contribution and priority, and are then blended layer by layer into a
 * ComputedValue. Changes to a controller or a nested mixer come back as eNeedsRefresh in the
 * mixer's flags, which the next sort clears. The remaining tests run operations through the meta
 * system for making mixers, interpolating and making computed values, and these call their
 * registration functions before the first operation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/AnimationTypeOperations.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/mixers/MetaInterpolate.h"
#include "animation/mixers/MixerTestSupport.h"
#include "animation/tracks/CompressedKeys.h"
#include "animation/values/ScriptEnum.h"
#include "animation/values/interface/SingleValue.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/LocationInfo.h"

namespace animation_mixer_test {

namespace {

using AnimationMixerTest = MixerFixture;

// A new HandleObjectInfo is allocated on every call and no object is passed for it, so the handle
// tests can tell handles apart without a real PropertySet behind them.
Handle<PropertySet> NamedHandle(const char* name) {
    return Handle<PropertySet>(new HandleObjectInfo(ResourceAddress(name), GetTypeDescription<PropertySet>(), nullptr, true));
}

}  // namespace

TEST_F(AnimationMixerTest, ActiveEntriesKeepPriorityOrderStably) {
    AnimationMixer<float> mixer;
    PlaybackController* first = Controller(5);
    PlaybackController* second = Controller(5);
    Add(mixer, first, 1.0f);
    // Sorting between the two adds fixes their order: first is already active when second arrives
    // with the same priority, so second files behind it. With a single sort after both adds they
    // would line up the other way round.
    mixer.SortValues();
    Add(mixer, second, 2.0f);
    EXPECT_NE(mixer.mFlags & eNeedsRefresh, 0);
    mixer.SortValues();
    EXPECT_EQ(Order(mixer.mActiveValues), (std::vector<PlaybackController*>{first, second}));
    EXPECT_EQ(mixer.mFlags & eNeedsRefresh, 0);

    // A third of priority 5 that becomes active later goes behind both; 7 goes first.
    PlaybackController* third = Controller(5, 0.0f);
    // The contribution is 0, so the sort leaves this entry in the inactive list while the two
    // older ones stay active.
    Add(mixer, third, 3.0f);
    mixer.SortValues();
    EXPECT_EQ(mixer.mInactiveValues.mCount, 1);
    third->SetContribution(1.0f);
    EXPECT_NE(mixer.mFlags & eNeedsRefresh, 0);  // crossed the activity threshold
    PlaybackController* top = Controller(7);
    Add(mixer, top, 4.0f);
    mixer.SortValues();
    EXPECT_EQ(Order(mixer.mActiveValues), (std::vector<PlaybackController*>{top, first, second, third}));

    // A priority change re-files the entry; stopping one leaves it inactive.
    second->SetPriority(9);
    // Changing the priority moves nothing by itself. It only marks the mixer, and the next sort
    // turns 7, 5, 5, 5 into 9, 7, 5, 5, with first still ahead of third.
    EXPECT_NE(mixer.mFlags & eNeedsRefresh, 0);
    mixer.SortValues();
    EXPECT_EQ(Order(mixer.mActiveValues), (std::vector<PlaybackController*>{second, top, first, third}));
    // third is active by now, so the lookup finds it with the second argument false and does not
    // find it with true.
    EXPECT_NE(mixer.FindValueInfo(third, false, false), nullptr);
    EXPECT_EQ(mixer.FindValueInfo(third, true, false), nullptr);
}

// Entries added before one sort become active newest first, so the oldest is the layer's
// last record and supplies the values that are picked, not blended.
TEST_F(AnimationMixerTest, EntriesAddedTogetherLineUpNewestFirst) {
    AnimationMixer<String> mixer;
    PlaybackController* older = Controller(5);
    PlaybackController* newer = Controller(5);
    Add(mixer, older, String("older"));
    Add(mixer, newer, String("newer"));
    // Strings cannot be averaged, so one entry has to supply the text. No SortValues call comes
    // first: Mix sorts the pending entries itself, and the order checked below is the one it left
    // behind.
    EXPECT_EQ(Mix(mixer).mValue, String("older"));
    EXPECT_EQ(Order(mixer.mActiveValues), (std::vector<PlaybackController*>{newer, older}));
}

TEST_F(AnimationMixerTest, ActivityThresholdsAndDisabledMixers) {
    AnimationMixer<float> inner;
    // The threshold is inclusive: a contribution of 0.00001 counts as active, while 0.0000099
    // further down does not.
    PlaybackController* edge = Controller(1, 0.00001f);
    Add(inner, edge, 1.0f);
    inner.SortValues();
    EXPECT_EQ(inner.mActiveValues.mCount, 1);
    EXPECT_EQ(inner.mFlags & eDisabled, 0);
    edge->SetContribution(0.0000099f);
    inner.SortValues();
    EXPECT_EQ(inner.mActiveValues.mCount, 0);
    // A mixer whose active list is empty after a sort flags itself eDisabled, and loses that flag
    // when it has something to play. A parent mixer relies on this to tell whether a nested mixer
    // is idle.
    EXPECT_NE(inner.mFlags & eDisabled, 0);

    // A stopped controller's entry stays inactive; a parent files the idle mixer inactive.
    auto* nested = new AnimationMixer<float>();
    // The mixer deletes a value only when it carries this flag, so a nested mixer made with new
    // needs it before being handed over.
    nested->mFlags |= eOwnedByHolder;
    PlaybackController* stopped = Controller(1);
    Add(*nested, stopped, 1.0f);
    stopped->Stop();
    AnimationMixer<float> outer;
    Ptr<AnimationValueInterfaceBase> handed(nested);
    outer.AddValue(Controller(1), handed, HandleBase(), kFullContributionScale);
    EXPECT_EQ(nested->mpParent, &outer);
    // Only the outer mixer is sorted here, yet the nested one ends up sorted too. It has to come
    // first, because the outer one files it by the disabled state which that sort produces. The
    // idleness then passes upwards and disables the outer mixer as well.
    outer.SortValues();
    EXPECT_EQ(nested->mInactiveValues.mCount, 1);
    EXPECT_EQ(outer.mInactiveValues.mCount, 1);
    EXPECT_NE(outer.mFlags & eDisabled, 0);
}

TEST_F(AnimationMixerTest, AdditivePriorityAndDirtyPropagation) {
    AnimationMixer<float> mixer;
    // The third argument is the additive mix. Being just below 1 is enough to make 3 the lowest
    // additive priority and to set eAdditive on the mixer. The plain mixer below shows that a
    // controller with the default mix does not count.
    Add(mixer, Controller(3, 1.0f, 0.999f), 1.0f);
    Add(mixer, Controller(8), 1.0f);
    mixer.SortValues();
    EXPECT_EQ(mixer.mLowestAdditivePriority, 3);
    EXPECT_NE(mixer.mFlags & eAdditive, 0);
    AnimationMixer<float> plain;
    Add(plain, Controller(3), 1.0f);
    plain.SortValues();
    EXPECT_EQ(plain.mLowestAdditivePriority, kNoAdditivePriority);
    EXPECT_EQ(plain.mFlags & eAdditive, 0);

    // Adding to a nested mixer dirties both; evaluating the outer one sorts the inner first.
    auto* inner = new AnimationMixer<float>();
    inner->mFlags |= eOwnedByHolder;
    AnimationMixer<float> outer;
    Ptr<AnimationValueInterfaceBase> handed(inner);
    outer.AddValue(Controller(1), handed, HandleBase(), kFullContributionScale);
    Add(*inner, Controller(2), 4.0f);
    // Brings both mixers up to date, so that the flags checked after the next Add can only come
    // from that Add.
    outer.SortValues();
    EXPECT_EQ(outer.mFlags & eNeedsRefresh, 0);
    Add(*inner, Controller(4), 6.0f);
    EXPECT_NE(inner->mFlags & eNeedsRefresh, 0);
    EXPECT_NE(outer.mFlags & eNeedsRefresh, 0);
    const ComputedValue<float> out = Mix(outer);
    EXPECT_EQ(inner->mFlags & eNeedsRefresh, 0);
    // Inside the nested mixer the new priority 4 entry has full weight and hides the priority 2
    // entry, so 6 comes out and not a blend with 4.
    EXPECT_FLOAT_EQ(out.mValue, 6.0f);
    EXPECT_FLOAT_EQ(out.mContribution, 1.0f);

    // Switching a nested node dirties its parent.
    inner->SetEnabled(false);
    // The nested mixer is disabled although its entries still contribute, so the outer sort must
    // drop it from the active list.
    EXPECT_NE(outer.mFlags & eNeedsRefresh, 0);
    outer.SortValues();
    EXPECT_EQ(outer.mActiveValues.mCount, 0);

    // Removing only inactive entries answers true and marks nothing.
    AnimationMixer<float> idle;
    PlaybackController* quiet = Controller(1, 0.0f);
    Add(idle, quiet, 1.0f);
    idle.SortValues();
    // The result tells whether an entry was found for the controller. An inactive entry had no
    // part in the output, so taking it out needs no new sort. The second call finds nothing and
    // answers false.
    EXPECT_TRUE(idle.RemoveValues(quiet));
    EXPECT_EQ(idle.mFlags & eNeedsRefresh, 0);
    EXPECT_FALSE(idle.RemoveValues(quiet));
    // Removing the entry must also unhook it from its controller, or the controller would go on
    // notifying an entry that no longer exists.
    EXPECT_EQ(quiet->GetListenerCount(), 0);
}

TEST_F(AnimationMixerTest, OwnedValuesGoWithTheMixer) {
    int destroyed = 0;
    // This value lives on the stack and does not get eOwnedByHolder, so the mixer must leave it
    // alone. The one made by Add is on the heap and belongs to the mixer, which is why the count
    // ends at 1 and not 2.
    ProbeValue<float> kept(1.0f);
    kept.mpDestroyed = &destroyed;
    auto* mixer = new AnimationMixer<float>();
    PlaybackController* controller = Controller(1);
    ProbeValue<float>* owned = Add(*mixer, controller, 2.0f);
    owned->mpDestroyed = &destroyed;
    Ptr<AnimationValueInterfaceBase> handed(&kept);
    mixer->AddValue(controller, handed, HandleBase(), kFullContributionScale);
    // Listeners are counted per entry, not per controller: two entries on the same controller
    // register twice, and deleting the mixer has to remove both.
    EXPECT_EQ(controller->GetListenerCount(), 2);
    delete mixer;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(controller->GetListenerCount(), 0);
    // Detaches the counter before kept is destroyed at the end of the scope, since that
    // destruction has nothing to do with the mixer.
    kept.mpDestroyed = nullptr;
}

TEST_F(AnimationMixerTest, AddValueRefusesNothing) {
    AnimationMixer<float> mixer;
    ConsoleCapture console;
    Ptr<AnimationValueInterfaceBase> nothing;
    mixer.AddValue(Controller(1), nothing, HandleBase(), kFullContributionScale);
    ProbeValue<float> value(1.0f);
    Ptr<AnimationValueInterfaceBase> handed(&value);
    mixer.AddValue(nullptr, handed, HandleBase(), kFullContributionScale);
    // A refused value stays with the caller: the Ptr still points to it, and no half-built entry
    // is left in the inactive list.
    EXPECT_EQ(handed.Get(), &value);
    EXPECT_EQ(mixer.mInactiveValues.mCount, 0);
    EXPECT_TRUE(console.Contains("needs a value and a controller"));
}

// Two layers of float constants: (priority, weight, value, flags) each, plus mixer flags.
TEST_F(AnimationMixerTest, FloatReferenceResults) {
    // One mixer entry: its controller's priority, weight and additive mix, and the constant value
    // with the flags it carries.
    struct Entry {
        int32_t mPriority;
        float mWeight;
        float mValue;
        int32_t mFlags;
        float mAdditiveMix;
    };
    // The float fields are the expected output: blended value, contribution, additive value and
    // additive mix, in that order.
    struct Case {
        const char* mpName;
        std::vector<Entry> mEntries;
        int32_t mMixerFlags;
        float mValue, mContribution, mAdditive, mAdditiveMix;
    };
    // Half over full gives 8 + (2 - 8) * 0.5 = 5. Sum mode and a single layer divide by the total
    // weight instead: (0.5 * 2 + 1 * 8) / 1.5 = 6. Sum mode then reports the contribution 0.5 + 1
    // = 1.5, while a single layer reports its largest, 1. An additive entry leaves the base at 8
    // and delivers its 3 separately, unless a higher layer with an additive mix of 0 blocks it. A
    // weight of 0.99999 gives 8 - 6 * 0.99999 = 2.00006.
    const Case cases[] = {
        {"full layer hides", {{10, 1, 2, 0, 1}, {5, 1, 8, 0, 1}}, 0, 2, 1, 0, 1},
        {"half over full", {{10, 0.5f, 2, 0, 1}, {5, 1, 8, 0, 1}}, 0, 5, 1, 0, 1},
        {"sum mode", {{10, 0.5f, 2, 0, 1}, {5, 1, 8, 0, 1}}, eMixerSumLayers, 6, 1.5f, 0, 1},
        {"one layer", {{5, 0.5f, 2, 0, 1}, {5, 1, 8, 0, 1}}, 0, 6, 1, 0, 1},
        {"additive on top", {{10, 1, 3, eAdditive, 1}, {5, 1, 8, 0, 1}}, 0, 8, 1, 3, 1},
        {"blocked additive", {{20, 1, 4, 0, 0}, {10, 1, 3, eAdditive, 1}, {5, 1, 8, 0, 1}}, 0, 4, 1, 0, 0},
        {"passed additive", {{20, 1, 4, 0, 1}, {10, 1, 3, eAdditive, 1}, {5, 1, 8, 0, 1}}, 0, 4, 1, 3, 1},
        {"0.99999 does not hide", {{10, 0.99999f, 2, 0, 1}, {5, 1, 8, 0, 1}}, 0, 2.00006f, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        AnimationMixer<float> mixer;
        // Assigned before the first Add, because adding sets eNeedsRefresh in the same field and a
        // later assignment would wipe it out.
        mixer.mFlags = c.mMixerFlags;
        // Sized in full up front: each entry keeps a pointer to its own counter, and a vector that
        // grew in the loop would move the counters away from under those pointers.
        std::vector<int> evaluations(c.mEntries.size(), 0);
        for (std::size_t i = 0; i < c.mEntries.size(); ++i) {
            const Entry& e = c.mEntries[i];
            Add(mixer, Controller(e.mPriority, e.mWeight, e.mAdditiveMix), e.mValue, e.mFlags, &evaluations[i]);
        }
        const ComputedValue<float> out = Mix(mixer);
        EXPECT_NEAR(out.mValue, c.mValue, 1e-4f);
        EXPECT_NEAR(out.mContribution, c.mContribution, 1e-6f);
        EXPECT_NEAR(out.mAdditiveValue, c.mAdditive, 1e-6f);
        EXPECT_NEAR(out.mAdditiveMix, c.mAdditiveMix, 1e-6f);
        // The cases list their highest priority first, so the last counter belongs to the lowest
        // layer.
        if (std::string(c.mpName) == "full layer hides" || std::string(c.mpName) == "blocked additive") {
            EXPECT_EQ(evaluations.back(), 0);  // hidden below a full layer: never evaluated
        }
    }
}

TEST_F(AnimationMixerTest, OtherTypesFollowTheirRules) {
    { // int: each weighted term truncated before the sum.
      AnimationMixer<int> mixer;
      Add(mixer, Controller(5, 0.5f), 3);
      Add(mixer, Controller(5, 0.5f), 4);
      // 3 * 0.5 = 1.5 becomes 1 and 4 * 0.5 stays 2. The weights add up to 1, so the result is
      // their sum, 3.
      EXPECT_EQ(Mix(mixer).mValue, 3); }
    { // Switched values replace at a factor of exactly 0.5, not at 0.49.
      for (const float weight : {0.5f, 0.49f}) {
          AnimationMixer<String> mixer;
          Add(mixer, Controller(10, weight), String("top"));
          Add(mixer, Controller(5), String("low"));
          EXPECT_EQ(Mix(mixer).mValue, String(weight == 0.5f ? "top" : "low"));
          AnimationMixer<bool> flags;
          Add(flags, Controller(10, weight), true);
          Add(flags, Controller(5), false);
          EXPECT_EQ(Mix(flags).mValue, weight == 0.5f);
      } }
    { // q and -q in one layer are the same rotation.
      const Quaternion q(Vector3(0, 1, 0), 0.7f);
      AnimationMixer<Quaternion> mixer;
      Add(mixer, Controller(5), q);
      mixer.SortValues();  // q first: the running sum starts on its side
      // Added up as they stand, the two would cancel to a zero quaternion that cannot be
      // normalized. The mixer has to flip the second onto the side of the running sum first, and
      // the sign checks below confirm which side that was.
      Add(mixer, Controller(5), Quaternion(-q.x, -q.y, -q.z, -q.w));
      const Quaternion out = Mix(mixer).mValue;
      EXPECT_NEAR(out.y, q.y, 1e-5f);
      EXPECT_NEAR(out.w, q.w, 1e-5f);
      EXPECT_NEAR(out.LengthSquared(), 1.0f, 1e-5f); }
    { // Additive rotations compose, p then q.
      const Quaternion p(Vector3(0, 1, 0), 0.3f), q(Vector3(1, 0, 0), 0.4f);
      const Quaternion pq = AccumulateAdditiveRotation(AccumulateAdditiveRotation(Quaternion::kIdentity, p, 1.0f), q, 1.0f);
      EXPECT_EQ(pq, p * q);
      // A weight of 0 must hand back the accumulated rotation exactly, not merely something close
      // to it.
      EXPECT_EQ(AccumulateAdditiveRotation(p, q, 0.0f), p); }
    { // Location layers blend as locations do (unattached: in the world), by the higher
      // layer's factor; a layer is its last record's location, unscaled.
      LocationInfo low, top;
      low.mInitialLocalTransform.mTrans = Vector3(8, 0, 0);
      top.mInitialLocalTransform.mTrans = Vector3(2, 0, 0);
      AnimationMixer<LocationInfo> layers;
      Add(layers, Controller(10, 0.5f), top);
      Add(layers, Controller(5), low);
      // The top layer has half weight: 8 + (2 - 8) * 0.5 = 5.
      EXPECT_FLOAT_EQ(Mix(layers).mValue.mInitialLocalTransform.mTrans.x, 5.0f);
      AnimationMixer<LocationInfo> layer;
      Add(layer, Controller(5), low);
      Add(layer, Controller(5), top);
      const ComputedValue<LocationInfo> one = Mix(layer);
      // There is no sort between the two adds, so the older entry, low, ends up last in the layer
      // and its 8 is taken whole. An average would have given 5.
      EXPECT_FLOAT_EQ(one.mValue.mInitialLocalTransform.mTrans.x, 8.0f);
      EXPECT_FLOAT_EQ(one.mValue.mInitialLocalTransform.mRot.w, 1.0f); }
    { // A vector layer averages per component.
      AnimationMixer<Vector3> mixer;
      Add(mixer, Controller(5), Vector3(2, 0, 0));
      Add(mixer, Controller(5), Vector3(0, 4, 0));
      // Both entries have full weight, so each component is halved: (2 + 0) / 2 = 1 and (0 + 4) /
      // 2 = 2.
      const Vector3 out = Mix(mixer).mValue;
      EXPECT_FLOAT_EQ(out.x, 1.0f);
      EXPECT_FLOAT_EQ(out.y, 2.0f); }
}

TEST_F(AnimationMixerTest, ScriptEnumsSwitchAsTheirLayersSay) {
    struct Entry {
        int32_t mPriority;
        float mContribution;
        const char* mpText;
        float mFixed;  // > 0: the value reports this contribution itself
    };
    struct Case {
        const char* mpName;
        std::vector<Entry> mEntries;  // in the active list's order (each sorted in as added)
        bool mbSumLayers;
        const char* mpExpected;
        float mContribution;
    };
    // Enum texts are chosen, not blended. Within a layer the last entry that is not dropped
    // decides, however light it is: 2e-5 still beats a full entry before it. Across layers the
    // higher one needs at least half of the stronger contribution, so 0.5 against 1.0 takes over
    // and 0.4999 does not. In sum mode two halves add up to a contribution of 1, and the tie goes
    // to the higher priority.
    const Case cases[] = {
        {"equal priority: the later decides", {{5, 1.0f, "first", 0}, {5, 1.0f, "second", 0}}, false, "second", 1.0f},
        {"half the strongest layer takes over", {{10, 0.5f, "top", 0}, {5, 1.0f, "low", 0}}, false, "top", 1.0f},
        {"slightly less does not", {{10, 0.4999f, "top", 0}, {5, 1.0f, "low", 0}}, false, "low", 1.0f},
        {"average mode: the higher of two halves", {{10, 0.5f, "top", 0}, {5, 0.5f, "low", 0}}, true, "top", 1.0f},
        {"an entry at exactly 1e-5 is dropped", {{5, 1.0f, "kept", 0}, {5, 1.0f, "dropped", 1e-5f}}, false, "kept", 1.0f},
        {"just above 1e-5 it is kept", {{5, 1.0f, "kept", 0}, {5, 1.0f, "light", 2e-5f}}, false, "light", 1.0f},
        {"nothing contributes: the output stays", {{5, 1.0f, "dropped", 1e-5f}}, false, "untouched", 0.0f},
    };
    for (const Case& c : cases) {
        AnimationMixer<ScriptEnum> mixer;
        if (c.mbSumLayers)
            mixer.mFlags |= eMixerSumLayers;
        for (const Entry& e : c.mEntries) {
            ProbeValue<ScriptEnum>* probe = Add(mixer, Controller(e.mPriority, e.mContribution), ScriptEnum{String(e.mpText)});
            // An mFixed of 0 leaves the contribution to the controller. The 1e-5 and 2e-5 cases
            // need a fixed one, so that their entry becomes active through a full controller and
            // is judged only when it is evaluated.
            probe->mbFixedContribution = e.mFixed > 0.0f;
            probe->mFixedContribution = e.mFixed;
            // Sorting after every add keeps entries of equal priority in the order the case lists
            // them. One sort at the end would reverse them and change which one decides.
            mixer.SortValues();
        }
        ComputedValue<ScriptEnum> out;
        // A recognisable text is put in beforehand, so the last case can show that a mix without
        // contributions leaves the output value alone. ComputeValue is called directly because the
        // output has to be prepared first.
        out.mValue.mCurValue = String("untouched");
        float weight = 1.0f;
        mixer.ComputeValue(&out, nullptr, 0.0f, &weight);
        EXPECT_EQ(out.mValue.mCurValue, String(c.mpExpected)) << c.mpName;
        EXPECT_FLOAT_EQ(out.mContribution, c.mContribution) << c.mpName;
        EXPECT_TRUE(out.mAdditiveValue.mCurValue.empty()) << c.mpName;
    }
    // The computed value applies its text at weight * contribution 0.5, not below; String alike.
    struct Apply {
        float mWeight;
        float mContribution;
        bool mbApplies;
    };
    // The product decides: 1 * 0.5 and 0.5 * 1 reach 0.5 and apply, while 0.5 * 0.999 = 0.4995 and
    // 0.4999 fall short and keep the old text.
    for (const Apply& a : {Apply{1.0f, 0.5f, true}, Apply{0.5f, 1.0f, true}, Apply{0.5f, 0.999f, false},
                           Apply{1.0f, 0.4999f, false}}) {
        ComputedValueDerived<ScriptEnum> computed;
        computed.mValue.mCurValue = String("new");
        computed.mContribution = a.mContribution;
        ScriptEnum target{String("old")};
        computed.ApplyTo(&target, a.mWeight);
        EXPECT_EQ(target.mCurValue, String(a.mbApplies ? "new" : "old")) << a.mWeight << " x " << a.mContribution;
        ComputedValueDerived<String> text;
        text.mValue = String("new");
        text.mContribution = a.mContribution;
        String textTarget("old");
        text.ApplyTo(&textTarget, a.mWeight);
        EXPECT_EQ(textTarget, String(a.mbApplies ? "new" : "old")) << a.mWeight << " x " << a.mContribution;
    }
}

TEST_F(AnimationMixerTest, PausedControllersAndIncomingWeight) {
    AnimationMixer<float> mixer;
    mixer.mFlags = eSkipPausedControllers;
    PlaybackController* parent = Controller(1);
    PlaybackController* child = Controller(5);
    child->SetParent(Ptr<PlaybackController>(parent));
    Add(mixer, child, 3.0f);
    // Only the parent is paused, yet the child's entry must be skipped: the mixer has to take the
    // controllers above an entry into account as well.
    parent->mFlags.Set(ePlaybackPaused);
    ComputedValue<float> out;
    out.mValue = 42.0f;
    out.mAdditiveMix = 0.25f;
    float weight = 1.0f;
    mixer.ComputeValue(&out, nullptr, 0.0f, &weight);
    // With its one entry skipped, the mixer reports a contribution of 0 and leaves the value at
    // 42. It does reset the additive mix from 0.25 to 1, so a stale mix from the caller does not
    // survive.
    EXPECT_EQ(out.mContribution, 0.0f);
    EXPECT_EQ(out.mValue, 42.0f);
    EXPECT_EQ(out.mAdditiveMix, 1.0f);
    parent->mFlags.Clear(ePlaybackPaused);
    // Once the parent runs again the entry counts, and the weight handed in by the caller scales
    // the contribution that comes out.
    EXPECT_FLOAT_EQ(Mix(mixer, 0.5f).mContribution, child->GetEffectiveContribution() * 0.5f);
}

TEST_F(AnimationMixerTest, FadesThroughTheController) {
    AnimationMixer<float> mixer;
    PlaybackController* low = Controller(1);
    Add(mixer, low, 10.0f);
    PlaybackController* fading = Controller(5);
    Add(mixer, fading, 20.0f);
    fading->PlayWithFadeIn(1.0f, 0);
    // This short step gets the fade going, but the controller still contributes nothing, so the
    // lower priority shows through in full.
    PlaybackController::UpdateAll(0.01f, 0.01f);
    EXPECT_FLOAT_EQ(Mix(mixer).mValue, 10.0f);  // faded out: the entry is inactive
    PlaybackController::UpdateAll(0.5f, 0.5f);
    const float share = fading->GetEffectiveContribution();
    // These two checks make sure the fade is really caught midway. At either end the blend below
    // would prove nothing about partial weights.
    ASSERT_GT(share, 0.0f);
    ASSERT_LT(share, 1.0f);
    // The fading layer covers the lower one by its share: 10 + (20 - 10) * share, so a share of
    // 0.5 would give 15.
    EXPECT_NEAR(Mix(mixer).mValue, 10.0f + 10.0f * share, 1e-4f);
    PlaybackController::UpdateAll(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(Mix(mixer).mValue, 20.0f);
    // The step that follows is longer than the whole fade, so afterwards the entry no longer
    // covers the lower one and 10 returns.
    fading->StopWithFadeOut(1.0f, 0);
    PlaybackController::UpdateAll(2.0f, 2.0f);
    EXPECT_FLOAT_EQ(Mix(mixer).mValue, 10.0f);
}

TEST_F(AnimationMixerTest, FollowersAreEvaluatedAtTheTimeTheirParentHandsDown) {
    // A track whose value is its time, under a controller that follows its parent's time. The
    // per-frame step moves the follower's own time past its parent's; its values take the
    // parent's.
    const float values[] = {0.0f, 10.0f};
    const float times[] = {0.0f, 10.0f};
    const int modes[] = {eTangentKnot, eTangentKnot};
    PlaybackController* parent = Controller(1);
    PlaybackController* follower = Controller(5);
    follower->SetParent(Ptr<PlaybackController>(parent));
    follower->FollowParentTime();
    PlaybackController::UpdateAll(0.25f, 0.25f);  // started controllers advance from the next step on
    // The check runs with one layer and with two, so that both ways through the mixer hand down
    // the same time. The extra entry has a lower priority than the follower, whose full weight
    // hides it, so the expected value is the same in both passes.
    for (const bool oneLayer : {true, false}) {
        SCOPED_TRACE(oneLayer ? "one layer" : "layers");
        AnimationMixer<float> mixer;
        auto* track = new CompressedKeys<float>();
        ASSERT_TRUE(track->SetKeys(2, values, times, modes));
        track->mFlags = eOwnedByHolder;
        Ptr<AnimationValueInterfaceBase> handed(track);
        mixer.AddValue(follower, handed, HandleBase(), kFullContributionScale);
        if (!oneLayer)
            Add(mixer, Controller(0, 0.5f), 100.0f);
        PlaybackController::UpdateAll(0.5f, 0.5f);
        // Makes sure time has moved, since a time of 0 would also match a track that was never
        // given the right one.
        ASSERT_GT(parent->GetTime(), 0.0f);
        EXPECT_FLOAT_EQ(Mix(mixer).mValue, parent->GetTime());
    }
}

TEST_F(AnimationMixerTest, ManyEntriesUseScratchRecords) {
    AnimationMixer<float> mixer;
    for (int i = 0; i < 40; ++i)
        Add(mixer, Controller(5), static_cast<float>(i));
    // All forty entries share one layer and equal weight, so the result is the mean of 0 to 39:
    // 780 / 40 = 19.5.
    EXPECT_NEAR(Mix(mixer).mValue, 19.5f, 1e-4f);
}

TEST_F(AnimationMixerTest, HandleMixersPickPerLayer) {
    const Handle<PropertySet> a = NamedHandle("a.prop"), b = NamedHandle("b.prop"), c = NamedHandle("c.prop");
    // Remembered so the last check can show that mixing gave back every reference it took. The
    // blocks in between end the lifetime of their mixers and results before the count is read
    // again.
    const int32_t before = a.GetHandleObjectInfo()->GetRefCount();
    { // One layer, 0.9 then 0.3: the later entry's handle at the larger contribution.
      AnimationMixer<Handle<PropertySet>> mixer;
      Add(mixer, Controller(5, 0.9f), a);
      mixer.SortValues();
      Add(mixer, Controller(5, 0.3f), b);
      const ComputedValue<Handle<PropertySet>> out = Mix(mixer);
      EXPECT_EQ(out.mValue, b);
      EXPECT_FLOAT_EQ(out.mContribution, 0.9f); }
    // Unlike strings, handles need no half share: c wins at only 0.2 because its layer is higher.
    // The contribution is the larger one, 0.9, or with eMixerSumLayers the sum 0.2 + 0.9 = 1.1.
    for (const int32_t flags : {0, static_cast<int32_t>(eMixerSumLayers)}) {
        AnimationMixer<Handle<PropertySet>> mixer;
        mixer.mFlags = flags;
        Add(mixer, Controller(10, 0.2f), c);
        Add(mixer, Controller(5, 0.9f), a);
        const ComputedValue<Handle<PropertySet>> out = Mix(mixer);
        EXPECT_EQ(out.mValue, c);
        EXPECT_FLOAT_EQ(out.mContribution, flags != 0 ? 1.1f : 0.9f);
        EXPECT_EQ(out.mAdditiveValue.GetHandleObjectInfo(), nullptr);
    }
    { // A contribution of exactly 0.00001 is dropped.
      AnimationMixer<Handle<PropertySet>> mixer;
      ProbeValue<Handle<PropertySet>>* probe = Add(mixer, Controller(5), a);
      probe->mbFixedContribution = true;
      probe->mFixedContribution = 0.00001f;
      ComputedValue<Handle<PropertySet>> out;
      // The handle put in beforehand must survive, since a mix whose only entry is dropped writes
      // no value.
      out.mValue = c;
      float weight = 1.0f;
      mixer.ComputeValue(&out, nullptr, 0.0f, &weight);
      EXPECT_EQ(out.mContribution, 0.0f);
      EXPECT_EQ(out.mValue, c); }
    EXPECT_EQ(a.GetHandleObjectInfo()->GetRefCount(), before);
}

TEST_F(AnimationMixerTest, MixersAreMadeThroughTheValueType) {
    Animation_RegisterTypeOperations();
    MakeAnimatedValueData request;
    // The return value tells whether the type has the operation, and mpResult carries the object.
    // The caller owns that object and deletes it.
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_MakeAnimatedValue, nullptr, GetTypeDescription<float>(), nullptr, &request), 1);
    ASSERT_NE(request.mpResult, nullptr);
    EXPECT_EQ(request.mpResult->GetValueDescription(), GetTypeDescription<float>());
    EXPECT_EQ(request.mpResult->mFlags, 0);
    EXPECT_NE(request.mpResult->QueryMixer(), nullptr);
    delete request.mpResult;
    // With 2 in the first field the operation still counts as handled but makes nothing, so
    // callers must check mpResult and not only the return value. For int64_t below, the operation
    // is not there at all and the answer is 0.
    MakeAnimatedValueData other{2, nullptr};
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_MakeAnimatedValue, nullptr, GetTypeDescription<float>(), nullptr, &other), 1);
    EXPECT_EQ(other.mpResult, nullptr);
    MakeAnimatedValueData handle;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_MakeAnimatedValue, nullptr, GetTypeDescription<Handle<PropertySet>>(), nullptr, &handle), 1);
    ASSERT_NE(handle.mpResult, nullptr);
    EXPECT_EQ(handle.mpResult->GetValueDescription(), GetTypeDescription<Handle<PropertySet>>());
    delete handle.mpResult;
    MakeAnimatedValueData none;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_MakeAnimatedValue, nullptr, GetTypeDescription<int64_t>(), nullptr, &none), 0);
    EXPECT_EQ(none.mpResult, nullptr);

    // The description: one base-class member; the same for two mixers of one type.
    AnimationMixer<Vector3> first, second;
    MetaClassDescription* desc = first.GetDescription();
    EXPECT_EQ(desc, second.GetDescription());
    EXPECT_NE(desc, AnimationMixer<float>().GetDescription());
    ASSERT_NE(desc->mpFirstMember, nullptr);
    EXPECT_STREQ(desc->mpFirstMember->mpName, "Baseclass_AnimationValueInterfaceBase");
    EXPECT_EQ(desc->mpFirstMember->mOffset, 0);
    EXPECT_EQ(desc->mpFirstMember->mFlags, kMetaMember_BaseClass);
    EXPECT_EQ(desc->mpFirstMember->mpNextMember, nullptr);
    // Registration may set its own bit, so that one is masked out. No other flag may be present.
    EXPECT_EQ(desc->mFlags & ~uint32_t(kMetaClass_Registered), 0u);
    EXPECT_EQ(desc->mpFirstOperation, nullptr);
    // Stored, a mixer is its name and flags in the block of its value part; no entries.
    first.mName = Symbol("Mood");
    first.mFlags = 0x10000;
    Ptr<AnimationValueInterfaceBase> entry(new ProbeValue<Vector3>(Vector3(1, 2, 3)));
    entry->mFlags |= eOwnedByHolder;
    first.AddValue(Controller(1), entry, HandleBase(), kFullContributionScale);
    // The block starts with its size, which includes the size field itself: 4 + 8 + 4 = 16. Then
    // come the name's 64-bit CRC and the flags. eNeedsRefresh is among the flags because AddValue
    // set it and no sort followed; the added entry itself leaves no bytes.
    const layouttest::Bytes stored =
        layouttest::ByteWriter().I32(4 + 8 + 4).U64(Symbol("Mood").GetCRC()).I32(0x10000 | eNeedsRefresh).Get();
    EXPECT_EQ(layouttest::WriteImage(first).mMain, stored);
}

TEST(MetaInterpolate, MovesValuesTowardsTheirTarget) {
    Meta_RegisterAllTypes();
    Meta_RegisterInterpolate();
    // value is a copy that the operation changes in place, and its deduced type selects the type
    // description, so the literals in the calls below decide which type is tested.
    auto run = [](auto value, auto target, float factor) {
        MetaInterpolateData data{factor, &target};
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_Lerp, &value, GetTypeDescription<decltype(value)>(), nullptr, &data), 1);
        return value;
    };
    // For integers the step is truncated towards zero and then added, which makes the result
    // depend on the direction: 0 + 1.5 gives 0 + 1 = 1, while 3 - 1.5 gives 3 - 1 = 2.
    EXPECT_EQ(run(0, 3, 0.5f), 1);
    EXPECT_EQ(run(3, 0, 0.5f), 2);
    EXPECT_EQ(run(INT32_MIN, INT32_MAX, 1.0f), INT32_MAX);  // far apart: no wrap
    // The target is below the start, so the step of -3 must not be worked out as an unsigned
    // difference, which would wrap around.
    EXPECT_EQ(run(10u, 4u, 0.5f), 7u);
    EXPECT_FLOAT_EQ(run(1.0f, 3.0f, 0.25f), 1.5f);
    EXPECT_EQ(run(String("a"), String("b"), 0.5f), String("b"));
    EXPECT_EQ(run(String("a"), String("b"), 0.49999f), String("a"));
    // A NaN factor switches to the target, as if the old value were kept only when the factor
    // compares as less than 0.5.
    EXPECT_EQ(run(false, true, std::numeric_limits<float>::quiet_NaN()), true);
    EXPECT_EQ(run(Vector3(0, 0, 0), Vector3(2, 4, 6), 0.5f), Vector3(1, 2, 3));
}

TEST(BlendedComputedValue, MadeThroughTheTypeAndBlendedIntoTargets) {
    Meta_RegisterAllTypes();
    Meta_RegisterComputedValueCreation();
    // The storage is only an offer: the operation builds in it when the stated size suffices and
    // allocates otherwise. That decides how the caller must dispose of the result.
    auto make = [](MetaClassDescription* type, void* storage, int32_t size, const void* initial = nullptr) {
        MetaComputedValueData data;
        data.mpStorage = storage;
        data.mStorageSize = size;
        data.mpInitialValue = initial;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_MakeComputedValue, nullptr, type, nullptr, &data), 1);
        return static_cast<ComputedValueBase*>(data.mpResult);
    };
    alignas(16) unsigned char buffer[sizeof(BlendedComputedValue<Transform>)];
    { // Exactly large enough: built in place; one byte less or a negative size: a pool block.
      ComputedValueBase* inPlace = make(GetTypeDescription<float>(), buffer, sizeof(BlendedComputedValue<float>));
      EXPECT_EQ(static_cast<void*>(inPlace), static_cast<void*>(buffer));
      // An object built in the local buffer gets only its destructor called. Using delete here
      // would try to free stack memory; the pooled ones below do need delete.
      inPlace->~ComputedValueBase();
      // The size passed in decides, not the real size of the buffer. A negative size must not turn
      // into a huge unsigned one, which would look like plenty of room.
      for (const int32_t size : {static_cast<int32_t>(sizeof(BlendedComputedValue<float>)) - 1, -16}) {
          ComputedValueBase* pooled = make(GetTypeDescription<float>(), buffer, size);
          ASSERT_NE(pooled, nullptr);
          EXPECT_NE(static_cast<void*>(pooled), static_cast<void*>(buffer));
          delete pooled;
      }
      // A handle's computed value likewise takes a negative size for no buffer.
      ComputedValueBase* handle = make(GetTypeDescription<Handle<PropertySet>>(), buffer, -1);
      ASSERT_NE(handle, nullptr);
      EXPECT_NE(static_cast<void*>(handle), static_cast<void*>(buffer));
      delete handle; }
    { // An initial value without a contribution does not apply; 0.3 replaces in full.
      const float initial = 7.0f;
      auto* value = static_cast<BlendedComputedValue<float>*>(make(GetTypeDescription<float>(), nullptr, 0, &initial));
      EXPECT_EQ(value->mValue, 7.0f);
      // An initial value fills mValue but leaves the contribution at 0, so it does not take effect
      // until something contributes.
      EXPECT_EQ(value->GetWeightFactor(), 0.0f);
      value->mContribution = 0.3f;
      EXPECT_EQ(value->GetWeightFactor(), 1.0f);
      float target = 1.0f;
      value->ApplyTo(&target, 0.5f);
      // The weight factor of 1 does not enter here. ApplyTo uses weight times contribution, 0.5 *
      // 0.3 = 0.15, of the way from 1 to 7, which gives 1.9.
      EXPECT_FLOAT_EQ(target, 1.0f + 6.0f * 0.15f);
      delete value; }
    { // Transform: translation and rotation by their own contributions.
      auto* value = static_cast<BlendedComputedValue<Transform>*>(make(GetTypeDescription<Transform>(), nullptr, 0));
      value->mValue = Transform(Quaternion(Vector3(0, 1, 0), 1.0f), Vector3(10, 0, 0));
      value->mContribution = 0.3f;
      value->mRotationContribution = 0.5f;
      // The factor is the larger of the two contributions, 0.3 for translation and 0.5 for
      // rotation.
      EXPECT_FLOAT_EQ(value->GetWeightFactor(), 0.5f);
      Transform target;
      value->ApplyTo(&target, 0.5f);
      // Translation moves by 0.5 * 0.3 = 0.15 of 10, which is 1.5. Rotation uses its own
      // contribution: 0.5 * 0.5 = 0.25 of a turn by 1.0, hence the comparison with an angle of
      // 0.25.
      EXPECT_FLOAT_EQ(target.mTrans.x, 1.5f);
      EXPECT_NEAR(target.mRot.y, Quaternion(Vector3(0, 1, 0), 0.25f).y, 1e-5f);
      delete value; }
    { // Switched and integer values.
      BlendedComputedValue<bool> flag;
      flag.mValue = true;
      bool target = false;
      flag.mContribution = 0.49f;
      flag.ApplyTo(&target, 1.0f);
      EXPECT_FALSE(target);
      flag.mContribution = 0.5f;
      flag.ApplyTo(&target, 1.0f);
      EXPECT_TRUE(target);
      BlendedComputedValue<int> number;
      number.mContribution = 0.5f;
      number.mValue = 3;
      // Both directions are tried because the step is truncated, not the result: from 0 towards 3
      // gives 1, and from 3 towards 0 gives 2.
      int down = 0, up = 3;
      number.ApplyTo(&down, 1.0f);
      number.mValue = 0;
      number.ApplyTo(&up, 1.0f);
      EXPECT_EQ(down, 1);
      EXPECT_EQ(up, 2); }
}

TEST_F(AnimationMixerTest, PerBoneScalesRemapOncePerSkeleton) {
    AnimationMixer<float> mixer;
    const float scale[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    Ptr<AnimationValueInterfaceBase> handed(new ProbeValue<float>(1.0f));
    handed->mFlags = eOwnedByHolder;
    mixer.AddValue(Controller(1), handed, HandleBase(), scale);
    // A new entry waits in the inactive list until the first sort, so it can be reached there
    // without sorting.
    AnimationMixerValueInfo& entry = *mixer.mInactiveValues.mpHead;

    // Each element names the slot in the entry's scale table that a bone takes its weight from,
    // and -1 means the bone has none. So 4, 0, -1 picks 0.5, 0.1 and 0. A fourth value is read as
    // well: the remapped table is padded with 0 beyond the three bones.
    const int32_t bones[3] = {4, 0, -1};
    const float* remapped = entry.GetRemappedScale(bones, 3, 7);
    ASSERT_NE(remapped, nullptr);
    EXPECT_EQ(std::vector<float>(remapped, remapped + 4), (std::vector<float>{0.5f, 0.1f, 0.0f, 0.0f}));
    EXPECT_EQ(entry.mRemappedScaleSerial, 7);
    // The serial passed as the last argument is the cache key. The same serial returns the same
    // table, while serial 8 below forces a rebuild, in which slots 2 and 3 give 0.3 and 0.4.
    EXPECT_EQ(entry.GetRemappedScale(bones, 3, 7), remapped);  // cached for the same skeleton
    const int32_t other[2] = {2, 3};
    const float* rebuilt = entry.GetRemappedScale(other, 2, 8);
    EXPECT_EQ(std::vector<float>(rebuilt, rebuilt + 2), (std::vector<float>{0.3f, 0.4f}));
    // The returned address is the caller's own array, so the entry refers to the scale table and
    // does not copy it. The table has to stay valid for as long as the entry is used.
    EXPECT_EQ(entry.GetRemappedScale(nullptr, 0, 9), scale);  // no index list: as given

    // The full table is never remapped.
    AnimationMixer<float> full;
    Add(full, Controller(1), 1.0f);
    // The shared full table is recognised by its address and handed back even with an index list,
    // so no remapped table is created for the entry.
    EXPECT_EQ(full.mInactiveValues.mpHead->GetRemappedScale(bones, 3, 7), kFullContributionScale);
    EXPECT_EQ(full.mInactiveValues.mpHead->mpRemappedScale, nullptr);
}

}  // namespace animation_mixer_test
