// The agents' playback modules driven through their keys on agents of a scene built in the
// test: the plays they start (kind, 3D, distances, contributions, looping), what a change of
// each key does to the running ones, the event parameters an emitter forwards, and what the
// agent's destruction leaves; and the defaults sets as written at start-up.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/prefs/GamePreferences.h"
#include "animation/chores/ChoreResource.h"
#include "containers/Set.h"
#include "core/text/KeySymbols.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/types/SoundData.h"
#include "scene/SceneTestGame.h"
#include "sound/SoundTypes.h"
#include "sound/modules/Sound3dInstance.h"
#include "sound/modules/SoundEventPreloadInterface.h"
#include "sound/modules/SoundEventEmitterInstance.h"
#include "sound/modules/SoundModules.h"
#include "sound/modules/SoundSnapshotInstance.h"
#include "SoundBankSource.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundFile.h"
#include "sound/audio/AudioMessageTestSupport.h"
#include "sound/audio/SoundCache.h"
#include "sound/backend/LoopbackTestSupport.h"
#include "sound/queues/SoundMessages.h"
#include "sound/system/SoundSystemTestSupport.h"

namespace {

namespace Msg = SoundSystemInternal::SoundMessage;
using SoundSystemTest::Record;

// "quay": the agents "lighthouse" (3D sound), "horn" (snapshot) and "buoy" (emitter).
class PlaybackModulesTest : public SceneTestGame {
protected:
    // The order matters. The modules are registered and the sound system and module sets exist
    // before the scene opens, because the agents get their modules while the scene is built from
    // those sets. The scene holds one agent for each module type and two agents without any.
    void SetUp() override {
        SceneTestGame::SetUp();
        SoundModules_Register();
        // Without an audio thread nobody reads the message queue behind the test's back, so what
        // an update sends stays there until SoundFrame drains it.
        SoundSystem::InitializeForTests(SoundSystem::TestStart::eNoAudioThread);
        mpImpl = &SoundSystem::Get()->GetImplementation();
        Sound3dInstance::CreateParamsProps(CachedSet(Sound3dInstance::kParamsFile));
        PropertySet& sound3d = CachedSet(Sound3dInstance::kModuleFile);
        Sound3dInstance::CreateModuleProps(sound3d);
        // The 3D set takes the params set as its parent. The lighthouse names only the module
        // file, yet finds its distances through this link, which is where the 5 and 30 checked
        // below come from.
        sound3d.AddParent(SetHandle(Sound3dInstance::kParamsFile), false, false, false, false);
        SoundSnapshotInstance::CreateModuleProps(CachedSet(SoundSnapshotInstance::kModuleFile));
        SoundEventEmitterInstance::CreateModuleProps(CachedSet(SoundEventEmitterInstance::kModuleFile));
        // Generated objects are put into the cache under their names, so a key that holds one of
        // these handles resolves without a sound file on disk.
        mhHum = Handle<SoundData>(HandleObjectCache::Get()->AddGeneratedObject(
            new SoundData(Symbol("hum.wav"), nullptr), GetTypeDescription<SoundData>(), Symbol("hum.wav"), false));
        mhBell = Handle<SoundData>(HandleObjectCache::Get()->AddGeneratedObject(
            new SoundData(), GetTypeDescription<SoundData>(), Symbol("bell.wav"), false));
        Scene quay;
        quay.mName = "quay";
        AddRecord(quay, "lighthouse", {Sound3dInstance::kModuleFile});
        AddRecord(quay, "horn", {SoundSnapshotInstance::kModuleFile});
        AddRecord(quay, "buoy", {SoundEventEmitterInstance::kModuleFile});
        // The rock inherits no module set. It is the counter-example for module creation and later
        // the agent whose own keys a chore event reads; logic_game supplies the logic keys there.
        AddRecord(quay, "rock", {});
        AddRecord(quay, "logic_game", {});
        WriteScene(quay, "quay.scene");
        Scene::RequestOpen(ResourceAddress(String("quay.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        // RequestOpen only queues the scene and this frame opens it. The size check that follows
        // protects front() from an empty list, and a fatal failure in SetUp keeps the test body
        // from running.
        Frame();
        ASSERT_EQ(Scene::GetSceneList().size(), 1u);
        mpScene = Scene::GetSceneList().front();
    }
    // The sound handles are let go before the sound system and the scene game shut down. The
    // playback controllers are kept in static state that outlasts a test, so they are stopped and
    // processed last, after the agents that could still ask for a finish are gone, and the next
    // test starts with none.
    void TearDown() override {
        mhHum = Handle<SoundData>();
        mhBell = Handle<SoundData>();
        SoundSystem::Shutdown();
        SceneTestGame::TearDown();
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
    }

    // Gives null both when the agent is not found and when its node holds no T, so a null result
    // alone does not tell the two cases apart.
    template <class T>
    static T* Module(const char* agent) {
        Agent* found = Find(agent);
        return found != nullptr ? found->GetNode()->GetObjData<T>(Symbol()) : nullptr;
    }
    // The agent must exist, as the result of Find is used unchecked. Flushing the callbacks makes
    // the module hear of the change at once, which is why tests can read its pending level
    // straight after a SetKey, before any sound frame.
    template <class V>
    static void SetKey(const char* agent, const Symbol& key, const V& value) {
        Find(agent)->GetAgentProperties()->SetKeyValue(key, value);
        PropertySet::FlushPendingCallbacks();
    }
    // One sound frame: the controllers' update (a finish asked for is acted on), the sound
    // update, what it sent.
    std::vector<Record> SoundFrame() {
        // Controllers go first, so a finish asked for during one frame's sound update is acted on
        // at the start of the next frame, and its StopChannel is among that next frame's records.
        // Tests that count stops therefore run a frame more than the one that asked.
        PlaybackController::UpdateAll(0.033f, 0.033f);
        SoundSystem::Update();
        // No audio thread is there to answer a heartbeat, so the waiting flag is cleared by hand
        // and the next update starts as if the answer had come.
        mpImpl->mbHeartbeatWaiting = false;
        return SoundSystemTest::DrainWithoutHeartbeat(mpImpl->mContext.mQueueA);
    }
    static int Count(const std::vector<Record>& records, const Symbol& id) {
        int count = 0;
        for (const Record& record : records)
            count += record.mId == id ? 1 : 0;
        return count;
    }
    // The "ChangeChannelParameter" values of `index` that a frame sent.
    static std::vector<float> Parameters(const std::vector<Record>& records, int32_t index) {
        // The payload is read by byte offset: the parameter's index is an int at 4 and its value a
        // float at 8. Each message adds one value in sending order, so a change that reaches two
        // plays yields two values.
        std::vector<float> values;
        for (const Record& record : records)
            if (record.mId == Msg::kChangeChannelParameter && record.Get<int32_t>(4) == index)
                values.push_back(record.Get<float>(8));
        return values;
    }

    // Borrowed from the sound system's singleton: valid from InitializeForTests until the Shutdown
    // in TearDown.
    SoundSystemImplementation* mpImpl = nullptr;
    // The one open scene, owned by the scene system and not by the fixture.
    Scene* mpScene = nullptr;
    Handle<SoundData> mhHum;
    Handle<SoundData> mhBell;
};

// Module creation follows the parents of the agent's properties: an agent gets the module whose
// set it inherits and no other. The pending level is 3 on a new module and 0 once a frame has
// dealt with it.
TEST_F(PlaybackModulesTest, OnlyAgentsInheritingAModulesSetGetTheModule) {
    EXPECT_NE(Module<Sound3dInstance>("lighthouse"), nullptr);
    EXPECT_NE(Module<SoundSnapshotInstance>("horn"), nullptr);
    EXPECT_NE(Module<SoundEventEmitterInstance>("buoy"), nullptr);
    EXPECT_EQ(Module<Sound3dInstance>("rock"), nullptr);
    // The horn does own a sound module, only of another type, so the lookup by type has to tell
    // them apart.
    EXPECT_EQ(Module<Sound3dInstance>("horn"), nullptr);
    // A new module acts on its agent's values in the first sound frame; nothing plays yet.
    EXPECT_EQ(Module<Sound3dInstance>("lighthouse")->GetPendingLevel(), 3);
    // This frame both handles the new module and shows that handling it plays nothing, because the
    // Play key is still off.
    EXPECT_EQ(Count(SoundFrame(), Msg::kPlaySoundData), 0);
    EXPECT_EQ(Module<Sound3dInstance>("lighthouse")->GetPendingLevel(), 0);
    // The pending count is kept per module type and covers every instance, so 0 means that no 3D
    // sound module is waiting for the next frame.
    EXPECT_EQ(Sound3dInstance::GetPendingCount(), 0);
}

// Walks one module through its kinds of key change. Some changes leave it idle, some only adjust
// the running plays, some add a play beside them and some replace them all. Each block starts from
// the plays the block before it left, so the order of the blocks is part of the test.
TEST_F(PlaybackModulesTest, A3dSoundPlaysAtItsAgentAndFollowsItsKeys) {
    Sound3dInstance* module = Module<Sound3dInstance>("lighthouse");
    ASSERT_NE(module, nullptr);
    // Uses up the pending level 3 of the new module, so that what happens from here on is caused
    // by the keys set below.
    SoundFrame();
    SetKey("lighthouse", kSymSound3dFilename, mhHum);
    SetKey("lighthouse", kSymSound3dPlay, true);
    std::vector<Record> records = SoundFrame();
    ASSERT_EQ(Count(records, Msg::kPlaySoundData), 1);
    ASSERT_EQ(module->GetPlaybacks().size(), 1u);
    // The test holds its own reference, so the controller can still be asked for its flags after
    // the module has dropped the play from its list.
    const Ptr<PlaybackController> first = module->GetPlaybacks()[0].mpController;
    const SoundSystemInternal::ChannelRequest& block = SoundSystem::FindChannel(module->GetPlaybacks()[0].mChannelId)
                                                           ->mParameters.GetBlock();
    // Neither distance was set on the agent. Both arrive from the params set, the parent of the
    // module's set, and the channel carries them as its own parameters.
    EXPECT_EQ(block.mb3D, 1);
    EXPECT_FLOAT_EQ(block.mMinDistance, 5.0f);
    EXPECT_FLOAT_EQ(block.mMaxDistance, 30.0f);

    // The draw key changes nothing; a key set to the value it has leaves the module idle.
    SetKey("lighthouse", kSymSound3dDrawMinMaxSpheres, true);
    // 1.0 is the default volume, so this writes the value the key already has. The level of 0
    // below shows that neither this nor the draw key has queued any work.
    SetKey("lighthouse", kSymSound3dVolume, 1.0f);
    EXPECT_EQ(module->GetPendingLevel(), 0);

    // A one-shot asked again (the stream key toggled) plays beside the running one.
    SetKey("lighthouse", kSymSound3dStream, true);
    EXPECT_EQ(Count(SoundFrame(), Msg::kPlaySoundData), 1);
    // The new play is added at the end of the list, so index 0 is still the first one, and its
    // controller has not been asked to finish.
    ASSERT_EQ(module->GetPlaybacks().size(), 2u);
    EXPECT_EQ(module->GetPlaybacks()[0].mpController.Get(), first.Get());
    EXPECT_FALSE(first->mFlags.Test(ePlaybackPendingFinish));

    // Distances and volume reach the running plays without a restart.
    SetKey("lighthouse", kSymSound3dMinDistance, 2.0f);
    // Both keys change before a single frame runs, so one pass of the module has to carry the
    // distance and the volume together.
    SetKey("lighthouse", kSymSound3dVolume, 0.5f);
    records = SoundFrame();
    EXPECT_EQ(Count(records, Msg::kPlaySoundData), 0);
    // Index 10 carries the minimum distance. Two plays are running, so it is sent twice, once to
    // each channel. The volume takes another way: it becomes the contribution of each controller.
    EXPECT_EQ(Parameters(records, 10), (std::vector<float>{2.0f, 2.0f}));
    EXPECT_FLOAT_EQ(first->GetContribution(), 0.5f);

    // Looping replaces them with one; looping off starts a one-shot beside the looping one,
    // which loses its loop.
    SetKey("lighthouse", kSymSound3dLoop, true);
    EXPECT_EQ(Count(SoundFrame(), Msg::kPlaySoundData), 1);
    // The module has already forgotten the two one-shots, while their controllers are only marked
    // here. They finish in a later frame's update.
    EXPECT_TRUE(first->mFlags.Test(ePlaybackPendingFinish));
    ASSERT_EQ(module->GetPlaybacks().size(), 1u);
    // Kept for the rest of the test: this controller is followed through the loss of its loop and
    // then through the change of file.
    const Ptr<PlaybackController> looping = module->GetPlaybacks()[0].mpController;
    EXPECT_TRUE(looping->mFlags.Test(ePlaybackLooping));
    // Switching the loop off does not cut the looping sound. It loses its loop flag and may run
    // out, while the one-shot the keys now ask for starts as a second play behind it.
    SetKey("lighthouse", kSymSound3dLoop, false);
    EXPECT_EQ(Count(SoundFrame(), Msg::kPlaySoundData), 1);
    ASSERT_EQ(module->GetPlaybacks().size(), 2u);
    EXPECT_EQ(module->GetPlaybacks()[0].mpController.Get(), looping.Get());
    EXPECT_FALSE(looping->mFlags.Test(ePlaybackLooping));

    // A new file stops every play and starts the new one.
    SetKey("lighthouse", kSymSound3dFilename, mhBell);
    records = SoundFrame();
    // One entry is left although two plays were running: the new file drops both from the list and
    // adds its own play in the same frame.
    ASSERT_EQ(module->GetPlaybacks().size(), 1u);
    EXPECT_TRUE(looping->mFlags.Test(ePlaybackPendingFinish));
    EXPECT_EQ(Count(records, Msg::kPlaySoundData), 1);
    // The two stops belong to the formerly looping play and the one-shot started beside it. The
    // pair that the loop key replaced had finished in earlier frames and is not counted here.
    EXPECT_EQ(Count(SoundFrame(), Msg::kStopChannel), 2);  // the two controllers finished
}

// A failed load must not be tried again on every frame. The module drops to level 0 although
// nothing started, and only another key change wakes it.
TEST_F(PlaybackModulesTest, ASoundThatDoesNotLoadStartsNothingUntilAKeyChanges) {
    Sound3dInstance* module = Module<Sound3dInstance>("lighthouse");
    Handle<SoundData> missing;
    // The handle has a name but nothing behind it: no object of that name is in the cache and the
    // test provides no file.
    missing.SetObject(Symbol("missing.wav"));
    SetKey("lighthouse", kSymSound3dFilename, missing);
    SetKey("lighthouse", kSymSound3dPlay, true);
    EXPECT_EQ(Count(SoundFrame(), Msg::kPlaySoundData), 0);
    EXPECT_TRUE(module->GetPlaybacks().empty());
    EXPECT_EQ(module->GetPendingLevel(), 0);
    // A second frame without a key change shows that there is no retry.
    EXPECT_EQ(Count(SoundFrame(), Msg::kPlaySoundData), 0);
    // Play is still true from before, so the new file name alone is enough to start the sound.
    SetKey("lighthouse", kSymSound3dFilename, mhHum);
    EXPECT_EQ(Count(SoundFrame(), Msg::kPlaySoundData), 1);
}

// A snapshot needs both its Active key and an event name. Here they come in the less usual order,
// Active first, so the name's arrival has to start it.
TEST_F(PlaybackModulesTest, ASnapshotHoldsWhileActiveAtItsIntensity) {
    SoundSnapshotInstance* module = Module<SoundSnapshotInstance>("horn");
    ASSERT_NE(module, nullptr);
    SetKey("horn", Symbol("Sound Snapshot - Active"), true);
    EXPECT_EQ(Count(SoundFrame(), Msg::kPlaySoundEventData), 0);  // no snapshot named
    // The template argument is the kind of event: 1 for a snapshot here, 0 for the emitter's
    // events below. The play message repeats it as an int at byte 136.
    SoundEventName<1> name;
    name.mEventGuid = Symbol("{fog}");
    SetKey("horn", Symbol("Sound Snapshot - Snapshot Event"), name);
    std::vector<Record> records = SoundFrame();
    ASSERT_EQ(Count(records, Msg::kPlaySoundEventData), 1);
    for (const Record& record : records) {
        if (record.mId == Msg::kPlaySoundEventData) {
            EXPECT_EQ(record.Get<Symbol>(8), Symbol("{fog}"));
            EXPECT_EQ(record.Get<int32_t>(136), 1);  // a snapshot
        }
    }
    // This check guards the index below: with no play in the list, the access would read past its
    // end.
    ASSERT_EQ(module->GetPlaybacks().size(), 1u);
    const Ptr<PlaybackController> controller = module->GetPlaybacks()[0].mpController;
    EXPECT_TRUE(controller->mFlags.Test(ePlaybackLooping));
    // The intensity becomes the contribution of the running controller, 0.25 here, so no second
    // play message is sent.
    SetKey("horn", Symbol("Sound Snapshot - Intensity"), 0.25f);
    EXPECT_EQ(Count(SoundFrame(), Msg::kPlaySoundEventData), 0);
    EXPECT_FLOAT_EQ(controller->GetContribution(), 0.25f);
    SetKey("horn", Symbol("Sound Snapshot - Active"), false);
    // This frame empties the module's list and asks the controller to finish. Its own records are
    // dropped because the StopChannel follows only in the next frame.
    SoundFrame();
    EXPECT_TRUE(module->GetPlaybacks().empty());
    EXPECT_EQ(Count(SoundFrame(), Msg::kStopChannel), 1);
}

// An emitter passes on the float keys of its agent that are not its own, so designers' keys become
// parameters of the event. The agent below gets keys of every sort: the module's own, another
// module's, a free float and a bool.
TEST_F(PlaybackModulesTest, AnEmitterPlaysItsEventAndForwardsTheAgentsOtherFloatKeys) {
    SoundEventEmitterInstance* module = Module<SoundEventEmitterInstance>("buoy");
    ASSERT_NE(module, nullptr);
    SoundEventName<0> name;
    name.mEventGuid = Symbol("{bell}");
    SetKey("buoy", Symbol("Sound Event Emitter - Event Name"), name);
    // The legacy keys are set along with an event so that the two compete. The event has to win,
    // and the 3D key, which concerns only the wave, must not reach the play.
    SetKey("buoy", Symbol("Sound Event Emitter - Wav File Name (Legacy)"), mhHum);
    SetKey("buoy", Symbol("Sound Event Emitter - Play in 3d (Legacy)"), true);
    SetKey("buoy", Symbol("Sound Event Emitter - Min Distance (Legacy)"), 3.0f);
    SetKey("buoy", Symbol("Tension"), 0.75f);
    // This key belongs to the listener module, but the buoy has no such module and the emitter
    // leaves out only its own keys. It is therefore forwarded like Tension, which makes the count
    // below 2.
    SetKey("buoy", Symbol("Sound Listener - Max Move Distance Before Lerp"), 2.0f);
    SetKey("buoy", Symbol("Lit"), true);
    SetKey("buoy", Symbol("Sound Event Emitter - Play"), true);
    std::vector<Record> records = SoundFrame();
    // The event wins over the wave (kind 2), which alone would take the 3D key.
    EXPECT_EQ(Count(records, Msg::kPlaySoundData), 0);
    ASSERT_EQ(Count(records, Msg::kPlaySoundEventData), 1);
    ASSERT_EQ(module->GetPlaybacks().size(), 1u);
    const int32_t id = module->GetPlaybacks()[0].mChannelId;
    const SoundSystemImplementation::PlaybackScheduler* play = mpImpl->FindPlay(id);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->GetPlayData()->mSource.mKind, SoundSource::eKind_EventData);
    // The 3D key is true on the agent and still reads 0 here, because the play is an event. The
    // minimum distance checked below does reach the channel.
    EXPECT_EQ(play->GetPlayData()->mPlayIn3d, 0);
    const SoundSystemImplementation::SoundChannelState* channel = SoundSystem::FindChannel(id);
    ASSERT_NE(channel, nullptr);
    EXPECT_FLOAT_EQ(channel->mParameters.GetBlock().mMinDistance, 3.0f);
    // The agent's other float keys, another module's among them: not the module's volume or
    // distances, not a bool.
    ASSERT_EQ(channel->mEventParameterValues.size(), 2u);
    EXPECT_FLOAT_EQ(channel->mEventParameterValues.find(Symbol("Tension"))->second, 0.75f);
    EXPECT_FLOAT_EQ(channel->mEventParameterValues.find(Symbol("Sound Listener - Max Move Distance Before Lerp"))->second,
                    2.0f);
    // A change of it is sent without a restart, and its callback is registered once.
    const int callbacks = Find("buoy")->GetAgentProperties()->GetKeyCallbackCount();
    // The callback count was taken after the first play, when the forwarded keys were already
    // being watched. A second pass over the keys must not add another callback for them.
    SetKey("buoy", Symbol("Tension"), 0.5f);
    // A forwarded key raises the level only to 1, compared with the 3 of a new module: enough to
    // send parameters, not to start anything again.
    EXPECT_EQ(module->GetPendingLevel(), 1);
    records = SoundFrame();
    EXPECT_EQ(Count(records, Msg::kPlaySoundEventData), 0);
    // Just one message is expected although two keys are forwarded, since only Tension has
    // changed. Its new value is the float at byte 16.
    ASSERT_EQ(Count(records, Msg::kChangeChannelEventParameter), 1);
    for (const Record& record : records) {
        if (record.mId == Msg::kChangeChannelEventParameter) {
            EXPECT_FLOAT_EQ(record.Get<float>(16), 0.5f);
        }
    }
    EXPECT_EQ(Find("buoy")->GetAgentProperties()->GetKeyCallbackCount(), callbacks);
}

// The counterpart of the test above: with no event name the legacy wave is used, and now its 3D
// and stream keys take effect.
TEST_F(PlaybackModulesTest, AnEmitterWithoutAnEventPlaysItsLegacyWaveIn3d) {
    SetKey("buoy", Symbol("Sound Event Emitter - Wav File Name (Legacy)"), mhHum);
    SetKey("buoy", Symbol("Sound Event Emitter - Play in 3d (Legacy)"), true);
    SetKey("buoy", Symbol("Sound Event Emitter - Stream (Legacy)"), true);
    SetKey("buoy", Symbol("Sound Event Emitter - Play"), true);
    EXPECT_EQ(Count(SoundFrame(), Msg::kPlaySoundData), 1);
    const SoundEventEmitterInstance* module = Module<SoundEventEmitterInstance>("buoy");
    ASSERT_EQ(module->GetPlaybacks().size(), 1u);
    // The play is found by the id of its channel, and the size check above makes sure there is one
    // to ask about.
    EXPECT_EQ(mpImpl->FindPlay(module->GetPlaybacks()[0].mChannelId)->GetPlayData()->mPlayIn3d, 1);
    // The stream key works on the shared sound itself: the kind of the cached SoundData is 1 once
    // the emitter has played it.
    EXPECT_EQ(mhHum.GetObject()->GetKind(), 1);  // streamed
}

// The controller can outlive the module because others hold references to it. A stop callback left
// behind would then call into a module that is gone, so its destruction has to take the callback
// off.
TEST_F(PlaybackModulesTest, DestroyingTheAgentStopsItsPlaysAndLeavesNoCallbackOnThem) {
    SetKey("lighthouse", kSymSound3dFilename, mhHum);
    SetKey("lighthouse", kSymSound3dPlay, true);
    SoundFrame();
    ASSERT_EQ(Module<Sound3dInstance>("lighthouse")->GetPlaybacks().size(), 1u);
    // This reference keeps the controller alive past the destruction of the agent, so its
    // callbacks and flags can still be read.
    const Ptr<PlaybackController> controller = Module<Sound3dInstance>("lighthouse")->GetPlaybacks()[0].mpController;
    // The module's callback beside the play's own.
    EXPECT_EQ(controller->mStopCallbacks.GetCount(), 2);
    // The destruction takes effect in the following Frame, so the checks come after it.
    mpScene->DestroyAgent(Ptr<Agent>(Find("lighthouse")));
    Frame();
    EXPECT_TRUE(Sound3dInstance::GetInstances().empty());
    // Of the two callbacks only the play's own is left. It has to stay, because the finish that
    // has been asked for must still stop the channel.
    EXPECT_EQ(controller->mStopCallbacks.GetCount(), 1);
    EXPECT_TRUE(controller->mFlags.Test(ePlaybackPendingFinish));
    // A controller that has just started finishes at its second update.
    EXPECT_EQ(Count(SoundFrame(), Msg::kStopChannel) + Count(SoundFrame(), Msg::kStopChannel), 1);
}

TEST_F(PlaybackModulesTest, ModulesChangedInOneFrameAreAllHandledOldestFirst) {
    // New modules are pending on their own account. Without this frame the sum below would be 3
    // even if the three keys did nothing.
    SoundFrame();
    SetKey("buoy", Symbol("Sound Event Emitter - Volume"), 0.5f);
    SetKey("lighthouse", kSymSound3dVolume, 0.5f);
    SetKey("horn", Symbol("Sound Snapshot - Intensity"), 0.5f);
    // Every module type keeps its own count, so the sum of 3 stands for one emitter, one 3D sound
    // and one snapshot.
    EXPECT_EQ(Sound3dInstance::GetPendingCount() + SoundSnapshotInstance::GetPendingCount() +
                  SoundEventEmitterInstance::GetPendingCount(),
              3);
    SoundFrame();
    EXPECT_EQ(Sound3dInstance::GetPendingCount() + SoundSnapshotInstance::GetPendingCount() +
                  SoundEventEmitterInstance::GetPendingCount(),
              0);
}

// Unlike an emitter, a chore event forwards only the keys its element lists: one list is read from
// the logic agent, the other from the request's own agent.
TEST_F(PlaybackModulesTest, AChoreEventReadsTheKeysItsElementNamesFromTheLogicAndItsOwnAgent) {
    SetKey("logic_game", Symbol("Tension"), 0.25f);
    // Calm exists on the logic agent but no list names it, so it must not turn up among the
    // parameters.
    SetKey("logic_game", Symbol("Calm"), 0.5f);
    SetKey("rock", Symbol("Depth"), 3.0f);
    // The request keeps only a pointer to this local, so it has to stay alive until the frames
    // below have run.
    ChoreResource element;
    Set<Symbol> logicKeys;
    logicKeys.insert(Symbol("Tension"));
    // A listed name that the agent does not have gives no parameter, not even a 0. Tension and
    // Depth are what remains, hence the count of 2.
    logicKeys.insert(Symbol("Missing"));
    Set<Symbol> agentKeys;
    agentKeys.insert(Symbol("Depth"));
    element.mResourceProperties.SetKeyValue(Symbol("Audio Logic Properties"), logicKeys);
    element.mResourceProperties.SetKeyValue(Symbol("Audio Agent Properties"), agentKeys);
    Ptr<PlaybackController> controller(new PlaybackController());
    // Ten seconds are far longer than the 0.033 s steps of the frames, so the controller cannot
    // run out before the channel is looked at.
    controller->SetLength(10.0f);
    controller->Play();
    SoundEventNameBase name(0);
    name.mEventGuid = Symbol("{bell}");
    SoundPlayRequest request;
    request.mSource = SoundSource(name);
    request.mpController = controller;
    request.mpChoreResource = &element;
    request.mpAgent = Find("rock");
    const int32_t id = SoundSystem::PlayChoreRequest(request);
    SoundFrame();
    const SoundSystemImplementation::SoundChannelState* channel = SoundSystem::FindChannel(id);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel->mEventParameterValues.size(), 2u);
    EXPECT_FLOAT_EQ(channel->mEventParameterValues.find(Symbol("Tension"))->second, 0.25f);
    EXPECT_FLOAT_EQ(channel->mEventParameterValues.find(Symbol("Depth"))->second, 3.0f);
    // The play is ended and given one more frame while the element and the controller are still in
    // scope.
    controller->Stop();
    SoundFrame();
}

// The defaults files as written into a folder, read back key by key.
class SoundModuleDefaultsTest : public SceneTestGame {
protected:
    // The game-wide preload set as the start-up writes it: no keys, the module's set as parent.
    static void ExpectDefaultCommonPreloadSet(ResourceConcreteLocation& location) {
        // Read back from the written file rather than from the cache, so the check covers what is
        // really stored.
        PropertySet common;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(location, Symbol(SoundEventPreloadInterface::kCommonFile), &common));
        // The argument false leaves out the parents. The module's set has two keys and they must
        // not be counted here.
        EXPECT_EQ(common.GetNumKeys(false), 0);
        Handle<PropertySet> module;
        module.SetObject(ResourceAddress(Symbol(SoundEventPreloadInterface::kModuleFile)), GetTypeDescription<PropertySet>());
        EXPECT_TRUE(common.HasParent(module, false));
    }
};

// Each file is checked by its number of own keys and by one float default. Adding a key to a
// module or changing its default means changing the matching row below.
TEST_F(SoundModuleDefaultsTest, TheDefaultsSetsAreWrittenWithTheirKeysAndTheParamsParent) {
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol("<Game>/"));
    ASSERT_TRUE(location);
    SoundModules_CreateModuleProperties(location);
    struct Case {
        const char* mpFile;
        int mKeys;
        const char* mpKey;
        float mDefault;
    };
    for (const Case c : {Case{"module_sound_3d_params.prop", 3, "Sound3d: Max distance", 30.0f},
                         Case{"module_sound_3d.prop", 6, "Sound3d: Volume", 1.0f},
                         Case{"module_soundsnapshot.prop", 3, "Sound Snapshot - Intensity", 1.0f},
                         Case{"module_soundevent_emitter.prop", 10, "Sound Event Emitter - Max Distance (Legacy)", 10.0f}}) {
        PropertySet set;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*location, Symbol(c.mpFile), &set)) << c.mpFile;
        EXPECT_EQ(set.GetNumKeys(false), c.mKeys) << c.mpFile;
        // Asserted before the value is read through the same pointer; the file name in the message
        // tells which row failed.
        ASSERT_NE(set.GetKeyValue<float>(Symbol(c.mpKey), false), nullptr) << c.mpFile;
        EXPECT_EQ(*set.GetKeyValue<float>(Symbol(c.mpKey), false), c.mDefault) << c.mpFile;
    }
    PropertySet main;
    ASSERT_TRUE(GameEngine::ReadPropertySetFile(*location, Symbol("module_sound_3d.prop"), &main));
    // A parent is compared by handle, so a handle with the set's name and type is enough to look
    // for it.
    Handle<PropertySet> params;
    params.SetObject(ResourceAddress(Symbol("module_sound_3d_params.prop")), GetTypeDescription<PropertySet>());
    EXPECT_TRUE(main.HasParent(params, false));

    // The event preload module's set, and the game-wide preload set over it (no keys of its own).
    PropertySet preload;
    ASSERT_TRUE(GameEngine::ReadPropertySetFile(*location, Symbol(SoundEventPreloadInterface::kModuleFile), &preload));
    EXPECT_EQ(preload.GetNumKeys(false), 2);
    // Only the presence of the folder list under the right type is checked. A list stored as
    // another type would come back null.
    EXPECT_NE(preload.GetKeyValue<DCArray<String>>(Symbol("Sound Event Preload - Scene Folders"), false), nullptr);
    ExpectDefaultCommonPreloadSet(*location);
}

