// Animations played on an agent from scripts (their controllers' priority, flags and wait),
// the animation queries, the agent's controllers, the idle slot defaults in the preferences
// and the look-at position of an agent's skeleton.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "animation/Animation.h"
#include "animation/Skeleton.h"
#include "animation/idles/IdleSlotDefaults.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "engine/GameEngine.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script/runtime/PlaybackController.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace script_animation_play_test {

// A chunk of Lua and the answer it must give, written as text whatever its type in Lua: a number
// as "2", a boolean as "false", no value as "nil".
struct AnimationChunkCase {
    const char* mpChunk;
    const char* mpExpected;
};

// The chunks run in the order of the list and share the script state, so a global that one of them
// sets stays for later chunks of the same test; the idle slot test takes its "far" and "near" from
// here. EXPECT_EQ does not stop the loop, so one wrong answer still lets the rest run, each
// failure showing its chunk.
void ExpectAnimationChunks(const std::vector<AnimationChunkCase>& cases) {
    for (const AnimationChunkCase& c : cases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
}

// The scene "shore" with the agent "crab", and the cached animation "walk.anm" (named walk,
// 2 s long, no values).
class ScriptAnimationPlay : public SceneTestGame {
protected:
    // Puts the animation into the cache before any script names it, opens the scene, and only then
    // swaps the preferences, keeping the former handle for TearDown.
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        auto* animation = new Animation();
        animation->mName = Symbol("walk");
        animation->mLength = 2.0f;
        HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("walk.anm")), animation,
                                                                      GetTypeDescription<Animation>());
        // The handle "cached" is a local and gone when SetUp returns. Without this flag nothing in
        // the fixture would keep the animation in the cache until a test plays it.
        cached.GetHandleObjectInfo()->SetNonPurgable(true);
        Scene shore;
        shore.mName = "shore";
        AddRecord(shore, "crab", {});
        WriteScene(shore, "shore.scene");
        // This is only a request; the frames after it give the scene the time to open before the
        // agent is looked up.
        Scene::RequestOpen(ResourceAddress(String("shore.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use
        // Find("crab") without checking it again.
        ASSERT_NE(Find("crab"), nullptr);
        // Preferences of their own, with the parent "game_prefs.prop".
        mFormerPreferences = *GameEngine::GetPreferences();
        CachedSet("prefs.prop");
        CachedSet("game_prefs.prop");
        *GameEngine::GetPreferences() = SetHandle("prefs.prop");
        // Through this link a key stored only in "game_prefs.prop" is found from the preferences,
        // which the idle slot test relies on.
        GameEngine::GetPreferenceSet()->AddParent(SetHandle("game_prefs.prop"), false, true, false, false);
    }
    // Undoes SetUp from the inside out: first the controllers, then the preferences, the scene
    // last.
    void TearDown() override {
        PlaybackController::StopAll();
        // Done before the scene goes, because the controllers have the scene as their root owner.
        PlaybackController::ProcessPendingAll();
        *GameEngine::GetPreferences() = mFormerPreferences;
        // Lets go of the handle now; the fixture's own destructor would release it only after the
        // base class has torn down the game.
        mFormerPreferences = Handle<PropertySet>();
        SceneTestGame::TearDown();
    }
    // What the preferences pointed to before the test, put back by TearDown so that other tests do
    // not see the sets made here.
    Handle<PropertySet> mFormerPreferences;
    // Looks up by the animation's name, so with several plays of "walk" alive it gives the latest.
    // Call it right after the play that is to be checked.
    static PlaybackController* Newest() { return PlaybackController::FindNewest(Symbol("walk")); }
    // One step of time: first the controllers, then the script threads. In this order a thread
    // that waits for a controller goes on in the same pass that ends it; the other way round it
    // would go on one pass later, and the wait test counts passes.
    static void Pass(float seconds) {
        PlaybackController::UpdateAll(seconds, seconds);
        ScriptManager::UpdateThreads(ScriptManager::GetState());
    }
    // The first update starts the controllers, the next ones run them past the 2 s, the last
    // one ends them.
    static void RunOut() {
        // After the second step at most 1.01 s have been played, after the third about 2.5 s,
        // which is past the length of 2 s. The short fourth step is still needed, since reaching
        // the end and ending the controller take separate updates.
        for (float seconds : {0.01f, 1.0f, 1.5f, 0.01f})
            Pass(seconds);
    }
};

TEST_F(ScriptAnimationPlay, QueriesAnswerForPresentAndMissingAnimations) {
    // The name is a Symbol value, not text.
    lua_State* L = ScriptManager::GetState();
    // The value is left in a global because RunChunk hands back text, which could not tell a
    // Symbol from a string.
    RunChunk("name = AnimationGetName('walk')");
    lua_getglobal(L, "name");
    EXPECT_TRUE(ScriptManager::IsSymbol(L, -1));
    EXPECT_EQ(ScriptManager::ToSymbol(L, -1), Symbol("walk"));
    // Takes the global's value off again, so the shared stack is as it was before the chunks below
    // run.
    lua_pop(L, 1);
    // Something missing gives nil for a name or a play, 0 for a length and false for a clear.
    // AnimationCreate gives back both of its arguments and then false, hence three values. An
    // agent without controllers and an unknown agent both have the priority -2147483648, the
    // lowest 32-bit integer, so that any real priority, even a negative one, ranks above it or
    // level with it.
    ExpectAnimationChunks({
        {"return AnimationGetName('missing')", "nil"},
        {"return AnimationGetLength('walk.anm')", "2"},
        {"return AnimationGetLength('missing')", "0"},
        {"return AnimationGetLength()", "0"},
        {"return select('#', AnimationCreate('a', 'b'))", "3"},
        {"local a, b, c = AnimationCreate('a', 'b') return a .. b .. tostring(c)", "abfalse"},
        {"return AnimationClear('missing')", "false"},
        {"return AnimationClear(7)", "false"},
        {"return PlayAnimation('nobody', 'walk')", "nil"},
        {"return PlayAnimation('crab', 'missing')", "nil"},
        {"return PlayAnimationLooping('crab')", "nil"},
        {"return AgentGetPriorityOfHighestPriorityContoller('crab')", "-2147483648"},
        {"return AgentGetPriorityOfHighestPriorityContoller('nobody')", "-2147483648"},
        {"return #AgentGetControllers('nobody')", "0"},
    });
}

// No time passes between the plays, so the seven controllers pile up on the crab and can be
// counted together afterwards.
TEST_F(ScriptAnimationPlay, PlaysTakeTheirPriorityAndFlagsAndShowAmongTheAgentsControllers) {
    struct Case {
        const char* mpCall;
        int32_t mPriority;
        bool mbLooping;
        bool mbMirrored;
    };
    // The fraction of a priority is cut towards zero: 2.7 gives 2 and -2.7 gives -2, not -3. The
    // third argument means something else in each function: the priority for PlayAnimation,
    // mirroring for PlayAnimationLooping and looping for PlayAnimationMirrored. The last two
    // therefore have the priority 0 in every row.
    const Case cases[] = {
        {"PlayAnimation('crab', 'walk', 2.7)", 2, false, false},
        {"PlayAnimation('crab', 'walk', -2.7, true, true)", -2, true, true},
        {"PlayAnimation('crab', 'walk')", 0, false, false},
        {"PlayAnimationLooping('crab', 'walk', true)", 0, true, true},
        {"PlayAnimationLooping('crab', 'walk')", 0, true, false},
        {"PlayAnimationMirrored('crab', 'walk', true)", 0, true, true},
        {"PlayAnimationMirrored('crab', 'walk')", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpCall);
        // The comparison with nil is made in Lua, so the chunk answers plain "true" instead of a
        // controller.
        EXPECT_EQ(RunChunk((std::string("return ") + c.mpCall + " ~= nil").c_str()), "true");
        PlaybackController* controller = Newest();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->GetPriority(), c.mPriority);
        EXPECT_EQ(controller->mFlags.Test(ePlaybackLooping), c.mbLooping);
        EXPECT_EQ(controller->mFlags.Test(ePlaybackMirrored), c.mbMirrored);
        EXPECT_FLOAT_EQ(controller->GetLength(), 2.0f);
        // Already true before the first update, as no Pass has run yet.
        EXPECT_TRUE(controller->IsPlaying());
        EXPECT_EQ(controller->GetRootOwnerObject(), Find("crab")->GetScene());  // runs on the scene's time
    }
    // One controller for each row, and the highest priority is the 2 of the first row.
    ExpectAnimationChunks({
        {"return #AgentGetControllers('crab')", "7"},
        {"return AgentGetPriorityOfHighestPriorityContoller('crab')", "2"},
    });
    // Past the length only the looping ones play on.
    RunOut();
    // The rows with mbLooping set are the second, fourth, fifth and sixth, which leaves 4. The
    // play with priority 2 did not loop and is gone, so the highest is now 0, above the -2 that
    // still loops.
    ExpectAnimationChunks({
        {"return #AgentGetControllers('crab')", "4"},
        {"return AgentGetPriorityOfHighestPriorityContoller('crab')", "0"},
        {"return AnimationClear('walk')", "true"},
    });
}

