// The scenes' sound modules and the ambience and music systems over scenes opened, paused and
// closed in the test: the references the ambience and music modules hand on, the scene's role
// names, the reverb and listener modules' keys, one ambience channel per scene that pauses and
// stops with its scene, and music that fades, drifts across a scene change and is taken over
// without a restart.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <cstring>
#include <memory>
#include <vector>

#include "animation/chores/ChoreResource.h"
#include "core/text/KeySymbols.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/types/SoundData.h"
#include "scene/SceneTestGame.h"
#include "scene/world/SceneAudio.h"
#include "sound/SoundSceneAudio.h"
#include "sound/SoundTypes.h"
#include "sound/modules/AmbienceSystem.h"
#include "sound/modules/MusicSystem.h"
#include "sound/modules/SoundAmbienceInterface.h"
#include "sound/modules/SoundModules.h"
#include "sound/modules/SoundMusicInterface.h"
#include "sound/modules/SoundEventPreloadInterface.h"
#include "sound/modules/SoundSfxInterface.h"
#include "sound/modules/VoiceSpeaker.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundBusResources.h"
#include "sound/audio/AudioMessageTestSupport.h"
#include "sound/audio/SoundCache.h"
#include "sound/backend/LoopbackTestSupport.h"
#include "sound/queues/SoundMessages.h"
#include "sound/system/SoundSystemTestSupport.h"

