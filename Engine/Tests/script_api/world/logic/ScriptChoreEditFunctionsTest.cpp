// The chore queries and edits from scripts: agents, length and flags, attachment settings and
// keys, property and blocking keys, removed values, the random sound track, the base chore.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreResource.h"
#include "animation/values/KeyframedValue.h"
#include "core/math/transforms/Transform.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicText.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/types/SoundData.h"
#include "scene/SceneTestGame.h"
#include "scene/world/LocationInfo.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"
#include "support/engine/ConsoleCapture.h"

namespace script_chore_edit_functions_test {

// A chunk of Lua and its answer as text. Where a function returns a table, the chunk joins the
// entries itself, as only text can be compared here.
struct ChoreEditCase {
    const char* mpChunk;
    const char* mpExpected;
};

// The chunks run in order on the same loaded chore, so an edit in one row is seen by the next:
// after ChoreRemoveAgent the following row lists only "A".
void ExpectChoreChunks(const std::vector<ChoreEditCase>& cases) {
    for (const ChoreEditCase& c : cases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpExpected) << c.mpChunk;
}

// The scene "stage" with the agents A and B, and the cached chore "dance.chore" (length 5) of
// the chore agents A and B: A's own resource "A" keys "Glow" (1 at 0.5 s, knot; 0.25 at 1.5 s,
// stepped); "step" is enabled with a block ending at 3.5 s, "rest" disabled with one ending at
// 9 s; B has the three sound tracks "s1" to "s3".
class ScriptChoreEdits : public SceneTestGame {
protected:
    // Opens the scene first, then builds the chore in memory and hands it to the cache under
    // "dance.chore", where the scripts find it by name, with or without the extension.
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        Meta_RegisterIntrinsicToString();  // key values as text
        Scene stage;
        stage.mName = "stage";
        AddRecord(stage, "A", {});
        AddRecord(stage, "B", {});
        WriteScene(stage, "stage.scene");
        Scene::RequestOpen(ResourceAddress(String("stage.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        ASSERT_NE(Find("B"), nullptr);

        // Built through a plain pointer and given to the cache further down. The tests keep using
        // the pointer to look at the object that the scripts edit.
        mpChore = new Chore();
        mpChore->mName = "dance.chore";
        mpChore->mLength = 5.0f;
        mpChore->AddAgent("A");
        mpChore->AddAgent("B");
        // The flag marks this as the agent's own resource, the one GetAgentResource gives back. B
        // gets none, which the tests use for the cases that must find nothing.
        const int own = mpChore->AddResource(Symbol("A"), nullptr, eAddResource_AgentResource);
        auto* glow = new KeyframedValue<float>();
        glow->mName = Symbol("Glow");
        glow->AddSample(0.5f, 1.0f, eTangentKnot);
        glow->AddSample(1.5f, 0.25f, eTangentStepped);
        mpChore->GetResource(own)->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(glow));
        // Adding a resource to the chore does not tie it to an agent; the agent lists the indices
        // of its resources separately.
        mpChore->GetAgent(0)->AddResourceIndex(own);
        // These two belong to no agent. They matter for the length only: 3.5 s counts as the
        // latest block, while the 9 s of the disabled one must be passed over.
        AddBlockResource("step", 3.5f, true);
        AddBlockResource("rest", 9.0f, false);
        for (const char* sound : {"s1.wav", "s2.wav", "s3.wav"}) {
            const int index = mpChore->AddResource(Symbol(sound), GetTypeDescription<SoundData>(), 0);
            // The handle only names the sound; no sound data is put into the cache for it.
            mpChore->GetResource(index)->SetHandle(
                HandleObjectCache::Get()->GetHandle(ResourceAddress(Symbol(sound)), GetTypeDescription<SoundData>()));
            mpChore->GetAgent(1)->AddResourceIndex(index);
        }
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("dance.chore")), mpChore,
                                                                      GetTypeDescription<Chore>());
        // Keeps the chore in the cache after the local handle is gone; mpChore would otherwise be
        // left pointing at an object that nothing here holds.
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        // The chore needs its way back to its cache entry; it is set here only if caching has not
        // done so.
        if (mpChore->GetHandleObjectInfo() == nullptr)
            mpChore->SetHandleObjectInfo(handle.GetHandleObjectInfo());
    }
    // Adds a resource to the chore with a single block, of which only the end is set. It needs
    // mpChore to be there already.
    void AddBlockResource(const char* name, float end, bool enabled) {
        Ptr<ChoreResource> resource = mpChore->GetResource(mpChore->AddResource(Symbol(name), nullptr, 0));
        ChoreResource::Block block;
        block.mEndTime = end;
        resource->mBlocks.AddElement(block);
        resource->SetEnabled(enabled);
    }
    // The index follows the order of AddAgent in SetUp: 0 is A and 1 is B.
    ChoreAgent& Agent(int index) { return *mpChore->GetAgent(index); }
    // Gives nullptr as long as A has no location track, since a dynamic_cast of a null pointer is
    // null again. The tests use this to tell whether a script call has made the track.
    KeyframedValue<LocationInfo>* LocationTrack() {
        Ptr<ChoreResource> own = Agent(0).GetAgentResource();
        return dynamic_cast<KeyframedValue<LocationInfo>*>(
            own->GetControlAnimation().FindAnimatedValue(Symbol("Scene: Location Info"), nullptr, 0, 0));
    }

