// Idle transition chores: the "trans" resource's description and length, the marker texts of
// a transition track normalised against the agent's idle track (on the instance's own copy),
// markers starting and ending transitions of the crab's style idle manager, and the module
// file of the transition keys.
#include <gtest/gtest.h>

#include <vector>

#include "acting/styleidles/StyleIdleManager.h"
#include "acting/styleidles/StyleIdleTransitions.h"
#include "animation/Animation.h"
#include "animation/BeachSceneTest.h"  // test helper
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/locomotion/AgentMap.h"
#include "engine/GameEngine.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "support/engine/LayoutTestSupport.h"
#include "support/host/TempFolder.h"
#include "app/prefs/GamePreferences.h"

namespace style_idle_transitions_test {

// A sample as the test tables write it. The text stays a literal until Track turns it into a
// String, so the tables can be plain brace lists.
struct Key {
    float mTime;
    const char* mText;
};

// Adds the keys in the order given, with tangent mode 0 for each sample. The tables list their
// keys by rising time, and a test that needs another mode sets it on the finished track.
KeyframedValue<String> Track(const std::vector<Key>& keys) {
    KeyframedValue<String> track;
    for (const Key& key : keys)
        track.AddSample(key.mTime, String(key.mText), 0);
    return track;
}

// Walks the description's linked member list by hand. The null after the second member proves that
// no further field is described, so a field added to the resource has to be added here too.
TEST(StyleIdleTransitionsRes, DescribesATransResourceStoringOnlyItsGuide) {
    MetaClassDescription* desc = GetTypeDescription<StyleIdleTransitionsRes>();
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->mpExt, "trans");
    const MetaMemberRecord* owning = desc->mpFirstMember;
    ASSERT_NE(owning, nullptr);
    EXPECT_STREQ(owning->mpName, "mOwningAgent");
    EXPECT_EQ(owning->mFlags & kMetaMember_NotSerialized, kMetaMember_NotSerialized);
    const MetaMemberRecord* guide = owning->mpNextMember;
    ASSERT_NE(guide, nullptr);
    EXPECT_STREQ(guide->mpName, "mGuideName");
    EXPECT_EQ(guide->mFlags & kMetaMember_NotSerialized, 0u);
    EXPECT_EQ(guide->mpNextMember, nullptr);

    // Without preferences the resource lasts 0.5 s; it sets up no control values.
    StyleIdleTransitionsRes res;
    // Starts at a value no length can have, so an operation that reports success without writing
    // its result still fails the check.
    float length = -1.0f;
    MetaOperation getLength = desc->FindOperation(eMetaOperation_GetLength);
    ASSERT_NE(getLength, nullptr);
    EXPECT_EQ(getLength(&res, desc, nullptr, &length), eMetaOp_Succeed);
    EXPECT_FLOAT_EQ(length, 0.5f);
    MetaOperation setup = desc->FindOperation(eMetaOperation_SetupChoreResource);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup(&res, desc, nullptr, nullptr), eMetaOp_Succeed);
    res.mGuideName = "Style Guide2";
    // The key name is the guide's name, a colon and the plain key. This lets several guides keep
    // separate sets of transition keys on one agent.
    EXPECT_EQ(res.KeyName("Outgoing Contribution"), String("Style Guide2:Outgoing Contribution"));
}

// The stored form is one block (its size, counting itself) holding the guide's name alone (the
// owning agent is never stored): the name's length and its bytes.
class StyleIdleTransitionsStoredForm : public layouttest::StoredLayoutTest {};

