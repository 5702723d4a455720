#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/callbacks/FunctionBase.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "scene/world/SceneAudio.h"
#include "scene/SceneTestGame.h"
#include "sound/SoundBankRegistry.h"
#include "sound/SoundSceneAudio.h"
#include "sound/SoundTypes.h"
#include "sound/system/SoundSystemImplementation.h"
#include "sound/system/SoundSystemTestSupport.h"
#include "script/runtime/PlaybackController.h"

namespace {

using Banks = DCArray<FileName<SoundEventBankDummy>>;

Banks BankList(std::initializer_list<const char*> names) {
    Banks banks;
    for (const char* name : names)
        banks.AddElement()->mFileName = Symbol(name);
    return banks;
}

// "harbour": its scene agent, a camera agent "cam" and the agents "boat", "gull" and "mic".
class SceneAudioTest : public SceneTestGame {
public:
    void SetUp() override {
        SceneTestGame::SetUp();
        SoundSceneAudio_Register();
        SoundBankRegistry::Clear();
        PropertySet& module = CachedSet("module_scene.prop");
        module.SetKeyValue(Symbol("Scene Render Priority"), int32_t(0));
        module.SetKeyValue(Symbol("Scene Audio: Listener"), String());
        module.SetKeyValue(Symbol("Scene Audio: Player Origin"), String());
        module.SetKeyValue(Symbol("Scene Audio: Master"), 1.0f);
        module.SetKeyValue(Symbol("Scene Audio Reverb"), SoundReverbPreset{6});
        module.SetKeyValue(Symbol("Scene Audio Event Banks"), BankList({"harbour.bank", "gulls.bank"}));
        module.SetKeyValue(Symbol("Scene Preloadable"), true);
        module.SetKeyValue(Symbol("FX Color Enabled"), false);
        CachedSet("module_camera.prop");
        Scene harbour;
        harbour.mName = "harbour";
        AddRecord(harbour, "harbour", {"module_scene.prop"});
        AddRecord(harbour, "cam", {"module_camera.prop"});
        for (const char* name : {"boat", "gull", "mic"})
            AddRecord(harbour, name, {});
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        ASSERT_EQ(Scene::GetSceneList().size(), 1u);
        mpScene = Scene::GetSceneList().front();
        mpCamera = Find("cam")->GetNode()->GetObjData<Camera>(Symbol());
        ASSERT_NE(mpCamera, nullptr);
    }
    void TearDown() override {
        SceneTestGame::TearDown();
        // The reverb preset is the process's, kept after its scene: later tests start with none.
        Scene::OnReverbPresetChanged(0);
        SceneAudioHooks::Install(SceneAudioHooks());
        SoundBankRegistry::Clear();
    }

    // Makes the camera the scene's active one (on top of its base layer).
    void Activate(Camera* camera) {
        mpScene->PushCamera(camera);
        ASSERT_EQ(mpScene->GetActiveCamera(), camera);
    }
    void SetSceneKey(const char* key, const String& value) {
        Find("harbour")->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }

    Scene* mpScene = nullptr;
    Camera* mpCamera = nullptr;
};

}  // namespace

