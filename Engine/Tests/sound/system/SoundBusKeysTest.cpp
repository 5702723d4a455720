// The "Audio Bus:" keys of an agent: binding them to the reported buses (filter keys only for
// buses with the filter, one callback however often bound), the dead band of a key change and
// the frame's "ChangeBusParameter", the reset after a scene change, and nothing at all while
// the Studio master banks mix.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/world/SaveLoadManager.h"
#include "sound/queues/SoundMessages.h"
#include "sound/system/SoundSystemTestSupport.h"

namespace {

namespace Msg = SoundSystemInternal::SoundMessage;
using SoundSystemTest::QueuedSystemTest;
using SoundSystemTest::Record;

class BusKeysTest : public QueuedSystemTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(HandleObjectCache::Create());
        QueuedSystemTest::SetUp();
        mpAgent = Agent::Create("audio_buses", nullptr, false);
        ASSERT_TRUE(mpAgent);
        Handle<PropertySet> props = Agent::AcquireAgentProperties("audio_buses", String());
        Handle<PropertySet> runtime =
            SaveLoadManager::GetRuntimeProperties(Symbol(Agent::MakeRuntimePropertiesName("audio_buses", String())));
        ASSERT_NE(props.GetObject(), nullptr);
        ASSERT_NE(runtime.GetObject(), nullptr);
        // The chain a scene gives its agents: agent set -> transient set -> runtime set.
        mpAgent->GetTransientProperties().AddParent(runtime, false, true, false, false);
        props.GetObject()->AddParent(mpAgent->GetTransientPropsHandle(), false, true, false, false);
        mpAgent->SetPropertySets(props, runtime);
        ReportBus("sfx", 4, false);
        ReportBus("voice", 2, true);
    }
    void TearDown() override {
        if (mpAgent)
            Agent::DestroyNow(mpAgent);
        QueuedSystemTest::TearDown();
        HandleObjectCache::Destroy();
    }
    void ReportBus(const char* name, int32_t index, bool lowPass) {
        uint8_t payload[56] = {};
        std::strncpy(reinterpret_cast<char*>(payload), name, 31);
        std::memcpy(payload + 48, &index, 4);
        payload[52] = lowPass ? 1 : 0;
        ASSERT_TRUE(mpImpl->mQueueM.Post(Msg::kCreateBus, payload, sizeof(payload)));
        ASSERT_TRUE(mpImpl->mQueueM.Flush());
        mpImpl->DispatchQueueM();
    }
    PropertySet& Runtime() { return *mpAgent->GetRuntimeProperties(); }
    // As a script sets an agent's property: through the agent's set, which forwards the value
    // to its runtime set.
    void Set(const char* key, float value) {
        mpAgent->GetAgentProperties()->SetKeyValue(Symbol(key), value, true);
        PropertySet::FlushPendingCallbacks();
    }
    std::vector<Record> BusMessages() {
        SoundSystem::Update();
        std::vector<Record> records = DrainA();
        std::erase_if(records, [](const Record& record) { return record.mId != Msg::kChangeBusParameter; });
        return records;
    }
    SoundSystemInternal::MainThread::Bus& BusNamed(const char* name) { return mpImpl->mBuses[Symbol(name)]; }
    Ptr<Agent> mpAgent;
};

TEST_F(BusKeysTest, BindingMakesTheKeysOfEachBusAndOnlyItsFiltersKeys) {
    SoundSystem::CreateBuses(mpAgent.Get());
    SoundSystem::CreateBuses(mpAgent.Get());  // a second binding adds no second callback
    for (const char* key : {"Audio Bus: sfx Volume", "Audio Bus: sfx Reverb Wet Level", "Audio Bus: voice Volume",
                            "Audio Bus: voice Low Pass Cutoff"})
        EXPECT_NE(Runtime().GetKeyValue<float>(Symbol(key)), nullptr) << key;
    for (const char* key : {"Audio Bus: sfx Low Pass Cutoff", "Audio Bus: sfx High Pass Cutoff",
                            "Audio Bus: voice High Pass Cutoff"})
        EXPECT_EQ(Runtime().GetKeyValue<float>(Symbol(key)), nullptr) << key;
    EXPECT_EQ(mpAgent->GetAgentProperties()->GetKeyCallbackCount(), 5);
}

TEST_F(BusKeysTest, AKeyChangeSendsOneParameterNextFrameAndOnlyPastTheDeadBand) {
    Set("Audio Bus: sfx Volume", 0.5f);  // a value there before the binding is applied by it
    SoundSystem::CreateBuses(mpAgent.Get());
    EXPECT_FLOAT_EQ(BusNamed("sfx").mVolume, 0.5f);
    BusMessages();
    Set("Audio Bus: sfx Volume", 0.5000005f);
    EXPECT_TRUE(BusMessages().empty());
    Set("Audio Bus: sfx Volume", 0.6f);
    Set("Audio Bus: sfx Volume", 0.51f);  // two changes in a frame: the last is sent
    const std::vector<Record> records = BusMessages();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Get<Symbol>(0), Symbol("sfx"));
    EXPECT_EQ(records[0].Get<int32_t>(8), 1);
    EXPECT_FLOAT_EQ(records[0].Get<float>(12), 0.51f);
    // Volume and high-pass cut-off in one frame: kinds 1 then 4.
    BusNamed("voice").SetVolume(0.3f);
    BusNamed("voice").SetHighPassCutoff(0.2f);
    const std::vector<Record> both = BusMessages();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].Get<int32_t>(8), 1);
    EXPECT_EQ(both[1].Get<int32_t>(8), 4);
}

TEST_F(BusKeysTest, TheResetSetsTheVoiceVolumeAndKeepsTheOthers) {
    SoundSystem::CreateBuses(mpAgent.Get());
    Set("Audio Bus: sfx Volume", 0.4f);
    Set("Audio Bus: voice Volume", 0.2f);
    SoundSystem::ResetAudioBuses();
    PropertySet::FlushPendingCallbacks();
    EXPECT_FLOAT_EQ(*Runtime().GetKeyValue<float>(Symbol("Audio Bus: voice Volume")), 1.0f);
    EXPECT_FLOAT_EQ(BusNamed("voice").mVolume, 1.0f);
    EXPECT_FLOAT_EQ(*Runtime().GetKeyValue<float>(Symbol("Audio Bus: sfx Volume")), 0.4f);
    EXPECT_FLOAT_EQ(BusNamed("sfx").mVolume, 0.4f);
    EXPECT_EQ(Runtime().GetKeyValue<float>(Symbol("Audio Bus: sfx Low Pass Cutoff")), nullptr);
}

TEST_F(BusKeysTest, WithStudioMasterBanksNothingIsBoundOrSent) {
    mpImpl->mbStudioMasterBanksLoaded = true;
    SoundSystem::CreateBuses(mpAgent.Get());
    EXPECT_EQ(Runtime().GetKeyValue<float>(Symbol("Audio Bus: sfx Volume")), nullptr);
    BusNamed("sfx").SetVolume(0.3f);
    EXPECT_TRUE(BusMessages().empty());
}

}  // namespace
