// The chore model: defaults, editing, length, binding to objects in the handle cache, cuts
// and links, the walks over sub-chores (with their cycle guards), blocking resources and
// renaming.
#include <gtest/gtest.h>

#include <vector>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreResource.h"
#include "animation/chores/ChoreSerialize.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/KeyframedValue.h"
#include "meta/reflection/descriptions/CollectRequest.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/world/Scene.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace choretest {

// A stand-in for a language line: the chore code knows lines by their type name only.
struct FakeLine {
    int mId = 0;
};

// A resource type that counts the dependant loads asked of it (operation 13).
struct DependantCounter {
    // One counter serves all objects of the type, because the operation handler is a static
    // function. A test sets it to 0 just before the walk it measures, so loads from earlier tests
    // do not add up.
    static inline int sLoads = 0;
    // The object pointer is ignored, so a test learns how many loads were asked for but not which
    // object they were for. Success is reported each time.
    static int LoadDependants(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
        ++sLoads;
        return eMetaOp_Succeed;
    }
};

}  // namespace choretest

// The registered name, not the C++ name, is what makes a FakeLine count as a spoken line in the
// silence and next-block tests. Changing the string would turn it into an ordinary object there.
KV_META_TYPE_NAME(choretest::FakeLine, "class LanguageResource")
KV_META_TYPE_NAME(choretest::DependantCounter, "struct ChoreTestDependantCounter")
template <>
struct MetaTypeDescriptor<choretest::DependantCounter> {
    // The operation entry has static storage, so it stays valid after Describe returns, whatever
    // the description keeps of it.
    static void Describe(MetaClassDescription* desc) {
        static MetaOperationEntry sOps[1];
        desc->mpLifecycle = &MetaStandardLifecycle<choretest::DependantCounter>::kTable;
        MetaAddOperation(desc, sOps[0], eMetaOperation_LoadDependants, &choretest::DependantCounter::LoadDependants);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<choretest::DependantCounter>(&Describe); }
};
template <>
struct MetaTypeDescriptor<choretest::FakeLine> {
    // Only the lifecycle table is filled in. With no operation 13 of its own, a FakeLine adds
    // nothing to the load counts in tests that mix it with DependantCounter.
    static void Describe(MetaClassDescription* desc) { desc->mpLifecycle = &MetaStandardLifecycle<choretest::FakeLine>::kTable; }
    static MetaClassDescription* Get() { return MetaBuildDescription<choretest::FakeLine>(&Describe); }
};

// Tests build short-lived chores on the stack and put the objects that must be found by name in
// the handle cache through Cache. Chores cached that way are also remembered, so that TearDown can
// break their references to each other.
class ChoreModel : public layouttest::StoredLayoutTest {
protected:
    // The base fixture goes first, then the chore types. The description of the float keyframed
    // type is asked for only for its side effect; control values such as "time" are of this type.
    void SetUp() override {
        StoredLayoutTest::SetUp();
        Chore_RegisterTypes();
        GetTypeDescription<KeyframedValue<float>>();
    }
    // The pointers in mCached are raw, so a test must not delete a chore it has cached. A chore
    // that a test has already cleared is cleared again here, which means Clear has to accept an
    // empty chore.
    void TearDown() override {
        // Chores in the cache refer to each other: empty them before the cache goes.
        for (Chore* chore : mCached)
            chore->Clear();
        StoredLayoutTest::TearDown();
    }

    // `object` of type T kept in the handle cache under `name` (the cache owns it).
    template <class T>
    T* Cache(const char* name, T* object) {
        HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), object, GetTypeDescription<T>());
        // This must be a compile-time branch: for T = Animation or Scene the push_back into a
        // vector of Chore pointers would not compile.
        if constexpr (std::is_same_v<T, Chore>)
            mCached.push_back(object);
        return object;
    }
    // The chore's own name is made equal to its cache name, so a lookup by name and functions that
    // report the name, such as GetBaseChoreName, agree. It is allocated with new because the cache
    // takes ownership.
    Chore* CacheChore(const char* name, float length) {
        auto* chore = new Chore();
        chore->mName = name;
        chore->mLength = length;
        return Cache(name, chore);
    }

    // Non-owning list of the chores given to Cache, in the order they were added.
    std::vector<Chore*> mCached;
};

namespace {

using choretest::FakeLine;


// Copies the indices into a standard vector, which can be compared with a literal list and is
// printed by the test framework on failure.
std::vector<int> AgentIndices(const ChoreAgent& agent) {
    return std::vector<int>(agent.mResources.begin(), agent.mResources.end());
}

// Appends without sorting. Callers rely on that: the length test adds a block that ends earlier
// after one that ends later, to show which one is read.
void AddBlock(ChoreResource& resource, float start, float end) {
    ChoreResource::Block* block = resource.mBlocks.AddElement();
    block->mStartTime = start;
    block->mEndTime = end;
}

}  // namespace

