#pragma once
// The type description of every List<T> instance: container flag, the container lifecycle
// table, the member "Baseclass_ContainerInterface", and the operations 74 Serialize,
// 75 SerializeFinish, 9 AreEqual and 15 StateCrc, registered in that order.
#include <new>

#include "containers/List.h"
#include "meta/containers/ContainerMetaSupport.h"

template <typename T>
struct MetaTypeDescriptor<List<T>> {
    using ListType = List<T>;

    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sBase;
        static MetaOperationEntry sOperations[4];
        desc->AddFlags(kMetaClass_Container);
        desc->mpLifecycle = &MetaContainerLifecycle<ListType>::kTable;
        MetaMemberList members(desc);
        MetaAddContainerBaseMember<ListType>(members, sBase);
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
        MetaAddOperation(desc, sOperations[2], eMetaOperation_AreEqual, &MetaOperation_AreEqual);
        MetaAddOperation(desc, sOperations[3], eMetaOperation_StateCrc, &MetaOperation_StateCrc);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<ListType>(&DescribeMembers); }

    // 74 (user data: the MetaStream): the int32 count, then the elements front to back, each
    // in an element scope inside the array scope "List" (opened also for an empty list).
    // Reading appends each element read after those already there. Every element is
    // processed; 1 when each answered 1, 0 otherwise or when the count cannot be moved, 3 when
    // an element cannot be allocated.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        ListType& list = *static_cast<ListType*>(pObj);
        auto* stream = static_cast<MetaStream*>(pUserData);
        int32_t count = static_cast<int32_t>(list.size());
        const bool counted = MetaSerializeCount(stream, count);
        MetaNamedScope scope(stream, "List");
        stream->SetObjectAsArrayType();
        const auto elementOp = MetaElementOperation::For<T>(eMetaOperation_Serialize);
        bool ok = counted;
        if (MetaIsWriting(stream)) {
            for (T& element : list) {
                MetaElementScope elementScope(stream, &element);
                ok = elementOp.Run(&element, stream) == eMetaOp_Succeed && ok;
            }
            return ok ? eMetaOp_Succeed : eMetaOp_Fail;
        }
        if (!MetaCountFits(stream, count, MetaMinimumSerializedBytes(elementOp.GetElementDescription()), "List"))
            return eMetaOp_Fail;
        try {
            for (int32_t i = 0; i < count && !stream->HasReadError(); ++i) {
                list.push_back(T{});
                MetaElementScope elementScope(stream, nullptr);
                ok = elementOp.Run(&list.back(), stream) == eMetaOp_Succeed && ok;
            }
        } catch (const std::bad_alloc&) {
            return eMetaOp_OutOfMemory;
        }
        return ok && !stream->HasReadError() ? eMetaOp_Succeed : eMetaOp_Fail;
    }

    // 75: every element's SerializeFinish front to back, none skipped; 1 when each answered 1.
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        ListType& list = *static_cast<ListType*>(pObj);
        return MetaRunOnRange(MetaElementOperation::For<T>(eMetaOperation_SerializeFinish), list.begin(), list.end(),
                              pUserData);
    }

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
