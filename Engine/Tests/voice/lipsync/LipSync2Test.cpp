// The second lip-sync generation: a line's phoneme chore played under its lip-sync controller,
// a table change that cross-fades to the new table's chore, the enable switch, the style
// transition's states, and a stopped line that lets go of its chore instances.
#include <gtest/gtest.h>

#include <memory>

#include "animation/Animation.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/locomotion/AgentMap.h"
#include "animation/chores/AnimationManager.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "animation/values/interface/SingleValue.h"
#include "engine/GameEngine.h"
#include "core/time/FrameTimer.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"
#include "voice/PhonemeKey.h"
#include "voice/VoiceAnimatedValueTypes.h"
#include "scene/SceneTestGame.h"
#include "scene/world/Scene.h"
#include "voice/lipsync/LipSync.h"
#include "voice/lipsync/LipSync2.h"

namespace lip_sync_2_test {

// A mixer's entry for a controller, blending through `map`, as a chore's animation adds one.
struct MixerEntryOn {
    MixerEntryOn(PlaybackController& controller, const HandleBase& map) : mpController(&controller) {
        mpEntry->mpController = &controller;
        mpEntry->SetTransitionMap(map);
        controller.AddListener(mpEntry.get());
    }
    ~MixerEntryOn() { mpController->RemoveListener(mpEntry.get()); }
    MixerEntryOn(const MixerEntryOn&) = delete;
    MixerEntryOn& operator=(const MixerEntryOn&) = delete;

