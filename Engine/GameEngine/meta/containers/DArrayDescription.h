#pragma once
// The type description of every DArray<T> instance: no class flag and no base, the members
// "mSize" and "mCapacity" (int32), the standard lifecycle (a new array is all zero), and the
// operations 74 Serialize, 75 SerializeFinish, 15 StateCrc and 9 AreEqual, registered in that
// order. AreEqual is our own: the meta core's default would compare the two size fields only
// and call arrays with different elements equal.
#include "containers/DArray.h"
#include "meta/containers/ContainerMetaSupport.h"

template <typename T>
struct MetaTypeDescriptor<DArray<T>> {
    using Array = DArray<T>;

    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[2];
        static MetaOperationEntry sOperations[4];
        desc->mpLifecycle = &MetaStandardLifecycle<Array>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mSize", KV_META_OFFSET_OF(Array, mSize), GetTypeDescription<int>());
        members.Add(sMembers[1], "mCapacity", KV_META_OFFSET_OF(Array, mCapacity), GetTypeDescription<int>());
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
        MetaAddOperation(desc, sOperations[2], eMetaOperation_StateCrc, &MetaOperation_StateCrc);
        MetaAddOperation(desc, sOperations[3], eMetaOperation_AreEqual, &MetaOperation_AreEqual);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<Array>(&DescribeMembers); }

    // 74 (user data: the MetaStream): the int32 count, then the elements, with no scope at
    // all. Every element is processed; 1 when each answered 1 (or the count is 0 or less), 0
    // otherwise or when the count cannot be moved. Reading appends: the capacity first grows
    // by the count (answer 3, nothing read, when that block cannot be had), then each slot is
    // counted, zeroed and read; a slot whose element failed stays counted. A count beyond
    // what the bytes left could hold answers 0 before anything is allocated.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        Array& array = *static_cast<Array*>(pObj);
        auto* stream = static_cast<MetaStream*>(pUserData);
        int32_t count = array.GetSize();
        if (!MetaSerializeCount(stream, count))
            return eMetaOp_Fail;
        if (count <= 0)
            return eMetaOp_Succeed;
        const auto elementOp = MetaElementOperation::For<T>(eMetaOperation_Serialize);
        if (MetaIsWriting(stream))
            return MetaRunOnRange(elementOp, array.begin(), array.end(), stream);
        // A count beyond what the data could hold must not reserve a block for it.
        if (!MetaCountFits(stream, count, MetaMinimumSerializedBytes(elementOp.GetElementDescription()), "DArray"))
            return eMetaOp_Fail;
        if (!array.Resize(count))
            return eMetaOp_OutOfMemory;
        bool ok = true;
        for (int32_t i = 0; i < count && !stream->HasReadError(); ++i) {
            T* slot = array.AddElement();
            if (slot == nullptr)
                return eMetaOp_OutOfMemory;
            ok = elementOp.Run(slot, stream) == eMetaOp_Succeed && ok;
        }
        return ok && !stream->HasReadError() ? eMetaOp_Succeed : eMetaOp_Fail;
    }

    // 75: every element's SerializeFinish, none skipped; 1 when each answered 1 (none: 1).
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        Array& array = *static_cast<Array*>(pObj);
        if (array.IsEmpty())
            return eMetaOp_Succeed;
        return MetaRunOnRange(MetaElementOperation::For<T>(eMetaOperation_SerializeFinish), array.begin(), array.end(),
                              pUserData);
    }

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
