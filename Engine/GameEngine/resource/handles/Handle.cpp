/*
 * Keeps a handle's pointer to its shared resource record and the reference count on that record in
 * step, and supplies the operations through which reflection reads, writes, converts and compares
 * handles. An address or name is first turned into a record by HandleObjectInfoTable; SetObject
 * then stores the record and releases the one held before. The Describe functions register the
 * operations, which receive the handle as an untyped pointer; typed handles add the type of T and
 * share HandleBase's operations where that type makes no difference. A handle lock also keeps a
 * lock count on its record, so changing its record means moving the lock as well as the reference.
 */
#include "resource/handles/Handle.h"

#include "core/digest/CRC.h"
#include "core/time/EngineFrameCounters.h"
#include "core/console/ErrorMacros.h"
#include "core/text/String.h"
#include "core/text/SymbolTable.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaStream.h"
#include "core/console/ConsoleBase.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfoTable.h"
#include "resource/handles/HandleObjectInfo.h"

// mpInfo is already null here through its default initialiser, so SetObject finds no previous
// record and only adds a reference. The constructor from a record relies on the same.
HandleBase::HandleBase(const HandleBase& other) {
    SetObject(other.mpInfo);
}

HandleBase::HandleBase(HandleObjectInfo* info) {
    SetObject(info);
}

HandleBase& HandleBase::operator=(const HandleBase& other) {
    SetObject(other.mpInfo);
    return *this;
}

// The old pointer is kept in a local so that the handle is already null when the release runs.
// Clearing twice drops one reference: the second call finds null, which is also why the destructor
// may follow an explicit Clear.
void HandleBase::Clear() {
    HandleObjectInfo* previous = mpInfo;
    mpInfo = nullptr;
    if (previous != nullptr)
        previous->ModifyRefCount(-1);
}

// Counting the new record before releasing the old one matters when both are the same: a record
// held only by this handle goes from 1 to 2 and back to 1. In the reverse order it would reach 0
// while still wanted.
void HandleBase::SetObject(HandleObjectInfo* info) {
    if (info != nullptr)
        info->ModifyRefCount(1);
    HandleObjectInfo* previous = mpInfo;
    mpInfo = info;
    if (previous != nullptr)
        previous->ModifyRefCount(-1);
}

// Unlike the overload that takes a record, this one adds no reference itself; adding one would
// leave the count too high for good. The lookup comes before the release, so asking again for the
// record already held does not drop its last reference in between. Without a table the handle
// becomes null and still releases what it held.
void HandleBase::SetObject(const ResourceAddress& address, MetaClassDescription* type) {
    HandleObjectInfoTable* table = HandleObjectInfoTable::Get();
    // The table's answer carries the reference this handle keeps.
    HandleObjectInfo* info = table != nullptr ? table->GetInfo(address, type) : nullptr;
    HandleObjectInfo* previous = mpInfo;
    mpInfo = info;
    if (previous != nullptr)
        previous->ModifyRefCount(-1);
}

void HandleBase::SetObjectByName(const char* name, MetaClassDescription* type) {
    SymbolTable::RegisterName(name);
    SetObject(ResourceAddress(Symbol(name)), type);
}

Symbol HandleBase::GetObjectName() const {
    return mpInfo != nullptr ? mpInfo->mObjectName : Symbol();
}

// Null has two meanings here: the handle is null, or its record exists with its type still open,
// as after reading a name whose type was not found.
MetaClassDescription* HandleBase::GetHandleMetaClassDescription() const {
    return mpInfo != nullptr ? mpInfo->mpDescription : nullptr;
}

void* HandleBase::GetHandleObjectPointer() const {
    return mpInfo != nullptr ? mpInfo->GetHandleObject() : nullptr;
}

bool HandleBase::IsUnavailable(const HandleBase& handle) {
    return handle.mpInfo == nullptr || handle.mpInfo->GetHandleObject() == nullptr;
}

bool HandleBase::IsLoaded() const {
    return mpInfo != nullptr && mpInfo->HasFlags(eHandleLoaded);
}

