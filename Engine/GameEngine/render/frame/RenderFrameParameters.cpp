// The frame layer of a frame graph's parameters: what every scene, view and pass inherits.
#include <cstdint>
#include <cstring>

#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/core/K3RenderResource.h"
#include "render/core/RenderFrame.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/effects/K3EffectCache.h"
#include "render/device/RenderDevice.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/effects/K3EffectTypes.h"
#include "render/features/RenderPreferences.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/ShadowProjectionHelpers.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/world/Scene.h"

namespace renderframeparameters {

constexpr int32_t kNullEffectType = 39;  // "FX_Null"

// Sampler id and the frame target it reads (with its view variant).
struct FrameTargetSampler {
    // Has to lie in the texture parameter range, because BuildFrameParameters subtracts the
    // range's base to index its slot array.
    int32_t mId;
    int32_t mTarget;
    uint32_t mVariant;
};

// Several samplers may read one target: 52 and 55 both use the depth buffer and differ only in the
// variant.
constexpr FrameTargetSampler kFrameTargets[] = {
    {52, eRenderTargetID_DepthBuffer, 0},
    {53, eRenderTargetID_LinearDepth, 0},
    {54, 8, 0},                            // alpha-mesh linear depth
    {55, eRenderTargetID_DepthBuffer, 2},  // the depth buffer's stencil view
    {56, 4, 0},                            // G-buffer 0
    {57, 5, 0},                            // G-buffer 1
    {58, 10, 0},                           // occlusion
    {59, 11, 0},                           // light-environment shadows
};

// Sets one bit in a 128-bit mask, so id must be from 0 to 127. For id 77 the word is 77 >> 5 = 2
// and the bit is 77 & 31 = 13.
void Mark(uint32_t mask[4], int32_t id) { mask[id >> 5] |= 1u << (id & 31); }

// Converts a copy, so the scene's stored colour stays in gamma space and can be read again for the
// next frame.
void PutColor(float out[4], const Color& color, bool linear) {
    Color c = color;
    if (linear)
        c.GammaToLinear();
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

void PutVector(float out[3], const Vector3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

void PutSigns(bool out[3], const BoolTriple& signs) {
    out[0] = signs.mX;
    out[1] = signs.mY;
    out[2] = signs.mZ;
}

}  // namespace renderframeparameters

void RenderFrameGraph::StartNullEffectCreation() {
    // Asks for the same effect as BuildFrameParameters, but with no render frame and frame number
    // 0, and drops the result. The pointer that draws use is fetched there, once per build.
    K3EffectCache::GetEffect(nullptr, 0, renderframeparameters::kNullEffectType, 0, 0, -1);
}

// Fills the group of samplers shared by the whole frame. Slots and mask are built side by side:
// the mask says which ids the group holds, the slots what each one refers to. It returns false
// only when the group can't be created.
bool RenderFrameGraph::BuildFrameParameters() {
    using namespace renderframeparameters;
    mpNullEffect = K3EffectCache::GetEffect(mpRenderFrame, mFrameNumber, kNullEffectType, 0, 0, -1);
    // Draws missing a block bind the defaults' buffer, so it stays alive while the frame is drawn.
    if (K3EffectParameterBuffer* defaults = DefaultRenderResources::GetDefaultParameterBuffer())
        defaults->SetLastUsedFrame(mFrameNumber);

    // Indexed by parameter id minus the texture base, not by the id itself. Entries that are never
    // filled stay zero, and their ids stay out of the mask.
    K3EffectTextureRecord slots[kK3EffectParameterCount - kK3EffectTextureParameterBase] = {};
    uint32_t mask[4] = {};
    for (const FrameTargetSampler& sampler : kFrameTargets) {
        K3EffectTextureRecord& record = slots[sampler.mId - kK3EffectTextureParameterBase];
        record.mKind = eK3Parameter_RenderTarget;
        // The record names the target by ID and carries no texture pointer, unlike the lookup
        // textures below.
        record.mTargetId = uint32_t(sampler.mTarget);
        record.mViewVariant = sampler.mVariant;
        Mark(mask, sampler.mId);
    }
    // The lookup textures, loaded on first use; a missing one leaves its sampler to the defaults.
    const struct {
        int32_t mId;
        K3Texture* mpTexture;
    } lookups[] = {{77, DefaultRenderResources::GetRandomLookupTexture(mpRenderFrame)},
                   {78, DefaultRenderResources::GetTetrahedralLookupTexture(mpRenderFrame)}};
    for (const auto& lookup : lookups) {
        if (lookup.mpTexture == nullptr)
            continue;
        // The slot is written and the id marked together; marking an id without a texture would
        // put an empty record into the group.
        slots[lookup.mId - kK3EffectTextureParameterBase] = {eK3Parameter_Texture, 0, lookup.mpTexture, 0, 0};
        Mark(mask, lookup.mId);
    }
    mpFrameGroup = mFrameParams.AddGroupFromMask(mHeap, mask);
    if (mpFrameGroup == nullptr)
        return false;
    mpFrameGroup->SetParameters(slots);
    return true;
}

// Overwrites the whole of V, starting from its defaults, so nothing of an earlier scene survives.
// A null scene is allowed and gets those defaults plus the draw flag and the levels.
void FillRenderSceneValues(const Scene* scene, uint8_t drawFlag, bool linear, RenderSceneValues* V) {
    using namespace renderframeparameters;
    *V = RenderSceneValues();
    V->mDrawFlag = drawFlag;
    // The levels come from the preferences and not from the scene, so they are set before the null
    // test.
    V->mLevelWhitePoint = RenderPreferences::GetLevelWhitePoint();
    V->mLevelBlackPoint = RenderPreferences::GetLevelBlackPoint();
    V->mLevelIntensity = RenderPreferences::GetLevelIntensity();
    if (scene == nullptr)
        return;
    const SceneRenderSettings& S = scene->mRenderSettings;
    // With fog off, colour and range keep the defaults from the reset above.
    if (S.mbFogEnabled) {
        Color fog = S.mFogColor;
        // Scales the alpha of a copy: a colour alpha of 0.5 with a fog alpha of 0.5 gives 0.25,
        // and the scene's own setting is unchanged.
        fog.a *= S.mFogAlpha;
        PutColor(V->mFogColor, fog, linear);
        V->mFogNear = S.mFogNearPlane;
        V->mFogFar = S.mFogFarPlane;
    }
    if (scene->IsFXColorEnabled()) {  // the camera's colour override, when on, in place of the scene's
        Color filter = scene->GetFXColor();
        // The opacity replaces whatever alpha the colour came with; it isn't multiplied in as for
        // fog.
        filter.a = scene->GetFXColorOpacity();
        PutColor(V->mColorFilter, filter, linear);
    }
    // Unlike fog and the colour filter, the shadow colour and the bias values have no switch and
    // are taken from every scene.
    PutColor(V->mShadowColor, S.mShadowColor, linear);
    V->mEnvShadowMomentBias = S.mLightEnvShadowMomentBias;
    V->mEnvShadowDepthBias = S.mLightEnvShadowDepthBias;
    V->mEnvShadowLightBleedReduction = S.mLightEnvShadowLightBleedReduction;
    V->mCinShadowMomentBias = S.mLightCinShadowMomentBias;
    V->mCinShadowDepthBias = S.mLightCinShadowDepthBias;
    V->mCinShadowLightBleedReduction = S.mLightCinShadowLightBleedReduction;
    V->mNprLinesFalloff = S.mNPRLinesFalloff;
    V->mNprLinesBias = S.mNPRLinesBias;
    V->mNprLinesAlphaFalloff = S.mNPRLinesAlphaFalloff;
    V->mNprLinesAlphaBias = S.mNPRLinesAlphaBias;
}

// Copies the depth-of-field settings as they are, without conversion or range checks.
// BuildSceneLayer keeps the result in mPostSettings, and P's other fields, if it has any, are left
// alone.
void ReadScenePostSettings(const Scene& scene, ScenePostSettings* P) {
    const SceneRenderSettings& S = scene.mRenderSettings;
    P->mbDofEnabled = S.mbFXDOFEnabled;
    P->mDofNear = S.mFXDOFNear;
    P->mDofFar = S.mFXDOFFar;
    P->mDofNearFalloff = S.mFXDOFNearFalloff;
    P->mDofFarFalloff = S.mFXDOFFarFalloff;
    P->mDofNearMax = S.mFXDOFNearMax;
    P->mDofFarMax = S.mFXDOFFarMax;
    P->mDofDebug = S.mFXDOFDebug;
    P->mDofCoverageBoost = S.mFXDOFCoverageBoost;
    P->mDofVignetteMax = S.mFXDOFVignetteMax;
    P->mbDofFovAdjust = S.mbFXDOFFOVAdjustEnabled;
    P->mbAutoFocus = S.mbFXDOFAutoFocusEnabled;
}

// Three sets of tonemap values are copied side by side: the plain ones, those for far, and those
// per colour channel with a far set of their own. No set is chosen here. P isn't reset first, so a
// field not assigned below keeps its former value.
void FillScenePostValues(const Scene& scene, bool linear, RenderPostValues* P) {
    using namespace renderframeparameters;
    const SceneRenderSettings& S = scene.mRenderSettings;
    P->mLevelsWhite = S.mFXLevelsWhitePoint;
    P->mLevelsBlack = S.mFXLevelsBlackPoint;
    P->mLevelsIntensity = S.mFXLevelsIntensity;
    P->mTonemapIntensity = S.mFXTonemapIntensity;
    P->mTonemapBlack = S.mFXTonemapBlackPoint;
    P->mTonemapWhite = S.mFXTonemapWhitePoint;
    P->mTonemapPivot = S.mFXTonemapFilmicPivot;
    P->mTonemapShoulder = S.mFXTonemapFilmicShoulderIntensity;
    P->mTonemapToe = S.mFXTonemapFilmicToeIntensity;
    P->mbTonemapSign = S.mbFXTonemapFilmicSign;
    P->mFarBlack = S.mFXTonemapFarBlackPoint;
    P->mFarWhite = S.mFXTonemapFarWhitePoint;
    P->mFarPivot = S.mFXTonemapFarFilmicPivot;
    P->mFarShoulder = S.mFXTonemapFarFilmicShoulderIntensity;
    P->mFarToe = S.mFXTonemapFarFilmicToeIntensity;
    P->mbFarSign = S.mbFXTonemapFarFilmicSign;
    // These are curve settings with one value per channel, not colours, so they are copied without
    // the linear conversion.
    PutVector(P->mRgbBlack, S.mFXTonemapRGBBlackPoints);
    PutVector(P->mRgbWhite, S.mFXTonemapRGBWhitePoints);
    PutVector(P->mRgbPivot, S.mFXTonemapRGBPivots);
    PutVector(P->mRgbShoulder, S.mFXTonemapRGBShoulderIntensities);
    PutVector(P->mRgbToe, S.mFXTonemapRGBToeIntensities);
    PutSigns(P->mRgbSigns, S.mFXTonemapRGBSigns);
    PutVector(P->mRgbFarBlack, S.mFXTonemapRGBFarBlackPoints);
    PutVector(P->mRgbFarWhite, S.mFXTonemapRGBFarWhitePoints);
    PutVector(P->mRgbFarPivot, S.mFXTonemapRGBFarPivots);
    PutVector(P->mRgbFarShoulder, S.mFXTonemapRGBFarShoulderIntensities);
    PutVector(P->mRgbFarToe, S.mFXTonemapRGBFarToeIntensities);
    PutSigns(P->mRgbFarSigns, S.mFXTonemapRGBFarSigns);
    P->mBloomThreshold = S.mFXBloomThreshold;
    P->mBloomIntensity = S.mFXBloomIntensity;
    // The tint is the one colour among these values, and so the only one that depends on linear.
    PutColor(P->mVignetteTint, S.mFXVignetteTint, linear);
    P->mVignetteFalloff = S.mFXVignetteFalloff;
    P->mVignetteCenter = S.mFXVignetteCenter;
    P->mVignetteCorners = S.mFXVignetteCorners;
}

// Copies only the numbers of the brush effect. Its near and far textures are bound separately in
// BuildSceneLayer, as samplers 44 and 45.
void FillSceneBrushValues(const Scene& scene, RenderBrushValues* B) {
    const SceneRenderSettings& S = scene.mRenderSettings;
    B->mOutlineSize = S.mFXBrushOutlineSize;
    B->mOutlineThreshold = S.mFXBrushOutlineThreshold;
    B->mOutlineColorThreshold = S.mFXBrushOutlineColorThreshold;
    B->mOutlineFalloff = S.mFXBrushOutlineFalloff;
    B->mNearOutlineScale = S.mFXBrushNearOutlineScale;
    B->mFarPlane = S.mFXBrushFarPlane;
    B->mFarPlaneFalloff = S.mFXBrushFarPlaneFalloff;
    B->mNearScale = S.mFXBrushNearScale;
    B->mNearDetail = S.mFXBrushNearDetail;
    B->mFarScale = S.mFXBrushFarScale;
    B->mFarDetail = S.mFXBrushFarDetail;
    B->mFarPlaneMaxScale = S.mFXBrushFarPlaneMaxScale;
    B->mFarScaleBoost = S.mFXBrushFarScaleBoost;
}

// Repacks the values into the record that BufferScene_FillOverride takes. The block must not be
// null, and BuildSceneLayer tests that before calling. Colours arrive already converted by
// FillRenderSceneValues, so converting them here would apply the curve twice.
void WriteSceneBuffer(void* block, const RenderSceneValues& V) {
    SceneParameterRecord r;
    r.mFogColor = Color(V.mFogColor[0], V.mFogColor[1], V.mFogColor[2], V.mFogColor[3]);
    // The scene's colour filter goes by another name in the record.
    r.mColorPlaneColor = Color(V.mColorFilter[0], V.mColorFilter[1], V.mColorFilter[2], V.mColorFilter[3]);
    r.mShadowColor = Color(V.mShadowColor[0], V.mShadowColor[1], V.mShadowColor[2], V.mShadowColor[3]);
    // Element 0 is the moment bias and element 1 the depth bias; the pair for the Cin shadows
    // below uses the same order.
    r.mMomentDepthBias[0] = V.mEnvShadowMomentBias;
    r.mMomentDepthBias[1] = V.mEnvShadowDepthBias;
    r.mLightBleedReduction = V.mEnvShadowLightBleedReduction;
    r.mCinMomentDepthBias[0] = V.mCinShadowMomentBias;
    r.mCinMomentDepthBias[1] = V.mCinShadowDepthBias;
    r.mCinLightBleedReduction = V.mCinShadowLightBleedReduction;
    r.mFogStart = V.mFogNear;
    r.mFogEnd = V.mFogFar;
    // The draw flag given to the scene layer ends up in this field.
    r.mHDR = V.mDrawFlag;
    r.mNPRLineFalloff = V.mNprLinesFalloff;
    r.mNPRLineBias = V.mNprLinesBias;
    r.mNPRLineAlphaFalloff = V.mNprLinesAlphaFalloff;
    r.mNPRLineAlphaBias = V.mNprLinesAlphaBias;
    // The white point is the high end of the levels and the black point the low end.
    r.mLevelHigh = V.mLevelWhitePoint;
    r.mLevelLow = V.mLevelBlackPoint;
    r.mLevelIntensity = V.mLevelIntensity;
    BufferScene_FillOverride(block, r, GetTetrahedralMatrices());
}

// Resolves a texture handle and writes its record into the slot for id. On any failure it returns
// null and leaves the slots untouched, so callers mark the id only after a non-null result.
K3Texture* RenderScene::BindSceneTexture(int32_t id, const HandleBase& handle, K3EffectTextureRecord* slots,
                                         RenderFrame* frame) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    // The id is checked before the object is requested, so an id outside the texture range neither
    // loads anything nor writes outside the array.
    if (info == nullptr || id < kK3EffectTextureParameterBase || id >= kK3EffectParameterCount)
        return nullptr;
    void* object = info->GetHandleObject();  // stamps the use; loads when it is not loaded
    // A handle can refer to an object of another type. The description has to match before the
    // cast below is valid.
    if (object == nullptr || info->mpDescription != GetTypeDescription<K3Texture>())
        return nullptr;
    auto* texture = static_cast<K3Texture*>(object);
    // Ties the texture to the frame that draws with it. Without a frame this step is left out and
    // the texture is still bound.
    if (frame != nullptr)
        K3RenderResource::MarkUsed(texture, frame);
    slots[id - kK3EffectTextureParameterBase] = {eK3Parameter_Texture, 0, texture, 0, 0};
    return texture;
}

// Builds what all views and passes of this scene inherit: the scene buffer and up to four
// textures. It works without a game scene too, in which case the group holds only the buffer,
// filled from the defaults.
bool RenderScene::BuildSceneLayer(const RenderSceneParams& params) {
    using namespace renderframeparameters;
    RenderFrame* frame = mpGraph->GetRenderFrame();
    K3EffectTextureRecord slots[kK3EffectParameterCount - kK3EffectTextureParameterBase] = {};
    uint32_t mask[4] = {};
    // The buffer is marked unconditionally, while each texture id below is marked only if its
    // texture could be bound.
    Mark(mask, 1);  // "BufferScene"
    if (mpGameScene != nullptr) {
        const SceneRenderSettings& S = mpGameScene->mRenderSettings;
        if (BindSceneTexture(44, S.mhFXBrushNearTexture, slots, frame) != nullptr)
            Mark(mask, 44);
        if (BindSceneTexture(45, S.mhFXBrushFarTexture, slots, frame) != nullptr)
            Mark(mask, 45);
        // The pointer is kept as well as bound, and becomes null when the texture can't be had.
        if ((mpGoboTexture = BindSceneTexture(72, S.mhEnvLightShadowGoboTexture, slots, frame)) != nullptr)
            Mark(mask, 72);
        // The parameter is tested first, so with reflections off the texture isn't even requested.
        // The flag is set only when it was really bound, so it can be relied on to mean that
        // sampler 46 is present.
        if (params.mbReflections && BindSceneTexture(46, S.mhLightEnvReflectionTexture, slots, frame) != nullptr) {
            Mark(mask, 46);
            mFlags |= kFlagReflections;
        }
        ReadScenePostSettings(*mpGameScene, &mPostSettings);
    }
    void* buffers[kK3EffectBufferParameterCount] = {};
    // Receives the buffers array along with the mask; entry 1 is read back below as the memory for
    // the scene buffer.
    mpSceneGroup = mSceneParams.AddGroup(*mpHeap, frame, frame != nullptr ? frame->GetParameterLists() : nullptr,
                                         buffers, mask);
    if (mpSceneGroup == nullptr)
        return false;
    mpSceneGroup->SetParameters(slots);
    // Done even when there is no buffer to write, so mValues always describes the scene once the
    // group exists.
    FillRenderSceneValues(mpGameScene, params.mDrawFlag, RenderDevice::SupportsHighEndPath(), &mValues);
    if (buffers[1] != nullptr) {
        const K3EffectParameterSlot* slot = K3EffectParameterTables::GetSlot(1);
        // The defaults have to go in before WriteSceneBuffer, or they would overwrite the scene's
        // values. mSize counts four-byte words, so a size of 16 copies 64 bytes.
        if (slot->mpDefault != nullptr)
            std::memcpy(buffers[1], slot->mpDefault, size_t(slot->mSize) * 4);  // the words the fill leaves
        WriteSceneBuffer(buffers[1], mValues);
    }
    return true;
}
