// The style module on a beach: the crab inherits "module_style.prop", the lobster does not.
// Layers through both idle systems, the base idle, the switches and the defaults file.
#include <gtest/gtest.h>

#include <cstdlib>

#include "acting/status/PaletteClassStatus.h"
#include "acting/style/StyleGuide.h"
#include "acting/styleidles/Style.h"
#include "acting/styleidles/StyleIdleTransitions.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "core/time/Periodic.h"
#include "animation/Animation.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/BeachSceneTest.h"  // test helper
#include "animation/procedural/AnimOrChore.h"
#include "engine/GameEngine.h"
#include "app/prefs/ModulePropertySets.h"
#include "support/engine/ConsoleCapture.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "support/host/TempFolder.h"
#include "app/prefs/GamePreferences.h"

namespace style_module_test {

using Status = ActingPaletteClass::PaletteClassStatus;

// Builds a beach with a crab that has the style module and a lobster without it, plus a small
// guide whose "Calm" class has a default group and a "Fidget" group. Tests mostly change the
// crab's keys and look at what its Style object does.
class StyleModuleTest : public BeachSceneTest {
protected:
    void SetUp() override {
        BeachSceneTest::SetUp();
        // The switches are static and would carry over from an earlier test, so they are reset
        // both here and in TearDown.
        Style::ResetSwitches();
        Style::SetPersistentBehavior(true, 0);  // layer 1 follows its keys
        // Kept so that a test can turn on "Use New Style Idles". The preference is cached by
        // Style, so such a test must also call CacheUseNewStyleIdles.
        mpPreferences = &CachedSet("prefs.prop");
        *GameEngine::GetPreferences() = SetHandle("prefs.prop");
        // The routine is registered before the beach opens, so that the crab already has its Style
        // when SetUp looks the agent up.
        AgentModuleAttach::SetRoutine(Style::kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &Style::AttachToAgent);
        PropertySet& module = CachedSet(Style::kModuleFile);
        CreateStyleModuleDefaults(module);
        // Sets embedded in a cached set do not survive the cache's teardown walk (their
        // records go while it visits them): the scene module set goes without them.
        for (const char* key : {"Style Idle Props 1", "Style Idle Props 2", "Style Idle Props 3", "Style Idle Props 4",
                                "Style Idle Props 5"})
            module.RemoveKey(Symbol(key));
        for (const char* name : {"a.anm", "calm.anm", "fidget.anm", "base.anm"})
            CacheAnimation(name);
        // The guide is also kept as a plain pointer, because TearDown must reach its groups to
        // release their idle handles.
        auto* guide = mpGuide = new StyleGuide();
        ActingPaletteClass* calm = guide->AddPaletteClass(true);
        calm->mName = "Calm";
        // The default group is what "Calm" alone selects, while "Calm (Fidget)" selects the group
        // added on the next line.
        calm->GetDefaultPaletteGroup()->mIdle.SetFromText(String("calm.anm"));
        calm->AddPaletteGroup(String("Fidget"))->mIdle.SetFromText(String("fidget.anm"));
        // Cached as "crab.style"; the tests name the guide just "crab" in the layer's key.
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("crab.style")), guide,
                                                                      GetTypeDescription<StyleGuide>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        OpenBeach([](Scene& beach) {
            AddRecord(beach, "crab", {Style::kModuleFile});
            AddRecord(beach, "lobster", {});
        });
        mpCrab = Find("crab");
        ASSERT_NE(mpCrab, nullptr);
    }
    void TearDown() override {
        // Statuses are kept statically and refer to agents and guide groups, so they go before the
        // handles are cleared and the scene is torn down.
        ActingPaletteClass::DeleteAllStatuses();
        Style::ResetSwitches();
        // The cache's teardown walk does not survive an object whose destruction releases
        // other records of the walk: let go of the guide's idle handles first.
        for (Ptr<ActingPaletteClass>& paletteClass : mpGuide->mPaletteClassPtrs)
            for (Ptr<ActingPaletteGroup>& group : paletteClass->mPaletteGroupPtrs)
                group->mIdle.Clear();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        BeachSceneTest::TearDown();
        PlaybackController::StopAll();
    }
    // Caches a two second animation under the given name, so an idle text such as "a.anm" can be
    // resolved without a file. It is marked non-purgable because the local handle does not outlive
    // the call.
    static void CacheAnimation(const char* name) {
        auto* animation = new Animation();
        animation->mLength = 2.0f;
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), animation,
                                                                      GetTypeDescription<Animation>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
    }
    // The flush makes the Style's key callbacks run at once, so a test can check the effect on its
    // next line.
    void Set(const char* key, const String& value) {
        mpCrab->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
    void SetOn(bool on) {
        mpCrab->GetAgentProperties()->SetKeyValue(Symbol("Style Idles On"), on);
        PropertySet::FlushPendingCallbacks();
    }
    // Reads the group idle of layer 1 and returns an empty Symbol when there is no status or no
    // group. An idle given directly as a resource name sits in the status's own mIdle, so that
    // case is checked without this helper.
    Symbol LatestIdle() const {
        const Status* status = ActingPaletteClass::FindLatestStatus(1, mpCrab);
        const ActingPaletteGroup* group = status != nullptr ? status->GetGroup() : nullptr;
        return group != nullptr ? group->mIdle.GetObjectName() : Symbol();
    }

    PropertySet* mpPreferences = nullptr;
    Agent* mpCrab = nullptr;
    StyleGuide* mpGuide = nullptr;
};

