/*
 * Reads and writes chores through the reflection system and describes their types to it. A chore's
 * described members go first, its two counts among them, then its resources, then its agents; an
 * embedded resource is followed by two type names and its object, which may be another chore and
 * so starts the same path again. Reading checks depth and counts before it allocates, adopts parts
 * one by one, resolves links once the resources are in, and reads agents last because they name
 * resources by index. The block array has a stored form of its own. Chore_RegisterTypes builds the
 * descriptions.
 */
#include "animation/chores/ChoreSerialize.h"

#include <cstddef>
#include <iterator>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "meta/reflection/descriptions/CollectRequest.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/types/PointerTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"
#include "core/text/SymbolTable.h"

namespace {

// Reading steps by version: at 0 the embedded type names are strings and look-at objects are
// stored as animations, at 1 the names are symbols but the look-at objects are still animations,
// and at 2 both have the present form. Writing knows just the present form.
constexpr int32_t kChoreWrittenVersion = 2;
// Put on a stream from which an older look-at was read and dropped, so what is in memory no longer
// matches what was stored.
constexpr uint32_t kChoreStreamConvertedMark = 0x1;
// The fewest bytes a stored resource or agent takes: each has more than four members, each
// in a block with an int32 size in front.
constexpr uint64_t kChoreMinResourceBytes = 16;
// Both minimums are deliberately low bounds. They serve to refuse absurd counts in ChoreCountsFit,
// not to predict a size.
constexpr uint64_t kChoreMinAgentBytes = 16;

// How many chores are being read inside each other on this thread (embedded sub-chores and
// cuts): a stream that nests them without end is refused instead of exhausting the stack.
thread_local int tChoreReadDepth = 0;

// Counts one level for as long as it lives, so each early return of ReadChoreParts gives the level
// back. It can't be copied, since a copy would take off a level it never added.
class ChoreReadDepthScope {
public:
    ChoreReadDepthScope() { ++tChoreReadDepth; }
    ~ChoreReadDepthScope() { --tChoreReadDepth; }
    ChoreReadDepthScope(const ChoreReadDepthScope&) = delete;
    ChoreReadDepthScope& operator=(const ChoreReadDepthScope&) = delete;
    // Asked after the constructor has counted the present level, so exactly kChoreMaxDepth nested
    // chores still read and the next one is refused.
    bool TooDeep() const { return tChoreReadDepth > kChoreMaxDepth; }
};

Chore& AsChore(void* pObj) {
    return *static_cast<Chore*>(pObj);
}

// A null passes straight through: the serialise operations test the result before they use it.
MetaStream* ChoreStreamOf(void* pUserData) {
    return static_cast<MetaStream*>(pUserData);
}

// ---- Chore resources ------------------------------------------------------------------------

// A type name of an embedded object: a String at resource version 0, else a Symbol.
bool SerializeChoreTypeName(MetaStream& stream, int32_t version, Symbol* name) {
    // Just reading can meet the string form. The text is turned into a Symbol at once, so callers
    // handle one kind of name whatever the version.
    if (stream.IsReading() && version == 0) {
        String text;
        stream.SerializeString(&text);
        *name = Symbol(text);
    } else {
        stream.SerializeSymbol(name);
    }
    // False tells of a stream that ran out, not of a name that means nothing: an unknown type
    // shows later, when FindBySymbol answers null.
    return !stream.HasReadError();
}

// Expects a record with an object: ChoreResourceSerialize has unembedded the resource before this
// if either is absent. The order is concrete type, handle type, object, and ReadEmbeddedObject
// must match it.
int WriteEmbeddedObject(ChoreResource& resource, MetaStream& stream) {
    void* object = resource.mhObject.GetHandleObjectPointer();
    MetaClassDescription* handleType = resource.mhObject.GetHandleMetaClassDescription();
    MetaClassDescription* concrete = handleType;
    // The handle may be typed as a base of the real object. This replaces both the pointer and the
    // type by those of the real object, so that the members of the derived type are stored too.
    concrete->ResolveConcrete(&object, &concrete);
    // Local copies, because the stream call takes a pointer it may write through and the
    // descriptions' own hashes must not be touched.
    Symbol concreteName = concrete->mHash;
    Symbol handleName = handleType->mHash;
    SerializeChoreTypeName(stream, kChoreWrittenVersion, &concreteName);
    SerializeChoreTypeName(stream, kChoreWrittenVersion, &handleName);
    return Meta_RunOperation(eMetaOperation_Serialize, object, concrete, nullptr, &stream);
}

// The record an embedded object lives in: detached, owning the object, named like the resource.
HandleBase MakeEmbeddedRecord(const Symbol& name, void* object, MetaClassDescription* type) {
    // Detached records are told apart in ChoreResource::ReleaseHandle: they are unloaded there but
    // not flushed from the cache.
    if (HandleObjectCache* cache = HandleObjectCache::Get())
        return cache->CreateDetachedHandle(name, object, type, true);
    // Without a cache the record is made directly, still owning the object, so chores can be read
    // before or without the resource system's cache.
    return HandleBase(new HandleObjectInfo(ResourceAddress(name, ResourceAddress::eScheme_Cache), type, object, true));
}

// Reads the object of an embedded resource into a record of its own (see the file comment).
int ReadEmbeddedObject(ChoreResource& resource, MetaStream& stream) {
    Symbol concreteName;
    Symbol handleName;
    KV_FAIL_COND_V_MSG(!SerializeChoreTypeName(stream, resource.mVersion, &concreteName), eMetaOp_Fail,
                       "Chore: the embedded object of '%s' is truncated\n",
                       SymbolTable::NameOf(resource.mResName).c_str());
    // The type is looked up before the second name is read: with an unknown concrete type there is
    // no way to read the object that follows, so the read ends here.
    MetaClassDescription* concrete = MetaClassDescription::FindBySymbol(concreteName);
    KV_FAIL_COND_V_MSG(concrete == nullptr, eMetaOp_Fail, "Chore: the embedded object of '%s' has an unknown type\n",
                       SymbolTable::NameOf(resource.mResName).c_str());
    KV_FAIL_COND_V_MSG(!SerializeChoreTypeName(stream, resource.mVersion, &handleName), eMetaOp_Fail,
                       "Chore: the embedded object of '%s' is truncated\n",
                       SymbolTable::NameOf(resource.mResName).c_str());
    MetaClassDescription* handleType = MetaClassDescription::FindBySymbol(handleName);
    KV_FAIL_COND_V_MSG(handleType == nullptr, eMetaOp_Fail, "Chore: the embedded object of '%s' has an unknown type\n",
                       SymbolTable::NameOf(resource.mResName).c_str());
    const bool isCut = resource.mFlags.Test(eChoreResCut);
    // Tested before anything is created, because the casts to Chore further down rest on it. The
    // handle type may still differ; the concrete type is the one that counts.
    if (isCut && concrete != GetTypeDescription<Chore>()) {
        ConsolePrintf("Chore: the cut '%s' holds a %s, not a chore\n", SymbolTable::NameOf(resource.mResName).c_str(),
                      concrete->mpTypeInfoName);
        resource.mhObject.Clear();
        return eMetaOp_Fail;
    }
    // From here until the record takes it over, the object belongs to this function and each
    // failing path has to delete it.
    void* object = concrete->CreateObject();
    if (object == nullptr) {
        resource.mhObject.Clear();
        return eMetaOp_OutOfMemory;
    }
    int answer = eMetaOp_Succeed;
    // The freshly created look-at stays as the embedded object with its default values. The old
    // animation is read into a local so that the stream stands at the next resource afterwards.
    if (resource.mVersion < 2 && concrete == GetTypeDescription<Procedural_LookAt>()) {
        // Older look-at objects were stored as animations: read and dropped.
        Animation older;
        answer = Meta_RunOperation(eMetaOperation_Serialize, &older, GetTypeDescription<Animation>(), nullptr, &stream);
        stream.AddFlags(kChoreStreamConvertedMark);
    } else {
        answer = Meta_RunOperation(eMetaOperation_Serialize, object, concrete, nullptr, &stream);
    }
    // The reverse of the step in WriteEmbeddedObject: from the real object to the part the
    // handle's type describes. Null means the stored handle type is no base of the concrete one,
    // and such a pair is refused instead of being stored under a wrong type.
    void* handleObject = answer == eMetaOp_Succeed ? concrete->OffsetToBase(object, handleType) : nullptr;
    if (answer == eMetaOp_Succeed && handleObject == nullptr) {
        ConsolePrintf("Chore: the embedded object of '%s' is not a %s\n",
                      SymbolTable::NameOf(resource.mResName).c_str(), handleType->mpTypeInfoName);
        answer = eMetaOp_Fail;
    }
    if (answer != eMetaOp_Succeed) {
        // Deleted through the concrete type with the original pointer, since the handle type may
        // be a mere base and its pointer may lie inside the object.
        concrete->DeleteObject(object);
        resource.mhObject.Clear();
        return answer;
    }
    // A cut belongs to the chore that holds it, which ReadChoreResources set on the resource
    // before the read began.
    if (isCut)
        static_cast<Chore*>(object)->SetBaseChore(resource.mpChore);
    resource.mhObject = MakeEmbeddedRecord(resource.mResName, handleObject, handleType);
    HandleObjectInfo* record = resource.mhObject.GetHandleObjectInfo();
    if (record == nullptr) {
        concrete->DeleteObject(object);
        return eMetaOp_OutOfMemory;
    }
    // Has to wait until the record exists, whereas the base chore above needs no record.
    if (isCut)
        static_cast<Chore*>(object)->SetHandleObjectInfo(record);
    // The same lock and mark that SetEmbedded would set. ReleaseHandle and unembedding take them
    // off again, so leaving them out here would drive the lock count below its true value later.
    record->ModifyLockCount(1);
    record->SetNonPurgable(true);
    return eMetaOp_Succeed;
}

// One function for both directions: the described members first, then the object when mbEmbedded
// says so. The reader learns that flag from the members, so it must be right before they are
// written.
int ChoreResourceSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& resource = *static_cast<ChoreResource*>(pObj);
    MetaStream* stream = ChoreStreamOf(pUserData);
    KV_FAIL_COND_V_MSG(stream == nullptr, eMetaOp_Fail, "Chore: a resource serialised without a stream\n");
    if (stream->IsWriting()) {
        // Set before the members go out, because mVersion is one of them and the reader picks the
        // form of the embedded part by it.
        resource.mVersion = kChoreWrittenVersion;
        // Only an embedded resource's object is written: a named one is not loaded for it.
        if (resource.mbEmbedded && (resource.mhObject.GetHandleObjectInfo() == nullptr ||
                                    resource.mhObject.GetHandleObjectPointer() == nullptr))
            resource.SetEmbedded(Symbol());
    }
    const int members = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (members != eMetaOp_Succeed)
        return members;
    if (stream->IsWriting())
        return resource.mbEmbedded ? WriteEmbeddedObject(resource, *stream) : eMetaOp_Succeed;
    if (resource.mbEmbedded) {
        const int answer = ReadEmbeddedObject(resource, *stream);
        if (answer != eMetaOp_Succeed) {
            // The caller deletes the resource after a failure, and its destructor goes through
            // ReleaseHandle. With the flag still set that would take off a lock that was never put
            // on.
            resource.mbEmbedded = false;  // no record holds its lock
            return answer;
        }
    }
    // An agent resource has no object of its own to hold, so whatever handle the members brought
    // in is let go.
    if (resource.mbIsAgentResource)
        resource.mhObject.Clear();
    return eMetaOp_Succeed;
}

