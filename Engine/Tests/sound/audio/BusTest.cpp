// The audio thread's buses: the default low-level tree and one built from a bus description,
// reverb wet factors spread down the tree, the high-pass setting, the user-control slots of
// Studio buses with mutes and volumes, and the "CreateBus" reports, with a high-pass bus
// rendered through the loopback device.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "SoundBankSource.h"
#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendBus.h"
#include "sound/SoundBackendGroup.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundBankFormat.h"
#include "sound/SoundFile.h"
#include "sound/audio/AudioThread.h"
#include "sound/audio/SoundCache.h"
#include "sound/audio/AudioMessageTestSupport.h"
#include "sound/backend/LoopbackTestSupport.h"
#include "sound/queues/SoundMessages.h"

namespace {

using SoundSystemInternal::AudioThread;
using SoundBusSystem::BusDescription;
namespace Msg = SoundSystemInternal::SoundMessage;

using AudioMessageTest::Put;

// Drives an AudioThread::Context by hand, with no audio thread running, against a loopback back
// end whose output can be measured. Commands go in as byte payloads through Send and its wrappers.
// Results are read from the bus objects, from the back-end groups and buses behind them, or from
// captured samples. Reports travel the other way: the context posts to mQueueM, and dispatching
// that queue fills mReports. A test sets the bus description or loads a Studio bank before
// BuildBuses, because that choice decides which kind of tree is built.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture owns the system through mpSystem; the context only gets raw pointers, and
        // one back end serves as both its Studio and its low-level system.
        mpSystem = std::make_unique<SoundBackendSystem>(LoopbackTest::LoopbackSettings());
        ASSERT_EQ(mpSystem->Initialize(), eSoundBackend_Ok);
        mContext.mpStudioSystem = mpSystem.get();
        mContext.mpLowLevelSystem = mpSystem.get();
        mContext.mpQueueM = &mQueueM;
        mHandlers.mpOwner = &mReports;
        // The handler captures nothing, so the report vector reaches it as the owner pointer. The
        // payload is copied out because a byte pointer promises no alignment for the struct.
        mHandlers.Add(Msg::kCreateBus, [](void* owner, const uint8_t* payload) {
            AudioThread::CreateBusPayload report;
            std::memcpy(&report, payload, sizeof(report));
            static_cast<std::vector<AudioThread::CreateBusPayload>*>(owner)->push_back(report);
        });
    }
    void TearDown() override {
        // Channels go before the buses they play on, and both before the cached sounds. The system
        // pointers are cleared last, once nothing is left to release through them.
        mContext.mChannelLookup.clear();
        mContext.mChannels.clear();
        mContext.RemoveAllBuses();
        mContext.mpSoundCache->ReleaseAll();
        mContext.mpStudioSystem = nullptr;
        mContext.mpLowLevelSystem = nullptr;
        // The memory files are reached without an instance and outlive the fixture, so a tone left
        // here would still be found by the next test.
        LoopbackTest::MemoryFiles::Files().clear();
    }
    template <size_t N>
    void Send(const Symbol& id, const std::array<uint8_t, N>& payload, bool immediate = false) {
        AudioMessageTest::Send(mContext, id, payload, immediate);
    }
    // The second half of the 8-byte payload depends on the message: a float at offset 4 for a
    // volume, a single flag byte there for the others. The unused argument is ignored, which is
    // why the mute calls pass 0.0f as volume.
    void SendSlot(const Symbol& id, int32_t slot, float volume, uint8_t flag = 0) {
        std::array<uint8_t, 8> payload{};
        Put(payload, 0, slot);
        if (id == Msg::kAdjustUserControlVolume)
            Put(payload, 4, volume);
        else
            payload[4] = flag;
        Send(id, payload);
    }
    // The layout is the bus name at 0, the parameter number at 8 and its value at 12. The tests
    // use number 2 for the reverb wet factor and 4 for the high-pass setting.
    void SendBusParameter(const char* bus, int32_t parameter, float value) {
        std::array<uint8_t, 16> payload{};
        Put(payload, 0, Symbol(bus));
        Put(payload, 8, parameter);
        Put(payload, 12, value);
        Send(Msg::kChangeBusParameter, payload);
    }
    // Gives null both for an unknown name and for a bus that is not a low-level one, so a Studio
    // bus cannot be fetched this way.
    AudioThread::LowLevelBus* LowLevel(const char* name) {
        return dynamic_cast<AudioThread::LowLevelBus*>(mContext.FindBus(Symbol(name)));
    }
    // The reports can be read from mReports as soon as this returns. The vector is not cleared
    // first, so a second call in one test would append to the earlier reports.
    void ReportAndCollect() {
        mContext.ReportBuses();
        mQueueM.Flush();
        mQueueM.Dispatch(mHandlers);
    }
    // Loads a bank of buses and marks the event system in use.
    void LoadStudioBuses(const char* text) {
        // A failed ASSERT here leaves only this helper, not the calling test; the test goes on
        // with no buses built.
        ASSERT_NE(AudioMessageTest::LoadBank(*mpSystem, text, "Buses.bank"), nullptr);
        mContext.RebuildNameDirectory();
        // Must be set before BuildBuses, which otherwise builds the low-level tree instead of the
        // bank's buses.
        mContext.mbStudioBanksLoaded = true;
        mContext.BuildBuses();
    }

    // Declared before mContext so that it is destroyed after it; the context never outlives the
    // back end it points to.
    std::unique_ptr<SoundBackendSystem> mpSystem;
    AudioThread::Context mContext;
    SoundSystemInternal::MessageQueue mQueueM{8192, false};
    SoundSystemInternal::MessageHandlerMap mHandlers;
    std::vector<AudioThread::CreateBusPayload> mReports;
};