TEST_F(StyleModuleTest, OnlyAgentsOfTheModuleGetAStyle) {
    EXPECT_NE(Style::Find(mpCrab), nullptr);
    EXPECT_EQ(Style::Find(Find("lobster")), nullptr);
    String name;
    // The folder before the backslash and the extension are dropped, and "-IDLES.prop" is added:
    // "guides\crab.style" gives "crab-IDLES.prop".
    Style::MakeIdleSetName(String("guides\\crab.style"), name);
    EXPECT_EQ(name, String("crab-IDLES.prop"));
}

TEST_F(StyleModuleTest, PaletteClassLayersSelectTheirGroups) {
    Set("Style Guide", String("crab"));
    Set("Style Idle", String("Calm"));
    EXPECT_EQ(ActingPaletteClass::FindLatestStatus(1, mpCrab), nullptr);  // "Style Idles On" is false
    // The guide and idle keys set earlier did nothing while idles were off. Turning them on
    // applies the stored values without the keys being set again.
    SetOn(true);
    EXPECT_EQ(LatestIdle(), Symbol("calm.anm"));
    struct Case {
        const char* idle;
        const char* played;
    };
    // The text in parentheses picks a group. An unknown group such as "Nothing" falls back to the
    // default one, and spaces around the text are ignored.
    for (const Case& c : {Case{"Calm (Fidget)", "fidget.anm"}, Case{"Calm", "calm.anm"},
                          Case{" Calm (Nothing) ", "calm.anm"}}) {
        // Clears the status left by the previous case, so the idle found below must come from the
        // text just set.
        ActingPaletteClass::DeleteAllStatuses();
        Set("Style Idle", String(c.idle));
        EXPECT_EQ(LatestIdle(), Symbol(c.played)) << c.idle;
    }
    // A resource name plays directly; a guide that does not load refuses the layer.
    Style* style = Style::Find(mpCrab);
    EXPECT_TRUE(style->SetLayerIdle(1, String("crab"), String("a.anm")));
    EXPECT_EQ(ActingPaletteClass::FindLatestStatus(1, mpCrab)->mIdle.GetObjectName(), Symbol("a.anm"));
    EXPECT_FALSE(style->SetLayerIdle(1, String(), String("Calm")));
    // Layers that are not persistent do not follow their keys.
    Set("Style Guide2", String("crab"));
    Set("Style Idle2", String("Calm"));
    // SetUp made only layer 1 persistent, so layer 2 ignores its keys even though style idles are
    // on.
    EXPECT_EQ(ActingPaletteClass::FindLatestStatus(2, mpCrab), nullptr);
}

TEST_F(StyleModuleTest, NewStyleIdlesGoToTheManager) {
    // The preference alone changes nothing for Style, which works from a cached value; the next
    // call refreshes it.
    mpPreferences->SetKeyValue(Symbol("Use New Style Idles"), true);
    Style::CacheUseNewStyleIdles();
    Style* style = Style::Find(mpCrab);
    Set("Style Guide", String("crab"));
    EXPECT_FALSE(style->SetLayerIdle(1, String("crab"), String("a.anm")));  // off: refused
    SetOn(true);
    Set("Style Idle", String("a.anm"));
    // With the new system the layer's idle is a controller in the Style's manager, stored under
    // the layer's guide key.
    const PlaybackController* current = style->GetManager().GetCurrentController(StyleIdleManager::GuideKey(1));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetName(), Symbol("a.anm"));
    // A value naming another key plays that key's text; an empty text clears the layer.
    mpCrab->GetAgentProperties()->SetKeyValue(Symbol("Mood Idle"), String());
    // "Mood Idle" is a key on the crab, so its empty text is used instead of the name, and that
    // ends the idle of layer 1.
    Set("Style Idle", String("Mood Idle"));
    EXPECT_EQ(style->GetManager().GetCurrentController(StyleIdleManager::GuideKey(1)), nullptr);
    // The old palette class path must stay untouched while the new system is in use.
    EXPECT_EQ(ActingPaletteClass::FindLatestStatus(1, mpCrab), nullptr);
}

