#pragma once
// The type description of every Deque<T> instance: no class flag (scripts do not see a deque
// as a container), the container lifecycle table, the member "Baseclass_ContainerInterface",
// and the operations 74 Serialize, 75 SerializeFinish and 9 AreEqual, registered in that
// order. Its state CRC is the meta core's default through the ContainerInterface member.
#include <new>

#include "containers/Deque.h"
#include "meta/containers/ContainerMetaSupport.h"

template <typename T>
struct MetaTypeDescriptor<Deque<T>> {
    using DequeType = Deque<T>;

    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sBase;
        static MetaOperationEntry sOperations[3];
        desc->mpLifecycle = &MetaContainerLifecycle<DequeType>::kTable;
        MetaMemberList members(desc);
        MetaAddContainerBaseMember<DequeType>(members, sBase);
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
        MetaAddOperation(desc, sOperations[2], eMetaOperation_AreEqual, &MetaOperation_AreEqual);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<DequeType>(&DescribeMembers); }

    // 74 (user data: the MetaStream): the int32 count, then the elements front to back, with
    // no scope of any kind. Reading pushes each element read at the back. Every element is
    // processed; 1 when each answered 1, 0 otherwise or when the count cannot be moved or
    // announces more elements than the bytes left could hold, 3 when storage for an element
    // cannot be allocated.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        DequeType& deque = *static_cast<DequeType*>(pObj);
        auto* stream = static_cast<MetaStream*>(pUserData);
        int32_t count = static_cast<int32_t>(deque.size());
        if (!MetaSerializeCount(stream, count))
            return eMetaOp_Fail;
        const auto elementOp = MetaElementOperation::For<T>(eMetaOperation_Serialize);
        bool ok = true;
        if (MetaIsWriting(stream)) {
            for (T& element : deque)
                ok = elementOp.Run(&element, stream) == eMetaOp_Succeed && ok;
            return ok ? eMetaOp_Succeed : eMetaOp_Fail;
        }
        if (!MetaCountFits(stream, count, MetaMinimumSerializedBytes(elementOp.GetElementDescription()), "Deque"))
            return eMetaOp_Fail;
        try {
            for (int32_t i = 0; i < count && !stream->HasReadError(); ++i) {
                T element{};
                ok = elementOp.Run(&element, stream) == eMetaOp_Succeed && ok;
                deque.push_back(element);
            }
        } catch (const std::bad_alloc&) {
            return eMetaOp_OutOfMemory;
        }
        return ok && !stream->HasReadError() ? eMetaOp_Succeed : eMetaOp_Fail;
    }

    // 75: every element's SerializeFinish front to back, none skipped; 1 when each answered 1.
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        DequeType& deque = *static_cast<DequeType*>(pObj);
        return MetaRunOnRange(MetaElementOperation::For<T>(eMetaOperation_SerializeFinish), deque.begin(),
                              deque.end(), pUserData);
    }

    // 9: equal counts and equal elements by position. Answers 1; the verdict is in the record.
    static int MetaOperation_AreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        const DequeType& deque = *static_cast<const DequeType*>(pObj);
        const DequeType& other = *static_cast<const DequeType*>(static_cast<MetaAreEqualData*>(pUserData)->mpOther);
        return MetaSequencesEqual<T>(deque.size(), deque.begin(), deque.end(), other.size(), other.begin(),
                                     pUserData);
    }
};
