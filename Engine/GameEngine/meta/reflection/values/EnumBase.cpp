/*
 * Gives classes that wrap one int32 their reflection behaviour: conversion from a number, text in
 * both directions and equality. MetaDescribeEnumWrapper attaches the four handlers and the "mVal"
 * member with its list of named values to a wrapper's description. At run time each handler looks
 * that member up again through the description it is handed, so one set of functions serves
 * wrappers of different layout. The handlers take their argument or result through the user data
 * pointer, whose type depends on the operation.
 */
#include "meta/reflection/values/EnumBase.h"

#include <cstring>

#include "core/console/ConsoleBase.h"
#include "core/text/String.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

void* CreateEnumBase() { return new EnumBase(); }
void DeleteEnumBase(void* pObj) { delete static_cast<EnumBase*>(pObj); }
// Only the first two slots, creation and deletion, are filled; the other four stay null.
constexpr MetaLifecycleTable kEnumBaseLifecycle{&CreateEnumBase, &DeleteEnumBase, nullptr, nullptr, nullptr, nullptr};

void DescribeEnumBase(MetaClassDescription* desc) {
    desc->AddFlags(kMetaClass_NotSerialized | kMetaClass_Marker20);
    desc->mpLifecycle = &kEnumBaseLifecycle;
}

// The wrapper's "mVal" member; null for a description without one.
const MetaMemberRecord* ValueMember(const MetaClassDescription* desc) { return desc->FindMember("mVal"); }

// The offset counts bytes from the start of the wrapper, so pObj must be the whole object and
// member must not be null.
int32_t* ValueOf(void* pObj, const MetaMemberRecord* member) {
    return reinterpret_cast<int32_t*>(static_cast<char*>(pObj) + member->mOffset);
}

// A name or value the list lacks: the console is put at level 0 without a channel and nothing
// is printed, the quiet form of the conversion's failure.
int QuietEnumFailure() {
    ConsoleBase& console = ConsoleBase::Get();
    console.SetLevel(0);
    console.SetChannel(nullptr);
    return eMetaOp_Fail;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumBase>::Get() { return MetaBuildDescription<EnumBase>(&DescribeEnumBase); }

int MetaOperation_EnumConvertValue(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                   void* pUserData) {
    const auto* data = static_cast<const MetaConvertValueData*>(pUserData);
    const MetaMemberRecord* value = ValueMember(pClassDesc);
    // Sources are told apart by the address of their description. A description without "mVal"
    // also falls through to the default conversion, since there is no place to store the number.
    if (value != nullptr && data->mpFromObjDesc == GetTypeDescription<int>()) {
        *ValueOf(pObj, value) = *static_cast<const int32_t*>(data->mpFromObj);
        return eMetaOp_Succeed;
    }
    return Meta_GetDefaultOperation(eMetaOperation_ConvertValue)(pObj, pClassDesc, pMember, pUserData);
}

int MetaOperation_EnumFromString(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*, void* pUserData) {
    const MetaMemberRecord* value = ValueMember(pClassDesc);
    if (value == nullptr)
        return eMetaOp_Fail;
    const String& text = *static_cast<const String*>(pUserData);
    // The first matching name wins. The number is written only on a match, so an unknown text
    // leaves the object as it was.
    for (const MetaValueName* name = value->mpFirstValueName; name != nullptr; name = name->mpNext) {
        if (name->mpName != nullptr && text == name->mpName) {
            *ValueOf(pObj, value) = name->mValue;
            return eMetaOp_Succeed;
        }
    }
    return QuietEnumFailure();
}

int MetaOperation_EnumToString(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*, void* pUserData) {
    const MetaMemberRecord* value = ValueMember(pClassDesc);
    if (value == nullptr)
        return eMetaOp_Fail;
    const int32_t number = *ValueOf(pObj, value);
    // When two names share a number, the one earlier in the list is given, so the order of the
    // names decides the text.
    for (const MetaValueName* name = value->mpFirstValueName; name != nullptr; name = name->mpNext) {
        if (name->mValue == number) {
            *static_cast<String*>(pUserData) = name->mpName;
            return eMetaOp_Succeed;
        }
    }
    return QuietEnumFailure();
}

// The outcome goes into mbEqual, and the return value is success whether or not the values match.
// Without an "mVal" member the four bytes at offset 0 are compared.
int MetaOperation_EnumAreEqual(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaAreEqualData*>(pUserData);
    const MetaMemberRecord* value = ValueMember(pClassDesc);
    const int64_t offset = value != nullptr ? value->mOffset : 0;
    data->mbEqual = std::memcmp(static_cast<const char*>(pObj) + offset,
                                static_cast<const char*>(data->mpOther) + offset, sizeof(int32_t)) == 0;
    return eMetaOp_Succeed;
}

// The arrays values, names and numbers run in parallel and need at least count elements. Entry i
// ties names[i] to numbers[i], for example "Centered" to 2. Each wrapper type needs its own
// records and values, as they become part of its description.
void MetaDescribeEnumWrapper(MetaClassDescription* desc, MetaEnumWrapperRecords& records,
                             const MetaLifecycleTable* lifecycle, int64_t valueOffset, int64_t baseOffset,
                             MetaValueName* values, const char* const* names, const int32_t* numbers,
                             int32_t count) {
    desc->AddFlags(kMetaClass_EnumWrapper | kMetaClass_Marker8);
    desc->mpLifecycle = lifecycle;
    MetaAddOperation(desc, records.mOps[0], eMetaOperation_ConvertValue, &MetaOperation_EnumConvertValue);
    MetaAddOperation(desc, records.mOps[1], eMetaOperation_FromString, &MetaOperation_EnumFromString);
    MetaAddOperation(desc, records.mOps[2], eMetaOperation_ToString, &MetaOperation_EnumToString);
    MetaAddOperation(desc, records.mOps[3], eMetaOperation_AreEqual, &MetaOperation_EnumAreEqual);
    MetaMemberList members(desc);
    // This name must stay the same as the one ValueMember searches for, or the four operations no
    // longer find the number.
    MetaMemberRecord& value =
        members.Add(records.mValue, "mVal", valueOffset, GetTypeDescription<int>(), kMetaMember_EnumValues);
    for (int32_t i = 0; i < count; ++i)
        MetaMemberList::AddValueName(value, values[i], names[i], numbers[i]);
    members.Add(records.mBase, "Baseclass_EnumBase", baseOffset, GetTypeDescription<EnumBase>(),
                kMetaMember_BaseClass);
}