// Answers from the record's flags and name, without trying a load. The loaded flag is tested
// first, so a loaded record is loadable even when it has no name; the name and the other flags
// matter only for a record that is not loaded.
bool HandleBase::IsLoadable() const {
    if (mpInfo == nullptr)
        return false;
    return mpInfo->HasFlags(eHandleLoaded) ||
           (!mpInfo->mObjectName.IsEmpty() &&
            !mpInfo->HasFlags(eHandleCacheAddress | eHandleLoadFailed | eHandleObjectNotOwned));
}

// Reads mpObject directly, because GetHandleObject would load an absent object and mark the record
// as used, changing the very state being asked about. The last test keeps an object that was used
// in the current render frame: with mLastRenderedFrame at 120 the answer is false during frame 120
// and can become true in frame 121, if the lock count, flags and object allow it.
bool HandleBase::CanUnload() const {
    return mpInfo != nullptr && !mpInfo->HasFlags(eHandleLoading | eHandleObjectNotOwned | eHandleNonPurgable) &&
           mpInfo->GetLockCount() <= 0 && mpInfo->mpObject != nullptr &&
           mpInfo->mLastRenderedFrame != EngineFrameCounters::GetRenderFrameNumber();
}

bool HandleBase::HasLoadFailed() const {
    return mpInfo != nullptr && mpInfo->HasFlags(eHandleLoadFailed);
}

bool HandleBase::IsCached() const {
    return mpInfo != nullptr && mpInfo->HasFlags(eHandleCached);
}

bool HandleBase::IsDetached() const {
    return mpInfo != nullptr && mpInfo->IsDetached();
}

Ptr<ResourceConcreteLocation> HandleBase::GetLocation() const {
    return mpInfo != nullptr ? mpInfo->mpLocation : Ptr<ResourceConcreteLocation>();
}

// The output is written in both cases, so a null handle replaces whatever the caller's address
// held with a default one. GetObjectAddress follows the same rule.
void HandleBase::GetLocationAddress(ResourceAddress* pOut) const {
    if (mpInfo != nullptr)
        mpInfo->GetLocationAddress(pOut);
    else
        *pOut = ResourceAddress();
}

void HandleBase::GetObjectAddress(ResourceAddress* pOut) const {
    if (mpInfo != nullptr)
        mpInfo->GetObjectAddress(pOut);
    else
        *pOut = ResourceAddress();
}

bool HandleBase::Save() {
    return mpInfo != nullptr && mpInfo->Save();
}

bool HandleBase::Revert() {
    return mpInfo != nullptr && mpInfo->Revert();
}

// Two different records count as equal when they hold the same object. The objects are read
// without loading them, so the comparison has no side effect, but its answer can change over time:
// records A and B that share an object differ while B is not loaded and are equal once both are.
bool HandleBase::operator==(const HandleBase& other) const {
    if (mpInfo == nullptr || other.mpInfo == nullptr)
        return mpInfo == other.mpInfo;
    if (mpInfo->mpObject != nullptr && other.mpInfo->mpObject != nullptr)
        return mpInfo->mpObject == other.mpInfo->mpObject;
    return mpInfo == other.mpInfo;
}

bool HandleBase::IsObjectCached(const void* object) {
    HandleObjectInfoTable* table = HandleObjectInfoTable::Get();
    if (table == nullptr)
        return false;
    // The table answers with a handle, so the record found stays referenced until this function
    // returns. The record for the empty name stands for no resource, so finding it counts as not
    // cached, as a null answer does.
    HandleBase found = table->FindHandleByObject(object);
    return found.mpInfo != nullptr && found.mpInfo != table->GetEmptyRecord();
}

// Adds `delta`, which may be negative, to the lock count. Null is accepted and answers 0, so code
// that moves a lock can treat a null old or new record like a real one.
int32_t HandleLock_ModifyLock(HandleObjectInfo* info, int32_t delta) {
    return info != nullptr ? info->ModifyLockCount(delta) : 0;
}

// ---- Meta operations ---------------------------------------------------------------------

