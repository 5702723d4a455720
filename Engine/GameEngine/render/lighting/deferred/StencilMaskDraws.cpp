/*
 * Turns a light's group mask into stencil draws that leave bit 7 set on the pixels of those
 * groups. AddStencilMaskDraws sorts the groups by whether their index lies below the one-hot
 * count, folds the first sort into a single test and gives each of the others a test of its own.
 * StencilMark builds the state, and AddMark puts the draw into the pass. The sort key moves on
 * only for a draw that was added, so it also tells whether a first mark exists yet.
 */
#include "render/lighting/deferred/StencilMaskDraws.h"

#include <algorithm>

#include "render/draw/K3RenderInst.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/deferred/DeferredLightDraws.h"
#include "render/state/K3RenderStateBlock.h"

namespace {

constexpr uint32_t kMaskFuncNotEqual = 5, kMaskFuncEqual = 2;
constexpr uint32_t kMaskOpZero = 1, kMaskOpReplace = 2;

// A mark copied from the template: no colour or depth written, bit 7 replaced where the test
// passes.
K3RenderInst StencilMark(const K3RenderInst& templ, uint64_t key, uint32_t func, uint32_t readMask, uint32_t ref) {
    K3RenderInst mark = templ;
    // The copy must not carry the template's list link into the pass.
    mark.mpNext = nullptr;
    mark.mSortKey = key;
    K3RenderStateBlock& s = mark.mRenderState;
    s.SetValue(eRSF_ColorWriteMask, 0);
    s.SetValue(eRSF_DepthWrite, 0);
    s.SetValue(eRSF_StencilTest, 1);
    s.SetValue(eRSF_StencilFunc, func);
    s.SetValue(eRSF_StencilPassOp, kMaskOpReplace);
    s.SetValue(eRSF_StencilReadMask, readMask);
    // `ref` serves twice: its low bits are compared under the read mask, and its bit 7 is what the
    // replace writes. The write mask keeps the group bits unchanged.
    s.SetValue(eRSF_StencilRef, ref);
    s.SetValue(eRSF_StencilWriteMask, kDeferredLightScratchBit);
    return mark;
}

// Adds `mark`, keeping the template's own parameters (a light volume's placement) when it
// has them; false when the pass is out of room.
bool AddMark(RenderPass& pass, const K3RenderInst& mark) {
    K3RenderInst* added = pass.AddInst(mark);
    if (added == nullptr)
        return false;
    if (mark.mpParameters != nullptr) {
        added->mpParameters = mark.mpParameters;
        added->mpPassParameters = mark.mpPassParameters;
    }
    return true;
}

// For the first mark only. On a later one it would wipe the bit from pixels an earlier mark had
// just accepted.
void ClearOthers(K3RenderInst& mark) {
    mark.mRenderState.SetValue(eRSF_StencilFailOp, kMaskOpZero);
    mark.mRenderState.SetValue(eRSF_StencilDepthFailOp, kMaskOpZero);
}

}  // namespace

uint64_t AddStencilMaskDraws(const FrameLightingData& record, RenderPass& pass, const K3RenderInst& templ,
                             uint32_t groupMask) {
    // Identifiers use the bits from b to 4, so b must stay within 0 to 5.
    const int32_t b = std::clamp(record.mShadowOneHotCount, 0, 5);
    uint32_t bits = 0;
    int32_t identified[FrameLightingData::kLocalGroupCount];
    int32_t identifiedCount = 0;
    for (int32_t g = 0; g < FrameLightingData::kLocalGroupCount; ++g) {
        const FrameLightingData::Group& group = record.GetGroup(g);
        if (((groupMask >> g) & 1u) == 0 || group.mShadowGroupIndex < 0)
            continue;
        if (group.mShadowGroupIndex < b)
            bits |= uint32_t(group.mShadowStencilCode);
        else
            identified[identifiedCount++] = group.mShadowGroupIndex;
    }
    uint64_t key = templ.mSortKey;
    if (bits != 0) {
        // Not-equal against a masked reference of 0 means "any of these bits": with bits 0x05, a
        // stencil of 0x04 passes and becomes 0x84, while 0x02 fails.
        K3RenderInst mark = StencilMark(templ, key, kMaskFuncNotEqual, bits, kDeferredLightScratchBit);
        ClearOthers(mark);
        if (AddMark(pass, mark))
            ++key;
    }
    const uint32_t identifierMask = GetGroupIdentifierReadMask(b);
    for (int32_t i = 0; i < identifiedCount; ++i) {
        // Adding 1 keeps identifiers off zero, so an empty field never matches. With b = 2, index
        // 3 gives (3 - 2 + 1) << 2 = 8 and a reference of 0x88.
        const uint32_t identifier = uint32_t(identified[i] - b + 1) << b;
        K3RenderInst mark =
            StencilMark(templ, key, kMaskFuncEqual, identifierMask, identifier | kDeferredLightScratchBit);
        // An unmoved key means no mark was added so far, so this one has to do the clearing.
        if (key == templ.mSortKey)
            ClearOthers(mark);  // the light's first mark
        if (AddMark(pass, mark))
            ++key;
    }
    return key;
}