TEST_F(ChoreModel, NewObjectsHaveTheirDefaults) {
    // The stored length starts at 1 while the computed length of an empty chore is 0, so the two
    // must not be taken for one another.
    Chore chore;
    EXPECT_EQ(chore.mFlags.mFlags, 0x4);
    EXPECT_EQ(chore.mLength, 1.0f);
    EXPECT_EQ(chore.GetNumResources(), 0);
    EXPECT_EQ(chore.GetNumAgents(), 0);
    EXPECT_EQ(chore.ComputeLength(), 0.0f);
    EXPECT_EQ(Chore::GetBackgroundFadeTime(), 0.25f);

    ChoreResource resource;
    EXPECT_EQ(resource.mResLength, 2.0f);
    EXPECT_EQ(resource.mPriority, 1);
    EXPECT_TRUE(resource.mbEnabled);
    EXPECT_TRUE(resource.mbViewEmptyGraphs);
    EXPECT_FALSE(resource.mbEmbedded);
    EXPECT_TRUE(resource.mResourceProperties.mPropertyFlags.Test(0x4));

    const ChoreResource::Block block;
    EXPECT_EQ(block.mScale, 1.0f);
    EXPECT_EQ(block.mStartTime, 0.0f);

    ChoreAgent agent;
    EXPECT_TRUE(agent.mAgentEnabledRule.mFlags.Test(0x40));
    EXPECT_TRUE(agent.mAttachment.mbAttachPreserveWorldPos);
    EXPECT_EQ(agent.mAttachment.mAttachQuat, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(ChoreModel, LengthComesFromEnabledLastBlocksAndControlValues) {
    Chore chore;
    // With the agent-resource flag and a null type the resource is only a name with blocks. No
    // object needs to be in the cache, which keeps the length arithmetic below free of object
    // lengths.
    const int a = chore.AddResource(Symbol("a"), nullptr, eAddResource_AgentResource);
    AddBlock(*chore.GetResource(a), 0.0f, 1.0f);
    AddBlock(*chore.GetResource(a), 1.0f, 4.0f);
    chore.mLength = 10.0f;
    struct Case {
        float mArgument;
        float mExpected;
    };
    // The last block ends at 4. With 10 stored, -2 keeps 10 because it is the longer, -1 takes the
    // computed 4, 0 also ends at 4, and 6 stays 6.
    for (const Case& c : {Case{-2.0f, 10.0f}, Case{-1.0f, 4.0f}, Case{0.0f, 4.0f}, Case{6.0f, 6.0f}}) {
        // The stored length is put back for each case, since SetLength overwrites it and the -2
        // case compares against it.
        chore.mLength = 10.0f;
        chore.SetLength(c.mArgument);
        EXPECT_EQ(chore.mLength, c.mExpected) << "SetLength(" << c.mArgument << ")";
    }
    // -2 takes a longer computed length.
    chore.mLength = 1.0f;
    chore.SetLength(-2.0f);
    EXPECT_EQ(chore.mLength, 4.0f);

    // Only the last block is read: an earlier block ending later does not count.
    const int b = chore.AddResource(Symbol("b"), nullptr, eAddResource_AgentResource);
    // Emptying the first resource's blocks leaves the second as the only source of length. Its
    // blocks end at 3 and then 2, so the answer is 2.
    chore.GetResource(a)->mBlocks.Truncate(0);
    AddBlock(*chore.GetResource(b), 0.0f, 3.0f);
    AddBlock(*chore.GetResource(b), 1.0f, 2.0f);
    EXPECT_EQ(chore.ComputeLength(), 2.0f);
    // A control value's last key counts; a disabled resource never does.
    KeyframedValue<float>* time = chore.GetResource(a)->AddControlValue(Symbol("time"), 1);
    // The resource has no blocks at this point, so its key at 5 alone lifts the result from 2 to
    // 5. Disabling the resource brings back the 2.
    time->AddSample(5.0f, 1.0f, eTangentKnot);
    EXPECT_EQ(chore.ComputeLength(), 5.0f);
    chore.GetResource(a)->SetEnabled(false);
    EXPECT_EQ(chore.ComputeLength(), 2.0f);
}

TEST_F(ChoreModel, EditingKeepsCountsAndIndices) {
    Chore chore;
    for (const char* name : {"r0", "r1", "r2"})
        chore.AddResource(Symbol(name), nullptr, eAddResource_AgentResource);
    const int joe = chore.AddAgent("joe");
    for (int i = 0; i < 3; ++i)
        chore.GetAgent(joe)->AddResourceIndex(i);
    chore.GetAgent(joe)->AddResourceIndex(1);  // listed once
    EXPECT_EQ(AgentIndices(*chore.GetAgent(joe)), (std::vector<int>{0, 1, 2}));
    // Removal does two things to an agent's list: index 1 is dropped and index 2 moves down to 1.
    // The list {0, 1} therefore now means r0 and r2, and an index saved before a removal may name
    // another resource.
    chore.RemoveResource(1);
    EXPECT_EQ(AgentIndices(*chore.GetAgent(joe)), (std::vector<int>{0, 1}));
    EXPECT_EQ(chore.mNumResources, 2);
    EXPECT_EQ(chore.GetResource(1)->mResName, Symbol("r2"));

    // Names compare as Symbols.
    EXPECT_EQ(chore.FindAgent(Symbol("JOE")), joe);
    // Adding under a name that differs only in case returns the existing index instead of making a
    // second agent, so the count below stays 1.
    EXPECT_EQ(chore.AddAgent("Joe"), joe);
    EXPECT_EQ(chore.FindAgent(Symbol("sam")), -1);
    EXPECT_EQ(chore.mNumAgents, 1);

    // A second resource of one name, unless 0x8 reuses the first.
    const int first = chore.AddResource(Symbol("dup"), nullptr, eAddResource_AgentResource);
    const int second = chore.AddResource(Symbol("dup"), nullptr, eAddResource_AgentResource);
    EXPECT_NE(first, second);
    // Reuse returns the first match, not the latest. Since this call adds nothing, the search
    // below finds two resources and not three.
    EXPECT_EQ(chore.AddResource(Symbol("dup"), nullptr, eAddResource_AgentResource | eAddResource_Reuse), first);
    DCArray<int> found;
    EXPECT_TRUE(chore.FindResourcesByName(Symbol("dup"), found));
    EXPECT_EQ(found.GetSize(), 2);

    // Out of range: refused, never read past the arrays.
    for (int index : {-1, chore.GetNumResources(), 1000}) {
        // The middle index equals the count, the first value past the end, so an off-by-one in the
        // range check would show here.
        EXPECT_FALSE(chore.GetResource(index));
        EXPECT_FALSE(chore.HasResource(index));
    }
    for (int index : {-1, chore.GetNumAgents(), 1000})
        EXPECT_FALSE(chore.GetAgent(index));

    // The chore agent is made once, under the chore's name.
    chore.mName = "intro.chore";
    // The name has to be set before this call, because the new agent copies it and later lookups
    // go by it.
    const int choreAgent = chore.AddChoreAgent();
    EXPECT_EQ(chore.AddChoreAgent(), choreAgent);
    EXPECT_EQ(chore.FindChoreAgent(), choreAgent);
    EXPECT_EQ(chore.GetAgent(choreAgent)->mAgentName, String("intro.chore"));

    // Joe and the chore agent were the two agents, so one is left. Joe sat before the chore agent,
    // so the index saved in choreAgent is stale from here on.
    chore.RemoveAgent(joe);
    EXPECT_EQ(chore.mNumAgents, 1);
    chore.Clear();
    EXPECT_EQ(chore.mNumResources, 0);
    EXPECT_EQ(chore.mNumAgents, 0);
}

TEST_F(ChoreModel, AddingAChoreResourceBringsItsAgents) {
    Chore* other = CacheChore("other.chore", 3.0f);
    // An agent named "Default" is special: it is left behind when agents are brought over, unless
    // the default-agents flag is given as well.
    other->AddAgent("Default");
    other->AddAgent("Sam");
    struct Case {
        int mFlags;
        std::vector<String> mAgents;
    };
    for (const Case& c : {Case{eAddResource_AddAgents, {"Sam"}},
                          Case{eAddResource_AddAgents | eAddResource_DefaultAgents, {"Default", "Sam"}}}) {
        // A fresh chore for each case, since agents brought in by the first would still be there
        // for the second.
        Chore chore;
        chore.AddResource(Symbol("other.chore"), GetTypeDescription<Chore>(), c.mFlags);
        DCArray<String> names;
        chore.GetAgentNames(names);
        EXPECT_EQ(std::vector<String>(names.begin(), names.end()), c.mAgents);
    }
    // 0x2 lists the new resource with the agents both chores have.
    Chore chore;
    // Written in capitals on purpose: the agent in the other chore is "Sam", and the match has to
    // ignore case.
    const int sam = chore.AddAgent("SAM");
    const int index = chore.AddResource(Symbol("other.chore"), GetTypeDescription<Chore>(), eAddResource_AddToAgents);
    EXPECT_EQ(AgentIndices(*chore.GetAgent(sam)), (std::vector<int>{index}));
    EXPECT_EQ(chore.GetResource(index)->mResLength, 3.0f);
}

TEST_F(ChoreModel, BindingTakesLengthAndControlValuesFromTheObjectType) {
    auto* walk = new Animation();
    walk->mLength = 3.0f;
    Cache("walk.anm", walk);
    Cache("harbour.scene", new Scene());
    Chore chore;
    // Binding happens inside AddResource: the animation is looked up in the cache by name and its
    // 3 seconds replace the default resource length of 2.
    const int anim = chore.AddResource(Symbol("walk.anm"), GetTypeDescription<Animation>(), 0);
    ChoreResource& resource = *chore.GetResource(anim);
    EXPECT_EQ(resource.mResLength, 3.0f);
    // Binding again must find the control values made the first time. Adding without looking would
    // leave four values here instead of two.
    resource.SetResource(Symbol("walk.anm"), GetTypeDescription<Animation>());  // twice: no duplicates
    ASSERT_EQ(resource.mControlAnimation.mValues.GetSize(), 2);
    struct Expected {
        const char* mName;
        int mKind;
    };
    for (const Expected& e : {Expected{"time", 1}, Expected{"contribution", 2}}) {
        auto* value = static_cast<KeyframedValue<float>*>(resource.FindControlValue(Symbol(e.mName), e.mKind));
        ASSERT_NE(value, nullptr) << e.mName;
        EXPECT_EQ(value->mMinVal, 0.0f);
        EXPECT_EQ(value->mMaxVal, 1.0f);
        // The values start without keys, so a freshly bound resource gets no extra length from a
        // last key.
        EXPECT_EQ(value->GetNumSamples(), 0);
        EXPECT_NE(value->mFlags & 0x100000, 0);
    }
    // A type whose operation 2 answers 1 gets no control values; a missing object, both and 0 s.
    const int scene = chore.AddResource(Symbol("harbour.scene"), GetTypeDescription<Scene>(), 0);
    EXPECT_EQ(chore.GetResource(scene)->mControlAnimation.mValues.GetSize(), 0);
    const int missing = chore.AddResource(Symbol("gone.anm"), GetTypeDescription<Animation>(), 0);
    // The length is really set to 0 when the object is missing; the default of 2 does not survive.
    // The control values depend on the type alone, so they are still made.
    EXPECT_EQ(chore.GetResource(missing)->mResLength, 0.0f);
    EXPECT_EQ(chore.GetResource(missing)->mControlAnimation.mValues.GetSize(), 2);
    // The clip filter answers for linked resources only.
    resource.mResourceProperties.SetKeyValue(Symbol(kChoreResClipFilterKey), PerAgentClipResourceFilter());
    // The filter is already stored in the properties here. The getter still answers null until the
    // linked flag is set, so null does not mean that the key is absent.
    EXPECT_EQ(resource.GetClipResourceFilter(), nullptr);
    resource.mFlags.Set(eChoreResLinked);
    EXPECT_NE(resource.GetClipResourceFilter(), nullptr);
    // The enabled rule is made on demand, flagged 0x40.
    EXPECT_FALSE(resource.HasEnabledRule());
    // HasEnabledRule only looks, while GetEnabledRule creates the rule. The order of these checks
    // matters, because calling the getter first would make the earlier check fail.
    ASSERT_NE(resource.GetEnabledRule(), nullptr);
    EXPECT_TRUE(resource.HasEnabledRule());
    EXPECT_EQ(resource.GetEnabledRule()->mFlags.mFlags & 0x40, 0x40);
}

TEST_F(ChoreModel, EmbeddingLocksTheRecordAndUnembeddingGivesItBack) {
    auto* walk = Cache("walk.anm", new Animation());
    HandleBase handle;
    handle.SetObject(ResourceAddress(Symbol("walk.anm")), GetTypeDescription<Animation>());
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);
    // The count is read while the handle already refers to the record, so the later differences
    // show only what embedding adds and gives back.
    const int before = record->GetLockCount();
    Chore chore;
    const int index = chore.AddResource(Symbol("walk.anm"), GetTypeDescription<Animation>(), eAddResource_Embed, &handle);
    ChoreResource& resource = *chore.GetResource(index);
    EXPECT_TRUE(resource.mbEmbedded);
    EXPECT_EQ(resource.mhObject.GetHandleObjectPointer(), walk);
    EXPECT_EQ(record->GetLockCount(), before + 1);
    EXPECT_TRUE(record->HasFlags(eHandleNonPurgable));
    resource.SetEmbedded(Symbol());
    EXPECT_EQ(record->GetLockCount(), before);
    EXPECT_FALSE(record->HasFlags(eHandleNonPurgable));
}

// Removing an embedded resource releases its record: a record of the cache that nothing else
// holds leaves the cache; one still held stays.
TEST_F(ChoreModel, ReleasedEmbeddingsLeaveTheCacheUnlessHeld) {
    // The animation is cached anew in each pass, since the first pass ends with its record gone
    // from the cache.
    for (bool held : {false, true}) {
        SCOPED_TRACE(held);
        Cache("wave.anm", new Animation());
        const ResourceAddress address(Symbol("wave.anm"));
        HandleBase other;
        Chore chore;
        {
            // The inner scope ends this handle before the check. After it, the embedding is the
            // only holder left in the first pass, and the embedding plus the other handle in the
            // second.
            HandleBase handle;
            handle.SetObject(address, GetTypeDescription<Animation>());
            if (held)
                other = handle;
            chore.AddResource(Symbol("wave.anm"), GetTypeDescription<Animation>(), eAddResource_Embed, &handle);
        }
        ASSERT_TRUE(HandleObjectCache::Get()->Exists(address));
        chore.RemoveResource(0);
        EXPECT_EQ(HandleObjectCache::Get()->Exists(address), held);
    }
}

TEST_F(ChoreModel, MasterCutGivesItsLengthToResourcesNamingTheChore) {
    Chore* base = CacheChore("base.chore", 5.0f);
    Chore* cut = CacheChore("base_cut.chore", 7.0f);
    cut->mFlags.Set(eChoreIsCut);
    cut->SetBaseChore(Ptr<Chore>(base));
    const int index = base->AddResource(Symbol("base_cut.chore"), GetTypeDescription<Chore>(), 0);
    base->GetResource(index)->mFlags.Set(eChoreResCut | eChoreResMasterCut);
    // The cuts are rebuilt after the resource's flags are set, so that the rebuild sees which
    // resource is a cut and which one is the master.
    base->RebuildCuts();
    EXPECT_EQ(base->GetMasterCut().Get(), cut);
    EXPECT_EQ(cut->GetMasterCut().Get(), cut);  // through its base
    EXPECT_EQ(cut->GetBaseChoreName(), String("base.chore"));

    Chore user;
    const int named = user.AddResource(Symbol("base.chore"), GetTypeDescription<Chore>(), 0);
    // The length is 7, from the master cut, and not the 5 stored in the chore that was named.
    EXPECT_EQ(user.GetResource(named)->mResLength, 7.0f);

    // A master cut that cannot be loaded: the chore itself.
    Chore lonely;
    const int gone = lonely.AddResource(Symbol("gone.chore"), GetTypeDescription<Chore>(), 0);
    lonely.GetResource(gone)->mFlags.Set(eChoreResCut | eChoreResMasterCut);
    lonely.RebuildCuts();
    // Callers get the chore itself and not null when the cut has no object, so the result can be
    // used without a separate fallback.
    EXPECT_EQ(lonely.GetMasterCut().Get(), &lonely);
}

TEST_F(ChoreModel, LinksTakeTheHandlesOfTheBaseChoreAndItsCuts) {
    Chore* base = CacheChore("base.chore", 5.0f);
    Chore* cut = CacheChore("cut_a.chore", 2.0f);
    const int cutIndex = base->AddResource(Symbol("cut_a.chore"), GetTypeDescription<Chore>(), 0);
    base->GetResource(cutIndex)->mFlags.Set(eChoreResCut);
    base->RebuildCuts();
    cut->mFlags.Set(eChoreIsCut);
    cut->SetBaseChore(Ptr<Chore>(base));
    HandleBase none;
    // The empty handle is passed on purpose: a link starts without an object even though the cache
    // holds one under that name, and ResolveLinks fills it in later.
    const int toBase = cut->AddResource(Symbol("base.chore"), GetTypeDescription<Chore>(), eAddResource_Link, &none);
    const int toCut = cut->AddResource(Symbol("cut_a.chore"), GetTypeDescription<Chore>(), eAddResource_Link, &none);
    const int nowhere = cut->AddResource(Symbol("cut_b.chore"), GetTypeDescription<Chore>(), eAddResource_Link, &none);
    EXPECT_EQ(cut->GetResource(toBase)->mhObject.GetHandleObjectInfo(), nullptr);  // never bound by name
    // Resolution goes through the base chore, so the base must be set and its cuts rebuilt before
    // this call.
    cut->ResolveLinks();
    EXPECT_EQ(cut->GetResource(toBase)->mhObject.GetHandleObjectPointer(), base);
    // A link may end at the chore that holds it: cut_a is found among the cuts of its base, and it
    // is this very chore. The name cut_b is not among them, so that link stays empty.
    EXPECT_EQ(cut->GetResource(toCut)->mhObject.GetHandleObjectPointer(), cut);
    EXPECT_EQ(cut->GetResource(nowhere)->mhObject.GetHandleObjectInfo(), nullptr);
}

// A cut whose linked resource names its base chore is how cuts are made, not a cycle: the
// walks that go into sub-chores pass over the link without a message and still reach the
// cut's own resources.
TEST_F(ChoreModel, WalksPassOverLinksBackToTheBaseChore) {
    using choretest::DependantCounter;
    Cache("a.dep", new DependantCounter());
    Cache("line.langres", new FakeLine());
    Chore* base = CacheChore("base.chore", 5.0f);
    Chore* cut = CacheChore("cut_a.chore", 2.0f);
    const int cutIndex = base->AddResource(Symbol("cut_a.chore"), GetTypeDescription<Chore>(), 0);
    base->GetResource(cutIndex)->mFlags.Set(eChoreResCut | eChoreResMasterCut);
    base->RebuildCuts();
    cut->mFlags.Set(eChoreIsCut);
    cut->SetBaseChore(Ptr<Chore>(base));
    HandleBase none;
    cut->AddResource(Symbol("base.chore"), GetTypeDescription<Chore>(), eAddResource_Link, &none);
    cut->AddResource(Symbol("a.dep"), GetTypeDescription<DependantCounter>(), 0);
    cut->AddResource(Symbol("line.langres"), GetTypeDescription<FakeLine>(), 0);
    cut->ResolveLinks();
    // Checked first because the test would prove nothing if the link did not lead back to the
    // base.
    ASSERT_EQ(cut->GetResource(0)->mhObject.GetHandleObjectPointer(), base);

    // Capturing starts after the setup, so the count of zero lines at the end covers the walks
    // alone.
    ConsoleCapture console;
    DependantCounter::sLoads = 0;
    base->LoadDependants();
    EXPECT_EQ(DependantCounter::sLoads, 1);
    EXPECT_TRUE(base->IsSilent());
    // The query is a static hook shared by all resources, so it must be set back to null
    // afterwards or later tests would run with it. The lambda captures nothing, so it can serve as
    // a plain function pointer.
    ChoreResource::SetVoiceDataQuery([](void*, MetaClassDescription*) { return true; });
    EXPECT_FALSE(base->IsSilent());  // the cut's line speaks
    ChoreResource::SetVoiceDataQuery(nullptr);
    EXPECT_EQ(console.GetLineCount(), 0u);
}

TEST_F(ChoreModel, NextLanguageBlockAndSilence) {
    Cache("line.langres", new FakeLine());
    Cache("line2.langres", new FakeLine());
    Chore chore;
    const int first = chore.AddResource(Symbol("line.langres"), GetTypeDescription<FakeLine>(), 0);
    const int second = chore.AddResource(Symbol("line2.langres"), GetTypeDescription<FakeLine>(), 0);
    AddBlock(*chore.GetResource(first), 2.0f, 3.0f);
    AddBlock(*chore.GetResource(first), 4.0f, 5.0f);
    AddBlock(*chore.GetResource(second), 4.0f, 6.0f);
    // The time goes in as the start of the search and comes out as the start of the block found.
    // From 3, the block starting at 2 is passed over; both lines have one starting at 4, and the
    // tie goes to the later resource.
    float time = 3.0f;
    EXPECT_EQ(chore.FindNextLanguageBlock(&time).Get(), chore.GetResource(second).Get());
    EXPECT_EQ(time, 4.0f);
    time = 7.0f;
    EXPECT_FALSE(chore.FindNextLanguageBlock(&time));
    // When nothing is found the caller's time is left alone, so the returned pointer is what tells
    // success from failure.
    EXPECT_EQ(time, 7.0f);

    // Lines without voice data are silent; with it, not.
    EXPECT_TRUE(chore.IsSilent());
    ChoreResource::SetVoiceDataQuery([](void*, MetaClassDescription*) { return true; });
    EXPECT_FALSE(chore.IsSilent());
    ChoreResource::SetVoiceDataQuery(nullptr);

    // A disabled sound of the chore's own counts; inside a sub-chore it does not.
    GetTypeDescription<Chore>();
    Chore* sub = CacheChore("sub.chore", 1.0f);
    const int subLine = sub->AddResource(Symbol("line.langres"), GetTypeDescription<FakeLine>(), 0);
    ChoreResource::SetVoiceDataQuery([](void*, MetaClassDescription*) { return true; });
    sub->GetResource(subLine)->SetEnabled(false);
    // The same disabled line gives opposite answers depending on where the walk starts: asked
    // directly, its chore is not silent, but the outer chore that contains it is.
    EXPECT_FALSE(sub->IsSilent());
    Chore outer;
    outer.AddResource(Symbol("sub.chore"), GetTypeDescription<Chore>(), 0);
    EXPECT_TRUE(outer.IsSilent());
    ChoreResource::SetVoiceDataQuery(nullptr);
}

TEST_F(ChoreModel, DependantsOfEnabledResourcesAndSubChoresLoad) {
    using choretest::DependantCounter;
    Cache("a.dep", new DependantCounter());
    Cache("b.dep", new DependantCounter());
    Chore* sub = CacheChore("sub.chore", 1.0f);
    sub->AddResource(Symbol("b.dep"), GetTypeDescription<DependantCounter>(), 0);
    Chore chore;
    chore.AddResource(Symbol("a.dep"), GetTypeDescription<DependantCounter>(), 0);
    // The object b.dep is reachable twice, once disabled here and once enabled through the
    // sub-chore. A count of 3 would mean the disabled resource was loaded too, and 1 that the
    // sub-chore was skipped.
    const int off = chore.AddResource(Symbol("b.dep"), GetTypeDescription<DependantCounter>(), 0);
    chore.GetResource(off)->SetEnabled(false);
    chore.AddResource(Symbol("sub.chore"), GetTypeDescription<Chore>(), 0);
    DependantCounter::sLoads = 0;
    chore.LoadDependants();
    EXPECT_EQ(DependantCounter::sLoads, 2);  // a.dep, and b.dep through the sub-chore; not the disabled one
    // The chore's operation 13 does the same.
    DependantCounter::sLoads = 0;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_LoadDependants, &chore, GetTypeDescription<Chore>(), nullptr, nullptr),
              eMetaOp_Succeed);
    EXPECT_EQ(DependantCounter::sLoads, 2);
}