namespace {

// The cast also has to hold for a Handle<T> or HandleLock<T> passed as an untyped pointer. It does
// because those classes add no data members, virtual functions or further bases to HandleBase;
// adding some could move the base away from the object's start.
HandleBase& AsHandle(void* pObj) {
    return *static_cast<HandleBase*>(pObj);
}

// Reads a handle written as a name Symbol and a type CRC (streams of version 5 and later).
int ReadNamed(HandleBase& handle, MetaStream& stream) {
    Symbol name;
    if (!stream.SerializeSymbol(&name))
        return eMetaOp_Fail;
    // The writer puts no type CRC after an empty name, so reading must stop here. Reading eight
    // more bytes would take them from whatever follows the handle in the stream.
    if (name.IsEmpty())
        return eMetaOp_Succeed;  // leaves the handle as it was
    uint64_t typeCrc = 0;
    if (!stream.SerializeUInt64(&typeCrc))
        return eMetaOp_Fail;
    // A type this build lacks still gives the record of the name, so that the object holding
    // the handle loads; the record's type stays open until someone asks with one.
    MetaClassDescription* type = MetaClassDescription::FindByTypeNameCrc(typeCrc);
    if (type == nullptr)
        ConsolePrintf("Handle to '%s' names an unknown type %llu\n", SymbolTable::NameOf(name).c_str(),
                      static_cast<unsigned long long>(typeCrc));
    handle.SetObject(ResourceAddress(name), type);
    return eMetaOp_Succeed;
}

// Reads a handle written as the resource's file name (streams before version 5).
int ReadText(HandleBase& handle, MetaStream& stream) {
    String text;
    if (!stream.SerializeString(&text))
        return eMetaOp_Fail;
    // Text streams hold no type CRC, so the type has to come from the extension of the name. An
    // empty text leaves the handle as it was, as an empty name does in ReadNamed.
    if (text.empty())
        return eMetaOp_Succeed;
    // As for newer streams, an extension this build does not know still gives the record of the
    // name, so that the object holding the handle loads.
    MetaClassDescription* type = MetaClassDescription::FindByExtension(text.GetExtension().c_str());
    if (type == nullptr)
        ConsolePrintf("Handle to '%s' names no known resource type\n", text.c_str());
    handle.SetObject(ResourceAddress(text), type);
    return eMetaOp_Succeed;
}

// The lock of a HandleLock follows its record when an operation changed it.
template <MetaOperation Op>
int LockingOp(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    HandleBase& handle = AsHandle(pObj);
    HandleObjectInfo* before = handle.GetHandleObjectInfo();
    const int result = Op(pObj, pClassDesc, pMember, pUserData);
    HandleObjectInfo* after = handle.GetHandleObjectInfo();
    if (after != before) {
        HandleLock_ModifyLock(after, 1);
        HandleLock_ModifyLock(before, -1);
    }
    return result;
}

}  // namespace

int HandleBase::MetaOperation_Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    HandleBase& handle = AsHandle(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    KV_FAIL_COND_V_MSG(stream == nullptr, eMetaOp_Fail, "Handle serialised without a stream");
    if (stream->IsWriting()) {
        HandleObjectInfo* info = handle.mpInfo;
        // A record without a type is written as an empty name, because there would be no type CRC
        // to put after it. This also guards the lines below: a name that is not empty proves that
        // both `info` and its description are set.
        Symbol name = info != nullptr && info->mpDescription != nullptr ? info->mObjectName : Symbol();
        stream->SerializeSymbol(&name);
        if (!name.IsEmpty()) {
            uint64_t typeCrc = info->mpDescription->mHash.GetCRC();
            stream->SerializeUInt64(&typeCrc);
        }
        return eMetaOp_Succeed;
    }
    // A stream in neither mode is refused before anything is read from it.
    if (!stream->IsReading())
        return eMetaOp_Fail;
    // Version 5 is the first with a name Symbol and type CRC; a version 4 stream goes to ReadText.
    return stream->GetStreamVersion() >= 5 ? ReadNamed(handle, *stream) : ReadText(handle, *stream);
}

// From a type flagged as a handle this takes the source's record itself, so both then share one
// record with its type unchanged. HandleTypedOperations::ConvertFrom differs: it looks up a record
// of its own type by name. Sources without the flag, HandleLock among them, go to the default
// conversion.
int HandleBase::MetaOperation_ConvertFrom(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                          void* pUserData) {
    auto* data = static_cast<MetaConvertValueData*>(pUserData);
    if (data != nullptr && data->mpFromObjDesc != nullptr && data->mpFromObjDesc->HasFlag(kMetaClass_Handle) &&
        data->mpFromObj != nullptr) {
        AsHandle(pObj).SetObject(static_cast<const HandleBase*>(data->mpFromObj)->mpInfo);
        return eMetaOp_Succeed;
    }
    return MetaOperation_ConvertValue(pObj, pClassDesc, pMember, pUserData);
}