    // Not owned by the fixture, so it is not deleted here; the cache keeps the object.
    Chore* mpChore = nullptr;
};

TEST_F(ScriptChoreEdits, QueriesAnswerForTheChoreAndForWhatIsMissing) {
    // ChoreGetAgents counts its table from 0, ChoreGetAgentNames from 1, which the nil entries pin
    // down. The property keys come as three entries each: time, tangent mode and value. The knot
    // at 0.5 s thus reads "0.5 2 1.000000" and the stepped key at 1.5 s "1.5 1 0.250000".
    ExpectChoreChunks({
        {"local t = ChoreGetAgents('dance') return t[0] .. t[1] .. tostring(t[2])", "ABnil"},
        {"local t = ChoreGetAgentNames('dance.chore') return #t .. t[1] .. t[2] .. tostring(t[0])", "2ABnil"},
        {"return ChoreGetAgents('missing')", "nil"},
        {"return ChoreGetAgentNames()", "nil"},
        {"return ChoreGetLength('dance')", "5"},
        {"return ChoreGetLength('missing')", "0"},
        {"return ChoreSetLength('missing', 2)", "false"},
        {"return ChoreGetBackgroundLoop('dance')", "true"},
        {"return ChoreGetBackgroundFade('dance')", "false"},
        {"return ChoreGetEndPause('dance')", "false"},
        {"return ChoreGetResetNavCamsOnExit('dance')", "false"},
        {"return ChoreGetBackgroundLoop('missing')", "false"},
        {"return ChoreGetAgentAttachment('dance', 'A')", "nil"},
        {"return ChoreGetAgentAttachment('dance', 'C')", "nil"},
        {"return table.concat(ChoreGetPropertyKeysAsStrings('dance', 'A', 'Glow'), ' ')", "0.5 2 1.000000 1.5 1 0.250000"},
        {"return ChoreGetPropertyKeysAsStrings('dance', 'A', 'Shine')", "nil"},
        {"return ChoreGetPropertyKeysAsStrings('dance', 'B', 'Glow')", "nil"},  // no own resource
        {"return ChoreGetPropertyKeysAsStrings('missing', 'A', 'Glow')", "nil"},
        {"return ChoreGetBaseChore('missing')", "nil"},
        {"return ChoreGetCut('dance', 'cut')", "nil"},
        {"return ChoreRemoveAgent('dance', 'C')", "false"},
    });
    // The base chore and the master cut of an unlinked chore are the chore itself.
    lua_State* L = ScriptManager::GetState();
    // The result goes through a global so that the handle behind it can be compared with mpChore:
    // it must be the same object, not merely a chore of the same name.
    for (const char* call : {"found = ChoreGetBaseChore('dance')", "found = ChoreGetMasterCut('dance')"}) {
        RunChunk(call);
        lua_getglobal(L, "found");
        EXPECT_EQ(ScriptWorldArguments::ToResourceHandle<Chore>(L, -1).GetObject(), mpChore) << call;
        lua_pop(L, 1);
    }
    // Set up only now, so the message must come from the call below. A name that is not found
    // gives nil as well, but a number in place of a name is also reported.
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return ChoreGetCut('dance', 5)"), "nil");
    EXPECT_TRUE(console.Contains("neither text nor a Symbol"));
}

