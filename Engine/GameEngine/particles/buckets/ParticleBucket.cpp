/*
 * Turns a bucket key, the renderer's capabilities and a feature level into what the bucket needs
 * for drawing. Create derives an attribute mask, has the matching implementation built and runs
 * SetUp, whose steps depend on one another: the sprite can supply the blend mode the render state
 * needs, and the lighting choice decides what goes into the parameter buffer. UpdateEffectPrograms
 * looks up the programs separately, and ChooseLights updates the lights from the current bounds.
 * Geometry is tested in several places, so a new geometry value must be considered in the mask,
 * the features, the vertex count and the index mode.
 */
#include "particles/buckets/ParticleBucket.h"

#include <algorithm>
#include <cmath>

#include "core/console/ErrorMacros.h"
#include "core/text/SymbolTable.h"
#include "particles/affectors/ParticleAffectorGroup.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/properties/ParticleProperties.h"
#include "particles/registry/SceneEffectsData.h"
#include "render/device/RenderDevice.h"
#include "render/effects/K3EffectCache.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/K3LightEnvGroupInstance.h"
#include "render/lighting/LightGroupInstance.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "render/mesh/MeshDrawRecords.h"
#include "render/mesh/vertex/VertexLayoutHash.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/world/Scene.h"

namespace {

ParticleBucket::SpriteReader& ParticleBucketSpriteReader() {
    static ParticleBucket::SpriteReader sReader = nullptr;
    return sReader;
}

// Bytes of a vertex element of `format`.
uint32_t ParticleBucketFormatSize(int32_t format) {
    switch (format) {
    case 1: return 4;
    case 2: return 8;
    case 4: return 16;
    case 38: return 4;
    default: return 0;
    }
}

// Geometry values of the bucket key (EnumParticleGeometryType).
constexpr int32_t kGeometryQuad = 2;
constexpr int32_t kGeometryStreak = 3;
constexpr int32_t kGeometryStrip = 4;
constexpr int32_t kGeometryStripFacing = 5;
// Environment light groups (EnumK3LightEnvGroup).
constexpr int32_t kLightEnvNone = -2;
constexpr int32_t kLightEnvLastGroup = 5;
constexpr int32_t kLightEnvAmbient = 16;
// Byte offsets of the blocks in the bucket's parameter buffer: the object block (padded to 16
// bytes), then the sprite block, then the light block when there is one.
constexpr uint32_t kObjectBlockOffset = 0;
constexpr uint32_t kSpriteBlockOffset = 112;
constexpr uint32_t kLightBlockOffset = 128;
// EnumRenderMaskTest values.
constexpr int32_t kMaskTestNone = 1;
constexpr int32_t kMaskTestSet = 2;
// BlendMode "Default": the sprite's own mode.
constexpr int32_t kBlendModeDefault = -1;

}  // namespace

bool ParticleBucket::IsUsableSpriteGrid(int32_t cellsX, int32_t cellsY) {
    // The product is taken in 64 bits because two valid counts can overflow 32: 65536 x 32768 is
    // 2147483648, one more than INT32_MAX, and is refused, while 46340 x 46340 = 2147395600
    // passes.
    return cellsX > 0 && cellsY > 0 && int64_t(cellsX) * int64_t(cellsY) <= int64_t(INT32_MAX);
}

void ParticleBucket::SetSpriteReader(SpriteReader reader) {
    ParticleBucketSpriteReader() = reader;
}