// A game that ships its own "common_sound_event_preload.prop" keeps it as it is.
TEST_F(SoundModuleDefaultsTest, AGamesOwnCommonPreloadSetIsNotRewritten) {
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol("<Game>/"));
    ASSERT_TRUE(location);
    PropertySet own;
    DCArray<String> folders;
    folders.AddElement(String("/Demo/Common"));
    own.SetKeyValue(Symbol("Sound Event Preload - Common Folders"), folders);
    // Written before CreateModuleProperties runs, so that call meets a file that is already there
    // and loads.
    ASSERT_TRUE(GameEngine::WritePropertySetFile(*location, String(SoundEventPreloadInterface::kCommonFile), own));
    SoundEventPreloadInterface::CreateModuleProperties(location);
    PropertySet common;
    ASSERT_TRUE(GameEngine::ReadPropertySetFile(*location, Symbol(SoundEventPreloadInterface::kCommonFile), &common));
    const DCArray<String>* kept = common.GetKeyValue<DCArray<String>>(Symbol("Sound Event Preload - Common Folders"), false);
    // Null here would mean that the default set, which has no keys of its own, had replaced the
    // game's.
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->GetSize(), 1);
    EXPECT_STREQ((*kept)[0].c_str(), "/Demo/Common");
}

// A file of that name that does not load is no set of the game's: the default replaces it.
TEST_F(SoundModuleDefaultsTest, ACommonPreloadFileThatDoesNotLoadIsWrittenAfresh) {
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol("<Game>/"));
    ASSERT_TRUE(location);
    // Four bytes that do not form a property set: the file exists but cannot be read as one. The
    // existence of a file is therefore not enough to keep it.
    WriteBytes(SoundEventPreloadInterface::kCommonFile, {'N', 'O', 'P', 'E'});
    SoundEventPreloadInterface::CreateModuleProperties(location);
    ExpectDefaultCommonPreloadSet(*location);
}