namespace {

namespace Msg = SoundSystemInternal::SoundMessage;
using SoundSystemInternal::MainThread::AmbienceSystem;
using SoundSystemInternal::MainThread::MusicSystem;
using SoundSystemInternal::MainThread::SceneSoundEntry;
using SoundSystemTest::Record;

// One agent per scene is made for each entry, and its name ends in the five letters that start at
// position 13 of the file name. The tests use those names, such as harbour_ambie and
// harbour_sfx_i, so a new entry needs five letters that no other entry has.
const char* const kSceneModules[] = {SoundAmbienceInterface::kModuleFile, SoundMusicInterface::kModuleFile,
                                     SoundSfxInterface::kModuleFile, SoundReverbInterface::kModuleFile,
                                     SoundListenerInterface::kModuleFile, SoundEventPreloadInterface::kModuleFile};

// Three scenes with the same set of agents are written and only the first is opened. A test opens
// or adds the others itself, which lets it choose between a scene change and scenes lying on top
// of each other.
class SceneModulesTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        SoundSceneAudio_Register();  // the scene reads the listener and reverb modules through it
        SoundSystem::InitializeForTests(SoundSystem::TestStart::eNoAudioThread);
        mpImpl = &SoundSystem::Get()->GetImplementation();
        // Gives the scenes' own agents a render priority of 0 through their parent set. A test
        // that wants a scene higher up sets the key on that scene's agent.
        CachedSet("module_scene.prop").SetKeyValue(Symbol("Scene Render Priority"), int32_t(0));
        SoundAmbienceInterface::CreateModuleProps(CachedSet(SoundAmbienceInterface::kModuleFile));
        SoundMusicInterface::CreateModuleProps(CachedSet(SoundMusicInterface::kModuleFile));
        // The sfx set is only put into the cache, without keys: being a parent is enough to give
        // an agent the module.
        CachedSet(SoundSfxInterface::kModuleFile);
        SoundReverbInterface::CreateModuleProps(CachedSet(SoundReverbInterface::kModuleFile));
        SoundListenerInterface::CreateModuleProps(CachedSet(SoundListenerInterface::kModuleFile));
        SoundEventPreloadInterface::CreateModuleProps(CachedSet(SoundEventPreloadInterface::kModuleFile));
        VoiceSpeaker::CreateModuleProps(CachedSet(VoiceSpeaker::kModuleFile));
        // An empty definition suffices, since the tests look at which one is asked for and not at
        // how it sounds.
        mhWaves = Handle<SoundAmbience::AmbienceDefinition>(HandleObjectCache::Get()->AddGeneratedObject(
            new SoundAmbience::AmbienceDefinition(), GetTypeDescription<SoundAmbience::AmbienceDefinition>(),
            Symbol("waves.ambience"), false));
        mhGulls = Handle<SoundAmbience::AmbienceDefinition>(HandleObjectCache::Get()->AddGeneratedObject(
            new SoundAmbience::AmbienceDefinition(), GetTypeDescription<SoundAmbience::AmbienceDefinition>(),
            Symbol("gulls.ambience"), false));
        mhHum = Handle<SoundData>(HandleObjectCache::Get()->AddGeneratedObject(
            new SoundData(), GetTypeDescription<SoundData>(), Symbol("hum.wav"), false));
        for (const char* name : {"harbour", "cove", "cliff"}) {
            Scene scene;
            scene.mName = name;
            AddRecord(scene, name, {"module_scene.prop"});
            // For the scene harbour this adds harbour_ambie, harbour_music, harbour_sfx_i,
            // harbour_rever, harbour_liste and harbour_event.
            for (const char* module : kSceneModules)
                AddRecord(scene, (std::string(name) + "_" + std::string(module).substr(13, 5)).c_str(), {module});
            // A second music agent, added after the first one. The later agent takes the scene's
            // music role, so this is the one the music tests have to drive.
            AddRecord(scene, (std::string(name) + "_music2").c_str(), {SoundMusicInterface::kModuleFile});
            AddRecord(scene, (std::string(name) + "_speaker").c_str(), {VoiceSpeaker::kModuleFile});
            WriteScene(scene, std::string(name) + ".scene");
        }
        Open("harbour");
    }
    // Besides the sound system and the controllers, two pieces of static scene state are put back,
    // the audio hooks and the reverb preset. They would otherwise carry over into tests that know
    // nothing of sound.
    void TearDown() override {
        mhWaves = Handle<SoundAmbience::AmbienceDefinition>();
        mhGulls = Handle<SoundAmbience::AmbienceDefinition>();
        mhHum = Handle<SoundData>();
        SoundSystem::Shutdown();
        SceneTestGame::TearDown();
        SceneAudioHooks::Install(SceneAudioHooks());
        Scene::OnReverbPresetChanged(0);
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
    }

    // Replaces the scene that is open, while Add below puts the new one beside it. Both return
    // once the scene lists have settled.
    void Open(const char* name) {
        Scene::RequestOpen(ResourceAddress(String((std::string(name) + ".scene").c_str())), SceneScript(),
                           Scene::kDefaultAgentPriority);
        SettleScenes();
    }
    void Add(const char* name) {
        Scene::RequestAdd(ResourceAddress(String((std::string(name) + ".scene").c_str())), SceneScript(),
                          Scene::kDefaultAgentPriority, false, false);
        SettleScenes();
    }
    void SettleScenes() {
        // Opening and closing are spread over several frames. The limit of 20 keeps a scene that
        // never settles from hanging the test, and the extra frame at the end lets the agents of a
        // new scene run once.
        for (int i = 0; i < 20 && (!Scene::GetStepAddList().empty() || !Scene::GetStepRemoveList().empty()); ++i)
            Frame();
        Frame();
    }
    // Gives null while no scene of that name is active, which the render test uses to wait for
    // one.
    static Scene* SceneNamed(const char* name) { return Scene::FindActiveScene(Symbol(name)).Get(); }
    // The agent has to exist. The callbacks are flushed here, so the modules have taken the value
    // over when this returns; the sound systems follow at the next SoundFrame.
    template <class V>
    static void SetKey(const std::string& agent, const char* key, const V& value) {
        Find(agent.c_str())->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
    // One sound frame; the copies of ambience definitions and the preload folder lists that it
    // hands over (which the audio thread would own) are deleted unless `keepLists`.
    std::vector<Record> SoundFrame(bool keepLists = false) {
        // The controllers are updated before the sound system, so a finish asked for in one frame
        // shows as a StopChannel in the next.
        PlaybackController::UpdateAll(0.033f, 0.033f);
        SoundSystem::Update();
        mpImpl->mbHeartbeatWaiting = false;
        std::vector<Record> records = SoundSystemTest::DrainWithoutHeartbeat(mpImpl->mContext.mQueueA);
        for (const Record& record : records) {
            // The message carries a raw pointer at byte 128 and its reader owns the object. The
            // test is the reader here. The records returned still hold the old address, so callers
            // may count these messages but must not follow the pointer.
            if (record.mId == Msg::kPlayAmbience)
                delete record.Get<SoundAmbience::AmbienceDefinition*>(128);
            // Two lists travel in one message, at bytes 0 and 8. A caller that passes keepLists
            // takes over both and has to delete them.
            if (record.mId == Msg::kPreloadEventFolders && !keepLists) {
                delete record.Get<DCArray<String>*>(0);
                delete record.Get<DCArray<String>*>(8);
            }
        }
        return records;
    }
    // The audio thread's report of the channels that `records` stopped.
    void ReportStopped(const std::vector<Record>& records) {
        for (const Record& record : records) {
            if (record.mId != Msg::kStopChannel)
                continue;
            // The channel's id fills the first four bytes and the rest stays 0, so the stopped
            // byte at offset 4 is not set in these reports.
            uint8_t stopped[8] = {};
            const int32_t id = record.Get<int32_t>(0);
            std::memcpy(stopped, &id, 4);
            ASSERT_TRUE(mpImpl->mQueueM.Post(Msg::kChannelStopped, stopped, sizeof(stopped)));
        }
        // The posted reports are handed over to the reading side here, and the next sound frame
        // acts on them.
        ASSERT_TRUE(mpImpl->mQueueM.Flush());
    }
    static int Count(const std::vector<Record>& records, const Symbol& id) {
        int count = 0;
        for (const Record& record : records)
            count += record.mId == id ? 1 : 0;
        return count;
    }
    // The "PauseChannel" bytes a frame sent.
    static std::vector<int> Pauses(const std::vector<Record>& records) {
        // Byte 4 of the payload is the state asked for: 1 pauses and 0 resumes. An empty result
        // means that no channel changed its state in the frame.
        std::vector<int> pauses;
        for (const Record& record : records)
            if (record.mId == Msg::kPauseChannel)
                pauses.push_back(record.mPayload[4]);
        return pauses;
    }
    // The definition is set before Play, so the module already has something to hand on when it is
    // switched on.
    static void PlayAmbience(const std::string& scene, const Handle<SoundAmbience::AmbienceDefinition>& definition) {
        SetKey(scene + "_ambie", "Sound Ambience - Definition", definition);
        SetKey(scene + "_ambie", "Sound Ambience - Play", true);
    }
    // The scene's music agent (the later of its two) plays `guid`, looping.
    static std::string MusicAgent(const char* scene) {
        const std::string agent = std::string(scene) + "_music2";
        // Checked on every use, because driving the agent without the role would leave the scene
        // silent. The scene has to be open, as the result of SceneNamed is used unchecked. EXPECT
        // is used since ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(SoundMusicInterface::GetSceneAgentName(*SceneNamed(scene)), Symbol(agent.c_str()));
        return agent;
    }
    // Play comes last, after the event, fade and drift keys. No sound frame runs in between, so
    // the music system sees all of them at once.
    static void PlayMusic(const char* scene, const char* guid, float fade, bool dontDrift) {
        SoundEventName<0> name;
        name.mEventGuid = Symbol(guid);
        const std::string agent = MusicAgent(scene);
        SetKey(agent, "Sound Music - Event Name", name);
        SetKey(agent, "Sound Music - Fade Time", fade);
        SetKey(agent, "Sound Music - Event is Looping", true);
        SetKey(agent, "Sound Music - Don't Drift Across Scene Loads", dontDrift);
        SetKey(agent, "Sound Music - Play", true);
    }
    // The pointer leads into the music system's own list and is good only until that list changes.
    // The tests therefore ask again after each frame.
    static const SceneSoundEntry* MusicOf(const char* scene) {
        for (const SceneSoundEntry& entry : MusicSystem::Get().GetEntries())
            if (entry.mSceneName == Symbol(scene))
                return &entry;
        return nullptr;
    }

    SoundSystemImplementation* mpImpl = nullptr;
    Handle<SoundAmbience::AmbienceDefinition> mhWaves;
    Handle<SoundAmbience::AmbienceDefinition> mhGulls;
    Handle<SoundData> mhHum;
};