// Works out which implementation Create asks for and whether it is instanced. The bits add up:
// geometry 5 gives kMaskFacing and kMaskStrip, geometry 4 gives kMaskOriented and kMaskStrip, and
// a missing vertex-texture capability adds kMaskProcessorAnimation to either. Strips are never
// instanced, nor are twisted quads.
int32_t ParticleBucket::ComputeAttributeMask(const ParticleBucketKey& key, uint32_t capabilities,
                                             bool fullFeatureLevel, bool* pOutInstanced) {
    const auto has = [capabilities](int32_t bit) { return (capabilities >> bit & 1u) != 0; };
    const int32_t g = key.mGeometry;
    int32_t mask = 0;
    if (!has(kCapVertexTextures))
        mask |= kMaskProcessorAnimation;
    if (g == kGeometryStreak || g == kGeometryStripFacing || key.mbFaceDirection)
        mask |= kMaskFacing;
    if (g == kGeometryQuad || g == kGeometryStrip)
        mask |= kMaskOriented;
    if (g == kGeometryStrip || g == kGeometryStripFacing)
        mask |= kMaskStrip;
    if (fullFeatureLevel && key.mbLightingEnable)
        mask |= kMaskLit;
    if (pOutInstanced != nullptr)
        *pOutInstanced = has(kCapInstancedQuads) && g != kGeometryStrip && g != kGeometryStripFacing &&
                         !(g == kGeometryQuad && key.mbTwist);
    return mask;
}

uint32_t ParticleBucket::GetRendererCapabilities() {
    return RenderDevice::GetCapabilitySet();
}

// Constant, so buckets from the two-argument Create take the full-feature branches; passing false
// to the longer overload reaches the others.
bool ParticleBucket::IsFullFeatureLevel() {
    return true;
}

// Modes not listed, the unresolved default -1 among them, count as opaque.
ParticleBucket::BlendClass ParticleBucket::GetBlendClass(int32_t blendMode) {
    switch (blendMode) {
    case 1: case 5: case 6: case 7: case 8: case 9: return eBlendBlended;
    case 2: case 3: case 4: case 10: case 11: case 12: case 13: case 14: return eBlendAlphaTested;
    default: return eBlendOpaque;
    }
}

// A feature in `both` goes to the main and the linear-depth program, one in `main` to the main
// program alone. Geometry 5 with vertex textures gives the depth program kFeatureFacing,
// kFeatureFacing3D and kFeatureVertexTexture, and the main one kFeatureTexcoord on top. Either
// output pointer may be null.
void ParticleBucket::ComputeEffectFeatures(const ParticleBucketKey& key, uint32_t capabilities, bool fullFeatureLevel,
                                           bool fourthTexture, uint64_t* pMain, uint64_t* pLinearDepth) {
    const auto bit = [](int32_t feature) { return uint64_t(1) << feature; };
    const int32_t g = key.mGeometry;
    uint64_t both = 0;
    uint64_t main = 0;
    if (key.mbSpriteAnimationSmooth)
        both |= bit(kFeatureSmoothAnimation);
    if (key.mbSoftDepthTest || key.mbLowResolution)
        main |= bit(kFeatureSoftDepth);
    if (g == kGeometryStreak || g == kGeometryStripFacing) {
        both |= bit(kFeatureFacing) | bit(kFeatureFacing3D);
    } else if (g == kGeometryQuad || g == kGeometryStrip) {
        both |= bit(kFeatureRotation3D);
        if (fourthTexture)
            both |= bit(kFeatureRotation3DTexture);
    } else if (key.mbFaceDirection) {
        both |= bit(kFeatureFacing);
    }
    if (g == kGeometryStrip || g == kGeometryStripFacing)
        main |= bit(kFeatureTexcoord);
    if ((capabilities >> kCapVertexTextures & 1u) != 0)
        both |= bit(kFeatureVertexTexture);
    if (fullFeatureLevel && key.mbLightingEnable)
        main |= bit(kFeatureEnvLighting);
    if (pMain != nullptr)
        *pMain = both | main;
    if (pLinearDepth != nullptr)
        *pLinearDepth = both;
}

ParticleBucket* ParticleBucket::Create(const ParticleBucketKey& key, SceneEffectsData* manager) {
    return Create(key, manager, GetRendererCapabilities(), IsFullFeatureLevel());
}

