// Property sets as resources: the ".prop" layout in meta streams, the resource operations of
// the type (load, save, embedded-set registration, preload, equality) and the reader that
// fills a set from a JSON document.
#include <yajl/yajl_parse.h>

#include <cstring>
#include <map>

#include "containers/Deque.h"
#include "containers/List.h"
#include "core/console/ConsoleBase.h"
#include "core/eventlog/EventLog.h"
#include "core/jobs/JobScheduler.h"
#include "core/threads/Thread.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/ListDescription.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/types/MetaLifecycles.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/streams/base/DataStream.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/MetaLoadRequest.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/handles/ResourceOperations.h"
#include "core/text/SymbolTable.h"

namespace {

// Bits of the flag word that files never set; a read or a write keeps them as they were.
constexpr int32_t kKeptFlagBits = 0x1000 | 0x2000;
constexpr int32_t kCurrentPropVersion = 2;
// Smallest stored size of a group (type name and key count) and of a key (its name).
constexpr uint64_t kMinGroupBytes = 12;
constexpr uint64_t kMinKeyBytes = 8;

using ParentReferences = List<Handle<PropertySet>>;

String StreamName(MetaStream* stream) {
    const Symbol name = stream->GetName();
    return name.IsEmpty() ? String("(stream)") : SymbolTable::NameOf(name);
}

// Bytes left in the stream's current section; the JSON stream has no byte count (no bound).
bool CountFits(MetaStream* stream, int32_t count, uint64_t bytesEach) {
    if (count < 0)
        return false;
    if (stream->GetStreamType() != 0)
        return true;
    const uint64_t size = stream->GetSize();
    const uint64_t pos = stream->GetPos();
    const uint64_t left = size > pos ? size - pos : 0;
    return uint64_t(count) <= left / bytesEach;
}

bool SerializeName(MetaStream* stream, int32_t version, Symbol* pName, bool typeName) {
    if (version != 0)
        return stream->SerializeSymbol(pName);
    String text;
    if (!stream->SerializeString(&text))
        return false;
    *pName = Symbol(typeName ? MetaType_ApplyRenames(text) : text);
    return true;
}

int SerializeValue(MetaStream* stream, const Symbol& key, void* value, MetaClassDescription* type) {
    stream->BeginObject(key, value);
    const int result = Meta_RunOperation(eMetaOperation_Serialize, value, type, nullptr, stream);
    stream->EndObject(key);
    return result;
}

bool IsFresh(const PropertySet& set) {
    return set.GetKeyMapSize() == 0 && set.GetNumParents() == 0 && set.GetNumChildren() == 0 &&
           set.GetKeyCallbackCount() == 0 && set.GetForward().GetHandleObjectInfo() == nullptr;
}

}  // namespace