// PlayAnimationAndWait reads the priority only with exactly three arguments, holds the thread
// until the controller ends, resumes it with no values, and never resumes a killed thread.
TEST_F(ScriptAnimationPlay, AWaitEndsWithTheControllerAndNotForAKilledThread) {
    // ThreadStart runs the function at once up to its first wait, so "missing" can be read without
    // a Pass. The count of 1 stands for a single nil; a wait that ran its course gives a count of
    // 0.
    RunChunk("ThreadStart(function() missing = select('#', PlayAnimationAndWait('crab', 'missing')) end)");
    EXPECT_EQ(RunChunk("return missing"), "1");  // nil at once
    struct Case {
        const char* mpArguments;
        int32_t mPriority;
    };
    // With three arguments the 5 is the priority. A fourth argument makes the call ignore it, and
    // the priority is 0.
    for (const Case& c : {Case{"'crab', 'walk', 5", 5}, Case{"'crab', 'walk', 5, 9", 0}}) {
        SCOPED_TRACE(c.mpArguments);
        // "done" is cleared first, so that the result of the round before cannot pass for this
        // one. While it is nil the thread still waits; afterwards it holds the number of values
        // the wait returned.
        RunChunk((std::string("done = nil ThreadStart(function() done = select('#', PlayAnimationAndWait(") +
                  c.mpArguments + ")) end)")
                     .c_str());
        PlaybackController* controller = Newest();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->GetPriority(), c.mPriority);
        Pass(0.01f);
        Pass(1.0f);
        EXPECT_EQ(RunChunk("return done"), "nil");
        // Takes the animation to about 2.5 s, past its end at 2 s, yet the controller has not
        // ended and the thread must still be held.
        Pass(1.5f);
        EXPECT_EQ(RunChunk("return done"), "nil");
        Pass(0.01f);
        EXPECT_EQ(RunChunk("return done"), "0");
    }
    // The thread is killed before any time passes, so its controller is still at the start. RunOut
    // then ends the controller, which must neither set "done" nor stay behind on the agent.
    RunChunk("done = nil t = ThreadStart(function() PlayAnimationAndWait('crab', 'walk') done = true end)");
    RunChunk("ThreadKill(t)");
    RunOut();
    EXPECT_EQ(RunChunk("return done"), "nil");
    EXPECT_EQ(RunChunk("return #AgentGetControllers('crab')"), "0");
    // Outside a thread the animation plays and nothing waits: the script goes on.
    ConsoleCapture console;
    // The answer "on" shows that the chunk went past the call instead of being stopped or
    // suspended by it.
    EXPECT_EQ(RunChunk("PlayAnimationAndWait('crab', 'walk') return 'on'"), "on");
    EXPECT_TRUE(console.Contains("PlayAnimationAndWait outside a script thread does not wait"));
    // The play itself did start: no Pass has run since, so its controller is still there.
    EXPECT_EQ(RunChunk("return #AgentGetControllers('crab')"), "1");
}

