/*
 * Looks up animations and cell rectangles in a sprite sheet, and describes the sheet and its
 * animations to the reflection system. The description gives the sheet its own name and serialize
 * operations. The latter runs the default member pass and then checks the cell counts, which
 * GetCellRect later divides by. GetCellRect still tests them itself, since a sheet can also be
 * filled in by code.
 */
#include "render/overlay/ParticleSprite.h"

#include <cstdint>
#include <new>

#include "core/console/ErrorMacros.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/containers/SArrayDescription.h"

int32_t ParticleSprite::FindAnimation(const Symbol& name) const {
    for (int32_t i = 0; i < mAnimations.GetSize(); ++i)
        if (mAnimations[i].mName == name)
            return i;
    return -1;
}

// On a sheet of 4 x 2 cells, cell 5 is column 1, row 1: left 0.25, right 0.5, top 0.5, bottom 1.
// There is no upper limit: cell 8 gives row 2, whose top is already 1, so callers keep the index
// within the sheet.
bool ParticleSprite::GetCellRect(int32_t cell, TRect<float>* pOut) const {
    if (mTextureX <= 0 || mTextureY <= 0 || cell < 0)
        return false;
    const int32_t column = cell % mTextureX, row = cell / mTextureX;
    const float w = 1.0f / float(mTextureX), h = 1.0f / float(mTextureY);
    // With one cell across, the row is the cell itself: its end is taken wide.
    *pOut = {float(column) * w, float(column + 1) * w, float(row) * h, float(int64_t(row) + 1) * h};
    return true;
}

namespace {

// A null name leaves the sheet's name as it was and still counts as success.
int SpriteSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData != nullptr)
        static_cast<ParticleSprite*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

// 74: the members; a sheet read with no cells across or down is refused.
int SpriteSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    const auto* sprite = static_cast<ParticleSprite*>(pObj);
    // Only a successful read goes on to the check; a write returns the result of the member pass
    // whatever the cell counts are.
    if (result != eMetaOp_Succeed || static_cast<MetaStream*>(pUserData)->IsWriting())
        return result;
    KV_FAIL_COND_V_MSG(sprite->mTextureX <= 0 || sprite->mTextureY <= 0, eMetaOp_Fail,
                       "Sprite sheet '%s' has %d x %d cells", sprite->mName.c_str(), sprite->mTextureX,
                       sprite->mTextureY);
    return result;
}

// The record arrays are static, so they outlive this call. Their sizes match the entries added
// below: a further member or operation needs a larger array as well as its own index.
void DescribeSprite(MetaClassDescription* desc) {
    using S = ParticleSprite;
    static MetaMemberRecord m[7];
    static MetaOperationEntry ops[2];
    desc->mpExt = "sprite";
    desc->mpLifecycle = &MetaStandardLifecycle<S>::kTable;
    MetaAddOperation(desc, ops[0], eMetaOperation_SetName, &SpriteSetName);
    MetaAddOperation(desc, ops[1], eMetaOperation_Serialize, &SpriteSerialize);
    MetaMemberList l(desc);
    l.Add(m[0], "mName", KV_META_OFFSET_OF(S, mName), GetTypeDescription<String>(), kMetaMember_Marker20);
    // Described as an array of one handle, matching the field's type, not as a bare handle.
    l.Add(m[1], "mhTexture", KV_META_OFFSET_OF(S, mhTexture), GetTypeDescription<SArray<Handle<K3Texture>, 1>>());
    l.Add(m[2], "mTextureX", KV_META_OFFSET_OF(S, mTextureX), GetTypeDescription<int>());
    l.Add(m[3], "mTextureY", KV_META_OFFSET_OF(S, mTextureY), GetTypeDescription<int>());
    l.Add(m[4], "mSpriteSize", KV_META_OFFSET_OF(S, mSpriteSize), GetTypeDescription<Vector2>());
    l.Add(m[5], "mBlendMode", KV_META_OFFSET_OF(S, mBlendMode), GetTypeDescription<BlendMode>());
    l.Add(m[6], "mAnimations", KV_META_OFFSET_OF(S, mAnimations), GetTypeDescription<DCArray<S::Animation>>());
}

// Adds no operations of its own, unlike the sheet: an animation has no check to make after its
// members are read.
void DescribeAnimation(MetaClassDescription* desc) {
    using A = ParticleSprite::Animation;
    static MetaMemberRecord m[3];
    desc->mpLifecycle = &MetaStandardLifecycle<A>::kTable;
    MetaMemberList l(desc);
    l.Add(m[0], "mName", offsetof(A, mName), GetTypeDescription<Symbol>());
    l.Add(m[1], "mStartFrame", offsetof(A, mStartFrame), GetTypeDescription<int>());
    l.Add(m[2], "mFrameCount", offsetof(A, mFrameCount), GetTypeDescription<int>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<ParticleSprite>::Get() {
    return MetaBuildDescription<ParticleSprite>(&DescribeSprite);
}
MetaClassDescription* MetaTypeDescriptor<ParticleSprite::Animation>::Get() {
    return MetaBuildDescription<ParticleSprite::Animation>(&DescribeAnimation);
}