// A layer's idle changes under the manager's transition named by the layer's guide text:
// while that transition runs, the layer's idle stays.
TEST_F(StyleModuleTest, ALayerIdleWaitsForTheTransitionOfItsGuideText) {
    mpPreferences->SetKeyValue(Symbol("Use New Style Idles"), true);
    Style::CacheUseNewStyleIdles();
    Style* style = Style::Find(mpCrab);
    SetOn(true);
    StyleIdleTransitionsRes res;
    res.mGuideName = "Style Guide";
    StyleIdleTransitionsResInst transition;
    transition.mpIdleTransRes = &res;
    // Registered under the text that is passed as the guide below. The match is made on that text,
    // so the layer number alone does not block a change.
    style->GetManager().AddTransition(Symbol("Style Guide"), &transition);
    // The flag is set by hand, without starting an idle, so the refusal below can only come from a
    // transition being marked as running.
    transition.mTransitioning = true;
    EXPECT_FALSE(style->SetLayerIdle(1, String("Style Guide"), String("a.anm")));
    EXPECT_EQ(style->GetManager().GetCurrentController(StyleIdleManager::GuideKey(1)), nullptr);
    EXPECT_TRUE(style->SetLayerIdle(1, String("crab"), String("a.anm")));  // no transition of that text
    // Cleared by hand as it was set, so the instance is detached with no transition marked as
    // running.
    transition.mTransitioning = false;
    transition.Detach();
}

TEST_F(StyleModuleTest, TheBaseIdleFadesInAndOut) {
    AnimOrChore base;
    base.SetFromText(String("base.anm"));
    mpCrab->GetAgentProperties()->SetKeyValue(Symbol("Style Base Idle"), base);
    SetOn(true);
    Style* style = Style::Find(mpCrab);
    // Held in a Ptr because the Style lets go of the controller when idles go off, and its fade
    // time is still read after that.
    const Ptr<PlaybackController> controller(style->GetBaseIdleController());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetPriority(), -999);
    EXPECT_FLOAT_EQ(controller->mFadeDuration, 0.5f);
    // Plays 0.3 s, less than the 0.5 s fade in, so the idle is switched off while it is still
    // fading in. The fade out then uses its own duration of 1.5 s.
    for (int i = 0; i < 3; ++i)
        PlaybackController::UpdateAll(0.1f, 0.1f);
    SetOn(false);
    EXPECT_EQ(style->GetBaseIdleController(), nullptr);
    EXPECT_FLOAT_EQ(controller->mFadeDuration, 1.5f);
}

TEST_F(StyleModuleTest, SwitchesAndTheStylesKeys) {
    // The layer argument counts from 0, as SetUp uses 0 for layer 1. An index above the layers
    // changes nothing, and -1 selects all of them.
    Style::SetPersistentBehavior(true, 7);  // above the layers: nothing
    EXPECT_FALSE(Style::IsPersistent(3));
    Style::SetPersistentBehavior(true, -1);
    EXPECT_TRUE(Style::IsPersistent(5));
    Style::SetManualControl(true);
    PropertySet& props = *mpCrab->GetAgentProperties();
    Style::SetStyleIdlesOn(props, true);
    // The false argument looks at the crab's own keys only. The value inherited from the module
    // would otherwise hide that nothing was written.
    EXPECT_FALSE(props.HasKey(Symbol("Style Idles On"), false));  // manual control: left to scripts
    Style::SetManualControl(false);
    Style::SetStyleIdlesOn(props, true);
    EXPECT_TRUE(*props.GetKeyValue<bool>(Symbol("Style Idles On"), true));

    // Any value will do, since only the key's presence is checked. SetUp removed this key from the
    // module set, so the crab cannot inherit it and the later lookup through the parents is
    // conclusive.
    props.SetKeyValue(Symbol("Style Idle Props 2"), 2);
    EXPECT_TRUE(props.HasKey(Symbol("Style Idle Props 2"), true));
    // Removing the object from the node destroys the Style, and the key set above goes with it.
    mpCrab->GetNode()->RemoveObjData<Style>(Symbol());
    EXPECT_FALSE(props.HasKey(Symbol("Style Idle Props 2"), true));
}

