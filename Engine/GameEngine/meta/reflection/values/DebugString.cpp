/*
 * Keeps a text either inside the object or in one heap block, with the capacity alone telling
 * which. Copying and construction from a text go through assign, and a block is given back only in
 * clear, so these two methods keep pointer, size and capacity in step. The reflection handlers
 * work on the value through its public methods and are attached when its description is built.
 */
#include "meta/reflection/values/DebugString.h"

#include <cstring>

#include "core/digest/CRC.h"
#include "core/text/String.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaStream.h"

DebugString::DebugString(const char* text) {
    if (text != nullptr)
        assign(text, std::strlen(text));
}

DebugString::DebugString(const DebugString& other) { assign(other.c_str(), other.size()); }

// A block that is already large enough is kept, so the capacity can stay above the new size.
DebugString& DebugString::operator=(const DebugString& other) {
    if (this != &other)
        assign(other.c_str(), other.size());
    return *this;
}

DebugString::~DebugString() { clear(); }

// Capacity leaves out the terminator: 15 characters fit inside, while 16 allocate 17 bytes and set
// the capacity to 16. A block's capacity is thus never 15, which IsInside relies on.
bool DebugString::assign(const char* text, size_t count) {
    if (count <= capacity()) {
        char* chars = IsInside() ? mStorage.mInside : mStorage.mpHeap;
        // The source may be part of this value's own buffer, so the ranges can overlap.
        std::memmove(chars, text, count);
        chars[count] = '\0';
        mSize = count;
        return true;
    }
    char* block = new char[count + 1];
    if (block == nullptr)
        return false;
    std::memcpy(block, text, count);
    block[count] = '\0';
    // Released only after the copy, because text may point into the old storage.
    clear();
    mStorage.mpHeap = block;
    mSize = count;
    mCapacity = count;
    return true;
}

void DebugString::clear() {
    // The block must go first: the write to mInside overwrites the pointer that shares its bytes.
    if (!IsInside())
        delete[] mStorage.mpHeap;
    mStorage.mInside[0] = '\0';
    mSize = 0;
    mCapacity = kInsideCapacity;
}

namespace {

// From a String: its text; any other source goes to the default conversion.
int ConvertValue(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const auto* data = static_cast<const MetaConvertValueData*>(pUserData);
    if (data->mpFromObjDesc == GetTypeDescription<String>()) {
        const String& text = *static_cast<const String*>(data->mpFromObj);
        return static_cast<DebugString*>(pObj)->assign(text.data(), text.size()) ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    return Meta_GetDefaultOperation(eMetaOperation_ConvertValue)(pObj, pClassDesc, pMember, pUserData);
}

// A debug text is never stored: an empty String takes its place, and a stored text is read and
// dropped, so the value keeps what it held.
int Serialize(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    String placeholder;
    static_cast<MetaStream*>(pUserData)->SerializeString(&placeholder);
    return eMetaOp_Succeed;
}

int StateCrc(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaStateCrcData*>(pUserData);
    const DebugString& text = *static_cast<const DebugString*>(pObj);
    // Digests the characters, not the object, whose bytes could hold a heap address.
    data->mCrc = CRC32(data->mCrc, text.c_str(), text.size());
    return eMetaOp_Succeed;
}

void DescribeDebugString(MetaClassDescription* desc) {
    static MetaOperationEntry sSerialize, sConvert, sStateCrc;
    desc->mpLifecycle = &MetaStandardLifecycle<DebugString>::kTable;
    MetaAddOperation(desc, sSerialize, eMetaOperation_Serialize, &Serialize);
    MetaAddOperation(desc, sConvert, eMetaOperation_ConvertValue, &ConvertValue);
    MetaAddOperation(desc, sStateCrc, eMetaOperation_StateCrc, &StateCrc);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DebugString>::Get() { return MetaBuildDescription<DebugString>(&DescribeDebugString); }