// The ".prop" layout: the default member pass (version, flags), then in one block the parent
// references, the keys grouped by value type and, when flagged, a trailing set.
struct PropertySetSerializer {
    static int Write(PropertySet* set, MetaStream* stream) {
        set->mPropVersion = kCurrentPropVersion;
        if (set->mPropertyFlags.Test(eMadeNonPurgable)) {
            if (set->mpHandleInfo != nullptr)
                set->mpHandleInfo->SetNonPurgable(false);
            set->mPropertyFlags.Clear(eMadeNonPurgable);
        }
        const int32_t kept = set->mPropertyFlags.mFlags & kKeptFlagBits;
        set->mPropertyFlags.mFlags &= ~kKeptFlagBits;
        const int members = MetaOperation_Serialize(set, GetTypeDescription<PropertySet>(), nullptr, stream);
        set->mPropertyFlags.mFlags |= kept;
        if (members != eMetaOp_Succeed)
            return members;
        stream->BeginBlock();
        ParentReferences parents;
        if (!set->mPropertyFlags.Test(eRuntime)) {
            // Anonymous, in-memory, transient and flagged parents are never written.
            for (const PropertySet::ParentInfo& entry : set->mParentList) {
                HandleObjectInfo* record = entry.mhParent.GetHandleObjectInfo();
                PropertySet* parent = entry.mhParent.IsLoaded() ? PropertySet::SetOf(entry.mhParent) : nullptr;
                if (record == nullptr)
                    continue;
                if (parent == nullptr ||
                    (!record->IsDetached() && !parent->mPropertyFlags.Test(eTransient | eNotParentReference)))
                    parents.push_back(entry.mhParent);
            }
        }
        int result = Meta_RunOperation(eMetaOperation_Serialize, &parents, GetTypeDescription<ParentReferences>(),
                                       nullptr, stream) == eMetaOp_Succeed
                         ? eMetaOp_Succeed
                         : eMetaOp_Fail;
        // Keys of one type sit together, each group ascending by key; the groups go in the
        // order of their type names' Symbol values, so that equal sets give equal files.
        std::multimap<uint64_t, PropertySet::KeyInfo*> groups;
        for (PropertySet::KeyInfo* info : *set)
            if (info->mValue.HasValue())
                groups.emplace(info->mValue.GetType()->GetTypeNameSymbol().GetCRC(), info);
        int32_t groupCount = 0;
        for (auto it = groups.begin(); it != groups.end(); it = groups.upper_bound(it->first))
            ++groupCount;
        stream->SerializeInt(&groupCount);
        for (auto it = groups.begin(); it != groups.end();) {
            MetaClassDescription* type = it->second->mValue.GetType();
            auto end = groups.upper_bound(it->first);
            Symbol typeName = type->GetTypeNameSymbol();
            stream->SerializeSymbol(&typeName);
            int32_t keyCount = static_cast<int32_t>(std::distance(it, end));
            stream->SerializeInt(&keyCount);
            for (; it != end; ++it) {
                Symbol key = it->second->mKeyName;
                stream->SerializeSymbol(&key);
                if (SerializeValue(stream, key, it->second->mValue.GetData(), type) != eMetaOp_Succeed)
                    result = eMetaOp_Fail;
            }
        }
        stream->EndBlock();
        return result;
    }

    // Reads into `set` directly: keys are written through KeyInfo::SetValue as they arrive.
    static int Read(PropertySet* set, MetaStream* stream) {
        set->mPropVersion = 0;
        const int32_t before = set->mPropertyFlags.mFlags;
        set->mPropertyFlags.mFlags &= ~kKeptFlagBits;
        const int members = MetaOperation_Serialize(set, GetTypeDescription<PropertySet>(), nullptr, stream);
        if (uint32_t(set->mPropVersion) > uint32_t(kCurrentPropVersion))
            set->mPropVersion = 1;
        if (members != eMetaOp_Succeed) {
            set->mPropertyFlags.mFlags = before;
            ConsolePrintf("Property set '%s': its header cannot be read\n", StreamName(stream).c_str());
            return members;
        }
        // 0x1000 and 0x2000 are the set's own, never the file's; the file's anonymous and
        // read-preserved bits do not count either.
        set->mPropertyFlags.mFlags &= ~int32_t(eAnonymousHandle | eReadPreserved | kKeptFlagBits);
        set->mPropertyFlags.mFlags |= before & (kKeptFlagBits | eAnonymousHandle);
        stream->BeginBlock();
        int result = ReadParents(set, stream) ? eMetaOp_Succeed : eMetaOp_Fail;
        if (result == eMetaOp_Succeed && !ReadKeys(set, stream))
            result = eMetaOp_Fail;
        if (result == eMetaOp_Succeed && set->mPropertyFlags.Test(eTrailingSet)) {
            PropertySet trailing;
            if (PropertySet::SerializeSet(stream, &trailing) != eMetaOp_Succeed)
                result = eMetaOp_Fail;
            // The trailing set is gone: a later write must not promise one.
            set->mPropertyFlags.Clear(eTrailingSet);
        }
        stream->EndBlock();
        if (stream->HasReadError())
            result = eMetaOp_Fail;
        if (result == eMetaOp_Succeed)
            LoadParents(set, stream);
        set->mPropertyFlags.mFlags = (set->mPropertyFlags.mFlags & ~int32_t(eReadPreserved)) | (before & eReadPreserved);
        return result;
    }

