/*
 * Keeps named, typed members in one bundle file and serves them to the handle system through a
 * location of the bundle's own. A loaded bundle is a table of entries plus a payload stream, and a
 * member's bytes are read on demand from the range its entry gives. Writing puts the member data
 * out first and the table after it, with the new ranges passed between the two steps in a
 * thread-local vector. Save writes a temporary file, commits it and loads the result, which turns
 * members held in memory into stored ones. Changes to mResourceInfo have to keep mEntryIndex in
 * step, since lookups by name go through it.
 */
#include "resource/bundle/ResourceBundle.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "core/console/ConsoleBase.h"
#include "core/jobs/DeferredCallQueue.h"
#include "os/sync/CriticalSection.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/MetaLoadRequest.h"
#include "resource/handles/ResourceOperations.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/bundle/ResourceConcreteLocation_Bundle.h"
#include "resource/streams/support/ScratchBuffer.h"
#include "core/text/SymbolTable.h"

namespace {

// The fewest bytes one table entry takes in the main section (offset, size, short name; each
// Symbol adds more), so a stored count can be checked against the bytes left.
constexpr uint64_t kMinEntryBytes = 4 + 4 + ResourceBundle::kShortNameSize;

// The bundle whose stored bytes are taken for eState_Copy members when they are written. It is not
// owned; its destructor clears the pointer.
ResourceBundle* sCopySource = nullptr;
// The live bundles. Bundles are used on the main thread, but the asynchronous loader makes
// them on its workers, so the list has a lock of its own.
ResourceBundle* sBundleFirstLive = nullptr;
ResourceBundle* sBundleLastLive = nullptr;
// A function-local static is built on first use, so a bundle constructed during static
// initialisation elsewhere still finds a ready lock.
CriticalSection& BundleLiveListLock() {
    static CriticalSection sLock;
    return sLock;
}
// Raised by Save while its attempts and the reload run. Being atomic, it can be read from another
// thread.
std::atomic<int32_t> sPendingOperations{0};

// Where a member's data landed in an image being written; the table takes these only once
// the image is complete, so a failed write leaves the members readable from the old file.
struct WrittenRange {
    // 32 bits wide like the table fields they end up in, which is why WriteMembers gives up once a
    // position passes UINT32_MAX.
    uint32_t mOffset = 0;
    uint32_t mSize = 0;
    bool mbWritten = false;
};
// Points at the ranges of the WriteImage running on this thread and is null outside one.
// WriteMembers and SerializeTable use it without a test, so a bundle may be serialised for writing
// only from within WriteImage.
thread_local std::vector<WrittenRange>* tpWritten = nullptr;

// Copies at most kShortNameSize - 1 characters, so a terminator is left in place. The whole field
// is zeroed first because SerializeTable writes all its bytes to the file.
void CopyShortName(char (&out)[ResourceBundle::kShortNameSize], const String& name) {
    std::memset(out, 0, sizeof(out));
    std::memcpy(out, name.c_str(), std::min<size_t>(name.size(), sizeof(out) - 1));
}

// The address of member `name`: the child of the bundle location's address (empty for a
// bundle that no location serves).
ResourceAddress BundleMemberAddress(ResourceConcreteLocation* location, const Symbol& name) {
    return location != nullptr ? location->GetAddress().GetChildAddress(name) : ResourceAddress();
}

// The short name stored for a member known only by its Symbol: its recorded name, else empty
// (zero bytes), never its number.
String KnownName(const Symbol& name) {
    // Text equal to AsString is the Symbol's number, which means that no name is recorded.
    const String known = SymbolTable::NameOf(name);
    return known != name.AsString() ? known : String();
}

// The name of member `name` for console lines: its recorded name, else the short name its
// entry stores (marked "..." when it is only the start of the name).
String MemberNameText(const ResourceBundle::ResourceInfo* entry, const Symbol& name) {
    const String known = SymbolTable::NameOf(name);
    if (entry == nullptr || entry->mShortName[0] == '\0' || known != name.AsString())
        return known;
    // Taking the Symbol of the stored text shows whether it is whole: a name that was cut gives a
    // different Symbol from `name`.
    const String shortName(entry->mShortName);
    return Symbol(shortName) == name ? shortName : shortName + "...";
}

}  // namespace

ResourceBundle::ResourceBundle() {
    CriticalSectionGuard guard(BundleLiveListLock());
    mpPrevLive = sBundleLastLive;
    if (sBundleLastLive != nullptr)
        sBundleLastLive->mpNextLive = this;
    else
        sBundleFirstLive = this;
    sBundleLastLive = this;
}

ResourceBundle::~ResourceBundle() {
    // Completed while the entries and the payload are still there, since the deferred call may
    // need them.
    CompletePendingSave();
    {
        CriticalSectionGuard guard(BundleLiveListLock());
        (mpPrevLive != nullptr ? mpPrevLive->mpNextLive : sBundleFirstLive) = mpNextLive;
        (mpNextLive != nullptr ? mpNextLive->mpPrevLive : sBundleLastLive) = mpPrevLive;
    }
    if (sCopySource == this)
        sCopySource = nullptr;
    // Others may hold a Ptr to the location and keep it after this bundle is gone, so it has to
    // forget the bundle first. The cast holds because AttachLocationAs stores nothing but bundle
    // locations in mpLocation.
    if (mpLocation)
        static_cast<ResourceConcreteLocation_Bundle*>(mpLocation.Get())->DetachBundle();
    mpLocation = nullptr;
    for (size_t i = 0; i < size_t(mResourceInfo.GetSize()); ++i)
        ResetResourceInfo(mResourceInfo[int(i)]);
}

void ResourceBundle::SetCopySource(ResourceBundle* source) {
    sCopySource = source;
}

ResourceBundle* ResourceBundle::GetCopySource() {
    return sCopySource;
}

int32_t ResourceBundle::GetPendingOperations() {
    return sPendingOperations.load();
}