namespace {

struct PreloadHintSeen {
    HandleObjectInfo* mpRecord;
    float mTime;
};
// The hint hook is a plain function without a user pointer, so what it sees has to go into a
// global. The test clears it before the run.
std::vector<PreloadHintSeen> gChorePreloadHints;

void RecordChorePreloadHint(HandleObjectInfo* record, float time) {
    gChorePreloadHints.push_back({record, time});
}

// The CRC starts from zero and comes back through the last argument of the operation. EXPECT is
// used because ASSERT cannot appear in a function that returns a value.
uint32_t ChoreStateCrc(Chore& chore) {
    MetaStateCrcData crc{};
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_StateCrc, &chore, GetTypeDescription<Chore>(), nullptr, &crc),
              eMetaOp_Succeed);
    return crc.mCrc;
}

}  // namespace

TEST_F(ChoreModel, PreloadHandsEnabledStoredResourcesTheirFirstBlockPlusTheOffset) {
    Cache("walk.anm", new Animation());
    Cache("run.anm", new Animation());
    Cache("jump.anm", new Animation());
    Chore chore;
    const int walk = chore.AddResource(Symbol("walk.anm"), GetTypeDescription<Animation>(), 0);
    AddBlock(*chore.GetResource(walk), 2.0f, 3.0f);
    // This later block must not matter: the hint is the first block's start plus the offset, 2 +
    // 1.5 = 3.5.
    AddBlock(*chore.GetResource(walk), 4.0f, 5.0f);
    const int run = chore.AddResource(Symbol("run.anm"), GetTypeDescription<Animation>(), 0);
    AddBlock(*chore.GetResource(run), 1.0f, 2.0f);
    chore.GetResource(run)->SetEnabled(false);
    HandleBase jumpHandle;
    jumpHandle.SetObject(ResourceAddress(Symbol("jump.anm")), GetTypeDescription<Animation>());
    chore.AddResource(Symbol("jump.anm"), GetTypeDescription<Animation>(), eAddResource_Embed, &jumpHandle);
    chore.AddResource(Symbol("joe"), nullptr, eAddResource_AgentResource);  // no record at all
    const int early = chore.AddResource(Symbol("early.anm"), GetTypeDescription<Animation>(), 0);
    // The start is raised to 0 before the offset is added, giving 1.5. Adding first would give
    // 0.5.
    AddBlock(*chore.GetResource(early), -1.0f, 1.0f);  // a start before 0 counts as 0
    ChoreResource::SetPreloadHint(&RecordChorePreloadHint);
    gChorePreloadHints.clear();
    float offset = 1.5f;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Preload, &chore, GetTypeDescription<Chore>(), nullptr, &offset),
              eMetaOp_Succeed);
    // The hook is removed before the ASSERT below, which returns from the test on failure and
    // would otherwise leave it installed.
    ChoreResource::SetPreloadHint(nullptr);
    ASSERT_EQ(gChorePreloadHints.size(), 2u);  // neither the disabled, the embedded nor the agent's
    EXPECT_EQ(gChorePreloadHints[0].mpRecord, chore.GetResource(walk)->mhObject.GetHandleObjectInfo());
    EXPECT_FLOAT_EQ(gChorePreloadHints[0].mTime, 3.5f);
    EXPECT_EQ(gChorePreloadHints[1].mpRecord, chore.GetResource(early)->mhObject.GetHandleObjectInfo());
    EXPECT_FLOAT_EQ(gChorePreloadHints[1].mTime, 1.5f);
}