// A module hands on one reference made from its keys, and its kind shows which key has won:
// nothing while Play is off, the definition before the legacy wave for ambience, and the event
// before the wave for music.
TEST_F(SceneModulesTest, TheModulesHandOnTheirReferencesAndNameTheirSceneRoles) {
    Scene& harbour = *SceneNamed("harbour");
    SoundAmbienceInterface* ambience = SoundAmbienceInterface::FindForScene(harbour);
    ASSERT_NE(ambience, nullptr);
    // Nothing has been set yet, and Play is off by default.
    EXPECT_EQ(ambience->GetSoundReference().mKind, SoundSource::eKind_None);
    SetKey("harbour_ambie", "Sound Ambience - Wav Filename (Legacy)", mhHum);
    SetKey("harbour_ambie", "Sound Ambience - Play", true);
    EXPECT_EQ(ambience->GetSoundReference().mKind, SoundSource::eKind_SoundData);  // no definition
    SetKey("harbour_ambie", "Sound Ambience - Definition", mhWaves);
    EXPECT_EQ(ambience->GetSoundReference().mKind, SoundSource::eKind_Ambience);
    SetKey("harbour_ambie", "Sound Ambience - Play", false);
    EXPECT_EQ(ambience->GetSoundReference().mKind, SoundSource::eKind_None);

    // Music: the event name wins over the wave; the later music agent names the role and the
    // destruction of either clears it.
    SetKey("harbour_music", "Sound Music - Wav Filename (Legacy)", mhHum);
    SoundEventName<0> theme;
    theme.mEventGuid = Symbol("{theme}");
    SetKey("harbour_music", "Sound Music - Event Name", theme);
    SetKey("harbour_music", "Sound Music - Play", true);
    EXPECT_EQ(SoundMusicInterface::GetSceneAgentName(harbour), Symbol("harbour_music2"));
    // Asks the first music agent, which does not hold the role. Its reference is still made from
    // its own keys; the role only decides which agent the scene listens to.
    SoundMusicInterface* music = Find("harbour_music")->GetNode()->GetObjData<SoundMusicInterface>(Symbol());
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->GetSoundReference().mKind, SoundSource::eKind_EventName);
    EXPECT_EQ(music->GetSoundReference().mEventName.mEventGuid, Symbol("{theme}"));
    // The agent destroyed is the one without the role, and still the role's name is cleared,
    // although harbour_music2 is alive. The sfx role below is untouched.
    harbour.DestroyAgent(Ptr<Agent>(Find("harbour_music")));
    Frame();
    EXPECT_EQ(SoundMusicInterface::GetSceneAgentName(harbour), Symbol());
    EXPECT_EQ(SoundSfxInterface::GetSceneAgentName(harbour), Symbol("harbour_sfx_i"));
    EXPECT_TRUE(SoundAmbienceInterface::IsModuleKey(Symbol("Sound Ambience - Volume")));
    // The legacy wave key is read by the module but is not reported as one of its keys.
    EXPECT_FALSE(SoundAmbienceInterface::IsModuleKey(Symbol("Sound Ambience - Wav Filename (Legacy)")));
    EXPECT_TRUE(SoundMusicInterface::IsModuleKey(Symbol("Sound Music - Don't Drift Across Scene Loads")));
}

// The preload module names its scene's preload agent, keeps both folder lists and tells the
// sound system of every change, of its creation and of its destruction.
TEST_F(SceneModulesTest, ThePreloadModuleKeepsItsFoldersAndAsksForARefresh) {
    Scene& harbour = *SceneNamed("harbour");
    EXPECT_EQ(SoundEventPreloadInterface::GetSceneAgentName(harbour), Symbol("harbour_event"));
    SoundEventPreloadInterface* preload = SoundEventPreloadInterface::FindForScene(harbour);
    ASSERT_NE(preload, nullptr);
    EXPECT_TRUE(mpImpl->mbPreloadListChanged);  // its creation fired its keys' callbacks
    // Pairs a key with the getter of the list it fills, so both folder keys go through the same
    // checks.
    struct Case {
        const char* mpKey;
        const DCArray<String>& (SoundEventPreloadInterface::*mpList)() const;
    };
    for (const Case& c : {Case{"Sound Event Preload - Scene Folders", &SoundEventPreloadInterface::GetSceneFolders},
                          Case{"Sound Event Preload - Common Folders", &SoundEventPreloadInterface::GetCommonFolders}}) {
        // The flag stays set until somebody clears it, so it is reset before each key. Otherwise
        // the second pass would succeed on the first one's change.
        mpImpl->mbPreloadListChanged = false;
        DCArray<String> folders;
        folders.AddElement(String("/Demo/Harbour"));
        folders.AddElement(String("/Demo/Gulls"));
        SetKey("harbour_event", c.mpKey, folders);
        EXPECT_TRUE(mpImpl->mbPreloadListChanged) << c.mpKey;
        // The second entry is checked as well as the size, so the order of the folders counts and
        // not only their number.
        ASSERT_EQ((preload->*c.mpList)().GetSize(), 2) << c.mpKey;
        EXPECT_STREQ((preload->*c.mpList)()[1].c_str(), "/Demo/Gulls");
        EXPECT_TRUE(SoundEventPreloadInterface::IsModuleKey(Symbol(c.mpKey)));
    }
    EXPECT_FALSE(SoundEventPreloadInterface::IsModuleKey(Symbol("Sound Music - Play")));
    // No sound update runs in this test, so nothing but the destruction can set the flag again.
    mpImpl->mbPreloadListChanged = false;
    harbour.DestroyAgent(Ptr<Agent>(Find("harbour_event")));
    Frame();
    EXPECT_TRUE(mpImpl->mbPreloadListChanged);
    EXPECT_EQ(SoundEventPreloadInterface::GetSceneAgentName(harbour), Symbol());
    EXPECT_EQ(SoundSfxInterface::GetSceneAgentName(harbour), Symbol("harbour_sfx_i"));  // the other roles stay
}