    static bool ReadParents(PropertySet* set, MetaStream* stream) {
        ParentReferences parents;
        if (Meta_RunOperation(eMetaOperation_Serialize, &parents, GetTypeDescription<ParentReferences>(), nullptr,
                              stream) != eMetaOp_Succeed) {
            ConsolePrintf("Property set '%s': its parent references cannot be read\n", StreamName(stream).c_str());
            return false;
        }
        // The new parent list replaces the old one without a change report.
        set->UnhookFromParents(true);
        for (const Handle<PropertySet>& parent : parents)
            set->AppendParentEntry(parent);
        return true;
    }

    static bool ReadKeys(PropertySet* set, MetaStream* stream) {
        int32_t groupCount = -1;
        if (!stream->SerializeInt(&groupCount) || !CountFits(stream, groupCount, kMinGroupBytes)) {
            ConsolePrintf("Property set '%s': bad key group count %d\n", StreamName(stream).c_str(), groupCount);
            return false;
        }
        for (; groupCount >= 1; --groupCount) {
            Symbol typeName;
            int32_t keyCount = 0;
            if (!SerializeName(stream, set->mPropVersion, &typeName, true) || !stream->SerializeInt(&keyCount) ||
                !CountFits(stream, keyCount, kMinKeyBytes)) {
                ConsolePrintf("Property set '%s': truncated key group\n", StreamName(stream).c_str());
                return false;
            }
            MetaClassDescription* type = MetaClassDescription::FindByTypeNameCrc(typeName.GetCRC());
            if (type == nullptr) {
                ConsolePrintf("Property set '%s': value type %s is not known\n", StreamName(stream).c_str(),
                              SymbolTable::NameOf(typeName).c_str());
                return false;
            }
            for (int32_t i = 0; i < keyCount; ++i) {
                Symbol key;
                if (!SerializeName(stream, set->mPropVersion, &key, false)) {
                    ConsolePrintf("Property set '%s': truncated key name\n", StreamName(stream).c_str());
                    return false;
                }
                PropertySet::KeyInfo* info = nullptr;
                PropertySet* owner = nullptr;
                set->FindKeyInfo(key, &info, &owner, PropertySet::eFindForWriting);
                if (info == nullptr)
                    return false;
                stream->BeginObject(key, nullptr);
                info->SetValue(owner, nullptr, type);
                const int result = Meta_RunOperation(eMetaOperation_Serialize, info->mValue.GetData(), type, nullptr,
                                                     stream);
                stream->EndObject(key);
                if (result != eMetaOp_Succeed || stream->HasReadError()) {
                    ConsolePrintf("Property set '%s': the value of key %s cannot be read\n", StreamName(stream).c_str(),
                                  SymbolTable::NameOf(key).c_str());
                    return false;
                }
            }
        }
        return true;
    }

    // Parents named by a resource address load now on the main thread, or join the loads of
    // the stream being read elsewhere.
    static void LoadParents(PropertySet* set, MetaStream* stream) {
        for (const PropertySet::ParentInfo& entry : set->mParentList) {
            HandleObjectInfo* record = entry.mhParent.GetHandleObjectInfo();
            if (record == nullptr || record->GetObjectName().IsEmpty() || record->IsLoaded())
                continue;
            record->LoadOrQueue(stream);
        }
    }

    // Sets embedded in sets are read (and later destroyed) recursively: a file of some 6,000
    // nested sets overflowed the stack. Deeper than this is refused.
    static constexpr int kMaxNestedSets = 256;