TEST_F(ChoreModel, StateCrcAndCollectionReachEveryResourceAndAgent) {
    // Builds the same content twice in separate objects. Equal CRCs then show that the sum depends
    // on names and members and not on addresses.
    auto make = [](Chore& chore) {
        chore.mName = "crc.chore";
        chore.AddResource(Symbol("a"), nullptr, eAddResource_AgentResource);
        chore.AddResource(Symbol("b"), nullptr, eAddResource_AgentResource);
        chore.AddAgent("joe");
        chore.AddAgent("sam");
    };
    Chore one, two;
    make(one);
    make(two);
    const uint32_t crc = ChoreStateCrc(one);
    EXPECT_EQ(ChoreStateCrc(two), crc);
    // The last resource and, further on, the last agent are changed because a walk that stops one
    // short would miss just these.
    two.GetResource(1)->SetPriority(7);  // the last resource's members count
    const uint32_t withPriority = ChoreStateCrc(two);
    EXPECT_NE(withPriority, crc);
    two.GetAgent(1)->mAgentName = "max";  // so do the last agent's
    EXPECT_NE(ChoreStateCrc(two), withPriority);
    // Collecting by type walks the agents after the chore's own members.
    CollectRequest request(GetTypeDescription<ChoreAgent::Attachment>());
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_CollectByType, &one, GetTypeDescription<Chore>(), nullptr, &request),
              eMetaOp_Succeed);
    // ASSERT guards the two lookups that follow. The results come in agent order, and their
    // addresses show that the members themselves are collected, not copies.
    ASSERT_EQ(request.GetCount(), 2);
    EXPECT_EQ(request.GetResult(0), &one.GetAgent(0)->mAttachment);
    EXPECT_EQ(request.GetResult(1), &one.GetAgent(1)->mAttachment);
}

