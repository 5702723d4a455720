// The frame's light set-up of a scene (SceneLightingData::SetupFrame): views, tables, shadow
// casters, directional key lights, local lights, ambient terms, environments, then the
// light-environment blocks and the per-group parameter sets, in that order, since each step
// reads what the earlier ones decided.
#include "render/lighting/modules/SceneLightingData.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "core/console/ConsoleBase.h"
#include "core/digest/CRC.h"
#include "core/memory/LinearHeap.h"
#include "core/text/String.h"
#include "core/text/SymbolTable.h"
#include "render/core/RenderFrame.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/SphericalHarmonicLight.h"
#include "render/lighting/modules/CinematicLightRig.h"
#include "render/lighting/modules/Environment.h"
#include "render/lighting/modules/EnvironmentLight.h"
#include "render/lighting/packing/LightEnvBlock.h"
#include "render/lighting/setup/MeshLightingQueries.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace {

constexpr int32_t kSetupGroupCount = FrameLightingData::kGroupCount;
constexpr uint32_t kSetupGroupBits = (1u << kSetupGroupCount) - 1u;  // bits 0 to 16
constexpr int32_t kSetupLightEnvParameter = 6;        // BufferLightEnv
constexpr int32_t kSetupShadowCascadesParameter = 39; // sBufferShadowCascades
constexpr int32_t kSetupShadowSamplerParameter = 74;  // Sampler_sEVSMShadow1
constexpr int32_t kSetupLightShadowsParameter = 59;   // Sampler_sEnvLightShadowMap

const char* SetupSceneName(const SceneRenderContext& scene) {
    return scene.mpScene != nullptr ? scene.mpScene->GetName().c_str() : scene.mSceneName.AsCString();
}

const char* SetupLightName(const EnvironmentLight& light) {
    return light.GetAgent() != nullptr ? light.GetAgent()->GetName().c_str() : light.GetAgentName().AsCString();
}

// A scene that overflows a table does so every frame: its line is printed once, when the
// symbol table first records the text.
[[gnu::format(printf, 1, 2)]] void SetupReportOnce(const char* format, ...) {
    char text[SymbolTable::kNotifyBytes];
    va_list arguments;
    va_start(arguments, format);
    const int length = FormatTruncatedV(text, sizeof(text), format, arguments);
    va_end(arguments);
    const uint64_t key = CRC64_Buffer(0, text, size_t(length));
    if (SymbolTable::Find(key, nullptr, nullptr))
        return;
    SymbolTable::Register(key, kConsoleLevel_Warning, text, size_t(length));
    ConsoleBase::Get().PrintfAt(kConsoleLevel_Warning, "EnvLightOverflow", "%s\n", text);
}

// +z turned by `rotation`, normalised unless too short.
Vector3 SetupLightDirection(const Quaternion& rotation) {
    Vector3 direction = rotation * Vector3{0.0f, 0.0f, 1.0f};
    direction.Normalize();
    return direction;
}

void SetupSetBit(uint32_t (&mask)[4], int32_t bit) { mask[bit >> 5] |= 1u << (bit & 31); }

// A caster's shadow key: the change counter above bit 28, the object's number below, so that
// the key changes whenever the object does and a light's cached map holding it is drawn again.
uint64_t SetupCasterKey(int32_t changeCount, uint32_t objectID) {
    return uint64_t(uint32_t(changeCount)) << 28 | objectID;
}

// Calls `visit` with every pass of `view` and of the views nested in it, in order.
template <class Visit>
void SetupForEachPass(RenderView* view, Visit&& visit) {
    for (RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext) {
        if (item->mItemKind == 0) {
            visit(static_cast<RenderPass*>(item));
        } else {
            RenderView* nested = static_cast<RenderViewLink*>(item)->mpView;
            if (nested != nullptr)
                SetupForEachPass(nested, visit);
        }
    }
}