// Both fields are filled before writing, so an owning agent that slipped into the stream would
// show up as extra bytes.
TEST_F(StyleIdleTransitionsStoredForm, OnlyTheGuideIsStored) {
    using layouttest::ByteWriter;
    StyleIdleTransitionsRes written;
    written.mGuideName = "Style Guide2";
    written.mOwningAgent = "crab";
    const layouttest::StreamImage image = layouttest::WriteImage(written);
    // The block size is 4 bytes for itself, 4 for the text length and 12 for "Style Guide2", which
    // makes 20.
    const layouttest::Bytes expected = ByteWriter().I32(20).U32(12).Text("Style Guide2").Get();
    EXPECT_EQ(image.mMain, expected);

    StyleIdleTransitionsRes read;
    // A preset value shows whether reading touches the field that is not stored: it must still be
    // "kept" afterwards.
    read.mOwningAgent = "kept";
    // Here the size is 4 + 4 + 11 = 19. The guide read back is one character shorter than the one
    // written, so the result must come from these bytes.
    ASSERT_EQ(layouttest::ReadBytes(read, image.With(ByteWriter().I32(19).U32(11).Text("Style Guide").Get())),
              eMetaOp_Succeed);
    EXPECT_EQ(read.mGuideName, String("Style Guide"));
    EXPECT_EQ(read.mOwningAgent, String("kept"));
    // A length past the end of the section fails the read.
    EXPECT_NE(layouttest::ReadBytes(read, image.With(ByteWriter().I32(13).U32(40).Text("Style").Get())), eMetaOp_Succeed);
}

// Inputs and result of one normalisation. mExpected lists the whole resulting track, including a
// sample the instance adds itself.
struct TrackCase {
    const char* mName;
    std::vector<Key> mIdles;
    std::vector<Key> mMarks;
    std::vector<Key> mExpected;
};

// Feeds each pair of tracks to a fresh instance and compares its private copy sample by sample,
// then checks that the source track was left alone.
TEST(StyleIdleTransitionsResInst, TransitionMarkersNameTheIdlesTheyStartAndEnd) {
    // A start marker's window runs to the next sample. With idles calm at 0 and angry at 1.5, a
    // start at 1 whose next sample is at 2 finds angry inside the window and becomes "angry:Start
    // Transition". With angry at 3 nothing falls inside, so the text names calm. A start marker
    // that comes last has no next sample, hence no window, and is not rewritten.
    const TrackCase cases[] = {
        {"a track starting late gains an end marker at 0 with the first key's mode",
         {{0.0f, "calm"}},
         {{1.0f, ":End Transition"}},
         {{0.0f, ":End Transition"}, {1.0f, "calm:End Transition"}}},
        {"a first key at 0 with another text becomes the end marker",
         {{0.0f, "calm"}},
         {{0.0f, "anything"}, {1.0f, ":Start Transition"}, {2.0f, ":End Transition"}},
         {{0.0f, ":End Transition"}, {1.0f, "calm:Start Transition"}, {2.0f, "calm:End Transition"}}},
        {"an idle keyed inside the window is the one the marker starts",
         {{0.0f, "calm"}, {1.5f, "angry"}},
         {{0.0f, ":End Transition"}, {1.0f, ":Start Transition"}, {2.0f, ":End Transition"}},
         {{0.0f, ":End Transition"}, {1.0f, "angry:Start Transition"}, {2.0f, "angry:End Transition"}}},
        {"an idle keyed after the window leaves the marker naming the current idle",
         {{0.0f, "calm"}, {3.0f, "angry"}},
         {{0.0f, ":End Transition"}, {1.0f, ":Start Transition"}, {2.0f, ":End Transition"}},
         {{0.0f, ":End Transition"}, {1.0f, "calm:Start Transition"}, {2.0f, "calm:End Transition"}}},
        {"a last start marker keeps its text",
         {{0.0f, "calm"}, {0.5f, "angry"}},
         {{0.0f, ":End Transition"}, {1.0f, ":Start Transition"}},
         {{0.0f, ":End Transition"}, {1.0f, ":Start Transition"}}},
        {"texts without a marker stay",
         {{0.0f, "calm"}},
         {{0.0f, ":End Transition"}, {1.0f, "note"}, {2.0f, "x:Start Transition"}, {3.0f, ":End Transition"}},
         {{0.0f, ":End Transition"}, {1.0f, "note"}, {2.0f, "calm:Start Transition"}, {3.0f, "calm:End Transition"}}},
    };
    for (const TrackCase& test : cases) {
        SCOPED_TRACE(test.mName);
        // The instance is given the addresses of these tracks, so they are declared before it and
        // outlive it within the iteration.
        const KeyframedValue<String> idles = Track(test.mIdles);
        const KeyframedValue<String> marks = Track(test.mMarks);
        StyleIdleTransitionsResInst inst;
        // The idle track has to be set first: an instance without one takes no transition track,
        // and the markers could not be given idle names.
        inst.SetIdleTrack(&idles);
        inst.SetTransitionTrack(&marks);
        const KeyframedValue<String>* track = inst.GetTransitionTrack();
        ASSERT_NE(track, nullptr);
        // Asserted rather than expected, because the loop below indexes mExpected by the track's
        // own size.
        ASSERT_EQ(track->mSamples.GetSize(), static_cast<int>(test.mExpected.size()));
        for (int i = 0; i < track->mSamples.GetSize(); ++i) {
            EXPECT_FLOAT_EQ(track->mSamples[i].mTime, test.mExpected[i].mTime) << i;
            EXPECT_EQ(track->mSamples[i].mValue, String(test.mExpected[i].mText)) << i;
        }
        // The chore's own track is shared by every player and stays as authored.
        ASSERT_EQ(marks.mSamples.GetSize(), static_cast<int>(test.mMarks.size()));
        for (int i = 0; i < marks.mSamples.GetSize(); ++i)
            EXPECT_EQ(marks.mSamples[i].mValue, String(test.mMarks[i].mText)) << i;
    }
}

