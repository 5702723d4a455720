/*
 * Writes and reads objects whose class is known only from the stream: the type name goes first and
 * picks the class to create on reading.
 */
#include "dialog/ids/DlgTypedStream.h"

#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaStream.h"

int DlgWriteTyped(MetaStream* stream, void* object, MetaClassDescription* type) {
    Symbol typeName = type->mHash;
    stream->SerializeSymbol(&typeName);
    return Meta_RunOperation(eMetaOperation_Serialize, object, type, nullptr, stream);
}

void* DlgReadTyped(MetaStream* stream, MetaClassDescription* base, DlgTypedReadResult* pOut) {
    *pOut = DlgTypedReadResult();
    if (!stream->SerializeSymbol(&pOut->mTypeName))
        return nullptr;
    MetaClassDescription* type = MetaClassDescription::FindByTypeNameCrc(pOut->mTypeName.GetCRC());
    // The `base` type itself is refused like an unknown one; a stored object has to be of a class
    // derived from it.
    if (type == nullptr || type == base) {
        pOut->mbWrongType = true;
        return nullptr;
    }
    void* object = type->CreateObject();
    if (object == nullptr) {
        pOut->mResult = eMetaOp_OutOfMemory;
        return nullptr;
    }
    // Tested before the object's data is read. The part's address may differ from `object`, so the
    // deletions use the whole object and its real type.
    void* part = type->OffsetToBase(object, base);
    if (part == nullptr) {
        type->DeleteObject(object);
        pOut->mbWrongType = true;
        return nullptr;
    }
    const int result = Meta_RunOperation(eMetaOperation_Serialize, object, type, nullptr, stream);
    if (result != eMetaOp_Succeed || stream->HasReadError()) {
        type->DeleteObject(object);
        pOut->mResult = result != eMetaOp_Succeed ? result : eMetaOp_Fail;
        return nullptr;
    }
    pOut->mResult = eMetaOp_Succeed;
    return part;
}