// A refresh request sends the folder lists of every open scene's preload agent, once, as
// "PreloadEventFolders" with two lists the audio thread owns; a message the thread never read
// is freed when the system shuts down (the leak check sees it).
TEST_F(SceneModulesTest, APreloadRefreshSendsEveryOpenScenesFoldersOnce) {
    // Added, not opened, so both scenes are active and their lists have to end up in one message.
    Add("cove");
    // Builds a folder list in place, to keep the keys and their values readable side by side.
    const auto folders = [](std::initializer_list<const char*> names) {
        DCArray<String> list;
        for (const char* name : names)
            list.AddElement(String(name));
        return list;
    };
    SetKey("harbour_event", "Sound Event Preload - Common Folders", folders({"/Demo/Common"}));
    SetKey("harbour_event", "Sound Event Preload - Scene Folders", folders({"/Demo/Harbour", "/Demo/Gulls"}));
    SetKey("cove_event", "Sound Event Preload - Scene Folders", folders({"/Demo/Cove"}));
    // Passes true because the lists are examined below, so the frame must not delete them.
    const std::vector<Record> records = SoundFrame(true);
    ASSERT_EQ(Count(records, Msg::kPreloadEventFolders), 1);
    for (const Record& record : records) {
        if (record.mId != Msg::kPreloadEventFolders)
            continue;
        // Two pointers of eight bytes each and nothing more.
        ASSERT_EQ(record.mPayload.size(), 16u);
        // The test takes ownership at once, so the lists are freed even when one of the checks
        // below fails.
        std::unique_ptr<DCArray<String>> common(record.Get<DCArray<String>*>(0));
        std::unique_ptr<DCArray<String>> scene(record.Get<DCArray<String>*>(8));
        ASSERT_TRUE(common && scene);
        ASSERT_EQ(common->GetSize(), 1);
        EXPECT_STREQ((*common)[0].c_str(), "/Demo/Common");
        // The folders are compared as a set, since the order of the scenes is not part of the
        // promise. The size of the list itself is checked too, because a set would hide a folder
        // sent twice.
        std::set<std::string> sceneFolders;
        for (const String& folder : *scene)
            sceneFolders.insert(folder.c_str());
        EXPECT_EQ(scene->GetSize(), 3);
        EXPECT_EQ(sceneFolders, (std::set<std::string>{"/Demo/Cove", "/Demo/Gulls", "/Demo/Harbour"}));
    }
    EXPECT_EQ(Count(SoundFrame(), Msg::kPreloadEventFolders), 0);  // nothing changed since
    SetKey("cove_event", "Sound Event Preload - Scene Folders", folders({"/Demo/Rocks"}));
    // The frame is run by hand here, as SoundFrame would drain the queue and delete the lists. The
    // message has to be waiting, unread, when TearDown shuts the system down.
    PlaybackController::UpdateAll(0.033f, 0.033f);
    SoundSystem::Update();  // left unread for the shutdown
}

// A speaker holds the dialog banks its agent lists, under the agent's name, with their wave
// maps (a line's length is read from them): replacing {A, B} by {B, C} lets A go and loads C;
// the same set again changes nothing; its destruction lets go of what it holds. Its two events
// follow their keys.
TEST_F(SceneModulesTest, AVoiceSpeakerHoldsTheDialogBanksItsAgentLists) {
    using Banks = VoiceSpeaker::BankSet;
    // Turns plain names into the set type the key holds.
    auto banks = [](std::initializer_list<const char*> names) {
        Banks set;
        for (const char* name : names) {
            FileName<SoundEventBankDummy> bank;
            bank.mFileName = Symbol(name);
            set.insert(bank);
        }
        return set;
    };
    // Bank n's wave map knows the line n + 1 (A: 1.wav), 0.5 s long.
    int32_t line = 1;
    for (const char* name : {"A", "B", "C"}) {
        // The cache takes over the map. It is stored under the bank's name with the ending
        // bankwavemap, which is how a held bank finds its lines.
        auto* waves = new SoundBankWaveMap();
        waves->mWaveMap[Symbol((std::to_string(line++) + ".wav").c_str())] = {0.5f, String()};
        HandleObjectCache::Get()->AddGeneratedObject(waves, GetTypeDescription<SoundBankWaveMap>(),
                                                     Symbol((std::string(name) + ".bankwavemap").c_str()), false);
    }
    // No bank files exist in this test, so the search for a bank's location is replaced by one
    // that gives the same place for every name. It is taken out again at the end.
    mpImpl->mpLocateForTests = [](const Symbol&) { return Symbol("<Sound>/"); };
    // Empties the queue and keeps only the loads and unloads of dialog banks. Every call consumes
    // what it returns, so each comparison below covers just the messages since the last call.
    auto bankMessages = [this]() {
        std::vector<Symbol> ids = SoundSystemTest::Ids(SoundSystemTest::Drain(mpImpl->mContext.mQueueA));
        std::erase_if(ids, [](const Symbol& id) {
            return id != Msg::kLoadDialogSoundBank && id != Msg::kUnloadDialogSoundBank;
        });
        return ids;
    };
    // Throws away what the set-up has sent, so the first comparison starts from nothing.
    bankMessages();
    const Symbol owner("harbour_speaker");
    // Reads which banks have wave maps under this owner. It uses find and not the index operator,
    // which would create an empty entry for the owner and spoil the check after the destruction.
    auto held = [&]() {
        std::set<Symbol> names;
        auto found = mpImpl->mWaveMaps.find(owner);
        if (found != mpImpl->mWaveMaps.end())
            for (const auto& entry : found->second)
                names.insert(entry.first);
        return names;
    };
    using Names = std::set<Symbol>;
    VoiceSpeaker* speaker = Find("harbour_speaker")->GetNode()->GetObjData<VoiceSpeaker>(Symbol());
    ASSERT_NE(speaker, nullptr);
    SetKey("harbour_speaker", "Voice Speaker - Sound Banks", banks({"A.bank", "B.bank"}));
    EXPECT_EQ(held(), (Names{Symbol("A.bank"), Symbol("B.bank")}));
    EXPECT_EQ(mpImpl->mLoadedBanks[owner], (Names{Symbol("A.bank"), Symbol("B.bank")}));
    EXPECT_EQ(SoundSystem::GetDialogWaveLengthById(1), 0.5f);
    SetKey("harbour_speaker", "Voice Speaker - Sound Banks", banks({"B.bank", "C.bank"}));
    EXPECT_EQ(held(), (Names{Symbol("B.bank"), Symbol("C.bank")}));
    EXPECT_EQ(SoundSystem::GetDialogWaveLengthById(1), 0.0f);
    EXPECT_EQ(SoundSystem::GetDialogWaveLengthById(3), 0.5f);
    // The first two loads are A and B. The change then unloads A before it loads C, and B appears
    // in neither step: a bank in both sets is left alone.
    EXPECT_EQ(bankMessages(), (std::vector<Symbol>{Msg::kLoadDialogSoundBank, Msg::kLoadDialogSoundBank,
                                                   Msg::kUnloadDialogSoundBank, Msg::kLoadDialogSoundBank}));
    // The key is written with an equal set, and no bank may be released and loaded again for it.
    SetKey("harbour_speaker", "Voice Speaker - Sound Banks", banks({"B.bank", "C.bank"}));
    EXPECT_TRUE(bankMessages().empty());

    SoundEventName<2> event;
    event.mEventGuid = Symbol("{voice}");
    SetKey("harbour_speaker", "Voice Speaker - Dialog Event", event);
    EXPECT_EQ(speaker->GetDialogEvent().mEventGuid, Symbol("{voice}"));
    // The two event keys are independent: setting the flat one leaves the 3D one empty.
    EXPECT_EQ(speaker->Get3DDialogEvent().mEventGuid, Symbol());

    SceneNamed("harbour")->DestroyAgent(Ptr<Agent>(Find("harbour_speaker")));
    Frame();
    EXPECT_TRUE(held().empty());
    // The owner's entry is removed altogether and not left behind as an empty set. The two unloads
    // below are for B and C.
    EXPECT_EQ(mpImpl->mLoadedBanks.count(owner), 0u);
    EXPECT_EQ(SoundSystem::GetDialogWaveLengthById(3), 0.0f);
    EXPECT_EQ(bankMessages(), (std::vector<Symbol>{Msg::kUnloadDialogSoundBank, Msg::kUnloadDialogSoundBank}));
    // Restores the normal search for a bank's location before the system shuts down.
    mpImpl->mpLocateForTests = nullptr;
}