// The group's environment and key light as the block packer takes them.
LightEnvGroupInput SetupGroupInput(const FrameLightingData& record, int32_t g, Camera* camera,
                                   float (&ambient)[kSHCoefficientCount][4]) {
    const FrameLightingData::Group& group = record.GetGroup(g);
    LightEnvGroupInput input;
    input.mpCamera = camera;
    input.mLightCount = uint32_t(record.GetLocalLightCount());
    input.mPositionBias = record.mLightBoundsMin;
    input.mPositionScale = (record.mLightBoundsMax - record.mLightBoundsMin) * (1.0f / 65535.0f);
    const FrameLightingData::EnvironmentSettings& env = group.mEnvironment;
    input.mFogColor = env.mFogColor;
    input.mFogKeyLightColor = env.mFogKeyLightColor;
    input.mFogStartDistance = env.mFogStartDistance;
    input.mFogMaxOpacity = env.mFogMaxOpacity;
    input.mFogDensity = env.mFogDensity;
    input.mFogHeightFalloff = env.mFogHeightFalloff;
    input.mFogHeight = env.mFogHeight;
    input.mFogKeyLightIntensity = env.mFogKeyLightIntensity;
    input.mFogKeyLightPower = env.mFogKeyLightPower;
    input.mFogKeyLightStartDistance = env.mFogKeyLightStartDistance;
    input.mFogFlags = env.mFlags;
    for (int32_t c = 0; c < kSHCoefficientCount; ++c) {
        const Vector4& v = group.mAmbientSH[c];
        ambient[c][0] = v.x;
        ambient[c][1] = v.y;
        ambient[c][2] = v.z;
        ambient[c][3] = v.w;
    }
    input.mpAmbientSH = ambient;
    if (group.mKeyLight >= 0) {
        const FrameLightingData::KeyLight& key = record.GetKeyLightEntry(group.mKeyLight);
        input.mKeyLight = key.mParameters;
        input.mKeyLightDirection = key.mDirection;
        input.mpShadowData = key.mpShadowData;
        input.mbKeyShadowInTarget = record.GetTechniqueLevel() == 3 && record.mbShadowsOn &&
                                    key.mParameters.mShadowType != EnumK3LightEnvShadowType::eNone;
    } else {
        // No key light: a black, invalid one, so the block's key terms are zero.
        input.mKeyLight.mStateFlags = 0;
    }
    return input;
}

// What a group's main set binds besides its block: the shadow resource and, at level 3, the
// light-shadow target once the deferred shadows drew into it, for the lit mesh programs.
struct SetupShadowBindings {
    int32_t mShadowTarget = -1;
    int32_t mLightShadowTarget = -1;
};

// Copy of `base` with one group for the light-environment block at `offset` scalars of
// `buffer` (and, for a main set, the shadow resources); false when the heap refuses.
bool SetupBlockSet(K3EffectParameters& out, const K3EffectParameters& base, LinearHeap& heap,
                   K3EffectParameterBuffer* buffer, uint32_t offset, const SetupShadowBindings* main) {
    out = base;
    uint32_t mask[4] = {};
    SetupSetBit(mask, kSetupLightEnvParameter);
    const bool shadow = main != nullptr && main->mShadowTarget != -1;
    const bool lightShadows = main != nullptr && main->mLightShadowTarget != -1;
    if (shadow)
        SetupSetBit(mask, kSetupShadowSamplerParameter);
    if (lightShadows)
        SetupSetBit(mask, kSetupLightShadowsParameter);
    K3EffectParameterGroup* group = K3EffectParameterGroup::Create(heap, mask);
    if (group == nullptr || !out.AddGroupWithMask(heap, group, mask))
        return false;
    group->SetBuffer(kSetupLightEnvParameter, buffer, offset);
    if (shadow)
        group->SetRenderTarget(kSetupShadowSamplerParameter, uint32_t(main->mShadowTarget));
    if (lightShadows)
        group->SetRenderTarget(kSetupLightShadowsParameter, uint32_t(main->mLightShadowTarget));
    return true;
}

void SetupPackBlock(const FrameLightingData& record, uint32_t offset, LightEnvGroupInput& input,
                    const uint32_t (&lightMask)[4]) {
    if (record.mpLightEnvBlocks == nullptr)
        return;
    std::memcpy(input.mValidLightMask, lightMask, sizeof(input.mValidLightMask));
    uint8_t* block = reinterpret_cast<uint8_t*>(record.mpLightEnvBlocks + offset);
    std::memset(block, 0, record.mLightEnvBlockScalars * 4u);
    FillLightEnvBlock(block, input);
}

}  // namespace