// ---- Chores ---------------------------------------------------------------------------------

bool ChoreCountsFit(const Chore& chore, MetaStream& stream) {
    // Widened to 64 bits first: two counts near the int32 limit times 16 would overflow in 32 bits
    // and could pass the test.
    const int64_t resources = chore.mNumResources;
    const int64_t agents = chore.mNumAgents;
    if (resources < 0 || agents < 0 ||
        static_cast<uint64_t>(resources) * kChoreMinResourceBytes + static_cast<uint64_t>(agents) * kChoreMinAgentBytes >
            stream.GetBytesLeft()) {
        ConsolePrintf("Chore: '%s' announces %lld resources and %lld agents, more than the stream holds\n",
                      chore.mName.c_str(), static_cast<long long>(resources), static_cast<long long>(agents));
        return false;
    }
    return true;
}

// Resources read before a failure stay in the chore, and the failing one is deleted.
// ChoreSerialize sets the counts to match afterwards.
int ReadChoreResources(Chore& chore, MetaStream& stream, int32_t count) {
    MetaClassDescription* type = GetTypeDescription<ChoreResource>();
    for (int32_t i = 0; i < count; ++i) {
        auto* resource = new ChoreResource();
        // Done before the read because an embedded cut takes this chore as its base chore while it
        // is being read.
        resource->SetChore(Ptr<Chore>(&chore));
        const int answer = Meta_RunOperation(eMetaOperation_Serialize, resource, type, nullptr, &stream);
        if (answer != eMetaOp_Succeed) {
            delete resource;
            return answer;
        }
        // From here the chore owns the resource. The order of adoption is the order in the stream,
        // which the agents' indices rely on.
        chore.AdoptResource(resource);
    }
    return eMetaOp_Succeed;
}