// Continues the running CRC with the eight bytes of the name's CRC, as they lie in memory. Neither
// the type nor the contents of the resource take part, so editing the resource leaves this value
// alone, while pointing the handle at another name changes the input. A null handle leaves the
// running value as it was.
int HandleBase::MetaOperation_StateCrc(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    HandleBase& handle = AsHandle(pObj);
    if (handle.mpInfo != nullptr) {
        const uint64_t name = handle.mpInfo->mObjectName.GetCRC();
        auto* data = static_cast<MetaStateCrcData*>(pUserData);
        data->mCrc = CRC32(data->mCrc, reinterpret_cast<const uint8_t*>(&name), sizeof(name));
    }
    return eMetaOp_Succeed;
}

// Loads the resource itself, then runs the same operation on the loaded object so that it can load
// what it refers to in turn. A null handle or a failed load counts as failure.
int HandleBase::MetaOperation_LoadDependants(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    HandleObjectInfo* info = AsHandle(pObj).mpInfo;
    if (info == nullptr || !info->Load(Ptr<BlowfishCipher>()))
        return eMetaOp_Fail;
    // The lock keeps the object loaded while its dependants are being loaded, which could
    // otherwise let it be unloaded under the running operation. There is no return between this
    // and the matching -1, so the lock is given back on failure too.
    info->ModifyLockCount(1);
    void* object = AsHandle(pObj).GetHandleObjectPointer();
    int result = eMetaOp_Fail;
    // `result` stays a failure when there is no object or no type to run the operation with. The
    // return below then narrows the outcome to two values: whatever is not success is reported as
    // failure.
    if (object != nullptr && info->mpDescription != nullptr)
        result = Meta_RunOperation(eMetaOperation_LoadDependants, object, info->mpDescription, nullptr, pUserData);
    info->ModifyLockCount(-1);
    return result == eMetaOp_Succeed ? eMetaOp_Succeed : eMetaOp_Fail;
}

// A null handle succeeds without touching the caller's String, so the caller should set it
// beforehand if it needs a known text for that case.
int HandleBase::MetaOperation_GetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    HandleBase& handle = AsHandle(pObj);
    if (handle.mpInfo != nullptr)
        *static_cast<String*>(pUserData) = handle.mpInfo->mObjectName.AsString();
    return eMetaOp_Succeed;
}

// The outcome goes into mbEqual; the return value only says that the comparison ran. A missing
// other object compares as unequal, even with a null handle. mpOther must point at a handle, since
// its type is not checked here.
int HandleBase::MetaOperation_Equivalence(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaAreEqualData*>(pUserData);
    data->mbEqual = data->mpOther != nullptr && AsHandle(pObj) == *static_cast<const HandleBase*>(data->mpOther);
    return eMetaOp_Succeed;
}

int HandleBase::MetaOperation_FromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    HandleBase& handle = AsHandle(pObj);
    const String& text = *static_cast<const String*>(pUserData);
    // This exact text, leading space included, stands for a null handle. It is tested before the
    // extension lookup, which would otherwise treat it as a resource name.
    if (text == String(" (empty)")) {
        handle.Clear();
        return eMetaOp_Succeed;
    }
    MetaClassDescription* type = MetaClassDescription::FindByExtension(text.GetExtension().c_str());
    // A text with an unknown extension fails before the handle is touched, so it keeps its record.
    // This is stricter than reading from a stream, where the name is accepted with its type left
    // open. An empty text is let through, to be turned into a null handle below.
    if (type == nullptr && !text.empty())
        return eMetaOp_Fail;
    handle.SetObject(ResourceAddress(text), type);
    HandleObjectInfoTable* table = HandleObjectInfoTable::Get();
    // An empty text leads to the cache's record for the empty name. Clearing the handle then makes
    // it truly null, so later null tests see that it refers to nothing.
    if (table != nullptr && handle.mpInfo == table->GetEmptyRecord())
        handle.Clear();
    return eMetaOp_Succeed;
}