// Hands the same call down to bundles that are loaded members of this one, and through them to
// deeper ones, so that completing it on a nested bundle works as it does on the outer one. A
// nested bundle that is not loaded is passed over.
void ResourceBundle::SetPendingSave(const Ptr<DeferredCall>& call) {
    mpPendingSave = call;
    for (ResourceInfo& entry : mResourceInfo) {
        HandleObjectInfo* record = entry.mHandle.GetHandleObjectInfo();
        if (entry.mpType == GetTypeDescription<ResourceBundle>() && record != nullptr && record->mpObject != nullptr)
            static_cast<ResourceBundle*>(record->mpObject)->SetPendingSave(call);
    }
}

// The reference is dropped in any case, so a second call does nothing. Without a queue the
// deferred call is merely forgotten.
void ResourceBundle::CompletePendingSave() {
    DeferredCallQueue* queue = DeferredCallQueue::Get();
    if (mpPendingSave && queue != nullptr)
        queue->CompleteNowIfSet(mpPendingSave, 0);
    mpPendingSave = nullptr;
}

void ResourceBundle::CompleteAllPendingSaves() {
    // Main thread, which alone destroys bundles that the cache holds; the lock keeps the list
    // whole while workers add bundles they load.
    CriticalSectionGuard guard(BundleLiveListLock());
    for (ResourceBundle* bundle = sBundleFirstLive; bundle != nullptr; bundle = bundle->mpNextLive)
        bundle->CompletePendingSave();
}

// ---- Members ------------------------------------------------------------------------------

HandleBase ResourceBundle::GetResource(const Symbol& name) {
    ResourceInfo* entry = FindResourceInfo(name);
    return entry != nullptr ? GetResourceHandle(*entry) : HandleBase();
}

// The handle is made at the first request and then kept in the entry. Without a location or a
// handle cache it stays empty, and the next request tries again.
HandleBase ResourceBundle::GetResourceHandle(ResourceInfo& entry) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (entry.mHandle.GetHandleObjectInfo() == nullptr && mpLocation && cache != nullptr) {
        entry.mHandle = cache->GetHandle(BundleMemberAddress(mpLocation.Get(), entry.mResNameSymbol), entry.mpType);
        HandleObjectInfo* record = entry.mHandle.GetHandleObjectInfo();
        // Reached only when the handle has just been made, so the flag is not set again at each
        // request.
        for (const char* kept : kKeptMemberNames)
            if (record != nullptr && entry.mResNameSymbol == Symbol(kept))
                record->SetEvictLast(true);
    }
    return entry.mHandle;
}

// The pointer holds only until the table changes: an append may move the array, and RemoveResource
// moves the last entry into the freed slot.
ResourceBundle::ResourceInfo* ResourceBundle::FindResourceInfo(const Symbol& name) {
    const int32_t index = FindEntry(name);
    return index >= 0 ? &mResourceInfo[int(index)] : nullptr;
}

// The index maps the CRC of a name's Symbol to its slot; for a repeated name that is the first
// slot. -1 means no such member.
int32_t ResourceBundle::FindEntry(const Symbol& name) const {
    const auto found = mEntryIndex.find(name.GetCRC());
    return found != mEntryIndex.end() ? int32_t(found->second) : -1;
}

// Needed after the table was filled without AppendEntry, as Serialize and
// MetaOperation_CopyToLocation do, or after slots were moved. For the names A, B, A it stores A at
// 0 and B at 1; the third entry is refused by emplace and sets mbRepeatedNames.
void ResourceBundle::IndexEntries() {
    mEntryIndex.clear();
    mEntryIndex.reserve(size_t(mResourceInfo.GetSize()));
    mbRepeatedNames = false;
    for (size_t i = 0; i < size_t(mResourceInfo.GetSize()); ++i)
        if (!mEntryIndex.emplace(mResourceInfo[int(i)].mResNameSymbol.GetCRC(), uint32_t(i)).second)
            mbRepeatedNames = true;  // the first of the name stays indexed, as a walk finds it
}

// Each entry is reset before the array is cut, because the reset is what deletes the objects that
// the bundle created.
void ResourceBundle::ClearEntries() {
    for (ResourceInfo& entry : mResourceInfo)
        ResetResourceInfo(entry);
    mResourceInfo.Truncate(0);
    mEntryIndex.clear();
    mbRepeatedNames = false;
}

// Only an eState_Created object belongs to the bundle and is deleted here; one given through
// AddResource is left to its owner. Assigning a fresh entry also lets go of the handle.
void ResourceBundle::ResetResourceInfo(ResourceInfo& entry) {
    if (entry.mState == eState_Created && entry.mpType != nullptr)
        entry.mpType->DeleteObject(entry.mpObject);
    entry = ResourceInfo();
}

ResourceBundle::ResourceInfo* ResourceBundle::AppendEntry(const String& name, MetaClassDescription* type,
                                                          int32_t state) {
    return AppendEntry(Symbol(name), name, type, state);
}

// Does not look for the name itself: the callers here try FindResourceInfo first, which keeps
// names unique. mpObject is left for the caller to fill in.
ResourceBundle::ResourceInfo* ResourceBundle::AppendEntry(const Symbol& name, const String& shortName,
                                                          MetaClassDescription* type, int32_t state) {
    // The size before the append is the slot that the new entry gets.
    const uint32_t index = uint32_t(mResourceInfo.GetSize());
    ResourceInfo* entry = mResourceInfo.AddElement();
    if (entry == nullptr)
        return nullptr;  // out of memory: the member is not added
    if (!mEntryIndex.emplace(name.GetCRC(), index).second)
        mbRepeatedNames = true;
    entry->mState = state;
    entry->mResNameSymbol = name;
    entry->mpType = type;
    CopyShortName(entry->mShortName, shortName);
    return entry;
}

// The bundle owns the new object. A name already present answers with that member's object,
// whatever `type` asks for, and with null when only its stored bytes exist.
void* ResourceBundle::CreateResource(const String& name, MetaClassDescription* type) {
    if (name.empty() || type == nullptr)
        return nullptr;
    if (ResourceInfo* existing = FindResourceInfo(Symbol(name)))
        return existing->mpObject;
    void* object = type->CreateObject();
    if (object == nullptr)
        return nullptr;
    ResourceInfo* entry = AppendEntry(name, type, eState_Created);
    if (entry == nullptr) {
        // No entry refers to the object yet, so it has to be deleted here.
        type->DeleteObject(object);
        return nullptr;
    }
    entry->mpObject = object;
    return object;
}