// Runs two instances over one authored track. If the first wrote its names into the shared
// samples, the second would start from changed texts and a changed sample count.
TEST(StyleIdleTransitionsResInst, ASecondPlayerOfTheChoreSeesTheAuthoredTrack) {
    const KeyframedValue<String> idles = Track({{0.0f, "calm"}, {1.5f, "angry"}});
    KeyframedValue<String> marks = Track({{0.5f, ":Start Transition"}, {2.0f, ":End Transition"}});
    // Track gives mode 0, so the first sample is made stepped by hand. The sample added at time 0
    // must then carry the stepped mode as well.
    marks.mSamples[0].mTangentMode = eTangentStepped;
    StyleIdleTransitionsResInst first;
    first.SetIdleTrack(&idles);
    first.SetTransitionTrack(&marks);
    EXPECT_EQ(first.GetTransitionTrack()->mSamples[0].mTangentMode, eTangentStepped);
    StyleIdleTransitionsResInst second;
    second.SetIdleTrack(&idles);
    second.SetTransitionTrack(&marks);
    // The authored track starts at 0.5, so an end marker is added at 0 and two samples become
    // three. The start marker therefore moves to index 1, and its window from 0.5 to 2 holds the
    // angry key at 1.5.
    EXPECT_EQ(second.GetTransitionTrack()->mSamples.GetSize(), 3);
    EXPECT_EQ(second.GetTransitionTrack()->mSamples[1].mValue, String("angry:Start Transition"));
    EXPECT_EQ(marks.mSamples.GetSize(), 2);
    // Without an idle track the instance takes no transition track at all.
    StyleIdleTransitionsResInst bare;
    bare.SetTransitionTrack(&marks);
    EXPECT_EQ(bare.GetTransitionTrack(), nullptr);
}

// Seconds per simulated frame; Frame(6) thus advances the controllers by 0.6 s.
constexpr float kFrame = 0.1f;