TEST_F(ScriptChoreEdits, LengthAttachmentsAndAgentsChangeTheLoadedChore) {
    struct LengthCase {
        float mBefore;
        const char* mpCall;
        float mAfter;
    };
    // The latest enabled block ends at 3.5 s. A positive length is taken as it is, even below
    // that; 0 and -1 both set 3.5. With -2 the larger of the present length and 3.5 is kept: 5
    // stays 5, and 3 becomes 3.5.
    const LengthCase lengths[] = {
        {5.0f, "ChoreSetLength('dance', 2)", 2.0f},
        {5.0f, "ChoreSetLength('dance', 0)", 3.5f},   // the latest enabled block
        {5.0f, "ChoreSetLength('dance', -2)", 5.0f},  // never shorter
        {3.0f, "ChoreSetLength('dance', -2)", 3.5f},
        {5.0f, "ChoreSetLength('dance', -1)", 3.5f},
    };
    for (const LengthCase& c : lengths) {
        // Each row starts from its own length, so that no row depends on what the one before has
        // left.
        mpChore->mLength = c.mBefore;
        EXPECT_EQ(RunChunk((std::string("return ") + c.mpCall).c_str()), "true") << c.mpCall;
        EXPECT_FLOAT_EQ(mpChore->mLength, c.mAfter) << c.mpCall;
    }

    // A reference into the chore, so every check below sees what the script has just written.
    const ChoreAgent::Attachment& attachment = Agent(0).mAttachment;
    EXPECT_EQ(RunChunk("ChoreSetAttachmentAgent('dance', 'A', 'crab', 'claw') "
                       "return table.concat(ChoreGetAgentAttachment('dance', 'A'), ',')"),
              "crab,claw");
    EXPECT_TRUE(attachment.mbDoAttach);
    // An empty agent name ends the attachment and the query answers nil, but the node name is
    // stored all the same.
    EXPECT_EQ(RunChunk("ChoreSetAttachmentAgent('dance', 'A', '', 'claw') return ChoreGetAgentAttachment('dance', 'A')"),
              "nil");
    EXPECT_FALSE(attachment.mbDoAttach);
    EXPECT_EQ(attachment.mAttachToNode, String("claw"));

    // The rotation is given in degrees. 90 about y has a half angle of 45, whose sine and cosine
    // are both 0.7071, hence the same number in y and w and 0 in the others.
    RunChunk("ChoreSetAttachmentPosition('dance', 'A', 1, 2, 3) ChoreSetAttachmentRotation('dance', 'A', 0, 90, 0) "
             "ChoreSetAttachmentPreserveWorldPos('dance', 'A', false) ChoreSetAttachmentLeaveAttached('dance', 'A', 1)");
    EXPECT_EQ(attachment.mAttachPos, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(attachment.mAttachQuat.y, 0.70710678f, 1e-5f);
    EXPECT_NEAR(attachment.mAttachQuat.w, 0.70710678f, 1e-5f);
    EXPECT_NEAR(attachment.mAttachQuat.x, 0.0f, 1e-6f);
    EXPECT_NEAR(attachment.mAttachQuat.z, 0.0f, 1e-6f);
    EXPECT_FALSE(attachment.mbAttachPreserveWorldPos);
    EXPECT_TRUE(attachment.mbLeaveAttachedWhenComplete);
    // The quaternion is normalised when it is stored: 0, 0, 3, 4 has the length 5, which gives 0.6
    // and 0.8. The position for "C", which is no agent of the chore, must leave A's at 1, 2, 3.
    RunChunk("ChoreSetAttachmentQuaternion('dance', 'A', 0, 0, 3, 4) ChoreSetAttachmentPosition('dance', 'C', 9, 9, 9)");
    EXPECT_FLOAT_EQ(attachment.mAttachQuat.z, 0.6f);
    EXPECT_FLOAT_EQ(attachment.mAttachQuat.w, 0.8f);
    EXPECT_EQ(attachment.mAttachPos, Vector3(1.0f, 2.0f, 3.0f));

    ExpectChoreChunks({
        {"return ChoreRemoveAgent('dance', 'B')", "true"},
        {"return table.concat(ChoreGetAgentNames('dance'), ',')", "A"},
    });
    EXPECT_EQ(mpChore->mNumAgents, 1);
}

// Keys of A's location track: made on the first key, with the behaviour bit the flag picks;
// every key lands in time order; tangent numbers 0 to 3 are the modes 1 to 4, others are
// reported and stored as knots; a given place is stored as it is.
TEST_F(ScriptChoreEdits, AttachmentKeysGoIntoTheLocationTrackInTimeOrder) {
    // Three calls that have nowhere to put a key: a missing chore, an unknown agent and an agent
    // without a resource of its own.
    RunChunk("ChoreAddAttachmentKey('missing', 'A', 1, '', '') ChoreAddAttachmentKey('dance', 'C', 1, '', '') "
             "ChoreAddAttachmentKey('dance', 'B', 1, '', '')");  // B has no own resource
    EXPECT_EQ(LocationTrack(), nullptr);
    // Adds the later key first, so that the order of the samples below cannot simply be the order
    // of the calls. The 3 is the tangent number for flat.
    RunChunk("ChoreAddAttachmentKey('dance', 'A', 2, '', '', 3)");
    KeyframedValue<LocationInfo>* track = LocationTrack();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetType(), 5);
    // Masked to the three bits of interest. The comparison also demands that eBehaviour2 is clear,
    // so exactly one behaviour is set.
    EXPECT_EQ(track->mFlags & (eBoundByChoreScript | eBehaviour1 | eBehaviour2), eBoundByChoreScript | eBehaviour1);
    {
        ConsoleCapture console;
        // Two keys at the same time of 1 s. The first has a tangent number outside 0 to 3 and an
        // agent to attach to; the second has the number 0, which is stepped, and a place of its
        // own.
        RunChunk("ChoreAddAttachmentKey('dance', 'A', 1, 'B', 'hand', 5, true) "
                 "ChoreAddAttachmentKey('dance', 'A', 1, '', '', 0, false, Vector(1, 2, 3), Quaternion(0, 0, 0, 1))");
        EXPECT_TRUE(console.Contains("tangent mode 5"));
        // The tangent is reported even though the chore does not exist, and a number beyond the
        // range of int is treated like any other wrong one. Together with the 5 above that makes
        // two messages.
        RunChunk("ChoreAddAttachmentKey('missing', 'A', 1, '', '', 1e12)");  // far outside int
        EXPECT_EQ(console.CountContaining("is none of 0 to 3"), 2);
    }
    ASSERT_EQ(track->mSamples.GetSize(), 3);
    struct Key {
        float mTime;
        int mTangent;
        const char* mpAttachedTo;
    };
    // Sorted by time, with equal times in the order they were added: the key for "B" comes before
    // the one with the place, and the key at 2 s, made first, is last. The 5 has become a knot.
    const Key keys[] = {{1.0f, eTangentKnot, "B"}, {1.0f, eTangentStepped, ""}, {2.0f, eTangentFlat, ""}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(track->mSamples[i].mTime, keys[i].mTime) << i;
        EXPECT_EQ(track->mSamples[i].mTangentMode, keys[i].mTangent) << i;
        EXPECT_EQ(track->mSamples[i].mValue.mAttachmentAgent, String(keys[i].mpAttachedTo)) << i;
    }
    EXPECT_EQ(track->mSamples[0].mValue.mAttachmentNode, Symbol("hand"));
    EXPECT_EQ(track->mSamples[1].mValue.mInitialLocalTransform.mTrans, Vector3(1.0f, 2.0f, 3.0f));
    // The key for "B" passed true for the flag, but the track already existed. The flag counts
    // only when the track is made.
    EXPECT_EQ(track->mFlags & (eBehaviour1 | eBehaviour2), eBehaviour1);  // made once, kept
}

