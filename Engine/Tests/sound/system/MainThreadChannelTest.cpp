// The main thread's channels: the change bits of their parameter block and the messages a
// frame makes of them, byte for byte: the start of an event with its parameters, a dialog line
// from a loose file or a bank's wave map, stops, and changes that did not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

#include "core/time/Timer.h"
#include "resource/handles/HandleObjectCache.h"
#include "sound/SoundTypes.h"
#include "sound/queues/SoundMessages.h"
#include "sound/system/ChannelParameters.h"
#include "sound/system/SoundSystemTestSupport.h"

namespace {

namespace Msg = SoundSystemInternal::SoundMessage;
using SoundSystemInternal::ChannelRequest;
using SoundSystemInternal::MainThread::ChannelParameters;
using SoundSystemTest::QueuedSystemTest;
using SoundSystemTest::Record;

TEST(ChannelParameters, BlockOffsetsAndDefaults) {
    static_assert(offsetof(ChannelRequest, mPlayPosition) == 16);
    static_assert(offsetof(ChannelRequest, mVolumeFactor) == 24);
    static_assert(offsetof(ChannelRequest, mbStopRequest) == 36);
    static_assert(offsetof(ChannelRequest, mSnapshotName) == 64);
    static_assert(offsetof(ChannelRequest, mReverbWetLevel) == 96);
    const ChannelParameters params;
    const ChannelRequest& block = params.GetBlock();
    EXPECT_EQ(params.GetChannelId(), -1);
    EXPECT_EQ(params.GetChangeBits(), 0u);
    EXPECT_EQ(block.mVolumeFactor, 1.0f);
    EXPECT_EQ(block.mPitch, 1.0f);
    EXPECT_EQ(block.mMinimumRemaining, 0.5f);
    EXPECT_EQ(block.mSnapshotIntensity, 0.0f);
    EXPECT_EQ(block.mReverbWetLevel, 1.0f);
    EXPECT_EQ(block.mMinDistance, -1.0f);
    EXPECT_EQ(block.mHighPassCutoff, -1.0f);
}

TEST(ChannelParameters, SettersMarkOnlyRealChanges) {
    ChannelParameters params;
    params.SetVolume(1.0000005f);
    EXPECT_EQ(params.GetChangeBits(), 0u);
    params.SetVolume(0.9f);
    EXPECT_EQ(params.GetChangeBits(), 0x8u);

    params.ClearChangeBits(~0u);
    params.RaiseTimelineTolerance(0.3f);
    EXPECT_EQ(params.GetChangeBits(), 0u);
    EXPECT_EQ(params.GetBlock().mMinimumRemaining, 0.5f);
    params.RaiseTimelineTolerance(0.625f);
    EXPECT_EQ(params.GetChangeBits(), 0x800000u);

    params.ClearChangeBits(~0u);
    params.RequestStop();
    params.ClearChangeBits(~0u);
    params.RequestStop();
    EXPECT_EQ(params.GetChangeBits(), 0u);

    params.SetSpatialEnabled(true);
    EXPECT_EQ(params.GetChangeBits(), 0x1E0040u);
    params.ClearChangeBits(~0u);
    params.SetPosition(Vector3(0.0005f, 0.0f, 0.0f));  // squared distance below 0.000001
    EXPECT_EQ(params.GetChangeBits(), 0u);
    params.SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(params.GetChangeBits(), 0x20u);
}

TEST(ChannelParameters, TimelineSyncSendsOnlyADriftOfTheTolerance) {
    struct Case {
        float mPredicted;
        bool mbSends;
    };
    for (const Case& c : {Case{9.8f, false}, Case{9.4f, true}}) {
        ChannelParameters params;
        params.GetBlock().mEstimatedPosition = c.mPredicted;
        params.SetSyncStamp(Timer::ReadCycles());
        params.SyncTimelinePosition(10.0f, false);
        EXPECT_EQ(params.HasChange(ChannelParameters::eChange_Timeline), c.mbSends) << c.mPredicted;
        EXPECT_EQ(params.GetBlock().mPlayPosition, 10.0f);
        if (c.mbSends)
            EXPECT_EQ(params.GetBlock().mEstimatedPosition, 10.0f);
        else
            EXPECT_NEAR(params.GetBlock().mEstimatedPosition, c.mPredicted, 0.05f);
    }
    ChannelParameters params;
    params.SyncTimelinePosition(-1.0f, true);
    params.SyncTimelinePosition(std::numeric_limits<float>::quiet_NaN(), true);
    EXPECT_EQ(params.GetChangeBits(), 0u);
}

class MainThreadChannelTest : public QueuedSystemTest {
protected:
    // A play of an event by name under a controller of its own.
    // The ambience test's body, run while a handle cache exists.
    void PlayAmbiences();
    int32_t PlayByName(const char* guid, int32_t nameKind = 0) {
        SoundEventNameBase name(nameKind);
        name.mEventGuid = Symbol(guid);
        return SoundSystem::PlayEventByName(name, SoundSystemTest::PlayAtOnce()).mChannelId;
    }
};

TEST_F(MainThreadChannelTest, AnEventStartsWithItsBlockAndThenItsParametersInKeyOrder) {
    const int32_t id = PlayByName("{event}");
    ASSERT_GE(id, 0);
    for (const char* name : {"Wind", "Rain", "Speed"})
        SoundSystem::SetChannelEventParameter(id, Symbol(name), 0.5f);
    SoundSystem::SetChannelEventParameter(id, Symbol("Rain"), 0.75f);  // the last value counts
    SoundSystem::Update();
    const std::vector<Record> records = DrainA();
    ASSERT_EQ(records.size(), 4u);
    const Record& play = records[0];
    EXPECT_EQ(play.mId, Msg::kPlaySoundEventData);
    ASSERT_EQ(play.mPayload.size(), 184u);
    EXPECT_EQ(play.Get<int32_t>(0), id);
    EXPECT_EQ(play.Get<Symbol>(8), Symbol("{event}"));
    EXPECT_EQ(play.Get<int32_t>(16), id);            // the block's own id
    EXPECT_EQ(play.Get<float>(16 + 24), 1.0f);       // volume
    EXPECT_EQ(play.Get<float>(16 + 32), 0.5f);       // timeline tolerance
    EXPECT_EQ(play.Get<int32_t>(136), 0);
    for (size_t offset = 140; offset < 184; ++offset)
        EXPECT_EQ(play.mPayload[offset], 0) << offset;
    std::vector<Symbol> keys = {Symbol("Wind"), Symbol("Rain"), Symbol("Speed")};
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < 3; ++i) {
        const Record& change = records[1 + i];
        EXPECT_EQ(change.mId, Msg::kChangeChannelEventParameter);
        ASSERT_EQ(change.mPayload.size(), 24u);
        EXPECT_EQ(change.Get<int32_t>(0), id);
        EXPECT_EQ(change.Get<Symbol>(8), keys[i]);
        EXPECT_EQ(change.Get<float>(16), keys[i] == Symbol("Rain") ? 0.75f : 0.5f);
    }
    // Nothing changed: the next frame is silent; one parameter twice sends one message.
    SoundSystem::Update();
    EXPECT_TRUE(DrainA().empty());
    SoundSystem::SetChannelEventParameter(id, Symbol("Wind"), 0.1f);
    SoundSystem::SetChannelEventParameter(id, Symbol("Wind"), 0.2f);
    SoundSystem::Update();
    const std::vector<Record> changes = DrainA();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].Get<float>(16), 0.2f);
}