TEST_F(SceneAudioTest, ListenerAndPlayerOriginFallBackInOrder) {
    Agent* cam = Find("cam");
    Agent* boat = Find("boat");
    Agent* gull = Find("gull");
    Agent* mic = Find("mic");
    auto* listener = new SoundListenerInterface();
    listener->mListenerAgentName = "gull";
    listener->mPlayerOriginName = "boat";
    mic->GetNode()->AddObjData(listener, Symbol());

    // Each step changes one thing, then the listener and player origin that result.
    const struct {
        const char* mpStep;
        void (*mpRun)(SceneAudioTest&);
        Agent* mpListener;
        Agent* mpOrigin;
    } steps[] = {
        {"nothing set, no camera", [](SceneAudioTest&) {}, nullptr, nullptr},
        {"an active camera", [](SceneAudioTest& t) { t.Activate(t.mpCamera); }, cam, nullptr},
        {"a listener module's agent that is not there",
         [](SceneAudioTest& t) { t.mpScene->SetListenerInterfaceAgentName(Symbol("nobody")); }, cam, nullptr},
        {"the listener module", [](SceneAudioTest& t) { t.mpScene->SetListenerInterfaceAgentName(Symbol("mic")); },
         gull, boat},
        {"scene keys naming no record",
         [](SceneAudioTest& t) {
             t.SetSceneKey("Scene Audio: Listener", "nobody");
             t.SetSceneKey("Scene Audio: Player Origin", "nobody");
         },
         gull, boat},
        {"scene keys",
         [](SceneAudioTest& t) {
             t.SetSceneKey("Scene Audio: Listener", "boat");
             t.SetSceneKey("Scene Audio: Player Origin", "gull");
         },
         boat, gull},
        {"camera overrides",
         [](SceneAudioTest& t) {
             t.mpCamera->mpAudioListenerOverride = Find("mic");
             t.mpCamera->mpAudioPlayerOriginOverride = Find("cam");
         },
         mic, cam},
    };
    for (const auto& step : steps) {
        step.mpRun(*this);
        EXPECT_EQ(mpScene->GetAudioListenerAgent().Get(), step.mpListener) << step.mpStep;
        EXPECT_EQ(mpScene->GetAudioPlayerOriginAgent().Get(), step.mpOrigin) << step.mpStep;
    }

    // A destroyed agent is no longer the scene's listener.
    mpCamera->mpAudioListenerOverride = nullptr;
    mpScene->DestroyAgent(Ptr<Agent>(boat));
    Frame();
    EXPECT_EQ(Find("boat"), nullptr);
    EXPECT_EQ(mpScene->GetAudioListenerAgent().Get(), gull);  // the module's, again
}

TEST_F(SceneAudioTest, ReverbPresetSnapshotAndEventBanks) {
    // Taken from the module set when the scene agent was set up; -1 keeps the preset.
    EXPECT_EQ(Scene::GetReverbPreset(), 6);
    PropertySet* props = Find("harbour")->GetAgentProperties();
    props->SetKeyValue(Symbol("Scene Audio Reverb"), SoundReverbPreset{-1});
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(Scene::GetReverbPreset(), 6);
    props->SetKeyValue(Symbol("Scene Audio Reverb"), SoundReverbPreset{2});
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(Scene::GetReverbPreset(), 2);

    // A second list replaces the first.
    EXPECT_EQ(SoundBankRegistry::GetSceneBanks(Symbol("harbour")),
              (std::vector<Symbol>{Symbol("harbour.bank"), Symbol("gulls.bank")}));
    EXPECT_TRUE(SoundBankRegistry::HasChanged());
    props->SetKeyValue(Symbol("Scene Audio Event Banks"), BankList({"storm.bank"}));
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(SoundBankRegistry::GetSceneBanks(Symbol("harbour")), std::vector<Symbol>{Symbol("storm.bank")});
    // An emptied list is a change the sound system must hear of.
    SoundBankRegistry::ClearChanged();
    props->SetKeyValue(Symbol("Scene Audio Event Banks"), BankList({}));
    PropertySet::FlushPendingCallbacks();
    EXPECT_TRUE(SoundBankRegistry::GetSceneBanks(Symbol("harbour")).empty());
    EXPECT_TRUE(SoundBankRegistry::HasChanged());

    // The snapshot event: empty and of kind 1 without a module, the reverb module's names,
    // then the active camera's override once it names an event.
    EXPECT_EQ(mpScene->GetReverbSnapshotEvent().mEventGuid, Symbol());
    EXPECT_EQ(mpScene->GetReverbSnapshotEvent().GetKind(), 1);
    auto* reverb = new SoundReverbInterface();
    reverb->mSnapshot.mEventGuid = Symbol("{cave}");
    reverb->mSnapshot.mEventName = Symbol("snapshot:/cave");
    Find("gull")->GetNode()->AddObjData(reverb, Symbol());
    mpScene->SetReverbInterfaceAgentName(Symbol("gull"));
    Activate(mpCamera);
    EXPECT_EQ(mpScene->GetReverbSnapshotEvent().mEventName, Symbol("snapshot:/cave"));
    // The camera's key "Audio Reverb Event Snapshot Override" sets the override.
    PropertySet* cameraProps = mpCamera->GetAgent()->GetAgentProperties();
    SoundEventName<1> hall;
    hall.mEventName = Symbol("snapshot:/hall");  // no event yet
    cameraProps->SetKeyValue(Symbol("Audio Reverb Event Snapshot Override"), hall);
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(mpCamera->GetReverbSnapshotOverride().mEventName, Symbol("snapshot:/hall"));
    EXPECT_EQ(mpScene->GetReverbSnapshotEvent().mEventName, Symbol("snapshot:/cave"));
    hall.mEventGuid = Symbol("{hall}");
    cameraProps->SetKeyValue(Symbol("Audio Reverb Event Snapshot Override"), hall);
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(mpScene->GetReverbSnapshotEvent().mEventName, Symbol("snapshot:/hall"));
    EXPECT_EQ(mpScene->GetReverbSnapshotEvent().GetKind(), 1);

    // A reverb override that does not load leaves the scene's definition.
    mpCamera->mhAudioReverbOverride.SetObject(ResourceAddress(Symbol("missing.reverb")),
                                              GetTypeDescription<SoundReverbDefinition>());
    EXPECT_EQ(mpScene->GetReverbDefinition().GetHandleObjectInfo(), nullptr);
}