// Wires one transition instance to a manager by hand, with no chore and no Style object involved.
// Tests can then feed markers at chosen times and look at both sides directly.
class StyleIdleTransitionsTest : public BeachSceneTest {
protected:
    void SetUp() override {
        BeachSceneTest::SetUp();
        AgentMap::ResetGameAgentMapPin();
        *GameEngine::GetPreferences() = SetHandle("prefs.prop");
        OpenBeach([](Scene& beach) { AddRecord(beach, "crab", {}); });
        // The idle texts in these tests are resource names, so the animations must be in the cache
        // before the manager is asked to play them.
        for (const char* name : {"a.anm", "b.anm", "c.anm"}) {
            auto* animation = new Animation();
            animation->mLength = 2.0f;
            HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), animation,
                                                                          GetTypeDescription<Animation>());
            // The local handle goes at the end of each iteration, so the record is marked to stay
            // cached without a holder.
            handle.GetHandleObjectInfo()->SetNonPurgable(true);
        }
        mManager.SetAgent(Find("crab"));
        mRes.mGuideName = "Style Guide";
        // The instance points at the fixture's resource and takes its guide name from there, so
        // the name is filled in first.
        mInst.mpIdleTransRes = &mRes;
        // Longer than the last marker at 5 s, so each time the tests set lies within the chore.
        mChore->SetLength(10.0f);
        mInst.SetChoreController(mChore);
        mInst.SetIdleTrack(&mIdles);
        mInst.SetTransitionTrack(&mMarks);
        // Registering links both ways: the manager finds the instance by key, and the instance's
        // mpManager points back at the manager.
        mManager.AddTransition(Key(), &mInst);
    }
    void TearDown() override {
        // Fixture members are destroyed only after TearDown, so the instance is detached here,
        // ahead of the scene's own teardown. Some tests leave it already detached or replaced, so
        // Detach has to cope with having nothing left to undo.
        mInst.Detach();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        AgentMap::ResetGameAgentMapPin();
        BeachSceneTest::TearDown();
        PlaybackController::StopAll();
    }
    // The key of layer 1, under which the fixture registers its instance. Inside this class the
    // name Key means this function and hides the sample struct, so the member tracks below are
    // written as bare brace lists.
    static Symbol Key() { return StyleIdleManager::GuideKey(1); }
    // Advances playback controllers only. No chore instance or agent key is processed, so markers
    // reach the instance solely through what a test does.
    static void Frame(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            PlaybackController::UpdateAll(kFrame, kFrame);
    }
    // The time is set before the text is delivered, because a start marker looks for the idle key
    // ahead of the chore's current time.
    void At(float time, const char* text) {
        mChore->SetTime(time);
        mInst.OnTransitionChanged(String(text));
    }
    // Returns a plain pointer. Tests that inspect an idle after it was replaced wrap it in a Ptr
    // to keep the controller alive.
    PlaybackController* Current() const { return mManager.GetCurrentController(Key()); }

    // Paired with the markers below: the window from 1 to 3 holds the b key at 1.5, and the window
    // from 3 to 5 holds the c key at 3.5. These are the names the tests pass to At.
    KeyframedValue<String> mIdles = Track({{0.0f, "a.anm"}, {1.5f, "b.anm"}, {3.5f, "c.anm"}});
    KeyframedValue<String> mMarks =
        Track({{0.0f, ":End Transition"}, {1.0f, ":Start Transition"}, {3.0f, ":Start Transition"},
               {5.0f, ":End Transition"}});
    StyleIdleTransitionsRes mRes;
    StyleIdleTransitionsResInst mInst;
    Ptr<PlaybackController> mChore{new PlaybackController()};
    // Declared after the instance and therefore destroyed before it. A manager that goes clears
    // the back pointer of an instance still registered with it.
    StyleIdleManager mManager;
};

