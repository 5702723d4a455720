#include "animation/blending/DelaunayTriangleSet.h"

#include "core/ErrorMacros.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaOperation.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"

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

// 74: the member pass, then the raw block for the counts. Negative counts are refused.
int TriangleSetSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& set = *static_cast<DelaunayTriangleSet*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    if (stream->IsWriting())
        set.mBuildState = 0;
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    KV_FAIL_COND_V_MSG(set.mTriCount < 0 || set.mVertexCount < 0, eMetaOp_Fail,
                       "Meta stream '%s': a triangle set with %d triangles and %d vertices",
                       stream->GetName().AsCString(), set.mTriCount, set.mVertexCount);
    const int raw = SerializeRawBlock(stream, set.mRaw, set.GetRawSize(), "triangle set data");
    return raw != eMetaOp_Succeed ? raw : result;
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