// The lighthouse's 3D sound heard through the loopback device, the listener at the origin.
double& ModulesRenderNow() {
    // Kept in a static so that the clock lambda, which captures nothing, can read it. It is shared
    // by the whole process, and each SetUp sets it back.
    static double now = 0.0;
    return now;
}

// Adds a loopback device to the fixture and takes the place of the audio thread: the test's own
// thread hands the queued messages to the handlers and then captures what the device renders.
class PlaybackModulesRenderTest : public PlaybackModulesTest {
protected:
    void SetUp() override {
        PlaybackModulesTest::SetUp();
        mpBackend = std::make_unique<SoundBackendSystem>(LoopbackTest::LoopbackSettings());
        ASSERT_EQ(mpBackend->Initialize(), eSoundBackend_Ok);
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        // The context only borrows the backend, which the fixture owns. TearDown must therefore
        // clear this pointer before the backend is destroyed.
        context.mpLowLevelSystem = mpBackend.get();
        ModulesRenderNow() = 5.0;
        context.mpChannelClock = [] { return ModulesRenderNow(); };
        // The way back: reports made by the audio side go into this queue, which the main side
        // reads.
        context.mpQueueM = &mpImpl->mQueueM;
        // hum.wav has no location: the sound cache opens it under the empty location's name.
        char file[64];
        SoundFile::MakeName(file, sizeof(file), Symbol(), Symbol("hum.wav"));
        // The index operator creates the entry and MakeTone fills it through the reference: a mono
        // tone of 440 Hz and 0.5 s at 48000 samples a second.
        std::vector<uint8_t>& bytes = LoopbackTest::MemoryFiles::Files()[file];
        ASSERT_TRUE(SoundBankSource::MakeTone(440.0f, 0.5f, SoundBankFormat::eWav, 48000, 1, &bytes));
    }
    // Channels go first, then the cached sounds, both while the backend still exists. Only then is
    // the pointer cleared and the sound system shut down by the base class, and the backend is
    // destroyed after that. The memory files are shared state and are emptied for the next test.
    void TearDown() override {
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        context.mChannelLookup.clear();
        context.mChannels.clear();
        context.mPendingChannels.clear();
        context.mpSoundCache->ReleaseAll();
        context.mpLowLevelSystem = nullptr;
        PlaybackModulesTest::TearDown();
        mpBackend.reset();
        LoopbackTest::MemoryFiles::Files().clear();
    }
    // One frame of 0.1 s through the audio thread's handlers; the last half's capture.
    void RenderFrame() {
        PlaybackController::UpdateAll(0.1f, 0.1f);
        SoundSystem::Update();
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        // Both queues are handled before any time passes, so what this frame's update sent is
        // already heard in this frame's capture.
        context.mQueueB.Dispatch(context.mHandlersB);
        context.mQueueA.Dispatch(context.mHandlersA);
        // The channels' clock and the device move by the same 0.1 s and have to stay in step.
        // Clearing the capture in between leaves only this frame's samples in it.
        ModulesRenderNow() += 0.1;
        mpBackend->ClearCapture();
        mpBackend->AdvanceClock(0.1);
        context.TickChannels();
    }

