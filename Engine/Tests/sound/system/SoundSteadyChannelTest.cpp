// A channel whose inputs held still since the frame before sends only its gains and time: each
// of the inputs changed alone, after frames that changed nothing, still reaches the audio
// thread as the message it makes; and the id table the channels and plays live in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sound/queues/SoundMessages.h"
#include "sound/system/SoundIdTable.h"
#include "sound/system/SoundSystemTestSupport.h"

namespace {

namespace Msg = SoundSystemInternal::SoundMessage;
using SoundSystemInternal::MainThread::SoundIdTable;
using SoundSystemInternal::MainThread::SoundInstanceParams;
using SoundSystemTest::QueuedSystemTest;
using SoundSystemTest::Record;

// The clock owner of the played controller: a scene's time factor without a scene.
class SteadyTestClockOwner : public PlaybackClockOwner {
public:
    float GetPlaybackTimeFactor() const override { return mFactor; }
    float mFactor = 1.0f;
};

class SteadyChannelTest : public QueuedSystemTest {
protected:
    // A played event after two frames, so that the next frame may take the steady path.
    void PlayAndSettle() {
        SoundEventNameBase name(0);
        name.mEventGuid = Symbol("{steady}");
        const SoundPlayResult result = SoundSystem::PlayEventByName(name, SoundSystemTest::PlayAtOnce());
        mId = result.mChannelId;
        mpController = result.mpController;
        ASSERT_NE(mpImpl->FindPlay(mId), nullptr);
        mpPlay = mpImpl->FindPlay(mId)->GetPlayData().Get();
        mOwner.mFactor = 1.0f;
        mpController->SetRootOwnerObject(&mOwner);
        for (int frame = 0; frame < 2; ++frame) {
            SoundSystem::Update();
            DrainA();
        }
    }
    std::vector<Record> Frame() {
        SoundSystem::Update();
        return DrainA();
    }

