#pragma once
// The type description of every Set<T,Cmp> instance: container flag, the container lifecycle
// table, the member "Baseclass_ContainerInterface", and the operations 74 Serialize,
// 75 SerializeFinish and 9 AreEqual, registered in that order. Its state CRC is the meta core's
// default, which reaches the elements through the ContainerInterface member.
#include "containers/Set.h"
#include "meta/ContainerMetaSupport.h"

template <typename T, typename Cmp>
struct MetaTypeDescriptor<Set<T, Cmp>> {
    using SetType = Set<T, Cmp>;

    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sBase;
        static MetaOperationEntry sOperations[1];
        desc->AddFlags(kMetaClass_Container);
        desc->mpLifecycle = &MetaContainerLifecycle<SetType>::kTable;
        MetaMemberList members(desc);
        MetaAddContainerBaseMember<SetType>(members, sBase);
        MetaAddOperation(desc, sOperations[0], eMetaOperation_AreEqual, &MetaOperation_AreEqual);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<SetType>(&DescribeMembers); }

    // 9: equal counts and equal elements in order. Answers 1; the verdict is in the record.
    static int MetaOperation_AreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        const SetType& set = *static_cast<const SetType*>(pObj);
        const SetType& other = *static_cast<const SetType*>(static_cast<MetaAreEqualData*>(pUserData)->mpOther);
        return MetaSequencesEqual<T>(set.size(), set.begin(), set.end(), other.size(), other.begin(), pUserData);
    }
};