// A null manager gives a bucket without a scene or an affector group. The implementation is built
// first and knows nothing of the key until SetUp has run.
ParticleBucket* ParticleBucket::Create(const ParticleBucketKey& key, SceneEffectsData* manager,
                                       uint32_t capabilities, bool fullFeatureLevel) {
    bool instanced = false;
    const int32_t mask = ComputeAttributeMask(key, capabilities, fullFeatureLevel, &instanced);
    ParticleBucket* bucket =
        CreateParticleBucketImpl(mask, manager != nullptr ? manager->GetScene() : nullptr, instanced);
    bucket->SetUp(key, manager, capabilities, fullFeatureLevel);
    return bucket;
}

ParticleBucket::ParticleBucket(Scene* scene, bool instanced) : mbInstanced(instanced) {
    mpScene = scene;
    mRenderDirty = kAllDirtyBits;  // the first frame chooses the programs
    mVertexLayoutHash = HashVertexElements(nullptr, 0);
}

ParticleBucket::~ParticleBucket() {
    ReleaseLightEnvInstance();
}

// Keeps two parallel arrays in step, one handed to draw requests and one used for size and hash,
// and hashes the whole list again so that the hash fits the current layout. Returns false with
// nothing changed once kMaxVertexElements are stored.
bool ParticleBucket::AppendVertexElement(int32_t format, int32_t usage, int32_t usageIndex) {
    if (mVertexElementCount >= uint32_t(kMaxVertexElements))
        return false;
    mDrawElements[mVertexElementCount] = DynamicVertexElement{format, usage, usageIndex};
    mVertexElements[mVertexElementCount++] = ParticleVertexElement{format, usage, usageIndex};
    static_assert(sizeof(ParticleVertexElement) == 12);
    mVertexLayoutHash = HashVertexElements(mVertexElements, int32_t(mVertexElementCount));
    return true;
}

// Adds up the elements without padding: formats 2, 4 and 1 give 8 + 16 + 4 = 28 bytes. A format
// unknown to ParticleBucketFormatSize counts as 0, so new formats must be added there too.
uint32_t ParticleBucket::GetVertexSize() const {
    uint32_t size = 0;
    for (uint32_t i = 0; i < mVertexElementCount; ++i)
        size += ParticleBucketFormatSize(mVertexElements[i].mFormat);
    return size;
}

// Each point gives two records, and so does each extra point in the gaps between neighbours: 5
// points with 3 subdivisions have 4 gaps and give 2 x (5 + 3 x 4) = 34. Fewer than two points have
// no gap and give 0.
uint64_t ParticleBucket::CountStripRecords(uint64_t points, uint64_t subdivisions) {
    if (points < 2)
        return 0;
    // Both factors are at most 2^32 here, so neither product nor sum can wrap.
    const uint64_t n = std::min<uint64_t>(subdivisions, uint64_t(1) << 32);
    const uint64_t p = std::min<uint64_t>(points, uint64_t(1) << 32);
    return 2 * (p + n * (p - 1));
}

// Sizes for the larger of the given count and mReservedCount, with negatives as 0: 10 particles
// with 16 reserved need 64 vertices, or 16 when instanced. Strips replace that figure, and a
// single particle still gets 2 there, where CountStripRecords would say 0. A total above
// kMaxViewVertices gives 0 rather than the limit, so 0 can mean too many as well as none.
uint32_t ParticleBucket::GetVertexCount(int32_t particleCount) const {
    const uint64_t r = uint64_t(std::max({particleCount, mReservedCount, 0}));
    uint64_t vertices = mbInstanced ? r : 4 * r;
    if (mKey.mGeometry == kGeometryStrip || mKey.mGeometry == kGeometryStripFacing)
        vertices = r < 2 ? 2 * r : CountStripRecords(r, uint64_t(GetStripSubdivisions()));
    return vertices > kMaxViewVertices ? 0 : uint32_t(vertices);
}