    SteadyTestClockOwner mOwner;
    int32_t mId = -1;
    Ptr<PlaybackController> mpController;
    SoundInstanceParams* mpPlay = nullptr;
};

TEST_F(SteadyChannelTest, EachInputChangedAloneStillSendsItsMessage) {
    struct Case {
        const char* mpName;
        std::function<void()> mChange;
        Symbol mMessage;
        int32_t mParameter;  // for "ChangeChannelParameter": its index at byte 4
        float mValue;        // the value at byte 8 (parameters), or the byte at 4 (pause, loop)
    };
    const std::vector<Case> cases = {
        {"play volume", [this] { mpPlay->mVolume = 0.5f; }, Msg::kChangeChannelParameter, 2, 0.5f},
        {"contribution", [this] { mpController->SetContribution(0.25f); },
         Msg::kChangeChannelParameter, 2, 0.25f},
        {"sound volume", [this] { mpController->SetSoundVolume(0.75f); },
         Msg::kChangeChannelParameter, 2, 0.75f},
        {"pitch", [this] { mpPlay->mPitch = 1.5f; }, Msg::kChangeChannelParameter, 3, 1.5f},
        {"minimum distance", [this] { mpPlay->mMinDistance = 2.0f; }, Msg::kChangeChannelParameter, 10,
         2.0f},
        {"maximum distance", [this] { mpPlay->mMaxDistance = 9.0f; }, Msg::kChangeChannelParameter, 11,
         9.0f},
        {"time", [this] { mpController->SetTime(3.0f); }, Msg::kChangeChannelParameter, 1, 3.0f},
        // A scene just slower than real time raises the time's tolerance.
        {"scene time factor", [this] { mOwner.mFactor = 0.95f; }, Msg::kChangeChannelParameter, 4,
         0.625f / 0.95f},
        {"bus", [this] { mpPlay->mBus = Symbol("music"); }, Msg::kChangeChannelBus, -1, 0.0f},
        {"pause", [this] { mpController->mFlags.Set(ePlaybackPaused); }, Msg::kPauseChannel, -1, 1.0f},
        {"looping", [this] { mpController->SetLooping(true); }, Msg::kSetChannelLooped, -1, 1.0f},
        {"position", [this] {
             mpPlay->mUsePosition = 1;
             mpPlay->mExplicitPosition = Vector3(1.0f, 2.0f, 3.0f);
         }, Msg::kChangeChannel3dPostion, -1, 1.0f},
        {"event parameter", [this] { mpPlay->mEventParameterValues[Symbol("Depth")] = 0.5f; },
         Msg::kChangeChannelEventParameter, -1, 0.5f},
        // Another part of the engine paused the channel's block (as the music system does):
        // the frame puts the value its play asks for back.
        {"block", [this] { mpImpl->FindChannelOfPlay(mId)->mParameters.SetPaused(true); },
         Msg::kPauseChannel, -1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        PlayAndSettle();
        EXPECT_TRUE(Frame().empty());  // a frame in which nothing changed sends nothing
        c.mChange();
        const std::vector<Record> records = Frame();
        bool found = false;
        for (const Record& record : records) {
            if (record.mId != c.mMessage || record.Get<int32_t>(0) != mId)
                continue;
            if (c.mMessage == Msg::kChangeChannelParameter) {
                if (record.Get<int32_t>(4) != c.mParameter)
                    continue;
                EXPECT_FLOAT_EQ(record.Get<float>(8), c.mValue);
            } else if (c.mMessage == Msg::kPauseChannel || c.mMessage == Msg::kSetChannelLooped) {
                EXPECT_EQ(record.mPayload[4], static_cast<uint8_t>(c.mValue));
            } else if (c.mMessage == Msg::kChangeChannel3dPostion) {
                EXPECT_EQ(record.Get<float>(12), 3.0f);
            } else if (c.mMessage == Msg::kChangeChannelEventParameter) {
                EXPECT_EQ(record.Get<Symbol>(8), Symbol("Depth"));
                EXPECT_EQ(record.Get<float>(16), c.mValue);
            }
            found = true;
        }
        EXPECT_TRUE(found);
        // And the frame after sends nothing again.
        EXPECT_TRUE(Frame().empty());
        mpController->Stop();
        Frame();
        mpController = nullptr;
    }
}

TEST(SoundIdTable, KeepsIdOrderAndAddressesAndCountsErasures) {
    SoundIdTable<std::string> table;
    std::string* seven = &table[7];
    *seven = "seven";
    table[3] = "three";
    table.try_emplace(9, "nine");
    EXPECT_FALSE(table.try_emplace(9, "other").second);
    for (int32_t id = 10; id < 100; ++id)
        table[id] = std::to_string(id);  // grows the blocks: the first entries stay where they are
    EXPECT_EQ(&table[7], seven);
    std::vector<int32_t> order;
    for (const auto& [id, text] : table)
        order.push_back(id);
    ASSERT_EQ(order.size(), 93u);
    EXPECT_EQ((std::vector<int32_t>(order.begin(), order.begin() + 4)), (std::vector<int32_t>{3, 7, 9, 10}));
    EXPECT_EQ(table.GetEraseCount(), 0u);
    EXPECT_EQ(table.erase(8), 0u);
    EXPECT_EQ(table.GetEraseCount(), 0u);
    EXPECT_EQ(table.erase(7), 1u);
    EXPECT_EQ(table.GetEraseCount(), 1u);
    EXPECT_EQ(table.count(7), 0u);
    EXPECT_EQ(table.find(9)->second, "nine");
    // Ids asked in rising order are walked to; one behind the cursor is still found.
    auto cursor = table.FindFrom(table.begin(), 10);
    EXPECT_EQ(cursor->second, "10");
    EXPECT_EQ(table.FindFrom(cursor, 50)->second, "50");
    EXPECT_EQ(table.FindFrom(cursor, 3)->second, "three");
    EXPECT_EQ(table.FindFrom(cursor, 7), table.end());
    for (auto it = table.begin(); it != table.end();)
        it = it->first % 2 == 0 ? table.erase(it) : std::next(it);
    EXPECT_EQ(table.size(), 47u);
    EXPECT_EQ(table.begin()->second, "three");
    table.clear();
    EXPECT_TRUE(table.empty());
}

}  // namespace