// The slot "Idle Defaults: Far Slot" only in a parent of the preferences, "Idle Defaults: Near
// Slot" in the preferences themselves.
TEST_F(ScriptAnimationPlay, IdleSlotDefaultsAreFoundThroughTheParentsAndChangedInPlace) {
    PropertySet& parent = *SetHandle("game_prefs.prop").GetObject();
    IdleSlotDefaults far;
    far.mBasePriority = 7;
    parent.SetKeyValue(Symbol("Idle Defaults: Far Slot"), far);
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    ASSERT_NE(prefs, nullptr);
    // Stored with default values. What the script leaves alone below must still show them, such as
    // the transition time of 0.25.
    prefs->SetKeyValue(Symbol("Idle Defaults: Near Slot"), IdleSlotDefaults());
    // The key exists but holds a number, so asking for it as a slot must give nil, the same as for
    // a key that is not there.
    prefs->SetKeyValue(Symbol("Idle Defaults: Wrong Slot"), 3);
    // The first two chunks also leave the slots in the globals "far" and "near" for the edits
    // below. The lower-case name finds the key as well, since keys are compared without regard to
    // case.
    ExpectAnimationChunks({
        {"far = IdleGetSlotDefaults('Idle Defaults: Far Slot') return far ~= nil", "true"},
        {"near = IdleGetSlotDefaults('idle defaults: near slot') return near ~= nil", "true"},
        {"return IdleGetSlotDefaults('Idle Defaults: Wrong Slot')", "nil"},
        {"return IdleGetSlotDefaults('Idle Defaults: No Slot')", "nil"},
    });
    // Both the words for the direction and those for the style are read in any case. An unknown
    // style ("sudden"), an unknown direction ("sideways"), and a number or nil in place of a slot
    // each leave everything as it was, and the chunk goes on with the next call.
    RunChunk("IdleSetSlotDefaultsBasePriority(far, 12) "
             "IdleSetSlotDefaultsFriendlyName(far, 'Far') "
             "IdleSetSlotDefaultsTransitionStyle(near, 'OUT', 'LINEAR') "
             "IdleSetSlotDefaultsTransitionStyle(near, 'in', 'sudden') "
             "IdleSetSlotDefaultsTransitionStyle(near, 'transition', 'Immediate') "
             "IdleSetSlotDefaultsTransitionTime(near, 'In', 1.5) "
             "IdleSetSlotDefaultsTransitionTime(near, 'sideways', 9) "
             "IdleSetSlotDefaultsBasePriority(3, 1) IdleSetSlotDefaultsTransitionTime(nil, 'in', 2)");
    EXPECT_EQ(RunChunk("return MetaDescribedObjectGetMember(far, 'mBasePriority')"), "12");
    // Read from the parent itself: the script's value stands for the one stored there, so the
    // edits reach the set that holds the key.
    const IdleSlotDefaults* stored = parent.GetKeyValue<IdleSlotDefaults>(Symbol("Idle Defaults: Far Slot"), false);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->mBasePriority, 12);
    EXPECT_EQ(stored->mSlotFriendlyName, Symbol("Far"));
    const IdleSlotDefaults* near = prefs->GetKeyValue<IdleSlotDefaults>(Symbol("Idle Defaults: Near Slot"), false);
    ASSERT_NE(near, nullptr);
    // Each direction has a style of its own: "LINEAR" is stored as 3 for out and "Immediate" as 2
    // for the plain transition, while in keeps its default of 4.
    EXPECT_EQ(near->mTransitionOutDefault.mTransitionStyle, 3);
    EXPECT_EQ(near->mTransitionInDefault.mTransitionStyle, 4);  // "sudden" is no style
    EXPECT_EQ(near->mTransitionDefault.mTransitionStyle, 2);
    EXPECT_FLOAT_EQ(near->mTransitionInDefault.mTransitionTime, 1.5f);
    // Still the default, like the one below: the 9 given for "sideways" went nowhere.
    EXPECT_FLOAT_EQ(near->mTransitionDefault.mTransitionTime, 0.25f);
    EXPECT_FLOAT_EQ(near->mTransitionOutDefault.mTransitionTime, 0.25f);
}

