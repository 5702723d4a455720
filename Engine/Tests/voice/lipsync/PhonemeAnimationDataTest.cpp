// Phoneme chores of the second lip-sync generation, built from a line's phoneme keys: one
// resource per key with its contribution ramp and priority, the "Default" phoneme over the
// line, the fit into the line without line buffers and the shift and sync window with them,
// the shared chore of an animation-and-table pair, and the sync values a record lets go of.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "animation/Animation.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreResource.h"
#include "engine/GameEngine.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"
#include "voice/PhonemeKey.h"
#include "voice/VoiceAnimatedValueTypes.h"
#include "voice/lipsync/PhonemeAnimationData.h"
#include "voice/phonemes/PhonemeTable.h"

namespace phoneme_chore_test {

// Builds phoneme chores from hand-written keys and compares every contribution ramp with numbers
// worked out beforehand. Line turns a list of keys into an animation, Record binds it to
// controllers and to the one voice instance the fixture shares, and BuildPhonemeChore gives the
// chore whose resources Ramps reads back. The line buffer preferences choose between fitting keys
// into the line and shifting them, so a test sets them before it builds. Built chores are cached
// by line and table, and a record's sync values stay listed on the voice instance until the record
// is cleared.
struct Key {
    float mTime;
    const char* mpPhoneme;
    float mIn, mHold, mOut, mTarget;
};

// One contribution key of a resource: time and value.
struct Ramp {
    float mTime;
    float mValue;
};

class PhonemeChores : public ::testing::Test {
protected:
    void SetUp() override {
        // If this fails, SetUp returns at once and the test body is skipped, but TearDown still
        // runs. That is why TearDown checks mpAgent before destroying it.
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        *GameEngine::GetPreferences() = Generated(new PropertySet(), "prefs.prop");
        mpAgent = Agent::Create("crab", nullptr, false);
        mVoiceChore.AddAgent(String("crab"));
        mpVoiceInst.reset(ChoreAgentInst::Create(mVoiceChore, mVoiceChore.GetAgent(0), mpAgent.Get(), nullptr, nullptr));
        ChoreResource::Block block;
        // The voice starts 0.5 s into its chore; with line buffers this offset is part of where
        // each sync window begins.
        block.mStartTime = 0.5f;
        block.mEndTime = 3.0f;
        mVoiceResource.mBlocks.AddElement(block);
        auto* table = new PhonemeTable();
        // Only these phonemes have an animation. "Default" is the one laid under the whole line,
        // not played per key.
        for (const char* phoneme : {"AA", "MM", "Default"}) {
            auto* animation = new Animation();
            animation->mLength = 1.0f;
            const std::string name = std::string("crab_") + phoneme + ".anm";
            table->SetEntryAnimation(Symbol(phoneme), Generated(animation, name.c_str()));
        }
        mhTable = Generated(table, "crab.ptable");
    }
    void TearDown() override {
        // The records are bound to the agent, the controllers and the voice instance, so they go
        // before all of those.
        mRecords.clear();
        mControllers.clear();
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
        mpVoiceInst.reset();
        if (mpAgent)
            Agent::DestroyNow(mpAgent);
        // The handles to the table, the lines and the preferences are all released before the
        // engine shuts down.
        mhTable = Handle<PhonemeTable>();
        mhLines.clear();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        GameEngine::Shutdown();
    }
    // Puts the object into the cache under `name` and returns a handle to it, so each name must be
    // used for one object only.
    template <class T>
    static Handle<T> Generated(T* object, const char* name) {
        return Handle<T>(HandleObjectCache::Get()->AddGeneratedObject(object, GetTypeDescription<T>(), Symbol(name), false));
    }
    // Times and values are collected in two parallel lists, because the track is made from two
    // arrays of one length. An empty list of keys is allowed and gives a track without samples.
    // The animation's own length is left alone; a line's length comes from the controller made in
    // Record.
    Handle<Animation> Line(const char* name, const std::vector<Key>& keys) {
        std::vector<float> times;
        std::vector<PhonemeKey> values;
        for (const Key& key : keys) {
            times.push_back(key.mTime);
            PhonemeKey value;
            value.mPhoneme = Symbol(key.mpPhoneme);
            value.mFadeInTime = key.mIn;
            value.mHoldTime = key.mHold;
            value.mFadeOutTime = key.mOut;
            value.mTargetContribution = key.mTarget;
            values.push_back(value);
        }
        auto* animation = new Animation();
        animation->mValues.AddElement(Voice_MakePhonemeTrack(Symbol("Phoneme"), eValueKind_Property, times.data(),
                                                             values.data(), static_cast<int>(values.size())));
        mhLines.push_back(Generated(animation, name));
        return mhLines.back();
    }
    // A record bound to a line controller of `length` seconds and a lip-sync controller.
    PhonemeAnimationData& Record(const Handle<Animation>& line, float length) {
        Ptr<PlaybackController> lineController(new PlaybackController());
        lineController->SetLength(length);
        Ptr<PlaybackController> lipSync(new PlaybackController());
        mControllers.push_back(lineController);
        mControllers.push_back(lipSync);
        // Held by pointer, so a reference returned earlier stays valid when a later record makes
        // the vector grow. One test keeps two records at once.
        mRecords.push_back(std::make_unique<PhonemeAnimationData>());
        mRecords.back()->Bind(mpAgent, lineController, lipSync, line, mpVoiceInst.get(), &mVoiceResource);
        return *mRecords.back();
    }
    // Returns an empty list when the resource has no keyframed "contribution" value, which then
    // fails the size check in ExpectRamps.
    static std::vector<Ramp> Ramps(const Chore& chore, int index) {
        std::vector<Ramp> out;
        Ptr<ChoreResource> resource = chore.GetResource(index);
        auto* value = dynamic_cast<KeyframedValue<float>*>(
            resource->GetControlAnimation().FindAnimatedValue(Symbol("contribution"), GetTypeDescription<float>(), 0, 0));
        if (value != nullptr)
            for (const auto& sample : value->mSamples)
                out.push_back({sample.mTime, sample.mValue});
        return out;
    }
    // Writes all three preferences on each call, so nothing is left over from an earlier case.
    void Buffers(bool on, float start = 0.0f, float end = 0.0f) {
        PropertySet& prefs = *GameEngine::GetPreferenceSet();
        prefs.SetKeyValue(Symbol("Enable Lipsync Line Buffers"), on, true);
        prefs.SetKeyValue(Symbol("Lipsync Line Start Buffer"), start, true);
        prefs.SetKeyValue(Symbol("Lipsync Line End Buffer"), end, true);
    }