// The blocking keys: the first call makes "A blocking" and answers nil; blocking tracks give one
// table each, nine numbers per key, the slots counting on from one table into the next.
TEST_F(ScriptChoreEdits, BlockingKeysAreMadeOnceAndCountOnAcrossTracks) {
    // With no keys to give the answer is nil, but the call has a lasting effect: it makes the
    // resource that the tracks are added to next.
    EXPECT_EQ(RunChunk("return ChoreGetBlockingKeysTable('dance', 'A')"), "nil");
    DCArray<int> found;
    ASSERT_TRUE(mpChore->FindResourcesByName(Symbol("A blocking"), found));
    Ptr<ChoreResource> blocking = mpChore->GetResource(found[0]);
    // The tracks differ in time and x, so that they can be told apart below: the first has its key
    // at 0.5 s with x 1, the second at 1 s with x 2.
    for (int track = 0; track < 2; ++track) {
        auto* value = new KeyframedValue<Transform>();
        value->SetType(4);
        Transform place;
        place.mTrans = Vector3(1.0f + track, 2.0f, 3.0f);
        value->AddSample(0.5f * (track + 1), place, eTangentStepped);
        blocking->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
    }
    // Slot 1 of a key is its time and slot 3 the x of its position. The first table fills the
    // slots 1 to 9. The second goes on at 10, so b[1] is nil, b[10] is the time 1 and b[12], the
    // third slot of that key, is x 2.
    EXPECT_EQ(RunChunk("local a, b = ChoreGetBlockingKeysTable('dance', 'A') "
                       "return #a .. ' ' .. a[1] .. ' ' .. a[3] .. ' ' .. a[9] .. ' ' .. tostring(b[1]) .. ' ' .. "
                       "b[10] .. ' ' .. b[12]"),
              "9 0.5 1 1 nil 1 2");
    // The second call must have used the resource made by the first instead of adding another of
    // the same name.
    ASSERT_TRUE(mpChore->FindResourcesByName(Symbol("A blocking"), found));
    EXPECT_EQ(found.GetSize(), 1);
}