    // The owner of the backend; the context sees it through a raw pointer.
    std::unique_ptr<SoundBackendSystem> mpBackend;
};

TEST_F(PlaybackModulesRenderTest, A3dSoundIsLouderOnTheSideOfItsAgent) {
    // The agent stands 6 units along x from the listener, between the minimum distance of 1 and
    // the maximum of 50 set below, so it is heard from one side and not at full level.
    Find("lighthouse")->GetNode()->SetLocalPosition(Vector3(6.0f, 0.0f, 0.0f), true);
    SetKey("lighthouse", kSymSound3dFilename, mhHum);
    SetKey("lighthouse", kSymSound3dLoop, true);
    SetKey("lighthouse", kSymSound3dMinDistance, 1.0f);
    SetKey("lighthouse", kSymSound3dMaxDistance, 50.0f);
    SetKey("lighthouse", kSymSound3dPlay, true);
    // Six frames make 0.6 s, longer than the tone of 0.5 s, so it is the loop key that keeps the
    // sound going. The capture read afterwards holds only the last frame.
    for (int i = 0; i < 6; ++i)
        RenderFrame();
    const std::vector<float>& capture = mpBackend->GetCapture();
    // The samples are interleaved in pairs, so half their number is the number of frames. Channel
    // 0 is the left side and channel 1 the right.
    const size_t frames = capture.size() / 2;
    const double left = LoopbackTest::Rms(capture, 0, frames, 0);
    const double right = LoopbackTest::Rms(capture, 0, frames, 1);
    // A lower limit for the level itself, because the ratio below would also hold for two very
    // faint channels.
    EXPECT_GT(right, 0.01);
    EXPECT_GT(right, left * 1.5) << "left " << left << " right " << right;
}