int HandleBase::MetaOperation_Preload(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
    HandleObjectInfo* info = AsHandle(pObj).mpInfo;
    return info != nullptr && info->Preload() ? eMetaOp_Succeed : eMetaOp_Fail;
}

// The reference to an array of exactly eight entries lets the compiler reject a caller whose array
// has another size. Adding an operation means changing that size here, in the declaration and in
// the caller's array.
void HandleBase::DescribeHandleType(MetaClassDescription* desc, const MetaLifecycleTable* lifecycle,
                                    MetaOperationEntry (&ops)[8]) {
    desc->mpLifecycle = lifecycle;
    MetaAddOperation(desc, ops[0], eMetaOperation_Serialize, &HandleBase::MetaOperation_Serialize);
    MetaAddOperation(desc, ops[1], eMetaOperation_ConvertValue, &HandleBase::MetaOperation_ConvertFrom);
    MetaAddOperation(desc, ops[2], eMetaOperation_StateCrc, &HandleBase::MetaOperation_StateCrc);
    MetaAddOperation(desc, ops[3], eMetaOperation_LoadDependants, &HandleBase::MetaOperation_LoadDependants);
    MetaAddOperation(desc, ops[4], eMetaOperation_GetName, &HandleBase::MetaOperation_GetName);
    MetaAddOperation(desc, ops[5], eMetaOperation_AreEqual, &HandleBase::MetaOperation_Equivalence);
    MetaAddOperation(desc, ops[6], eMetaOperation_FromString, &HandleBase::MetaOperation_FromString);
    MetaAddOperation(desc, ops[7], eMetaOperation_Preload, &HandleBase::MetaOperation_Preload);
}

MetaClassDescription* MetaTypeDescriptor<HandleBase>::Get() {
    return MetaBuildDescription<HandleBase>([](MetaClassDescription* desc) {
        // Static, so that the entries outlive the call that fills them in.
        static MetaOperationEntry sOps[8];
        HandleBase::DescribeHandleType(desc, &MetaStandardLifecycle<HandleBase>::kTable, sOps);
    });
}

// ---- Handle locks ------------------------------------------------------------------------

namespace {

// Points `lock` at `info`, moving its lock: +1 on the new record first, then -1 on the old,
// whose reference may be the record's last.
void MoveLock(HandleBase& lock, HandleObjectInfo* info) {
    // When `info` is the record already held, its lock count goes from 1 to 2 and back to 1, so it
    // does not pass through 0. The new record gains its reference only in the last step, so the
    // caller must keep it alive until then.
    HandleObjectInfo* previous = lock.GetHandleObjectInfo();
    HandleLock_ModifyLock(info, 1);
    HandleLock_ModifyLock(previous, -1);
    lock.SetObject(info);
}

}  // namespace

int HandleLockOperations::FromString(HandleBase& lock, MetaClassDescription* type, void* pUserData) {
    const String& text = *static_cast<const String*>(pUserData);
    // The lookup goes into a separate handle, because setting the record on `lock` directly would
    // change it without moving its lock. `target` also holds the reference that keeps the new
    // record alive until MoveLock has added the lock's own.
    HandleBase target;
    target.SetObject(ResourceAddress(text), type);
    // Text that names nothing (the cache's empty-name record) leaves the lock empty.
    HandleObjectInfoTable* table = HandleObjectInfoTable::Get();
    HandleObjectInfo* info = target.GetHandleObjectInfo();
    if (table != nullptr && info == table->GetEmptyRecord())
        info = nullptr;
    // With `info` null this gives back the old lock and reference and leaves the lock null.
    MoveLock(lock, info);
    return eMetaOp_Succeed;
}

int HandleLockOperations::ConvertFrom(void* pObj, MetaClassDescription* type, MetaClassDescription* handleType,
                                      MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto* data = static_cast<MetaConvertValueData*>(pUserData);
    HandleBase& lock = AsHandle(pObj);
    if (data != nullptr && data->mpFromObj != nullptr && data->mpFromObjDesc != nullptr) {
        // Casting away const is only needed to fit the untyped parameter; FromString reads the
        // text and does not change it.
        if (data->mpFromObjDesc == GetTypeDescription<String>())
            return FromString(lock, type, const_cast<void*>(data->mpFromObj));
        // The types are compared by description pointer, so just the Handle<T> of the same T is
        // taken here. A handle of another type, or another HandleLock, goes to the default
        // conversion.
        if (data->mpFromObjDesc == handleType) {
            MoveLock(lock, static_cast<const HandleBase*>(data->mpFromObj)->GetHandleObjectInfo());
            return eMetaOp_Succeed;
        }
    }
    return MetaOperation_ConvertValue(pObj, pClassDesc, pMember, pUserData);
}

