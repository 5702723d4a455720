#pragma once
// The type description of every List<T> instance: container flag, the container lifecycle
// table, the member "Baseclass_ContainerInterface", and the operations 74 Serialize,
// 75 SerializeFinish, 9 AreEqual and 15 StateCrc, registered in that order.
#include "containers/List.h"
#include "meta/ContainerMetaSupport.h"

template <typename T>
struct MetaTypeDescriptor<List<T>> {
    using ListType = List<T>;

    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sBase;
        static MetaOperationEntry sOperations[2];
        desc->AddFlags(kMetaClass_Container);
        desc->mpLifecycle = &MetaContainerLifecycle<ListType>::kTable;
        MetaMemberList members(desc);
        MetaAddContainerBaseMember<ListType>(members, sBase);
        MetaAddOperation(desc, sOperations[0], eMetaOperation_AreEqual, &MetaOperation_AreEqual);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_StateCrc, &MetaOperation_StateCrc);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<ListType>(&DescribeMembers); }

    // 9: equal counts and equal elements front to back. Answers 1; the verdict is in the record.
    static int MetaOperation_AreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        const ListType& list = *static_cast<const ListType*>(pObj);
        const ListType& other = *static_cast<const ListType*>(static_cast<MetaAreEqualData*>(pUserData)->mpOther);
        return MetaSequencesEqual<T>(list.size(), list.begin(), list.end(), other.size(), other.begin(), pUserData);
    }

    // 15: every element's state CRC front to back; nothing of the list's own. 1 when no
    // element answered 0 (an empty list: 1, the CRC unchanged).
    static int MetaOperation_StateCrc(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        const ListType& list = *static_cast<const ListType*>(pObj);
        if (list.empty())
            return eMetaOp_Succeed;
        const auto elementCrc = MetaElementOperation::For<T>(eMetaOperation_StateCrc);
        bool ok = true;
        for (const T& element : list)
            ok = elementCrc.Run(&element, pUserData) != eMetaOp_Fail && ok;
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
};