TEST_F(BusTest, WithoutADescriptionFiveBusesWithUserGroups) {
    mContext.BuildBuses();
    ASSERT_EQ(mContext.mBuses.size(), 5u);
    AudioThread::LowLevelBus* master = LowLevel("master");
    ASSERT_NE(master, nullptr);
    const char* names[] = {"music", "sfx", "ambient", "voice"};
    // Matched by index with the names above. The slot numbers do not follow that order: voice is 2
    // and sfx is 4.
    const int32_t slots[] = {1, 4, 3, 2};
    for (int i = 0; i < 4; ++i) {
        AudioThread::LowLevelBus* bus = LowLevel(names[i]);
        ASSERT_NE(bus, nullptr) << names[i];
        EXPECT_EQ(bus->GetParent(), master);
        EXPECT_EQ(bus->mSlot, slots[i]);
        ASSERT_NE(bus->GetUserGroup(), nullptr);
        EXPECT_EQ(bus->GetUserGroup()->GetName(), std::string(names[i]) + "_User");
        EXPECT_EQ(mContext.GetUserBus(slots[i]), bus);
    }
    EXPECT_FALSE(mContext.mbBusSystemPresent);
    // Every slot may be adjusted over the default buses.
    SendSlot(Msg::kAdjustUserControlVolume, 2, 0.25f);
    // A user volume lands on the bus's separate user group, not on its main group.
    EXPECT_FLOAT_EQ(LowLevel("voice")->GetUserGroup()->GetVolume(), 0.25f);
    ReportAndCollect();
    ASSERT_EQ(mReports.size(), 5u);
    // Looked up by key, so the test does not depend on the order of the reports.
    for (const auto& report : mReports) {
        if (report.mKey == Symbol("voice")) {
            EXPECT_STREQ(report.mName, "voice");
            EXPECT_EQ(report.mParent, Symbol("master"));
            EXPECT_EQ(report.mSlot, 2);
        }
    }
}