bool SceneLightingData::SetupFrame(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap) {
    SetupViews(record, scene, heap);
    SetupTables(record, scene, heap);
    if (record.mbShadowsOn) {
        SetupShadowCasters(record, scene);
        SetupCinematicRigShadows(record, scene, heap);
    }
    SetupKeyLights(record, scene);
    // The directional cascades take their cache slices before the local lights' tiles.
    if (record.mbShadowsOn)
        SetupDirectionalShadows(record, scene, heap);
    SetupLocalLights(record, scene, heap);
    if (record.mbShadowsOn) {
        SetupLocalShadows(record, scene, heap);
        SetupDeferredShadows(record, scene, heap);
    }
    SetupAmbientLights(record);
    SetupEnvironments(record);
    if (SetupLightEnvBlocks(record, scene))
        SetupGroupParameters(record, scene, heap);
    // The light passes of High and Medium come with the deferred lights.
    return true;
}

// A. Every pass of the scene view that has a main camera gives a view entry.
void SceneLightingData::SetupViews(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap) {
    record.mpSceneView = scene.mpMainView;
    record.mViewCount = 0;
    if (scene.mpMainView == nullptr)
        return;
    int32_t passes = 0;
    SetupForEachPass(scene.mpMainView, [&](RenderPass*) { ++passes; });
    const int32_t capacity = std::min(passes, FrameLightingData::kMaxViews);
    record.mpViews = capacity > 0 ? static_cast<FrameLightingData::View*>(
                                        heap.Alloc(int32_t(sizeof(FrameLightingData::View)) * capacity, 16))
                                  : nullptr;
    if (record.mpViews == nullptr)
        return;
    SetupForEachPass(scene.mpMainView, [&](RenderPass* pass) {
        RenderView* view = pass->mpView;
        Camera* camera = view != nullptr ? view->mParams.mpCamera : nullptr;
        if (camera == nullptr || view->mParams.mViewType != 0)
            return;
        if (record.mViewCount >= capacity) {
            if (record.mViewsLeftOut++ == 0)
                SetupReportOnce("Scene '%s' has more than %d camera passes; the further ones see no lights",
                                SetupSceneName(scene), FrameLightingData::kMaxViews);
            return;
        }
        FrameLightingData::View* entry = new (&record.mpViews[record.mViewCount++]) FrameLightingData::View();
        entry->mView = camera->GetViewMatrix();
        entry->mProjection = camera->GetProjectionMatrix();
        entry->mViewProjection = entry->mView * entry->mProjection;
        const Vector4* planes = camera->GetFrustumPlanes();
        std::copy(planes, planes + 6, entry->mPlanes);
        camera->GetFrustumCorners(camera->GetNearClip(), camera->GetFarClip(), entry->mCorners);
        const Matrix4& world = camera->GetWorldMatrix();  // refreshed when stale
        entry->mCameraPosition = {world[3][0], world[3][1], world[3][2]};
        entry->mNearClip = camera->GetNearClip();
        entry->mFarClip = camera->GetFarClip();
        entry->mpPass = pass;
        entry->mWidth = pass->mViewport.mWidth;
        entry->mHeight = pass->mViewport.mHeight;
    });
}

// B. The tile slots (entry 0 for no tile), the object records and an empty caster box. The
// shadow set-ups' own pass comes with them.
void SceneLightingData::SetupTables(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap) {
    const int32_t tiles = std::min(mEnvironmentTiles.mCount + 1, FrameLightingData::kMaxTiles);
    const int32_t slots = tiles * FrameLightingData::kGroupCount;
    auto* tileSlots =
        static_cast<FrameLightingData::TileSlot*>(heap.Alloc(int32_t(sizeof(FrameLightingData::TileSlot)) * slots, 16));
    if (tileSlots != nullptr)
        for (int32_t i = 0; i < slots; ++i)
            new (&tileSlots[i]) FrameLightingData::TileSlot();
    record.SetTileSlots(tileSlots, tiles);
    record.mObjectCount = 0;
    record.mpObjects = scene.mEntryCount > 0 ? static_cast<FrameLightingData::ObjectRecord*>(heap.Alloc(
                                                   int32_t(sizeof(FrameLightingData::ObjectRecord)) * scene.mEntryCount, 16))
                                             : nullptr;
    const int32_t rigs = mLights[eList_CinematicLightRig].mCount;
    record.mRigCount = 0;
    record.mRigShadowCount = 0;
    record.mRigCapacity = 0;
    record.mpRigs = rigs > 0 ? static_cast<FrameLightingData::RigRecord*>(
                                   heap.Alloc(int32_t(sizeof(FrameLightingData::RigRecord)) * rigs, 16))
                             : nullptr;
    if (record.mpRigs != nullptr)
        record.mRigCapacity = rigs;
    record.mCasterBounds.SetEmpty();
}