    // Reads into a set that already holds something: the file is read into a new set first,
    // so that a damaged file leaves the set as it was; then the parents and keys move over.
    static int ReadInto(PropertySet* set, MetaStream* stream) {
        thread_local int tDepth = 0;
        struct DepthScope {
            DepthScope() { ++tDepth; }
            ~DepthScope() { --tDepth; }
        } scope;
        if (tDepth > kMaxNestedSets) {
            ConsolePrintf("Property set '%s': sets nested deeper than %d\n", StreamName(stream).c_str(), kMaxNestedSets);
            return eMetaOp_Fail;
        }
        if (IsFresh(*set))
            return Read(set, stream);
        PropertySet read;
        read.mPropertyFlags = set->mPropertyFlags;
        read.mPropertyFlags.Clear(eAnonymousHandle);
        const int result = Read(&read, stream);
        if (result != eMetaOp_Succeed)
            return result;
        const int32_t anonymous = set->mPropertyFlags.mFlags & eAnonymousHandle;
        set->mPropVersion = read.mPropVersion;
        set->mPropertyFlags.mFlags = (read.mPropertyFlags.mFlags & ~int32_t(eAnonymousHandle)) | anonymous;
        set->UnhookFromParents(true);
        for (const PropertySet::ParentInfo& entry : read.mParentList)
            set->AppendParentEntry(entry.mhParent);
        for (PropertySet::KeyInfo* info : read) {
            PropertySet::KeyInfo* target = nullptr;
            PropertySet* owner = nullptr;
            set->FindKeyInfo(info->mKeyName, &target, &owner, PropertySet::eFindForWriting);
            if (target != nullptr)
                target->SetValue(owner, info->mValue.GetData(), info->mValue.GetType());
        }
        return result;
    }
};

int PropertySet::SerializeSet(MetaStream* stream, PropertySet* set) {
    if (stream == nullptr || set == nullptr)
        return eMetaOp_Fail;
    // What reading or writing the set triggers (loads, chores) does not land in the event
    // that is open around it.
    EventMuteScope mute;
    return stream->IsWriting() ? PropertySetSerializer::Write(set, stream) : PropertySetSerializer::ReadInto(set, stream);
}

void PropertySet::FinishValues(MetaStream* stream) {
    struct {
        PropertySet* mpSet;
        MetaStream* mpStream;
    } data{this, stream};
    for (KeyInfo* info : *this)
        if (info->mValue.HasValue() && info->mValue.GetType()->FindOperation(eMetaOperation_PropertySetRead) != nullptr)
            Meta_RunOperation(eMetaOperation_PropertySetRead, info->mValue.GetData(), info->mValue.GetType(), nullptr,
                              &data);
}

void PropertySet::PrepareValuesForSave(MetaSaveRequest& request) {
    struct {
        Ptr<ResourceConcreteLocation> mpLocation;
        Symbol mName;
        bool mbFlag;
    } data{request.mpLocation, request.mName, request.mParams.mbCompress};
    for (KeyInfo* info : *this)
        if (info->mValue.HasValue() &&
            info->mValue.GetType()->FindOperation(eMetaOperation_PrepareValueForSave) != nullptr)
            Meta_RunOperation(eMetaOperation_PrepareValueForSave, info->mValue.GetData(), info->mValue.GetType(),
                              nullptr, &data);
}

// ---- Saving -------------------------------------------------------------------------------

namespace {

// The save in flight of each file, so that saves of one file (from any set) run in order.
std::map<Symbol, Ptr<DeferredCall>>& SavesInFlight() {
    static std::map<Symbol, Ptr<DeferredCall>> sSaves;
    return sSaves;
}

void CompleteSaveOfFile(const Symbol& name) {
    auto found = SavesInFlight().find(name);
    if (found == SavesInFlight().end())
        return;
    Ptr<DeferredCall> previous = found->second;  // the call erases the entry
    if (DeferredCallQueue* queue = DeferredCallQueue::Get())
        queue->CompleteNowIfSet(previous, 0);
    SavesInFlight().erase(name);
}

// A set's save has replaced its file (or failed): the file has no save in flight any more.
void OnSetSaved(void* pObj, bool) {
    const DeferredCall* call = static_cast<PropertySet*>(pObj)->PendingSaveSlot().Get();
    for (auto it = SavesInFlight().begin(); it != SavesInFlight().end(); ++it) {
        if (it->second.Get() == call) {
            SavesInFlight().erase(it);
            return;
        }
    }
}

// Writes the set's image to a temporary file that replaces the resource: on the main thread
// the bytes are copied on a job and the replacement runs on the main loop.
int SaveSet(PropertySet* set, MetaSaveRequest& request) {
    if (!request.mpLocation)
        return eMetaOp_Fail;
    set->CompletePendingSave();
    CompleteSaveOfFile(request.mName);
    if (!Thread::IsMainThread() || DeferredCallQueue::Get() == nullptr)
        return MetaOperation_SaveToResourceLocationReplacing(set, GetTypeDescription<PropertySet>(), request);
    const int result = MetaOperation_SaveToResourceLocationAsync(set, GetTypeDescription<PropertySet>(), nullptr,
                                                                 request, set->PendingSaveSlot(), &OnSetSaved);
    if (result == eMetaOp_Succeed && set->HasPendingSave())
        SavesInFlight()[request.mName] = set->PendingSaveSlot();
    return result;
}

}  // namespace

