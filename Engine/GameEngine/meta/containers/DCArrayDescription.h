#pragma once
// The type description of every DCArray<T> instance: container flag, the container lifecycle
// table, the members "Baseclass_ContainerInterface", "mSize" and "mCapacity" (int32), and the
// operations 74 Serialize, 75 SerializeFinish, 15 StateCrc, 9 AreEqual, 10 FromString,
// 23 ToString and 54 Preload, registered in that order.
//
// The members and operations live in MetaDCArrayDescriptor<T>, so that an instance whose
// stored form differs (a full specialisation of MetaTypeDescriptor<DCArray<X>>) can add its
// own operation 74 first and take the rest from here: a description keeps the first entry of
// an id.
#include "containers/DCArray.h"
#include "meta/containers/ContainerMetaSupport.h"

template <typename T>
struct MetaDCArrayDescriptor {
    using Array = DCArray<T>;

    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[3];
        static MetaOperationEntry sOperations[7];
        desc->AddFlags(kMetaClass_Container);
        desc->mpLifecycle = &MetaContainerLifecycle<Array>::kTable;
        MetaMemberList members(desc);
        MetaAddContainerBaseMember<Array>(members, sMembers[0]);
        members.Add(sMembers[1], "mSize", KV_META_OFFSET_OF(Array, mSize), GetTypeDescription<int>());
        members.Add(sMembers[2], "mCapacity", KV_META_OFFSET_OF(Array, mCapacity), GetTypeDescription<int>());
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
        MetaAddOperation(desc, sOperations[2], eMetaOperation_StateCrc, &MetaOperation_StateCrc);
        MetaAddOperation(desc, sOperations[3], eMetaOperation_AreEqual, &MetaOperation_AreEqual);
        MetaAddOperation(desc, sOperations[4], eMetaOperation_FromString, &MetaOperation_FromString);
        MetaAddOperation(desc, sOperations[5], eMetaOperation_ToString, &MetaOperation_ToString);
        MetaAddOperation(desc, sOperations[6], eMetaOperation_Preload, &MetaOperation_Preload);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<Array>(&DescribeMembers); }

    // 74 (user data: the MetaStream): the int32 element count, then inside the array scope
    // "DCArray" each element in its element scope. Writing and reading stop at the first
    // element that does not answer 1, whose answer becomes the array's. Reading appends: the
    // capacity first grows by the whole count (answer 3, nothing read and the array as it
    // was, when that block cannot be had), then each element is added and read in turn; an
    // element that failed stays. A count of 0 or less reads nothing; a count that cannot be
    // moved, or that announces more elements than the bytes left could hold, answers 0 before
    // anything is allocated.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        Array& array = *static_cast<Array*>(pObj);
        auto* stream = static_cast<MetaStream*>(pUserData);
        int32_t count = array.GetSize();
        const bool counted = MetaSerializeCount(stream, count);
        MetaNamedScope scope(stream, "DCArray");
        stream->SetObjectAsArrayType();
        if (!counted)
            return eMetaOp_Fail;
        if (count <= 0)
            return eMetaOp_Succeed;
        const auto elementOp = MetaElementOperation::For<T>(eMetaOperation_Serialize);
        if (MetaIsWriting(stream)) {
            for (T& element : array) {
                MetaElementScope elementScope(stream, &element);
                const int result = elementOp.Run(&element, stream);
                if (result != eMetaOp_Succeed)
                    return result;
            }
            return eMetaOp_Succeed;
        }
        if (!MetaCountFits(stream, count, MetaMinimumSerializedBytes(elementOp.GetElementDescription()), "DCArray"))
            return eMetaOp_Fail;
        if (!array.Resize(count))
            return eMetaOp_OutOfMemory;
        const bool shaped = stream->ShapesObjects();
        for (int32_t i = 0; i < count; ++i) {
            MetaElementScope elementScope(stream, nullptr, shaped);
            T* element = array.AddElement();
            if (element == nullptr)
                return eMetaOp_OutOfMemory;
            const int result = elementOp.Run(element, stream);
            if (result != eMetaOp_Succeed)
                return result;
        }
        return eMetaOp_Succeed;
    }

    // 75: every element's SerializeFinish in index order, none skipped; 1 when each answered 1
    // (an empty array: 1).
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        Array& array = *static_cast<Array*>(pObj);
        if (array.IsEmpty())
            return eMetaOp_Succeed;
        return MetaRunOnRange(MetaElementOperation::For<T>(eMetaOperation_SerializeFinish), array.begin(), array.end(),
                              pUserData);
    }

    // 15: every element's state CRC in index order, the accumulator incremented (wrapping)
    // after each element, so the count and the boundaries count too. Every element is
    // visited; 1 when each answered 1, else 0. An empty array adds nothing, but the element
    // description is fetched (and so built) all the same.
    static int MetaOperation_StateCrc(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        Array& array = *static_cast<Array*>(pObj);
        auto& data = *static_cast<MetaStateCrcData*>(pUserData);
        const auto elementCrc = MetaElementOperation::For<T>(eMetaOperation_StateCrc);
        int result = eMetaOp_Succeed;
        for (const T& element : array) {
            if (elementCrc.Run(&element, pUserData) != eMetaOp_Succeed)
                result = eMetaOp_Fail;
            ++data.mCrc;
        }
        return result;
    }

    // 9: equal sizes and equal elements in index order; capacities do not count. Answers 1;
    // the verdict is in the record.
    static int MetaOperation_AreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        const Array& array = *static_cast<const Array*>(pObj);
        const Array& other = *static_cast<const Array*>(static_cast<MetaAreEqualData*>(pUserData)->mpOther);
        return MetaSequencesEqual<T>(static_cast<size_t>(array.GetSize()), array.begin(), array.end(),
                                     static_cast<size_t>(other.GetSize()), other.begin(), pUserData);
    }

    // 10 (user data: the const String text): ContainerInterface::SetFromString on the array.
    static int MetaOperation_FromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        ContainerInterface* container = static_cast<Array*>(pObj);
        return ContainerInterface::SetFromString(container, GetTypeDescription<ContainerInterface>(), nullptr,
                                                 pUserData);
    }

    // 23: arrays have no text form; the text is left as it was. Answers 1.
    static int MetaOperation_ToString(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
        return eMetaOp_Succeed;
    }

    // 54: every element's preload with the caller's request; their answers are ignored. The
    // element description is fetched also for an empty array.
    static int MetaOperation_Preload(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        Array& array = *static_cast<Array*>(pObj);
        const auto elementPreload = MetaElementOperation::For<T>(eMetaOperation_Preload);
        for (T& element : array)
            elementPreload.Run(&element, pUserData);
        return eMetaOp_Succeed;
    }
};

template <typename T>
struct MetaTypeDescriptor<DCArray<T>> : MetaDCArrayDescriptor<T> {};