void ResourceBundle::AddResource(const String& name, void* object, MetaClassDescription* type) {
    AddLiveEntry(Symbol(name), name, object, type);
}

// With only a Symbol given, the stored short name is the recorded one, or empty if none is
// recorded.
void ResourceBundle::AddResource(const Symbol& name, void* object, MetaClassDescription* type) {
    AddLiveEntry(name, KnownName(name), object, type);
}

// Adds the member, or replaces the one of that name in its slot. The bundle does not own `object`,
// which must stay alive for as long as the entry points at it, because WriteMember reads it at the
// next save.
void ResourceBundle::AddLiveEntry(const Symbol& name, const String& shortName, void* object,
                                  MetaClassDescription* type) {
    ResourceInfo* entry = FindResourceInfo(name);
    if (entry != nullptr) {
        // Clears every field, so name, type and short name have to be set again below.
        ResetResourceInfo(*entry);
        entry->mResNameSymbol = name;
        entry->mpType = type;
        CopyShortName(entry->mShortName, shortName);
        entry->mState = eState_Live;
    } else {
        entry = AppendEntry(name, shortName, type, eState_Live);
    }
    if (entry != nullptr)
        entry->mpObject = object;
}

void ResourceBundle::AddResourceCopy(const String& name, MetaClassDescription* type) {
    AddCopyEntry(Symbol(name), name, type);
}

void ResourceBundle::AddResourceCopy(const Symbol& name, MetaClassDescription* type) {
    AddCopyEntry(name, KnownName(name), type);
}

// Only marks the member; its bytes are fetched by WriteMember at the next save, so the copy source
// must be set by then. An existing entry keeps its slot, type and short name.
void ResourceBundle::AddCopyEntry(const Symbol& name, const String& shortName, MetaClassDescription* type) {
    if (ResourceInfo* entry = FindResourceInfo(name)) {
        // An object that the bundle created would have no owner once mpObject is cleared.
        if (entry->mState == eState_Created && entry->mpType != nullptr)
            entry->mpType->DeleteObject(entry->mpObject);
        entry->mpObject = nullptr;
        entry->mState = eState_Copy;
        return;
    }
    AppendEntry(name, shortName, type, eState_Copy);
}

bool ResourceBundle::RemoveResource(const Symbol& name) {
    // The index knows just the first slot of a repeated name, so the whole table is walked to
    // remove each of them.
    if (mbRepeatedNames) {
        bool removed = false;
        // `i` does not advance after a removal, because the entry moved into the slot has to be
        // tested too. Removing A from A, B, A brings the last A into slot 0, then B, and leaves B
        // alone.
        for (size_t i = 0; i < size_t(mResourceInfo.GetSize());) {
            if (mResourceInfo[int(i)].mResNameSymbol != name) {
                ++i;
                continue;
            }
            ResetResourceInfo(mResourceInfo[int(i)]);
            if (i + 1 != size_t(mResourceInfo.GetSize()))
                mResourceInfo[int(i)] = mResourceInfo[mResourceInfo.GetSize() - 1];  // the moved entry's object now belongs to slot i
            mResourceInfo.Truncate(mResourceInfo.GetSize() - 1);
            removed = true;
        }
        // Entries have changed slots. The rebuild also finds out whether any name is still
        // repeated.
        if (removed)
            IndexEntries();
        return removed;
    }
    // One member per name: the last one takes the removed one's place, as the walk above does.
    const auto found = mEntryIndex.find(name.GetCRC());
    if (found == mEntryIndex.end())
        return false;
    // Taken out before the erase, which invalidates the iterator.
    const size_t index = found->second;
    mEntryIndex.erase(found);
    ResetResourceInfo(mResourceInfo[int(index)]);
    // When the last entry itself goes, nothing moves. Otherwise the moved entry's index must
    // follow it: removing slot 0 of three puts the entry of slot 2 into slot 0 and changes its
    // index from 2 to 0.
    if (index + 1 != size_t(mResourceInfo.GetSize())) {
        mResourceInfo[int(index)] = mResourceInfo[mResourceInfo.GetSize() - 1];
        mEntryIndex[mResourceInfo[int(index)].mResNameSymbol.GetCRC()] = uint32_t(index);
    }
    mResourceInfo.Truncate(mResourceInfo.GetSize() - 1);
    return true;
}

// A null `type` collects the members of all types. A repeated name ends up in the set once, and
// names already in it stay.
void ResourceBundle::CollectResourceNames(Set<Symbol>* pOutNames, MetaClassDescription* type) const {
    for (size_t i = 0; i < size_t(mResourceInfo.GetSize()); ++i)
        if (type == nullptr || mResourceInfo[int(i)].mpType == type)
            pOutNames->insert(mResourceInfo[int(i)].mResNameSymbol);
}

// For a name of kShortNameSize characters or more this is only its beginning, since the entry
// stores no more.
String ResourceBundle::GetResourceFileName(const Symbol& name) const {
    const int32_t index = FindEntry(name);
    return index >= 0 ? String(mResourceInfo[int(index)].mShortName) : String();
}

// Only an eState_Stored member has a range in this bundle's payload; a created, live or copied one
// gives null until it has been saved. The range was tested by CheckRanges when the table was read.
Ptr<DataStream> ResourceBundle::OpenResourceStream(const Symbol& name) {
    ResourceInfo* entry = FindResourceInfo(name);
    if (entry == nullptr || entry->mState != eState_Stored || !mpPayload)
        return nullptr;
    return mpPayload->GetSubStream(BundleMemberAddress(mpLocation.Get(), name), entry->mStreamOffset,
                                   entry->mStreamSize);
}