void PropertySet::CompletePendingSave() {
    if (!mpPendingSave)
        return;
    Ptr<DeferredCall> pending = mpPendingSave;  // the call clears the slot
    if (DeferredCallQueue* queue = DeferredCallQueue::Get())
        queue->CompleteNowIfSet(pending, 0);
    mpPendingSave = nullptr;
}

// ---- Meta operations ----------------------------------------------------------------------

namespace {

PropertySet* AsSet(void* pObj) {
    return static_cast<PropertySet*>(pObj);
}

int OpSerializePropertySet(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    return PropertySet::SerializeSet(static_cast<MetaStream*>(pUserData), AsSet(pObj));
}

int OpSerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData);
    auto* stream = static_cast<MetaStream*>(pUserData);
    if (stream != nullptr && stream->IsReading()) {
        AsSet(pObj)->HookParents();
        AsSet(pObj)->FinishValues(stream);
    }
    return result == eMetaOp_Succeed ? eMetaOp_Succeed : eMetaOp_Fail;
}

int OpSetName(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

int OpAddEmbeddedHandles(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed || pObj == nullptr)
        return result;
    auto* record = static_cast<HandleObjectInfo*>(pUserData);
    AsSet(pObj)->SetHandleInfo(record);
    if (PropertySet::QualifiesForEmbedded(record))
        AsSet(pObj)->RegisterEmbeddedSets(record);
    return eMetaOp_Succeed;
}

int OpRemoveEmbeddedHandles(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_RemoveEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed || pObj == nullptr)
        return result;
    PropertySet* set = AsSet(pObj);
    HandleObjectInfo* record = set->GetHandleInfo();
    if (PropertySet::QualifiesForEmbedded(record))
        set->UnregisterEmbeddedSets();
    if (record != nullptr && record->HasFlags(eHandleCacheAddress) && !record->IsDetached()) {
        set->DetachChildren();
        set->ForgetHandleInfo();
    }
    return eMetaOp_Succeed;
}

int OpSave(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* request = static_cast<MetaSaveRequest*>(pUserData);
    if (pObj == nullptr || request == nullptr)
        return eMetaOp_Fail;
    AsSet(pObj)->PrepareValuesForSave(*request);
    return SaveSet(AsSet(pObj), *request);
}

// Copying and deleting the resource wait for a save in flight.
template <int32_t kId>
int OpAfterPendingSave(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    if (pObj != nullptr)
        AsSet(pObj)->CompletePendingSave();
    return Meta_GetDefaultOperation(kId)(pObj, pClassDesc, pMember, pUserData);
}

// A copy is whole when the operation answers: the new set's save, which may have started
// asynchronously, is finished here, so the caller can read the copy at once.
int OpCopy(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = OpAfterPendingSave<eMetaOperation_CopyToLocation>(pObj, pClassDesc, pMember, pUserData);
    if (auto* request = static_cast<MetaCopyRequest*>(pUserData); request != nullptr && request->mpResultObject != nullptr)
        AsSet(request->mpResultObject)->CompletePendingSave();
    return result;
}