// These two modules write into their scene, so the scene has to be put back when they go: the
// listener and the snapshot set through keys are empty again after both agents are destroyed.
TEST_F(SceneModulesTest, TheReverbAndListenerModulesFollowTheirKeysAndClearTheSceneOnDestruction) {
    Scene& harbour = *SceneNamed("harbour");
    SoundReverbInterface* reverb = Find("harbour_rever")->GetNode()->GetObjData<SoundReverbInterface>(Symbol());
    SoundListenerInterface* listener =
        Find("harbour_liste")->GetNode()->GetObjData<SoundListenerInterface>(Symbol());
    ASSERT_NE(reverb, nullptr);
    ASSERT_NE(listener, nullptr);
    // An agent of the same scene with another module must not answer as a reverb agent.
    EXPECT_EQ(Find("harbour_music")->GetNode()->GetObjData<SoundReverbInterface>(Symbol()), nullptr);
    SetKey("harbour_rever", "Sound Reverb - Intensity", 0.25f);
    EXPECT_FLOAT_EQ(reverb->mIntensity, 0.25f);
    // The key holds a name. The module keeps it as text and the scene resolves it to the agent, so
    // both sides are checked.
    SetKey("harbour_liste", "Sound Listener - Listener Agent", String("harbour_music"));
    EXPECT_EQ(listener->mListenerAgentName, String("harbour_music"));
    EXPECT_EQ(harbour.GetAudioListenerAgent().Get(), Find("harbour_music"));
    SoundEventName<1> cave;
    cave.mEventGuid = Symbol("{cave}");
    // The snapshot is read back from the scene, which shows that the module passes it on and does
    // not only store it.
    SetKey("harbour_rever", "Sound Reverb - Snapshot", cave);
    EXPECT_EQ(harbour.GetReverbSnapshotEvent().mEventGuid, Symbol("{cave}"));
    harbour.DestroyAgent(Ptr<Agent>(Find("harbour_rever")));
    Frame();
    harbour.DestroyAgent(Ptr<Agent>(Find("harbour_liste")));
    Frame();
    EXPECT_EQ(harbour.GetAudioListenerAgent().Get(), nullptr);
    EXPECT_EQ(harbour.GetReverbSnapshotEvent().mEventGuid, Symbol());
    EXPECT_TRUE(SoundReverbInterface::IsModuleKey(Symbol("Sound Reverb - Snapshot")));
    // A listener key shares the general look of the reverb keys but belongs to the other module,
    // so only the listener may claim it.
    EXPECT_FALSE(SoundReverbInterface::IsModuleKey(Symbol("Sound Listener - Player Origin")));
    EXPECT_TRUE(SoundListenerInterface::IsOwnKey(Symbol("Sound Listener - Player Origin")));
}

// Follows one ambience entry through its life: start, replacement, pause and resume, and its end
// with the scene. The ambience system compares what the scene asks for with what is playing only
// once per sound update.
TEST_F(SceneModulesTest, ASceneKeepsOneAmbienceThatPausesAndStopsWithItsScene) {
    PlayAmbience("harbour", mhWaves);
    std::vector<Record> records = SoundFrame();
    ASSERT_EQ(Count(records, Msg::kPlayAmbience), 1);
    // The same definition again goes on; a new one replaces it in one update.
    SetKey("harbour_ambie", "Sound Ambience - Play", false);
    // Off and on again between two updates leaves the same request in place, so neither a stop nor
    // a new play is sent.
    SetKey("harbour_ambie", "Sound Ambience - Play", true);
    records = SoundFrame();
    EXPECT_EQ(Count(records, Msg::kPlayAmbience), 0);
    EXPECT_EQ(Count(records, Msg::kStopChannel), 0);
    SetKey("harbour_ambie", "Sound Ambience - Definition", mhGulls);
    records = SoundFrame();
    // The old channel is stopped and the new one started in the same frame, so a change of
    // definition leaves no frame without a request.
    EXPECT_EQ(Count(records, Msg::kStopChannel), 1);
    EXPECT_EQ(Count(records, Msg::kPlayAmbience), 1);
    // A frozen scene pauses it; time again resumes it.
    SetKey("harbour", "Scene Time Scale", 0.0f);
    EXPECT_EQ(Pauses(SoundFrame()), std::vector<int>{1});
    // Each change sends a single pause message: 1 when the time scale falls to 0, then 0 when it
    // is back at 1.
    SetKey("harbour", "Scene Time Scale", 1.0f);
    EXPECT_EQ(Pauses(SoundFrame()), std::vector<int>{0});
    // Gone with its scene; the entry goes once its channel has ended.
    Open("cove");
    records = SoundFrame();
    EXPECT_EQ(Count(records, Msg::kStopChannel), 1);
    // The stop alone does not remove the entry. It waits for the report that the channel has
    // ended, which the test supplies in place of the audio thread, and the following frame takes
    // it in.
    ReportStopped(records);
    SoundFrame();
    for (const SceneSoundEntry& entry : AmbienceSystem::Get().GetEntries())
        EXPECT_NE(entry.mSceneName, Symbol("harbour"));
}

