// Event bank requests by owner and what a frame sends of them, the project's bank maps, and
// dialog sound banks with their wave maps shared between owners.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/types/SoundData.h"
#include "core/text/KeySymbols.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "sound/SoundBusResources.h"
#include "sound/SoundChorePlayback.h"
#include "voice/LanguageRes.h"
#include "sound/queues/SoundMessages.h"
#include "sound/system/SoundSystemTestSupport.h"
#include "support/engine/LayoutTestSupport.h"
#include "support/host/TempFolder.h"

namespace {

namespace Msg = SoundSystemInternal::SoundMessage;
using SoundSystemTest::QueuedSystemTest;
using SoundSystemTest::Record;

const Symbol kBankReqScene("scene");
const Symbol kBankReqA("a.bank");
const Symbol kBankReqB("b.bank");

// One bank request as it went over the queue. The defaulted comparison covers all four symbols, so
// a test can compare whole lists of messages at once.
struct BankMessage {
    Symbol mId;
    Symbol mBank;
    Symbol mLocation;
    Symbol mOwner;
    bool operator==(const BankMessage&) const = default;
};

std::vector<BankMessage> BankMessages(const std::vector<Record>& records) {
    std::vector<BankMessage> messages;
    for (const Record& record : records) {
        // Loads and unloads share one layout of three 8-byte symbols: the bank at offset 0, its
        // location at 8 and the owner at 16.
        EXPECT_EQ(record.mPayload.size(), 24u);
        messages.push_back({record.mId, record.Get<Symbol>(0), record.Get<Symbol>(8), record.Get<Symbol>(16)});
    }
    return messages;
}

using BankRequestsTest = QueuedSystemTest;

TEST_F(BankRequestsTest, LoadThenUnloadInOneFrameSendsNothing) {
    SoundSystem::LoadEventBank(kBankReqA, kBankReqScene);
    SoundSystem::UnloadEventBank(kBankReqA, kBankReqScene);
    // Requests are booked when they are made and sent by Update. The unload meets a load that
    // hasn't gone out yet, so the two cancel out, and no empty entry for the owner is left behind.
    SoundSystem::Update();
    EXPECT_TRUE(DrainB().empty());
    EXPECT_EQ(mpImpl->mLoadedBanks.count(kBankReqScene), 0u);
}

TEST_F(BankRequestsTest, OwnersLoadAndUnloadTheirBanks) {
    SoundSystem::LoadEventBank(kBankReqA, kBankReqScene);
    SoundSystem::LoadEventBank(kBankReqA, Symbol("other"));
    SoundSystem::LoadEventBank(kBankReqB, kBankReqScene);
    SoundSystem::Update();
    const Symbol loc("<Loc>/");
    std::vector<BankMessage> loads = BankMessages(DrainB());
    ASSERT_EQ(loads.size(), 3u);  // two owners of one bank: two loads
    // The loads are counted one by one, not compared as a list, so the test doesn't depend on the
    // order in which the owners' requests go out.
    EXPECT_EQ(std::count(loads.begin(), loads.end(), BankMessage{Msg::kLoadEventBank, kBankReqA, loc, kBankReqScene}), 1);
    EXPECT_EQ(std::count(loads.begin(), loads.end(), BankMessage{Msg::kLoadEventBank, kBankReqA, loc, Symbol("other")}), 1);
    // One of two banks: one message per bank; all of them: one message with no bank.
    SoundSystem::UnloadEventBank(kBankReqB, kBankReqScene);
    SoundSystem::Update();
    EXPECT_EQ(BankMessages(DrainB()), (std::vector<BankMessage>{{Msg::kUnloadEventBank, kBankReqB, loc, kBankReqScene}}));
    // After b.bank has gone, a.bank is all that this owner still holds. The message names the
    // owner but neither a bank nor a location, so the load of the same bank by "other" is not
    // addressed by it.
    SoundSystem::UnloadAllEventBanks(kBankReqScene);
    SoundSystem::Update();
    EXPECT_EQ(BankMessages(DrainB()), (std::vector<BankMessage>{{Msg::kUnloadEventBank, Symbol(), Symbol(), kBankReqScene}}));
    // A bank no location holds is booked all the same; its unload has no location.
    SoundSystem::LoadEventBank(Symbol("gone.bank"), kBankReqScene);
    // The second bank matters for the check below. If gone.bank were the owner's only one, its
    // unload would release everything the owner holds and would go out in the form that names no
    // bank.
    SoundSystem::LoadEventBank(kBankReqA, kBankReqScene);
    SoundSystem::Update();
    // The one message is the load of a.bank. For gone.bank nothing is sent, although it is booked
    // under its owner.
    EXPECT_EQ(DrainB().size(), 1u);
    SoundSystem::UnloadEventBank(Symbol("gone.bank"), kBankReqScene);
    SoundSystem::Update();
    EXPECT_EQ(BankMessages(DrainB()),
              (std::vector<BankMessage>{{Msg::kUnloadEventBank, Symbol("gone.bank"), Symbol(), kBankReqScene}}));
}

// A folder of resources the root location finds, with the resource operations in place.
class SoundResourceFolderTest : public layouttest::StoredLayoutTest {
protected:
    // The root location must exist before the folder can be added to it. The sound system starts
    // without its audio thread, so the records stay in the queues until a test drains them and
    // plays the other side itself.
    void SetUp() override {
        layouttest::StoredLayoutTest::SetUp();
        ResourceFinder::CreateRootLocation();
        mpLocation = std::make_unique<ResourceConcreteLocation_Directory>(Symbol("<Sound>/"),
                                                                          String(mFolder.GetPath().c_str()));
        ResourceFinder::GetRootLocation()->AddChild(Symbol("Sound"), 100, mpLocation.get());
        SoundSystem::InitializeForTests(SoundSystem::TestStart::eNoAudioThread);
        mpImpl = &SoundSystem::Get()->GetImplementation();
    }
    // Undoes SetUp from the top down. The sound system goes first, while the resources it holds
    // handles to still exist, then the cached objects. The folder's location leaves the root
    // before the root is released, and the object itself lives until the fixture is destroyed.
    void TearDown() override {
        SoundSystem::Shutdown();
        HandleObjectCache::Get()->UnloadAll();
        ResourceFinder::GetRootLocation()->RemoveChild(Symbol("Sound"), mpLocation.get());
        ResourceFinder::ReleaseRootLocation();
        layouttest::StoredLayoutTest::TearDown();
    }
    // Stores an object in the folder in the engine's own stream format, so that it is later loaded
    // like a real resource. The file is closed before the rescan, so its bytes are all written out
    // by the time the location can offer it.
    template <class T>
    void WriteResource(T& object, const char* name) {
        const layouttest::StreamImage image = layouttest::WriteImage(object);
        const std::vector<uint8_t> bytes = image.With(image.mMain);
        std::ofstream out(mFolder.File(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        mpLocation->Rescan();
    }
    // Puts a file in place whose content is no real bank or sound. That is enough for these tests,
    // which need the name to be found and never decode the data.
    void WriteFile(const char* name) {
        std::ofstream out(mFolder.File(name), std::ios::binary);
        out << "bank";
        out.close();
        mpLocation->Rescan();
    }
    // Runs one frame and returns the bank requests it sent. Without an audio thread, the test has
    // to do that thread's part first: empty queue A, so that its next flush can succeed, and clear
    // the waiting heartbeat.
    std::vector<BankMessage> DrainBanks() {
        SoundSystemTest::Drain(mpImpl->mContext.mQueueA);  // the audio thread takes the last batch
        mpImpl->mbHeartbeatWaiting = false;
        SoundSystem::Update();
        return BankMessages(SoundSystemTest::Drain(mpImpl->mContext.mQueueB));
    }

    // Declared before the location, so it is destroyed after it and the folder outlives the object
    // that refers to it.
    TempFolder mFolder{"soundbanks"};
    std::unique_ptr<ResourceConcreteLocation_Directory> mpLocation;
    SoundSystemImplementation* mpImpl = nullptr;
};

TEST_F(SoundResourceFolderTest, BankMapsLoadTheirBanksGloballyAndUnloadWhatNoMapNames) {
    const Symbol global = SoundSystem::kGloballyLoadedBanks;
    const Symbol loc("<Sound>/");
    SoundEventBankMap map;
    map.mbLoadAllBanksGlobally = true;
    // The maps hold names without an extension. "Music" is requested as the resource "Music.bank".
    map.mBankMap[String("music")].AddElement(String("Music"));
    map.mBankMap[String("music")].AddElement(String("Master Bank"));
    map.mBankMap[String("sfx")].AddElement(String("Music"));  // named twice: one load
    WriteResource(map, "project.soundeventbankmap");
    SoundEventBankMap local;  // not global: contributes nothing
    local.mBankMap[String("x")].AddElement(String("Local"));
    WriteResource(local, "local.soundeventbankmap");
    WriteFile("Music.bank");
    WriteFile("Master Bank.bank");
    WriteFile("Local.bank");
    SoundSystem::NotifyResourcesChanged();
    EXPECT_TRUE(DrainBanks().empty());  // the maps are read; their requests go next frame
    EXPECT_EQ(DrainBanks(), (std::vector<BankMessage>{{Msg::kLoadEventBank, Symbol("Music.bank"), loc, global}}));
    EXPECT_EQ(mpImpl->mLoadedBanks[global], (std::set<Symbol>{Symbol("Music.bank")}));
    // "Master Bank" is the audio thread's own, yet wanted: a rescan does not release it.
    mpImpl->mLoadedBanks[global].insert(Symbol("Master Bank.bank"));
    SoundSystem::NotifyResourcesChanged();
    SoundSystem::Update();
    EXPECT_TRUE(mpImpl->mPendingUnloads.empty());
    // Taken out again so that Music.bank is the owner's only bank. Its release then covers
    // everything the owner holds, which is why the last message below names no bank.
    mpImpl->mLoadedBanks[global].erase(Symbol("Master Bank.bank"));
    // The map goes: its banks are released under the global owner.
    std::filesystem::remove(mFolder.File("project.soundeventbankmap"));
    mpLocation->Rescan();
    // Deleting the file is not enough, because the map that was read from it may still be in the
    // object cache.
    HandleObjectCache::Get()->UnloadAll();
    SoundSystem::NotifyResourcesChanged();
    EXPECT_TRUE(DrainBanks().empty());
    EXPECT_EQ(DrainBanks(), (std::vector<BankMessage>{{Msg::kUnloadEventBank, Symbol(), Symbol(), global}}));
}

TEST_F(SoundResourceFolderTest, DialogBanksShareOneWaveMapAndForgetItWithTheLastOwner) {
    SoundBankWaveMap waves;
    // The key has the form that a number is turned into, which is how a lookup by the id 17 finds
    // this entry.
    waves.mWaveMap[Symbol("17.wav")] = {1.25f, String("17.wav")};
    // The wave map shares its stem with the bank: loading lines.bank brings in lines.bankwavemap
    // beside it.
    WriteResource(waves, "lines.bankwavemap");
    WriteFile("lines.bank");
    SoundBankWaveMap empty;
    WriteResource(empty, "quiet.bankwavemap");
    WriteFile("quiet.bank");
    const Symbol lines("lines.bank");
    SoundSystem::LoadDialogSoundBank(Symbol("ann"), lines);
    SoundSystem::LoadDialogSoundBank(Symbol("ann"), lines);  // once per owner
    SoundSystem::LoadDialogSoundBank(Symbol("bob"), lines);
    std::vector<Record> records = SoundSystemTest::DrainWithoutHeartbeat(mpImpl->mContext.mQueueA);
    // Three calls make two records, one for each owner; ann's repeated load is dropped.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].mId, Msg::kLoadDialogSoundBank);
    EXPECT_EQ(records[0].Get<Symbol>(0), lines);
    EXPECT_EQ(records[0].Get<Symbol>(8), Symbol("<Sound>/"));
    // Comparing the object pointers shows that both owners refer to the same loaded map, not to
    // two equal copies.
    EXPECT_EQ(mpImpl->mWaveMaps[Symbol("ann")][lines].Get(), mpImpl->mWaveMaps[Symbol("bob")][lines].Get());
    EXPECT_EQ(SoundSystem::GetDialogWaveLengthById(17), 1.25f);
    EXPECT_EQ(SoundSystem::GetDialogWaveLength(Symbol("17.wav"), Symbol("bob")), 1.25f);
    EXPECT_EQ(SoundSystem::GetDialogWaveLengthById(18), 0.0f);
    // A line's length is asked of the wave maps through the service the sound system installs:
    // by its voice's name, else by its number.
    SoundChorePlayback_Install();
    ASSERT_NE(LanguageRes::GetServices().mpDialogWaveLength, nullptr);
    EXPECT_EQ(LanguageRes::GetServices().mpDialogWaveLength(Symbol(), 17), 1.25f);
    EXPECT_EQ(LanguageRes::GetServices().mpDialogWaveLength(Symbol("17.wav"), 99), 1.25f);
    // A voice name that isn't found gives 0 and doesn't fall back to the number, although 17 alone
    // would have found 1.25.
    EXPECT_EQ(LanguageRes::GetServices().mpDialogWaveLength(Symbol("18.wav"), 17), 0.0f);
    // The audio thread's view holds each owner's tables.
    EXPECT_EQ(mpImpl->mWaveMapView.size(), 2u);
    // An empty wave map loads and finds nothing.
    SoundSystem::LoadDialogSoundBank(Symbol("ann"), Symbol("quiet.bank"));
    EXPECT_EQ(SoundSystem::GetDialogWaveLength(Symbol("x.wav")), 0.0f);
    SoundSystem::UnloadDialogSoundBank(Symbol("ann"), lines);
    EXPECT_EQ(SoundSystem::GetDialogWaveLengthById(17), 1.25f);  // bob still has it
    SoundSystem::UnloadDialogSoundBank(Symbol("bob"), lines);
    EXPECT_EQ(SoundSystem::GetDialogWaveLengthById(17), 0.0f);
    SoundSystem::UnloadDialogSoundBank(Symbol("bob"), lines);  // never loaded now: nothing
    records = SoundSystemTest::DrainWithoutHeartbeat(mpImpl->mContext.mQueueA);
    // These are the records since the first drain: the load of quiet.bank, then one unload for
    // each owner of lines.bank. Bob's second unload adds nothing.
    EXPECT_EQ(SoundSystemTest::Ids(records),
              (std::vector<Symbol>{Msg::kLoadDialogSoundBank, Msg::kUnloadDialogSoundBank, Msg::kUnloadDialogSoundBank}));
}

TEST_F(SoundResourceFolderTest, ASoundOfUnknownLengthPlaysUnderAThousandSecondsUntilTheAnswer) {
    WriteFile("tone.wav");  // its length is the audio thread's to tell
    Handle<SoundData> sound;
    sound.SetObject(Symbol("tone.wav"));
    SoundPlayParams params;
    params.mbAutoPlay = true;
    const SoundPlayResult result = SoundSystem::PlayEvent(SoundSource(sound, SoundSource::eKind_SoundData), params);
    ASSERT_TRUE(result.mpController);
    EXPECT_EQ(result.mpController->GetLength(), SoundSystem::kUnknownLengthSeconds);
    SoundSystem::Update();
    const std::vector<Record> records = SoundSystemTest::DrainWithoutHeartbeat(mpImpl->mContext.mQueueA);
    // The question about the length goes out before the play itself, so the audio thread meets
    // them in that order.
    ASSERT_EQ(SoundSystemTest::Ids(records), (std::vector<Symbol>{Msg::kQueryAsyncSoundDataLength, Msg::kPlaySoundData}));
    EXPECT_EQ(records[0].mPayload.size(), 24u);
    EXPECT_EQ(records[0].Get<Symbol>(0), Symbol("tone.wav"));
    EXPECT_EQ(records[0].Get<Symbol>(8), Symbol("<Sound>/"));
    EXPECT_EQ(records[1].mPayload.size(), 152u);
    // The channel id stands at offset 0 and again at 32, with the sound's name and location
    // between them at 8 and 16.
    EXPECT_EQ(records[1].Get<int32_t>(0), result.mChannelId);
    EXPECT_EQ(records[1].Get<Symbol>(8), Symbol("tone.wav"));
    EXPECT_EQ(records[1].Get<Symbol>(16), Symbol("<Sound>/"));
    EXPECT_EQ(records[1].Get<int32_t>(32), result.mChannelId);
    // The answer corrects the controller and the sound keeps its length.
    uint8_t answer[16] = {};
    const Symbol name("tone.wav");
    const float seconds = 0.75f;
    std::memcpy(answer, &name, 8);
    std::memcpy(answer + 8, &seconds, 4);
    ASSERT_TRUE(mpImpl->mQueueM.Post(Msg::kAsyncSoundDataLengthResult, answer, sizeof(answer)));
    // Posting alone leaves the record in the write buffer. It has to be published before Update
    // can take and handle it.
    ASSERT_TRUE(mpImpl->mQueueM.Flush());
    SoundSystem::Update();
    EXPECT_EQ(result.mpController->GetLength(), 0.75f);
    EXPECT_EQ(sound.GetObject()->GetDuration(), 0.75f);
    // Starts out true, so the check below passes only if the call itself writes false.
    bool unknown = true;
    EXPECT_EQ(SoundSystem::QueryAsyncSoundDataLength(sound, &unknown), 0.75f);
    EXPECT_FALSE(unknown);
    // Ends the plays and works off what is pending while the sound system still runs, before
    // TearDown shuts it down.
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
}

// A sound the audio thread cannot open is answered with 0 s: its controller ends instead of
// running on for the 1000 s stand-in.
TEST_F(SoundResourceFolderTest, ASoundAnsweredWithNoLengthEndsItsController) {
    WriteFile("broken.wav");
    Handle<SoundData> sound;
    sound.SetObject(Symbol("broken.wav"));
    const SoundPlayResult result = SoundSystem::PlayEvent(SoundSource(sound, SoundSource::eKind_SoundData), SoundSystemTest::PlayAtOnce());
    ASSERT_TRUE(result.mpController);
    uint8_t answer[16] = {};
    const Symbol name("broken.wav");
    // Only the name is filled in. The seconds keep the zero of the initializer, which makes this
    // the answer for a sound without a length.
    std::memcpy(answer, &name, 8);
    ASSERT_TRUE(mpImpl->mQueueM.Post(Msg::kAsyncSoundDataLengthResult, answer, sizeof(answer)));
    ASSERT_TRUE(mpImpl->mQueueM.Flush());
    SoundSystem::Update();
    EXPECT_EQ(result.mpController->GetLength(), 0.0f);
    // Zero counts as an answer and not as a length still unknown, so the play is no longer kept
    // waiting for one.
    EXPECT_TRUE(mpImpl->mUnknownLengthPlays.empty());
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
}

// "Sound Data: Play as Stream" in a play's properties marks the sound a stream for good.
TEST_F(SoundResourceFolderTest, PlayAsStreamInThePlaysPropertiesStreamsTheSound) {
    WriteFile("tone.wav");
    Handle<SoundData> sound;
    sound.SetObject(Symbol("tone.wav"));
    PropertySet properties;
    properties.SetKeyValue<bool>(kSymSoundDataPlayAsStream, false);
    // The handle refers to the test's own property set. The loop below changes that set in place,
    // and the next play reads the new value through the same handle.
    HandleBase handle =
        HandleObjectCache::Get()->CreateDetachedHandle(Symbol("tone.prop"), &properties, GetTypeDescription<PropertySet>(), false);
    ASSERT_TRUE(handle.IsLoaded());
    std::vector<uint8_t> streamBytes;
    for (bool stream : {false, true, false}) {
        properties.SetKeyValue<bool>(kSymSoundDataPlayAsStream, stream);
        SoundPlayParams params = SoundSystemTest::PlayAtOnce();
        params.mProperties = handle;
        // A fresh controller for each pass, so that no play runs into the state left by the one
        // before it.
        params.mpController = Ptr<PlaybackController>(new PlaybackController());
        SoundSystem::PlayEvent(SoundSource(sound, SoundSource::eKind_SoundData), params);
        SoundSystem::Update();
        // A drain can return other records too, such as the length query, so the plays are picked
        // out by id. Byte 25 of a play's payload is its stream mark.
        for (const Record& record : SoundSystemTest::DrainWithoutHeartbeat(mpImpl->mContext.mQueueA)) {
            if (record.mId == Msg::kPlaySoundData)
                streamBytes.push_back(record.mPayload[25]);
        }
    }
    // The third play asks for no streaming and still gets 1, because the second one marked the
    // sound itself and a later false doesn't take that back.
    EXPECT_EQ(streamBytes, (std::vector<uint8_t>{0, 1, 1}));
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
}

// A sound file played with no property set of its own reads the game's default sound set.
TEST_F(SoundResourceFolderTest, APlayWithoutPropertiesReadsTheSoundsDefaultSet) {
    WriteFile("tone.wav");
    PropertySet defaults;
    defaults.SetKeyValue<int32_t>(kSymSoundDataPitchCents, 1200);
    // The defaults are found by this resource name, so the file must be in the folder before the
    // sound is played.
    WriteResource(defaults, "module_sound_data.prop");
    Handle<SoundData> sound;
    sound.SetObject(Symbol("tone.wav"));
    SoundPlayParams params;
    params.mbAutoPlay = true;
    const SoundPlayResult result = SoundSystem::PlayEvent(SoundSource(sound, SoundSource::eKind_SoundData), params);
    SoundSystem::Update();  // the played controller's channel starts in the frame's update
    const SoundSystemImplementation::SoundChannelState* channel = SoundSystem::FindChannel(result.mChannelId);
    ASSERT_NE(channel, nullptr);
    // 1200 cents are one octave, and the pitch factor is 2 to the power of 1200 / 1200, which is
    // 2.0. Without the default set the factor wouldn't be doubled.
    EXPECT_FLOAT_EQ(channel->mParameters.GetBlock().mPitch, 2.0f);
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
}

// A voice's sound file is freed on the audio thread once its last play ends; others stay.
TEST_F(SoundResourceFolderTest, AVoicesSoundIsFreedWithItsLastUse) {
    WriteFile("tone.wav");
    Handle<SoundData> sound;
    sound.SetObject(Symbol("tone.wav"));
    std::vector<uint8_t> unloadBytes;
    // The same sound is played twice, first with no flags and then as a voice, so the controller
    // flags are all that differs between the two passes.
    for (uint32_t flags : {0u, uint32_t(ePlaybackVoice)}) {
        SoundPlayParams params;
        params.mControllerFlags = flags;
        params.mbAutoPlay = true;
        SoundSystem::PlayEvent(SoundSource(sound, SoundSource::eKind_SoundData), params);
        SoundSystem::Update();
        for (const Record& record : SoundSystemTest::DrainWithoutHeartbeat(mpImpl->mContext.mQueueA)) {
            if (record.mId == Msg::kPlaySoundData)
                unloadBytes.push_back(record.mPayload[24]);
        }
    }
    // Byte 24 of the payload asks for the sound to be freed after its last use: 0 for the plain
    // play, 1 for the voice. The test checks this request alone, since no audio thread runs here
    // to carry it out.
    EXPECT_EQ(unloadBytes, (std::vector<uint8_t>{0, 1}));
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
}

}  // namespace