// Records, bound to the scene, each firing of its key: the scene's own callbacks were
// registered first, so the keys fire in the order the scene registered them.
class KeyFiringLog final : public FunctionBase {
public:
    KeyFiringLog(Scene* scene, const char* key, std::vector<std::string>* log) : mpScene(scene), mpKey(key), mpLog(log) {}
    bool Equals(const FunctionBase& other) const override { return &other == static_cast<const FunctionBase*>(this); }
    void* GetBoundObject() const override { return mpScene; }
    void Call(void*, MetaClassDescription*) override { mpLog->push_back(mpKey); }

private:
    Scene* mpScene;
    const char* mpKey;
    std::vector<std::string>* mpLog;
};

TEST_F(SceneAudioTest, SceneKeysFireInTheirRegistrationOrder) {
    const std::vector<std::string> order = {"Scene Render Priority", "Scene Audio: Listener",
                                            "Scene Audio: Player Origin", "Scene Audio: Master",
                                            "Scene Audio Reverb", "Scene Audio Event Banks",
                                            "Scene Preloadable", "FX Color Enabled"};
    PropertySet* props = Find("harbour")->GetAgentProperties();
    std::vector<std::string> fired;
    for (auto it = order.rbegin(); it != order.rend(); ++it)  // added backwards: the set's order wins
        props->AddKeyCallback(Symbol(it->c_str()), new KeyFiringLog(mpScene, it->c_str(), &fired));
    props->FireAllKeyCallbacks(mpScene);
    EXPECT_EQ(fired, order);
}

// A dialog line spoken by a live agent is looked up in that agent's banks; without one, or
// once it is gone, in the play's own owner's.
TEST_F(SceneAudioTest, TheSpeakingAgentOwnsItsDialogLine) {
    SoundSystem::InitializeForTests(SoundSystem::TestStart::eNoAudioThread);
    SoundSystemImplementation& impl = SoundSystem::Get()->GetImplementation();
    const struct {
        const char* mpOwner;
        float mLength;
    } maps[] = {{"gull", 2.5f}, {"narrator", 1.0f}};
    for (const auto& m : maps) {
        Ptr<SoundBankWaveMap> map(new SoundBankWaveMap());
        map->mWaveMap[Symbol("17.wav")].fLengthSeconds = m.mLength;
        impl.mWaveMaps[Symbol(m.mpOwner)][Symbol("lines.bank")] = map;
    }
    auto playLine = [&impl](Agent* agent) {
        SoundEventNameBase name(2);
        name.mEventGuid = Symbol("{dialog}");
        Ptr<SoundSystemImplementation::SoundInstanceParams> data(
            new SoundSystemImplementation::SoundInstanceParams(SoundSource(name)));
        data->mpController = SoundSystemTest::PlayingController();
        data->mLineId = 17;
        data->mDialogOwner = Symbol("narrator");
        data->mpAgent = agent;
        impl.CreateChannelForPlay(data);
    };
    playLine(Find("gull"));
    playLine(nullptr);
    SoundSystem::Update();
    // The plays, without the frame's heartbeat and the listener of the open scene.
    std::vector<SoundSystemTest::Record> records = SoundSystemTest::Drain(impl.mContext.mQueueA);
    std::erase_if(records, [](const SoundSystemTest::Record& record) { return record.mId != Symbol("PlaySoundEventData"); });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Get<Symbol>(160), Symbol("gull"));
    EXPECT_EQ(records[0].Get<float>(176), 2.5f);
    EXPECT_EQ(records[1].Get<Symbol>(160), Symbol("narrator"));
    EXPECT_EQ(records[1].Get<float>(176), 1.0f);
    SoundSystem::Shutdown();
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
}