// Goes through one chore's hold on layer 2 from start to stop, with a second controller being
// refused in between, and then repeats the stop for a persistent layer under manual control.
TEST_F(StyleModuleTest, ChoreDrivenKeysHoldTheirLayerWhileTheyPlay) {
    mpPreferences->SetKeyValue(Symbol("Use New Style Idles"), true);
    Style::CacheUseNewStyleIdles();
    Style* style = Style::Find(mpCrab);
    PropertySet& props = *mpCrab->GetAgentProperties();
    const Ptr<PlaybackController> chore(new PlaybackController());
    // Layer 2 is not persistent: it follows its keys only while the chore animates them.
    EXPECT_TRUE(style->OnStyleKeyAnimated(chore, Symbol("Style Guide2")));
    EXPECT_TRUE(style->OnStyleKeyAnimated(chore, Symbol("Style Idle2")));
    // The test never calls SetOn here: taking the style keys is what switched idles on, which is
    // also why the stop has to switch them off.
    EXPECT_TRUE(*props.GetKeyValue<bool>(Symbol("Style Idles On"), true));
    Set("Style Guide2", String("crab"));
    Set("Style Idle2", String("a.anm"));
    const PlaybackController* playing = style->GetManager().GetCurrentController(StyleIdleManager::GuideKey(2));
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->GetName(), Symbol("a.anm"));
    {
        ConsoleCapture console;
        const Ptr<PlaybackController> second(new PlaybackController());
        // The guide key already belongs to the first controller, so a second one is refused and
        // the agent's name is printed to the console.
        EXPECT_FALSE(style->OnStyleKeyAnimated(second, Symbol("Style Guide2")));
        EXPECT_TRUE(console.Contains("crab"));
    }
    // A key that is not one of the style keys is accepted without being held, so other animated
    // values are not blocked.
    EXPECT_TRUE(style->OnStyleKeyAnimated(chore, Symbol("Other Key")));
    // The chore stops: the keys are cleared, the layer's idle ends and style idles go off.
    style->OnAnimationStopped(chore.Get());
    PropertySet::FlushPendingCallbacks();
    // The idle key is cleared to a single space, while the guide key becomes an empty string.
    EXPECT_EQ(*props.GetKeyValue<String>(Symbol("Style Idle2"), true), String(" "));
    EXPECT_TRUE(props.GetKeyValue<String>(Symbol("Style Guide2"), true)->empty());
    EXPECT_FALSE(*props.GetKeyValue<bool>(Symbol("Style Idles On"), true));
    EXPECT_EQ(style->GetManager().GetCurrentController(StyleIdleManager::GuideKey(2)), nullptr);
    // Afterwards the key is not followed any more.
    Set("Style Guide2", String("crab"));
    // With no controller holding the keys, layer 2 is back to ignoring them, so the same values
    // that played before now start nothing.
    Set("Style Idle2", String("a.anm"));
    EXPECT_EQ(style->GetManager().GetCurrentController(StyleIdleManager::GuideKey(2)), nullptr);

    // A persistent layer keeps its key; under manual control "Style Idles On" stays.
    Style::SetManualControl(true);
    // Writes the key directly, since Style::SetStyleIdlesOn leaves it alone under manual control.
    // For the same reason the stop below cannot turn it off.
    SetOn(true);
    const Ptr<PlaybackController> other(new PlaybackController());
    EXPECT_TRUE(style->OnStyleKeyAnimated(other, Symbol("Style Idle")));
    Set("Style Idle", String("keep"));
    style->OnAnimationStopped(other.Get());
    EXPECT_EQ(*props.GetKeyValue<String>(Symbol("Style Idle"), true), String("keep"));
    EXPECT_TRUE(*props.GetKeyValue<bool>(Symbol("Style Idles On"), true));
}

// Through the animation manager: a value flagged for the style module (0x1000) takes its key;
// every later application that animates the held key, by another controller or by the holder
// again, is refused with the agent's name at console level 2.
TEST_F(StyleModuleTest, AnAppliedStyleValueHoldsItsKeyAgainstEveryLaterApplication) {
    // Without this call the animation manager would not pass flagged values on to the Style.
    Acting_InstallStyleModule();
    Style* style = Style::Find(mpCrab);
    Animation animation;
    auto* guide = new KeyframedValue<String>();
    guide->mName = Symbol("Style Guide2");
    // Added to the existing flags rather than assigned, so those set by the track's constructor
    // stay.
    guide->mFlags |= 0x1000;
    guide->AddSample(0.0f, String("crab"), 0);
    animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(guide));
    AnimationManager* manager = AnimationManager::GetOrCreate(mpCrab->GetNode());
    manager->SetAgent(Ptr<Agent>(mpCrab));
    const Ptr<PlaybackController> first(new PlaybackController());
    const Ptr<PlaybackController> second(new PlaybackController());
    ConsoleCapture console;
    manager->ApplyAnimation(first, &animation, 0, HandleBase());
    // The array counts from 0, so index 1 holds the controller that took the guide key of layer 2.
    EXPECT_EQ(style->mpGuideKeyControllers[1].Get(), first.Get());
    EXPECT_EQ(console.GetLineCount(), 0u);
    // The second round applies the holder itself again, which shows that a held key is refused to
    // its own controller too.
    for (const Ptr<PlaybackController>& later : {second, first}) {
        // Emptied before each application so that the single expected line belongs to that
        // application alone.
        console.Clear();
        manager->ApplyAnimation(later, &animation, 0, HandleBase());
        const std::vector<ConsoleCapture::Line> lines = console.GetLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].mText, "crab");
        EXPECT_EQ(lines[0].mLevel, 2);
        EXPECT_EQ(style->mpGuideKeyControllers[1].Get(), first.Get());
    }
    // Stopping a controller that was refused must not free the key; it is released when the holder
    // stops.
    second->Stop();
    EXPECT_EQ(style->mpGuideKeyControllers[1].Get(), first.Get());
    first->Stop();
    EXPECT_EQ(style->mpGuideKeyControllers[1].Get(), nullptr);
}