int32_t ParticleBucket::RoundStripSubdivisions(int32_t subdivisions, float divisionScale) {
    const float d = float(subdivisions) * divisionScale;
    // The negated comparison also sends NaN to 0, which a test for d <= 0 would let through.
    // Halves then round up: 3 x 0.5 = 1.5 gives 2, while 4 x 0.1 = 0.4 gives 0.
    if (!(d > 0.0f))
        return 0;
    const float rounded = std::floor(d + 0.5f);
    // Infinity and anything past int32 would be undefined to convert.
    return rounded < 2147483648.0f ? int32_t(rounded) : 0;
}

int32_t ParticleBucket::GetStripSubdivisions() const {
    const ParticleEmitterState* owner = mKey.mpUniqueOwner.Get();
    if (owner == nullptr)
        return 0;
    // The clamp keeps the key's level inside mLODKeys. Without an owner there are no settings to
    // read, and strips get no extra points.
    const int32_t level = std::clamp(mKey.mLODLevel, 0, ParticleEmitterState::kLODCount - 1);
    return RoundStripSubdivisions(owner->mStripSubdivisions, owner->mLODKeys[level].mDivisionScale);
}

// Reports no sample and leaves both output vectors unwritten, so a caller must test the result
// before reading them.
bool ParticleBucket::SampleNearest(float, Vector3*, Vector3*) const { return false; }

bool ParticleBucket::GetPointAlongParticles(float, Vector3*, Vector3*) const { return false; }

// The request points at the bucket's own element array, so it must not outlive the bucket.
DynamicDrawRequest ParticleBucket::GetVertexRequest(uint32_t vertexCount) const {
    DynamicDrawRequest request;
    request.mpElements = mDrawElements;
    request.mElementCount = int32_t(mVertexElementCount);
    request.mLayoutHash = mVertexLayoutHash;
    const bool strip = mKey.mGeometry == kGeometryStrip || mKey.mGeometry == kGeometryStripFacing;
    const bool quadPrimitive = (mCapabilities >> kCapQuadPrimitive & 1u) != 0;
    // Indices are needed only for four-vertex particles on a renderer without a quad primitive.
    request.mIndexMode = strip || mbInstanced || quadPrimitive ? eDynamicIndex_None : eDynamicIndex_Quads;
    request.mVertexCount = vertexCount;
    return request;
}

// Clears the dirty bit at the end even when a lookup returned null, so the search is not repeated
// until something sets the bit again.
void ParticleBucket::UpdateEffectPrograms(const ParticleProperties* properties) {
    const bool fourthTexture = properties != nullptr && properties->GetTexture(3) != nullptr;
    ComputeEffectFeatures(mKey, mCapabilities, mbFullFeatureLevel, fourthTexture, &mMainFeatures,
                          &mLinearDepthFeatures);
    mpMainProgram = K3EffectCache::FindProgram(kEffectParticle, mMainFeatures, 0, -1);
    const uint64_t rotationMap = uint64_t(1) << kFeatureRotation3DTexture;
    if (mpMainProgram == nullptr && (mMainFeatures & rotationMap) != 0) {
        // Layouts without a program for the 3D-rotation map draw without reading it.
        mMainFeatures &= ~rotationMap;
        mLinearDepthFeatures &= ~rotationMap;
        mpMainProgram = K3EffectCache::FindProgram(kEffectParticle, mMainFeatures, 0, -1);
    }
    // Looked up after the fallback, so that the depth program drops the rotation map together with
    // the main one.
    mpLinearDepthProgram = K3EffectCache::FindProgram(kEffectParticleLinearDepth, mLinearDepthFeatures, 0, -1);
    const uint64_t softDepth = uint64_t(1) << kFeatureSoftDepth;
    // The variant for drawing without soft depth; when the feature is not set, the main program
    // already is that variant and serves for both.
    mpMainProgramHard = (mMainFeatures & softDepth) != 0
                            ? K3EffectCache::FindProgram(kEffectParticle, mMainFeatures & ~softDepth, 0, -1)
                            : mpMainProgram;
    ClearDirty(kDirtyEffectPrograms);
}