TEST_F(SceneModulesTest, AnAmbienceAboveTheBottomScenePausesWhileTheBottomOnePlays) {
    PlayAmbience("harbour", mhWaves);
    SoundFrame();
    // Both scenes stay open, and the priority of 10 set below puts the cove above the harbour with
    // its 0. The entries are ordered with the lowest scene first, so harbour is at index 0 and
    // cove at 1.
    Add("cove");
    SetKey("cove", "Scene Render Priority", int32_t(10));
    PlayAmbience("cove", mhGulls);
    std::vector<Record> records = SoundFrame();
    EXPECT_EQ(Count(records, Msg::kPlayAmbience), 1);
    ASSERT_EQ(AmbienceSystem::Get().GetEntries().size(), 2u);
    const int32_t cove = AmbienceSystem::Get().GetEntries()[1].mChannelId;
    // The upper ambience does get its channel, but in the paused state, so it is started and not
    // left out.
    EXPECT_NE(SoundSystem::FindChannel(cove)->mParameters.GetBlock().mbPaused, 0);
    EXPECT_EQ(SoundSystem::FindChannel(AmbienceSystem::Get().GetEntries()[0].mChannelId)->mParameters.GetBlock().mbPaused, 0);
    // Equal priorities: the later scene's entry goes first.
    Add("cliff");
    PlayAmbience("cliff", mhWaves);
    SoundFrame();
    // The cliff has priority 0 like the harbour but came later, so it goes in front of it and
    // becomes the bottom entry.
    ASSERT_EQ(AmbienceSystem::Get().GetEntries().size(), 3u);
    EXPECT_EQ(AmbienceSystem::Get().GetEntries()[0].mSceneName, Symbol("cliff"));
}

// Music is carried over when the next scene asks for the same event. No sound frame runs between
// opening the cove and asking, so a single update finds the old scene gone and the new one wanting
// its theme.
TEST_F(SceneModulesTest, MusicDriftsAcrossASceneChangeThatAsksForItAgain) {
    PlayMusic("harbour", "{theme}", 0.0f, false);
    std::vector<Record> records = SoundFrame();
    ASSERT_EQ(Count(records, Msg::kPlaySoundEventData), 1);
    ASSERT_NE(MusicOf("harbour"), nullptr);
    // The reference is kept for comparison: the same controller under the cove means that the play
    // went on, while a new one would mean a restart.
    const Ptr<PlaybackController> theme = MusicOf("harbour")->mpController;
    EXPECT_EQ(theme->GetName(), Symbol("harbour").Concatenated(" - Music"));
    Open("cove");
    PlayMusic("cove", "{theme}", 0.0f, false);
    records = SoundFrame();
    EXPECT_EQ(Count(records, Msg::kPlaySoundEventData), 0);
    EXPECT_EQ(Count(records, Msg::kStopChannel), 0);
    ASSERT_NE(MusicOf("cove"), nullptr);
    // The entry has changed hands without any message to the audio side: no new play and no stop.
    EXPECT_EQ(MusicOf("cove")->mpController.Get(), theme.Get());
    // Other music for the next scene starts, and the theme fades out over its fade time.
    SetKey(MusicAgent("cove"), "Sound Music - Fade Time", 2.0f);
    // This frame lets the running entry take over the new fade time before its scene closes. It
    // had been started with a fade of 0.
    SoundFrame();
    Open("cliff");
    PlayMusic("cliff", "{storm}", 2.0f, false);
    records = SoundFrame();
    EXPECT_EQ(Count(records, Msg::kPlaySoundEventData), 1);
    // The two fades overlap: the theme goes out over its own 2 s while the storm of the next scene
    // comes in.
    EXPECT_TRUE(theme->mFlags.Test(ePlaybackFadingOut));
    ASSERT_NE(MusicOf("cliff"), nullptr);
    EXPECT_TRUE(MusicOf("cliff")->mpController->mFlags.Test(ePlaybackFadingIn));
}

// Music that does not loop keeps its own time: carried into the next scene it runs on from
// where it was, with no frame back at 0.
TEST_F(SceneModulesTest, CarriedMusicRunsOnFromItsTime) {
    PlayMusic("harbour", "{theme}", 0.0f, false);
    // PlayMusic has just switched looping on. It is switched off again before any sound frame, so
    // the music starts as a one-shot.
    SetKey(MusicAgent("harbour"), "Sound Music - Event is Looping", false);
    SoundFrame();
    ASSERT_NE(MusicOf("harbour"), nullptr);
    const Ptr<PlaybackController> theme = MusicOf("harbour")->mpController;
    // Long enough that steps of 0.033 s cannot bring the music to its end during the test.
    theme->SetLength(100.0f);
    SoundFrame();
    SoundFrame();
    // The time reached in the harbour, which every frame in the cove has to exceed.
    float last = theme->GetTime();
    EXPECT_GT(last, 0.0f);
    Open("cove");
    PlayMusic("cove", "{theme}", 0.0f, false);
    SetKey(MusicAgent("cove"), "Sound Music - Event is Looping", false);
    // Compared on each frame and not just at the end, because a time set back to 0 for one frame
    // would have grown again by the last one.
    for (int frame = 0; frame < 4; ++frame) {
        EXPECT_EQ(Count(SoundFrame(), Msg::kPlaySoundEventData), 0);
        ASSERT_NE(MusicOf("cove"), nullptr);
        EXPECT_EQ(MusicOf("cove")->mpController.Get(), theme.Get());
        EXPECT_GT(theme->GetTime(), last) << "frame " << frame;
        last = theme->GetTime();
    }
}

