/*
 * Gathers the addresses of matching sub-objects by recursion: the operation either appends the
 * object it is given or passes its members to Meta_ForEachMember with itself as the default. The
 * request travels down as the untyped user data, so one array takes the results of all levels. It
 * owns that array but not the objects its entries point to.
 */
#include "meta/reflection/descriptions/CollectRequest.h"

#include <cstring>

#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"

CollectRequest::CollectRequest(MetaClassDescription* wantedType) : mpWantedType(wantedType) {}

CollectRequest::~CollectRequest() {
    mSize = 0;
    delete[] mppStorage;
}

bool CollectRequest::Append(void* object) {
    if (mSize == mCapacity) {
        // Capacity runs 8, 16, 32: the ninth append moves eight pointers into a block of sixteen.
        const int32_t capacity = mCapacity == 0 ? 8 : mCapacity * 2;
        void** storage = new void*[static_cast<size_t>(capacity)];
        if (storage == nullptr)
            return false;
        if (mSize > 0)
            std::memcpy(storage, mppStorage, static_cast<size_t>(mSize) * sizeof(void*));
        delete[] mppStorage;
        mppStorage = storage;
        mCapacity = capacity;
    }
    mppStorage[mSize++] = object;
    return true;
}

int MetaOperation_CollectObjectsOfType(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*,
                                       void* pUserData) {
    auto* request = static_cast<CollectRequest*>(pUserData);
    MetaClassDescription* wanted = request->GetWantedType();
    if (pClassDesc == wanted)
        return request->Append(pObj) ? eMetaOp_Succeed : eMetaOp_Fail;
    // OffsetToBase adds the base member's offset, so a wanted base at offset 16 of an object at
    // 0x1000 is stored as 0x1010.
    if ((request->GetFlags() & CollectRequest::kCollectDerived) != 0 && pClassDesc->InheritsFrom(wanted))
        return request->Append(pClassDesc->OffsetToBase(pObj, wanted)) ? eMetaOp_Succeed : eMetaOp_Fail;
    // A failing member does not end the walk; its siblings are still searched.
    return Meta_ForEachMember(pObj, pClassDesc, eMetaOperation_CollectByType, &MetaOperation_CollectObjectsOfType,
                              pUserData)
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}