TEST_F(MainThreadChannelTest, AStartAndStopBeforeTheFirstUpdateSendNothing) {
    const int32_t id = PlayByName("{event}");
    SoundSystem::StopChannelWithCoda(id);
    SoundSystem::Update();
    EXPECT_TRUE(DrainA().empty());
    EXPECT_FALSE(SoundSystem::IsChannelKnown(id));
}

TEST_F(MainThreadChannelTest, AStopAfterTheStartIsSentOnce) {
    const int32_t id = PlayByName("{event}");
    SoundSystem::Update();
    DrainA();
    SoundSystem::StopChannelWithCoda(id);
    SoundSystem::StopChannelWithCoda(id);
    SoundSystem::Update();
    const std::vector<Record> records = DrainA();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mId, Msg::kStopChannel);
    ASSERT_EQ(records[0].mPayload.size(), 4u);
    EXPECT_EQ(records[0].Get<int32_t>(0), id);
    SoundSystem::Update();
    EXPECT_TRUE(DrainA().empty());
}

TEST_F(MainThreadChannelTest, AVolumeChangeOfTheControllerSendsParameterTwo) {
    SoundEventName<0> name;
    name.mEventGuid = Symbol("{event}");
    const SoundPlayResult result = SoundSystem::PlayEventByName(name, SoundSystemTest::PlayAtOnce());
    SoundSystem::Update();
    DrainA();
    result.mpController->SetContribution(0.9f);
    SoundSystem::Update();
    const std::vector<Record> records = DrainA();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mId, Msg::kChangeChannelParameter);
    EXPECT_EQ(records[0].Get<int32_t>(4), 2);
    EXPECT_FLOAT_EQ(records[0].Get<float>(8), 0.9f);
}

