/*
 * Gathers the frame, heap and frame number of a pass or view into a DrawContext, which the program
 * lookup, AddBlocks and RequestTexture then work from. AddBlocks must come first when filling
 * parameters: it hands out the zeroed blocks that FillOrthographicView, FillObject and FillSimple
 * write into. Colours are converted on the way into the simple block. The view block is the costly
 * one, so its last result is kept per thread and copied while the inputs stay the same.
 */
#include "render/screen/DrawItemSupport.h"

#include <algorithm>
#include <cmath>

#include <cstring>

#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/device/RenderDevice.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/params/ParameterBlocks.h"
#include "render/state/K3RenderStateBlock.h"

namespace drawsupport {

DrawContext ContextOf(const RenderView& view) {
    DrawContext context;
    context.mpHeap = view.mpHeap;
    context.mFrameNumber = view.mFrameNumber;
    // A view without a scene or graph leaves mpFrame null, which the helpers below accept.
    if (view.mpScene != nullptr && view.mpScene->mpGraph != nullptr)
        context.mpFrame = view.mpScene->mpGraph->GetRenderFrame();
    return context;
}

DrawContext ContextOf(const RenderPass& pass) {
    DrawContext context;
    if (pass.mpView != nullptr)
        context = ContextOf(*pass.mpView);
    // The pass's own heap replaces the view's even when it is null, and AddBlocks then returns
    // false.
    context.mpHeap = pass.mpHeap;
    return context;
}

Color ShaderColor(const Color& color) {
    Color out = color;
    if (RenderDevice::SupportsHighEndPath())
        out.GammaToLinear();
    return out;
}

float ShaderLinearFactor(float linear) {
    const float clamped = std::clamp(linear, 0.0f, 1.0f);
    // On the high-end path 0.5 becomes about 0.73, which the shader colour conversion brings back
    // to about 0.5; otherwise 0.5 stays. The clamp also keeps a negative base out of pow, which
    // would give NaN.
    return RenderDevice::SupportsHighEndPath() ? std::pow(clamped, 1.0f / 2.2f) : clamped;
}

K3EffectCacheVariant* FindProgram(const DrawContext& context, int32_t effectType, const uint32_t features[2],
                                  uint32_t extraLow, int32_t blendMode, uint32_t extraVariant) {
    // Starts from the caller's bits; the blend mode's features are added to the same word.
    uint32_t variantKey = extraVariant;
    AddBlendModeVariantFeatures(blendMode, &variantKey);
    // The first word and extraLow share the low half, the second word takes the high half:
    // features {0x1, 0x2} with extraLow 0x10 give 0x0000000200000011. The second word is widened
    // before the shift, since shifting a 32-bit value by 32 is undefined.
    const uint64_t programFeatures = uint64_t(features[0] | extraLow) | (uint64_t(features[1]) << 32);
    return K3EffectCache::GetEffect(context.mpFrame, context.mFrameNumber, effectType, programFeatures, variantKey, -1);
}

bool AddBlocks(const DrawContext& context, K3EffectParameters* params, bool view, K3Texture* texture,
               DrawBlocks* pOut) {
    if (context.mpHeap == nullptr)
        return false;
    // One bit per parameter id, 32 ids to a word. Ids 3 and 12 give 0x1008 in word 0, and the view
    // block makes it 0x1009. The diffuse map, id 40, lands in word 1 as bit 8. A new id of 32 or
    // more needs the same word and bit split as the diffuse map.
    uint32_t mask[4] = {(1u << kObjectBlock) | (1u << kSimpleBlock), 0, 0, 0};
    if (view)
        mask[0] |= 1u << kViewBlock;
    if (texture != nullptr)
        mask[kDiffuseMap >> 5] |= 1u << (kDiffuseMap & 31);
    void* buffers[kK3EffectBufferParameterCount] = {};
    GFXFrameResourceList* lists = context.mpFrame != nullptr ? context.mpFrame->GetParameterLists() : nullptr;
    K3EffectParameterGroup* group = params->AddGroup(*context.mpHeap, context.mpFrame, lists, buffers, mask);
    if (group == nullptr)
        return false;
    // Blocks that were not handed out stay null and are skipped. The table's size is multiplied by
    // 4 to get memset's byte count.
    for (int32_t id : {kViewBlock, kObjectBlock, kSimpleBlock}) {
        if (buffers[id] != nullptr)
            std::memset(buffers[id], 0, K3EffectParameterTables::GetSlot(id)->mSize * 4u);
    }
    // A screen draw shows one rectangle of its texture: sampled clamped, so no edge of the
    // rectangle blends with the texture's opposite edge.
    if (texture != nullptr)
        group->SetTexture(kDiffuseMap, texture, kScreenDrawSampler);
    pOut->mpView = view ? buffers[kViewBlock] : nullptr;
    pOut->mpObject = buffers[kObjectBlock];
    pOut->mpSimple = buffers[kSimpleBlock];
    pOut->mpGroup = group;
    // By now the group has been added and pOut written, so a false from here, unlike the earlier
    // ones, can leave pOut partly filled.
    return pOut->mpObject != nullptr && pOut->mpSimple != nullptr && (!view || pOut->mpView != nullptr);
}

namespace {

// The inputs of an orthographic view block, compared bit for bit.
struct OrthographicViewKey {
    int32_t mViewport[4];
    int32_t mTargetWidth, mTargetHeight;
    float mLeft, mRight, mBottom, mTop;
};

// The last view block this thread filled: screen draws fill the same one for every sprite
// and text of a pass, and the fill (two matrix inverses) costs more than the rest of a sprite.
struct LastOrthographicView {
    // Until the first fill on a thread, mKey and mBytes hold no usable view, so the key is not
    // compared.
    bool mbFilled = false;
    OrthographicViewKey mKey;
    uint8_t mBytes[kBufferCameraBytes];
};

// Per thread, so no lock is needed. It holds a single view: draws alternating between two
// projections refill the block at each switch.
thread_local LastOrthographicView tLastView;

}  // namespace

void FillOrthographicView(void* block, const PixelViewport& viewport, int32_t targetWidth, int32_t targetHeight,
                          float left, float right, float bottom, float top) {
    OrthographicViewKey key;
    // Clears any padding as well, because memcmp compares the whole struct. Values that are equal
    // but differ in bits, such as 0.0 and -0.0, merely cause a refill.
    std::memset(&key, 0, sizeof(key));
    key.mViewport[0] = viewport.mOriginX;
    key.mViewport[1] = viewport.mOriginY;
    key.mViewport[2] = viewport.mWidth;
    key.mViewport[3] = viewport.mHeight;
    key.mTargetWidth = targetWidth;
    key.mTargetHeight = targetHeight;
    key.mLeft = left;
    key.mRight = right;
    key.mBottom = bottom;
    key.mTop = top;
    LastOrthographicView& last = tLastView;
    if (last.mbFilled && std::memcmp(&last.mKey, &key, sizeof(key)) == 0) {
        std::memcpy(block, last.mBytes, kBufferCameraBytes);
        return;
    }
    // What varies in this record must also be in the key. An input added here but not there would
    // let a later call copy a block made from the old value.
    CameraViewRecord record;
    record.mViewport[0] = float(viewport.mOriginX);
    record.mViewport[1] = float(viewport.mOriginY);
    record.mViewport[2] = float(viewport.mWidth);
    record.mViewport[3] = float(viewport.mHeight);
    record.mProjection.SetOrthoOffCenterLH(left, right, bottom, top, 0.0f, 1.0f);
    record.mNearClip = 0.0f;
    record.mFarClip = 1.0f;
    record.mAspectRatio = kAspect16By9;
    record.mTargetWidth = targetWidth;
    record.mTargetHeight = targetHeight;
    BufferCamera_Fill(block, record, targetWidth, targetHeight);
    std::memcpy(last.mBytes, block, kBufferCameraBytes);
    last.mKey = key;
    last.mbFilled = true;
}

void FillObject(void* block, const Matrix4& world) { BufferObject_Fill(block, world, ObjectRecord()); }

void FillSimple(void* block, const Color& color, const float vector[4], const float textureTransform[6]) {
    SimpleDrawRecord record;
    // The conversion happens here, so callers pass the gamma colour; one already converted would
    // be darkened twice on the high-end path.
    record.mColor = ShaderColor(color);
    if (vector != nullptr)
        std::memcpy(record.mClipPlane, vector, sizeof(record.mClipPlane));
    if (textureTransform != nullptr) {
        // Six floats span two rows: the first four fill mTextureMatrix0 and the last two start
        // mTextureMatrix1, whose remaining values keep the record's defaults.
        std::memcpy(record.mTextureMatrix0, textureTransform, 4 * sizeof(float));
        std::memcpy(record.mTextureMatrix1, textureTransform + 4, 2 * sizeof(float));
    }
    BufferSimple_Fill(block, record);
}

void RequestTexture(const DrawContext& context, K3Texture* texture) {
    // An untextured draw may pass null here, just as it does to AddBlocks.
    if (context.mpFrame != nullptr && texture != nullptr)
        context.mpFrame->RequestTexture(texture, 2, 0.0f);
}

}  // namespace drawsupport
