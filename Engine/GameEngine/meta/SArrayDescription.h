#pragma once
// The type description of every SArray<T,N> instance: no class flag, no members, the standard
// lifecycle (N default elements), and the operations 74 Serialize and 75 SerializeFinish,
// registered in that order. Equality, state CRC and text are the meta core's defaults.
#include "containers/SArray.h"
#include "meta/ContainerMetaSupport.h"

template <typename T, int N>
struct MetaTypeDescriptor<SArray<T, N>> {
    using Array = SArray<T, N>;
    static_assert(sizeof(Array) == N * sizeof(T), "an SArray is its elements and nothing else");

    static void DescribeMembers(MetaClassDescription* desc) { desc->mpLifecycle = &MetaStandardLifecycle<Array>::kTable; }
    static MetaClassDescription* Get() { return MetaBuildDescription<Array>(&DescribeMembers); }
};