int OpPreload(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    PropertySet* set = AsSet(pObj);
    if (set == nullptr)
        return eMetaOp_Succeed;
    for (PropertySet::KeyInfo* info : *set)
        if (info->mValue.HasValue())
            Meta_RunOperation(eMetaOperation_Preload, info->mValue.GetData(), info->mValue.GetType(), nullptr,
                              pUserData);
    const float delay = pUserData != nullptr ? *static_cast<float*>(pUserData) : 0.0f;
    for (const PropertySet::ParentInfo& entry : set->GetParentList())
        if (HandleObjectInfo* record = entry.mhParent.GetHandleObjectInfo())
            record->LoadAsync(delay);
    return eMetaOp_Succeed;
}

int OpEquals(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaAreEqualData*>(pUserData);
    if (pObj == nullptr || data == nullptr || data->mpOther == nullptr)
        return eMetaOp_Fail;
    data->mbEqual = AsSet(pObj)->IsEqual(*static_cast<const PropertySet*>(data->mpOther));
    return eMetaOp_Succeed;
}

// Operation 15 of the key map: every key's operation 15 in key order; 1 only when none
// answered 0 (a key without a value answers 2 and adds nothing).
int OpKeyMapStateCrc(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    MetaClassDescription* keyType = GetTypeDescription<PropertySet::KeyInfo>();
    bool ok = true;
    for (PropertySet::KeyInfo* info : *static_cast<const PropertySet::KeyMap*>(pObj))
        ok = Meta_RunOperation(eMetaOperation_StateCrc, info, keyType, nullptr, pUserData) != eMetaOp_Fail && ok;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void DescribeKeyMap(MetaClassDescription* desc) {
    static MetaOperationEntry sStateCrc;
    desc->AddFlags(kMetaClass_NotSerialized);
    desc->mpLifecycle = &MetaOwnerMadeLifecycle::kTable;  // a set's keys are made by the set
    MetaAddOperation(desc, sStateCrc, eMetaOperation_StateCrc, &OpKeyMapStateCrc);
    // Its entries' type is described with it, so that a set's description reaches its keys'.
    GetTypeDescription<PropertySet::KeyInfo>();
}

using KeyInfoType = PropertySet::KeyInfo;

void DescribeKeyInfo(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sStateCrc;
    desc->mpLifecycle = &MetaOwnerMadeLifecycle::kTable;  // keys are made by their sets
    MetaAddOperation(desc, sStateCrc, eMetaOperation_StateCrc, &PropertySet::KeyInfo::MetaOperation_StateCrc);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mKeyName", KV_META_OFFSET_OF(KeyInfoType, mKeyName), GetTypeDescription<Symbol>());
    members.Add(sMembers[1], "mFlags", KV_META_OFFSET_OF(KeyInfoType, mFlags), GetTypeDescription<Flags>(),
                kMetaMember_NotSerialized);
    members.Add(sMembers[2], "mValue", KV_META_OFFSET_OF(KeyInfoType, mValue), GetTypeDescription<PropertyValue>());
}

void DescribePropertySet(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sOps[11];
    desc->mpExt = "prop";
    desc->mpLifecycle = &MetaStandardLifecycle<PropertySet>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mPropVersion", KV_META_OFFSET_OF(PropertySet, mPropVersion), GetTypeDescription<int32_t>());
    members.Add(sMembers[1], "mPropertyFlags", KV_META_OFFSET_OF(PropertySet, mPropertyFlags),
                GetTypeDescription<Flags>());
    // The keys follow the member pass in their own layout.
    members.Add(sMembers[2], "mKeyMap", PropertySet::KeyMapOffset(), GetTypeDescription<PropertySet::KeyMap>(),
                kMetaMember_NotSerialized);
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &OpSerializePropertySet);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SerializeFinish, &OpSerializeFinish);
    MetaAddOperation(desc, sOps[2], eMetaOperation_SetName, &OpSetName);
    MetaAddOperation(desc, sOps[3], eMetaOperation_RegisterEmbedded, &OpAddEmbeddedHandles);
    MetaAddOperation(desc, sOps[4], eMetaOperation_UnregisterEmbedded, &OpRemoveEmbeddedHandles);
    MetaAddOperation(desc, sOps[5], eMetaOperation_LoadResource, &MetaOperation_LoadFromLocation);
    MetaAddOperation(desc, sOps[6], eMetaOperation_SaveResource, &OpSave);
    MetaAddOperation(desc, sOps[7], eMetaOperation_CopyToLocation, &OpCopy);
    MetaAddOperation(desc, sOps[8], eMetaOperation_DeleteFromLocation,
                     &OpAfterPendingSave<eMetaOperation_DeleteFromLocation>);
    MetaAddOperation(desc, sOps[9], eMetaOperation_Preload, &OpPreload);
    MetaAddOperation(desc, sOps[10], eMetaOperation_AreEqual, &OpEquals);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<PropertySet>::Get() {
    return MetaBuildDescription<PropertySet>(&DescribePropertySet);
}

