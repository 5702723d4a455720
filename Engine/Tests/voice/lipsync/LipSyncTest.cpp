// First-generation lip sync on a stepped clock: the shape of a key's contribution (fade-in,
// hold, fade-out along the Catmull-Rom curve), priorities that rise per key and start again
// once every key has ended, two keys of one phoneme on two instances, a table change that
// keeps the old table until its keys end, the enable switch, a key before any table, and the
// phoneme's animated values gathered into the table's mixers; an agent's module following its
// keys.
#include <gtest/gtest.h>

#include "animation/Animation.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/values/interface/SingleValue.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "core/time/FrameTimer.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/PlaybackController.h"
#include "support/engine/LayoutTestSupport.h"
#include "voice/VoiceAnimatedValueTypes.h"
#include "voice/lipsync/LipSync.h"

namespace lip_sync_test {

// Drives LipSync by hand: a test passes tables, keys and the enable switch to the module, moves
// the shared FrameTimer on in fixed steps, and reads back the controllers the module holds. The
// first fixture builds its tables in memory and calls Update itself, so a key's age is the number
// of frames times the step. The second fixture lets a scene create the module and sends it tables
// and keys through an agent's properties. Playback controllers outlive a single test unless they
// are stopped, so both fixtures stop them all in TearDown.
constexpr float kStep = 0.05f;

// Holds one module and two tables with the same phonemes, so a test can change tables and tell
// them apart by name.
class LipSyncKeys : public layouttest::StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        Meta_RegisterAllTypes();
        Voice_ProvideAnimatedValueTypes();
        Meta_RegisterAnimatedValueTypes();
        Meta_RegisterMixerCreation();  // the float mixers the phonemes' values go into
        // The step is set before the update, so the timer has already taken one fixed step when a
        // test begins.
        FrameTimer::Get().SetFixedStep(kStep);
        FrameTimer::Get().Update();
        mhCalm = CachedTable("calm.ptable");
        mhLoud = CachedTable("loud.ptable");
    }
    void TearDown() override {
        // The module goes first, while the tables it was given and the controllers it plays are
        // still there; only then are the handles dropped and the controllers stopped.
        mLipSync.reset();
        mhCalm = Handle<PhonemeTable>();
        mhLoud = Handle<PhonemeTable>();
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
        // The timer is one shared object, so a step left at 0.05 would carry over into whatever
        // test runs next.
        FrameTimer::Get().SetFixedStep(0.0f);
        StoredLayoutTest::TearDown();
    }
    // A table whose "AA" and "O" show animations keying the float "Mouth Open".
    static Handle<PhonemeTable> CachedTable(const char* name) {
        auto* table = new PhonemeTable();
        for (const char* phoneme : {"AA", "O"}) {
            // The table's name is part of the animation's name, as in "calm.ptable_AA.anm", so the
            // two tables never share a cache entry.
            const std::string animationName = std::string(name) + "_" + phoneme + ".anm";
            auto* animation = new Animation();
            animation->mName = Symbol(animationName.c_str());
            animation->mLength = 1.0f;
            // A constant 1 under the same name for both phonemes: two animations, but only one
            // distinct value for the table to mix.
            auto* open = new SingleValue<float>(1.0f);
            open->mName = Symbol("Mouth Open");
            open->SetType(eValueKind_Property);
            animation->mValues.AddElement(Ptr<AnimationValueInterfaceBase>(open));
            table->SetEntryAnimation(Symbol(phoneme), Handle<Animation>(HandleObjectCache::Get()->AddGeneratedObject(
                                                          animation, GetTypeDescription<Animation>(),
                                                          Symbol(animationName.c_str()), false)));
        }
        return Handle<PhonemeTable>(
            HandleObjectCache::Get()->AddGeneratedObject(table, GetTypeDescription<PhonemeTable>(), Symbol(name), false));
    }
    // Creates the module on first use, which is after SetUp has registered the types it works
    // with. Later calls return the same module until TearDown.
    LipSync& Module() {
        if (!mLipSync)
            mLipSync = std::make_unique<LipSync>();
        return *mLipSync;
    }
    // The timer moves before the module, so each Update sees the new frame's time. Three frames
    // make 0.15 s.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            FrameTimer::Get().Update();
            Module().Update();
        }
    }
    // A key lasts the sum of its three times: 0.1, 0.2 and 0.1 play for 0.4 s. Any of them may be
    // 0, which leaves that part out.
    static PhonemeKey Key(const char* phoneme, float in, float hold, float out, float target = 1.0f) {
        PhonemeKey key;
        key.mPhoneme = Symbol(phoneme);
        key.mFadeInTime = in;
        key.mHoldTime = hold;
        key.mFadeOutTime = out;
        key.mTargetContribution = target;
        return key;
    }
    // Reads mLipSync directly and checks nothing: the module must exist, have a current table, and
    // have more than `index` active keys. Tests assert the size of mActive or rely on keys they
    // have just sent.
    const LipSync::KeyInstance& Active(size_t index) const {
        auto it = mLipSync->GetCurrentTable()->mActive.begin();
        std::advance(it, index);
        return **it;
    }

    std::unique_ptr<LipSync> mLipSync;
    Handle<PhonemeTable> mhCalm;
    Handle<PhonemeTable> mhLoud;
};