TEST_F(BusTest, ADescribedTreeGainsVoiceAndCutsLongNames) {
    BusDescription description;
    BusDescription music;
    BusDescription effects;
    effects.bEnableHighPass = true;
    effects.fHighPassFrequencyCutoff = 1000.0f;
    // The name has 43 characters. Its report keeps the whole name in the key but cuts the text to
    // the first 31, "a_bus_with_a_name_longer_than_3".
    effects.children[String("a_bus_with_a_name_longer_than_31_characters")] = BusDescription();
    music.children[String("effects")] = BusDescription();  // a second "effects": left out
    // The assignment copies the description, so the children of effects and music have to be
    // filled in before this point.
    description.children[String("effects")] = effects;
    description.children[String("music")] = music;
    mContext.mpBusDescription = &description;
    mContext.BuildBuses();
    EXPECT_TRUE(mContext.mbBusSystemPresent);
    // The description names no voice bus; the build adds one under the master and gives it slot 2.
    AudioThread::LowLevelBus* voice = LowLevel("voice");
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->GetParent(), LowLevel("master"));
    EXPECT_EQ(voice->mSlot, 2);
    EXPECT_EQ(mContext.GetUserBus(2), voice);
    EXPECT_EQ(LowLevel("music")->GetParent(), LowLevel("master"));
    // Of the two buses called "effects", the one directly under the master wins: it has the
    // long-named child and the high-pass filter, while music ends up with no children.
    EXPECT_EQ(LowLevel("effects")->GetChildren().size(), 1u);
    EXPECT_TRUE(LowLevel("music")->GetChildren().empty());
    EXPECT_TRUE(LowLevel("effects")->HasHighPassFilter());
    // Slots above music are not adjusted over a described tree.
    SendSlot(Msg::kAdjustUserControlVolume, 2, 0.25f);
    // The slot does resolve to this bus, as checked above, yet the volume message leaves it at
    // 1.0.
    EXPECT_FLOAT_EQ(voice->GetUserGroup()->GetVolume(), 1.0f);
    // High-pass setting 0.25 on a 1000 Hz cutoff.
    SendBusParameter("effects", 4, 0.25f);
    // Matches a linear blend between 22000 and the bus's cutoff: 0.75 * 22000 + 0.25 * 1000 =
    // 16750. The next check makes sure the value also reached the back-end group.
    EXPECT_FLOAT_EQ(LowLevel("effects")->GetHighPassHz(), 16750.0f);
    EXPECT_FLOAT_EQ(LowLevel("effects")->GetMainGroup()->GetHighPassCutoff(), 16750.0f);
    ReportAndCollect();
    bool found = false;
    for (const auto& report : mReports) {
        if (report.mKey == Symbol("a_bus_with_a_name_longer_than_31_characters")) {
            found = true;
            EXPECT_EQ(std::strlen(report.mName), 31u);
            EXPECT_EQ(std::string(report.mName), std::string("a_bus_with_a_name_longer_than_31_characters").substr(0, 31));
        }
        if (report.mKey == Symbol("effects")) {
            EXPECT_EQ(report.mbHighPass, 1);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(BusTest, ReverbWetFactorsSpreadDownTheTree) {
    mContext.BuildBuses();
    // Sets music's own factor. The effective factor is the product of the factors from the master
    // down, here 1.0 * 0.5.
    SendBusParameter("music", 2, 0.5f);
    EXPECT_FLOAT_EQ(LowLevel("music")->GetEffectiveReverbWetFactor(), 0.5f);
    SendBusParameter("master", 2, 0.0f);
    for (const auto& pair : mContext.mBuses)
        EXPECT_EQ(static_cast<AudioThread::LowLevelBus*>(pair.second.Get())->GetEffectiveReverbWetFactor(), 0.0f);
    EXPECT_EQ(LowLevel("sfx")->GetReverbWetLevel(), 0.0f);
    // Music's own 0.5 has survived the master's zero: 0.5 * 0.5 = 0.25. Sfx was never set, so it
    // simply follows the master.
    SendBusParameter("master", 2, 0.5f);
    EXPECT_FLOAT_EQ(LowLevel("master")->GetEffectiveReverbWetFactor(), 0.5f);
    EXPECT_FLOAT_EQ(LowLevel("music")->GetEffectiveReverbWetFactor(), 0.25f);
    EXPECT_FLOAT_EQ(LowLevel("sfx")->GetEffectiveReverbWetFactor(), 0.5f);
    // Factors are not capped at 1: music gets 2.0 * 0.5 = 1.0 and sfx the full 2.0.
    SendBusParameter("master", 2, 2.0f);
    EXPECT_FLOAT_EQ(LowLevel("music")->GetEffectiveReverbWetFactor(), 1.0f);
    EXPECT_FLOAT_EQ(LowLevel("sfx")->GetEffectiveReverbWetFactor(), 2.0f);
}

TEST_F(BusTest, AHighPassBusCutsALowTone) {
    BusDescription description;
    BusDescription filtered;
    filtered.bEnableHighPass = true;
    filtered.fHighPassFrequencyCutoff = 2000.0f;
    description.children[String("filtered")] = filtered;
    mContext.mpBusDescription = &description;
    mContext.BuildBuses();
    char file[64];
    // The tone has to be stored under the name made from the same location and file name that
    // PlaySound is given below, or the cache would not find it.
    SoundFile::MakeName(file, sizeof(file), Symbol("<Sounds>/"), Symbol("low.wav"));
    ASSERT_TRUE(SoundBankSource::MakeTone(100.0f, 1.0f, SoundBankFormat::eWav, 48000, 1,
                                          &LoopbackTest::MemoryFiles::Files()[file]));
    double levels[2] = {};
    // The first play is the reference without the filter; the second sends the same 100 Hz tone
    // through the 2000 Hz high-pass.
    const char* buses[2] = {"music", "filtered"};
    for (int i = 0; i < 2; ++i) {
        SoundSystemInternal::ChannelRequest request;
        request.mMainId = i;
        request.mbLooping = 1;
        request.mBusName = Symbol(buses[i]);
        mContext.PlaySound(request, Symbol("low.wav"), Symbol("<Sounds>/"), false, false);
        AudioThread::Channel* channel = mContext.FindChannelByMainId(i);
        // Starting can take several passes. The limit of 20 turns a sound that never starts into a
        // failed assertion instead of an endless loop.
        for (int pass = 0; pass < 20 && channel->GetState() != AudioThread::Channel::ePlaying; ++pass)
            mContext.TickChannels();
        ASSERT_EQ(channel->GetState(), AudioThread::Channel::ePlaying);
        levels[i] = LoopbackTest::RenderedLevel(*mpSystem, 0.1);
        // The first channel must have ended before the second is measured, or its unfiltered tone
        // would be part of levels[1].
        channel->Stop(true);
        mpSystem->AdvanceClock(0.02);
        mContext.TickChannels();
        mContext.TickChannels();
    }
    EXPECT_GT(levels[0], 0.1);
    EXPECT_LT(levels[1], levels[0] * 0.2);
}

TEST_F(BusTest, ReverbWetZeroOnTheMasterLeavesNoTail) {
    mContext.BuildBuses();
    mpSystem->SetReverb(LoopbackTest::HallReverb());
    char file[64];
    SoundFile::MakeName(file, sizeof(file), Symbol("<Sounds>/"), Symbol("burst.wav"));
    ASSERT_TRUE(SoundBankSource::MakeTone(700.0f, 0.05f, SoundBankFormat::eWav, 48000, 1,
                                          &LoopbackTest::MemoryFiles::Files()[file]));
    // The run at 1.0 is the control: it proves that the reverb leaves a measurable tail, without
    // which the silence at 0.0 would mean nothing.
    const float factors[] = {1.0f, 0.0f};
    double tails[2] = {};
    for (int i = 0; i < 2; ++i) {
        SendBusParameter("master", 2, factors[i]);
        SoundSystemInternal::ChannelRequest request;
        request.mMainId = 10 + i;
        request.mBusName = Symbol("music");
        mContext.PlaySound(request, Symbol("burst.wav"), Symbol("<Sounds>/"), false, false);
        AudioThread::Channel* channel = mContext.FindChannelByMainId(10 + i);
        for (int pass = 0; pass < 20 && channel->GetState() != AudioThread::Channel::ePlaying; ++pass)
            mContext.TickChannels();
        ASSERT_EQ(channel->GetState(), AudioThread::Channel::ePlaying);
        // Clearing the capture just before the clock moves makes its first frame the start of the
        // burst, which the window below counts from.
        mpSystem->ClearCapture();
        // Long enough for the window: at 48000 frames a second it starts at frame 7200 (150 ms)
        // and lasts 9600 frames (200 ms), ending at 350 ms.
        mpSystem->AdvanceClock(0.5);
        // 100 ms to 300 ms after the 50 ms burst ended.
        tails[i] = LoopbackTest::Rms(mpSystem->GetCapture(), 7200, 9600);
        // Lets the first run's tail die away, so that it cannot leak into the second measurement
        // with its limit of 1e-5.
        mpSystem->AdvanceClock(2.5);
        mContext.TickChannels();
        mContext.TickChannels();
    }
    EXPECT_GT(tails[0], 0.002);
    EXPECT_LT(tails[1], 1e-5);
}

constexpr const char* kMusicAndSfxBank = R"(bus {00000004-0000-0000-0000-000000000001} bus:/Music
bus {00000004-0000-0000-0000-000000000002} bus:/SFX
)";
// Has the root bus but no bus:/SFX, which is the case where slot 4 falls back to the master.
constexpr const char* kMasterAndMusicBank = R"(bus {00000004-0000-0000-0000-000000000010} bus:/
bus {00000004-0000-0000-0000-000000000011} bus:/Music
)";

