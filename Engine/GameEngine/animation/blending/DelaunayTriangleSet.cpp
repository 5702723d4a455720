#include "animation/blending/DelaunayTriangleSet.h"

#include "meta/IntrinsicTypes.h"
#include "meta/MetaOperation.h"

uint64_t DelaunayTriangleSet::GetRawSize() const {
    if (mTriCount < 0 || mVertexCount < 0)
        return 0;
    return static_cast<uint64_t>(mTriCount) * kTriangleBytes + static_cast<uint64_t>(mVertexCount) * kVertexBytes;
}

void DelaunayTriangleSet::Clear() {
    mRaw.Free();
    mTriCount = 0;
    mVertexCount = 0;
    mBuildState = 0;
}

namespace {

// 74: the member pass, then the raw block for the counts.
int TriangleSetSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& set = *static_cast<DelaunayTriangleSet*>(pObj);
    const PackedMeshFields fields{&set.mTriCount, &set.mVertexCount, &set.mBuildState, &set.mRaw,
                                  DelaunayTriangleSet::kTriangleBytes, DelaunayTriangleSet::kVertexBytes,
                                  "triangle set data", "a triangle set", "triangles"};
    return SerializePackedMesh(pObj, pClassDesc, pMember, pUserData, fields);
}

void DescribeTriangleSet(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sSerialize;
    desc->mpLifecycle = &MetaStandardLifecycle<DelaunayTriangleSet>::kTable;
    MetaAddOperation(desc, sSerialize, eMetaOperation_Serialize, &TriangleSetSerialize);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mTriCount", KV_META_OFFSET_OF(DelaunayTriangleSet, mTriCount), GetTypeDescription<int>());
    members.Add(sMembers[1], "mVertexCount", KV_META_OFFSET_OF(DelaunayTriangleSet, mVertexCount),
                GetTypeDescription<int>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DelaunayTriangleSet>::Get() {
    return MetaBuildDescription<DelaunayTriangleSet>(&DescribeTriangleSet);
}
