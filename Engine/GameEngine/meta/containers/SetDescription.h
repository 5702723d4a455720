#pragma once
// The type description of every Set<T,Cmp> instance: container flag, the container lifecycle
// table, the member "Baseclass_ContainerInterface", and the operations 74 Serialize,
// 75 SerializeFinish and 9 AreEqual, registered in that order. Its state CRC is the meta core's
// default, which reaches the elements through the ContainerInterface member.
#include <new>

#include "containers/Set.h"
#include "meta/containers/ContainerMetaSupport.h"

template <typename T, typename Cmp>
struct MetaTypeDescriptor<Set<T, Cmp>> {
    using SetType = Set<T, Cmp>;

    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sBase;
        static MetaOperationEntry sOperations[3];
        desc->AddFlags(kMetaClass_Container);
        desc->mpLifecycle = &MetaContainerLifecycle<SetType>::kTable;
        MetaMemberList members(desc);
        MetaAddContainerBaseMember<SetType>(members, sBase);
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
        MetaAddOperation(desc, sOperations[2], eMetaOperation_AreEqual, &MetaOperation_AreEqual);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<SetType>(&DescribeMembers); }

    // 74 (user data: the MetaStream): the int32 count, then the elements in order, each in an
    // element scope inside the array scope "Set" (opened also for an empty set). Reading adds
    // each element read to the set (an equal element already there stays alone). Every
    // element is processed; 1 when each answered 1, 0 otherwise or when the count cannot be
    // moved, 3 when an element cannot be allocated.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        SetType& set = *static_cast<SetType*>(pObj);
        auto* stream = static_cast<MetaStream*>(pUserData);
        int32_t count = static_cast<int32_t>(set.size());
        const bool counted = MetaSerializeCount(stream, count);
        MetaNamedScope scope(stream, "Set");
        stream->SetObjectAsArrayType();
        const auto elementOp = MetaElementOperation::For<T>(eMetaOperation_Serialize);
        bool ok = counted;
        if (MetaIsWriting(stream)) {
            for (const T& element : set) {
                MetaElementScope elementScope(stream, &element);
                ok = elementOp.Run(&element, stream) == eMetaOp_Succeed && ok;
            }
            return ok ? eMetaOp_Succeed : eMetaOp_Fail;
        }
        if (!MetaCountFits(stream, count, MetaMinimumSerializedBytes(elementOp.GetElementDescription()), "Set"))
            return eMetaOp_Fail;
        try {
            for (int32_t i = 0; i < count && !stream->HasReadError(); ++i) {
                MetaElementScope elementScope(stream, nullptr);
                T element{};
                ok = elementOp.Run(&element, stream) == eMetaOp_Succeed && ok;
                set.insert(element);
            }
        } catch (const std::bad_alloc&) {
            return eMetaOp_OutOfMemory;
        }
        return ok && !stream->HasReadError() ? eMetaOp_Succeed : eMetaOp_Fail;
    }

    // 75: every element's SerializeFinish in order, none skipped; 1 when each answered 1.
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        SetType& set = *static_cast<SetType*>(pObj);
        return MetaRunOnRange(MetaElementOperation::For<T>(eMetaOperation_SerializeFinish), set.begin(), set.end(),
                              pUserData);
    }

    // 9: equal counts and equal elements in order. Answers 1; the verdict is in the record.
    static int MetaOperation_AreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        const SetType& set = *static_cast<const SetType*>(pObj);
        const SetType& other = *static_cast<const SetType*>(static_cast<MetaAreEqualData*>(pUserData)->mpOther);
        return MetaSequencesEqual<T>(set.size(), set.begin(), set.end(), other.size(), other.begin(), pUserData);
    }
};