// The cove asks for nothing and the fade time is 0, so the stop comes with the very first sound
// frame after the change.
TEST_F(SceneModulesTest, MusicThatMustNotDriftStopsWithItsScene) {
    PlayMusic("harbour", "{theme}", 0.0f, true);
    SoundFrame();
    Open("cove");
    EXPECT_EQ(Count(SoundFrame(), Msg::kStopChannel), 1);
}

// The agent's float key Intensity becomes a parameter of the event. The module's own float keys,
// such as the fade time, are left out, hence the count of 1.
TEST_F(SceneModulesTest, TheMusicAgentsFloatKeysBecomeEventParametersAndAnEndStopsIt) {
    SetKey(MusicAgent("harbour"), "Intensity", 0.5f);
    PlayMusic("harbour", "{theme}", 0.0f, false);
    SoundFrame();
    const SceneSoundEntry* entry = MusicOf("harbour");
    ASSERT_NE(entry, nullptr);
    const SoundSystemImplementation::SoundChannelState* channel = SoundSystem::FindChannel(entry->mChannelId);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel->mEventParameterValues.size(), 1u);
    EXPECT_FLOAT_EQ(channel->mEventParameterValues.find(Symbol("Intensity"))->second, 0.5f);
    // "ChannelPlayed" 1 changes nothing; 0 stops the entry.
    const int32_t id = entry->mChannelId;
    // The id was copied beforehand, since the entry that holds it is gone after the second call.
    MusicSystem::Get().OnChannelPlayed(id, 1);
    EXPECT_EQ(MusicOf("harbour")->mChannelId, id);
    MusicSystem::Get().OnChannelPlayed(id, 0);
    // The entry goes inside the call itself, without a sound update. The StopChannel for its
    // channel follows in the next frame.
    EXPECT_EQ(MusicOf("harbour"), nullptr);
    EXPECT_EQ(Count(SoundFrame(), Msg::kStopChannel), 1);
}

// The audio thread's "ChannelStopped" for a music channel: with its stopped byte set the entry
// holding the channel goes (and the scene, still asking, starts its music afresh); without it
// the entry stays, holding the channel that is gone, and nothing restarts.
TEST_F(SceneModulesTest, AStoppedMusicChannelRemovesItsEntryOnlyWhenItsByteIsSet) {
    // Plays the part of the audio thread: the id in bytes 0 to 3, the stopped byte at 4, then one
    // frame to take it in. It uses EXPECT because the lambda returns the frame's records.
    const auto reportStopped = [this](int32_t id, uint8_t byte) {
        uint8_t stopped[8] = {};
        std::memcpy(stopped, &id, 4);
        stopped[4] = byte;
        EXPECT_TRUE(mpImpl->mQueueM.Post(Msg::kChannelStopped, stopped, sizeof(stopped)));
        EXPECT_TRUE(mpImpl->mQueueM.Flush());
        return SoundFrame();
    };
    PlayMusic("harbour", "{theme}", 0.0f, false);
    SoundFrame();
    ASSERT_NE(MusicOf("harbour"), nullptr);
    const int32_t first = MusicOf("harbour")->mChannelId;
    // Kept as a bare address for comparison only, and never followed.
    const PlaybackController* controller = MusicOf("harbour")->mpController.Get();

    std::vector<Record> records = reportStopped(first, 0);
    // The channel itself is gone in either case. The byte decides only about the music entry,
    // which still holds the old id here and so keeps the scene from starting the music again.
    EXPECT_EQ(SoundSystem::FindChannel(first), nullptr);
    EXPECT_EQ(Count(records, Msg::kPlaySoundEventData), 0);
    ASSERT_NE(MusicOf("harbour"), nullptr);
    EXPECT_EQ(MusicOf("harbour")->mChannelId, first);
    EXPECT_EQ(MusicOf("harbour")->mpController.Get(), controller);

    // A channel no entry holds removes nothing.
    records = reportStopped(first + 1000, 1);
    // The id is valid in form but belongs to no entry, so even a set byte must leave the list
    // alone.
    EXPECT_EQ(Count(records, Msg::kPlaySoundEventData), 0);
    ASSERT_NE(MusicOf("harbour"), nullptr);

    records = reportStopped(first, 1);
    // The removal and the new start fall into the same frame: the scene still asks for its music,
    // finds no entry and gets a new one with another channel.
    EXPECT_EQ(Count(records, Msg::kPlaySoundEventData), 1);
    ASSERT_NE(MusicOf("harbour"), nullptr);
    EXPECT_NE(MusicOf("harbour")->mChannelId, first);
    EXPECT_NE(SoundSystem::FindChannel(MusicOf("harbour")->mChannelId), nullptr);
    // The old entry has been replaced and not joined by a second one.
    EXPECT_EQ(MusicSystem::Get().GetEntries().size(), 1u);
}

// The same scenes heard through the loopback device: what each sound frame sends is handed to
// the audio thread's handlers and rendered.
double& SceneRenderNow() {
    // The time read by the clock lambda, which captures nothing. It is shared by all tests here,
    // so SetUp sets it anew each time.
    static double now = 0.0;
    return now;
}

// A small bank in text form. Its event loops, so the music lasts as long as its channel does, and
// its guid is the one the render test passes to PlayMusic. The two have to be changed together.
constexpr const char* kSceneRenderBank = R"(sound hum = tone 330 1.0
event {00000009-0000-0000-0000-000000000001} event:/Theme
    sound hum
    loop
)";

