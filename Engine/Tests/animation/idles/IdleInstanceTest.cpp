/*
 * Plays idles in numbered slots and checks which controller is current, starting or fading out,
 * and where priorities, times and styles come from. A play either makes its controller current at
 * once or keeps it in the starting list until PlaybackController::UpdateAll has run its fade,
 * after which it replaces and stops the one before. Values left open by a request are looked up in
 * the instance's own settings, then in the slot's defaults in the game preferences, then in
 * constants. Preferences, controllers, the idle manager and the handle cache are shared across the
 * process, so tests must put back or shut down what they change. The stored form and checksum of
 * the slot defaults and the project's default file are covered as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/chores/Chore.h"
#include "animation/idles/IdleManager.h"
#include "animation/idles/IdleSlotDefaults.h"
#include "core/callbacks/FunctionBase.h"
#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/LayoutTestSupport.h"
#include "resource/handles/HandleObjectCache.h"
#include "scene/SceneTestGame.h"

namespace idle_instance_test {

// Two looping idle chores "calm" and "fidget" in the handle cache; fades run on
// PlaybackController::UpdateAll steps.
class IdleTest : public SceneTestGame {
protected:
    // The base fixture comes first here and last in TearDown, so the chores are added and the
    // idles ended while the test game exists.
    void SetUp() override {
        SceneTestGame::SetUp();
        mCalm = AddChore("calm.chore");
        mFidget = AddChore("fidget.chore");
    }
    // The manager and the controllers are reached through static calls and would outlive the test
    // object. Groups go first, then whatever still plays, then the game beneath them.
    void TearDown() override {
        IdleManager::Shutdown();
        PlaybackController::StopAll();
        SceneTestGame::TearDown();
    }
    // Registers a new chore in the cache under its name and wraps the result in a handle, so Play
    // gets it like any other resource.
    static Handle<Chore> AddChore(const char* name) {
        auto* chore = new Chore();
        chore->mName = name;
        // Longer than the 1.2 s one RunFades covers, so a fade ends well before the chore would.
        chore->mLength = 4.0f;
        return Handle<Chore>(
            HandleObjectCache::Get()->AddGeneratedObject(chore, GetTypeDescription<Chore>(), Symbol(name), false));
    }
    // Four passes of 0.3 s: every fade of these tests (0.5 s at most) ends.
    static void RunFades() {
        // A 0.5 s fade is over after the second pass (0.6 s); the other two are margin. A test
        // with a fade longer than 1.2 s would need more passes.
        for (int i = 0; i < 4; ++i)
            PlaybackController::UpdateAll(0.3f, 0.3f);
    }

    Handle<Chore> mCalm;
    Handle<Chore> mFidget;
};

// Style and time are decided separately: an immediate style ignores its 1 s fade, and a zero time
// ignores its eased style. Anything else has to pass through the starting list.
TEST_F(IdleTest, StylesAndTimesDecideBetweenImmediateStartsAndCrossFades) {
    struct Case {
        const char* mpName;
        int32_t mStyle;
        float mFadeTime;
        bool mbImmediate;
    } cases[] = {
        {"immediate style", IdleInstance::eStyleImmediate, 1.0f, true},
        {"a zero time starts at once whatever the style", IdleInstance::eStyleEased, 0.0f, true},
        {"linear fade", IdleInstance::eStyleLinear, 0.5f, false},
        {"the default style and time fade in", IdleInstance::eStyleDefault, -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        // A new instance for each case, since playing raises the priority that the next play will
        // use.
        IdleInstance idle(1);
        idle.Play(mCalm, c.mStyle, c.mFadeTime);
        EXPECT_TRUE(idle.IsPlaying());
        // The controller is in exactly one place: current when started at once, otherwise the
        // single entry of the starting list.
        EXPECT_EQ(static_cast<bool>(idle.mpCurrent), c.mbImmediate);
        EXPECT_EQ(idle.mStarting.GetSize(), c.mbImmediate ? 0 : 1);
        if (!c.mbImmediate) {
            EXPECT_TRUE(idle.mStarting[0]->mFlags.Test(ePlaybackLooping));
            RunFades();
            // ASSERT, because the priority is read through this pointer below.
            ASSERT_TRUE(idle.mpCurrent) << "the fade-in ended: current";
            EXPECT_EQ(idle.mStarting.GetSize(), 0);
        }
        // The first play takes the base priority and leaves the next one a step higher, so a later
        // idle mixes above it. The constant applies only while the preferences hold no priority
        // for slot 1.
        EXPECT_EQ(idle.mpCurrent->GetPriority(), IdleInstance::kDefaultPriority);
        EXPECT_EQ(idle.mNextPriority, IdleInstance::kDefaultPriority + 1);
    }
}

// A finish callback that notes whether its controller was still active when it ran.
class NoteActiveOnFinish final : public FunctionBase {
public:
    // The int stays the caller's and has to live until the callback has run.
    explicit NoteActiveOnFinish(int* active) : mpActive(active) {}
    // Equal only to itself: two notes are different callbacks even when they write to the same
    // int.
    bool Equals(const FunctionBase& other) const override { return &other == this; }
    // The argument is the address of a controller pointer, not the controller, hence the extra
    // level in the cast.
    void Call(void* argument, MetaClassDescription*) override {
        *mpActive = (*static_cast<PlaybackController**>(argument))->IsActive() ? 1 : 0;
    }

private:
    // Set to 1 for a controller still active during the call and to 0 for a halted one; left
    // untouched if the callback does not run.
    int* mpActive;
};

// Follows one replacement from start to end, then two plays whose fades overlap.
TEST_F(IdleTest, ANewIdleFadesInAboveTheCurrentOneWhichEndsWhenTheFadeEnds) {
    IdleInstance idle(2);
    idle.Play(mCalm, IdleInstance::eStyleImmediate, 0.0f);
    // Kept in a Ptr of the test's own, so the controller can still be asked about after the
    // instance has let go of it.
    const Ptr<PlaybackController> calm = idle.mpCurrent;
    // Starts at -1 so that a callback that never ran is not mistaken for one that found its
    // controller inactive (0).
    int activeOnFinish = -1;
    calm->mFinishCallbacks.AddCallback(new NoteActiveOnFinish(&activeOnFinish));
    idle.Play(mFidget, IdleInstance::eStyleEased, 0.5f);
    ASSERT_EQ(idle.mStarting.GetSize(), 1);
    // Taken before the fades run, because the entry leaves the list when its fade ends.
    const Ptr<PlaybackController> fidget = idle.mStarting[0];
    EXPECT_GT(fidget->GetPriority(), calm->GetPriority()) << "the new idle mixes over the current one";
    // The old idle has to keep playing under the new one, or the fade would have nothing to blend
    // from.
    EXPECT_FALSE(calm->IsStopped());
    RunFades();
    // The same controller moves from starting to current; no second one is made for it.
    EXPECT_EQ(idle.mpCurrent.Get(), fidget.Get());
    EXPECT_TRUE(calm->IsStopped()) << "the old current is finished";
    EXPECT_EQ(activeOnFinish, 0) << "halted before its finish callbacks run";

    // Two quick plays: only the second becomes current, and it ends the first.
    idle.Play(mCalm, IdleInstance::eStyleLinear, 0.5f);
    // Same chore, same fade time, started with no update in between: both fades end in the same
    // pass, and only the order of the plays can decide which one stays. The checks compare
    // controllers, since the chore would not tell them apart.
    idle.Play(mCalm, IdleInstance::eStyleLinear, 0.5f);
    ASSERT_EQ(idle.mStarting.GetSize(), 2);
    const Ptr<PlaybackController> first = idle.mStarting[0];
    const Ptr<PlaybackController> second = idle.mStarting[1];
    RunFades();
    EXPECT_EQ(idle.mpCurrent.Get(), second.Get());
    EXPECT_TRUE(first->IsStopped());
    // The idle that was current before both plays must be ended too, not just the one overtaken.
    EXPECT_TRUE(fidget->IsStopped());
}

TEST_F(IdleTest, StoppingFadesOutOrEndsAtOnce) {
    IdleInstance fading(1);
    fading.Play(mCalm, IdleInstance::eStyleImmediate, 0.0f);
    // Style default and time -1 ask for the configured out transition. The controller leaves
    // mpCurrent straight away and sits in the fading list until the fade is over.
    fading.Stop(IdleInstance::eStyleDefault, -1.0f);
    EXPECT_FALSE(fading.mpCurrent);
    EXPECT_EQ(fading.mFadingOut.GetSize(), 1) << "the default out transition fades";
    // An idle on its way out still counts as playing, which keeps its group alive in the manager.
    EXPECT_TRUE(fading.IsPlaying());
    RunFades();
    EXPECT_EQ(fading.mFadingOut.GetSize(), 0);
    EXPECT_FALSE(fading.IsPlaying());

    IdleInstance cut(1);
    cut.Play(mCalm, IdleInstance::eStyleImmediate, 0.0f);
    const Ptr<PlaybackController> controller = cut.mpCurrent;
    // Only -1 means "use the default". Another negative time is taken as no fade at all, even with
    // a linear style.
    cut.Stop(IdleInstance::eStyleLinear, -3.0f);
    EXPECT_TRUE(controller->IsStopped()) << "a negative time other than the default ends it at once";
    EXPECT_FALSE(cut.IsPlaying());

    IdleInstance missing(1);
    missing.Play(mCalm, IdleInstance::eStyleImmediate, 0.0f);
    // Playing an empty handle is a way of stopping: the idle already running ends and nothing
    // takes its place.
    missing.Play(Handle<Chore>(), IdleInstance::eStyleImmediate, 0.0f);
    EXPECT_FALSE(missing.IsPlaying()) << "a handle without a chore stops";
}

// Covers the three ways to reach a group and an instance: create (null when taken), get with
// creation, and plain lookup.
TEST_F(IdleTest, GroupsKeepOneInstancePerSlotAndTheManagerDropsSilentGroups) {
    IdleManager* manager = IdleManager::Get();
    IdleGroup* group = manager->GetGroup(Symbol("DlgContext7"), true);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(manager->CreateGroup(Symbol("DlgContext7")), nullptr) << "the name is taken";
    EXPECT_EQ(manager->GetGroup(Symbol("DlgContext7"), false), group);
    const Ptr<IdleInstance> one = group->CreateIdleInstance(1);
    ASSERT_TRUE(one);
    EXPECT_FALSE(group->CreateIdleInstance(1)) << "the slot is taken";
    // The taken slot gives back the existing instance, so slot 1 never has two.
    EXPECT_EQ(group->GetOrCreateIdleInstance(1).Get(), one.Get());
    const Ptr<IdleInstance> two = group->GetOrCreateIdleInstance(2);
    one->Play(mCalm, IdleInstance::eStyleImmediate, 0.0f);
    two->Play(mFidget, IdleInstance::eStyleImmediate, 0.0f);
    EXPECT_EQ(group->CountActiveIdleInstances(), 2);
    // Slot 5 was never created, so there is nothing to remove and the call says so.
    EXPECT_FALSE(group->RemoveIdleInstance(5));

    // Update drops only groups in which nothing plays; this one has two active instances.
    manager->Update();
    EXPECT_EQ(manager->GetGroupCount(), 1) << "still playing";
    // A controller stopped from outside no longer keeps its instance playing.
    one->mpCurrent->Stop();
    // The count follows the controller's own state, so it falls without an update in between.
    EXPECT_EQ(group->CountActiveIdleInstances(), 1);
    group->StopAll(IdleInstance::eStyleImmediate, 0.0f);
    EXPECT_EQ(group->CountActiveIdleInstances(), 0);
    // The silent group is dropped here, and the raw group pointer must not be used after this
    // call.
    manager->Update();
    EXPECT_EQ(manager->GetGroupCount(), 0);
    // Looks the name up without creating it; GetGroup with true would make a new group and hide
    // the removal.
    EXPECT_EQ(manager->FindGroup(Symbol("DlgContext7")), nullptr);
}

// A parent of the preferences supplies a slot the preferences lack; a key of another type in
// the preferences themselves hides the parent's value.
TEST_F(IdleTest, SlotDefaultsComeFromTheFirstSetThatHasTheKey) {
    const Symbol prefsName("idle_prefs_parents.prop"), parentName("idle_parent.prop");
    // The preferences handle is shared by the whole process: it is copied here and put back as the
    // last step, so that later tests see the original set.
    Handle<PropertySet> saved = *GameEngine::GetPreferences();
    auto* parent = new PropertySet();
    Handle<PropertySet> parentHandle(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
        parent, GetTypeDescription<PropertySet>(), true, &parentName));
    IdleSlotDefaults fromParent;
    // Differs from the constructor's 100, so a 7 found later must have come from the parent.
    fromParent.mBasePriority = 7;
    parent->SetKeyValue(IdleSlotDefaults::GetSlotKey(2), fromParent);
    // Slot 11 is present in the parent with the right type, and only the float set in the
    // preferences below keeps it from being found.
    parent->SetKeyValue(IdleSlotDefaults::GetSlotKey(11), fromParent);
    auto* prefs = new PropertySet();
    *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
        prefs, GetTypeDescription<PropertySet>(), true, &prefsName));
    prefs->AddParent(parentHandle, false, false, false, false);
    // The search ends at the first set that has the key, whatever its type; it does not go on to
    // the parent for a better match.
    prefs->SetKeyValue(IdleSlotDefaults::GetSlotKey(11), 3.0f);

    IdleSlotDefaults out;
    ASSERT_TRUE(IdleSlotDefaults::GetForSlot(2, &out));
    EXPECT_EQ(out.mBasePriority, 7);
    EXPECT_FALSE(IdleSlotDefaults::GetForSlot(11, &out));  // "Idle Slot 10" is a float here
    EXPECT_FALSE(IdleSlotDefaults::GetForSlot(3, &out));   // nobody has it
    // Slots run from 1 to 11, so 0 and 12 are the nearest numbers outside and have no defaults to
    // find.
    EXPECT_FALSE(IdleSlotDefaults::GetForSlot(0, &out));
    EXPECT_FALSE(IdleSlotDefaults::GetForSlot(12, &out));
    *GameEngine::GetPreferences() = saved;
}

}  // namespace idle_instance_test

namespace idle_slot_defaults_test {

using layouttest::Bytes;
using layouttest::ByteWriter;

class IdleSlotDefaultsLayout : public layouttest::StoredLayoutTest {};

TEST_F(IdleSlotDefaultsLayout, DefaultsUnsetFormStoredBytesAndCrc) {
    // A constructed record is usable as it stands: quarter-second eased transitions and priority
    // 100.
    const IdleSlotDefaults defaults;
    for (const IdleTransitionSettings* t :
         {&defaults.mTransitionInDefault, &defaults.mTransitionDefault, &defaults.mTransitionOutDefault})
        EXPECT_EQ(*t, IdleTransitionSettings(0.25f, IdleTransitionSettings::eStyleEased));
    EXPECT_EQ(defaults.mBasePriority, 100);
    IdleSlotDefaults unset;
    // Unset values are markers, not settings: time -1, the default style and priority -99999 tell
    // a lookup to go on to the next source.
    unset.MarkUnset();
    EXPECT_EQ(unset.mTransitionDefault, IdleTransitionSettings(-1.0f, IdleTransitionSettings::eStyleDefault));
    EXPECT_EQ(unset.mBasePriority, -99999);
    EXPECT_EQ(layouttest::MemberNames(GetTypeDescription<IdleTransitionSettings>()),
              (std::vector<String>{"mTransitionTime", "mTransitionStyleDummy"}));
    EXPECT_EQ(layouttest::MemberNames(GetTypeDescription<IdleSlotDefaults>()),
              (std::vector<String>{"mTransitionInDefault", "mTransitionDefault", "mTransitionOutDefault",
                                   "mBasePriority", "mSlotFriendlyName"}));

    // The style travels as the dummy: written from the style, read back into it.
    IdleTransitionSettings linear(0.5f, IdleTransitionSettings::eStyleLinear);
    const layouttest::StreamImage image = layouttest::WriteImage(linear);
    EXPECT_EQ(image.mMain, ByteWriter().F32(0.5f).I32(3).Get());
    IdleTransitionSettings read;
    // Reads other values than those just written, 2 s and style 2, so the result can only come
    // from the stream.
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(ByteWriter().F32(2.0f).I32(2).Get())), eMetaOp_Succeed);
    EXPECT_EQ(read, IdleTransitionSettings(2.0f, IdleTransitionSettings::eStyleImmediate));

    // The state checksum takes the style first, then the time.
    Meta_RegisterIntrinsicStateCrc();
    // The checksum builds up in this object over successive operations, which is why one run over
    // the whole record can be compared with a run per field.
    MetaStateCrcData crc;
    Meta_RunOperation(eMetaOperation_StateCrc, &linear, GetTypeDescription<IdleTransitionSettings>(), nullptr, &crc);
    MetaStateCrcData expected;
    // Style 3 is the linear one of the record above. Both values need variables of their own, as
    // the operation takes an address.
    int32_t style = 3;
    float time = 0.5f;
    Meta_RunOperation(eMetaOperation_StateCrc, &style, GetTypeDescription<int32_t>(), nullptr, &expected);
    Meta_RunOperation(eMetaOperation_StateCrc, &time, GetTypeDescription<float>(), nullptr, &expected);
    // Without this, operations that did nothing would leave both sums at 0 and the comparison
    // would still pass.
    EXPECT_NE(crc.mCrc, 0u);
    EXPECT_EQ(crc.mCrc, expected.mCrc);
    // The same two values in the other order must give another sum; otherwise the equality above
    // would prove nothing about the order.
    MetaStateCrcData swapped;
    Meta_RunOperation(eMetaOperation_StateCrc, &time, GetTypeDescription<float>(), nullptr, &swapped);
    Meta_RunOperation(eMetaOperation_StateCrc, &style, GetTypeDescription<int32_t>(), nullptr, &swapped);
    EXPECT_NE(crc.mCrc, swapped.mCrc);
}

TEST(IdleSlotDefaultsFile, ElevenSlotKeysWithTheProjectsPriority) {
    PropertySet set;
    IdleSlotDefaultsFile::CreateProjectDefaultProps(set);
    EXPECT_EQ(IdleSlotDefaults::GetSlotKey(1), Symbol("Idle Defaults: Background Slot"));
    // Names run one behind the slot numbers, because slot 1 is the background: slot 11 is "Idle
    // Slot 10".
    EXPECT_EQ(IdleSlotDefaults::GetSlotKey(11), Symbol("Idle Defaults: Idle Slot 10"));
    // A number outside 1 to 11 gives an empty symbol and not the key of a neighbouring slot.
    EXPECT_EQ(IdleSlotDefaults::GetSlotKey(0), Symbol());
    EXPECT_EQ(IdleSlotDefaults::GetSlotKey(12), Symbol());
    int32_t keys = 0;
    for (int32_t slot = 1; slot <= 11; ++slot) {
        const IdleSlotDefaults* value = set.GetKeyValue<IdleSlotDefaults>(IdleSlotDefaults::GetSlotKey(slot), false);
        ASSERT_NE(value, nullptr) << slot;
        ++keys;
        // The project's own value, which differs from the 100 a constructed record has.
        EXPECT_EQ(value->mBasePriority, -998);
        EXPECT_EQ(value->mTransitionOutDefault, IdleTransitionSettings(0.25f, IdleTransitionSettings::eStyleEased));
        // Slot 5, for example, is expected as "Idle Slot 4". The joined string lasts until the end
        // of the full expression, so its c_str() is still valid when the symbol is made.
        EXPECT_EQ(value->mSlotFriendlyName,
                  Symbol(slot == 1 ? "Background Slot" : ("Idle Slot " + std::to_string(slot - 1)).c_str()));
    }
    EXPECT_EQ(keys, 11);
}

}  // namespace idle_slot_defaults_test

namespace idle_instance_test {

// With "project_idle.prop" among the preferences, every slot's base priority is -998; one
// slot's defaults change its times and styles; the instance's own settings still come first.
TEST_F(IdleTest, InstancesFallBackToTheSlotsDefaultsThenToTheConstants) {
    const Symbol prefsName("idle_prefs.prop");
    Handle<PropertySet> saved = *GameEngine::GetPreferences();
    auto* prefs = new PropertySet();
    *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
        prefs, GetTypeDescription<PropertySet>(), true, &prefsName));
    // Fills all eleven slots first; the changed slot 3 has to be set afterwards or this call would
    // replace it.
    IdleSlotDefaultsFile::CreateProjectDefaultProps(*prefs);
    IdleSlotDefaults slow;
    slow.mTransitionInDefault = IdleTransitionSettings(0.5f, IdleTransitionSettings::eStyleLinear);
    // Marked unset by hand, as is the priority below, while the in transition above carries real
    // values. One record thus shows that each field falls back on its own.
    slow.mTransitionDefault = IdleTransitionSettings(-1.0f, IdleTransitionSettings::eStyleDefault);
    slow.mBasePriority = -99999;
    prefs->SetKeyValue(IdleSlotDefaults::GetSlotKey(3), slow);

    IdleInstance background(1);
    EXPECT_EQ(background.ResolvePriority(), -998);
    // Nothing has played yet, so the next priority is still the slot's base.
    EXPECT_EQ(background.mNextPriority, -998);
    background.Play(mCalm, IdleInstance::eStyleImmediate, 0.0f);
    EXPECT_EQ(background.mpCurrent->GetPriority(), -998);

    IdleInstance second(3);
    EXPECT_EQ(second.ResolvePriority(), 100);  // the slot's priority is unset: the constant
    // The slot's 0.5 s comes through because a new instance's own settings start out unset.
    EXPECT_EQ(second.ResolveTime(&IdleSlotDefaults::mTransitionInDefault), 0.5f);
    EXPECT_EQ(second.ResolveStyle(&IdleSlotDefaults::mTransitionInDefault), IdleInstance::eStyleLinear);
    // The slot holds -1 and the default style here, so both lookups go on to the constants: 0.25
    // s, eased.
    EXPECT_EQ(second.ResolveTime(&IdleSlotDefaults::mTransitionDefault), 0.25f);
    EXPECT_EQ(second.ResolveStyle(&IdleSlotDefaults::mTransitionDefault), IdleInstance::eStyleEased);
    // Now all three sources can be told apart: 0.1 s from the instance, 0.5 s from the slot, 0.25
    // s from the constants.
    second.mSettings.mTransitionInDefault.mTransitionTime = 0.1f;  // its own value wins
    EXPECT_EQ(second.ResolveTime(&IdleSlotDefaults::mTransitionInDefault), 0.1f);
    // The default request fades in linearly: nothing is current until the fade ends.
    second.Play(mCalm, IdleInstance::eStyleDefault, -1.0f);
    // The style resolves to the slot's linear one and the time to the instance's 0.1 s, which is
    // above zero and so still a fade.
    EXPECT_FALSE(second.mpCurrent);
    EXPECT_EQ(second.mStarting.GetSize(), 1);

    // A number without a slot is not an error for an instance; it just has no defaults to read.
    IdleInstance none(12);  // no slot of that number: the constants
    EXPECT_EQ(none.ResolvePriority(), 100);
    IdleSlotDefaults out;
    EXPECT_FALSE(none.GetSlotDefaults(&out));
    *GameEngine::GetPreferences() = saved;
}

// The project defaults written into a location: the background slot and idle slots 1 to 10,
// each at base priority -998 with quarter-second eased transitions and its slot's name.
TEST_F(IdleTest, TheProjectDefaultsAreWrittenWithElevenSlotKeys) {
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol("<Game>/"));
    ASSERT_TRUE(location);
    IdleManager::CreateProjectDefaults(location);
    PropertySet written;
    // Read back from the written file into an empty set, so the checks see what was stored and not
    // the set the manager filled.
    ASSERT_TRUE(GameEngine::ReadPropertySetFile(*location, Symbol("project_idle.prop"), &written));
    EXPECT_EQ(written.GetNumKeys(false), 11);
    struct Case {
        const char* mpKey;
        const char* mpName;
    };
    // The background slot and the first and last numbered ones stand for the rest; the key count
    // above covers the total.
    for (const Case& c : {Case{"Idle Defaults: Background Slot", "Background Slot"},
                          Case{"Idle Defaults: Idle Slot 1", "Idle Slot 1"},
                          Case{"Idle Defaults: Idle Slot 10", "Idle Slot 10"}}) {
        const IdleSlotDefaults* slot = written.GetKeyValue<IdleSlotDefaults>(Symbol(c.mpKey), false);
        ASSERT_NE(slot, nullptr) << c.mpKey;
        EXPECT_EQ(slot->mBasePriority, -998) << c.mpKey;
        EXPECT_EQ(slot->mSlotFriendlyName, Symbol(c.mpName)) << c.mpKey;
        EXPECT_EQ(slot->mTransitionOutDefault.mTransitionTime, 0.25f) << c.mpKey;
        EXPECT_EQ(slot->mTransitionOutDefault.mTransitionStyle, IdleTransitionSettings::eStyleEased) << c.mpKey;
    }
}

}  // namespace idle_instance_test