void HandleLockOperations::Describe(MetaClassDescription* desc, MetaOperationEntry (&ops)[5],
                                    const MetaLifecycleTable* lifecycle, MetaOperation fromString,
                                    MetaOperation convert) {
    // The handle flag is left out on purpose of the type's description: the conversions that test
    // for kMetaClass_Handle therefore do not take a lock as their source.
    desc->AddFlags(kMetaClass_Marker4);
    desc->mpLifecycle = lifecycle;
    // Reading moves the lock to the record read, as every other change of the record does.
    MetaAddOperation(desc, ops[0], eMetaOperation_Serialize, &LockingOp<&HandleBase::MetaOperation_Serialize>);
    // These two only read the handle, so they are registered without the LockingOp wrapper. The
    // text and conversion operations need none for the records they set themselves, since they go
    // through MoveLock.
    MetaAddOperation(desc, ops[1], eMetaOperation_StateCrc, &HandleBase::MetaOperation_StateCrc);
    MetaAddOperation(desc, ops[2], eMetaOperation_AreEqual, &HandleBase::MetaOperation_Equivalence);
    MetaAddOperation(desc, ops[3], eMetaOperation_FromString, fromString);
    MetaAddOperation(desc, ops[4], eMetaOperation_ConvertValue, convert);
}

// ---- Typed handles -----------------------------------------------------------------------

int HandleTypedOperations::Serialize(HandleBase& handle, MetaClassDescription* type, void* pUserData) {
    auto* stream = static_cast<MetaStream*>(pUserData);
    KV_FAIL_COND_V_MSG(stream == nullptr, eMetaOp_Fail, "Handle serialised without a stream");
    if (stream->IsWriting()) {
        HandleObjectInfo* info = handle.GetHandleObjectInfo();
        // Needs no description on the record, unlike the untyped writer: the reader supplies T's
        // type, so a record whose type is still open keeps its name when written.
        Symbol name = info != nullptr ? info->mObjectName : Symbol();
        stream->SerializeSymbol(&name);
        return eMetaOp_Succeed;
    }
    if (!stream->IsReading() && stream->GetStreamType() != 1)
        return eMetaOp_Fail;
    // A name that cannot be read answers 0 (the handle keeps what it held): the stream has
    // failed, and answering 1 would hide that from the object being read.
    Symbol name;
    // Stream type 1 reads a Symbol whatever its version. For the others the version decides:
    // version 5 reads a Symbol, version 4 a String that is turned into one.
    if (stream->GetStreamVersion() > 4 || stream->GetStreamType() == 1) {
        if (!stream->SerializeSymbol(&name))
            return eMetaOp_Fail;
    } else {
        String text;
        if (!stream->SerializeString(&text))
            return eMetaOp_Fail;
        if (!text.empty())
            name = Symbol(text);
    }
    // An empty name does not clear the handle: one that already referred to a resource before
    // reading still does so afterwards.
    if (!name.IsEmpty())
        handle.SetObject(ResourceAddress(name), type);
    return eMetaOp_Succeed;
}