TEST_F(StyleModuleTest, ADialogsStopLeavesStyleIdlesOnUnderManualControl) {
    // The hook goes through Style::SetStyleIdlesOn, which does nothing under manual control. That
    // is what makes the two rounds of the loop end differently.
    ActingPaletteClass::SetStyleIdlesOffHook([](PropertySet& props) { Style::SetStyleIdlesOn(props, false); });
    StyleGuide* guide = mpGuide;
    Handle<StyleGuide> handle;
    handle.SetObjectByName("crab.style");
    for (bool manual : {true, false}) {
        Style::SetManualControl(manual);
        SetOn(true);
        // The last argument is the dialog instance the status belongs to. The call below stops by
        // the same number, 7.
        ASSERT_TRUE(ActingPaletteClass::StartPaletteClass(3, Ptr<Agent>(mpCrab), handle,
                                                          guide->mPaletteClassPtrs[0].Get(), -1, 7));
        ActingPaletteClass::StopForDialogInstance(7);
        // The expected value equals the loop variable: under manual control the key stays true,
        // otherwise the stop sets it to false.
        EXPECT_EQ(*mpCrab->GetAgentProperties()->GetKeyValue<bool>(Symbol("Style Idles On"), true), manual);
    }
    // The hook is static, so it is removed before the next test.
    ActingPaletteClass::SetStyleIdlesOffHook(nullptr);
}

// A chore that keys the crab's idle from "a.anm" to "b.anm" at 1.5 s and plays "crab.trans":
// a transition window from 1 s to 3 s, the incoming idle fading in and the outgoing one out.
class StyleTransitionChoreTest : public StyleModuleTest {
protected:
    void SetUp() override {
        StyleModuleTest::SetUp();
        mpPreferences->SetKeyValue(Symbol("Use New Style Idles"), true);
        Style::CacheUseNewStyleIdles();
        CacheAnimation("b.anm");
        auto* res = new StyleIdleTransitionsRes();
        res->mGuideName = "Style Guide";
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(
            ResourceAddress(Symbol("crab.trans")), res, GetTypeDescription<StyleIdleTransitionsRes>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
    }
    void TearDown() override {
        // Stopped before the chores are deleted, because running chore instances still refer to
        // them.
        PlaybackController::StopAll();
        for (Chore* chore : mChores)
            delete chore;  // chores and their agents point at each other
        StyleModuleTest::TearDown();
    }
    // Adds a property track named after the agent key it drives. The animation holds the track by
    // Ptr, so the returned plain pointer is valid only as long as the animation keeps it.
    template <class T>
    static KeyframedValue<T>* AddTrack(Animation& animation, const char* name, std::initializer_list<std::pair<float, T>> keys,
                                       int mode = 0) {
        auto* track = new KeyframedValue<T>();
        track->mName = Symbol(name);
        track->SetType(eValueKind_Property);
        for (const auto& [time, value] : keys)
            track->AddSample(time, value, mode);
        animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(track));
        return track;
    }
    using IdleKeys = std::initializer_list<std::pair<float, String>>;
    // Makes a four second chore with two resources: index 0 is the crab's own and carries the idle
    // keys, index 1 is the transition resource with the markers and both contribution curves. The
    // transition instance needs the idle track of the first to name the markers of the second.
    Chore* MakeTransitionChore(IdleKeys idles = {{0.0f, String("a.anm")}, {1.5f, String("b.anm")}}) {
        auto* chore = new Chore();
        mChores.push_back(chore);
        chore->mName = "crab_idles";
        chore->mLength = 4.0f;
        chore->AddAgent("crab");
        const int own = chore->AddResource(Symbol("crab"), nullptr, eAddResource_AgentResource);
        chore->GetResource(own)->mResLength = 4.0f;
        AddTrack<String>(chore->GetResource(own)->GetControlAnimation(), "Style Idle", idles, eTangentStepped);
        chore->GetAgent(0)->AddResourceIndex(own);
        const int trans = chore->AddResource(Symbol("crab.trans"), GetTypeDescription<StyleIdleTransitionsRes>(), 0);
        Ptr<ChoreResource> resource = chore->GetResource(trans);
        resource->mResLength = 4.0f;
        Animation& control = resource->GetControlAnimation();
        // Empties the control animation, so it holds just the three tracks added below.
        control.ClearValues();
        // Kept so a test can check that playing leaves the authored texts alone. A further call
        // replaces the pointer with the new chore's track.
        mpAuthored = AddTrack<String>(control, "Style Guide:Transition",
                                      {{1.0f, String(":Start Transition")}, {3.0f, String(":End Transition")}},
                                      eTangentStepped);
        AddTrack<float>(control, "Style Guide:Incoming Contribution", {{1.0f, 0.0f}, {3.0f, 1.0f}});
        AddTrack<float>(control, "Style Guide:Outgoing Contribution", {{1.0f, 1.0f}, {3.0f, 0.0f}});
        chore->GetAgent(0)->AddResourceIndex(trans);
        return chore;
    }
    // The chore and its resources one frame on, the crab's keys, then the idle manager.
    void Step() {
        // The order follows the data: controllers advance the time, chore instances follow it, the
        // animation manager writes the crab's keys, the flush runs their callbacks, and the idle
        // manager then applies the result. Moving a stage forward would make it work with the
        // previous frame's values.
        PlaybackController::UpdateAll(0.1f, 0.1f);
        ChoreInst::UpdateAll();
        // The crab may not have an animation manager yet, in which case there are no keys to
        // write.
        if (AnimationManager* manager = AnimationManager::Find(mpCrab->GetNode()))
            manager->Update(eUpdateProperties);
        PropertySet::FlushPendingCallbacks();
        Style::Find(mpCrab)->GetManager().Update();
    }
    PlaybackController* Current() const {
        return Style::Find(mpCrab)->GetManager().GetCurrentController(StyleIdleManager::GuideKey(1));
    }
    std::vector<Chore*> mChores;
    KeyframedValue<String>* mpAuthored = nullptr;
};

