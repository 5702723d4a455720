/*
 * Implements the default load, save, embedded and unload operations that
 * Meta_RegisterResourceOperations installs. Loading and saving get their parameters from a request
 * object passed as user data: a load finds the location, opens its stream and reads a new object
 * through a meta stream, while a save writes through a meta stream into one the location creates.
 * Each operation answers eMetaOp_Succeed or eMetaOp_Fail; the object, its existence and the byte
 * count of a load are left in the request.
 */
#include "resource/ResourceOperations.h"

#include "core/ConsoleBase.h"
#include "meta/MetaOperation.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/MetaLoadRequest.h"

namespace {

// Remembers the location in the request, so a later operation with the same request skips the
// search; null when no location was found.
Ptr<ResourceConcreteLocation> LocationFor(MetaLoadRequest& request) {
    if (!request.mpLocation)
        request.mpLocation = ResourceFinder::LocateConcrete(request.mName);
    return request.mpLocation;
}

int LoadObject(MetaLoadRequest& request, MetaClassDescription* type) {
    Ptr<ResourceConcreteLocation> location = LocationFor(request);
    if (!location)
        return eMetaOp_Fail;
    request.mpStream = location->OpenStream(request.mName, ResourceConcreteLocation::eStreamMode_Read, 0);
    // A resource counts as existing once its stream opens, so a later read failure leaves mbExists
    // true.
    request.mbExists = static_cast<bool>(request.mpStream);
    if (!request.mpStream)
        return eMetaOp_Fail;
    MetaStream stream;
    bool ok = stream.OpenOnStream(request.mpStream, eMetaStream_Read, MetaStreamOpenParams(), request.mpCipher);
    if (ok) {
        request.mpObject = type->CreateObject();
        ok = request.mpObject != nullptr && Meta_SerializeFull(&stream, request.mpObject, type) == eMetaOp_Succeed;
        // Closed whether or not the object could be read; the byte count is what Close returns.
        request.mByteCount = static_cast<int64_t>(stream.Close());
    }
    request.mpStream = nullptr;
    if (!ok) {
        ConsoleBase::Get().PrintfAt(1, "ResourceLocation", "Could not read resource %s\n", request.mName.AsCString());
        return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

}  // namespace

int MetaOperation_LoadFromResourceLocation(void*, MetaClassDescription* pClassDesc, MetaMemberRecord*,
                                           void* pUserData) {
    auto* request = static_cast<MetaLoadRequest*>(pUserData);
    if (request == nullptr)
        return eMetaOp_Fail;
    switch (request->mKind) {
    case MetaLoadRequest::eLoadRequest_Load:
        return pClassDesc != nullptr ? LoadObject(*request, pClassDesc) : eMetaOp_Fail;
    case MetaLoadRequest::eLoadRequest_Probe: {
        Ptr<ResourceConcreteLocation> location = LocationFor(*request);
        // A probe succeeds even when nothing is found; the answer is in mbExists.
        request->mbExists = location && location->HasResource(request->mName);
        return eMetaOp_Succeed;
    }
    default:
        return LocationFor(*request) ? eMetaOp_Succeed : eMetaOp_Fail;
    }
}

int MetaOperation_SaveToResourceLocation(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*,
                                         void* pUserData) {
    auto* request = static_cast<MetaSaveRequest*>(pUserData);
    // Unlike a load, a save does not search for a location: the request must bring one.
    if (request == nullptr || pObj == nullptr || pClassDesc == nullptr || !request->mpLocation)
        return eMetaOp_Fail;
    Ptr<DataStream> target = request->mpLocation->Create(request->mName, ResourceConcreteLocation::eStreamMode_Write);
    if (!target)
        return eMetaOp_Fail;
    MetaStream stream;
    if (!stream.OpenOnStream(target, eMetaStream_Write, request->mParams))
        return eMetaOp_Fail;
    const bool ok = Meta_SerializeFull(&stream, pObj, pClassDesc) == eMetaOp_Succeed;
    // Close runs even after a failed write, and a count of 0 is a failure even when serializing
    // succeeded.
    const uint64_t written = stream.Close();
    return ok && written != 0 ? eMetaOp_Succeed : eMetaOp_Fail;
}

int MetaOperation_AddEmbeddedResourceHandles(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

int MetaOperation_RemoveEmbeddedResourceHandles(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

int MetaOperation_UnloadObject(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*, void*) {
    // Without a type the object is left alone and the operation still succeeds.
    if (pClassDesc != nullptr)
        pClassDesc->DeleteObject(pObj);
    return eMetaOp_Succeed;
}

void Meta_RegisterResourceOperations() {
    Meta_SetDefaultOperation(eMetaOperation_LoadResource, &MetaOperation_LoadFromResourceLocation);
    Meta_SetDefaultOperation(eMetaOperation_SaveResource, &MetaOperation_SaveToResourceLocation);
    Meta_SetDefaultOperation(eMetaOperation_RegisterEmbedded, &MetaOperation_AddEmbeddedResourceHandles);
    Meta_SetDefaultOperation(eMetaOperation_UnregisterEmbedded, &MetaOperation_RemoveEmbeddedResourceHandles);
    Meta_SetDefaultOperation(eMetaOperation_UnloadObject, &MetaOperation_UnloadObject);
}
