#include "resource/handles/ResourceOperations.h"

#include "core/text/SymbolTable.h"

#include "core/console/ConsoleBase.h"
#include "core/jobs/DeferredCallQueue.h"
#include "core/jobs/JobScheduler.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/MetaLoadRequest.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/streams/kinds/DataStreamFile.h"

namespace {

int ReadObject(MetaLoadRequest& request, MetaClassDescription* type) {
    // The meta stream's own lines name the resource by its symbol: with the location's name of
    // it recorded they read as the console's other lines do (an archive member would otherwise
    // be a number).
    const String nameText = ResourceConcreteLocation::NameText(request.mpLocation.Get(), request.mName);
    if (nameText != request.mName.AsString())
        SymbolTable::RegisterName(nameText.c_str());
    MetaStream stream;
    if (!stream.OpenOnStream(request.mpStream, eMetaStream_Read, MetaStreamOpenParams(), request.mpCipher)) {
        request.mpStream = nullptr;
        ConsoleBase::Get().PrintfAt(1, "ResourceLocation", "Could not read resource %s\n",
                                    ResourceConcreteLocation::NameText(request.mpLocation.Get(), request.mName).c_str());
        return eMetaOp_Fail;
    }
    request.mpStream = nullptr;  // the meta stream holds it now
    request.mpObject = type->CreateObject();
    const bool ok = request.mpObject != nullptr && Meta_SerializeFull(&stream, request.mpObject, type) == eMetaOp_Succeed;
    request.mByteCount = static_cast<int64_t>(stream.Close());
    if (!ok) {
        ConsoleBase::Get().PrintfAt(1, "ResourceLocation", "Could not read resource %s\n",
                                    ResourceConcreteLocation::NameText(request.mpLocation.Get(), request.mName).c_str());
        return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

bool IsEmbeddedResource(const MetaMemberRecord* member) {
    return (member->mFlags & kMetaMember_EmbeddedResource) != 0 && (member->mFlags & kMetaMember_NotSerialized) == 0 &&
           member->mpMemberDesc != nullptr && !member->mpMemberDesc->HasFlag(kMetaClass_NotSerialized);
}

}  // namespace

Symbol MakeEmbeddedResourceName(const Symbol& ownerName, const char* memberName) {
    String text("\"");
    text += String(ownerName.GetCRC());
    text += ":";
    text += memberName != nullptr ? memberName : "";
    text += "\" Embedded Resource";
    return Symbol(text);
}

int MetaOperation_LoadFromLocation(void*, MetaClassDescription* pClassDesc, MetaMemberRecord*, void* pUserData) {
    auto* request = static_cast<MetaLoadRequest*>(pUserData);
    if (request == nullptr)
        return eMetaOp_Fail;
    request->mpObject = nullptr;
    if (!request->mpLocation)
        request->mpLocation = ResourceFinder::LocateConcrete(request->mName);
    Ptr<ResourceConcreteLocation> location = request->mpLocation;
    switch (request->mKind) {
    case MetaLoadRequest::eLoadRequest_Locate:
        return location ? eMetaOp_Succeed : eMetaOp_Fail;
    case MetaLoadRequest::eLoadRequest_Probe:
        request->mbExists = location && location->HasResource(request->mName);
        return eMetaOp_Succeed;
    case MetaLoadRequest::eLoadRequest_Load:
        if (!location || pClassDesc == nullptr)
            return eMetaOp_Fail;
        request->mpStream = location->OpenStream(request->mName, ResourceConcreteLocation::eStreamMode_Read, 0);
        request->mbExists = static_cast<bool>(request->mpStream);
        return request->mpStream ? ReadObject(*request, pClassDesc) : eMetaOp_Fail;
    default:
        return eMetaOp_Fail;
    }
}

int MetaOperation_SaveToResourceLocation(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*,
                                         void* pUserData) {
    auto* request = static_cast<MetaSaveRequest*>(pUserData);
    if (request == nullptr || pObj == nullptr || pClassDesc == nullptr || !request->mpLocation)
        return eMetaOp_Fail;
    ResourceConcreteLocation* location = request->mpLocation.Get();
    const bool exists = location->HasResource(request->mName);
    if ((exists || request->mFileName.empty()) && !location->MakeWritable(request->mName))
        return eMetaOp_Fail;
    // A file whose name is known is written beside itself as "<file>.saving" and replaces the old
    // one only once every byte is on the disk: a crash or a full disk never costs the old file.
    const String fileName = exists ? location->GetResourceName(request->mName) : request->mFileName;
    const String tempName = fileName.empty() ? String() : fileName + ".saving";
    Ptr<DataStream> target =
        !tempName.empty() ? location->Create(tempName, ResourceConcreteLocation::eStreamMode_Write)
                          : location->OpenStream(request->mName, ResourceConcreteLocation::eStreamMode_Write, 1);
    if (!target)
        return eMetaOp_Fail;
    MetaStream stream;
    bool ok = stream.OpenOnStream(target, eMetaStream_Write, request->mParams) &&
              Meta_SerializeFull(&stream, pObj, pClassDesc) == eMetaOp_Succeed;
    ok = stream.Close() > 0 && ok;
    ok = ok && (tempName.empty() || target->Flush());
    const ResourceAddress writtenAddress = target->GetAddress();
    target = nullptr;  // closed before it is renamed
    if (!tempName.empty() && !location->CommitTemporary(tempName, fileName, ok))
        return eMetaOp_Fail;
    if (!ok)
        return eMetaOp_Fail;
    if (!location->HasResource(request->mName)) {
        // Written somewhere the location does not list: name the location that has it.
        const ResourceAddress* home = writtenAddress.GetLocationAddress();
        if (home != nullptr)
            request->mpLocation = ResourceConcreteLocation::FindByAddress(*home);
    }
    return eMetaOp_Succeed;
}

namespace {

// One save through a temporary file: the image goes to "<file>.saving" and replaces the file
// once every byte arrived, so a crash or a failed write never leaves a half-written file.
struct ResOpsSave {
    void* mpObject = nullptr;
    MetaSaveCompletion mOnSaved = nullptr;
    Ptr<DeferredCall>* mpPending = nullptr;
    Ptr<ResourceConcreteLocation> mpLocation;
    Symbol mName;
    String mFileName;
    String mTempName;
    JobHandleBase mCopy;
    // The temporary file, closed by a job once the copy has ended (mClose), so that neither the
    // rename nor its descriptor waits for the main loop; the copy's jobs hold it until then.
    Ptr<DataStream> mpTemp;
    JobHandleBase mClose;
};

// The file a save writes: the location's own name for a resource it holds, else the file name
// the request gives, else the name's text (a new file must never be named by the name's number).
String ResOpsFileName(ResourceConcreteLocation& location, const Symbol& name, const String& fileName) {
    String stored = location.GetResourceName(name);
    if (!stored.empty())
        return stored;
    return !fileName.empty() ? fileName : SymbolTable::NameOf(name);
}

bool ResOpsReplaceWithTemp(ResourceConcreteLocation& location, const Symbol& name, const String& fileName,
                           const String& tempName, bool written) {
    if (location.CommitTemporary(tempName, ResOpsFileName(location, name, fileName), written))
        return true;
    ConsolePrintf("'%s' could not be saved; the file keeps its previous content\n",
                  ResourceConcreteLocation::NameText(&location, name).c_str());
    return false;
}

Ptr<DataStream> ResOpsCreateTemp(MetaSaveRequest& request, String* pOutTempName) {
    ResourceConcreteLocation& location = *request.mpLocation;
    *pOutTempName = ResOpsFileName(location, request.mName, request.mFileName) + ".saving";
    Ptr<DataStream> temp = location.Create(*pOutTempName, ResourceConcreteLocation::eStreamMode_Write);
    if (!temp)
        ConsolePrintf("'%s' could not be saved: '%s' cannot be created\n",
                      ResourceConcreteLocation::NameText(&location, request.mName).c_str(),
                      pOutTempName->c_str());
    return temp;
}

// The job after the copy: closes the temporary file (a worker; the main thread touches the
// record only once this has run).
void ResOpsCloseTemp(void* user) {
    auto* save = static_cast<ResOpsSave*>(user);
    DataStreamFile::CloseFileOf(save->mpTemp.Get());
    save->mpTemp = nullptr;
}

// What a save waits for before it commits: the close after the copy, else the copy.
const JobHandleBase& ResOpsSaveWork(const ResOpsSave& save) {
    return save.mClose.IsEmpty() ? save.mCopy : save.mClose;
}

// Once the copy has finished: the temporary file replaces the resource; whether it did.
bool ResOpsFinishSave(ResOpsSave* save) {
    ResOpsCloseTemp(save);  // closed before it is renamed, when no job could close it
    const bool saved = ResOpsReplaceWithTemp(*save->mpLocation, save->mName, save->mFileName, save->mTempName,
                                             save->mCopy.GetPriority() == 0);
    if (save->mOnSaved != nullptr)
        save->mOnSaved(save->mpObject, saved);  // the pending slot still holds the save
    if (save->mpPending != nullptr)
        *save->mpPending = nullptr;
    delete save;
    return saved;
}

// The deferred call of a save, on the main loop.
void ResOpsOnSaveCopied(void* user) {
    ResOpsFinishSave(static_cast<ResOpsSave*>(user));
}

}  // namespace

int MetaOperation_SaveToResourceLocationReplacing(void* pObj, MetaClassDescription* pClassDesc,
                                                  MetaSaveRequest& request) {
    if (pObj == nullptr || pClassDesc == nullptr || !request.mpLocation)
        return eMetaOp_Fail;
    String tempName;
    Ptr<DataStream> temp = ResOpsCreateTemp(request, &tempName);
    if (!temp)
        return eMetaOp_Fail;
    MetaStream stream;
    bool ok = stream.OpenOnStream(temp, eMetaStream_Write, request.mParams) &&
              Meta_SerializeFull(&stream, pObj, pClassDesc) == eMetaOp_Succeed;
    ok = stream.Close() != 0 && ok;
    temp = nullptr;
    return ResOpsReplaceWithTemp(*request.mpLocation, request.mName, request.mFileName, tempName, ok) ? eMetaOp_Succeed
                                                                                                       : eMetaOp_Fail;
}

int MetaOperation_SaveToResourceLocationAsync(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*,
                                              MetaSaveRequest& request, Ptr<DeferredCall>& pending,
                                              MetaSaveCompletion onSaved) {
    if (pObj == nullptr || pClassDesc == nullptr || !request.mpLocation)
        return eMetaOp_Fail;
    DeferredCallQueue* queue = DeferredCallQueue::Get();
    while (pending && queue != nullptr) {
        Ptr<DeferredCall> previous = pending;  // the call empties the slot
        queue->CompleteNowIfSet(previous, 0);
        if (pending.Get() == previous.Get())
            pending = nullptr;
    }
    if (queue == nullptr) {
        const int result = MetaOperation_SaveToResourceLocationReplacing(pObj, pClassDesc, request);
        if (onSaved != nullptr)
            onSaved(pObj, result == eMetaOp_Succeed);
        return result;
    }
    String tempName;
    Ptr<DataStream> temp = ResOpsCreateTemp(request, &tempName);
    if (!temp)
        return eMetaOp_Fail;
    auto* image = new MetaStream();
    if (image == nullptr || !image->OpenInMemory(ResourceAddress(request.mName, ResourceAddress::eScheme_Memory),
                                                 request.mParams) ||
        Meta_SerializeFull(image, pObj, pClassDesc) != eMetaOp_Succeed) {
        delete image;
        temp = nullptr;
        ResOpsReplaceWithTemp(*request.mpLocation, request.mName, request.mFileName, tempName, false);
        return eMetaOp_Fail;
    }
    auto* save = new ResOpsSave();
    save->mpObject = pObj;
    save->mOnSaved = onSaved;
    save->mpPending = &pending;
    save->mpLocation = request.mpLocation;
    save->mName = request.mName;
    save->mFileName = request.mFileName;
    save->mTempName = tempName;
    save->mCopy = image->CloseAndDetachStreamAndCopyAsync(temp, 0, 1, 0.0f);
    save->mpTemp = std::move(temp);
    if (JobScheduler* scheduler = JobScheduler::Get())
        save->mClose = scheduler->SubmitGenericJobAfter(save->mCopy, &ResOpsCloseTemp, save);
    queue->QueueAfterJobs(pending, ResOpsSaveWork(*save), &ResOpsOnSaveCopied, save, 0);
    if (!pending) {
        // No record for the call: finish here once the copy is done.
        if (JobScheduler* scheduler = JobScheduler::Get())
            scheduler->Wait(ResOpsSaveWork(*save));
        save->mpPending = nullptr;
        return ResOpsFinishSave(save) ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

int MetaOperation_CopyToLocation(void*, MetaClassDescription* pClassDesc, MetaMemberRecord*, void* pUserData) {
    auto* request = static_cast<MetaCopyRequest*>(pUserData);
    if (request == nullptr || pClassDesc == nullptr || !request->mpSourceLocation || !request->mpDestinationLocation)
        return eMetaOp_Fail;
    MetaLoadRequest load;
    load.mKind = MetaLoadRequest::eLoadRequest_Load;
    load.mName = request->mSourceName;
    load.mpLocation = request->mpSourceLocation;
    const int loaded = Meta_RunOperation(eMetaOperation_LoadResource, nullptr, pClassDesc, nullptr, &load);
    request->mpResultObject = load.mpObject;
    if (loaded != eMetaOp_Succeed || load.mpObject == nullptr)
        return eMetaOp_Fail;
    String name = request->mDestinationName;
    Meta_RunOperation(eMetaOperation_SetName, load.mpObject, pClassDesc, nullptr, &name);
    MetaSaveRequest save;
    save.mpInfo = request->mpSourceInfo;
    save.mName = Symbol(request->mDestinationName);
    save.mFileName = request->mDestinationName;
    save.mpLocation = request->mpDestinationLocation;
    return Meta_RunOperation(eMetaOperation_SaveResource, load.mpObject, pClassDesc, nullptr, &save);
}

int MetaOperation_DeleteFromLocation(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* request = static_cast<MetaDeleteRequest*>(pUserData);
    if (request == nullptr || !request->mpLocation)
        return eMetaOp_Fail;
    return request->mpLocation->DeleteResource(request->mName) ? eMetaOp_Succeed : eMetaOp_Fail;
}

namespace {

// Runs `visit` (cache, embedded name, member) over the embedded members of the object.
template <class Visit>
int ForEachEmbedded(void* pObj, MetaClassDescription* pClassDesc, void* pUserData, Visit visit) {
    auto* owner = static_cast<HandleObjectInfo*>(pUserData);
    if (pObj == nullptr || pClassDesc == nullptr || owner == nullptr)
        return eMetaOp_Fail;
    HandleObjectCache* cache = HandleObjectCache::Get();
    for (MetaMemberRecord* member = pClassDesc->mpFirstMember; member != nullptr; member = member->mpNextMember) {
        if (IsEmbeddedResource(member) && cache != nullptr)
            visit(*cache, MakeEmbeddedResourceName(owner->mObjectName, member->mpName), *member);
    }
    return eMetaOp_Succeed;
}

}  // namespace

int MetaOperation_AddEmbeddedResourceHandles(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*,
                                             void* pUserData) {
    return ForEachEmbedded(pObj, pClassDesc, pUserData,
                           [pObj](HandleObjectCache& cache, const Symbol& name, const MetaMemberRecord& member) {
                               // The record stays without the handle: it is non-purgable and locked.
                               cache.AddCachedObject(name, static_cast<char*>(pObj) + member.mOffset,
                                                     member.mpMemberDesc);
                           });
}

int MetaOperation_RemoveEmbeddedResourceHandles(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*,
                                                void* pUserData) {
    return ForEachEmbedded(pObj, pClassDesc, pUserData,
                           [](HandleObjectCache& cache, const Symbol& name, const MetaMemberRecord&) {
                               cache.ReleaseCachedObject(name);
                           });
}

int MetaOperation_UnloadObject(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*, void*) {
    if (pClassDesc != nullptr)
        pClassDesc->DeleteObject(pObj);
    return eMetaOp_Succeed;
}

int MetaOperation_GetVideoMemorySize(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData != nullptr)
        *static_cast<int32_t*>(pUserData) = 0;
    return eMetaOp_Succeed;
}

void Meta_RegisterResourceOperations() {
    Meta_SetDefaultOperation(eMetaOperation_LoadResource, &MetaOperation_LoadFromLocation);
    Meta_SetDefaultOperation(eMetaOperation_SaveResource, &MetaOperation_SaveToResourceLocation);
    Meta_SetDefaultOperation(eMetaOperation_CopyToLocation, &MetaOperation_CopyToLocation);
    Meta_SetDefaultOperation(eMetaOperation_DeleteFromLocation, &MetaOperation_DeleteFromLocation);
    Meta_SetDefaultOperation(eMetaOperation_RegisterEmbedded, &MetaOperation_AddEmbeddedResourceHandles);
    Meta_SetDefaultOperation(eMetaOperation_UnregisterEmbedded, &MetaOperation_RemoveEmbeddedResourceHandles);
    Meta_SetDefaultOperation(eMetaOperation_UnloadObject, &MetaOperation_UnloadObject);
    Meta_SetDefaultOperation(eMetaOperation_GetVideoMemorySize, &MetaOperation_GetVideoMemorySize);
}