// The rig-table index of the mesh's cinematic light rig when the rig has a shadow light (each
// rig asked once per frame: a rig already in the table is not asked again); -1 otherwise.
static int32_t SetupFindMeshRig(FrameLightingData& record, const RenderObject_Mesh& mesh,
                                const SceneLightingData& lighting) {
    CinematicLightRig* rig = GetCinLightRig(mesh, lighting);
    if (rig == nullptr)
        return -1;
    for (int32_t i = 0; i < record.mRigCount; ++i)
        if (record.mpRigs[i].mpRig == rig)
            return i;
    CinematicLight* light = rig->GetShadowLight();
    if (light == nullptr || record.mRigCount >= record.mRigCapacity)
        return -1;
    FrameLightingData::RigRecord& entry = *new (&record.mpRigs[record.mRigCount]) FrameLightingData::RigRecord();
    entry.mpRig = rig;
    entry.mpLight = light;
    for (BoundingBox& box : entry.mBounds)
        box.SetEmpty();
    return record.mRigCount++;
}

// C. Visible meshes that cast a dynamic shadow or use a rig with a shadow light (level 0),
// with their world corners; each rig lists its meshes. The rigs' shadow maps come later.
void SceneLightingData::SetupShadowCasters(FrameLightingData& record, SceneRenderContext& scene) {
    RenderFrame* frame = scene.GetMainViewFrame();
    for (int32_t i = 0; i < scene.mEntryCount && record.mpObjects != nullptr; ++i) {
        RenderObjectInterface* object = scene.mpEntries[i].mpObject;
        RenderObject_Mesh* mesh = object != nullptr && object->IsCategoryVisible() ? object->AsMesh() : nullptr;
        if (mesh == nullptr)
            continue;
        const bool casts = PrepareForLighting(*mesh, frame, scene.mbBakedLighting);
        const int32_t rig = record.GetTechniqueLevel() == 0 ? SetupFindMeshRig(record, *mesh, *this) : -1;
        if (!casts && rig < 0)
            continue;
        FrameLightingData::ObjectRecord& entry =
            *new (&record.mpObjects[record.mObjectCount++]) FrameLightingData::ObjectRecord();
        // Static maps follow the object's own changes, dynamic ones also its parents' moves.
        entry.mKeys[0] = SetupCasterKey(object->mRenderChangeCount, object->mRenderObjectID);
        entry.mKeys[1] = SetupCasterKey(object->mRenderParamChangeCount, object->mRenderObjectID);
        entry.mObjectIndex = i;
        entry.mFlags = object->mRenderCategory & object->mRenderCategoryMask;
        Vector3 centre;
        GetWorldBounds(*mesh, frame, centre, entry.mCorners);
        entry.mBounds.SetEmpty();
        for (const Vector3& corner : entry.mCorners) {
            entry.mBounds.AddPoint(corner);
            record.mCasterBounds.AddPoint(corner);
        }
        if (casts) {
            entry.mShadowCastGroups = GetEnvLightShadowMask(*mesh);
            if (object->mpEnvironmentTile != nullptr &&
                (object->mRenderCategory & RenderObjectInterface::kCategoryStatic) != 0)
                entry.mTileIndex = std::max(record.FindOrAddTile(object->mpEnvironmentTile), 0);
        }
        if (rig >= 0) {
            FrameLightingData::RigRecord& rigRecord = record.mpRigs[rig];
            entry.mNextCaster = rigRecord.mFirstCaster;
            rigRecord.mFirstCaster = record.mObjectCount - 1;
            ++rigRecord.mCount;
            for (const Vector3& corner : entry.mCorners)
                rigRecord.mBounds[0].AddPoint(corner);
        }
    }
    record.mCasterBounds.Repair();
}

