#pragma once
// Type descriptions of the animated values. For each value type T (whose own description
// must exist):
//
//   KeyframedValue<T>            flags 0; "Baseclass_AnimatedValueInterface<T>" (0x10, the
//                                letter T for every T), "Baseclass_KeyframedValueInterface"
//                                (0x10), "mMinVal", "mMaxVal", "mSamples"; operation 74
//   KeyframedValue<T>::Sample    flags 0; "mTime", "mbInterpolateToNextKey" (0x2000),
//                                "mTangentMode" (0x40, named values), "mValue",
//                                "mRecipTimeToNextSample" (0x2021, last though second in memory)
//   DCArray<...::Sample>         the common DCArray description (container)
//   AnimatedValueInterface<T>    flags 0; "Baseclass_AnimationValueInterfaceBase" (0x10)
//
// and once: AnimationValueInterfaceBase ("mName", "mFlags"), KeyframedValueInterface (flags
// 0x2001: never serialised, no state CRC; no members) and ScriptEnum (flag 0x200,
// "mCurValue"; operations 7 its mixer, 48 its computed value, 9, 23 and 10 by its text). So a stored keyframed value is its name and flags, mMinVal, mMaxVal and its
// samples, each sample its time, interpolate flag, tangent mode and value.
//
// The resolve entries turn a pointer held as one of the two roots into the most-derived
// object and its own description.
#include <type_traits>

#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "animation/values/KeyframedValue.h"
#include "animation/values/interface/KeyframedValueInterface.h"
#include "animation/values/KeyframedValueSerialize.h"
#include "animation/values/ScriptEnum.h"
#include "animation/values/interface/SingleValue.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/reflection/descriptions/TypeDescription.h"

KV_META_DECLARE_TYPE(AnimationValueInterfaceBase)
KV_META_DECLARE_TYPE(KeyframedValueInterface)
KV_META_DECLARE_TYPE(ScriptEnum)

// The resolve entries of the lifecycle tables.
void ResolveAnimationValue(void** ppObj, MetaClassDescription** ppClassDesc);
void ResolveKeyframedValue(void** ppObj, MetaClassDescription** ppClassDesc);

// The standard lifecycle of T with a resolve entry.
template <class T, void (*Resolve)(void**, MetaClassDescription**)>
struct MetaResolvingLifecycle {
    static constexpr MetaLifecycleTable kTable{&MetaStandardLifecycle<T>::Create,    &MetaStandardLifecycle<T>::Delete,
                                               &MetaStandardLifecycle<T>::Construct, &MetaStandardLifecycle<T>::CopyConstruct,
                                               &MetaStandardLifecycle<T>::Destroy,   Resolve};
};

// The lifecycle of an abstract class: nothing can be made; destroy and delete go through the
// virtual destructor.
template <class T>
struct MetaAbstractLifecycle {
    static void* Create() { return nullptr; }
    static void Delete(void* pObj) { delete static_cast<T*>(pObj); }
    static void Construct(void*) {}
    static void CopyConstruct(void*, const void*) {}
    static void Destroy(void* pObj) {
        if (pObj != nullptr)
            static_cast<T*>(pObj)->~T();
    }
    static constexpr MetaLifecycleTable kTable{&Create, &Delete, &Construct, &CopyConstruct, &Destroy, &ResolveAnimationValue};
};

template <class T>
struct MetaTypeDescriptor<AnimatedValueInterface<T>> {
    using Type = AnimatedValueInterface<T>;
    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &MetaResolvingLifecycle<Type, &ResolveAnimationValue>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "Baseclass_AnimationValueInterfaceBase", MetaBaseClassOffset<Type, AnimationValueInterfaceBase>(),
                    GetTypeDescription<AnimationValueInterfaceBase>(), kMetaMember_BaseClass);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<Type>(&DescribeMembers); }
};

// The value names of eTangentMode, pushed from 0 upwards so the list runs from "eTangentFlat".
void AddTangentModeNames(MetaMemberRecord& member, MetaValueName (&names)[5]);