    Ptr<PlaybackController> mpController;
    std::unique_ptr<AnimationMixerValueInfo> mpEntry = std::make_unique<AnimationMixerValueInfo>();
};

class LipSync2Lines : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Voice_ProvideAnimatedValueTypes();
        Meta_RegisterMixerCreation();
        LipSync::Register();
        LipSync::CreateModuleProps(CachedSet(LipSync::kModuleFile));
        CachedSet("module_scene.prop").SetKeyValue(Symbol("Scene Render Priority"), int32_t(0));
        mhCalm = Table("calm.ptable");
        mhLoud = Table("loud.ptable");
        PhonemeKey key;
        key.mPhoneme = Symbol("AA");
        key.mHoldTime = 0.2f;
        const float time = 0.0f;
        auto* line = new Animation();
        line->mValues.AddElement(Voice_MakePhonemeTrack(Symbol("Phoneme"), eValueKind_Property, &time, &key, 1));
        mhLine = Generated(line, "hail.anm");
        Scene scene;
        scene.mName = "harbour";
        AddRecord(scene, "harbour", {"module_scene.prop"});
        AddRecord(scene, "crab", {LipSync::kModuleFile});
        WriteScene(scene, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        for (int i = 0; i < 20 && !Scene::GetStepAddList().empty(); ++i)
            Frame();
        Frame();
        ASSERT_NE(Find("crab"), nullptr);
        mpModule = LipSync2::Find(*Find("crab"));
        ASSERT_NE(mpModule, nullptr);
        mVoiceChore.AddAgent(String("crab"));
        mpVoiceInst.reset(ChoreAgentInst::Create(mVoiceChore, mVoiceChore.GetAgent(0), Find("crab"), nullptr, nullptr));
    }
    void TearDown() override {
        // The lines stop before the voice's chore agent instance goes, as a chore's do.
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
        mpVoiceInst.reset();
        mhLine = Handle<Animation>();
        mhCalm = mhLoud = Handle<PhonemeTable>();
        SceneTestGame::TearDown();
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
    }
    template <class T>
    static Handle<T> Generated(T* object, const char* name) {
        return Handle<T>(HandleObjectCache::Get()->AddGeneratedObject(object, GetTypeDescription<T>(), Symbol(name), false));
    }
    static Handle<PhonemeTable> Table(const char* name) {
        // "AA" keys the float "Mouth Open": an agent with that key mixes it.
        auto* table = new PhonemeTable();
        const std::string name_AA = std::string(name) + "_AA.anm";
        auto* animation = new Animation();
        animation->mLength = 1.0f;
        auto* open = new SingleValue<float>(1.0f);
        open->mName = Symbol("Mouth Open");
        open->SetType(eValueKind_Property);
        animation->mValues.AddElement(Ptr<AnimationValueInterfaceBase>(open));
        table->SetEntryAnimation(Symbol("AA"), Generated(animation, name_AA.c_str()));
        return Generated(table, name);
    }
    PropertySet& Props() { return *Find("crab")->GetAgentProperties(); }
    template <class T>
    void SetKey(const char* key, const T& value) {
        Props().SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
    // A line played under a line controller of 2 s, which is also its lip-sync controller.
    Ptr<PlaybackController> Play() {
        Ptr<PlaybackController> line(new PlaybackController());
        line->SetLength(2.0f);
        line->Play();
        ChoreResourceContext context;
        context.mpAgentInst = mpVoiceInst.get();
        context.mpResource = &mVoiceResource;
        context.mpController = line.Get();
        mpModule->PlayLine(mhLine, line, line, context);
        return line;
    }

    Handle<PhonemeTable> mhCalm, mhLoud;
    Handle<Animation> mhLine;
    LipSync2* mpModule = nullptr;
    Chore mVoiceChore;
    ChoreResource mVoiceResource;
    std::unique_ptr<ChoreAgentInst> mpVoiceInst;
};

TEST_F(LipSync2Lines, ALinePlaysItsTablesChoreAndATableChangeCrossFades) {
    // The module set brings in both generations.
    EXPECT_NE(Find("crab")->GetNode()->GetObjData<LipSync>(Symbol()), nullptr);
    // The style keys are on the agent's own set from the start.
    EXPECT_TRUE(Props().HasKey(Symbol("Style Guide:Incoming Contribution"), true));
    EXPECT_TRUE(Props().HasKey(Symbol("Style Guide:Transition"), true));
    SetKey("Phoneme Table", mhCalm);
    EXPECT_EQ(mpModule->GetPhonemeTable().GetObjectName(), Symbol("calm.ptable"));
    SetKey("Phoneme Table", Handle<PhonemeTable>());  // ignored
    EXPECT_EQ(mpModule->GetPhonemeTable().GetObjectName(), Symbol("calm.ptable"));

    Ptr<PlaybackController> line = Play();
    PhonemeAnimationData* record = mpModule->FindLine(line.Get());
    ASSERT_NE(record, nullptr);
    PlaybackController* calm = record->FindTableController(mhCalm);
    ASSERT_NE(calm, nullptr);
    EXPECT_FLOAT_EQ(calm->GetContribution(), 1.0f) << "the first table shows at once";
    EXPECT_EQ(calm->GetParent().Get(), line.Get());
    EXPECT_NE(calm->GetObjData<ChoreInst>(Symbol()), nullptr);

    SetKey("Phoneme Table", mhLoud);
    PlaybackController* loud = record->FindTableController(mhLoud);
    ASSERT_NE(loud, nullptr);
    EXPECT_TRUE(calm->mFlags.Test(ePlaybackFading));
    EXPECT_FLOAT_EQ(calm->mFadeTo, 0.0f);
    EXPECT_FLOAT_EQ(loud->mFadeTo, 1.0f);
    EXPECT_FLOAT_EQ(loud->mFadeDuration, PhonemeAnimationData::kDefaultRampSeconds);

    // Off: the line's controller goes to 0 at once; back on: 1.
    SetKey("Phoneme Enable", false);
    EXPECT_FLOAT_EQ(line->GetContribution(), 0.0f);
    SetKey("Phoneme Enable", true);
    EXPECT_FLOAT_EQ(line->GetContribution(), 1.0f);

    // The line stops: its record lets go of both tables' controllers and their chore instances
    // and is dropped at the next update.
    Ptr<PlaybackController> calmHeld(calm);
    line->Stop();
    EXPECT_EQ(record->FindTableController(mhCalm), nullptr);
    EXPECT_EQ(calmHeld->GetObjData<ChoreInst>(Symbol()), nullptr);
    mpModule->Update();
    EXPECT_EQ(mpModule->GetLineCount(), 0);
}

// A table's chore plays on the line's time, though its controller rests paused between fades:
// 0.75 s into a line whose "AA" key fades in from 0.25 s and holds to 1 s, the key's resource
// and the "Default" phoneme's both show at full contribution (or above: a smooth hold bulges).
TEST_F(LipSync2Lines, ATablesChoreRunsOnTheLinesTime) {
    SetKey("Phoneme Table", mhCalm);
    PhonemeKey key;
    key.mPhoneme = Symbol("AA");
    key.mFadeInTime = 0.25f;
    key.mHoldTime = 0.5f;
    key.mFadeOutTime = 0.25f;
    const float time = 0.25f;
    auto* animation = new Animation();
    animation->mValues.AddElement(Voice_MakePhonemeTrack(Symbol("Phoneme"), eValueKind_Property, &time, &key, 1));
    mhLine = Generated(animation, "long_hail.anm");
    Ptr<PlaybackController> line = Play();
    PhonemeAnimationData* record = mpModule->FindLine(line.Get());
    ASSERT_NE(record, nullptr);
    PlaybackController* calm = record->FindTableController(mhCalm);
    ASSERT_NE(calm, nullptr);
    ChoreInst* chore = calm->GetObjData<ChoreInst>(Symbol());
    ASSERT_NE(chore, nullptr);
    for (int i = 0; i < 4; ++i) {  // the first pass only starts the line
        PlaybackController::UpdateAll(0.25f, 0.25f);
        mpModule->Update();
        ChoreInst::UpdateAll();
    }
    ASSERT_FLOAT_EQ(line->GetTime(), 0.75f);
    EXPECT_FLOAT_EQ(calm->GetTime(), 0.75f);
    ASSERT_EQ(chore->GetAgentInsts().size(), 1u);
    const std::vector<ChoreAgentInst::SyncValue>& resources = chore->GetAgentInsts()[0]->mContributionSyncValues;
    ASSERT_EQ(resources.size(), 2u);
    for (const ChoreAgentInst::SyncValue& resource : resources)
        EXPECT_GE(resource.mpController->GetContribution(), 1.0f);  // the smooth hold rises above its keys
}

TEST_F(LipSync2Lines, TransitionTextsStartAndEndTheBlendByName) {
    struct Step {
        const char* mpText;
        bool mbPending;
    };
    const Step steps[] = {
        {"Calm:Start Transition", true},
        {"Calm:End Transition", false},
        {"Calm:Start Transition", true},
        {"Loud:Start Transition", true},
        {"Calm:End Transition", true},  // the last text names another transition: ignored
        {"Calm:Start Transition", true},
        {"Calm:End Transition", false},
        {"Both:Start Transition:End Transition", true},  // holding both starts one
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mpText);
        SetKey("Style Guide:Transition", String(step.mpText));
        EXPECT_EQ(mpModule->IsTransitionPending(), step.mbPending);
        EXPECT_FALSE(mpModule->IsTransitionBlending());
    }
    // A table change while pending starts the blend: the new table at least the incoming
    // contribution, one priority above.
    SetKey("Phoneme Table", mhCalm);
    Ptr<PlaybackController> line = Play();
    SetKey("Style Guide:Incoming Contribution", 0.4f);
    SetKey("Style Guide:Outgoing Contribution", 0.6f);
    SetKey("Phoneme Table", mhLoud);
    EXPECT_TRUE(mpModule->IsTransitionBlending());
    PhonemeAnimationData* record = mpModule->FindLine(line.Get());
    ASSERT_NE(record, nullptr);
    PlaybackController* loud = record->FindTableController(mhLoud);
    ASSERT_NE(loud, nullptr);
    EXPECT_GE(loud->GetContribution(), 0.4f);
    EXPECT_EQ(loud->GetPriority(), PhonemeAnimationData::kRestPriority + 1);
    EXPECT_LE(record->FindTableController(mhCalm)->GetContribution(), 0.6f);
    // A mixer entry of each table's chore blends through a transition map, locked while held.
    PlaybackController* calm = record->FindTableController(mhCalm);
    ASSERT_NE(calm, nullptr);
    HandleObjectInfo* map = mhLine.GetHandleObjectInfo();
    ASSERT_NE(map, nullptr);
    const int32_t unlocked = map->GetLockCount();
    MixerEntryOn calmEntry(*calm, mhLine), loudEntry(*loud, mhLine);
    ASSERT_EQ(map->GetLockCount(), unlocked + 2);
    SetKey("Style Guide:Transition", String("Both:End Transition"));
    EXPECT_FALSE(mpModule->IsTransitionPending());
    EXPECT_FLOAT_EQ(loud->GetContribution(), 1.0f);
    EXPECT_EQ(loud->GetPriority(), PhonemeAnimationData::kRestPriority);
    EXPECT_FLOAT_EQ(calm->GetContribution(), 0.0f);
    // The end of the transition empties the map on both tables' mixers and lets go of its locks.
    EXPECT_EQ(calmEntry.mpEntry->mhTransitionMap.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(loudEntry.mpEntry->mhTransitionMap.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(map->GetLockCount(), unlocked);
}

// A table change cross-fades on the frame clock while both tables' controllers rest paused;
// the finished fade leaves each table's mixers without a transition map.
TEST_F(LipSync2Lines, ATableChangeCrossFadesFrameByFrameAndEndsWithoutTheMap) {
    SetKey("Phoneme Table", mhCalm);
    Ptr<PlaybackController> line = Play();
    SetKey("Phoneme Table", mhLoud);
    PhonemeAnimationData* record = mpModule->FindLine(line.Get());
    ASSERT_NE(record, nullptr);
    PlaybackController* calm = record->FindTableController(mhCalm);
    PlaybackController* loud = record->FindTableController(mhLoud);
    ASSERT_NE(calm, nullptr);
    ASSERT_NE(loud, nullptr);
    ASSERT_TRUE(loud->mFlags.Test(ePlaybackFading));
    MixerEntryOn calmEntry(*calm, mhLine), loudEntry(*loud, mhLine);
    FrameTimer::Get().SetFixedStep(0.05f);
    FrameTimer::Get().Update();
    // The controllers' own pass does not step a resting controller's fade.
    PlaybackController::UpdateAll(0.05f, 0.05f);
    EXPECT_FLOAT_EQ(calm->GetContribution(), 1.0f);
    EXPECT_FLOAT_EQ(loud->GetContribution(), 0.0f);
    // Two frames of the 0.25 s fade: g = 0.4 on the curve -g^3 + 1.5 g^2 + 0.5 g.
    mpModule->Update();
    mpModule->Update();
    EXPECT_NEAR(loud->GetContribution(), 0.376f, 1e-4f);
    EXPECT_NEAR(calm->GetContribution(), 0.624f, 1e-4f);
    int frames = 2;
    while (loud->mFlags.Test(ePlaybackFading) && frames < 10) {
        mpModule->Update();
        ++frames;
    }
    FrameTimer::Get().SetFixedStep(0.0f);
    EXPECT_LE(frames, 6);
    EXPECT_FALSE(calm->mFlags.Test(ePlaybackFading));
    EXPECT_FLOAT_EQ(loud->GetContribution(), 1.0f);
    EXPECT_FLOAT_EQ(calm->GetContribution(), 0.0f);
    EXPECT_TRUE(loud->IsPaused());
    EXPECT_TRUE(calm->IsPaused());
    EXPECT_EQ(calmEntry.mpEntry->mhTransitionMap.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(loudEntry.mpEntry->mhTransitionMap.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(loud->GetPriority(), PhonemeAnimationData::kRestPriority);
}

// Under new style idles the cross-fade takes the time of the agent's style idle in its facial
// style-idle set (the agent map's first style idle that is not a "-BODY" one), the new
// table's controller goes one priority above the old one's, and both tables' chores mix
// through the style's transition map until the fade ends.
TEST_F(LipSync2Lines, NewStyleIdlesTimeTheCrossFadeAndMixThroughTheStylesTransitionMap) {
    auto* map = new AgentMap();
    AgentMap::AgentMapEntry& entry = map->maAgents[String("crab")];
    entry.mzName = "crab";
    entry.mazStyleIdles.insert(String("crab-BODY.prop"));
    entry.mazStyleIdles.insert(String("faces/crab_face.prop"));
    Generated(map, "test.amap");
    PropertySet& styles = CachedSet("crab_face.prop");
    PropertySet calm;
    calm.SetKeyValue(Symbol("Style Idle- Transition Time Override"), 0.5f);
    // Any handle stands for the style's transition map here.
    const Handle<Animation> transitionMap = Generated(new Animation(), "calm_map.anm");
    calm.SetKeyValue(Symbol("Style Idle- Transition Map"), transitionMap);
    const int32_t unlocked = transitionMap.GetHandleObjectInfo()->GetLockCount();
    styles.SetKeyValue(Symbol("Calm"), calm);
    *GameEngine::GetPreferences() = Generated(new PropertySet(), "prefs.prop");
    PropertySet& prefs = *GameEngine::GetPreferenceSet();
    prefs.SetKeyValue(Symbol("Agent Map"), String("test.amap"));
    prefs.SetKeyValue(Symbol("Use New Style Idles"), true);
    SetKey("Style Idle", String("Calm"));
    SetKey("Mouth Open", 0.0f);
    mpModule->SetAgent(Find("crab"));
    EXPECT_EQ(mpModule->mhStyleIdleProps.GetObjectName(), Symbol("crab_face.prop"));

    SetKey("Phoneme Table", mhCalm);
    Ptr<PlaybackController> line = Play();
    SetKey("Phoneme Table", mhLoud);
    PhonemeAnimationData* record = mpModule->FindLine(line.Get());
    ASSERT_NE(record, nullptr);
    PlaybackController* loud = record->FindTableController(mhLoud);
    ASSERT_NE(loud, nullptr);
    EXPECT_FLOAT_EQ(loud->mFadeDuration, 0.5f);
    PlaybackController* calmController = record->FindTableController(mhCalm);
    ASSERT_NE(calmController, nullptr);
    EXPECT_EQ(loud->GetPriority(), calmController->GetPriority() + 1);

    // Both tables' chores mix the crab's "Mouth Open" through the style's transition map, each
    // entry holding one lock on it, until the cross-fade, stepped frame by frame, is over.
    AnimationManager* manager = AnimationManager::Find(Find("crab")->GetNode());
    ASSERT_NE(manager, nullptr);
    auto mixed = manager->mRuntimeValues.find(Symbol("Mouth Open"));
    ASSERT_NE(mixed, manager->mRuntimeValues.end());
    AnimationMixerBase& mixer = *mixed->second.mpMixer;
    const auto entryOf = [&mixer](PlaybackController* controller) {
        for (const AnimationMixerValueList* list : {&mixer.mActiveValues, &mixer.mInactiveValues})
            for (AnimationMixerValueInfo* entry = list->mpHead; entry != nullptr; entry = entry->mpNext)
                if (entry->mpController.Get() == controller)
                    return entry;
        return static_cast<AnimationMixerValueInfo*>(nullptr);
    };
    AnimationMixerValueInfo* calmEntry = entryOf(calmController);
    AnimationMixerValueInfo* loudEntry = entryOf(loud);
    ASSERT_NE(calmEntry, nullptr);
    ASSERT_NE(loudEntry, nullptr);
    EXPECT_EQ(calmEntry->mhTransitionMap.GetHandleObjectInfo(), transitionMap.GetHandleObjectInfo());
    EXPECT_EQ(loudEntry->mhTransitionMap.GetHandleObjectInfo(), transitionMap.GetHandleObjectInfo());
    EXPECT_EQ(transitionMap.GetHandleObjectInfo()->GetLockCount(), unlocked + 2);
    FrameTimer::Get().SetFixedStep(0.1f);
    FrameTimer::Get().Update();
    for (int frame = 0; frame < 7 && loud->mFlags.Test(ePlaybackFading); ++frame)
        mpModule->Update();
    FrameTimer::Get().SetFixedStep(0.0f);
    EXPECT_FALSE(loud->mFlags.Test(ePlaybackFading));
    EXPECT_FLOAT_EQ(loud->GetContribution(), 1.0f);
    EXPECT_FLOAT_EQ(calmController->GetContribution(), 0.0f);
    EXPECT_EQ(entryOf(calmController), calmEntry);
    EXPECT_EQ(calmEntry->mhTransitionMap.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(loudEntry->mhTransitionMap.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(transitionMap.GetHandleObjectInfo()->GetLockCount(), unlocked);
    line->Stop();
    *GameEngine::GetPreferences() = Handle<PropertySet>();
    AgentMap::ResetGameAgentMapPin();
}

}  // namespace lip_sync_2_test