// ShapeContribution is static and depends only on the key and the elapsed time, so the curve is
// checked here without a table or a frame.
TEST_F(LipSyncKeys, AKeyFadesInHoldsAndFadesOutAlongTheCurve) {
    struct Case {
        float mFadeIn, mHold, mFadeOut, mElapsed, mExpected;
    };
    // Below 1 on purpose for the arithmetic: the curve's highest point, 1.125 * 0.8 = 0.9, still
    // lies under 1.
    const float m = 0.8f;
    // The curve runs through 0, m, m, 0. Halfway through the hold, Catmull-Rom gives (-0 + 9m + 9m
    // - 0) / 16 = 1.125m, so the hold bulges above its target instead of staying flat. Halfway
    // through a fade the neighbours are 0, 0, m, m, which gives (9m - m) / 16 = 0.5m. A key whose
    // times are all 0 contributes nothing, even at 0 s.
    for (const Case& c : {Case{0.2f, 0.4f, 0.2f, 0.0f, 0.0f}, Case{0.2f, 0.4f, 0.2f, 0.1f, 0.5f * m},
                          Case{0.2f, 0.4f, 0.2f, 0.2f, m}, Case{0.2f, 0.4f, 0.2f, 0.4f, 1.125f * m},
                          Case{0.2f, 0.4f, 0.2f, 0.7f, 0.5f * m}, Case{0.2f, 0.4f, 0.2f, 0.8f, 0.0f},
                          Case{0.0f, 0.4f, 0.2f, 0.0f, m},  // no fade-in: the hold at once, at m
                          Case{0.2f, 0.0f, 0.2f, 0.2f, m},  // no hold: straight into the fade-out
                          Case{0.2f, 0.0f, 0.2f, 0.3f, 0.5f * m}, Case{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}) {
        LipSync::KeyInstance key;
        key.mTarget = m;
        key.mFadeIn = c.mFadeIn;
        key.mHold = c.mHold;
        key.mFadeOut = c.mFadeOut;
        EXPECT_NEAR(LipSync::ShapeContribution(key, c.mElapsed), c.mExpected, 1e-5f)
            << c.mFadeIn << " " << c.mHold << " " << c.mFadeOut << " at " << c.mElapsed;
    }
}

TEST_F(LipSyncKeys, KeysRisePerArrivalAndStartAgainOnceAllHaveEnded) {
    Module().OnPhonemeKey(Key("AA", 0.1f, 0.1f, 0.1f));  // no table yet: only kept
    EXPECT_EQ(Module().GetCurrentKey().mPhoneme, Symbol("AA"));
    EXPECT_EQ(Module().GetTableCount(), 0);
    // The key kept from before is not replayed when a table arrives: both instances are idle
    // afterwards.
    Module().OnPhonemeTable(mhCalm);
    ASSERT_NE(Module().GetCurrentTable(), nullptr);
    EXPECT_EQ(Module().GetCurrentTable()->mpTableController->GetPriority(), LipSync::kIdlePriority);
    EXPECT_EQ(Module().GetCurrentTable()->mFree.size(), 2u);  // one idle instance per phoneme shown
    // The phonemes' values are gathered into one mixer of the table's animation.
    ASSERT_EQ(Module().GetCurrentTable()->mAnimation.mValues.GetSize(), 1);
    EXPECT_EQ(Module().GetCurrentTable()->mAnimation.mValues[0]->mName, Symbol("Mouth Open"));

    Module().OnPhonemeKey(Key("AA", 0.1f, 0.1f, 0.1f));
    // The table has one idle instance for "AA" and the first key has taken it, so this one needs
    // another. That is why three instances, not two, are idle at the end.
    Module().OnPhonemeKey(Key("AA", 0.1f, 0.1f, 0.1f));  // still playing: a second instance
    Module().OnPhonemeKey(Key("Default", 0.1f, 0.1f, 0.1f));  // shows nothing: no instance
    ASSERT_EQ(Module().GetCurrentTable()->mActive.size(), 2u);
    EXPECT_EQ(Active(0).mpController->GetPriority(), 11100);
    EXPECT_EQ(Active(1).mpController->GetPriority(), 11200);
    // Each key that plays takes a priority 100 above the one before, so a later key outranks an
    // earlier one. "Default" has no animation in this table and uses up no priority: 11100, 11200,
    // then 11300 still to come.
    EXPECT_EQ(Module().GetNextPriority(), 11300);
    // 0.15 s is the middle of the hold, which runs from 0.1 to 0.2 s.
    Frames(3);
    EXPECT_GT(Active(0).mpController->GetContribution(), 0.5f);
    // Seven frames make 0.35 s, past the keys' 0.3 s, so the update has released both.
    Frames(4);
    EXPECT_TRUE(Module().GetCurrentTable()->mActive.empty());
    EXPECT_EQ(Module().GetCurrentTable()->mFree.size(), 3u);
    EXPECT_EQ(Module().GetNextPriority(), LipSync::kFirstKeyPriority);
    // Released instances stay in mFree under their phoneme for reuse. They must be silent and at
    // idle priority there, or a finished key would still show in the mouth.
    for (const auto& [phoneme, key] : Module().GetCurrentTable()->mFree) {
        EXPECT_EQ(key->mpController->GetContribution(), 0.0f);
        EXPECT_EQ(key->mpController->GetPriority(), LipSync::kIdlePriority);
    }
}

TEST_F(LipSyncKeys, ATableChangeKeepsTheOldTableUntilItsKeysEnd) {
    Module().OnPhonemeTable(mhCalm);
    Module().OnPhonemeKey(Key("O", 0.1f, 0.2f, 0.1f));
    Module().OnPhonemeTable(mhLoud);
    EXPECT_EQ(Module().GetTableCount(), 2);
    EXPECT_EQ(Module().GetCurrentTable()->mhTable.GetObjectName(), Symbol("loud.ptable"));
    // This key goes to the loud table, as new keys play on the current table only. All its times
    // are 0, so it is over at the first update.
    Module().OnPhonemeKey(Key("AA", 0.0f, 0.0f, 0.0f));  // released by the next update unseen
    Frames(1);
    EXPECT_EQ(Module().GetTableCount(), 2);  // the calm table's key still plays
    EXPECT_TRUE(Module().GetCurrentTable()->mActive.empty());
    // Nine frames make 0.45 s, past the 0.4 s of the "O" key. With its last key gone the calm
    // table is dropped, while the loud one stays without keys because it is current.
    Frames(8);
    EXPECT_EQ(Module().GetTableCount(), 1);
    EXPECT_EQ(Module().GetCurrentTable()->mhTable.GetObjectName(), Symbol("loud.ptable"));
    Module().OnPhonemeTable(Handle<PhonemeTable>());  // no table: no current entry
    EXPECT_EQ(Module().GetCurrentTable(), nullptr);
}

TEST_F(LipSyncKeys, SwitchingPhonemesOffSilencesTheTablesWithoutStoppingKeys) {
    Module().OnPhonemeTable(mhCalm);
    Module().OnPhonemeKey(Key("AA", 0.1f, 0.5f, 0.1f));
    // The switch acts on the table's controller, not on the keys' own, so keys go on ageing while
    // phonemes are off.
    Module().OnPhonemeEnable(false);
    EXPECT_EQ(Module().GetCurrentTable()->mpTableController->GetContribution(), 0.0f);
    // 0.1 s is the end of the fade-in, so the key's own contribution is well above 0 although its
    // table is silent.
    Frames(2);
    ASSERT_EQ(Module().GetCurrentTable()->mActive.size(), 1u);
    EXPECT_GT(Active(0).mpController->GetContribution(), 0.0f);
    // Switching on brings the table straight back to 1 with no frame in between.
    Module().OnPhonemeEnable(true);
    EXPECT_EQ(Module().GetCurrentTable()->mpTableController->GetContribution(), 1.0f);
    // A table made while phonemes are off starts silent.
    Module().OnPhonemeEnable(false);
    Module().OnPhonemeTable(mhLoud);
    EXPECT_EQ(Module().GetCurrentTable()->mpTableController->GetContribution(), 0.0f);
}

TEST_F(LipSyncKeys, TheModuleSetHoldsItsSixKeys) {
    PropertySet set;
    // Fills an empty set, so the six keys counted below all come from this call.
    LipSync::CreateModuleProps(set);
    EXPECT_EQ(set.GetNumKeys(false), 6);
    ASSERT_NE(set.GetKeyValue<bool>(Symbol("Phoneme Enable"), false), nullptr);
    EXPECT_TRUE(*set.GetKeyValue<bool>(Symbol("Phoneme Enable"), false));
    ASSERT_NE(set.GetKeyValue<PhonemeKey>(Symbol("Phoneme Override"), false), nullptr);
    EXPECT_EQ(set.GetKeyValue<PhonemeKey>(Symbol("Phoneme Override"), false)->mPhoneme, Symbol("Neutral"));
}

// Reflection sees the agent and the current table (neither stored) and the last key.
TEST_F(LipSyncKeys, TheDescriptionListsTheAgentTheCurrentTableAndTheLastKey) {
    MetaClassDescription* type = GetTypeDescription<LipSync>();
    // The order matters as well as the names: the code below reaches the last key by stepping over
    // two members.
    ASSERT_EQ(layouttest::MemberNames(type), (std::vector<String>{"mAgent", "mCurrentTable", "mCurrentKey"}));
    for (const MetaMemberRecord* member = type->mpFirstMember; member != nullptr; member = member->mpNextMember) {
        const bool stored = String(member->mpName) == "mCurrentKey";
        EXPECT_EQ((member->mFlags & kMetaMember_NotSerialized) == 0, stored) << member->mpName;
    }
    Module().OnPhonemeKey(Key("O", 0.1f, 0.1f, 0.1f));
    const MetaMemberRecord* key = type->mpFirstMember->mpNextMember->mpNextMember;
    ASSERT_EQ(key->mpMemberDesc, GetTypeDescription<PhonemeKey>());
    // Reads the key through the described offset instead of a getter, so a description that no
    // longer matches the class's layout is caught here.
    const auto* seen = reinterpret_cast<const PhonemeKey*>(reinterpret_cast<const char*>(&Module()) + key->mOffset);
    EXPECT_EQ(seen->mPhoneme, Symbol("O"));
}

}  // namespace lip_sync_test