// D. Each group keeps the first active directional key light registered for it.
void SceneLightingData::SetupKeyLights(FrameLightingData& record, SceneRenderContext& scene) {
    const int32_t quality = record.GetLightQuality();
    for (const SceneLightingLink* at = mLights[eList_DirectionalKey].mpFirst; at != nullptr; at = at->mpNext) {
        const EnvironmentLight* light = GetLight(at);
        const LightEnvParams& params = light->GetParams();
        const uint32_t groups = params.mGroups & kSetupGroupBits;
        int32_t entry = -1;
        if (params.IsActive(quality, true)) {
            for (int32_t g = 0; g < kSetupGroupCount; ++g) {
                FrameLightingData::Group& group = record.GetGroup(g);
                if ((groups >> g & 1u) == 0 || group.mKeyLight != -1)
                    continue;
                if (entry < 0) {
                    entry = record.AddKeyLight(light, params, SetupLightDirection(params.mRotation));
                    if (entry >= 0)
                        record.GetKeyLightEntry(entry).mpName = SetupLightName(*light);
                    if (entry < 0) {
                        SetupReportOnce("Scene '%s': directional key light '%s' left out; a frame holds %d",
                                        SetupSceneName(scene), SetupLightName(*light),
                                        FrameLightingData::kMaxKeyLights);
                        break;
                    }
                }
                group.mKeyLight = entry;
                if (params.Contributes())
                    group.mFlagsA |= FrameLightingData::kFlagAContributes;
            }
        }
        if (!record.mbShadowsOn || params.mShadowType == EnumK3LightEnvShadowType::eNone)
            continue;
        // The directional shadow set-ups come with the shadow cache; the mask is kept already.
        if (entry >= 0 || params.mMobility == LightEnvParams::eStationary)
            record.mDirectionalShadowGroups |= groups;
    }
}

// G. Ambient lights add to coefficient 0, directional ambient lights from their direction.
void SceneLightingData::SetupAmbientLights(FrameLightingData& record) {
    const int32_t quality = record.GetLightQuality();
    for (const SceneLightingLink* at = mLights[eList_Ambient].mpFirst; at != nullptr; at = at->mpNext) {
        const LightEnvParams& params = GetLight(at)->GetParams();
        if (!params.IsActive(quality, true))
            continue;
        Color c;
        Color::GetGammaToLinear(params.mColor, c);
        c = Color(c.r * params.mIntensity, c.g * params.mIntensity, c.b * params.mIntensity, c.a * params.mIntensity);
        const Vector3 direction = SetupLightDirection(params.mRotation) * -1.0f;
        for (int32_t g = 0; g < kSetupGroupCount; ++g) {
            if ((params.mGroups >> g & 1u) == 0)
                continue;
            Vector4(&sh)[kSHCoefficientCount] = record.GetGroup(g).mAmbientSH;
            if (params.mType == LightEnvParams::eAmbient)
                sh[0] = Vector4(sh[0].x + c.r, sh[0].y + c.g, sh[0].z + c.b, sh[0].w + c.a);
            else if (params.mType == LightEnvParams::eDirectionalAmbient)
                AddSHDirectionalLight(sh, direction, c, params.mWrap);
        }
    }
}

// H. Per group the enabled environment of highest priority; a tie keeps the earlier one.
void SceneLightingData::SetupEnvironments(FrameLightingData& record) {
    for (int32_t g = 0; g < kSetupGroupCount; ++g) {
        const Environment* env = Environment::ChooseForGroup(*this, g);
        if (env == nullptr)
            continue;
        FrameLightingData::Group& group = record.GetGroup(g);
        group.mpEnvironment = env;
        group.mEnvironment = FrameLightingData::EnvironmentSettings{
            env->mPriority,          env->mFogColor,         env->mFogKeyLightColor,      env->mFogStartDistance,
            env->mFogMaxOpacity,     env->mFogDensity,       env->mFogHeightFalloff,      env->mFogHeight,
            env->mFogKeyLightIntensity, env->mFogKeyLightPower, env->mFogKeyLightStartDistance, env->mGroups,
            env->mFlags};
    }
}