// Runs between resources and agents, when the links have their possible targets. The chore's cuts
// are resolved from here as well, after the chore itself, since a link in a cut may depend on the
// chore around it.
void ResolveReadChoreLinks(Chore& chore) {
    if (chore.mFlags.Test(eChoreNoLinkResolve | eChoreIsCut))
        return;
    chore.ResolveLinks();
    for (const Ptr<ChoreResource>& cut : chore.GetCuts()) {
        Handle<Chore> handle(cut->mhObject);
        // A cut whose handle is empty of a chore type is passed over rather than asked for an
        // object.
        if (cut->mhObject.GetHandleMetaClassDescription() != GetTypeDescription<Chore>())
            continue;
        if (Chore* cutChore = handle.GetObject())
            cutChore->ResolveLinks();
    }
}

int ReadChoreAgents(Chore& chore, MetaStream& stream, int32_t count) {
    MetaClassDescription* type = GetTypeDescription<ChoreAgent>();
    for (int32_t i = 0; i < count; ++i) {
        auto* agent = new ChoreAgent();
        const int answer = Meta_RunOperation(eMetaOperation_Serialize, agent, type, nullptr, &stream);
        if (answer != eMetaOp_Succeed) {
            delete agent;
            return answer;
        }
        // An agent refers to resources by position, so each index is checked while the agent can
        // still be thrown away. With 3 resources the indices 0 to 2 pass, and -1 or 3 ends the
        // read.
        for (int index : agent->mResources) {
            if (index < 0 || index >= chore.GetNumResources()) {
                ConsolePrintf("Chore: agent '%s' of '%s' names resource %d of %d\n", agent->mAgentName.c_str(),
                              chore.mName.c_str(), index, chore.GetNumResources());
                // Not adopted yet, so nothing else would free it.
                delete agent;
                return eMetaOp_Fail;
            }
        }
        chore.AdoptAgent(agent);
    }
    return eMetaOp_Succeed;
}