TEST_F(ChoreModel, SelfReferencesAreRefusedWithAMessage) {
    // A chore that names itself as a sub-chore, and two chores that are each other's cut.
    Chore* self = CacheChore("self.chore", 1.0f);
    self->AddResource(Symbol("self.chore"), GetTypeDescription<Chore>(), 0);
    Chore* a = CacheChore("a.chore", 1.0f);
    Chore* b = CacheChore("b.chore", 1.0f);
    a->AddResource(Symbol("b.chore"), GetTypeDescription<Chore>(), 0);
    b->AddResource(Symbol("a.chore"), GetTypeDescription<Chore>(), 0);
    // Each chore becomes both the other's master cut and, below, the other's base, so following
    // either relation comes back to the start.
    for (Chore* chore : {a, b}) {
        chore->GetResource(0)->mFlags.Set(eChoreResCut | eChoreResMasterCut);
        chore->GetResource(0)->mbEmbedded = false;
        chore->RebuildCuts();
        chore->mFlags.Set(eChoreIsCut);
    }
    a->SetBaseChore(Ptr<Chore>(b));
    b->SetBaseChore(Ptr<Chore>(a));
    {
        ConsoleCapture console;
        EXPECT_TRUE(self->IsSilent());
        EXPECT_TRUE(console.Contains("the sound test stopped at chore 'self.chore'"));
    }
    {
        ConsoleCapture console;
        self->LoadDependants();
        EXPECT_TRUE(console.Contains("refers to itself"));
    }
    {
        // Link resolution enters embedded sub-chores: one that is the chore itself stops it.
        ConsoleCapture console;
        // Setting the member directly gets the walk into the sub-chore without the lock that real
        // embedding takes. It is put back right after the walk, so that a later release does not
        // give up a lock that was never taken.
        self->GetResource(0)->mbEmbedded = true;  // marked only: no lock taken
        self->ResolveLinks();
        self->GetResource(0)->mbEmbedded = false;
        EXPECT_TRUE(console.Contains("resolving links stopped at chore 'self.chore'"));
    }
    {
        ConsoleCapture console;
        // The cycle guard ends the search but still gives a usable chore, so callers do not get
        // null.
        EXPECT_NE(a->GetMasterCut().Get(), nullptr);
        EXPECT_TRUE(console.Contains("refers to itself"));
    }
    {
        ConsoleCapture console;
        // Clear also follows the cut relation and meets the cycle. It has to report it and still
        // empty the chore, which TearDown depends on for these two.
        a->Clear();
        EXPECT_TRUE(console.Contains("refers to itself"));
        EXPECT_EQ(a->GetNumResources(), 0);
    }
}