// The look-at node: none without the key (even when the skeleton has a "LookHere" joint); with
// a key that holds no text the additional node "LookHere" is made once and found again.
TEST_F(ScriptAnimationPlay, TheLookAtPositionIsTheNamedAdditionalNodes) {
    Agent* crab = Find("crab");
    EXPECT_EQ(RunChunk("return AgentGetLookAtPosition('crab')"), "nil");  // no skeleton
    Skeleton skeleton;
    // A joint with the very name that the look-at node will have, to show that the joint alone
    // does not answer the query.
    skeleton.mEntries.AddElement()->mJointName = Symbol("LookHere");
    SkeletonInstance* instance = SkeletonInstance::Create(crab, crab->GetNode(), skeleton);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(RunChunk("return AgentGetLookAtPosition('crab')"), "nil");  // no key
    // Asking without the key has not made a node either.
    EXPECT_EQ(instance->GetAdditionalNodeCount(), 0);
    crab->GetAgentProperties()->SetKeyValue(Symbol("Look-at Target Node Name"), 4);
    EXPECT_EQ(RunChunk("local p = AgentGetLookAtPosition('crab') return p.x .. ' ' .. p.y .. ' ' .. p.z"), "0 0 0");
    // Asks a second time, so that the count of 1 below proves the node was found again and not
    // added twice.
    RunChunk("AgentGetLookAtPosition('crab')");
    ASSERT_EQ(instance->GetAdditionalNodeCount(), 1);
    EXPECT_EQ(instance->GetAdditionalNode(0)->mData.mNode.GetName(), Symbol("LookHere"));
    EXPECT_EQ(RunChunk("return AgentGetLookAtPosition('nobody')"), "nil");

    // Re-seated from another skeleton: the joints of the same name take its rest data; a
    // skeleton that does not load changes nothing.
    auto* tall = new Skeleton();
    tall->mEntries.AddElement()->mJointName = Symbol("LookHere");
    // A value to recognise the rest data by: once the joint of the instance shows 0x5, it was
    // taken from this skeleton.
    tall->mEntries[0].mFlags.mFlags = 0x5;
    HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("tall.skl")), tall,
                                                                  GetTypeDescription<Skeleton>());
    cached.GetHandleObjectInfo()->SetNonPurgable(true);
    // The flags before the change. They must differ from 0x5, or the last comparison would hold
    // even if nothing had been copied.
    const int32_t flags = instance->FindNode(Symbol("LookHere"))->mFlags;
    ASSERT_NE(flags, 0x5);
    // Neither the skeleton that does not load nor the unknown agent may touch the crab's joints.
    RunChunk("AgentResetSkeletonHomogenousInfo('crab', 'missing.skl') AgentResetSkeletonHomogenousInfo('nobody', 'tall')");
    EXPECT_EQ(instance->FindNode(Symbol("LookHere"))->mFlags, flags);
    RunChunk("AgentResetSkeletonHomogenousInfo('crab', 'tall.skl')");
    EXPECT_EQ(instance->FindNode(Symbol("LookHere"))->mFlags, 0x5);
    // Takes the instance off the crab's node here, because "skeleton", from which it was created,
    // is a local that is gone before TearDown runs.
    crab->GetNode()->RemoveObjData<SkeletonInstance>(Symbol());
}

}  // namespace script_animation_play_test