// The type has to be exactly the one recorded in the entry. On failure `object` may already have
// been filled in part.
bool ResourceBundle::ReadResource(const Symbol& name, void* object, MetaClassDescription* type) {
    ResourceInfo* entry = FindResourceInfo(name);
    if (entry == nullptr || entry->mpType != type) {
        ConsolePrintf("Bundle '%s' has no member '%s' of type %s\n", mName.c_str(), SymbolTable::NameOf(name).c_str(),
                      type != nullptr ? SymbolTable::NameOf(type->GetTypeNameSymbol()).c_str() : "?");
        return false;
    }
    // A stored name that is whole names the member in the lines of its reading.
    const String shortName(entry->mShortName);
    // A name that was cut would give another Symbol, and registering it would record a wrong name.
    if (!shortName.empty() && Symbol(shortName) == name)
        SymbolTable::RegisterName(shortName.c_str());
    Ptr<DataStream> member = OpenResourceStream(name);
    MetaStream stream;
    // Size 0 marks a member that had nothing written for it, so there is nothing to open.
    bool ok = member && entry->mStreamSize > 0 && stream.OpenOnStream(member, eMetaStream_Read, MetaStreamOpenParams());
    ok = ok && Meta_SerializeFull(&stream, object, type) == eMetaOp_Succeed && !stream.HasReadError();
    stream.Close();
    if (!ok)
        ConsolePrintf("Bundle '%s': member '%s' cannot be read\n", mName.c_str(), MemberNameText(entry, name).c_str());
    return ok;
}

// ---- Serialisation ------------------------------------------------------------------------

bool ResourceBundle::CopyStoredBytes(MetaStream* stream, DataStream& payload, uint32_t offset, uint32_t size) {
    ScratchBuffer buffer;
    // The scratch buffer takes a signed 32-bit size, so a larger member is refused before the cast
    // could make it negative.
    void* bytes = size <= uint32_t(INT32_MAX) ? buffer.Allocate(int32_t(size), 1) : nullptr;
    if (bytes == nullptr)
        return false;
    DataStreamOp op;
    op.mpBuffer = bytes;
    op.mSize = size;
    op.mOffset = offset;
    // The read and the write both have to move the full count; a short one makes the member fail.
    return payload.Read(op) && op.mDone == size && stream->WriteData(bytes, size) == size;
}

// Chooses where the member's bytes come from, in a fixed order: the copy source for an eState_Copy
// entry, then an object in memory, then the range in the old payload. False does not end the save,
// as WriteMembers goes on to the next member.
bool ResourceBundle::WriteMember(MetaStream* stream, ResourceInfo& entry) {
    if (entry.mState == eState_Copy) {
        ResourceBundle* source = sCopySource;
        ResourceInfo* stored = source != nullptr ? source->FindResourceInfo(entry.mResNameSymbol) : nullptr;
        // The source must hold the member as stored bytes itself; one that it has only as an
        // object is not copied.
        if (stored == nullptr || stored->mState != eState_Stored || stored->mStreamSize == 0 || !source->mpPayload)
            return false;  // nothing to copy: written with size 0, stays to be copied
        return CopyStoredBytes(stream, *source->mpPayload, stored->mStreamOffset, stored->mStreamSize);
    }
    // A member loaded through its handle is written from that object: it may have changed.
    HandleObjectInfo* record = entry.mHandle.GetHandleObjectInfo();
    void* object = entry.mpObject;
    if (object == nullptr && record != nullptr && record->IsLoaded())
        object = record->mpObject;
    if (object != nullptr && entry.mpType != nullptr) {
        // The pushed context encloses the member as a stream of its own, which is what lets
        // ReadResource open its range with a separate MetaStream.
        if (!stream->PushContext())
            return false;
        const int result = Meta_SerializeFull(stream, object, entry.mpType);
        stream->PopContext();
        return result == eMetaOp_Succeed;
    }
    if (entry.mState == eState_Stored && entry.mStreamSize > 0 && mpPayload)
        return CopyStoredBytes(stream, *mpPayload, entry.mStreamOffset, entry.mStreamSize);
    return false;
}

// Fills one range for each entry, in table order; SerializeTable pairs the two by index, so the
// table must not change between the two steps.
int ResourceBundle::WriteMembers(MetaStream* stream) {
    std::vector<WrittenRange>& written = *tpWritten;
    written.assign(size_t(mResourceInfo.GetSize()), WrittenRange());
    if (!stream->BeginPayloadSection())
        return eMetaOp_Fail;
    int result = eMetaOp_Succeed;
    for (size_t i = 0; i < size_t(mResourceInfo.GetSize()); ++i) {
        // A position that goes from 100 to 140 gives offset 100 and size 40; a member that writes
        // nothing gets size 0.
        const uint64_t start = stream->GetPos();
        const bool ok = WriteMember(stream, mResourceInfo[int(i)]);
        const uint64_t end = stream->GetPos();
        // `start` is not beyond `end`, so this one test covers both casts to 32 bits below.
        if (end > UINT32_MAX) {
            ConsolePrintf("Bundle '%s' is too large to be written\n", mName.c_str());
            result = eMetaOp_Fail;
            break;
        }
        written[size_t(i)] = WrittenRange{uint32_t(start), uint32_t(end - start), ok};
    }
    // Runs after the break as well, so the section that was begun is ended on failure too.
    stream->EndPayloadSection();
    return result;
}

// Takes the fields in the order in which SerializeTable writes them; a change to one needs the
// same change to the other.
bool ResourceBundle::ReadTableEntry(MetaStream* stream, ResourceInfo& entry) {
    Symbol typeName;
    bool ok = stream->SerializeUInt32(&entry.mStreamOffset) && stream->SerializeUInt32(&entry.mStreamSize) &&
              stream->SerializeBytes(entry.mShortName, kShortNameSize) &&
              stream->SerializeSymbol(&entry.mResNameSymbol) && stream->SerializeSymbol(&typeName);
    // The bytes come from a file and may fill the whole field, while the name is later used as a C
    // string.
    entry.mShortName[kShortNameSize - 1] = 0;
    // An empty type Symbol is what the writer stores for an entry without a type.
    entry.mpType = typeName == Symbol() ? nullptr : MetaClassDescription::FindBySymbol(typeName);
    entry.mState = eState_Stored;
    return ok && !stream->HasReadError();
}