int HandleTypedOperations::ConvertFrom(void* pObj, MetaClassDescription* type, MetaClassDescription* pClassDesc,
                                       MetaMemberRecord* pMember, void* pUserData) {
    auto* data = static_cast<MetaConvertValueData*>(pUserData);
    HandleBase& handle = AsHandle(pObj);
    if (data != nullptr && data->mpFromObj != nullptr && data->mpFromObjDesc != nullptr) {
        // The text is taken as it stands: no extension is added, no extension is required, and "
        // (empty)" has no special meaning here, unlike in FromString.
        if (data->mpFromObjDesc == GetTypeDescription<String>()) {
            handle.SetObject(ResourceAddress(*static_cast<const String*>(data->mpFromObj)), type);
            return eMetaOp_Succeed;
        }
        if (data->mpFromObjDesc->HasFlag(kMetaClass_Handle)) {
            // The source's own record usually holds the name with its type, so a plain lookup
            // would refuse this type; ask for the name's record of this type instead.
            const Symbol name = static_cast<const HandleBase*>(data->mpFromObj)->GetObjectName();
            // An empty source gives the cache's nameless record, as an empty text does.
            if (name.IsEmpty()) {
                handle.SetObject(ResourceAddress(name), type);
                return eMetaOp_Succeed;
            }
            HandleObjectInfoTable* table = HandleObjectInfoTable::Get();
            // The temporary handle gives its reference back at the end of the statement, after the
            // assignment has added the handle's own. Without a table the handle becomes null, yet
            // the conversion still reports success.
            handle = table != nullptr ? table->GetHandleOfType(ResourceAddress(name), type) : HandleBase();
            return eMetaOp_Succeed;
        }
    }
    return MetaOperation_ConvertValue(pObj, pClassDesc, pMember, pUserData);
}

int HandleTypedOperations::FromString(void* pObj, MetaClassDescription* type, MetaClassDescription*,
                                      MetaMemberRecord* pMember, void* pUserData) {
    // A bare name gets the type's extension: "forest" and "forest." both name "forest.scene".
    // The caller's text itself takes it, so the caller sees the name that was looked up.
    String& text = *static_cast<String*>(pUserData);
    // The test for an empty text also protects the look at the last character below, where size()
    // - 1 would wrap around. " (empty)" is left alone because HandleBase's operation recognises
    // only that exact text.
    if (type->mpExt != nullptr && !text.empty() && text.GetExtension().empty() && text != String(" (empty)")) {
        if (text[text.size() - 1] != '.')
            text += ".";
        text += type->mpExt;
    }
    // From here the record's type comes from the extension in the text; `type` has done its part
    // by supplying a missing one.
    return HandleBase::MetaOperation_FromString(pObj, GetTypeDescription<HandleBase>(), pMember, &text);
}

// The result is stored even when it is null, so the caller does not find an older pointer in
// mpResult after a failure.
int HandleTypedOperations::StoreComputedValue(void* made, void* pUserData) {
    static_cast<MetaComputedValueData*>(pUserData)->mpResult = made;
    return made != nullptr ? eMetaOp_Succeed : eMetaOp_OutOfMemory;
}

void HandleTypedOperations::Describe(MetaClassDescription* desc, Records& records, const MetaLifecycleTable* lifecycle,
                                     MetaOperation serialize, MetaOperation convert, MetaOperation makeComputed,
                                     MetaOperation fromString) {
    // The handle flag is what lets a typed handle serve as the source in both HandleBase's and the
    // typed ConvertFrom.
    desc->AddFlags(kMetaClass_Handle | kMetaClass_Marker4);
    desc->mpLifecycle = lifecycle;
    MetaMemberList members(desc);
    // The base is described at offset 0, which agrees with AsHandle treating a pointer to the
    // typed handle as a pointer to its HandleBase.
    members.Add(records.mBase, "Baseclass_HandleBase", 0, GetTypeDescription<HandleBase>(), kMetaMember_BaseClass);
    MetaOperationEntry* ops = records.mOps;
    MetaAddOperation(desc, ops[0], eMetaOperation_Serialize, serialize);
    MetaAddOperation(desc, ops[1], eMetaOperation_StateCrc, &HandleBase::MetaOperation_StateCrc);
    MetaAddOperation(desc, ops[2], eMetaOperation_AreEqual, &HandleBase::MetaOperation_Equivalence);
    MetaAddOperation(desc, ops[3], eMetaOperation_ConvertValue, convert);
    MetaAddOperation(desc, ops[4], eMetaOperation_LoadDependants, &HandleBase::MetaOperation_LoadDependants);
    MetaAddOperation(desc, ops[5], eMetaOperation_GetName, &HandleBase::MetaOperation_GetName);
    MetaAddOperation(desc, ops[6], eMetaOperation_MakeComputedValue, makeComputed);
    MetaAddOperation(desc, ops[7], eMetaOperation_FromString, fromString);
    MetaAddOperation(desc, ops[8], eMetaOperation_Preload, &HandleBase::MetaOperation_Preload);
}