// A dialog line of a chore: the play data carries the line id and owner.
int32_t PlayDialogLine(SoundSystemImplementation& impl, int32_t lineId, const Symbol& owner) {
    SoundEventNameBase name(2);
    name.mEventGuid = Symbol("{dialog}");
    Ptr<SoundSystemImplementation::SoundInstanceParams> data(new SoundSystemImplementation::SoundInstanceParams(SoundSource(name)));
    data->mpController = SoundSystemTest::PlayingController();
    data->mLineId = lineId;
    data->mDialogOwner = owner;
    return impl.CreateChannelForPlay(data).mParameters.GetChannelId();
}

TEST_F(MainThreadChannelTest, ADialogLinePlaysItsLooseFileOrItsBanksWave) {
    // Line 7 without a wave-map entry: the loose "7.wav" of the location that holds it.
    const int32_t loose = PlayDialogLine(*mpImpl, 7, Symbol("speaker"));
    // Line 17 with one: the owner, the wave and its length.
    Ptr<SoundBankWaveMap> map(new SoundBankWaveMap());
    map->mWaveMap[Symbol("17.wav")].fLengthSeconds = 2.5f;
    mpImpl->mWaveMaps[Symbol("speaker")][Symbol("lines.bank")] = map;
    const int32_t banked = PlayDialogLine(*mpImpl, 17, Symbol("speaker"));
    // Line 8 neither in a wave map nor in a location: it cannot start.
    const int32_t missing = PlayDialogLine(*mpImpl, 8, Symbol("speaker"));
    SoundSystem::Update();
    const std::vector<Record> records = DrainA();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Get<int32_t>(0), loose);
    EXPECT_EQ(records[0].Get<int32_t>(136), 2);
    EXPECT_EQ(records[0].Get<Symbol>(144), Symbol("7.wav"));
    EXPECT_EQ(records[0].Get<Symbol>(152), Symbol("<Loc>/"));
    EXPECT_EQ(records[0].Get<Symbol>(160), Symbol());
    EXPECT_EQ(records[0].Get<float>(176), 0.0f);
    EXPECT_EQ(records[1].Get<int32_t>(0), banked);
    EXPECT_EQ(records[1].Get<Symbol>(144), Symbol());
    EXPECT_EQ(records[1].Get<Symbol>(160), Symbol("speaker"));
    EXPECT_EQ(records[1].Get<Symbol>(168), Symbol("17.wav"));
    EXPECT_EQ(records[1].Get<float>(176), 2.5f);
    EXPECT_FALSE(SoundSystem::IsChannelKnown(missing));
}

// The loaded bus snapshots of the snapshot test.
const SoundBusSnapshot::Snapshot* FindQuietSnapshot(const Symbol& name) {
    static SoundBusSnapshot::Snapshot quiet;
    quiet.mBusVolumes[Symbol("music")] = 0.25f;
    return name == Symbol("quiet") ? &quiet : nullptr;
}