// Drives two transitions in a row, a to b and b to c. The controllers are held in Ptrs so their
// stopped state can be read after the manager has dropped them.
TEST_F(StyleIdleTransitionsTest, MarkersStartAndEndTransitionsOfTheManager) {
    ASSERT_EQ(mInst.mpManager, &mManager);
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("a.anm"), -1.0f));
    const Ptr<PlaybackController> a(Current());
    Frame(6);

    // At 1 s the idle playing is a, and the next idle key is b at 1.5. The start makes b the
    // current controller and keeps a as the outgoing one.
    At(1.0f, "b.anm:Start Transition");
    ASSERT_TRUE(mInst.mTransitioning);
    const Ptr<PlaybackController> b(Current());
    ASSERT_NE(b.Get(), a.Get());
    EXPECT_EQ(mInst.GetIncomingController(), b.Get());
    EXPECT_EQ(mInst.GetOutgoingController(), a.Get());
    EXPECT_EQ(mManager.GetOutgoingCount(Key()), 1);
    // The same text again changes nothing.
    At(1.2f, "b.anm:Start Transition");
    EXPECT_EQ(Current(), b.Get());

    // A second start marker ends the running transition before the next starts: never two.
    At(3.0f, "c.anm:Start Transition");
    Frame();
    EXPECT_TRUE(a->IsStopped());
    // The idle that was coming in is now the one going out, while a is already finished and no
    // longer counted.
    EXPECT_EQ(mInst.GetOutgoingController(), b.Get());
    const Ptr<PlaybackController> c(Current());
    EXPECT_NE(c.Get(), b.Get());
    EXPECT_TRUE(mInst.mTransitioning);
    EXPECT_EQ(mManager.GetOutgoingCount(Key()), 1);

    // The end marker gives the current idle full contribution and finishes the replaced one.
    At(5.0f, "c.anm:End Transition");
    Frame();
    EXPECT_FALSE(mInst.mTransitioning);
    EXPECT_TRUE(b->IsStopped());
    EXPECT_EQ(mManager.GetOutgoingCount(Key()), 0);
    EXPECT_EQ(mInst.GetIncomingController(), nullptr);
    EXPECT_EQ(mInst.GetOutgoingController(), nullptr);
    EXPECT_FLOAT_EQ(c->GetContribution(), 1.0f);
    EXPECT_EQ(mInst.mTransitionValue, String("c.anm:End Transition"));
}

// A start on the idle that plays already opens a transition all the same: until its end no
// other change is taken under it.
TEST_F(StyleIdleTransitionsTest, AStartOnTheCurrentIdleStillRunsATransition) {
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("a.anm"), -1.0f));
    const Ptr<PlaybackController> a(Current());
    // Calls the manager directly, so no marker text and no chore time take part in choosing the
    // idle.
    mManager.StartTransition(Key(), String("a.anm"));
    EXPECT_TRUE(mInst.mTransitioning);
    EXPECT_EQ(Current(), a.Get());
    // Passing the instance ties this change to its transition, and the change is refused while
    // that transition runs.
    EXPECT_FALSE(mManager.PlayStyleIdle(1, String("b.anm"), -1.0f, &mInst));
    mManager.EndTransition(Key());
    EXPECT_FALSE(mInst.mTransitioning);
    EXPECT_EQ(Current(), a.Get());
    EXPECT_FLOAT_EQ(a->GetContribution(), 1.0f);
}

TEST_F(StyleIdleTransitionsTest, AStartWithNoIdleAheadOnlyStoresTheText) {
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("a.anm"), -1.0f));
    const Ptr<PlaybackController> a(Current());
    // The last idle key is at 3.5, so at 4 s there is nothing ahead to start. The text is still
    // stored, and the playing idle stays.
    At(4.0f, "c.anm:Start Transition");  // no idle key after 4 s
    EXPECT_FALSE(mInst.mTransitioning);
    EXPECT_EQ(Current(), a.Get());
    EXPECT_EQ(mInst.mTransitionValue, String("c.anm:Start Transition"));

    // A guide other than the two makes no idle track, so its markers start nothing.
    StyleIdleTransitionsRes other;
    other.mGuideName = "Walk Guide";
    StyleIdleTransitionsResInst stray;
    stray.mpIdleTransRes = &other;
    stray.SetChoreController(mChore);
    mManager.AddTransition(stray.GuideKey(), &stray);
    // At 1 s the fixture's own idle track would have a key ahead. Using that time shows that the
    // missing idle track, not the clock, stops the stray instance.
    mChore->SetTime(1.0f);
    stray.OnTransitionChanged(String("b.anm:Start Transition"));
    EXPECT_FALSE(stray.mTransitioning);
    EXPECT_EQ(Current(), a.Get());
}

