/*
 * Builds the reflection descriptions of the sound types. Each Get hands MetaBuildDescription a
 * function that sets the lifecycle table and, where the type has them, the extension, flags,
 * operations and members. The member records and operation entries are function-local statics, so
 * they outlive the call that fills them. Banks take a path of their own: BankLoad answers the load
 * requests and makes a SoundEventBankDummy. The two agent modules get a lifecycle that refuses
 * creation.
 */
#include "sound/SoundTypes.h"

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/handles/MetaLoadRequest.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceLogicalLocation.h"

SoundEventBankDummy::SoundEventBankDummy(const Ptr<ResourceConcreteLocation>& location, const Symbol& name)
    : mpLocation(location), mName(name) {}

// Copying and destruction are defined here, where the included header makes
// ResourceConcreteLocation a complete type for mpLocation.
SoundEventBankDummy::SoundEventBankDummy(const SoundEventBankDummy& other) = default;

SoundEventBankDummy::~SoundEventBankDummy() = default;

namespace {

// 22 of the sound resources: any name is accepted and nothing changes.
int AcceptName(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

// One float member of the reverb definition, in stream order.
struct ReverbMember {
    // The member's name as the description gives it, with its byte offset within
    // SoundReverbDefinition below.
    const char* mpName;
    int64_t mOffset;
};

// Takes name and offset from one argument, so the two cannot drift apart:
// KV_REVERB_MEMBER(mfDecayTime) gives {"mfDecayTime", offset of mfDecayTime}.
#define KV_REVERB_MEMBER(name) {#name, KV_META_OFFSET_OF(SoundReverbDefinition, name)}

// DescribeReverb adds the members in the order of this table, so moving or inserting an entry
// changes the stream order. Each field named here must be a float, because all of them are
// described as one.
const ReverbMember kReverbFloats[] = {
    KV_REVERB_MEMBER(mfRoomEffectLevel),         KV_REVERB_MEMBER(mfRoomEffectLevelHighFrequency),
    KV_REVERB_MEMBER(mfRoomEffectLevelLowFrequency), KV_REVERB_MEMBER(mfDecayTime),
    KV_REVERB_MEMBER(mfDecayHighFrequencyRatio), KV_REVERB_MEMBER(mfReflections),
    KV_REVERB_MEMBER(mfReflectionsDelay),        KV_REVERB_MEMBER(mfReverb),
    KV_REVERB_MEMBER(mfReverbDelay),             KV_REVERB_MEMBER(mfHighFrequencyReference),
    KV_REVERB_MEMBER(mfLowFrequencyReference),   KV_REVERB_MEMBER(mfDiffusion),
    KV_REVERB_MEMBER(mfDensity),
};

#undef KV_REVERB_MEMBER

// 13 with the present table; it sizes the record array below, so a new entry needs no other
// change.
constexpr int kReverbFloatCount = static_cast<int>(sizeof(kReverbFloats) / sizeof(kReverbFloats[0]));

void DescribeReverb(MetaClassDescription* desc) {
    // Slot 0 is mbEnabled and the floats follow: mfRoomEffectLevel (i = 0) takes slot 1 and
    // mfDensity (i = 12) takes slot 13, the last of 14.
    static MetaMemberRecord sMembers[1 + kReverbFloatCount];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &MetaStandardLifecycle<SoundReverbDefinition>::kTable;
    desc->mpExt = "reverb";
    MetaAddOperation(desc, sOps[0], eMetaOperation_SetName, &AcceptName);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mbEnabled", KV_META_OFFSET_OF(SoundReverbDefinition, mbEnabled),
                GetTypeDescription<bool>());
    for (int i = 0; i < kReverbFloatCount; ++i)
        members.Add(sMembers[1 + i], kReverbFloats[i].mpName, kReverbFloats[i].mOffset, GetTypeDescription<float>());
}

// A preset is a single number with neither extension nor operations. Its field must stay an int,
// since the description reaches it by offset as one.
void DescribePreset(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<SoundReverbPreset>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mPreset", KV_META_OFFSET_OF(SoundReverbPreset, mPreset), GetTypeDescription<int>());
}

void DescribeSnapshot(MetaClassDescription* desc) {
    using SoundBusSnapshot::Snapshot;
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &MetaStandardLifecycle<Snapshot>::kTable;
    desc->mpExt = "bussnapshot";
    MetaAddOperation(desc, sOps[0], eMetaOperation_SetName, &AcceptName);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mfFadeTime", KV_META_OFFSET_OF(Snapshot, mfFadeTime), GetTypeDescription<float>());
    // The described type must match the field exactly, as the offset carries no type: here a
    // volume for each bus, keyed by the bus's symbol.
    members.Add(sMembers[1], "mBusVolumes", KV_META_OFFSET_OF(Snapshot, mBusVolumes),
                GetTypeDescription<Map<Symbol, float>>());
}

void DescribeSuite(MetaClassDescription* desc) {
    using SoundBusSnapshot::SnapshotSuite;
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &MetaStandardLifecycle<SnapshotSuite>::kTable;
    desc->mpExt = "snapshotsuite";
    MetaAddOperation(desc, sOps[0], eMetaOperation_SetName, &AcceptName);
    MetaMemberList members(desc);
    // The suite refers to its snapshots by handle, each under a symbol, and does not contain them;
    // a snapshot is a resource with an extension of its own.
    members.Add(sMembers[0], "mSnapshotMap", KV_META_OFFSET_OF(SnapshotSuite, mSnapshotMap),
                GetTypeDescription<Map<Symbol, Handle<SoundBusSnapshot::Snapshot>>>());
}

// Bank 25: finds the bank file; a load makes a bank object that only records where it is.
int BankLoad(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The user data must be a MetaLoadRequest. It carries the name, the kind and perhaps a
    // location in, and mbExists, the location found and the new object out.
    auto& request = *static_cast<MetaLoadRequest*>(pUserData);
    bool found = false;
    // A location given by the caller is the only one asked; there is no wider search when it lacks
    // the bank.
    if (request.mpLocation) {
        found = request.mpLocation->HasResource(request.mName);
    } else {
        // The result is written back into the request, so the caller learns where the bank is, and
        // the constructor below can use it.
        request.mpLocation = ResourceFinder::LocateConcrete(request.mName);
        found = static_cast<bool>(request.mpLocation);
    }
    // Recorded before the kinds part ways, so it is valid even when the operation fails.
    request.mbExists = found;
    if (!found || request.mKind != MetaLoadRequest::eLoadRequest_Load) {
        // A probe succeeds even for a missing bank; its answer is mbExists, not the result code.
        if (request.mKind == MetaLoadRequest::eLoadRequest_Probe)
            return eMetaOp_Succeed;
        // Locate is judged by the location alone: one passed in by the caller gives success even
        // where mbExists is false.
        if (request.mKind == MetaLoadRequest::eLoadRequest_Locate)
            return request.mpLocation ? eMetaOp_Succeed : eMetaOp_Fail;
        // Reached by a load whose bank was not found, and by any other kind of request, found or
        // not.
        return eMetaOp_Fail;
    }
    // The nothrow form gives null when memory runs out, which becomes a result code instead of an
    // exception.
    auto* bank = new (std::nothrow) SoundEventBankDummy(request.mpLocation, request.mName);
    if (bank == nullptr)
        return eMetaOp_OutOfMemory;
    // From here the request holds the only pointer to the bank, so whoever made the request has to
    // see to its deletion.
    request.mpObject = bank;
    return eMetaOp_Succeed;
}

// Bank 69: answers 1 in the user data.
int BankAnswerOne(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    *static_cast<int32_t*>(pUserData) = 1;
    return eMetaOp_Succeed;
}

// No members are described: a bank's location and name come from the constructor call in BankLoad,
// not from a stream.
void DescribeBank(MetaClassDescription* desc) {
    static MetaOperationEntry sOps[2];
    desc->AddFlags(kMetaClass_NoAsyncLoad | kMetaClass_Marker4000000);
    desc->mpLifecycle = &MetaStandardLifecycle<SoundEventBankDummy>::kTable;
    desc->mpExt = "bank";
    MetaAddOperation(desc, sOps[0], eMetaOperation_LoadResource, &BankLoad);
    // The handler writes an int32_t through the user data without a null check, so a caller of
    // operation 69 must pass the address of one.
    MetaAddOperation(desc, sOps[1], 69, &BankAnswerOne);
}

// Has no extension, as a context is described as an element of an ambience's mEvents array and not
// as a resource of its own.
void DescribeEventContext(MetaClassDescription* desc) {
    using SoundAmbience::EventContext;
    static MetaMemberRecord sMembers[6];
    desc->mpLifecycle = &MetaStandardLifecycle<EventContext>::kTable;
    MetaMemberList members(desc);
    // Kind 0 of the event names, where the reverb module's snapshot key uses kind 1; the two are
    // different types with different descriptions.
    members.Add(sMembers[0], "mEventname", KV_META_OFFSET_OF(EventContext, mEventname),
                GetTypeDescription<SoundEventName<0>>());
    members.Add(sMembers[1], "mPlayChance", KV_META_OFFSET_OF(EventContext, mPlayChance), GetTypeDescription<float>());
    // This and the three ranges after it share one description, so only name and offset tell them
    // apart; a mixed-up pair would still compile.
    members.Add(sMembers[2], "mSilentTimeRange", KV_META_OFFSET_OF(EventContext, mSilentTimeRange),
                GetTypeDescription<TRange<float>>());
    members.Add(sMembers[3], "mPlayTimeRange", KV_META_OFFSET_OF(EventContext, mPlayTimeRange),
                GetTypeDescription<TRange<float>>());
    members.Add(sMembers[4], "mVolumeRangedB", KV_META_OFFSET_OF(EventContext, mVolumeRangedB),
                GetTypeDescription<TRange<float>>());
    members.Add(sMembers[5], "mVolumeFadeTimeRange", KV_META_OFFSET_OF(EventContext, mVolumeFadeTimeRange),
                GetTypeDescription<TRange<float>>());
}

// Unlike the reverb, snapshot and suite descriptions, this one sets an extension but adds no
// SetName operation.
void DescribeAmbience(MetaClassDescription* desc) {
    using SoundAmbience::AmbienceDefinition;
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<AmbienceDefinition>::kTable;
    desc->mpExt = "ambience";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mEvents", KV_META_OFFSET_OF(AmbienceDefinition, mEvents),
                GetTypeDescription<DCArray<SoundAmbience::EventContext>>());
}