TEST_F(ScriptChoreEdits, ValuesLeaveAndOneSoundTrackIsDrawn) {
    Ptr<ChoreResource> own = Agent(0).GetAgentResource();
    // A resource index that does not exist and a value name that does not exist both leave A's
    // values alone. A's own resource was added first and is reached with 0.
    RunChunk("ChoreResourceRemoveAnimatedValue('dance', 99, 'Glow') ChoreResourceRemoveAnimatedValue('dance', 0, 'Shine')");
    EXPECT_EQ(own->GetControlAnimation().mValues.GetSize(), 1);
    RunChunk("ChoreResourceRemoveAnimatedValue('dance', 0, 'Glow')");
    EXPECT_EQ(own->GetControlAnimation().mValues.GetSize(), 0);

    // The choice is random, so the test does not ask which track is on, only that exactly one is.
    // Repeating it shows that a new draw also switches off the track of the draw before.
    for (int draw = 0; draw < 4; ++draw) {
        RunChunk("ChoreAgentEnableRandomSFX('dance', 'B')");
        int enabled = 0;
        // Goes through B's own list of indices, so A's resource and the two block resources are
        // not counted.
        for (int i = 0; i < Agent(1).GetNumResources(); ++i)
            enabled += mpChore->GetResource(Agent(1).GetResourceIndex(i))->mbEnabled ? 1 : 0;
        EXPECT_EQ(enabled, 1) << draw;
    }
    // From here on there is no result to compare; the calls only have to return without doing harm
    // when their agent, controller or arguments are missing.
    RunChunk("ChoreAgentEnableRandomSFX('dance', 'nobody')");  // nothing happens
    // No agent, or no playing controller of the name: nothing to force.
    RunChunk("ChoreForceLookAtConstraint('nobody', 'dance.chore', 'look', 1) "
             "ChoreForceLookAtConstraint('A', 'dance.chore', 'look', 1) ChoreForceLookAtConstraint()");
}

}  // namespace script_chore_edit_functions_test
