#pragma once
// Small described types for the serialisation tests, described the way engine types are.
#include <cstddef>
#include <cstdint>

#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/SerializedVersionInfo.h"
#include "meta/reflection/descriptions/TypeDescription.h"

namespace metatest {

// Two int32 members: 8 bytes, no blocks.
struct Pair {
    int32_t mA = 0;
    int32_t mB = 0;
};
// A Pair as a member: a block around it.
struct PairHolder {
    Pair mPair;
};
// A base class member and members of its own.
struct Animal {
    int32_t mLegs = 4;
};
struct Dog : Animal {
    String mName;
    bool mbGood = true;
};
// One record of the benchmark and the round trips.
struct Record {
    int32_t mId = 0;
    float mWeight = 0.0f;
    Symbol mName;
    String mLabel;
};
// The current version of a type whose older layout the conversion tests read:
// mFlag was a bool, mCount an int32, mAdded is new, mKept kept its type; the old layout also
// had a member "mRemoved" (a Pair).
struct Versioned {
    float mFlag = -1.0f;
    float mCount = -1.0f;
    int32_t mAdded = 7;
    String mKept;
};
// Never serialised.
struct Hidden {
    int32_t mValue = 0;
};
struct WithHidden {
    int32_t mBefore = 0;
    Hidden mHidden;
    int32_t mAfter = 0;
};
// Builds its schema itself (operation 21).
struct OwnSchema {
    int32_t mValue = 0;
};
// No members at all, with and without blocks.
struct Empty {};
struct EmptyNoBlock {};

}  // namespace metatest

KV_META_STRUCT_NAME(metatest::Pair)
KV_META_STRUCT_NAME(metatest::PairHolder)
KV_META_STRUCT_NAME(metatest::Animal)
KV_META_STRUCT_NAME(metatest::Dog)
KV_META_STRUCT_NAME(metatest::Record)
KV_META_STRUCT_NAME(metatest::Versioned)
KV_META_STRUCT_NAME(metatest::Hidden)
KV_META_STRUCT_NAME(metatest::WithHidden)
KV_META_STRUCT_NAME(metatest::Empty)
KV_META_STRUCT_NAME(metatest::EmptyNoBlock)
KV_META_STRUCT_NAME(metatest::OwnSchema)

#define METATEST_MEMBER(Type, member, memberType) \
    #member, static_cast<int64_t>(offsetof(Type, member)), GetTypeDescription<memberType>()

template <>
struct MetaTypeDescriptor<metatest::Pair> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[2];
        desc->mpLifecycle = &MetaStandardLifecycle<metatest::Pair>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], METATEST_MEMBER(metatest::Pair, mA, int));
        members.Add(sMembers[1], METATEST_MEMBER(metatest::Pair, mB, int));
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::Pair>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::PairHolder> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaStandardLifecycle<metatest::PairHolder>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], METATEST_MEMBER(metatest::PairHolder, mPair, metatest::Pair));
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::PairHolder>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::Animal> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaStandardLifecycle<metatest::Animal>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], METATEST_MEMBER(metatest::Animal, mLegs, int));
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::Animal>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::Dog> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[3];
        desc->mpLifecycle = &MetaStandardLifecycle<metatest::Dog>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "Baseclass_Animal", MetaBaseClassOffset<metatest::Dog, metatest::Animal>(),
                    GetTypeDescription<metatest::Animal>(), kMetaMember_BaseClass);
        members.Add(sMembers[1], "mName", KV_META_OFFSET_OF(metatest::Dog, mName), GetTypeDescription<String>());
        members.Add(sMembers[2], "mbGood", KV_META_OFFSET_OF(metatest::Dog, mbGood), GetTypeDescription<bool>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::Dog>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::Record> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[4];
        desc->mpLifecycle = &MetaStandardLifecycle<metatest::Record>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], METATEST_MEMBER(metatest::Record, mId, int));
        members.Add(sMembers[1], METATEST_MEMBER(metatest::Record, mWeight, float));
        members.Add(sMembers[2], METATEST_MEMBER(metatest::Record, mName, Symbol));
        members.Add(sMembers[3], METATEST_MEMBER(metatest::Record, mLabel, String));
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::Record>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::Versioned> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[4];
        desc->mpLifecycle = &MetaStandardLifecycle<metatest::Versioned>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], METATEST_MEMBER(metatest::Versioned, mFlag, float));
        members.Add(sMembers[1], METATEST_MEMBER(metatest::Versioned, mCount, float));
        members.Add(sMembers[2], METATEST_MEMBER(metatest::Versioned, mAdded, int));
        members.Add(sMembers[3], METATEST_MEMBER(metatest::Versioned, mKept, String));
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::Versioned>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::Hidden> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        desc->AddFlags(kMetaClass_NotSerialized);
        desc->mpLifecycle = &MetaStandardLifecycle<metatest::Hidden>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], METATEST_MEMBER(metatest::Hidden, mValue, int));
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::Hidden>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::WithHidden> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[3];
        desc->mpLifecycle = &MetaStandardLifecycle<metatest::WithHidden>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], METATEST_MEMBER(metatest::WithHidden, mBefore, int));
        members.Add(sMembers[1], METATEST_MEMBER(metatest::WithHidden, mHidden, metatest::Hidden));
        members.Add(sMembers[2], METATEST_MEMBER(metatest::WithHidden, mAfter, int));
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::WithHidden>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::Empty> {
    static void Describe(MetaClassDescription* desc) {
        desc->mpLifecycle = &MetaStandardLifecycle<metatest::Empty>::kTable;
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::Empty>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::EmptyNoBlock> {
    static void Describe(MetaClassDescription* desc) { desc->AddFlags(kMetaClass_NoBlock); }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::EmptyNoBlock>(&Describe); }
};

template <>
struct MetaTypeDescriptor<metatest::OwnSchema> {
    static int BuildVersionInfo(void*, MetaClassDescription* desc, MetaMemberRecord*, void* pUserData) {
        auto* info = static_cast<SerializedVersionInfo*>(pUserData);
        info->mTypeSymbolCrc = desc->mHash.GetCRC();
        info->mVersionCrc = 0x42;
        return eMetaOp_Succeed;
    }
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        static MetaOperationEntry sBuild;
        MetaAddOperation(desc, sBuild, eMetaOperation_BuildVersionInfo, &BuildVersionInfo);
        MetaMemberList members(desc);
        members.Add(sMembers[0], METATEST_MEMBER(metatest::OwnSchema, mValue, int));
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<metatest::OwnSchema>(&Describe); }
};

#undef METATEST_MEMBER