TEST_F(MainThreadChannelTest, ASnapshotNameSendsACopyOfTheLoadedSnapshotOrNull) {
    mpImpl->mpFindSnapshotForTests = &FindQuietSnapshot;
    const int32_t id = PlayByName("{event}");
    SoundSystem::Update();
    DrainA();
    ChannelParameters& params = mpImpl->mChannels[id].mParameters;
    params.SetSnapshot(Symbol("quiet"));
    // The snapshot's intensity follows the sound's volume before its file's own gain.
    mpImpl->mChannels[id].mpPlayData->mVolume = 0.5f;
    SoundSystem::Update();
    std::vector<Record> records = DrainA();
    ASSERT_EQ(SoundSystemTest::Ids(records), (std::vector<Symbol>{Msg::kChangeChannelParameter, Msg::kChangeChannelSnapshot,
                                                                  Msg::kChangeChannelParameter}));
    EXPECT_EQ(records[0].Get<int32_t>(4), 2);  // the volume
    records.erase(records.begin());
    ASSERT_EQ(records[0].mPayload.size(), 24u);
    EXPECT_EQ(records[0].Get<int32_t>(0), id);
    std::unique_ptr<SoundBusSnapshot::Snapshot> sent(records[0].Get<SoundBusSnapshot::Snapshot*>(8));
    ASSERT_NE(sent, nullptr);
    EXPECT_NE(sent.get(), FindQuietSnapshot(Symbol("quiet")));  // a copy the audio thread owns
    EXPECT_EQ(sent->mBusVolumes[Symbol("music")], 0.25f);
    EXPECT_EQ(records[0].Get<float>(16), 0.5f);
    EXPECT_EQ(records[1].Get<int32_t>(4), 14);
    EXPECT_EQ(records[1].Get<float>(8), 0.5f);
    // A name that is not loaded sends null, which takes the channel's snapshot away.
    params.SetSnapshot(Symbol("missing"));
    SoundSystem::Update();
    records = DrainA();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].mId, Msg::kChangeChannelSnapshot);
    EXPECT_EQ(records[0].Get<SoundBusSnapshot::Snapshot*>(8), nullptr);
    mpImpl->mpFindSnapshotForTests = nullptr;
}

TEST_F(MainThreadChannelTest, AnAmbienceStartsWithACopyOfItsDefinition) {
    const bool ownCache = HandleObjectCache::Get() == nullptr;
    ASSERT_TRUE(!ownCache || HandleObjectCache::Create());
    PlayAmbiences();
    if (ownCache)
        HandleObjectCache::Destroy();
}

void MainThreadChannelTest::PlayAmbiences() {
    SoundAmbience::AmbienceDefinition definition;
    definition.mEvents.AddElement();
    definition.mEvents.AddElement();
    definition.mEvents[1].mPlayChance = 25.0f;
    HandleBase handle = HandleObjectCache::Get()->CreateDetachedHandle(Symbol("forest.ambience"), &definition, nullptr, false);
    SoundPlayParams params;
    params.mbAutoPlay = true;
    const SoundPlayResult result = SoundSystem::PlayEvent(SoundSource(handle, SoundSource::eKind_Ambience), params);
    ASSERT_GE(result.mChannelId, 0);
    EXPECT_EQ(result.mpController->GetLength(), SoundSystem::kUnknownLengthSeconds);
    // Without a definition that loads, the start fails and the channel goes.
    const SoundPlayResult empty = SoundSystem::PlayEvent(SoundSource(HandleBase(), SoundSource::eKind_Ambience), params);
    SoundSystem::Update();
    const std::vector<Record> records = DrainA();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mId, Msg::kPlayAmbience);
    ASSERT_EQ(records[0].mPayload.size(), 144u);
    EXPECT_EQ(records[0].Get<int32_t>(0), result.mChannelId);
    EXPECT_EQ(records[0].Get<int32_t>(8), result.mChannelId);  // the block's own id
    EXPECT_EQ(records[0].Get<float>(8 + 24), 1.0f);            // volume
    std::unique_ptr<SoundAmbience::AmbienceDefinition> sent(records[0].Get<SoundAmbience::AmbienceDefinition*>(128));
    ASSERT_NE(sent, nullptr);
    EXPECT_NE(sent.get(), &definition);
    ASSERT_EQ(sent->mEvents.GetSize(), 2);
    EXPECT_EQ(sent->mEvents[1].mPlayChance, 25.0f);
    EXPECT_EQ(records[0].Get<Symbol>(136), Symbol("forest.ambience"));
    EXPECT_FALSE(SoundSystem::IsChannelKnown(empty.mChannelId));
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
}

