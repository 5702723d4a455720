#pragma once
// The type description of every SArray<T,N> instance: no class flag, no members, the standard
// lifecycle (N default elements), and the operations 74 Serialize and 75 SerializeFinish,
// registered in that order. Equality, state CRC and text are the meta core's defaults.
#include "containers/SArray.h"
#include "meta/containers/ContainerMetaSupport.h"

template <typename T, int N>
struct MetaTypeDescriptor<SArray<T, N>> {
    using Array = SArray<T, N>;
    static_assert(sizeof(Array) == N * sizeof(T), "an SArray is its elements and nothing else");

    static void DescribeMembers(MetaClassDescription* desc) {
        static MetaOperationEntry sOperations[2];
        desc->mpLifecycle = &MetaStandardLifecycle<Array>::kTable;
        MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &MetaOperation_Serialize);
        MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<Array>(&DescribeMembers); }

    // 74 (user data: the MetaStream): the N elements in place, each in its element scope
    // inside the array scope "SArray", with no count; reading overwrites them. Stops at the
    // first element that does not answer 1, whose answer becomes the array's.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        Array& array = *static_cast<Array*>(pObj);
        auto* stream = static_cast<MetaStream*>(pUserData);
        MetaNamedScope scope(stream, "SArray");
        stream->SetObjectAsArrayType();
        const auto elementOp = MetaElementOperation::For<T>(eMetaOperation_Serialize);
        for (T& element : array) {
            MetaElementScope elementScope(stream, &element);
            const int result = elementOp.Run(&element, stream);
            if (result != eMetaOp_Succeed)
                return result;
        }
        return eMetaOp_Succeed;
    }

    // 75: every element's SerializeFinish, none skipped; 1 when each answered 1.
    static int MetaOperation_SerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        Array& array = *static_cast<Array*>(pObj);
        return MetaRunOnRange(MetaElementOperation::For<T>(eMetaOperation_SerializeFinish), array.begin(), array.end(),
                              pUserData);
    }
};