    Ptr<Agent> mpAgent;
    // The voice instance and the records are given this chore and the resource below by reference
    // or address, so both live in the fixture itself.
    Chore mVoiceChore;
    ChoreResource mVoiceResource;
    std::unique_ptr<ChoreAgentInst> mpVoiceInst;
    Handle<PhonemeTable> mhTable;
    std::vector<Handle<Animation>> mhLines;
    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<std::unique_ptr<PhonemeAnimationData>> mRecords;
};

// The tolerance covers float sums such as 1.6 + 0.3.
void ExpectRamps(const std::vector<Ramp>& actual, const std::vector<Ramp>& expected) {
    // Ends only this function when the sizes differ, which keeps the loop within both lists; the
    // calling test carries on with its other checks.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].mTime, expected[i].mTime, 1e-5f) << "key " << i;
        EXPECT_NEAR(actual[i].mValue, expected[i].mValue, 1e-5f) << "key " << i;
    }
}

TEST_F(PhonemeChores, KeysBecomeRampedResourcesFittedIntoTheLineOrShiftedWithLineBuffers) {
    struct Case {
        const char* mpName;
        bool mbBuffers;
        std::vector<Key> mKeys;
        // Keys that start together share a priority and each later start gets the next one, so
        // starts of 0, 0.5, 0.5 and 1.6 give 1, 2, 2, 3. The default has 0, below every key.
        std::vector<int32_t> mPriorities;           // per key resource, then the "Default" one
        // The default's ramp takes 0.25 s to rise and 0.25 s to fall, and reaches 0 where the last
        // key begins to fade out: at 1.9 in the first case, 2.5 in the second.
        std::vector<std::vector<Ramp>> mRamps;      // per key resource, then the "Default" one
        // Without buffers this is the line's 2 s. With them, the last key's end can pass the line:
        // 1.6 + 0.3 + 0.8 = 2.7.
        float mLength;
        // The window maps voice time to 0..1 over the chore. In the second case it opens at 0.45
        // and closes at 0.45 + 2.7 = 3.15.
        std::vector<Ramp> mWindow;                  // the time sync's keys (buffers only)
    };
    // In the first case the key at 1.6 lasts 0.8 s with only 0.4 left, so its times are halved to
    // 0.1, 0.2 and 0.1; the key at 2.5 starts after the line's end and gets no resource. In the
    // last case no key sets an end for the default, so it ends at 0: its rise gives 0 at 0 and 1
    // at 0.25, its fall gives 1 at -0.25 and 0 at 0, and sorting by time mixes the two.
    const Case cases[] = {
        {"without buffers: equal starts share a priority, the last key is fitted, a late one left out",
         false,
         {{0.0f, "AA", 0.1f, 0.2f, 0.1f, 1.0f},
          {0.5f, "MM", 0.1f, 0.2f, 0.1f, 0.5f},
          {0.5f, "AA", 0.1f, 0.2f, 0.1f, 1.0f},
          {1.6f, "MM", 0.2f, 0.4f, 0.2f, 1.0f},
          {2.5f, "AA", 0.1f, 0.1f, 0.1f, 1.0f}},
         {1, 2, 2, 3, 0},
         {{{0.0f, 0.0f}, {0.1f, 1.0f}, {0.3f, 1.0f}, {0.4f, 0.0f}},
          {{0.5f, 0.0f}, {0.6f, 0.5f}, {0.8f, 0.5f}, {0.9f, 0.0f}},
          {{0.5f, 0.0f}, {0.6f, 1.0f}, {0.8f, 1.0f}, {0.9f, 0.0f}},
          {{1.6f, 0.0f}, {1.7f, 1.0f}, {1.9f, 1.0f}, {2.0f, 0.0f}},  // 0.8 s fitted into 0.4
          {{0.0f, 0.0f}, {0.25f, 1.0f}, {1.65f, 1.0f}, {1.9f, 0.0f}}},
         2.0f,
         {}},
        {"with buffers: a first key at -0.3 s shifts every key and the window, nothing is fitted",
         true,
         {{-0.3f, "AA", 0.1f, 0.2f, 0.1f, 1.0f}, {1.6f, "MM", 0.2f, 0.4f, 0.2f, 1.0f}},
         {1, 2, 0},
         {{{0.0f, 0.0f}, {0.1f, 1.0f}, {0.3f, 1.0f}, {0.4f, 0.0f}},
          {{1.9f, 0.0f}, {2.1f, 1.0f}, {2.5f, 1.0f}, {2.7f, 0.0f}},
          {{0.0f, 0.0f}, {0.25f, 1.0f}, {2.25f, 1.0f}, {2.5f, 0.0f}}},
         2.7f,
         // start buffer 0.25 + voice start 0.5 - 0.3 shift
         {{0.45f, 0.0f}, {3.15f, 1.0f}}},
        {"every key Default: the default ramp ends at 0", false, {{0.2f, "Default", 0.1f, 0.1f, 0.1f, 1.0f}},
         {0},
         {{{-0.25f, 1.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 1.0f}}},
         2.0f,
         {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        // The start buffer is 0.25 even where buffers are off, and the ramps expected there show
        // that it is then ignored.
        Buffers(c.mbBuffers, 0.25f, 0.0f);
        // Every case needs a line name of its own: the chore is found by line and table, so a
        // repeated name would bring back the previous case's chore.
        const std::string name = "line" + std::to_string(index++) + ".anm";
        PhonemeAnimationData& record = Record(Line(name.c_str(), c.mKeys), 2.0f);
        Map<String, String> remap;
        Handle<Chore> handle = record.BuildPhonemeChore(mhTable, remap);
        Chore* chore = handle.GetObject();
        ASSERT_NE(chore, nullptr);
        EXPECT_EQ(chore->mName, PhonemeAnimationData::PhonemeChoreName(mhLines.back(), mhTable));
        // Must hold before the loop, which uses the chore's resource count to index the expected
        // lists.
        ASSERT_EQ(chore->GetNumResources(), static_cast<int>(c.mPriorities.size()));
        for (int r = 0; r < chore->GetNumResources(); ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(chore->GetResource(r)->mPriority, c.mPriorities[size_t(r)]);
            ExpectRamps(Ramps(*chore, r), c.mRamps[size_t(r)]);
        }
        EXPECT_NEAR(chore->mLength, c.mLength, 1e-5f);
        EXPECT_NEAR(record.mpController->GetLength(), c.mLength, 1e-5f);
        // The animations' entries play on the "default" agent, standing for the crab.
        if (c.mPriorities.size() > 1) {
            ASSERT_EQ(chore->GetNumAgents(), 1);
            EXPECT_EQ(chore->GetAgent(0)->GetAgentName(), String("default"));
            // The chore names no real agent, so that it can be shared; the remap passed in is what
            // ties "default" to the agent of this record.
            ASSERT_EQ(remap.count(String("default")), 1u);
            EXPECT_EQ(remap[String("default")], String("crab"));
        }
        std::vector<Ramp> window;
        // Without buffers no window is made, so the list stays empty like the expected one.
        for (const auto& sample : record.mTimeSync.mSamples)
            window.push_back({sample.mTime, sample.mValue});
        ExpectRamps(window, c.mWindow);
        // Takes this record's sync values off the shared voice instance before the next case
        // builds.
        record.Clear();
    }
}

TEST_F(PhonemeChores, APeakNeverPassesOneAndAnAnimationWithoutKeysGivesNoChore) {
    Buffers(false);
    // Together with the key's target these multiply to 1.0 * 2.0 * 0.9 = 1.8, well past the limit.
    mhTable.GetObject()->mAnimations[Symbol("AA")].mContributionScalar = 2.0f;
    mhTable.GetObject()->mContributionScaler = 0.9f;
    PhonemeAnimationData& record = Record(Line("loud.anm", {{0.0f, "AA", 0.1f, 0.1f, 0.1f, 1.0f}}), 2.0f);
    Map<String, String> remap;
    Chore* chore = record.BuildPhonemeChore(mhTable, remap).GetObject();
    ASSERT_NE(chore, nullptr);
    // Sample 1 is the end of the fade-in, where the ramp reaches its peak.
    EXPECT_FLOAT_EQ(Ramps(*chore, 0)[1].mValue, 1.0f);

    // A line without keys gives no chore at all, not even one holding just the default, whether or
    // not there is a table.
    PhonemeAnimationData& silent = Record(Line("silent.anm", {}), 2.0f);
    EXPECT_EQ(silent.BuildPhonemeChore(mhTable, remap).GetObject(), nullptr);
    EXPECT_EQ(silent.BuildPhonemeChore(Handle<PhonemeTable>(), remap).GetObject(), nullptr);
}

TEST_F(PhonemeChores, TwoLinesOfOnePairShareTheChoreAndClearingDetachesTheSyncValues) {
    Buffers(true, 0.25f, 0.0f);
    Handle<Animation> line = Line("shared.anm", {{0.0f, "AA", 0.1f, 0.2f, 0.1f, 1.0f}});
    PhonemeAnimationData& first = Record(line, 2.0f);
    Map<String, String> remap;
    Handle<Chore> built = first.BuildPhonemeChore(mhTable, remap);
    ASSERT_NE(built.GetObject(), nullptr);
    EXPECT_EQ(mpVoiceInst->mTimeSyncValues.size(), 1u);
    EXPECT_EQ(mpVoiceInst->mContributionSyncValues.size(), 1u);

    // Same line and table but a controller of 3 s. The cached chore is taken as it is, and the
    // controller's length is set to the chore's.
    PhonemeAnimationData& second = Record(line, 3.0f);
    Handle<Chore> again = second.BuildPhonemeChore(mhTable, remap);
    EXPECT_EQ(again.GetObject(), built.GetObject()) << "the cached chore is reused";
    EXPECT_NEAR(second.mpController->GetLength(), built.GetObject()->mLength, 1e-5f);
    EXPECT_EQ(mpVoiceInst->mTimeSyncValues.size(), 2u) << "the second line's own window";
    // The window's contribution is 1 inside it and 0 outside (0.75 .. 0.75 + length).
    EXPECT_FLOAT_EQ(second.mContributionSync.mSamples[0].mValue, 0.0f);
    EXPECT_FLOAT_EQ(second.mContributionSync.mSamples[1].mValue, 1.0f);
    // Start buffer 0.25 plus voice start 0.5. The first key is at 0, so nothing is shifted.
    EXPECT_NEAR(second.mContributionSync.mSamples[0].mTime, 0.75f, 1e-5f);

    // Each record removes only its own values, so both must be cleared before the voice instance's
    // lists are empty.
    first.Clear();
    second.Clear();
    EXPECT_TRUE(mpVoiceInst->mTimeSyncValues.empty());
    EXPECT_TRUE(mpVoiceInst->mContributionSyncValues.empty());
    EXPECT_TRUE(second.mTimeSync.mSamples.IsEmpty());
    EXPECT_EQ(second.mpController.Get(), nullptr);
    // Clear drops the controller and the samples but keeps the line's animation handle.
    EXPECT_EQ(second.mhAnimation.GetObject(), line.GetObject()) << "the animation stays";
}

}  // namespace phoneme_chore_test