// I. The blocks buffer holds 17 x (tiles + 2) blocks; it grows when too small and is mapped
// for this frame when the frame can stage it. False when no buffer can be had.
bool SceneLightingData::SetupLightEnvBlocks(FrameLightingData& record, SceneRenderContext& scene) {
    K3EffectParameterTables::Initialize();
    const uint32_t declared = K3EffectParameterTables::GetSlot(kSetupLightEnvParameter)->mSize;
    const uint32_t blockScalars = (declared + 63u) & ~63u;
    const uint32_t blocks = uint32_t(kSetupGroupCount) * uint32_t(record.GetTileCount() + 2);
    if (mpLightEnvBlocks == nullptr || mpLightEnvBlocks->mSize < blockScalars * blocks) {
        if (mpLightEnvBlocks != nullptr)
            K3GFXResource::ModifyRefCount(mpLightEnvBlocks, -1);
        mpLightEnvBlocks = new K3EffectParameterBuffer();
        K3GFXResource::ModifyRefCount(mpLightEnvBlocks, 1);
        SetParameterBufferLayout(mpLightEnvBlocks, blockScalars * blocks, eParameterBuffer_Streaming);
    }
    record.mLightEnvBlockScalars = blockScalars;
    record.mLightEnvBlockCount = 0;
    record.mpLightEnvBlocks = nullptr;
    RenderFrame* frame = scene.GetMainViewFrame();
    if (frame != nullptr)
        record.mpLightEnvBlocks = static_cast<float*>(
            frame->QueueBufferUpload(mpLightEnvBlocks, 0, blockScalars * blocks * 4u, kSetupLightEnvParameter));
    return true;
}

// J. Per group: the main set, the non-tile set and one set per tile, each with its own block.
void SceneLightingData::SetupGroupParameters(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap) {
    const uint32_t size = record.mLightEnvBlockScalars;
    const uint32_t none[4] = {0, 0, 0, 0};
    const int32_t level = record.GetTechniqueLevel();
    SetupShadowBindings shadows;
    shadows.mLightShadowTarget = level == 3 ? record.mLightShadowTarget : -1;
    uint32_t offset = 0;
    for (int32_t g = 0; g < kSetupGroupCount; ++g) {
        FrameLightingData::Group& group = record.GetGroup(g);
        float ambient[kSHCoefficientCount][4];
        LightEnvGroupInput input = SetupGroupInput(record, g, scene.mpCamera, ambient);

        SetupShadowBindings bindings = shadows;
        bindings.mShadowTarget = group.mShadowTarget;
        SetupBlockSet(group.mMainParameters, record.mLightDataParameters, heap, mpLightEnvBlocks, offset, &bindings);
        SetupPackBlock(record, offset, input, none);
        offset += size;

        SetupBlockSet(group.mNonTileParameters, group.mMainParameters, heap, mpLightEnvBlocks, offset, nullptr);
        SetupPackBlock(record, offset, input, group.mLightMask);
        offset += size;

        for (int32_t t = 0; t < record.GetTileCount(); ++t) {
            FrameLightingData::TileSlot* slot = record.GetTileSlot(t, g);
            if (slot != nullptr) {
                SetupBlockSet(slot->mParameters, group.mMainParameters, heap, mpLightEnvBlocks, offset, nullptr);
                SetupPackBlock(record, offset, input, slot->mLightMask);
            }
            offset += size;
        }
        if (level == 0 || level == 1) {
            group.mFlagsB = 0;
            if (group.mLocalLightCount > 0)
                group.mFlagsB |= FrameLightingData::kFlagBLocalLights;
            if (group.mKeyLight >= 0)
                group.mFlagsB |= FrameLightingData::kFlagBKeyLight;
            if ((group.mFlagsA & FrameLightingData::kFlagAContributes) == 0)
                group.mFlagsB |= FrameLightingData::kFlagBPlain;
        }
    }
    record.mLightEnvBlockCount = offset / (size > 0 ? size : 1u);
    (void)kSetupShadowCascadesParameter;  // bound with the shadow resource of a shadowed key light
}