// Reads or writes the entry count and then the entries. When reading, the caller clears the
// entries after a failure and builds the index after success.
int ResourceBundle::SerializeTable(MetaStream* stream) {
    int32_t count = int32_t(size_t(mResourceInfo.GetSize()));
    if (!stream->SerializeInt32(&count))
        return eMetaOp_Fail;
    if (stream->IsReading()) {
        // The minimum keeps the subtraction from wrapping round should the position lie beyond the
        // size.
        const uint64_t left = stream->GetSize() - std::min(stream->GetSize(), stream->GetPos());
        // Refuses a count that the remaining bytes cannot hold before the array is sized by it. If
        // an entry took at least 50 bytes, 120 bytes left would allow 2 entries and a count of 3
        // would fail.
        if (count < 0 || uint64_t(count) > left / kMinEntryBytes) {
            ConsolePrintf("Bundle '%s' is damaged: %d members claimed, %llu bytes left\n", mName.c_str(), count,
                          static_cast<unsigned long long>(left));
            return eMetaOp_Fail;
        }
        mResourceInfo.Truncate(0);
        if (!mResourceInfo.SetSize(count))
            return eMetaOp_Fail;
        for (ResourceInfo& entry : mResourceInfo)
            if (!ReadTableEntry(stream, entry))
                return eMetaOp_Fail;
        return eMetaOp_Succeed;
    }
    const std::vector<WrittenRange>& written = *tpWritten;
    for (int32_t i = 0; i < count; ++i) {
        ResourceInfo& entry = mResourceInfo[int(i)];
        // Offset and size come from the image being written; the entry's own fields go on
        // describing the payload that is still in use.
        uint32_t offset = written[size_t(i)].mOffset;
        uint32_t size = written[size_t(i)].mSize;
        Symbol typeName = entry.mpType != nullptr ? entry.mpType->GetTypeNameSymbol() : Symbol();
        if (!stream->SerializeUInt32(&offset) || !stream->SerializeUInt32(&size) ||
            !stream->SerializeBytes(entry.mShortName, kShortNameSize) ||
            !stream->SerializeSymbol(&entry.mResNameSymbol) || !stream->SerializeSymbol(&typeName))
            return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

bool ResourceBundle::CheckRanges() {
    const uint64_t payloadSize = mpPayload ? mpPayload->GetSize() : 0;
    for (size_t i = 0; i < size_t(mResourceInfo.GetSize()); ++i) {
        const ResourceInfo& entry = mResourceInfo[int(i)];
        // Added in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and
        // pass. Without a payload only an entry with offset 0 and size 0 is accepted.
        if (uint64_t(entry.mStreamOffset) + entry.mStreamSize > payloadSize) {
            ConsolePrintf("Bundle '%s' is damaged: member '%s' lies outside the payload\n", mName.c_str(),
                          MemberNameText(&entry, entry.mResNameSymbol).c_str());
            return false;
        }
    }
    return true;
}

// Finding no payload section is no failure here; mpPayload stays null and CheckRanges decides
// whether the entries can do without one.
void ResourceBundle::AttachPayload(MetaStream* stream) {
    mpPayload = nullptr;
    if (stream->BeginPayloadSection()) {
        mpPayload = stream->ReadStream(stream->GetSize());
        stream->EndPayloadSection();
    }
}

int ResourceBundle::Serialize(MetaStream* stream) {
    MetaClassDescription* desc = GetTypeDescription<ResourceBundle>();
    if (stream->IsWriting()) {
        // Any version above 0 tells the reader that a table follows.
        mVersion = 1;
        // Comes before the table, because offsets and sizes are known only once the members are
        // written.
        const int written = WriteMembers(stream);
        if (written != eMetaOp_Succeed)
            return written;
        // Writes the described members that are not marked kMetaMember_NotSerialized, which leaves
        // mVersion; the table follows by hand.
        const int result = MetaOperation_Serialize(this, desc, nullptr, stream);
        return result == eMetaOp_Succeed ? SerializeTable(stream) : result;
    }
    ClearEntries();
    mpPayload = nullptr;
    const int result = MetaOperation_Serialize(this, desc, nullptr, stream);
    // A bundle of version 0 has no table and loads with no members.
    if (result != eMetaOp_Succeed || stream->HasReadError() ||
        (mVersion > 0 && SerializeTable(stream) != eMetaOp_Succeed)) {
        ClearEntries();
        return eMetaOp_Fail;
    }
    AttachPayload(stream);
    if (!CheckRanges()) {
        ClearEntries();
        mpPayload = nullptr;
        return eMetaOp_Fail;
    }
    // Comes last, so that only a table whose ranges have been checked can be searched by name.
    IndexEntries();
    return eMetaOp_Succeed;
}

// ---- Files --------------------------------------------------------------------------------

bool ResourceBundle::WriteTo(const Ptr<DataStream>& target) {
    return WriteImage(target, false, nullptr);
}

// `pOutSerialised` tells a failure to serialise from a failure to finish the file, which is how
// Save decides whether another attempt makes sense. It is left as it was when `target` is null.
bool ResourceBundle::WriteImage(const Ptr<DataStream>& target, bool inPlace, bool* pOutSerialised) {
    if (!target)
        return false;
    std::vector<WrittenRange> written;
    // Put back at the end, so a WriteImage that runs inside another on the same thread does not
    // take away the outer one's ranges.
    std::vector<WrittenRange>* outer = tpWritten;
    tpWritten = &written;
    MetaStream stream;
    MetaStreamOpenParams params;
    params.mbCompress = true;
    params.mbWriteInPlace = inPlace;
    const bool serialised = stream.OpenOnStream(target, eMetaStream_Write, params) &&
                            Meta_SerializeFull(&stream, this, GetTypeDescription<ResourceBundle>()) == eMetaOp_Succeed;
    // Close stands first in the condition, so it runs even when serialising failed. Its result
    // counts because the last of the data may go out only then.
    const bool ok = stream.Close() > 0 && serialised;
    tpWritten = outer;
    if (pOutSerialised != nullptr)
        *pOutSerialised = serialised;
    return ok;
}

bool ResourceBundle::ReadFrom(const Ptr<DataStream>& source) {
    MetaStream stream;
    bool ok = source && stream.OpenOnStream(source, eMetaStream_Read, MetaStreamOpenParams()) &&
              Meta_SerializeFull(&stream, this, GetTypeDescription<ResourceBundle>()) == eMetaOp_Succeed &&
              !stream.HasReadError();
    stream.Close();
    if (!ok) {
        ConsolePrintf("Bundle '%s' cannot be read: it is damaged or not a bundle\n", mName.c_str());
        // A failed read leaves an empty bundle of version 0, not a half-read one.
        ClearEntries();
        mpPayload = nullptr;
        mVersion = 0;
    }
    return ok;
}

Ptr<DataStream> ResourceBundle::CreateTemporary(ResourceConcreteLocation& location, const String& tempName) {
    // The writer's lines (a full disk) name the file.
    SymbolTable::RegisterName(tempName.c_str());
    // A temporary a stopped save left goes first: nothing of it may end up in this one.
    if (location.HasResource(Symbol(tempName)))
        location.DeleteResource(Symbol(tempName));
    return location.Create(tempName, ResourceConcreteLocation::eStreamMode_Write);
}

// Writes an image already finished in memory, so each attempt puts out the same bytes. The file
// itself is touched only through CommitTemporary.
bool ResourceBundle::SaveOnce(ResourceConcreteLocation& location, const String& fileName,
                              const Ptr<DataStream>& image) {
    const String tempName = fileName + ".saving";
    Ptr<DataStream> temp = CreateTemporary(location, tempName);
    if (!temp)
        return false;
    const uint64_t size = image->GetSize();
    bool ok = image->CopyTo(temp, 0, 0, size) == size && temp->Flush();
    temp = nullptr;  // closed before it is renamed
    // Called after a failed write too, with `ok` telling the location so; its answer is the result
    // of the attempt.
    return location.CommitTemporary(tempName, fileName, ok);
}

// Writes without a whole image in memory. When the temporary cannot be made, `pOutSerialised` is
// not set, and the caller's initial value stands.
bool ResourceBundle::SaveInPlace(ResourceConcreteLocation& location, const String& fileName, bool* pOutSerialised) {
    const String tempName = fileName + ".saving";
    Ptr<DataStream> temp = CreateTemporary(location, tempName);
    if (!temp)
        return false;
    bool ok = WriteImage(temp, true, pOutSerialised) && temp->Flush();
    temp = nullptr;  // closed before it is renamed
    return location.CommitTemporary(tempName, fileName, ok);
}

// A successful save ends in Load, which rebuilds the table. Objects made by CreateResource that
// the bundle still owns are deleted on the way, so pointers to them must not be used afterwards,
// and handles are made anew on request.
bool ResourceBundle::Save(ResourceConcreteLocation& location, const String& fileName) {
    if (!ResourceConcreteLocation::IsSafeResourceName(fileName))
        return false;
    // An earlier deferred call is brought to its end first, so that it cannot overlap with this
    // save.
    CompletePendingSave();
    // A file made read-only cannot be opened for writing: the save fails and the file stays.
    // Its write permission decides, not the rename, which replaces even a read-only file.
    const int32_t access = location.GetResourceAccess(Symbol(fileName));
    // 0 is the access of a name that the location does not hold, so a new bundle passes. A file
    // with read access alone is refused.
    if (access != 0 && (access & ResourceConcreteLocation::eAccess_Writable) == 0) {
        ConsolePrintf("Bundle '%s' is read-only and cannot be saved\n", fileName.c_str());
        return false;
    }
    // No return stands between here and the decrement, so the count goes back down on failure as
    // well.
    ++sPendingOperations;
    mName = fileName;
    // The first attempt writes straight into the temporary, its pages as they are compressed.
    // When a write of it fails, the whole image is made in memory, so every further attempt
    // writes the same bytes; members that cannot be written are not tried again.
    bool serialised = true;
    bool saved = SaveInPlace(location, fileName, &serialised);
    if (!saved && serialised) {
        Ptr<DataStream> image =
            DataStreamMemory::Create(ResourceAddress(Symbol(fileName), ResourceAddress::eScheme_Memory));
        const bool ok = image && WriteTo(image);
        // Starts at 1 because SaveInPlace was the first attempt; with kSaveAttempts at 3, two more
        // would follow.
        for (int32_t attempt = 1; ok && !saved && attempt < kSaveAttempts; ++attempt)
            saved = SaveOnce(location, fileName, image);
    }
    if (!saved)
        ConsolePrintf("Bundle '%s' could not be saved; the file keeps its previous content\n", fileName.c_str());
    // From now on the members are read from the new file (or, after a failure, still from
    // the old payload, whose table entries were left as they were).
    if (saved && !Load(location, fileName))
        saved = false;
    --sPendingOperations;
    return saved;
}

// Matches the temporaries that Save makes: "a.bundle" is written as "a.bundle.saving". It must not
// run beside a save in the same location, whose temporary it would match too. The count returned
// covers only files that were really deleted.
int32_t ResourceBundle::RemoveUnfinishedSaves(ResourceConcreteLocation& location) {
    Set<Symbol> leftovers;
    const String mask("*.bundle.saving");
    // All names are gathered before the first delete, so the listing does not change while it is
    // walked.
    location.GetResourceNames(&leftovers, &mask);
    int32_t removed = 0;
    for (const Symbol& name : leftovers)
        removed += location.DeleteResource(name) ? 1 : 0;
    return removed;
}

// When the file cannot be opened, the members stay as they were and only mName has changed; when
// it cannot be read, the bundle is left empty. The location is attached only after a good read.
bool ResourceBundle::Load(ResourceConcreteLocation& location, const String& fileName) {
    mName = fileName;
    Ptr<DataStream> source = location.OpenStream(Symbol(fileName), ResourceConcreteLocation::eStreamMode_Read, 0);
    if (!source) {
        ConsolePrintf("Bundle '%s' cannot be opened\n", fileName.c_str());
        return false;
    }
    if (!ReadFrom(source))
        return false;
    AttachLocation(location, fileName);
    return true;
}

ResourceConcreteLocation* ResourceBundle::GetLocation() const {
    return mpLocation.Get();
}

// A holder named "data/" and the file "a.bundle" give a location named "data/a.bundle/", whose
// address is the file's own. Members then get child addresses of it.
void ResourceBundle::AttachLocation(ResourceConcreteLocation& holder, const String& fileName) {
    AttachLocationAs(holder.GetName().Concatenated(fileName.c_str()).Concatenated("/"),
                     holder.GetAddress().GetChildAddress(Symbol(fileName)));
}

// One location per bundle name: a location left by an earlier bundle of that name is taken
// over.
void ResourceBundle::AttachLocationAs(const Symbol& name, const ResourceAddress& bundleAddress) {
    // The usual case when Save loads the file again under the same name: the location stays, and
    // with it the member addresses.
    if (mpLocation && mpLocation->GetName() == name)
        return;
    // The bundle now goes by another name, so the old location must stop serving it.
    if (mpLocation)
        static_cast<ResourceConcreteLocation_Bundle*>(mpLocation.Get())->DetachBundle();
    Ptr<ResourceConcreteLocation> existing = ResourceConcreteLocation::Find(name);
    auto* bundleLocation = dynamic_cast<ResourceConcreteLocation_Bundle*>(existing.Get());
    if (bundleLocation != nullptr) {
        // The earlier bundle has to lose its pointer, or its destructor would detach the location
        // from the bundle that now uses it.
        if (ResourceBundle* previous = bundleLocation->GetBundle(); previous != nullptr && previous != this)
            previous->mpLocation = nullptr;
        bundleLocation->AttachBundle(this);
        mpLocation = existing;
        return;
    }
    mpLocation = Ptr<ResourceConcreteLocation>(new ResourceConcreteLocation_Bundle(name, bundleAddress, this));
}

// ---- Meta operations ----------------------------------------------------------------------

namespace {

// Falls back to the Symbol's own text when the location has no file name for it.
String BundleFileName(ResourceConcreteLocation& location, const Symbol& name) {
    String stored = location.GetResourceName(name);
    return stored.empty() ? String(name.AsCString()) : stored;
}

}  // namespace

int ResourceBundle::MetaOperation_SaveResource(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                               void* pUserData) {
    auto* request = static_cast<MetaSaveRequest*>(pUserData);
    if (pObj == nullptr || request == nullptr || !request->mpLocation)
        return eMetaOp_Fail;
    ResourceConcreteLocation& location = *request->mpLocation;
    // A file name given in the request goes before the one known for its Symbol.
    const String fileName = !request->mFileName.empty() ? request->mFileName : BundleFileName(location, request->mName);
    return static_cast<ResourceBundle*>(pObj)->Save(location, fileName) ? eMetaOp_Succeed : eMetaOp_Fail;
}

// Builds a second bundle over the source's payload, saves it at the destination and hands it over
// in the request. The source's entries are not changed, and on failure the copy is deleted.
int ResourceBundle::MetaOperation_CopyToLocation(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* request = static_cast<MetaCopyRequest*>(pUserData);
    if (request == nullptr || request->mpSourceInfo == nullptr || !request->mpDestinationLocation)
        return eMetaOp_Fail;
    auto* source = static_cast<ResourceBundle*>(request->mpSourceInfo->GetHandleObject());
    if (source == nullptr)
        return eMetaOp_Fail;
    // Completed before the table and the payload are taken over, since a save replaces both.
    source->CompletePendingSave();
    auto* copy = new ResourceBundle();
    copy->mVersion = 1;
    // Shared, not duplicated: members that are not loaded are copied from it byte for byte while
    // the copy is written. After a successful save the copy reads from its own file.
    copy->mpPayload = source->mpPayload;
    for (const ResourceInfo& entry : source->mResourceInfo) {
        ResourceInfo* slot = copy->mResourceInfo.AddElement();
        if (slot == nullptr) {
            delete copy;
            return eMetaOp_Fail;
        }
        ResourceInfo& copied = *slot;
        copied.mState = eState_Stored;
        std::memcpy(copied.mShortName, entry.mShortName, kShortNameSize);
        copied.mResNameSymbol = entry.mResNameSymbol;
        copied.mStreamOffset = entry.mStreamOffset;
        copied.mStreamSize = entry.mStreamSize;
        copied.mpType = entry.mpType;
        // A member changed in memory is copied as it is now.
        HandleObjectInfo* record = entry.mHandle.GetHandleObjectInfo();
        if (record != nullptr && record->IsLoaded()) {
            // eState_Live makes WriteMember use the object and keeps ResetResourceInfo from
            // deleting it, as it belongs to the source's handle.
            copied.mState = eState_Live;
            copied.mpObject = record->mpObject;
        }
    }
    // The entries were added without AppendEntry, so the index does not know them yet.
    copy->IndexEntries();
    const bool saved = copy->Save(*request->mpDestinationLocation, request->mDestinationName);
    for (ResourceInfo& entry : copy->mResourceInfo)
        entry.mpObject = nullptr;  // the source's objects, only lent for the write
    if (!saved) {
        delete copy;
        return eMetaOp_Fail;
    }
    // From here on the copy belongs to whoever takes it from the request.
    request->mpResultObject = copy;
    return eMetaOp_Succeed;
}

int ResourceBundle::MetaOperation_DeleteFromLocation(void*, MetaClassDescription*, MetaMemberRecord*,
                                                     void* pUserData) {
    auto* request = static_cast<MetaDeleteRequest*>(pUserData);
    if (request == nullptr || !request->mpLocation)
        return eMetaOp_Fail;
    ResourceConcreteLocation& location = *request->mpLocation;
    const ResourceAddress bundleFile = location.GetAddress().GetChildAddress(request->mName);
    // Members loaded out of the bundle are unloaded while its file still exists.
    if (HandleObjectCache* cache = HandleObjectCache::Get())
        cache->UnloadFromLocation(bundleFile.AsLocationAddress(ResourceAddress::eScheme_Bundle));
    // The description is compared before the cast, because the record might hold an object of
    // another type.
    if (request->mpInfo != nullptr && request->mpInfo->mpObject != nullptr &&
        request->mpInfo->mpDescription == GetTypeDescription<ResourceBundle>()) {
        auto* bundle = static_cast<ResourceBundle*>(request->mpInfo->mpObject);
        bundle->CompletePendingSave();
        // The payload is read from the file that is about to go, so a bundle still loaded is
        // parted from it first.
        bundle->DetachPayload();
    }
    return location.DeleteResource(request->mName) ? eMetaOp_Succeed : eMetaOp_Fail;
}

// Runs once the bundle's own record exists: it registers the embedded handles, has the record
// evicted last and gives the bundle the location that serves its members.
int ResourceBundle::MetaOperation_RegisterEmbedded(void* pObj, MetaClassDescription* pClassDesc,
                                                   MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    auto* bundle = static_cast<ResourceBundle*>(pObj);
    auto* record = static_cast<HandleObjectInfo*>(pUserData);
    record->SetEvictLast(true);
    bundle->mpOwnRecord = record;
    if (record->mpLocation) {
        bundle->mName = BundleFileName(*record->mpLocation, record->mObjectName);
        bundle->AttachLocation(*record->mpLocation, bundle->mName);
    } else {
        // A bundle held only in memory is served by "<Cache>/<its name Symbol in decimal>/", over
        // its own address, so that its members have records like those of a bundle file.
        if (bundle->mName.empty())
            bundle->mName = SymbolTable::NameOf(record->mObjectName);
        const String decimal(record->mObjectName.GetCRC());
        bundle->AttachLocationAs(Symbol("<Cache>/").Concatenated(decimal.c_str()).Concatenated("/"),
                                 ResourceAddress(record->mObjectName, ResourceAddress::eScheme_Cache).ResolveConcrete());
    }
    // ResetResourceInfo deletes nothing for eState_Stored, so the bundle gives up the objects it
    // created. mpObject is kept, and WriteMember still writes from it while it is set.
    for (ResourceInfo& entry : bundle->mResourceInfo)
        if (entry.mState != eState_Empty)
            entry.mState = eState_Stored;
    return eMetaOp_Succeed;
}

// ---- Type description ---------------------------------------------------------------------

namespace {

int OpSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* stream = static_cast<MetaStream*>(pUserData);
    return stream != nullptr ? static_cast<ResourceBundle*>(pObj)->Serialize(stream) : eMetaOp_Fail;
}

}  // namespace

void ResourceBundle::DescribeType(MetaClassDescription* desc) {
    // The array sizes equal the numbers of Add calls below; another member or operation needs a
    // larger array.
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sOps[7];
    // Bundles are not copied as values (a copy goes through the copy operation).
    static constexpr MetaLifecycleTable kLifecycle{
        &MetaStandardLifecycle<ResourceBundle>::Create, &MetaStandardLifecycle<ResourceBundle>::Delete,
        &MetaStandardLifecycle<ResourceBundle>::Construct, nullptr, &MetaStandardLifecycle<ResourceBundle>::Destroy,
        nullptr};
    desc->mpExt = "bundle";
    // The table is static because the description keeps its address after this function returns.
    desc->mpLifecycle = &kLifecycle;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mVersion", KV_META_OFFSET_OF(ResourceBundle, mVersion), GetTypeDescription<int32_t>());
    members.Add(sMembers[1], "mName", KV_META_OFFSET_OF(ResourceBundle, mName), GetTypeDescription<String>(),
                kMetaMember_NotSerialized);
    // Kept out of the generic serialiser, as the table is written by SerializeTable with offsets
    // known only during the write.
    members.Add(sMembers[2], "mResourceInfo", KV_META_OFFSET_OF(ResourceBundle, mResourceInfo),
                GetTypeDescription<DCArray<ResourceInfo>>(), kMetaMember_NotSerialized);
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &OpSerialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SetName, &MetaOperation_AnswerDone);
    MetaAddOperation(desc, sOps[2], eMetaOperation_Preload, &MetaOperation_AnswerDone);
    MetaAddOperation(desc, sOps[3], eMetaOperation_SaveResource, &ResourceBundle::MetaOperation_SaveResource);
    MetaAddOperation(desc, sOps[4], eMetaOperation_CopyToLocation, &ResourceBundle::MetaOperation_CopyToLocation);
    MetaAddOperation(desc, sOps[5], eMetaOperation_DeleteFromLocation,
                     &ResourceBundle::MetaOperation_DeleteFromLocation);
    MetaAddOperation(desc, sOps[6], eMetaOperation_RegisterEmbedded, &ResourceBundle::MetaOperation_RegisterEmbedded);
}

MetaClassDescription* MetaTypeDescriptor<ResourceBundle>::Get() {
    return MetaBuildDescription<ResourceBundle>(&ResourceBundle::DescribeType);
}

namespace {

// Describes three fields for reflection only. The file layout of an entry is set by ReadTableEntry
// and SerializeTable, so a change here does not alter it.
void DescribeResourceInfo(MetaClassDescription* desc) {
    using Entry = ResourceBundle::ResourceInfo;
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaStandardLifecycle<Entry>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mResNameSymbol", KV_META_OFFSET_OF(Entry, mResNameSymbol), GetTypeDescription<Symbol>());
    members.Add(sMembers[1], "mStreamOffset", KV_META_OFFSET_OF(Entry, mStreamOffset), GetTypeDescription<uint32_t>());
    members.Add(sMembers[2], "mStreamSize", KV_META_OFFSET_OF(Entry, mStreamSize), GetTypeDescription<uint32_t>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<ResourceBundle::ResourceInfo>::Get() {
    return MetaBuildDescription<ResourceBundle::ResourceInfo>(&DescribeResourceInfo);
}