TEST_F(BusTest, StudioSlotsFollowTheBankPaths) {
    LoadStudioBuses(kMusicAndSfxBank);
    // Slots 0, 2 and 3 stay empty because the bank has no bus for them; without bus:/ there is no
    // master to stand in either.
    EXPECT_EQ(mContext.GetUserBus(0), nullptr);
    EXPECT_EQ(mContext.GetUserBus(2), nullptr);
    EXPECT_EQ(mContext.GetUserBus(3), nullptr);
    ASSERT_NE(mContext.GetUserBus(1), nullptr);
    ASSERT_NE(mContext.GetUserBus(4), nullptr);
    EXPECT_EQ(mContext.GetUserBus(1)->mSlot, 1);
    ReportAndCollect();
    ASSERT_EQ(mReports.size(), 2u);
    // Unlike the low-level tree's reports, this one carries neither a name nor a parent; the bus
    // is known by its key.
    EXPECT_STREQ(mReports[0].mName, "");
    EXPECT_TRUE(mReports[0].mParent.IsEmpty());
}

TEST_F(BusTest, StudioMasterStandsInForSfxAndKeepsItsOverrideMute) {
    LoadStudioBuses(kMasterAndMusicBank);
    AudioThread::Bus* master = mContext.GetUserBus(0);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(mContext.GetUserBus(4), master);
    SoundBackendBus* masterBus = mpSystem->GetBus("bus:/");
    // The override is set before the system mute is switched off, to show that switching it off
    // does not unmute the master while the override holds. Clearing the override then does.
    SendSlot(Msg::kOverrideMuteUserControlBus, 0, 0.0f, 1);
    std::array<uint8_t, 1> mute{0};
    Send(Msg::kMuteSystem, mute, true);
    EXPECT_TRUE(masterBus->GetMute());
    SendSlot(Msg::kOverrideMuteUserControlBus, 0, 0.0f, 0);
    EXPECT_FALSE(masterBus->GetMute());
    // With the event system, slot 3 does nothing and slot 1 sets the music bus.
    SendSlot(Msg::kAdjustUserControlVolume, 3, 0.5f);
    SendSlot(Msg::kAdjustUserControlVolume, 1, 0.5f);
    EXPECT_FLOAT_EQ(mpSystem->GetBus("bus:/Music")->GetFaderLevel(), 0.5f);
    // A rebuild keeps the fader level.
    mContext.RebuildStudioBuses(false);
    EXPECT_FLOAT_EQ(mpSystem->GetBus("bus:/Music")->GetFaderLevel(), 0.5f);
}