TEST_F(ChoreModel, BlockingResourcesFollowTheirAgent) {
    Chore chore;
    const int sam = chore.AddAgent("Sam");
    ChoreAgent& agent = *chore.GetAgent(sam);
    EXPECT_EQ(chore.GetNumResources(), 0);  // naming a new agent touches nothing
    // With false the call is a pure lookup, so the resource count stays 0. With true, used below,
    // it makes the resource when there is none.
    EXPECT_FALSE(agent.GetBlockingResource(false));
    EXPECT_EQ(chore.GetNumResources(), 0);

    struct Case {
        Ptr<ChoreResource> (ChoreAgent::*mGet)(bool);
        const char* mName;
        int mPriority;
        int mFlag;
    };
    // Both getters follow the same rules, so one loop runs them through member pointers. The
    // resource name is the agent's name plus a suffix, and each kind has its own priority and flag
    // bit.
    for (const Case& c : {Case{&ChoreAgent::GetBlockingResource, "Sam blocking", 100000, 0x10},
                          Case{&ChoreAgent::GetPathBlockingResource, "Sam path blocking", 90000, 0x800}}) {
        Ptr<ChoreResource> made = (agent.*c.mGet)(true);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->mResName, Symbol(c.mName));
        EXPECT_EQ(made->mPriority, c.mPriority);
        EXPECT_TRUE(made->mFlags.Test(c.mFlag));
        EXPECT_TRUE(made->mbIsAgentResource);
        EXPECT_EQ(made->mhObject.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(made->mControlAnimation.mValues.GetSize(), 0);
        EXPECT_EQ((agent.*c.mGet)(true).Get(), made.Get());  // asked again: the same one
    }
    // Creation also lists the new resource with the agent, and asking a second time does not list
    // it again.
    EXPECT_EQ(AgentIndices(agent), (std::vector<int>{0, 1}));
    EXPECT_EQ(chore.GetNumResources(), 2);
    // Case does not matter.
    agent.mAgentName = "SAM";
    // The name was assigned directly, which renames no resources. The lookup for "SAM blocking"
    // still finds "Sam blocking" because names compare without regard to case.
    EXPECT_EQ(agent.GetBlockingResource(false).Get(), chore.GetResource(0).Get());
    agent.mAgentName = "Sam";

    // Renaming moves the own, blocking and path-blocking resources and makes none.
    const int own = chore.AddResource(Symbol("Sam"), nullptr, eAddResource_AgentResource);
    // Unlike a plain assignment to the name, this call keeps the resources in step. They are found
    // by names built from the agent's name, so a missed one could no longer be found under the new
    // name.
    agent.SetAgentName("Max");
    EXPECT_EQ(chore.GetNumResources(), 3);
    EXPECT_EQ(chore.GetResource(0)->mResName, Symbol("Max blocking"));
    EXPECT_EQ(chore.GetResource(1)->mResName, Symbol("Max path blocking"));
    EXPECT_EQ(chore.GetResource(own)->mResName, Symbol("Max"));
    EXPECT_EQ(agent.mAgentName, String("Max"));

    // Renaming an agent without blocking resources creates none.
    const int joe = chore.AddAgent("Joe");
    chore.GetAgent(joe)->SetAgentName("Jim");
    EXPECT_EQ(chore.GetNumResources(), 3);
}