TEST_F(StyleTransitionChoreTest, AChorePlayingTransDrivesTheCrossFade) {
    Set("Style Guide", String("crab"));
    SetOn(true);
    Set("Style Idle", String("a.anm"));
    const Ptr<PlaybackController> a(Current());
    ASSERT_TRUE(a);
    Chore* chore = MakeTransitionChore();
    const Ptr<PlaybackController> controller(new PlaybackController());
    ChoreInst* instance = ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
    ASSERT_NE(instance, nullptr);
    StyleIdleManager& manager = Style::Find(mpCrab)->GetManager();
    StyleIdleTransitionsResInst* transition = manager.GetTransition(StyleIdleManager::GuideKey(1));
    ASSERT_NE(transition, nullptr);  // the chore start made it and registered it
    EXPECT_EQ(*mpCrab->GetAgentProperties()->GetKeyValue<String>(Symbol("Style Guide:Owning Agent"), true),
              String("crab"));
    controller->Play();
    Ptr<PlaybackController> b;
    // A start value outside the contribution range makes the final check fail if the loop never
    // reaches the middle of the window.
    float outgoingAtTwo = -1.0f;
    // Forty frames of 0.1 s cover the whole four second chore. The loop leaves at 3.5 s, after the
    // end marker at 3 s has taken effect.
    for (int frame = 1; frame <= 40; ++frame) {
        Step();
        const float time = controller->GetTime();
        if (!b && transition->mTransitioning)
            b = Current();
        // Half a frame on either side of 2 s picks the sample nearest the middle. The curves
        // change by 0.5 per second, so a time error of 0.05 s moves the weight by 0.025, well
        // within the 0.06 allowed.
        if (b && std::fabs(time - 2.0f) < 0.05f) {
            outgoingAtTwo = a->GetContribution();
            EXPECT_NEAR(b->GetContribution(), 0.5f, 0.06f) << time;
        }
        if (time >= 3.5f)
            break;
    }
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetName(), Symbol("b.anm"));
    // Halfway through the window the chore's curves hold both idles at half weight.
    EXPECT_NEAR(outgoingAtTwo, 0.5f, 0.06f);
    // The end marker finished the replaced idle; the new one holds full contribution.
    EXPECT_FALSE(transition->mTransitioning);
    EXPECT_TRUE(a->IsStopped());
    EXPECT_EQ(Current(), b.Get());
    EXPECT_FLOAT_EQ(b->GetContribution(), 1.0f);
    // The agent's key followed the normalised texts, not the authored ":End Transition".
    EXPECT_EQ(transition->mTransitionValue, String("b.anm:End Transition"));
    // The chore's own track stays as authored.
    EXPECT_EQ(mpAuthored->mSamples.GetSize(), 2);
    EXPECT_EQ(mpAuthored->mSamples[0].mValue, String(":Start Transition"));
    controller->Stop();
    // Stop by itself does not unregister the instance at this point; the manager still returns the
    // same one.
    EXPECT_EQ(manager.GetTransition(StyleIdleManager::GuideKey(1)), transition);
}