bool ParticleBucket::ChooseLights(const FrameLightingData& lighting, RenderFrame* frame) {
    if (mpLightEnvInstance == nullptr || !mKey.mbLightingEnable || !mbFullFeatureLevel)
        return false;
    // The sphere around the bounding box stands for the bucket: bounds (0, 0, 0) to (2, 4, 4) give
    // centre (1, 2, 2) and a diagonal of sqrt(4 + 16 + 16) = 6, so radius 3.
    const Vector3 centre = (mBoundsMin + mBoundsMax) * 0.5f;
    const float radius = std::sqrt((mBoundsMax - mBoundsMin).LengthSquared()) * 0.5f;
    K3LightEnvGroupInstance::ObjectDescription object;
    object.mName = mName;
    object.mCentre = centre;
    object.mRadius = radius;
    mpLightEnvInstance->Update(lighting, object, frame);
    return true;
}

void ParticleBucket::SetUp(const ParticleBucketKey& key, SceneEffectsData* manager, uint32_t capabilities,
                           bool fullFeatureLevel) {
    // Stored first because later steps read the members, not the parameters: the light instance
    // and the render state use mKey, and the soft-depth flag needs mCapabilities.
    mKey = key;
    mCapabilities = capabilities;
    mbFullFeatureLevel = fullFeatureLevel;

    // The sprite: its size and blend mode; zeros when the key has none or it does not resolve
    // (such a bucket never draws).
    ParticleBucketSpriteInfo sprite;
    const SpriteReader reader = ParticleBucketSpriteReader();
    if (key.mhSprite.GetHandleObjectInfo() != nullptr && (reader == nullptr || !reader(key.mhSprite, &sprite))) {
        // A reader that fails may have filled part of the struct, so it is reset.
        sprite = ParticleBucketSpriteInfo();
    } else if (key.mhSprite.GetHandleObjectInfo() != nullptr && !IsUsableSpriteGrid(sprite.mTextureX, sprite.mTextureY)) {
        // The frame choice divides by the cell counts and multiplies them: a sheet without
        // cells, or with more cells than 32 bits count, is refused (the bucket draws nothing).
        KV_ERROR_MSG("Particle bucket: sprite '%s' has %d x %d cells; it is not used",
                     SymbolTable::NameOf(key.mhSprite.GetObjectName()).c_str(), int(sprite.mTextureX),
                     int(sprite.mTextureY));
        sprite = ParticleBucketSpriteInfo();
    }
    mSpriteSize = sprite.mSpriteSize;
    mSpriteBlock = ParticleSpriteBlock{sprite.mTextureX, sprite.mTextureY, key.mPivotX, key.mPivotY};

    // Must follow the sprite checks: a refused sprite also loses its blend mode, and a key set to
    // the default then takes that of an empty ParticleBucketSpriteInfo.
    mBlendMode = key.mBlendMode == kBlendModeDefault ? sprite.mBlendMode : key.mBlendMode;
    mBlendClass = GetBlendClass(mBlendMode);

    if (fullFeatureLevel) {
        if (key.mbLightingEnable && key.mEnvLightGroup != kLightEnvNone)
            mDrawFlags[1] |= kDrawFlagLit;
        CreateLightEnvInstance();
    } else if (!key.mLightingGroup.IsEmpty()) {
        // Lights of the scene's group of that name (made when missing); without a name the
        // constant light block stands in (SetUpParameterBlocks).
        mpLightGroupInstance = std::make_unique<LightGroupInstance>();
        mpLightGroupInstance->mGroupName = key.mLightingGroup;
        if (mpScene != nullptr)
            mpLightGroupInstance->mpLightGroup = mpScene->GetLightGroupInstance(key.mLightingGroup, true);
    }

    if (manager != nullptr && !key.mParticleGroup.IsEmpty())
        mpAffectorGroup = manager->FindGroup(key.mParticleGroup, true);

    SetUpRenderState();
    // Comes after the sprite and lighting steps because it uploads mSpriteBlock and looks at
    // mpLightGroupInstance to decide whether the constant light is needed.
    SetUpParameterBlocks(fullFeatureLevel);
}

