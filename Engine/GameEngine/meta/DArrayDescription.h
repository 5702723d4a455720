#pragma once
// The type description of every DArray<T> instance: no class flag and no base, the members
// "mSize" and "mCapacity" (int32), the standard lifecycle (a new array is all zero), and the
// operations 74 Serialize, 75 SerializeFinish, 15 StateCrc and 9 AreEqual, registered in that
// order. AreEqual is our own: the meta core's default would compare the two size fields only.
#include "containers/DArray.h"
#include "meta/ContainerMetaSupport.h"

template <typename T>
struct MetaTypeDescriptor<DArray<T>> {
    using Array = DArray<T>;

    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[2];
        static MetaOperationEntry sOperations[2];
        desc->mpLifecycle = &MetaStandardLifecycle<Array>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mSize", KV_META_OFFSET_OF(Array, mSize), GetTypeDescription<int>());
        members.Add(sMembers[1], "mCapacity", KV_META_OFFSET_OF(Array, mCapacity), GetTypeDescription<int>());
        MetaAddOperation(desc, sOperations[0], eMetaOperation_StateCrc, &MetaOperation_StateCrc);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_AreEqual, &MetaOperation_AreEqual);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<Array>(&DescribeMembers); }

    // 15: every element's state CRC in index order with the same accumulator, nothing between
    // elements. Every element is visited; 1 when each answered 1, else 0.
    static int MetaOperation_StateCrc(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        Array& array = *static_cast<Array*>(pObj);
        if (array.IsEmpty())
            return eMetaOp_Succeed;
        return MetaRunOnRange(MetaElementOperation::For<T>(eMetaOperation_StateCrc), array.begin(), array.end(),
                              pUserData);
    }

    // 9: equal sizes and equal elements in index order; capacities do not count. Answers 1;
    // the verdict is in the record.
    static int MetaOperation_AreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        const Array& array = *static_cast<const Array*>(pObj);
        const Array& other = *static_cast<const Array*>(static_cast<MetaAreEqualData*>(pUserData)->mpOther);
        return MetaSequencesEqual<T>(static_cast<size_t>(array.GetSize()), array.begin(), array.end(),
                                     static_cast<size_t>(other.GetSize()), other.begin(), pUserData);
    }
};