TEST_F(MainThreadChannelTest, ChangesThatDidNotFitAreSentInALaterFrame) {
    const int32_t id = PlayByName("{event}");
    SoundSystem::Update();
    DrainA();
    // Queue A's batch is published and not taken: the next frame's changes must wait.
    uint8_t filler[16] = {};
    ASSERT_TRUE(mpImpl->mContext.mQueueA.Post(Msg::kHeartbeat, filler, 0));
    ASSERT_TRUE(mpImpl->mContext.mQueueA.Flush());
    const uint64_t room = mpImpl->mContext.mQueueA.WriteBuffer()->GetCapacity();
    std::vector<uint8_t> big(room - 2 * SoundSystemInternal::MessageBuffer::kHeaderSize - 8);
    ASSERT_TRUE(mpImpl->mContext.mQueueA.WriteBuffer()->Append(Msg::kHeartbeat, big.data(), big.size()));
    SoundSystem::SetChannelEventParameter(id, Symbol("Wind"), 0.5f);
    SoundSystem::Update();
    EXPECT_FALSE(SoundSystem::FindChannel(id)->mChangedEventParameters.empty());
    DrainA();  // the audio thread takes the batches
    SoundSystem::Update();
    std::vector<Record> records = DrainA();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mId, Msg::kChangeChannelEventParameter);
}

}  // namespace

namespace {

using MainBus = SoundSystemInternal::MainThread::Bus;

// A "CreateBus" record as the audio thread posts it.
void PostCreateBus(SoundSystemImplementation& impl, const char* name, int32_t index, bool lowPass) {
    uint8_t payload[56] = {};
    std::strncpy(reinterpret_cast<char*>(payload), name, 31);
    const Symbol key(name);
    std::memcpy(payload + 32, &key, 8);
    std::memcpy(payload + 48, &index, 4);
    payload[52] = lowPass ? 1 : 0;
    ASSERT_TRUE(impl.mQueueM.Post(Msg::kCreateBus, payload, sizeof(payload)));
}

TEST(MainThreadBus, KeysAndDeadBand) {
    EXPECT_EQ(MainBus::MakePropertyKeyName(String("voice"), "Volume"), String("Audio Bus: voice Volume"));
    MainBus bus;
    bus.SetVolume(1.0000005f);
    EXPECT_EQ(bus.mDirtyBits, 0u);
    bus.SetHighPassCutoff(0.5f);
    bus.SetReverbWetLevel(0.25f);
    EXPECT_EQ(bus.mDirtyBits, MainBus::eDirty_HighPassCutoff | MainBus::eDirty_ReverbWetLevel);
}

TEST_F(MainThreadChannelTest, ReportedBusesSendTheirChangedValuesOncePerFrame) {
    PostCreateBus(*mpImpl, "sfx", 4, false);
    PostCreateBus(*mpImpl, "music", 1, true);
    ASSERT_TRUE(mpImpl->mQueueM.Flush());
    SoundSystem::Update();
    ASSERT_EQ(mpImpl->mBuses.size(), 2u);
    MainBus& sfx = mpImpl->mBuses.at(Symbol("sfx"));
    EXPECT_EQ(mpImpl->mpUserControlBuses[4], &sfx);
    EXPECT_TRUE(mpImpl->mBuses.at(Symbol("music")).mbHasLowPass);
    EXPECT_TRUE(DrainA().empty());
    sfx.SetVolume(0.5f);
    sfx.SetVolume(0.51f);  // the last value of the frame counts
    sfx.SetLowPassCutoff(0.25f);
    SoundSystem::Update();
    const std::vector<Record> records = DrainA();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].mId, Msg::kChangeBusParameter);
    ASSERT_EQ(records[0].mPayload.size(), 16u);
    EXPECT_EQ(records[0].Get<Symbol>(0), Symbol("sfx"));
    EXPECT_EQ(records[0].Get<int32_t>(8), 1);
    EXPECT_EQ(records[0].Get<float>(12), 0.51f);
    EXPECT_EQ(records[1].Get<int32_t>(8), 3);
    SoundSystem::Update();
    EXPECT_TRUE(DrainA().empty());
    // With the Studio master banks mixing, nothing is sent.
    mpImpl->mbStudioMasterBanksLoaded = true;
    sfx.SetVolume(0.2f);
    SoundSystem::Update();
    EXPECT_TRUE(DrainA().empty());
}

}  // namespace