// Keeps the order of ReadChoreParts, resources before agents. The first part that fails ends the
// writing with its answer, and what was already written stays in the stream.
int WriteChoreParts(Chore& chore, MetaStream& stream) {
    for (const Ptr<ChoreResource>& resource : chore.mPtrResources) {
        const int answer =
            Meta_RunOperation(eMetaOperation_Serialize, resource.Get(), GetTypeDescription<ChoreResource>(), nullptr, &stream);
        if (answer != eMetaOp_Succeed)
            return answer;
    }
    for (const Ptr<ChoreAgent>& agent : chore.mPtrAgents) {
        const int answer =
            Meta_RunOperation(eMetaOperation_Serialize, agent.Get(), GetTypeDescription<ChoreAgent>(), nullptr, &stream);
        if (answer != eMetaOp_Succeed)
            return answer;
    }
    return eMetaOp_Succeed;
}

// Both refusals, for depth and for counts, come before Clear, so a chore that is refused by them
// keeps the parts it had.
int ReadChoreParts(Chore& chore, MetaStream& stream) {
    ChoreReadDepthScope depth;
    if (depth.TooDeep()) {
        ConsolePrintf("Chore: '%s' nests chores too deep\n", chore.mName.c_str());
        return eMetaOp_Fail;
    }
    if (!ChoreCountsFit(chore, stream))
        return eMetaOp_Fail;
    // Copied out first because Clear starts the chore over, and the counts are members of that
    // chore.
    const int32_t resources = chore.mNumResources;
    const int32_t agents = chore.mNumAgents;
    // Reading into a used chore starts it over.
    chore.Clear();
    int answer = ReadChoreResources(chore, stream, resources);
    if (answer != eMetaOp_Succeed)
        return answer;
    // Links are resolved once every resource is in, and not at all when a resource failed to read.
    ResolveReadChoreLinks(chore);
    answer = ReadChoreAgents(chore, stream, agents);
    return answer;
}

int ChoreSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    Chore& chore = AsChore(pObj);
    MetaStream* stream = ChoreStreamOf(pUserData);
    KV_FAIL_COND_V_MSG(stream == nullptr, eMetaOp_Fail, "Chore: serialised without a stream\n");
    if (stream->IsWriting()) {
        // The member walk writes these two fields, and the reader has nothing else to tell it how
        // many parts follow, so they are brought up to date just before.
        chore.mNumResources = chore.GetNumResources();
        chore.mNumAgents = chore.GetNumAgents();
    }
    const int members = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (members != eMetaOp_Succeed)
        return members;
    if (stream->IsWriting())
        return WriteChoreParts(chore, *stream);
    const int answer = ReadChoreParts(chore, *stream);
    // A refused read leaves the counts telling what was read.
    chore.mNumResources = chore.GetNumResources();
    chore.mNumAgents = chore.GetNumAgents();
    return answer;
}

// The user data must point at a float. ChoreResource::SetResource asks for a sub-chore's length by
// this operation and then prefers the master cut's.
int ChoreGetLength(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    *static_cast<float*>(pUserData) = AsChore(pObj).mLength;
    return eMetaOp_Succeed;
}

// 3: the chore plays inside the chore whose resource it is (a nested instance).
int ChoreAddToChoreInst(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The user data is the enclosing chore's context. A refusal by PlayNested, such as a chore
    // that already plays in the enclosing chain, becomes a failed operation.
    const auto* context = static_cast<const ChoreResourceContext*>(pUserData);
    if (context == nullptr)
        return eMetaOp_Fail;
    return ChoreInst::PlayNested(AsChore(pObj), *context) ? eMetaOp_Succeed : eMetaOp_Fail;
}

int ChoreLoadDependants(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
    AsChore(pObj).LoadDependants();
    return eMetaOp_Succeed;
}

// Runs `id` on every resource and agent after the chore's own members.
int ChoreRunOnParts(int32_t id, Chore& chore, void* pUserData) {
    int answer = eMetaOp_Succeed;
    for (const Ptr<ChoreResource>& resource : chore.mPtrResources)
        if (Meta_RunOperation(id, resource.Get(), GetTypeDescription<ChoreResource>(), nullptr, pUserData) == eMetaOp_Fail)
            answer = eMetaOp_Fail;
    for (const Ptr<ChoreAgent>& agent : chore.mPtrAgents)
        if (Meta_RunOperation(id, agent.Get(), GetTypeDescription<ChoreAgent>(), nullptr, pUserData) == eMetaOp_Fail)
            answer = eMetaOp_Fail;
    return answer;
}

// The resources and agents are not described members, so the default operation alone would miss
// them. They are run even when the members failed, and the members' failure then takes precedence.
int ChoreStateCrc(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int members = MetaOperation_StateCrc(pObj, pClassDesc, pMember, pUserData);
    const int parts = ChoreRunOnParts(eMetaOperation_StateCrc, AsChore(pObj), pUserData);
    return members == eMetaOp_Fail ? members : parts;
}

// Built like the checksum above: the default pass covers the described members, the second pass
// the parts, with the same user data so both add to one request.
int ChoreCollectByType(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int members = MetaOperation_CollectObjectsOfType(pObj, pClassDesc, pMember, pUserData);
    const int parts = ChoreRunOnParts(eMetaOperation_CollectByType, AsChore(pObj), pUserData);
    return members == eMetaOp_Fail ? members : parts;
}

int ChoreSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // Expects a String as user data and does not test for null.
    AsChore(pObj).mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

int ChorePreload(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The user data is an optional float; without one the chore preloads with an offset of 0.
    AsChore(pObj).Preload(pUserData != nullptr ? *static_cast<const float*>(pUserData) : 0.0f);
    return eMetaOp_Succeed;
}

int ChoreRegisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int answer = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    // The user data is the chore's own record. The chore learns of it just when the default
    // operation has succeeded, so a failed registration leaves its earlier record in place.
    if (answer == eMetaOp_Succeed)
        AsChore(pObj).SetHandleObjectInfo(static_cast<HandleObjectInfo*>(pUserData));
    return answer;
}

// ---- Descriptions ---------------------------------------------------------------------------

void DescribeChore(MetaClassDescription* desc) {
    // Static, because the description goes on using these records after the function returns. The
    // array sizes must grow with the entries: 12 members take the slots 0 to 11, and 10 operations
    // the slots 0 to 9.
    static MetaMemberRecord sMembers[12];
    static MetaOperationEntry sOps[10];
    desc->mpLifecycle = &MetaStandardLifecycle<Chore>::kTable;
    desc->mpExt = "chore";
    MetaAddOperation(desc, sOps[0], eMetaOperation_GetLength, &ChoreGetLength);
    MetaAddOperation(desc, sOps[1], eMetaOperation_AddToChoreInst, &ChoreAddToChoreInst);
    MetaAddOperation(desc, sOps[2], eMetaOperation_LoadDependants, &ChoreLoadDependants);
    MetaAddOperation(desc, sOps[3], eMetaOperation_SetName, &ChoreSetName);
    MetaAddOperation(desc, sOps[4], eMetaOperation_StateCrc, &ChoreStateCrc);
    // Replaces the default member walk, which ChoreSerialize still calls itself as its first step.
    MetaAddOperation(desc, sOps[5], eMetaOperation_Serialize, &ChoreSerialize);
    MetaAddOperation(desc, sOps[6], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
    MetaAddOperation(desc, sOps[7], eMetaOperation_RegisterEmbedded, &ChoreRegisterEmbedded);
    MetaAddOperation(desc, sOps[8], eMetaOperation_CollectByType, &ChoreCollectByType);
    MetaAddOperation(desc, sOps[9], eMetaOperation_Preload, &ChorePreload);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(Chore, mName), GetTypeDescription<String>());
    members.Add(sMembers[1], "mFlags", KV_META_OFFSET_OF(Chore, mFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[2], "mLength", KV_META_OFFSET_OF(Chore, mLength), GetTypeDescription<float>());
    // Described as plain ints like any other member, though their values are recomputed from the
    // arrays on each write and again after each read.
    members.Add(sMembers[3], "mNumResources", KV_META_OFFSET_OF(Chore, mNumResources), GetTypeDescription<int>());
    members.Add(sMembers[4], "mNumAgents", KV_META_OFFSET_OF(Chore, mNumAgents), GetTypeDescription<int>());
    members.Add(sMembers[5], "mEditorProps", KV_META_OFFSET_OF(Chore, mEditorProps), GetTypeDescription<PropertySet>(),
                kMetaMember_SkipStateCrc);
    members.Add(sMembers[6], "mChoreSceneFile", KV_META_OFFSET_OF(Chore, mChoreSceneFile), GetTypeDescription<String>());
    members.Add(sMembers[7], "mRenderDelay", KV_META_OFFSET_OF(Chore, mRenderDelay), GetTypeDescription<int>(),
                kMetaMember_SkipStateCrc);
    members.Add(sMembers[8], "mSynchronizedToLocalization", KV_META_OFFSET_OF(Chore, mSynchronizedToLocalization),
                GetTypeDescription<LocalizeInfo>());
    members.Add(sMembers[9], "mDependencies", KV_META_OFFSET_OF(Chore, mDependencies),
                GetTypeDescription<DependencyLoader<1>>(), kMetaMember_SkipStateCrc);
    members.Add(sMembers[10], "mToolProps", KV_META_OFFSET_OF(Chore, mToolProps), GetTypeDescription<ToolProps>(),
                kMetaMember_SkipStateCrc | kMetaMember_Marker20);
    members.Add(sMembers[11], "mWalkPaths", KV_META_OFFSET_OF(Chore, mWalkPaths),
                GetTypeDescription<Map<Symbol, WalkPath>>());
}

// The member walk in ChoreResourceSerialize works from this list, so mVersion, mFlags and
// mbEmbedded must be in it: the reading of the embedded object is steered by them.
void DescribeChoreResource(MetaClassDescription* desc) {
    using R = ChoreResource;
    static MetaMemberRecord sMembers[21];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &MetaStandardLifecycle<R>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &ChoreResourceSerialize);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mpChore", KV_META_OFFSET_OF(R, mpChore), GetTypeDescription<Ptr<PtrBase>>());
    members.Add(sMembers[1], "mVersion", KV_META_OFFSET_OF(R, mVersion), GetTypeDescription<int>());
    members.Add(sMembers[2], "mResName", KV_META_OFFSET_OF(R, mResName), GetTypeDescription<Symbol>());
    members.Add(sMembers[3], "mResLength", KV_META_OFFSET_OF(R, mResLength), GetTypeDescription<float>());
    members.Add(sMembers[4], "mPriority", KV_META_OFFSET_OF(R, mPriority), GetTypeDescription<int>());
    members.Add(sMembers[5], "mFlags", KV_META_OFFSET_OF(R, mFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[6], "mResourceGroup", KV_META_OFFSET_OF(R, mResourceGroup), GetTypeDescription<String>());
    members.Add(sMembers[7], "mhObject", KV_META_OFFSET_OF(R, mhObject), GetTypeDescription<HandleBase>());
    members.Add(sMembers[8], "mControlAnimation", KV_META_OFFSET_OF(R, mControlAnimation), GetTypeDescription<Animation>());
    members.Add(sMembers[9], "mBlocks", KV_META_OFFSET_OF(R, mBlocks), GetTypeDescription<DCArray<R::Block>>());
    members.Add(sMembers[10], "mbNoPose", KV_META_OFFSET_OF(R, mbNoPose), GetTypeDescription<bool>());
    members.Add(sMembers[11], "mbEmbedded", KV_META_OFFSET_OF(R, mbEmbedded), GetTypeDescription<bool>());
    members.Add(sMembers[12], "mbEnabled", KV_META_OFFSET_OF(R, mbEnabled), GetTypeDescription<bool>());
    members.Add(sMembers[13], "mbIsAgentResource", KV_META_OFFSET_OF(R, mbIsAgentResource), GetTypeDescription<bool>());
    members.Add(sMembers[14], "mbViewGraphs", KV_META_OFFSET_OF(R, mbViewGraphs), GetTypeDescription<bool>());
    members.Add(sMembers[15], "mbViewEmptyGraphs", KV_META_OFFSET_OF(R, mbViewEmptyGraphs), GetTypeDescription<bool>());
    members.Add(sMembers[16], "mbViewProperties", KV_META_OFFSET_OF(R, mbViewProperties), GetTypeDescription<bool>());
    members.Add(sMembers[17], "mbViewResourceGroups", KV_META_OFFSET_OF(R, mbViewResourceGroups),
                GetTypeDescription<bool>());
    members.Add(sMembers[18], "mResourceProperties", KV_META_OFFSET_OF(R, mResourceProperties),
                GetTypeDescription<PropertySet>());
    members.Add(sMembers[19], "mResourceGroupInclude", KV_META_OFFSET_OF(R, mResourceGroupInclude),
                GetTypeDescription<Map<String, float>>());
    // Listed last although the class declares it before mResourceProperties. The list, not the
    // class layout, is what the description holds.
    members.Add(sMembers[20], "mAAStatus", KV_META_OFFSET_OF(R, mAAStatus), GetTypeDescription<AutoActStatus>());
}

void DescribeChoreResourceBlock(MetaClassDescription* desc) {
    using B = ChoreResource::Block;
    static MetaMemberRecord sMembers[5];
    desc->mpLifecycle = &MetaStandardLifecycle<B>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mStartTime", KV_META_OFFSET_OF(B, mStartTime), GetTypeDescription<float>());
    members.Add(sMembers[1], "mEndTime", KV_META_OFFSET_OF(B, mEndTime), GetTypeDescription<float>());
    members.Add(sMembers[2], "mbLoopingBlock", KV_META_OFFSET_OF(B, mbLoopingBlock), GetTypeDescription<bool>());
    members.Add(sMembers[3], "mScale", KV_META_OFFSET_OF(B, mScale), GetTypeDescription<float>());
    // Not stored, which leaves four stored members: two floats, a bool and a float, 13 bytes. The
    // minimum sizes of the block array below count on this.
    members.Add(sMembers[4], "mbSelected", KV_META_OFFSET_OF(B, mbSelected), GetTypeDescription<bool>(),
                kMetaMember_NotSerialized);
}

// ---- The block array --------------------------------------------------------------------

using ChoreBlockArray = DCArray<ChoreResource::Block>;

// Block sizes of the stored elements are small whole numbers: read as a float they are
// denormals, which no block's start time is. So a first word in that range opens a block,
// and anything else (0, a real time) is an element stored bare.
constexpr uint32_t kChoreBlockMinSize = 4;
constexpr uint32_t kChoreBlockMaxSize = 0x007FFFFF;
// The fewest bytes a stored element takes: its block size and the four members.
constexpr uint64_t kChoreBlockMinBytes = 4 + 4 + 4 + 1 + 4;

// Looks at the first element and answers for the whole array, so it has to be called with the
// stream right behind the count and at least one element expected.
bool ChoreBlocksAreBare(MetaStream& stream) {
    // The test needs a raw word to look at. A stream of another type, or one with fewer than four
    // bytes left, is taken to have its elements in blocks.
    if (stream.GetStreamType() != 0 || stream.GetBytesLeft() < 4)
        return false;
    const uint64_t start = stream.GetPos();
    uint32_t word = 0;
    stream.SerializeUInt32(&word);
    // The word is part of the first element, as its block size or its start time, so the stream
    // goes back for the real read.
    stream.SetPos(start);
    return word < kChoreBlockMinSize || word > kChoreBlockMaxSize;
}

int ChoreBlocksSerializeOne(ChoreResource::Block& block, MetaStream& stream, bool inBlock) {
    MetaClassDescription* type = GetTypeDescription<ChoreResource::Block>();
    MetaElementScope scope(&stream, stream.IsWriting() ? &block : nullptr);
    if (inBlock)
        stream.BeginBlock();
    const int result = Meta_RunOperation(eMetaOperation_Serialize, &block, type, nullptr, &stream);
    if (inBlock)
        stream.EndBlock();
    // An element can answer success although the stream ran out under it. The read error turns
    // that into a failure, while any other answer is passed on unchanged.
    return stream.HasReadError() && result == eMetaOp_Succeed ? eMetaOp_Fail : result;
}

// 74: the count, then each element in its block; the first element that does not answer 1
// stops the loop with its answer. Reading grows the array by the count first (3 when that
// fails) and starts each element from the block defaults.
int ChoreBlocksSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& blocks = *static_cast<ChoreBlockArray*>(pObj);
    auto& stream = *static_cast<MetaStream*>(pUserData);
    int32_t count = blocks.GetSize();
    const bool counted = MetaSerializeCount(&stream, count);
    MetaNamedScope scope(&stream, "DCArray");
    stream.SetObjectAsArrayType();
    // Tested after the name scope and the array mark, so both are also applied to a stream whose
    // count could not be read.
    if (!counted)
        return eMetaOp_Fail;
    // An empty array is complete with its count; in particular there is no first word to look at
    // for the stored form.
    if (count <= 0)
        return eMetaOp_Succeed;
    if (stream.IsWriting()) {
        for (ChoreResource::Block& block : blocks) {
            const int result = ChoreBlocksSerializeOne(block, stream, true);
            if (result != eMetaOp_Succeed)
                return result;
        }
        return eMetaOp_Succeed;
    }
    const bool bare = ChoreBlocksAreBare(stream);
    // The two forms differ by the size word: 100 elements need at least 1700 bytes in blocks but
    // just 1300 bare. Asking for 17 each would wrongly refuse a short array of the bare form at
    // the end of a stream.
    if (!MetaCountFits(&stream, count, bare ? kChoreBlockMinBytes - 4 : kChoreBlockMinBytes, "DCArray"))
        return eMetaOp_Fail;
    if (!blocks.Resize(count))
        return eMetaOp_OutOfMemory;
    for (int32_t i = 0; i < count; ++i) {
        // Elements are added behind those already there, so the target should be empty. It is for
        // a resource that ReadChoreResources has just created.
        ChoreResource::Block* block = blocks.AddElement();
        if (block == nullptr)
            return eMetaOp_OutOfMemory;
        // When an element fails, it and those before it stay in the array, and the caller decides
        // what becomes of the whole.
        const int result = ChoreBlocksSerializeOne(*block, stream, !bare);
        if (result != eMetaOp_Succeed)
            return result;
    }
    return eMetaOp_Succeed;
}