// The agent modules cannot be made through their descriptions.
template <class T>
struct NoCreateLifecycle {
    // Code that creates objects through a description gets null for these types and must cope with
    // it. Real modules need their agent and are made by CreateForAgent and SetupAgent.
    static void* Create() { return nullptr; }
    // The entries are positional. The two empty lambdas fill their slots with calls that do
    // nothing, while Delete and Destroy stay the standard ones, so that a module made for an agent
    // can still be destroyed through its description.
    static constexpr MetaLifecycleTable kTable{&Create,
                                               &MetaStandardLifecycle<T>::Delete,
                                               [](void*) {},
                                               [](void*, const void*) {},
                                               &MetaStandardLifecycle<T>::Destroy,
                                               nullptr};
};

}  // namespace

MetaClassDescription* MetaTypeDescriptor<SoundReverbDefinition>::Get() {
    return MetaBuildDescription<SoundReverbDefinition>(&DescribeReverb);
}
MetaClassDescription* MetaTypeDescriptor<SoundReverbPreset>::Get() {
    return MetaBuildDescription<SoundReverbPreset>(&DescribePreset);
}
MetaClassDescription* MetaTypeDescriptor<SoundBusSnapshot::Snapshot>::Get() {
    return MetaBuildDescription<SoundBusSnapshot::Snapshot>(&DescribeSnapshot);
}
MetaClassDescription* MetaTypeDescriptor<SoundBusSnapshot::SnapshotSuite>::Get() {
    return MetaBuildDescription<SoundBusSnapshot::SnapshotSuite>(&DescribeSuite);
}
MetaClassDescription* MetaTypeDescriptor<SoundEventBankDummy>::Get() {
    return MetaBuildDescription<SoundEventBankDummy>(&DescribeBank);
}
MetaClassDescription* MetaTypeDescriptor<SoundReverbInterface>::Get() {
    // The lambda captures nothing, so it can stand in for a named describe function; the lifecycle
    // is all this type sets.
    return MetaBuildDescription<SoundReverbInterface>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &NoCreateLifecycle<SoundReverbInterface>::kTable;
    });
}
MetaClassDescription* MetaTypeDescriptor<SoundListenerInterface>::Get() {
    return MetaBuildDescription<SoundListenerInterface>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &NoCreateLifecycle<SoundListenerInterface>::kTable;
    });
}
MetaClassDescription* MetaTypeDescriptor<SoundEventData>::Get() {
    return MetaBuildDescription<SoundEventData>([](MetaClassDescription* desc) {
        desc->AddFlags(kMetaClass_NoAsyncLoad | kMetaClass_SkipLocator);
        desc->mpLifecycle = &MetaStandardLifecycle<SoundEventData>::kTable;
        // The operations come from the class itself, so a change to what event data supports
        // belongs in its AddOperations and not here.
        SoundEventData::AddOperations(desc);
    });
}
MetaClassDescription* MetaTypeDescriptor<SoundEventSnapshotData>::Get() {
    return MetaBuildDescription<SoundEventSnapshotData>([](MetaClassDescription* desc) {
        // Carries the same two flags as SoundEventData; the operations are again the type's own.
        desc->AddFlags(kMetaClass_NoAsyncLoad | kMetaClass_SkipLocator);
        desc->mpLifecycle = &MetaStandardLifecycle<SoundEventSnapshotData>::kTable;
        SoundEventSnapshotData::AddOperations(desc);
    });
}
MetaClassDescription* MetaTypeDescriptor<SoundAmbience::EventContext>::Get() {
    return MetaBuildDescription<SoundAmbience::EventContext>(&DescribeEventContext);
}
MetaClassDescription* MetaTypeDescriptor<SoundAmbience::AmbienceDefinition>::Get() {
    return MetaBuildDescription<SoundAmbience::AmbienceDefinition>(&DescribeAmbience);
}