MetaClassDescription* MetaTypeDescriptor<PropertySet::KeyMap>::Get() {
    return MetaBuildDescription<PropertySet::KeyMap>(&DescribeKeyMap);
}

MetaClassDescription* MetaTypeDescriptor<PropertySet::KeyInfo>::Get() {
    return MetaBuildDescription<PropertySet::KeyInfo>(&DescribeKeyInfo);
}

int PropertySet::KeyInfo::MetaOperation_StateCrc(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                 void* pUserData) {
    PropertyValue& value = static_cast<KeyInfo*>(pObj)->mValue;
    void* data = value.GetData();
    // No value, or a large value whose heap copy is missing: nothing to add.
    if (data == nullptr)
        return eMetaOp_NotHandled;
    return Meta_RunOperation(eMetaOperation_StateCrc, data, value.GetType(), nullptr, pUserData);
}

int64_t PropertySet::KeyMapOffset() {
    return KV_META_OFFSET_OF(PropertySet, mKeyMap);
}

// ---- JSON documents -----------------------------------------------------------------------

namespace {

// The reader's state: the set that receives values (top of the stack; null inside a container
// whose values are dropped), the pending member name and, inside arrays, the index that names
// the next element. The document is one object, whose members become the set's keys, or one
// array, whose elements become the keys "0", "1", ...; a bare value at the top level has no
// key name and stops the parse.
struct JsonPropReader {
    // Each level is an embedded set, and sets are destroyed (and copied) recursively: a
    // document nested thousands deep would overflow the stack. The meta streams' JSON limit.
    static constexpr int kMaxDepth = 256;

    String mPendingKey;
    Deque<PropertySet*> mSets;
    Deque<int> mIndices;
    int mDepth = 0;
    bool mbNotAnObject = false;
    bool mbTooDeep = false;

    static JsonPropReader& Of(void* context) { return *static_cast<JsonPropReader*>(context); }

