#pragma once
// The type description of every Deque<T> instance: no class flag (scripts do not see a deque
// as a container), the container lifecycle table, the member "Baseclass_ContainerInterface",
// and the operations 74 Serialize, 75 SerializeFinish and 9 AreEqual, registered in that
// order. Its state CRC is the meta core's default through the ContainerInterface member.
#include "containers/Deque.h"
#include "meta/ContainerMetaSupport.h"

template <typename T>
struct MetaTypeDescriptor<Deque<T>> {
    using DequeType = Deque<T>;

    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sBase;
        static MetaOperationEntry sOperations[1];
        desc->mpLifecycle = &MetaContainerLifecycle<DequeType>::kTable;
        MetaMemberList members(desc);
        MetaAddContainerBaseMember<DequeType>(members, sBase);
        MetaAddOperation(desc, sOperations[0], eMetaOperation_AreEqual, &MetaOperation_AreEqual);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<DequeType>(&DescribeMembers); }

    // 9: equal counts and equal elements by position. Answers 1; the verdict is in the record.
    static int MetaOperation_AreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        const DequeType& deque = *static_cast<const DequeType*>(pObj);
        const DequeType& other = *static_cast<const DequeType*>(static_cast<MetaAreEqualData*>(pUserData)->mpOther);
        return MetaSequencesEqual<T>(deque.size(), deque.begin(), deque.end(), other.size(), other.begin(),
                                     pUserData);
    }
};