// A scene bank loaded through the cache after start-up brings its buses into the map (reported
// to the main thread, reaching their back-end buses); unloaded, they leave it; the buses that
// stay keep their fader.
TEST_F(BusTest, StudioBusesFollowBanksLoadedAfterStartUp) {
    LoadStudioBuses(kMasterAndMusicBank);
    // Set before the scene bank arrives, so that the checks after loading and after unloading both
    // show the level surviving a change of the bus map.
    SendSlot(Msg::kAdjustUserControlVolume, 1, 0.5f);
    SoundBankData data;
    std::string error;
    ASSERT_TRUE(SoundBankSource::Parse("bus {00000004-0000-0000-0000-000000000020} bus:/Music/Harbour parent bus:/Music\n",
                                       "", &data, &error))
        << error;
    const AudioThread::SoundCache::Key bank{Symbol("harbour.bank"), Symbol("<Sounds>/")};
    char file[64];
    SoundFile::MakeName(file, sizeof(file), bank.mLocation, bank.mName);
    ASSERT_TRUE(SoundBankFormat::Write(data, &LoopbackTest::MemoryFiles::Files()[file], &error)) << error;
    // Studio buses are keyed by their GUID text, not by their path.
    const Symbol harbourKey("{00000004-0000-0000-0000-000000000020}");

    // The owner is registered first, then the cache loads and does its upkeep. The test never
    // calls BuildBuses again; the new bus has to appear through these calls alone.
    mContext.mpSoundCache->AddBankOwner(bank, Symbol("Harbour"));
    mContext.mpSoundCache->LoadChangedBanks();
    mContext.mpSoundCache->Maintain();
    AudioThread::Bus* harbour = mContext.FindBus(harbourKey);
    ASSERT_NE(harbour, nullptr);
    ASSERT_NE(harbour->GetChannelGroup(), nullptr);
    EXPECT_EQ(harbour->GetChannelGroup(), mpSystem->GetBus("bus:/Music/Harbour")->GetGroup());
    // -1 means no user-control slot: a bus below bus:/Music does not take over the music slot.
    EXPECT_EQ(harbour->mSlot, -1);
    // ReportBuses is not called here, so the one report collected was posted by the bank load
    // itself.
    mQueueM.Flush();
    mQueueM.Dispatch(mHandlers);
    ASSERT_EQ(mReports.size(), 1u);  // the new bus only
    EXPECT_EQ(mReports[0].mKey, harbourKey);
    EXPECT_EQ(mReports[0].mSlot, -1);
    EXPECT_FLOAT_EQ(mpSystem->GetBus("bus:/Music")->GetFaderLevel(), 0.5f);

    // Removes the same owner that was added, the only one this bank has, so the next load step can
    // drop the bank and its bus.
    mContext.mpSoundCache->RemoveBankOwner(bank, Symbol("Harbour"));
    mContext.mpSoundCache->LoadChangedBanks();
    mContext.mpSoundCache->Maintain();
    EXPECT_EQ(mContext.FindBus(harbourKey), nullptr);
    ASSERT_NE(mContext.GetUserBus(1), nullptr);
    EXPECT_FLOAT_EQ(mpSystem->GetBus("bus:/Music")->GetFaderLevel(), 0.5f);
}

}  // namespace