// Joins the scenes to a loopback device. The fixture delivers the queued messages to the audio
// handlers itself, so a test can measure what a scene change sounds like, frame by frame.
class SceneModulesRenderTest : public SceneModulesTest {
protected:
    void SetUp() override {
        SceneModulesTest::SetUp();
        mpBackend = std::make_unique<SoundBackendSystem>(LoopbackTest::LoopbackSettings());
        ASSERT_EQ(mpBackend->Initialize(), eSoundBackend_Ok);
        // Loaded before the name directory is rebuilt below, which has to include the event of
        // this bank.
        ASSERT_NE(AudioMessageTest::LoadBank(*mpBackend, kSceneRenderBank, "Theme.bank"), nullptr);
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        // One backend serves as both systems, and the context owns neither pointer.
        context.mpStudioSystem = mpBackend.get();
        context.mpLowLevelSystem = mpBackend.get();
        context.RebuildNameDirectory();
        SceneRenderNow() = 5.0;
        context.mpChannelClock = [] { return SceneRenderNow(); };
        context.mpQueueM = &mpImpl->mQueueM;
    }
    // Everything that was made by the backend goes before it does: the channels, then the cached
    // sounds. Both pointers are cleared before the base class shuts the sound system down, and the
    // backend is destroyed last.
    void TearDown() override {
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        context.mChannelLookup.clear();
        context.mChannels.clear();
        context.mPendingChannels.clear();
        context.mpSoundCache->ReleaseAll();
        context.mpStudioSystem = nullptr;
        context.mpLowLevelSystem = nullptr;
        SceneModulesTest::TearDown();
        mpBackend.reset();
    }
    // One frame of 0.1 s: the controllers, the sound update, the audio thread's pass; the
    // level rendered over it.
    double RenderFrame() {
        PlaybackController::UpdateAll(0.1f, 0.1f);
        SoundSystem::Update();
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        // The messages are handled before the 0.1 s are rendered, so a play or stop sent by this
        // update already counts for the level returned.
        context.mQueueB.Dispatch(context.mHandlersB);
        context.mQueueA.Dispatch(context.mHandlersA);
        // The channels' clock advances by as much as the device renders. The fades would run at
        // the wrong speed if the two steps differed.
        SceneRenderNow() += 0.1;
        const double level = LoopbackTest::RenderedLevel(*mpBackend, 0.1);
        context.TickChannels();
        return level;
    }

    // Owned here; the context holds plain pointers to it.
    std::unique_ptr<SoundBackendSystem> mpBackend;
};

TEST_F(SceneModulesRenderTest, MusicFadesInAndPlaysOnWithoutAGapAcrossASceneChangeThatAsksForItAgain) {
    PlayMusic("harbour", "{00000009-0000-0000-0000-000000000001}", 1.0f, false);
    std::vector<double> levels;
    // Fourteen frames are 1.4 s, well past the fade of 1 s, so the last level can serve as the
    // full one.
    for (int i = 0; i < 14; ++i)
        levels.push_back(RenderFrame());
    // The fade-in of one second: quiet at first, rising, then full.
    const double full = levels.back();
    EXPECT_GT(full, 0.05);
    // Index 2 covers the time from 0.2 to 0.3 s of the fade, where the level has to be clearly
    // below full. Frames 3 and 7 then show that it rises.
    EXPECT_LT(levels[2], full * 0.6);
    EXPECT_GT(levels[7], levels[3]);
    // The next scene asks for the same music: every frame through the change is heard.
    Scene::RequestOpen(ResourceAddress(String("cove.scene")), SceneScript(), Scene::kDefaultAgentPriority);
    bool asked = false;
    // Scene frames and sound frames alternate here, so the change is heard while it happens and
    // not only after it has settled.
    for (int i = 0; i < 8; ++i) {
        Frame();
        // The cove's agents exist only once the scene is active. It asks a single time, in the
        // first pass that finds it.
        if (!asked && SceneNamed("cove") != nullptr) {
            PlayMusic("cove", "{00000009-0000-0000-0000-000000000001}", 1.0f, false);
            asked = true;
        }
        // A play started afresh would fade in from silence over 1 s, and a gap would leave part of
        // the 0.1 s empty. Either one would fall below four fifths of the full level.
        EXPECT_GT(RenderFrame(), full * 0.8) << "frame " << i;
    }
    // The level alone would also hold if the harbour's music had simply never ended, so the cove
    // must have an entry of its own.
    ASSERT_NE(MusicOf("cove"), nullptr);
}

}  // namespace

namespace {

// The event a speaker speaks a line with: none without the module; its dialog event, or its
// 3D one when the line's resource plays in 3D on its chore agent and that is set.
TEST_F(SceneModulesTest, AVoiceSpeakersDialogEventIsTheOneItsLinesSpeak) {
    Agent* speaker = Find("harbour_speaker");
    // The scene's own agent, which has properties but no speaker module.
    Agent* plain = Find("harbour");
    ASSERT_NE(speaker, nullptr);
    ASSERT_NE(plain, nullptr);
    ChoreResource resource;
    // Without the module the answer is an empty name and not an error.
    EXPECT_TRUE(SoundEventData::GetVoiceSpeakerDialogEvent(resource, *plain).IsEmpty());
    EXPECT_TRUE(SoundEventData::GetVoiceSpeakerDialogEvent(resource, *speaker).IsEmpty()) << "no event set";
    SoundEventName<2> event, event3d;
    event.mEventGuid = Symbol("event:/Voice/Flat");
    speaker->GetAgentProperties()->SetKeyValue(kSymVoiceSpeakerDialogEvent, event);
    EXPECT_EQ(SoundEventData::GetVoiceSpeakerDialogEvent(resource, *speaker), Symbol("event:/Voice/Flat"));
    // The wish for 3D comes from the line's resource and not from the speaker, so the same agent
    // can give different events for different lines.
    resource.mResourceProperties.SetKeyValue(Symbol("Sound Data: Play in 3d On Chore Agent"), true);
    EXPECT_EQ(SoundEventData::GetVoiceSpeakerDialogEvent(resource, *speaker), Symbol("event:/Voice/Flat"))
        << "no 3D event: the dialog event";
    // With the 3D event set as well, the same resource and the same agent now give the near event;
    // the dialog event has served only as a fallback.
    event3d.mEventGuid = Symbol("event:/Voice/Near");
    speaker->GetAgentProperties()->SetKeyValue(kSymVoiceSpeaker3DDialogEvent, event3d);
    EXPECT_EQ(SoundEventData::GetVoiceSpeakerDialogEvent(resource, *speaker), Symbol("event:/Voice/Near"));
}

}  // namespace