// The chore's idle track starts after the start marker: its first key names the idle that the
// marker's transition starts.
TEST_F(StyleTransitionChoreTest, AStartMarkerBeforeTheFirstIdleKeyStartsThatIdle) {
    Set("Style Guide", String("crab"));
    SetOn(true);
    Set("Style Idle", String("a.anm"));
    // The only idle key is at 1.5, so no key covers the start marker at 1 s. The window from 1 to
    // 3 contains b, and the marker is named after it.
    Chore* chore = MakeTransitionChore({{1.5f, String("b.anm")}});
    const Ptr<PlaybackController> controller(new PlaybackController());
    ASSERT_NE(ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll), nullptr);
    StyleIdleTransitionsResInst* transition =
        Style::Find(mpCrab)->GetManager().GetTransition(StyleIdleManager::GuideKey(1));
    ASSERT_NE(transition, nullptr);
    controller->Play();
    // Stops at 1.2 s, after the marker but before the idle key, so b can only have been started by
    // the marker. The frame limit ends the loop even if the controller's time does not advance.
    for (int frame = 0; frame < 40 && controller->GetTime() < 1.2f; ++frame)
        Step();
    EXPECT_EQ(transition->mTransitionValue, String("b.anm:Start Transition"));
    EXPECT_TRUE(transition->mTransitioning);
    EXPECT_EQ(Current()->GetName(), Symbol("b.anm"));
    controller->Stop();
}

// The chore's instance goes while a transition runs: the transition instance, on a resource
// controller that outlives it, lets go of the chore, and the manager's end of the transition
// touches nothing of it.
TEST_F(StyleTransitionChoreTest, TheChoreInstanceMayGoFirst) {
    Set("Style Guide", String("crab"));
    SetOn(true);
    Set("Style Idle", String("a.anm"));
    Chore* chore = MakeTransitionChore();
    const Ptr<PlaybackController> controller(new PlaybackController());
    ChoreInst* instance = ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
    ASSERT_NE(instance, nullptr);
    StyleIdleManager& manager = Style::Find(mpCrab)->GetManager();
    StyleIdleTransitionsResInst* transition = manager.GetTransition(StyleIdleManager::GuideKey(1));
    ASSERT_NE(transition, nullptr);
    // The transition resource was added to the agent last, so its controller is the last one
    // following. The Ptr keeps it alive once the chore instance is gone.
    const Ptr<PlaybackController> resource(instance->GetAgentInsts()[0]->mFollowingControllers.back());
    controller->Play();
    // The start marker is at 1 s, so 15 frames of 0.1 s leave room for it to be reached.
    for (int frame = 0; frame < 15 && !transition->mTransitioning; ++frame)
        Step();
    ASSERT_TRUE(transition->mTransitioning);
    ASSERT_EQ(resource->GetObjData<StyleIdleTransitionsResInst>(Symbol()), transition);
    // Destroys the chore instance while its controller stays alive, leaving the transition
    // instance as the only part still running.
    ASSERT_TRUE(controller->RemoveObjData<ChoreInst>(Symbol()));
    manager.EndTransition(StyleIdleManager::GuideKey(1));
    EXPECT_FALSE(transition->mTransitioning);
    EXPECT_EQ(transition->GetIncomingController(), nullptr);
    Step();
    EXPECT_FLOAT_EQ(Current()->GetContribution(), 1.0f);
    controller->Stop();
    // The chore instance that this controller followed is gone, so the test stops it itself.
    resource->Stop();
}

TEST_F(StyleTransitionChoreTest, AStartWithoutAnAgentMakesNoInstance) {
    Chore* chore = MakeTransitionChore();
    // Index 1 is the transition resource, the second one MakeTransitionChore adds.
    Ptr<ChoreResource> resource = chore->GetResource(1);
    const Ptr<PlaybackController> controller(new PlaybackController());
    // Only the resource and the controller are filled in. With no agent instance in the context
    // the start has to report the problem and return false.
    ChoreResourceContext context;
    context.mpResource = resource.Get();
    context.mpController = controller.Get();
    StyleIdleTransitionsRes res;
    res.mGuideName = "Style Guide";
    ConsoleCapture console;
    EXPECT_FALSE(StyleIdleTransitionsResInst::StartForChore(res, context));
    EXPECT_TRUE(console.Contains("Failed Obtaining Agent from ChoreAgentInst with ChoreAgent Invalid Chore Agent!"));
    // The failed start must not leave a half-made instance attached to the controller.
    EXPECT_EQ(controller->GetObjData<StyleIdleTransitionsResInst>(Symbol()), nullptr);
}