// Manager and instance refer to each other, so whichever goes first must clear the other's link.
// The test covers replacement, an instance destroyed first and a manager destroyed first.
TEST_F(StyleIdleTransitionsTest, ManagerAndInstanceLetGoOfEachOther) {
    {
        StyleIdleTransitionsResInst newer;
        newer.mpIdleTransRes = &mRes;
        mManager.AddTransition(Key(), &newer);  // replaces the fixture's instance
        EXPECT_EQ(mInst.mpManager, nullptr);
        EXPECT_EQ(newer.mpManager, &mManager);
        EXPECT_EQ(mManager.GetTransition(Key()), &newer);
    }  // the destroyed instance unregisters itself
    EXPECT_EQ(mManager.GetTransition(Key()), nullptr);

    StyleIdleTransitionsResInst held;
    held.mpIdleTransRes = &mRes;
    {
        StyleIdleManager shortLived;
        shortLived.AddTransition(Key(), &held);
        EXPECT_EQ(held.mpManager, &shortLived);
    }
    EXPECT_EQ(held.mpManager, nullptr);
}

// A chore playing a transition resource of its own file keeps that file's object loaded: the
// instance it starts reads the resource until the chore's controller goes.
TEST_F(StyleIdleTransitionsTest, APlayingChoreKeepsItsTransitionResourceLoaded) {
    auto* res = new StyleIdleTransitionsRes();
    res->mGuideName = "Style Guide";
    // Registers the resource under the name the chore uses below, so the chore resolves to this
    // very object and its record can be watched.
    const HandleBase handle = HandleObjectCache::Get()->AddGeneratedObject(
        res, GetTypeDescription<StyleIdleTransitionsRes>(), Symbol("guide.trans"), false);
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    auto* chore = new Chore();
    chore->mName = "idle_change";
    chore->mLength = 4.0f;
    chore->AddAgent("crab");
    const int index = chore->AddResource(Symbol("guide.trans"), GetTypeDescription<StyleIdleTransitionsRes>(), 0);
    chore->GetResource(index)->mResLength = 4.0f;
    // The agent refers to the resource by index. This is what ties the transition resource to the
    // crab when the chore starts.
    chore->GetAgent(0)->AddResourceIndex(index);
    {
        Ptr<PlaybackController> controller(new PlaybackController());
        ASSERT_NE(ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll), nullptr);
        EXPECT_GT(record->GetLockCount(), 0);
        EXPECT_FALSE(HandleObjectCache::Get()->UnloadInfo(record));
        // Leaving the block also drops the test's own reference to the controller. The lock count
        // is read only after the pending work has been processed, not right after Stop.
        controller->Stop();
    }
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
    EXPECT_EQ(record->GetLockCount(), 0);
    // The chore is deleted last, because the chore instance created from it must be gone by then.
    delete chore;
}

TEST_F(StyleIdleTransitionsTest, ANewerInstanceEndsTheRunningTransitionOfTheOlder) {
    PropertySet* props = Find("crab")->GetAgentProperties();
    ASSERT_NE(props, nullptr);
    // Puts an empty transition key on the crab, which has no modules in this fixture, so that the
    // text written by the ending transition can be read back.
    props->SetKeyValue<String>(Symbol("Style Guide:Transition"), String());
    ASSERT_NE(props->GetKeyValue<String>(Symbol("Style Guide:Transition"), true), nullptr);
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("a.anm"), -1.0f));
    const Ptr<PlaybackController> a(Current());
    At(1.0f, "b.anm:Start Transition");
    ASSERT_TRUE(mInst.mTransitioning);

    StyleIdleTransitionsResInst newer;
    newer.mpIdleTransRes = &mRes;
    mManager.AddTransition(Key(), &newer);
    Frame();
    const String* written = props->GetKeyValue<String>(Symbol("Style Guide:Transition"), true);
    ASSERT_NE(written, nullptr);
    // The end text names b, the idle that was coming in when the newer instance took over. The
    // older instance is thus told of its end through the same kind of text that a marker delivers.
    EXPECT_EQ(*written, String("b.anm:End Transition"));
    EXPECT_FALSE(mInst.mTransitioning);
    EXPECT_EQ(mInst.mpManager, nullptr);
    EXPECT_TRUE(a->IsStopped());
    EXPECT_EQ(mManager.GetOutgoingCount(Key()), 0);
}