int32_t ParticleBucket::GetParameterBlockOffset(int32_t id) const {
    switch (id) {
    case kParamObject: return int32_t(kObjectBlockOffset);
    case kParamSprite: return int32_t(kSpriteBlockOffset);
    case kParamLights: return mLightBlockOffset;
    default: return -1;
    }
}

void ParticleBucket::SetUpParameterBlocks(bool fullFeatureLevel) {
    mpParameterBuffer = new K3EffectParameterBuffer();
    // The layout call takes this size in four-byte units: 128 / 4 = 32 at full feature level,
    // where the buffer ends after the sprite block.
    const uint32_t bytes = fullFeatureLevel ? kLightBlockOffset : kLightBlockOffset + kLightBlockBytes;
    if (!fullFeatureLevel)
        mLightBlockOffset = int32_t(kLightBlockOffset);
    SetParameterBufferLayout(mpParameterBuffer.Get(), bytes / 4, eParameterBuffer_Updated);
    ParameterUploadBatch uploads;

    // The object block as the bucket passes it: six vectors (1, 1, 0, 0), a 0 and the alpha
    // reference; the renderer's writer owns the layout of the rest.
    float object[kObjectBlockBytes / 4] = {};
    for (int v = 0; v < 6; ++v)
        object[v * 4] = object[v * 4 + 1] = 1.0f;
    // Index 25 is byte 100: the six vectors fill floats 0 to 23, float 24 stays 0 and the
    // reference follows.
    object[25] = mKey.mAlphaRef;
    K3EffectParameterBuffer::Update(uploads, mpParameterBuffer.Get(), object, sizeof(object), kObjectBlockOffset);
    K3EffectParameterBuffer::Update(uploads, mpParameterBuffer.Get(), &mSpriteBlock, sizeof(mSpriteBlock),
                                    kSpriteBlockOffset);
    if (!fullFeatureLevel && mpLightGroupInstance == nullptr) {
        // Without a lighting group: the constant light (1, 1, 1, 0) at byte 80 of block 5.
        float lights[kLightBlockBytes / 4] = {};
        lights[20] = lights[21] = lights[22] = 1.0f;
        K3EffectParameterBuffer::Update(uploads, mpParameterBuffer.Get(), lights, sizeof(lights), kLightBlockOffset);
    }
    // Uploads the CPU copy to the constant buffer; a failed upload leaves the copy, which the
    // context uploads again when the buffer is bound.
    if (!FlushParameterUploads(uploads)) {
        // The batch is a local that ends with this method, so the buffer must drop its links and
        // its membership, or it would go on referring to a batch that is gone.
        mpParameterBuffer->mFlags &= ~K3EffectParameterBuffer::kInBatch;
        mpParameterBuffer->mpBatchPrev = mpParameterBuffer->mpBatchNext = nullptr;
    }
}