TEST_F(ChoreModel, CopiesOwnTheirResourcesAndAgents) {
    auto* walk = Cache("walk.anm", new Animation());
    static_cast<void>(walk);
    HandleBase handle;
    handle.SetObject(ResourceAddress(Symbol("walk.anm")), GetTypeDescription<Animation>());
    const int before = handle.GetHandleObjectInfo()->GetLockCount();
    // Both chores are made with new so that the test chooses when each one dies and can read the
    // lock count in between.
    auto* chore = new Chore();
    chore->AddResource(Symbol("walk.anm"), GetTypeDescription<Animation>(), eAddResource_Embed, &handle);
    chore->AddAgent("Sam");
    chore->GetAgent(0)->AddResourceIndex(0);
    auto* copy = new Chore(*chore);
    EXPECT_NE(copy->GetResource(0).Get(), chore->GetResource(0).Get());
    // The copied resources and agents must point back to the copy. If they kept the original as
    // their chore, they would refer to a deleted object once it goes.
    EXPECT_EQ(copy->GetResource(0)->mpChore.Get(), copy);
    EXPECT_EQ(copy->GetAgent(0)->mpChore.Get(), copy);
    // The copy takes a lock of its own instead of sharing one: two chores give before + 2, and
    // each delete then gives back exactly one.
    EXPECT_EQ(handle.GetHandleObjectInfo()->GetLockCount(), before + 2);
    delete chore;
    EXPECT_EQ(handle.GetHandleObjectInfo()->GetLockCount(), before + 1);
    EXPECT_NE(handle.GetHandleObjectInfo()->mpObject, nullptr);  // the copy still holds it
    delete copy;
    EXPECT_EQ(handle.GetHandleObjectInfo()->GetLockCount(), before);
}

// Needs no fixture, since it works on a bare value without the cache or the chore types.
TEST(ChoreKeys, FindKeyAtOrBefore) {
    KeyframedValue<float> value;
    EXPECT_EQ(FindKeyAtOrBefore(1.0f, value), -1);
    value.AddSample(1.0f, 0.0f, eTangentKnot);
    value.AddSample(2.0f, 0.0f, eTangentKnot);
    value.AddSample(3.0f, 0.0f, eTangentKnot);
    struct Case {
        float mTime;
        int mIndex;
    };
    // A time before the first key gives 0 and not -1, which is kept for a value without keys. So
    // the key at the returned index can lie later than the time asked for: 0.5 gives index 0,
    // whose key is at 1.
    for (const Case& c : {Case{0.5f, 0}, Case{1.0f, 0}, Case{2.0f, 1}, Case{2.5f, 1}, Case{9.0f, 2}})
        EXPECT_EQ(FindKeyAtOrBefore(c.mTime, value), c.mIndex) << c.mTime;
}