// Puts in the array's own serialise operation and leaves the rest to the general DCArray
// description. No lifecycle is set here, unlike for the other types.
void DescribeChoreBlockArray(MetaClassDescription* desc) {
    static MetaOperationEntry sSerialize;
    MetaAddOperation(desc, sSerialize, eMetaOperation_Serialize, &ChoreBlocksSerialize);
    MetaDCArrayDescriptor<ChoreResource::Block>::DescribeMembers(desc);
}

// An agent needs no serialise function of its own: its members are the whole stored form. Its
// mResources are plain positions in the chore's resources, which is why the check against the
// resource count is made by ReadChoreAgents, where the chore is known.
void DescribeChoreAgent(MetaClassDescription* desc) {
    using A = ChoreAgent;
    static MetaMemberRecord sMembers[7];
    static MetaOperationEntry sOps[2];
    desc->mpLifecycle = &MetaStandardLifecycle<A>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
    // The agent has nothing to load for itself; the operation is answered directly.
    MetaAddOperation(desc, sOps[1], eMetaOperation_LoadDependants, &MetaOperation_AnswerDone);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mpChore", KV_META_OFFSET_OF(A, mpChore), GetTypeDescription<Ptr<PtrBase>>());
    members.Add(sMembers[1], "mAgentName", KV_META_OFFSET_OF(A, mAgentName), GetTypeDescription<String>());
    members.Add(sMembers[2], "mFlags", KV_META_OFFSET_OF(A, mFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[3], "mResources", KV_META_OFFSET_OF(A, mResources), GetTypeDescription<DCArray<int>>());
    members.Add(sMembers[4], "mAttachment", KV_META_OFFSET_OF(A, mAttachment), GetTypeDescription<A::Attachment>());
    members.Add(sMembers[5], "mAABinding", KV_META_OFFSET_OF(A, mAABinding), GetTypeDescription<ActorAgentBinding>());
    members.Add(sMembers[6], "mAgentEnabledRule", KV_META_OFFSET_OF(A, mAgentEnabledRule), GetTypeDescription<Rule>());
}

// The seven members sit inside the agent's stored form through its mAttachment member and are not
// read or written on their own by the code here.
void DescribeChoreAgentAttachment(MetaClassDescription* desc) {
    using T = ChoreAgent::Attachment;
    static MetaMemberRecord sMembers[7];
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mbDoAttach", KV_META_OFFSET_OF(T, mbDoAttach), GetTypeDescription<bool>());
    members.Add(sMembers[1], "mAttachTo", KV_META_OFFSET_OF(T, mAttachTo), GetTypeDescription<String>(),
                kMetaMember_Marker1000);
    members.Add(sMembers[2], "mAttachToNode", KV_META_OFFSET_OF(T, mAttachToNode), GetTypeDescription<String>());
    members.Add(sMembers[3], "mAttachPos", KV_META_OFFSET_OF(T, mAttachPos), GetTypeDescription<Vector3>());
    members.Add(sMembers[4], "mAttachQuat", KV_META_OFFSET_OF(T, mAttachQuat), GetTypeDescription<Quaternion>());
    members.Add(sMembers[5], "mbAttachPreserveWorldPos", KV_META_OFFSET_OF(T, mbAttachPreserveWorldPos),
                GetTypeDescription<bool>());
    members.Add(sMembers[6], "mbLeaveAttachedWhenComplete", KV_META_OFFSET_OF(T, mbLeaveAttachedWhenComplete),
                GetTypeDescription<bool>());
}

void DescribeActorAgentBinding(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<ActorAgentBinding>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mActorName", KV_META_OFFSET_OF(ActorAgentBinding, mActorName), GetTypeDescription<String>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Chore>::Get() {
    return MetaBuildDescription<Chore>(&DescribeChore);
}

MetaClassDescription* MetaTypeDescriptor<ChoreResource>::Get() {
    return MetaBuildDescription<ChoreResource>(&DescribeChoreResource);
}

MetaClassDescription* MetaTypeDescriptor<ChoreResource::Block>::Get() {
    return MetaBuildDescription<ChoreResource::Block>(&DescribeChoreResourceBlock);
}

MetaClassDescription* MetaTypeDescriptor<Chore::EnumExtentsMode>::Get() {
    using T = Chore::EnumExtentsMode;
    static constexpr const char* kNames[] = {"eLangRes", "eSpillout"};
    // Runs parallel to the names: a new value needs an entry in both arrays at the same place. The
    // size of this one sets the number of value records and the count handed over.
    static constexpr int32_t kNumbers[] = {T::eLangRes, T::eSpillout};
    // The lambda captures nothing, so it serves as a plain describing function like the others;
    // the static arrays inside it keep the records alive.
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaEnumWrapperRecords sRecords;
        static MetaValueName sValues[std::size(kNumbers)];
        MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<T>::kTable, offsetof(T, mVal),
                                MetaBaseClassOffset<T, EnumBase>(), sValues, kNames, kNumbers,
                                int32_t(std::size(kNumbers)));
    });
}