namespace lip_sync_agent_test {

// An agent whose set inherits "module_lipsync.prop" gets the module, which follows its
// "Phoneme Table", "Phoneme" and "Phoneme Enable" keys.
class LipSyncAgent : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Voice_ProvideAnimatedValueTypes();
        // The module's registration and its property set have to be in place before the scene
        // opens, since opening the scene is what gives "crab" its module.
        LipSync::Register();
        LipSync::CreateModuleProps(CachedSet(LipSync::kModuleFile));
        CachedSet("module_scene.prop").SetKeyValue(Symbol("Scene Render Priority"), int32_t(0));
        auto* table = new PhonemeTable();
        auto* animation = new Animation();
        animation->mName = Symbol("mouth_wide.anm");
        table->SetEntryAnimation(Symbol("AA"), Handle<Animation>(HandleObjectCache::Get()->AddGeneratedObject(
                                                  animation, GetTypeDescription<Animation>(), Symbol("mouth_wide.anm"), false)));
        // No handle is kept here; the test finds the table again by this name.
        HandleObjectCache::Get()->AddGeneratedObject(table, GetTypeDescription<PhonemeTable>(), Symbol("crab.ptable"), false);
        Scene scene;
        scene.mName = "harbour";
        AddRecord(scene, "harbour", {"module_scene.prop"});
        AddRecord(scene, "crab", {LipSync::kModuleFile});
        // "gull" inherits no module set and serves as the counterexample.
        AddRecord(scene, "gull", {});
        WriteScene(scene, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        // Agents are added over several frames. The loop waits for the pending list to empty but
        // gives up after 20 frames, so a scene that never finishes fails the test instead of
        // hanging it.
        for (int i = 0; i < 20 && !Scene::GetStepAddList().empty(); ++i)
            Frame();
        Frame();
    }
    void TearDown() override {
        SceneTestGame::TearDown();
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
    }
    // Property callbacks are queued, so they are flushed here; the module has then reacted by the
    // time SetKey returns, without a frame. The value's type is deduced from the argument, so
    // `false` is stored as a bool.
    static void SetKey(const char* agent, const char* key, const auto& value) {
        Find(agent)->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
};

TEST_F(LipSyncAgent, TheModuleFollowsItsAgentsKeys) {
    ASSERT_NE(Find("crab"), nullptr);
    EXPECT_EQ(Find("gull")->GetNode()->GetObjData<LipSync>(Symbol()), nullptr);
    LipSync* lipSync = Find("crab")->GetNode()->GetObjData<LipSync>(Symbol());
    ASSERT_NE(lipSync, nullptr);
    // The scene gave "crab" no table of its own, so the module exists but has no current table
    // yet.
    EXPECT_EQ(lipSync->GetCurrentTable(), nullptr);
    Handle<PhonemeTable> table;
    table.SetObject(Symbol("crab.ptable"));
    SetKey("crab", "Phoneme Table", table);
    ASSERT_NE(lipSync->GetCurrentTable(), nullptr);
    PhonemeKey key;
    key.mPhoneme = Symbol("AA");
    // No frame runs after the key is set, so it cannot end before its instance is counted.
    key.mHoldTime = 1.0f;
    SetKey("crab", "Phoneme", key);
    EXPECT_EQ(lipSync->GetCurrentTable()->mActive.size(), 1u);
    SetKey("crab", "Phoneme Enable", false);
    EXPECT_FALSE(lipSync->IsEnabled());
    EXPECT_EQ(lipSync->GetCurrentTable()->mpTableController->GetContribution(), 0.0f);
}

}  // namespace lip_sync_agent_test
