#pragma once
// The source data of a mesh skinned on the CPU: per-palette entries, the formats of the source
// positions, weights and normals, and the source vertices themselves. Shared between copies
// of a mesh's data by reference count; stored through its description's default member pass:
// mEntries, mPositionFormat, mWeightFormat, mNormalFormat (int32), mVertexStreams,
// mNormalCount, mVertexSize (uint32), mData (BinaryBuffer). Data read whose runs fail CheckRuns
// is refused.
#include <atomic>
#include <cstdint>

#include "containers/BitSetBase.h"
#include "containers/DCArray.h"
#include "core/memory/BinaryBuffer.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/mesh/data/K3MeshRecords.h"

class K3MeshCPUSkinningData {
public:
    K3MeshCPUSkinningData() = default;
    // Copies the entries, the six 32-bit fields and the data block; the copy has no references.
    K3MeshCPUSkinningData(const K3MeshCPUSkinningData& other);
    K3MeshCPUSkinningData& operator=(const K3MeshCPUSkinningData&) = delete;

    // Deleted when the last Ptr lets go.
    friend void PtrModifyRefCount(K3MeshCPUSkinningData* data, int delta) {
        const int32_t count = data->mRefCount.fetch_add(delta, std::memory_order_acq_rel) + delta;
        if (delta < 0 && count == 0)  // only a release can delete (and the compiler then sees it)
            delete data;
    }

    // At most four bones per run, at most three vectors, and the runs' vertices inside mData;
    // reports the first fault on the console.
    bool CheckRuns() const;

    std::atomic<int32_t> mRefCount{0};
    DCArray<K3MeshCPUSkinningEntry> mEntries;
    int32_t mPositionFormat = 0;
    int32_t mWeightFormat = 0;
    int32_t mNormalFormat = 0;
    BitSetBase<1> mVertexStreams;
    uint32_t mNormalCount = 0;
    uint32_t mVertexSize = 0;
    BinaryBuffer mData;
};

KV_META_CLASS_NAME(K3MeshCPUSkinningData)
KV_META_DECLARE_TYPE(K3MeshCPUSkinningData)