void ParticleBucket::SetUpRenderState() {
    K3RenderStateBlock& state = mRenderState;
    state = K3RenderStateBlock::GetDefault();
    // The blend mode sets its own values first and the SetValue calls below adjust them; run
    // later, it could undo those calls.
    state.InitForBlendMode(mBlendMode, true);
    state.SetValue(eRSF_CullMode, 0);  // particles face the camera: both sides drawn
    mDrawFlags[0] |= meshdraw::PassClassFlags(mBlendMode);
    if (mBlendClass == eBlendOpaque) {
        state.SetValue(eRSF_DepthWrite, 1);
        state.SetValue(eRSF_DepthTest, mKey.mbRenderDepthTest ? 1 : 0);
        state.SetValue(eRSF_ColorWriteMask, 15);
        mPass = kPassOpaque;
    } else if (mKey.mbLowResolution) {
        // The low-resolution target keeps the coverage in alpha: alpha blends apart.
        state.SetValue(eRSF_DepthWrite, 0);
        // The key's mbRenderDepthTest is not consulted here; ComputeEffectFeatures gives
        // low-resolution buckets kFeatureSoftDepth whether or not the key asks for it.
        state.SetValue(eRSF_DepthTest, 0);
        state.SetValue(eRSF_ColorWriteMask, 15);
        state.SetValue(eRSF_SeparateAlphaBlend, 1);
        state.SetValue(eRSF_AlphaSrcBlend, 0);
        state.SetValue(eRSF_AlphaDestBlend, 5);
        mPass = kPassLowResolution;
    } else {
        state.SetValue(eRSF_DepthWrite, 0);
        state.SetValue(eRSF_ColorWriteMask, 7);
        state.SetValue(eRSF_DepthTest, mKey.mbRenderDepthTest ? 1 : 0);
        mPass = kPassBlended;
    }
    if (mKey.mMaskTest != kMaskTestNone) {
        // Draws only where the mask bit 64 of the stencil is set ("Set") or clear.
        state.SetValue(eRSF_StencilTest, 1);
        state.SetValue(eRSF_StencilFunc, 2);
        state.SetValue(eRSF_StencilReadMask, 64);
        // Only the bit in the read mask is compared: a stencil value of 65 masked with 64 is 64,
        // which passes for "Set" and fails for the clear test. The write mask of 0 keeps the
        // bucket from changing the stencil it reads.
        state.SetValue(eRSF_StencilRef, mKey.mMaskTest == kMaskTestSet ? 64 : 0);
        state.SetValue(eRSF_StencilWriteMask, 0);
        state.SetValue(eRSF_StencilPassOp, 0);
        state.SetValue(eRSF_StencilFailOp, 0);
    }
    const bool softDepth = mKey.mbSoftDepthTest && !mKey.mbLowResolution;
    // The draw flag needs the capability as well, while the scene's count follows the key alone;
    // low-resolution buckets take part in neither.
    if (softDepth && (mCapabilities >> kCapSoftDepth & 1u) != 0)
        mDrawFlags[0] |= kDrawFlagSoftDepth;
    // The scene counts its soft-depth objects: its views then keep the depth they read.
    SetCountedFlag(1, softDepth);
}

void ParticleBucket::CreateLightEnvInstance() {
    int32_t group = mKey.mEnvLightGroup;
    if (group == kLightEnvNone)
        return;
    // Out-of-range values are pulled in rather than refused: -1 becomes group 0 and 20 becomes 16.
    // Groups 0 to 5 get an instance, and anything above is treated as ambient.
    group = group < 0 ? 0 : (group > kLightEnvAmbient ? kLightEnvAmbient : group);
    if (group > kLightEnvLastGroup)
        return;  // ambient: lit by the ambient light only
    ReleaseLightEnvInstance();
    mLightEnvGroup = group;
    mpLightEnvInstance = std::make_unique<K3LightEnvGroupInstance>();
    mpLightEnvInstance->Attach(mpScene != nullptr ? mpScene->GetLightingData() : nullptr, group);
}

// Detaches before freeing, so that the lighting data does not keep a record of an instance that is
// gone. It reads mpScene, which must still be set when the destructor calls it; a repeated call
// does nothing.
void ParticleBucket::ReleaseLightEnvInstance() {
    if (mpLightEnvInstance == nullptr)
        return;
    // The scene's registry may be gone already (its teardown detached the record then).
    mpLightEnvInstance->Detach(mpScene != nullptr ? mpScene->PeekLightingData() : nullptr);
    mpLightEnvInstance.reset();
}