    String TakeKeyName() {
        if (!mPendingKey.empty() || mIndices.empty()) {
            String name = mPendingKey;
            mPendingKey = String();
            return name;
        }
        return String(mIndices.back()++);
    }
    // A value outside the top-level object or array.
    int RefuseTopLevel() {
        mbNotAnObject = true;
        return 0;
    }
    template <class T>
    int Put(const T& value) {
        if (mDepth == 0)
            return RefuseTopLevel();
        const String name = TakeKeyName();
        if (PropertySet* top = mSets.back())
            top->SetKeyValue(Symbol(name), &value, GetTypeDescription<T>(), true);
        return 1;
    }
    int Open(bool array) {
        if (mDepth >= kMaxDepth) {
            mbTooDeep = true;
            return 0;
        }
        if (mDepth++ == 0) {
            // The document's object or array: its values go into the root set.
            if (array)
                mIndices.push_back(0);
            return 1;
        }
        const String name = TakeKeyName();
        PropertySet* top = mSets.back();
        if (!name.empty() && top != nullptr) {
            PropertySet empty;
            top->SetKeyValue(Symbol(name), &empty, GetTypeDescription<PropertySet>(), true);
            mSets.push_back(top->GetEmbeddedPropertySet(Symbol(name), true));
        } else {
            mSets.push_back(nullptr);  // nowhere to put it: its values are dropped
        }
        if (array)
            mIndices.push_back(0);
        return 1;
    }
    int Close(bool array) {
        if (--mDepth > 0)
            mSets.pop_back();
        if (array && !mIndices.empty())
            mIndices.pop_back();
        return 1;
    }
};

int JsonNull(void* ctx) {
    return JsonPropReader::Of(ctx).Put(int32_t(0));
}
int JsonBoolean(void* ctx, int value) {
    return JsonPropReader::Of(ctx).Put(value != 0);
}
int JsonInteger(void* ctx, long long value) {
    return JsonPropReader::Of(ctx).Put(static_cast<int32_t>(value));
}
int JsonDouble(void* ctx, double value) {
    return JsonPropReader::Of(ctx).Put(value);
}
int JsonString(void* ctx, const unsigned char* text, size_t length) {
    return JsonPropReader::Of(ctx).Put(String(reinterpret_cast<const char*>(text), length));
}
int JsonMapKey(void* ctx, const unsigned char* text, size_t length) {
    JsonPropReader& reader = JsonPropReader::Of(ctx);
    reader.mPendingKey = length != 0 ? String(reinterpret_cast<const char*>(text), length)
                                     : String("Zero length JSON Key String");
    return 1;
}
int JsonStartMap(void* ctx) {
    return JsonPropReader::Of(ctx).Open(false);
}
int JsonEndMap(void* ctx) {
    return JsonPropReader::Of(ctx).Close(false);
}
int JsonStartArray(void* ctx) {
    return JsonPropReader::Of(ctx).Open(true);
}
int JsonEndArray(void* ctx) {
    return JsonPropReader::Of(ctx).Close(true);
}

const yajl_callbacks kJsonPropCallbacks = {&JsonNull,     &JsonBoolean, &JsonInteger,    &JsonDouble,
                                           nullptr,       &JsonString,  &JsonStartMap,   &JsonMapKey,
                                           &JsonEndMap,   &JsonStartArray, &JsonEndArray};

}  // namespace

bool PropertySet::ReadJSON(PropertySet* set, const Ptr<DataStream>& stream) {
    if (set == nullptr || !stream)
        return false;
    const uint64_t size = stream->GetSize();
    if (size == 0 || size > UINT32_MAX) {
        ConsolePrintf("JSON property document '%s' is empty or too large\n",
                      SymbolTable::NameOf(stream->GetAddress().GetResource()).c_str());
        return false;
    }
    String text;
    if (!text.resize(size)) {
        ConsolePrintf("JSON property document '%s' does not fit in memory\n",
                      SymbolTable::NameOf(stream->GetAddress().GetResource()).c_str());
        return false;
    }
    DataStreamOp op;
    op.mpBuffer = text.data();
    op.mSize = size;
    if (!stream->Read(op) || op.mDone != size) {
        ConsolePrintf("JSON property document '%s' cannot be read\n",
                      SymbolTable::NameOf(stream->GetAddress().GetResource()).c_str());
        return false;
    }
    JsonPropReader reader;
    reader.mSets.push_back(set);
    yajl_handle parser = yajl_alloc(&kJsonPropCallbacks, nullptr, &reader);
    if (parser == nullptr)
        return false;
    yajl_config(parser, yajl_allow_comments, 1);
    yajl_config(parser, yajl_dont_validate_strings, 1);
    yajl_status status = yajl_parse(parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    if (status == yajl_status_ok)
        status = yajl_complete_parse(parser);
    if (reader.mbNotAnObject)
        ConsolePrintf("JSON property document '%s' is not an object or an array at its top level\n",
                      SymbolTable::NameOf(stream->GetAddress().GetResource()).c_str());
    else if (reader.mbTooDeep)
        ConsolePrintf("JSON property document '%s' is nested deeper than %d\n",
                      SymbolTable::NameOf(stream->GetAddress().GetResource()).c_str(), JsonPropReader::kMaxDepth);
    else if (status != yajl_status_ok)
        ConsolePrintf("JSON property document '%s' is malformed\n",
                      SymbolTable::NameOf(stream->GetAddress().GetResource()).c_str());
    yajl_free(parser);
    return status == yajl_status_ok;
}