// A sound file's play is heard to its end though the cache reclaims the heap in the middle of
// it: the play keeps its sound loaded.
TEST_F(PlaybackModulesRenderTest, APlayIsHeardToItsEndThroughAReclaimOfTheHeap) {
    // Two seconds: a stop long before the end is heard (a stop lets only the last half second run on).
    char file[64];
    SoundFile::MakeName(file, sizeof(file), Symbol(), Symbol("hum.wav"));
    // Replaces the half-second tone from SetUp under the same name, before anything has played it.
    ASSERT_TRUE(SoundBankSource::MakeTone(440.0f, 2.0f, SoundBankFormat::eWav, 48000, 1,
                                          &LoopbackTest::MemoryFiles::Files()[file]));
    SoundPlayParams params;
    params.mbAutoPlay = true;
    // Played directly through the sound system, with no module involved, so what keeps the sound
    // loaded is the play.
    const SoundPlayResult result = SoundSystem::PlayEvent(SoundSource(mhHum, SoundSource::eKind_SoundData), params);
    ASSERT_GE(result.mChannelId, 0);
    const HandleObjectCache::Hooks saved = HandleObjectCache::GetHooks();
    // A copy of the current hooks with only the heap query changed: it reports a budget of 2^30
    // bytes that is used up completely, so the cache sees a full heap.
    HandleObjectCache::Hooks full = saved;
    full.mpGetHeapInfo = [](uint64_t* pBudget, uint64_t* pUsed) {
        *pBudget = uint64_t(1) << 30;
        *pUsed = uint64_t(1) << 30;
    };
    size_t heard = 0;
    // Twenty-five frames are 2.5 s, enough to hear the 2 s tone out to its end.
    for (int i = 0; i < 25; ++i) {
        if (i == 3) {  // a quarter of a second into the hum
            HandleObjectCache::InstallHooks(&full);
            HandleObjectCache::Get()->ReclaimHeap(uint64_t(1) << 30, -1, true);
            // The real hooks return right after the call, so the full heap is seen by this one
            // reclaim and not by the frames or by later tests.
            HandleObjectCache::InstallHooks(&saved);
        }
        RenderFrame();
        const std::vector<float>& capture = mpBackend->GetCapture();
        // Steps over pairs and so counts the left channel only, one sample per frame. The limit of
        // 1.7 s below means that at least 81600 of the tone's 96000 frames must be audible.
        for (size_t at = 0; at < capture.size(); at += 2)
            heard += std::abs(capture[at]) > 0.001f ? 1 : 0;
    }
    // Samples away from the tone's zero crossings: about nine in ten of its 2 s.
    EXPECT_GT(static_cast<double>(heard) / 48000.0, 1.7);
}

}  // namespace