MetaClassDescription* MetaTypeDescriptor<DCArray<ChoreResource::Block>>::Get() {
    return MetaBuildDescription<DCArray<ChoreResource::Block>>(&DescribeChoreBlockArray);
}

MetaClassDescription* MetaTypeDescriptor<ChoreAgent>::Get() {
    return MetaBuildDescription<ChoreAgent>(&DescribeChoreAgent);
}

MetaClassDescription* MetaTypeDescriptor<ChoreAgent::Attachment>::Get() {
    return MetaBuildDescription<ChoreAgent::Attachment>(&DescribeChoreAgentAttachment);
}

MetaClassDescription* MetaTypeDescriptor<ActorAgentBinding>::Get() {
    return MetaBuildDescription<ActorAgentBinding>(&DescribeActorAgentBinding);
}

// Names the member types ahead of the types that hold them: attachment before agent, block before
// block array before resource, and the chore after its parts. Asking for a description is what
// builds it, so the results are not kept.
void Chore_RegisterTypes() {
    GetTypeDescription<ActorAgentBinding>();
    GetTypeDescription<ChoreAgent::Attachment>();
    GetTypeDescription<ChoreResource::Block>();
    GetTypeDescription<DCArray<ChoreResource::Block>>();
    GetTypeDescription<Chore::EnumExtentsMode>();
    GetTypeDescription<ChoreAgent>();
    GetTypeDescription<ChoreResource>();
    GetTypeDescription<DependencyLoader<1>>();
    // Asked for here because ReadEmbeddedObject finds an embedded object's type by name, and a
    // stored look-at could otherwise meet a type nobody has asked for yet.
    GetTypeDescription<Procedural_LookAt>();
    GetTypeDescription<Chore>();
    GetTypeDescription<DCArray<Ptr<ChoreAgent>>>();
    GetTypeDescription<DCArray<Ptr<ChoreResource>>>();
    GetTypeDescription<Handle<Chore>>();
    // The playing side comes last: ChoreInst and its agent instances, whose descriptions have a
    // lifecycle but no members to store.
    Chore_RegisterInstanceTypes();
}