template <class T>
struct MetaTypeDescriptor<KeyframedValueSample<T>> {
    using Type = KeyframedValueSample<T>;
    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[5];
        static MetaValueName sModeNames[5];
        desc->mpLifecycle = &MetaStandardLifecycle<Type>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mTime", KV_META_OFFSET_OF(Type, mTime), GetTypeDescription<float>());
        members.Add(sMembers[1], "mbInterpolateToNextKey", KV_META_OFFSET_OF(Type, mbInterpolateToNextKey),
                    GetTypeDescription<bool>(), kMetaMember_SkipStateCrc);
        AddTangentModeNames(members.Add(sMembers[2], "mTangentMode", KV_META_OFFSET_OF(Type, mTangentMode),
                                        GetTypeDescription<int>(), kMetaMember_EnumValues),
                            sModeNames);
        members.Add(sMembers[3], "mValue", KV_META_OFFSET_OF(Type, mValue), GetTypeDescription<T>());
        members.Add(sMembers[4], "mRecipTimeToNextSample", KV_META_OFFSET_OF(Type, mRecipTimeToNextSample),
                    GetTypeDescription<float>(),
                    kMetaMember_NotSerialized | kMetaMember_Marker20 | kMetaMember_SkipStateCrc);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<Type>(&DescribeMembers); }
};

template <class T>
struct MetaTypeDescriptor<KeyframedValue<T>> {
    using Type = KeyframedValue<T>;

    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[5];
        static MetaOperationEntry sOperations[1];
        desc->mpLifecycle = &MetaResolvingLifecycle<Type, &ResolveKeyframedValue>::kTable;
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &KeyframedValueSerialize<T>);
        MetaMemberList members(desc);
        members.Add(sMembers[0], "Baseclass_AnimatedValueInterface<T>", MetaBaseClassOffset<Type, AnimatedValueInterface<T>>(),
                    GetTypeDescription<AnimatedValueInterface<T>>(), kMetaMember_BaseClass);
        members.Add(sMembers[1], "Baseclass_KeyframedValueInterface", MetaBaseClassOffset<Type, KeyframedValueInterface>(),
                    GetTypeDescription<KeyframedValueInterface>(), kMetaMember_BaseClass);
        members.Add(sMembers[2], "mMinVal", KV_META_OFFSET_OF(Type, mMinVal), GetTypeDescription<T>());
        members.Add(sMembers[3], "mMaxVal", KV_META_OFFSET_OF(Type, mMaxVal), GetTypeDescription<T>());
        members.Add(sMembers[4], "mSamples", KV_META_OFFSET_OF(Type, mSamples),
                    GetTypeDescription<DCArray<KeyframedValueSample<T>>>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<Type>(&DescribeMembers); }
};

// ---- Single values ---------------------------------------------------------------------------
// SingleValue<T>, SingleVector3Value, SingleQuaternionValue and SingleContributionValue<float>:
// flags 0; one record, "Baseclass_AnimationValueInterfaceBase" (0x10); the value has no
// record. Operation 74 of the first three stores the value alone; the fourth has none (its name and flags are what a
// default walk stores).

KV_META_DECLARE_TYPE(SingleVector3Value)
KV_META_DECLARE_TYPE(SingleQuaternionValue)
KV_META_DECLARE_TYPE(SingleContributionValue<float>)

// Adds the one base-class record of a single value.
template <class Single>
void MetaAddSingleValueBase(MetaClassDescription* desc, MetaMemberRecord& record) {
    MetaMemberList members(desc);
    members.Add(record, "Baseclass_AnimationValueInterfaceBase", MetaBaseClassOffset<Single, AnimationValueInterfaceBase>(),
                GetTypeDescription<AnimationValueInterfaceBase>(), kMetaMember_BaseClass);
}

template <class Single>
using MetaSingleValueLifecycle = MetaResolvingLifecycle<Single, &ResolveAnimationValue>;

template <class T>
struct MetaTypeDescriptor<SingleValue<T>> {
    using Type = SingleValue<T>;

    // 74: the value's own stored form, through its type's operation 74; answers what that did.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        return Meta_RunOperation(eMetaOperation_Serialize, &static_cast<Type*>(pObj)->mValue, GetTypeDescription<T>(),
                                 nullptr, pUserData);
    }
    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        static MetaOperationEntry sOperations[1];
        desc->mpLifecycle = &MetaSingleValueLifecycle<Type>::kTable;
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
        MetaAddSingleValueBase<Type>(desc, sMembers[0]);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<Type>(&DescribeMembers); }
};
