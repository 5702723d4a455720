#pragma once
// Base of the enum wrappers: classes holding one int32 `mVal` whose values carry names
// ("Centered" for 2). A wrapper's description has class flags 0x8008, the member "mVal"
// (int32, member flag 0x40, with its value names) and the base member "Baseclass_EnumBase";
// EnumBase itself is never serialised, so a wrapper stores one int32.
//
// The wrapper operations read mVal through the value-name list of the description's first
// member named "mVal":
//   6   from "int32" copies the number; any other source goes to the default conversion
//   10  the value whose name equals the text (case-sensitive); none: answers 0
//   23  the name of the value; none: answers 0
//   9   32-bit compare
#include <cstdint>

#include "meta/reflection/descriptions/TypeDescription.h"

class EnumBase {};

KV_META_CLASS_NAME(EnumBase)
KV_META_DECLARE_TYPE(EnumBase)

int MetaOperation_EnumConvertValue(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                   void* pUserData);
int MetaOperation_EnumFromString(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                 void* pUserData);
int MetaOperation_EnumToString(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                               void* pUserData);
int MetaOperation_EnumAreEqual(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                               void* pUserData);

// Describes the enum wrapper `Wrapper` (mVal at `valueOffset`, EnumBase at `baseOffset`) with
// the value names `names` of `values`, in declaration order: flags, lifecycle, the four
// operations, then "mVal" and "Baseclass_EnumBase". The records belong to the caller's builder.
struct MetaEnumWrapperRecords {
    MetaMemberRecord mValue;
    MetaMemberRecord mBase;
    MetaOperationEntry mOps[4];
};
void MetaDescribeEnumWrapper(MetaClassDescription* desc, MetaEnumWrapperRecords& records,
                             const MetaLifecycleTable* lifecycle, int64_t valueOffset, int64_t baseOffset,
                             MetaValueName* values, const char* const* names, const int32_t* numbers,
                             int32_t count);
