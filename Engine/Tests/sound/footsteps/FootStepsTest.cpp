// The footsteps module on a crab of a scene built in the test, its feet child nodes moved by
// hand: which heights make a step, the frames that move no foot, the walk animator's say, one
// sound for two feet, the round robin over the lists with unloadable sounds passed over, the
// bank and material fall-backs (the material from a hand-built footstep walk box), and the
// first step's preload.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "animation/walking/WalkAnimator.h"
#include "core/time/FrameTimer.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/types/SoundData.h"
#include "scene/SceneTestGame.h"
#include "scene/walk/WalkBoxes.h"
#include "sound/audio/AudioThread.h"
#include "sound/footsteps/FootSteps.h"
#include "sound/footsteps/Footsteps2.h"
#include "sound/modules/SoundModules.h"
#include "sound/queues/SoundMessages.h"
#include "sound/system/SoundSystemTestSupport.h"

namespace {

namespace Msg = SoundSystemInternal::SoundMessage;
using SoundSystemTest::Record;

SoundFootsteps::EnumMaterial FootstepMaterial(int32_t value) {
    SoundFootsteps::EnumMaterial material;
    material.mVal = value;
    return material;
}

class FootStepsTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        SoundModules_Register();
        SoundSystem::InitializeForTests(SoundSystem::TestStart::eNoAudioThread);
        mpImpl = &SoundSystem::Get()->GetImplementation();
        FootSteps::CreateModuleProps(CachedSet(FootSteps::kModuleFile));
        Footsteps2::CreateModuleProps(CachedSet(Footsteps2::kModuleFile));
        for (const char* name : {"step1.wav", "step2.wav", "step3.wav", "grass1.wav", "grass2.wav", "bank1.wav"})
            mSounds[name] = Handle<SoundData>(HandleObjectCache::Get()->AddGeneratedObject(
                new SoundData(Symbol(name), nullptr), GetTypeDescription<SoundData>(), Symbol(name), false));
        mSounds["missing.wav"].SetObjectByName("missing.wav");
        Scene path;
        path.mName = "path";
        AddRecord(path, "crab", {FootSteps::kModuleFile, Footsteps2::kModuleFile});
        AddRecord(path, "rock", {});
        WriteScene(path, "path.scene");
        Scene::RequestOpen(ResourceAddress(String("path.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        ASSERT_EQ(Scene::GetSceneList().size(), 1u);
        mpScene = Scene::GetSceneList().front();
        mpCrab = Find("crab");
        ASSERT_NE(mpCrab, nullptr);
        mpModule = mpCrab->GetNode()->GetObjData<FootSteps>(Symbol());
        ASSERT_NE(mpModule, nullptr);
        mpEventModule = mpCrab->GetNode()->GetObjData<Footsteps2>(Symbol());
        ASSERT_NE(mpEventModule, nullptr);
        for (const char* name : {"foot_l", "foot_r"}) {
            Ptr<Node> foot = Node::Create();
            foot->SetName(Symbol(name));
            foot->SetParent(mpCrab->GetNode());
            mFeet.push_back(foot);
        }
        FrameTimer::Get().SetFixedStep(0.033f);
        SoundFrame();
    }
    void TearDown() override {
        FrameTimer::Get().SetFixedStep(0.0f);
        FrameTimer::Get().SetTimeScale(1.0f);
        for (Ptr<Node>& foot : mFeet)
            foot->SetParent(nullptr);
        mFeet.clear();
        mSounds.clear();
        SoundSystem::Shutdown();
        SceneTestGame::TearDown();
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
    }

    template <class V>
    void SetKey(const Symbol& key, const V& value) {
        mpCrab->GetAgentProperties()->SetKeyValue(key, value);
        PropertySet::FlushPendingCallbacks();
    }
    // Watches the named feet, standing at `height` when the monitors are made.
    void WatchFeet(std::initializer_list<const char*> names, float height = 0.0f) {
        DCArray<String> list;
        for (const char* name : names)
            list.AddElement(String(name));
        for (Ptr<Node>& foot : mFeet)
            foot->SetLocalPosition(Vector3(0.0f, height, 0.0f));
        SetKey(FootSteps::kKeyFootNodes, DCArray<String>());
        SetKey(FootSteps::kKeyFootNodes, list);
    }
    FootSteps::SoundList List(std::initializer_list<const char*> names) {
        FootSteps::SoundList list;
        for (const char* name : names)
            list.AddElement(mSounds[name]);
        return list;
    }
    std::vector<Record> SoundFrame() {
        PlaybackController::UpdateAll(0.033f, 0.033f);
        SoundSystem::Update();
        mpImpl->mbHeartbeatWaiting = false;
        return SoundSystemTest::DrainWithoutHeartbeat(mpImpl->mContext.mQueueA);
    }
    // One frame with the left foot (and the right one, when given) at the heights: the names
    // of the sounds it played.
    std::vector<std::string> Step(float left, float right = -1.0f) {
        mFeet[0]->SetLocalPosition(Vector3(0.0f, left, 0.0f));
        if (right >= 0.0f)
            mFeet[1]->SetLocalPosition(Vector3(0.0f, right, 0.0f));
        FrameTimer::Get().Update();
        mpModule->Update();
        std::vector<std::string> played;
        for (const Record& record : SoundFrame())
            if (record.mId == Msg::kPlaySoundData)
                played.push_back(SoundName(record.Get<Symbol>(8)));
        return played;
    }
    // Footstep walk boxes of one material under the crab: a square of two triangles.
    void LayWalkBoxes(int32_t material) {
        auto* boxes = new WalkBoxes();
        boxes->mName = "path.wbox";
        const Vector3 corners[4] = {{-5, 0, -5}, {5, 0, -5}, {-5, 0, 5}, {5, 0, 5}};
        for (const Vector3& corner : corners)
            boxes->mVerts.AddElement()->mPos = corner;
        const int tris[2][3] = {{0, 2, 1}, {1, 2, 3}};
        for (const auto& tri : tris) {
            WalkBoxes::Tri* added = boxes->mTris.AddElement();
            for (int i = 0; i < 3; ++i)
                added->mVerts[i] = tri[i];
            added->mFootstepMaterial = FootstepMaterial(material);
        }
        boxes->UpdateDerivedData();
        mpScene->mhFootstepWalkBoxes = HandleObjectCache::Get()->AddGeneratedObject(
            boxes, GetTypeDescription<WalkBoxes>(), Symbol("path.wbox"), false);
    }
    // The name of a sound of the test by its symbol.
    std::string SoundName(const Symbol& symbol) const {
        for (const auto& entry : mSounds)
            if (Symbol(entry.first.c_str()) == symbol)
                return entry.first;
        return "?";
    }
    // A full step of the left foot: up, then down.
    std::vector<std::string> Walk(int steps) {
        std::vector<std::string> played;
        for (int i = 0; i < steps; ++i) {
            Step(0.1f);
            for (const std::string& name : Step(0.0f))
                played.push_back(name);
        }
        return played;
    }

    SoundSystemImplementation* mpImpl = nullptr;
    Scene* mpScene = nullptr;
    Agent* mpCrab = nullptr;
    FootSteps* mpModule = nullptr;
    Footsteps2* mpEventModule = nullptr;
    std::vector<Ptr<Node>> mFeet;
    std::map<std::string, Handle<SoundData>> mSounds;
};

using FootstepNames = std::vector<std::string>;

TEST_F(FootStepsTest, AFootSoundsOnlyAfterRisingAboveTheMaximumAndDroppingBelowTheMinimum) {
    SetKey(FootSteps::kKeySoundFiles, List({"step1.wav"}));
    EXPECT_EQ(Find("rock")->GetNode()->GetObjData<FootSteps>(Symbol()), nullptr);
    EXPECT_FLOAT_EQ(mpModule->GetVolume(), 0.9f);  // the module set's default
    struct Case {
        const char* mpWhat;
        float mStart;
        std::vector<float> mHeights;
        std::vector<int> mStepFrames;
    };
    const Case cases[] = {
        {"up and down", 0.04f, {0.04f, 0.08f, 0.06f, 0.04f}, {3}},
        {"staying between", 0.06f, {0.06f, 0.06f, 0.06f}, {}},
        {"made low, never high", 0.04f, {0.03f, 0.06f, 0.04f}, {}},
        {"made low, then high", 0.02f, {0.02f, 0.08f, 0.04f}, {2}},
        {"two steps", 0.0f, {0.1f, 0.0f, 0.07f, 0.08f, 0.049f}, {1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpWhat);
        WatchFeet({"foot_l", "nowhere"}, c.mStart);
        ASSERT_EQ(mpModule->GetMonitors().size(), 1u);  // no node, no monitor
        std::vector<int> frames;
        for (size_t i = 0; i < c.mHeights.size(); ++i)
            if (!Step(c.mHeights[i]).empty())
                frames.push_back(int(i));
        EXPECT_EQ(frames, c.mStepFrames);
    }
    // A minimum above the maximum: a foot between the two lifts and lands in one frame.
    SetKey(FootSteps::kKeyMinHeight, 0.1f);
    SetKey(FootSteps::kKeyMaxHeight, 0.05f);
    WatchFeet({"foot_l"}, 0.0f);
    EXPECT_EQ(Step(0.08f).size(), 1u);
    SetKey(FootSteps::kKeyMinHeight, 0.05f);
    SetKey(FootSteps::kKeyMaxHeight, 0.075f);
}

TEST_F(FootStepsTest, FramesThatMoveNothingLeaveTheFeetAlone) {
    SetKey(FootSteps::kKeySoundFiles, List({"step1.wav"}));
    struct Case {
        const char* mpWhat;
        void (*mpStill)(Scene& scene, bool still);
    };
    const Case cases[] = {
        {"scene inactive", [](Scene& scene, bool still) { scene.mbActive = !still; }},
        {"scene time scale 0", [](Scene& scene, bool still) { scene.mTimeScale = still ? 0.0f : 1.0f; }},
        {"zero frame time", [](Scene&, bool still) { FrameTimer::Get().SetTimeScale(still ? 0.0f : 1.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpWhat);
        WatchFeet({"foot_l"});
        c.mpStill(*mpScene, true);
        EXPECT_EQ(Step(0.1f), FootstepNames());  // the lift is not seen
        c.mpStill(*mpScene, false);
        EXPECT_EQ(Step(0.0f), FootstepNames());  // so the foot is still down
        c.mpStill(*mpScene, true);
        Step(0.1f);
        c.mpStill(*mpScene, false);
        EXPECT_EQ(Step(0.1f), FootstepNames());
        c.mpStill(*mpScene, true);
        EXPECT_EQ(Step(0.0f), FootstepNames());  // the drop is not seen either
        c.mpStill(*mpScene, false);
        EXPECT_EQ(Step(0.0f), FootstepNames({"step1.wav"}));
    }
}

TEST_F(FootStepsTest, AWalkAnimatorBarelyWalkingSilencesTheFeetUnlessItIsIgnored) {
    SetKey(FootSteps::kKeySoundFiles, List({"step1.wav"}));
    auto* walk = mpCrab->GetNode()->AddObjData(new WalkAnimator(), Symbol());
    ASSERT_NE(walk, nullptr);
    walk->mpForwardController = new PlaybackController();
    walk->mpForwardController->SetContribution(0.5f);
    SoundFrame();
    ASSERT_LT(walk->mpForwardController->GetEffectiveContribution(), 0.9f);
    WatchFeet({"foot_l"});
    EXPECT_EQ(Walk(2), FootstepNames());
    SetKey(FootSteps::kKeyUseWalkAnimator, false);
    EXPECT_EQ(Walk(2), FootstepNames({"step1.wav", "step1.wav"}));
    SetKey(FootSteps::kKeyUseWalkAnimator, true);
    walk->mpForwardController->SetContribution(1.0f);
    SoundFrame();
    EXPECT_EQ(Walk(1), FootstepNames({"step1.wav"}));
    walk->mpForwardController = nullptr;  // no forward controller: not walking
    EXPECT_EQ(Walk(1), FootstepNames());
}

TEST_F(FootStepsTest, BothFeetDownInOneFrameGiveOneSound) {
    SetKey(FootSteps::kKeySoundFiles, List({"step1.wav", "step2.wav"}));
    WatchFeet({"foot_l", "foot_r"});
    EXPECT_EQ(Step(0.1f, 0.1f), FootstepNames());
    EXPECT_EQ(Step(0.0f, 0.0f), FootstepNames({"step1.wav"}));
    Step(0.1f, 0.1f);
    EXPECT_EQ(Step(0.0f, 0.1f), FootstepNames({"step2.wav"}));
    EXPECT_EQ(Step(0.0f, 0.0f), FootstepNames({"step1.wav"}));
}

TEST_F(FootStepsTest, ListsPlayRoundRobinPassingOverSoundsThatDoNotLoad) {
    WatchFeet({"foot_l"});
    SetKey(FootSteps::kKeySoundFiles, List({"step1.wav", "step2.wav", "step3.wav"}));
    EXPECT_EQ(Walk(4), FootstepNames({"step1.wav", "step2.wav", "step3.wav", "step1.wav"}));
    // A new default list keeps the place: the next is the second.
    SetKey(FootSteps::kKeySoundFiles, List({"step1.wav", "missing.wav", "step3.wav"}));
    EXPECT_EQ(Walk(4), FootstepNames({"step3.wav", "step1.wav", "step3.wav", "step1.wav"}));
    SetKey(FootSteps::kKeySoundFiles, List({"missing.wav"}));
    EXPECT_EQ(Walk(1), FootstepNames());
    SetKey(FootSteps::kKeySoundFiles, FootSteps::SoundList());
    EXPECT_EQ(Walk(1), FootstepNames());  // an empty default list plays nothing
}

TEST_F(FootStepsTest, BanksAndMaterialsFallBackToTheDefaultList) {
    WatchFeet({"foot_l"});
    SetKey(FootSteps::kKeySoundFiles, List({"step1.wav"}));
    LayWalkBoxes(6);  // grass under the crab
    ASSERT_EQ(FootSteps::MaterialUnder(*mpCrab).mVal, 6);

    // No grass list: the default list.
    EXPECT_EQ(Walk(1), FootstepNames({"step1.wav"}));
    FootSteps::MaterialSounds materials;
    materials[FootstepMaterial(6)] = List({"grass1.wav", "grass2.wav"});
    SetKey(FootSteps::kKeyMaterialSoundFiles, materials);
    EXPECT_EQ(Walk(1), FootstepNames({"grass1.wav"}));
    // A new material list starts again at its first sound.
    SetKey(FootSteps::kKeyMaterialSoundFiles, materials);
    EXPECT_EQ(Walk(2), FootstepNames({"grass1.wav", "grass2.wav"}));
    // A grass list of unloadable sounds falls back to the default list.
    materials[FootstepMaterial(6)] = List({"missing.wav"});
    SetKey(FootSteps::kKeyMaterialSoundFiles, materials);
    EXPECT_EQ(Walk(1), FootstepNames({"step1.wav"}));

    // A selected bank that is not there: the own bank. One that is: its lists, its default
    // list for a material it lacks.
    SetKey(FootSteps::kKeySelectedBank, Symbol("gravel"));
    EXPECT_EQ(Walk(1), FootstepNames({"step1.wav"}));
    FootSteps::BankMap banks;
    banks[Symbol("gravel")].mSounds = List({"bank1.wav"});
    SetKey(FootSteps::kKeyBanks, banks);
    EXPECT_EQ(Walk(1), FootstepNames({"bank1.wav"}));
    banks[Symbol("gravel")].mSounds = FootSteps::SoundList();
    SetKey(FootSteps::kKeyBanks, banks);
    EXPECT_EQ(Walk(1), FootstepNames());  // its empty default list plays nothing

    // Off the walk boxes: the default material.
    mpCrab->GetNode()->SetLocalPosition(Vector3(20.0f, 0.0f, 0.0f));
    EXPECT_EQ(FootSteps::MaterialUnder(*mpCrab).mVal, 1);
}

TEST_F(FootStepsTest, TheFirstStepPreloadsEverySoundOfTheModule) {
    static std::vector<Symbol> sPreloaded;
    sPreloaded.clear();
    SoundData::GetHooks().mpQueueSoundDataForPreload = [](const SoundPreloadRequest& request) {
        sPreloaded.push_back(request.mName);
    };
    WatchFeet({"foot_l"});
    SetKey(FootSteps::kKeySoundFiles, List({"step1.wav", "step2.wav"}));
    FootSteps::MaterialSounds materials;
    materials[FootstepMaterial(6)] = List({"grass1.wav"});
    SetKey(FootSteps::kKeyMaterialSoundFiles, materials);
    FootSteps::BankMap banks;
    banks[Symbol("gravel")].mSounds = List({"bank1.wav"});
    SetKey(FootSteps::kKeyBanks, banks);
    EXPECT_FALSE(mpModule->IsPreloaded());
    EXPECT_TRUE(sPreloaded.empty());
    EXPECT_EQ(Walk(1), FootstepNames({"step1.wav"}));
    EXPECT_TRUE(mpModule->IsPreloaded());
    EXPECT_EQ(sPreloaded, (std::vector<Symbol>{Symbol("step1.wav"), Symbol("step2.wav"), Symbol("grass1.wav"),
                                               Symbol("bank1.wav")}));
    const bool* preload = mpCrab->GetAgentProperties()->GetKeyValue<bool>(FootSteps::kKeyPreload, true);
    ASSERT_NE(preload, nullptr);
    EXPECT_FALSE(*preload);  // the key is left as it was
    // From now on a changed list is preloaded at once.
    sPreloaded.clear();
    SetKey(FootSteps::kKeySoundFiles, List({"step3.wav"}));
    EXPECT_EQ(sPreloaded.size(), 3u);  // step3, grass1, bank1
    SoundData::GetHooks().mpQueueSoundDataForPreload = nullptr;
}

// ---- The event footsteps module ------------------------------------------------------------

struct FootstepEvent {
    Symbol mEvent;
    Vector3 mPosition;
    bool mb3d = false;
};

class Footsteps2Test : public FootStepsTest {
protected:
    void WatchEventFeet(std::initializer_list<const char*> names, float height = 0.0f) {
        DCArray<Symbol> list;
        for (const char* name : names)
            list.AddElement(Symbol(name));
        for (Ptr<Node>& foot : mFeet)
            foot->SetLocalPosition(Vector3(0.0f, height, 0.0f));
        SetKey(Footsteps2::kKeyFootNodes, DCArray<Symbol>());
        SetKey(Footsteps2::kKeyFootNodes, list);
    }
    // One frame with the feet at the heights (left at x -0.2, right at x 0.2): the events played.
    std::vector<FootstepEvent> EventStep(float left, float right) {
        mFeet[0]->SetLocalPosition(Vector3(-0.2f, left, 0.0f));
        mFeet[1]->SetLocalPosition(Vector3(0.2f, right, 0.0f));
        FrameTimer::Get().Update();
        mpEventModule->Update();
        std::vector<FootstepEvent> played;
        for (const Record& record : SoundFrame())
            if (record.mId == Msg::kPlaySoundEventData) {
                const auto block = record.Get<SoundSystemInternal::ChannelRequest>(16);
                played.push_back({record.Get<Symbol>(8), block.mPosition, block.mb3D != 0});
            }
        return played;
    }
    std::vector<Symbol> EventWalk() {
        EventStep(0.1f, 0.1f);
        std::vector<Symbol> events;
        for (const FootstepEvent& played : EventStep(0.0f, 0.1f))
            events.push_back(played.mEvent);
        EventStep(0.0f, 0.0f);  // the right foot sounds too; not counted
        return events;
    }
    static SoundEventName<0> Event(const char* guid) {
        SoundEventName<0> name;
        name.mEventGuid = Symbol(guid);
        return name;
    }
};

TEST_F(Footsteps2Test, EachFootThatLandsPlaysItsEventWhereItLanded) {
    Footsteps2::FootstepBank bank;
    bank.mEventName = Event("{step}");
    SetKey(Footsteps2::kKeyDefaultBank, bank);
    mpCrab->GetNode()->SetLocalPosition(Vector3(1.0f, 0.0f, 2.0f));
    WatchEventFeet({"foot_l", "foot_r", "nowhere"});
    ASSERT_EQ(mpEventModule->GetMonitors().size(), 2u);
    EXPECT_TRUE(EventStep(0.1f, 0.1f).empty());
    const std::vector<FootstepEvent> played = EventStep(0.0f, 0.0f);
    ASSERT_EQ(played.size(), 2u);  // one event per foot
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(played[i].mEvent, Symbol("{step}"));
        EXPECT_TRUE(played[i].mb3d);
        EXPECT_FLOAT_EQ(played[i].mPosition.x, i == 0 ? 0.8f : 1.2f);
        EXPECT_FLOAT_EQ(played[i].mPosition.z, 2.0f);
    }
    // The heights' hysteresis: 0.04, 0.08, 0.06, 0.04 gives one event, at the last.
    WatchEventFeet({"foot_l"}, 0.04f);
    EXPECT_TRUE(EventStep(0.04f, 0.0f).empty());
    EXPECT_TRUE(EventStep(0.08f, 0.0f).empty());
    EXPECT_TRUE(EventStep(0.06f, 0.0f).empty());
    EXPECT_EQ(EventStep(0.04f, 0.0f).size(), 1u);
    // A minimum above the maximum: a foot between the two lifts and lands in one frame.
    SetKey(Footsteps2::kKeyMinHeight, 0.1f);
    SetKey(Footsteps2::kKeyMaxHeight, 0.05f);
    EXPECT_EQ(EventStep(0.08f, 0.0f).size(), 1u);
    SetKey(Footsteps2::kKeyMinHeight, 0.05f);
    SetKey(Footsteps2::kKeyMaxHeight, 0.075f);
    // A new foot list starts every foot down again: a low foot waits for a lift.
    EventStep(0.1f, 0.0f);
    WatchEventFeet({"foot_l"}, 0.1f);
    mFeet[0]->SetLocalPosition(Vector3());
    EXPECT_TRUE(EventStep(0.0f, 0.0f).empty());
    // Standing still: nothing.
    mpScene->mbActive = false;
    EventStep(0.1f, 0.0f);
    EXPECT_TRUE(EventStep(0.0f, 0.0f).empty());
    mpScene->mbActive = true;
}

TEST_F(Footsteps2Test, MaterialsAndBanksFallBackToTheDefaultEventButAnEmptyEntrySilences) {
    LayWalkBoxes(14);  // a puddle
    Footsteps2::FootstepBank own;
    own.mEventName = Event("{step}");
    SetKey(Footsteps2::kKeyDefaultBank, own);
    WatchEventFeet({"foot_l"});
    // No puddle entry: the default event.
    EXPECT_EQ(EventWalk(), std::vector<Symbol>{Symbol("{step}")});
    own.mMaterialMap[FootstepMaterial(14)] = Event("{splash}");
    SetKey(Footsteps2::kKeyDefaultBank, own);
    EXPECT_EQ(EventWalk(), std::vector<Symbol>{Symbol("{splash}")});
    // A puddle entry naming no event: nothing, and no fall-back.
    own.mMaterialMap[FootstepMaterial(14)] = SoundEventName<0>();
    SetKey(Footsteps2::kKeyDefaultBank, own);
    EXPECT_EQ(EventWalk(), std::vector<Symbol>());
    // A selected bank that is not there: the default bank.
    own.mMaterialMap.clear();
    SetKey(Footsteps2::kKeyDefaultBank, own);
    SetKey(Footsteps2::kKeySelectedBank, Symbol("stone"));
    EXPECT_EQ(EventWalk(), std::vector<Symbol>{Symbol("{step}")});
    Footsteps2::BankMap banks;
    banks[Symbol("stone")].mEventName = Event("{stone}");
    SetKey(Footsteps2::kKeyBanks, banks);
    EXPECT_EQ(EventWalk(), std::vector<Symbol>{Symbol("{stone}")});
}

}  // namespace