// "Style" is described with its lifecycle alone, and so are the manager's four containers. A
// Style copied through its description holds the same agent, keys' controllers and idles,
// and its manager walks the frame on its own.
TEST_F(StyleModuleTest, TheStyleDescriptionCopiesAStyleWithItsIdles) {
    Acting_InstallStyleModule();
    MetaClassDescription* desc = MetaClassDescription::FindBySymbol(Symbol("Style"));
    // Looking the type up by name must give the same description as the typed call, otherwise the
    // lifecycle used below could belong to another object.
    ASSERT_EQ(desc, GetTypeDescription<Style>());
    ASSERT_NE(desc->mpLifecycle, nullptr);
    for (MetaClassDescription* container :
         {GetTypeDescription<Map<Symbol, Ptr<PlaybackController>>>(),
          GetTypeDescription<Map<Symbol, DCArray<Ptr<PlaybackController>>>>(),
          GetTypeDescription<Map<Symbol, Ptr<StyleIdleTransitionsResInst>>>(),
          GetTypeDescription<DCArray<Ptr<PlaybackController>>>()}) {
        SCOPED_TRACE(container->GetCleanTypeName().c_str());
        EXPECT_NE(container->GetFlags() & kMetaClass_Container, 0u);
        EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol(container->GetCleanTypeName().c_str())), container);
        EXPECT_NE(container->mpLifecycle, nullptr);
    }
    mpPreferences->SetKeyValue(Symbol("Use New Style Idles"), true);
    Style::CacheUseNewStyleIdles();
    Set("Style Guide", String("crab"));
    SetOn(true);
    Set("Style Idle", String("a.anm"));
    Style* style = Style::Find(mpCrab);
    ASSERT_NE(style, nullptr);
    PlaybackController* idle = style->GetManager().GetCurrentController(StyleIdleManager::GuideKey(1));
    ASSERT_NE(idle, nullptr);
    // A manager counts as one periodic object, so the copy must raise the count by exactly one and
    // its destruction must bring it back.
    const int32_t periodic = Periodic::GetCount();
    // The description's copy constructor builds the object in raw memory. That is why the copy is
    // ended by the description's destroy function followed by free, and not by delete.
    auto* copy = static_cast<Style*>(std::malloc(sizeof(Style)));
    desc->mpLifecycle->mpCopyConstruct(copy, style);
    EXPECT_EQ(copy->mpAgent.Get(), mpCrab);
    EXPECT_EQ(copy->mGuideNames[0], style->mGuideNames[0]);
    EXPECT_EQ(copy->GetManager().GetAgent(), mpCrab);
    // The copy refers to the same playing controller as the original; no second idle is started.
    EXPECT_EQ(copy->GetManager().GetCurrentController(StyleIdleManager::GuideKey(1)), idle);
    EXPECT_EQ(Periodic::GetCount(), periodic + 1);
    // The original keeps its idle and its key callbacks while the copy goes.
    desc->mpLifecycle->mpDestroy(copy);
    std::free(copy);
    EXPECT_EQ(Periodic::GetCount(), periodic);
    // A single space clears the layer. That it still works shows that the original's key callbacks
    // survived the destruction of the copy.
    Set("Style Idle", String(" "));
    EXPECT_EQ(style->GetManager().GetCurrentController(StyleIdleManager::GuideKey(1)), nullptr);
}

TEST(StyleModuleDefaults, TheModuleFileHoldsItsKeys) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    {
        TempFolder folder("style-module");
        Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation_Directory::Create(
            Symbol("<StyleModule>/"), String((folder.GetPath() + "/").c_str()), false);
        ASSERT_TRUE(location);
        WriteStyleModuleDefaults(location);
        PropertySet module;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*location, Symbol("module_style.prop"), &module));
        // Counts the keys of the file itself. The nested idle property sets are among them here,
        // although the scene fixture removes them from its cached module.
        EXPECT_EQ(module.GetNumKeys(false), 22);
        EXPECT_FALSE(*module.GetKeyValue<bool>(Symbol("Style Idles On"), false));
        EXPECT_TRUE(module.GetKeyValue<String>(Symbol("Style Guide5"), false)->empty());
        // Only the presence of this key and the nested set is checked; their contents are not
        // compared.
        EXPECT_NE(module.GetKeyValue<AnimOrChore>(Symbol("Style Base Idle"), false), nullptr);
        EXPECT_NE(module.GetKeyValue<PropertySet>(Symbol("Style Idle Props 3"), false), nullptr);
    }
    GameEngine::Shutdown();
}

}  // namespace style_module_test