TEST_F(StyleIdleTransitionsTest, TheAgentsKeysDriveTheInstanceUntilItDetaches) {
    Agent* crab = Find("crab");
    PropertySet* props = crab->GetAgentProperties();
    ASSERT_NE(props, nullptr);
    // Binding writes the instance's starting values to the crab's keys under the guide's prefix
    // and makes the instance follow later changes of them.
    mInst.BindAgentKeys(crab);
    EXPECT_EQ(*props->GetKeyValue<String>(Symbol("Style Guide:Owning Agent"), true), String("crab"));
    EXPECT_EQ(*props->GetKeyValue<String>(Symbol("Style Guide:Style Guide Type"), true), String("Style Guide"));
    EXPECT_FLOAT_EQ(*props->GetKeyValue<float>(Symbol("Style Guide:Outgoing Contribution"), true), 1.0f);
    EXPECT_FLOAT_EQ(mInst.mfOutgoingContribution, 1.0f);
    ASSERT_TRUE(mManager.PlayStyleIdle(1, String("a.anm"), -1.0f));

    // The chore's time must be in place before the flush, since the callback of the transition key
    // picks the idle from it.
    mChore->SetTime(1.0f);
    props->SetKeyValue<String>(Symbol("Style Guide:Transition"), String("b.anm:Start Transition"));
    props->SetKeyValue<float>(Symbol("Style Guide:Incoming Contribution"), 0.25f);
    // Key changes wait until this call. Without it neither the marker nor the contribution would
    // have reached the instance when it is checked.
    PropertySet::FlushPendingCallbacks();
    EXPECT_TRUE(mInst.mTransitioning);
    EXPECT_FLOAT_EQ(mInst.mfIncomingContribution, 0.25f);

    mInst.Detach();
    EXPECT_EQ(mManager.GetTransition(Key()), nullptr);
    // The key changes to 0.75, but the instance must keep 0.25, which shows that its callbacks
    // went with Detach.
    props->SetKeyValue<float>(Symbol("Style Guide:Incoming Contribution"), 0.75f);
    PropertySet::FlushPendingCallbacks();
    EXPECT_FLOAT_EQ(mInst.mfIncomingContribution, 0.25f);
}

// Uses no scene fixture, so it starts and shuts down the engine itself. The inner block ends
// first, so the folder, location and property set are gone before the shutdown.
TEST(StyleIdleTransitionsModule, TheModuleFileHoldsTheFiveKeys) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    {
        TempFolder folder("idle-transitions-module");
        Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation_Directory::Create(
            Symbol("<IdleTransitions>/"), String((folder.GetPath() + "/").c_str()), false);
        ASSERT_TRUE(location);
        StyleIdleTransitionsResInst::CreateModuleProperties(location);
        PropertySet module;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*location, Symbol("module_style_idle_transitions.prop"), &module));
        EXPECT_EQ(module.GetNumKeys(false), 5);
        EXPECT_FLOAT_EQ(*module.GetKeyValue<float>(Symbol("Incoming Contribution"), false), 0.0f);
        EXPECT_FLOAT_EQ(*module.GetKeyValue<float>(Symbol("Outgoing Contribution"), false), 1.0f);
        // In the module file this key and the owning agent are empty Symbols, whereas
        // BindAgentKeys writes their prefixed counterparts as Strings.
        EXPECT_EQ(*module.GetKeyValue<Symbol>(Symbol("Style Guide Type"), false), Symbol());
        EXPECT_EQ(*module.GetKeyValue<Symbol>(Symbol("Owning Agent"), false), Symbol());
        EXPECT_TRUE(module.GetKeyValue<String>(Symbol("Transition"), false)->empty());
    }
    GameEngine::Shutdown();
}

}  // namespace style_idle_transitions_test
