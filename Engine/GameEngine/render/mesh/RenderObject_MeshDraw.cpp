// The mesh's per-frame draw: following the node, culling against the views, choosing the
// camera that drives the level of detail, the object's parameters, the motion-blur hold after
// camera cuts, and the hand-over of every mesh instance to its draws.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "core/memory/LinearHeap.h"
#include "core/math/shapes/Geometry.h"
#include "render/core/RenderFrame.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectTypes.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/modules/CinematicLightRig.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "render/lighting/packing/CinematicLightPacking.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/SkeletonAnimationJob.h"
#include "render/params/ParameterBlocks.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace {

constexpr int32_t kObjectBlockId = 3;
constexpr int32_t kMeshSceneBlockId = 1;  // "BufferScene"
constexpr int32_t kMeshRigBlockId = 7;    // "BufferLightCin"
constexpr int32_t kMeshRigShadowMapId = 74;  // "Sampler_sEVSMShadow1"
constexpr int32_t kMeshPaletteBlockId = 8;    // "BufferSkinning"
constexpr uint32_t kMotionBlurPass = 0x800;  // the velocity list

// `count` value-initialised records on the frame heap (never destroyed one by one).
template <class T>
T* MeshDrawArray(LinearHeap& heap, size_t count) {
    void* block = heap.Alloc(int32_t(sizeof(T) * count), uint32_t(alignof(T)));
    if (block == nullptr)
        return nullptr;
    T* records = static_cast<T*>(block);
    for (size_t i = 0; i < count; ++i)
        new (records + i) T();
    return records;
}

[[maybe_unused]] Vector4 PlaneToObject(const Matrix4& m, const Vector4& plane) {
    // A world point is p·M (row vectors): the plane's coefficients go through M as a column.
    Vector4 out;
    out.x = m[0][0] * plane.x + m[0][1] * plane.y + m[0][2] * plane.z + m[0][3] * plane.w;
    out.y = m[1][0] * plane.x + m[1][1] * plane.y + m[1][2] * plane.z + m[1][3] * plane.w;
    out.z = m[2][0] * plane.x + m[2][1] * plane.y + m[2][2] * plane.z + m[2][3] * plane.w;
    out.w = m[3][0] * plane.x + m[3][1] * plane.y + m[3][2] * plane.z + m[3][3] * plane.w;
    return out;
}

bool ViewCulls(const RenderObject_Mesh& mesh, const RenderView* view) {
    return mesh.mbCulling && view != nullptr && view->mParams.mbCullObjects != 0 && view->mParams.mpCamera != nullptr;
}

bool SphereMeetsPlanes(const Vector4 (&planes)[6], const Vector3& centre, float radius, float scale) {
    for (const Vector4& p : planes)
        if (scale * (p.x * centre.x + p.y * centre.y + p.z * centre.z) + p.w < -(scale * radius))
            return false;
    return true;
}

bool BoxMeetsPlanes(const Vector4 (&planes)[6], const BoundingBox& box, float scale) {
    Plane tested[6];
    for (int i = 0; i < 6; ++i) {
        tested[i].mNormal = Vector3(planes[i].x, planes[i].y, planes[i].z);
        tested[i].mD = planes[i].w;
    }
    BoundingBox scaled;
    scaled.mMin = box.mMin * scale;
    scaled.mMax = box.mMax * scale;
    return scaled.IntersectsPlanes(tested);
}

// Every culling view's six planes for every mesh, twice a frame (the cull and the draw): in SSE
// lanes, a lane an output coefficient. Each lane sums the products in PlaneToObject's order, and
// the build contracts no multiply-adds, so the planes are the same to the bit.
void ObjectPlanes(const Matrix4& object, Camera& camera, Vector4 (&pOut)[6]) {
    const Vector4* world = camera.GetFrustumPlanes();
#if defined(__SSE2__)
    // Column j of the matrix: lane r is m[r][j], the factor of the plane's j-th coefficient.
    __m128 c0 = _mm_loadu_ps(object[0]), c1 = _mm_loadu_ps(object[1]);
    __m128 c2 = _mm_loadu_ps(object[2]), c3 = _mm_loadu_ps(object[3]);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    for (int i = 0; i < 6; ++i) {
        const Vector4& p = world[i];
        __m128 sum = _mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(p.x)), _mm_mul_ps(c1, _mm_set1_ps(p.y)));
        sum = _mm_add_ps(sum, _mm_mul_ps(c2, _mm_set1_ps(p.z)));
        sum = _mm_add_ps(sum, _mm_mul_ps(c3, _mm_set1_ps(p.w)));
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, sum);
        pOut[i] = Vector4(lanes[0], lanes[1], lanes[2], lanes[3]);
    }
#else
    for (int i = 0; i < 6; ++i)
        pOut[i] = PlaneToObject(object, world[i]);
#endif
}

// Up to `capacity` views in the order they were handed over: the list keeps its newest chunk
// first, each chunk in order. Answers the count written.
int32_t CollectViews(const RenderObjectViewList& views, RenderView** out, int32_t capacity) {
    const RenderObjectViewChunk* chunks[64];
    int32_t chunkCount = 0;
    for (const RenderObjectViewChunk* chunk = views.mpNewest; chunk != nullptr && chunkCount < 64; chunk = chunk->mpNext)
        chunks[chunkCount++] = chunk;
    int32_t written = 0;
    for (int32_t c = chunkCount - 1; c >= 0 && written < capacity; --c) {
        const int32_t entries = c == 0 ? views.mNewestCount : 4;
        for (int32_t i = 0; i < entries && written < capacity; ++i)
            out[written++] = chunks[c]->mpViews[i];
    }
    return written;
}

MeshDrawContext ContextOfSubmit(const SceneRenderSubmit& submit) {
    MeshDrawContext context;
    if (submit.mpGraph != nullptr) {
        context.mpHeap = &submit.mpGraph->GetHeap();
        context.mpFrame = submit.mpGraph->GetRenderFrame();
        int32_t width = 0;
        submit.mpGraph->GetGameViewSize(&width, &context.mGameViewHeight);
    }
    context.mFrameNumber = submit.mFrameNumber;
    context.mpLighting = submit.mpFrameLighting;
    context.mPassKey = submit.mbBakedLighting ? 1u : 0u;
    context.mTechniqueLevel = K3EffectTypes::GetCurrentLevel();
    context.mpUses = submit.mpUses;
    if (submit.mpSceneView != nullptr) {
        context.mpSceneValues = &submit.mpSceneView->mValues;
        context.mpSceneGroup = submit.mpSceneView->mpSceneGroup;
    }
    if (const Scene* scene = submit.mpSceneView != nullptr ? submit.mpSceneView->mpGameScene : nullptr) {
        context.mbSceneFXColor = scene->IsFXColorEnabled();
        context.mbProceduralLines = scene->IsNPRLinesActive();
        context.mLineAlphaFalloff = scene->mRenderSettings.mNPRLinesAlphaFalloff;
    }
    return context;
}

meshdraw::MotionBlurCamera BlurCameraOf(Camera& camera) {
    meshdraw::MotionBlurCamera blur;
    blur.mpIdentity = &camera;
    blur.mbEnabled = camera.GetFXMotionBlurActive();
    const Matrix4 previous = MatrixInverse(camera.GetPrevViewMatrix());
    const Matrix4& current = camera.GetWorldMatrix();
    const Vector3 was(previous[3][0], previous[3][1], previous[3][2]);
    const Vector3 now(current[3][0], current[3][1], current[3][2]);
    blur.mbCheckDistance = camera.GetFXMotionBlurMovementThresholdActive();
    blur.mDistanceThreshold = camera.GetFXMotionBlurMovementThreshold();
    blur.mMovedDistance = (now - was).Length();
    blur.mbCheckAngle = camera.GetFXMotionBlurRotationThresholdActive();
    blur.mAngleThresholdDegrees = camera.GetFXMotionBlurRotationThreshold();
    const Vector3 wasForward(previous[2][0], previous[2][1], previous[2][2]);
    const Vector3 nowForward(current[2][0], current[2][1], current[2][2]);
    blur.mForwardDot = Vector3::Dot(wasForward, nowForward);
    return blur;
}

}  // namespace

void RenderObject_Mesh::UpdateTransform(const Transform& transform) {
    if (mTransformUpdateCountdown < 1)
        return;
    const Vector3 step = transform.mTrans - mWorldTransform.mTrans;
    const Quaternion& a = transform.mRot;
    const Quaternion& b = mWorldTransform.mRot;
    const bool turned = a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w;
    if (Vector3::Dot(step, step) > 0.0f || turned)
        for (const std::unique_ptr<K3LightEnvGroupInstance>& group : mLightEnvGroups)
            group->Invalidate();
    mPrevWorldMatrix = mWorldMatrix;
    mWorldMatrix.SetRotationTranslation(transform.mRot, transform.mTrans);
    const Transform inverse = transform.Inverse();
    mInverseWorldMatrix.SetRotationTranslation(inverse.mRot, inverse.mTrans);
    mWorldTransform = transform;
    SetDirty(1, 0);
    --mTransformUpdateCountdown;
}

Matrix4 RenderObject_Mesh::ObjectMatrix() const {
    Node* node = mpAgent != nullptr ? mpAgent->GetNode() : nullptr;
    void* skeleton = MeshSkeletonServices::FindSkeleton(node);
    const MeshSkeletonServices& services = MeshSkeletonServices::Get();
    if (skeleton == nullptr || services.mpGetPose == nullptr || services.mpGetSkeletonData == nullptr ||
        services.mpFindEntryIndex == nullptr)
        return mWorldMatrix;
    static const Symbol kRootJoint("root");
    const int32_t root = services.mpFindEntryIndex(services.mpGetSkeletonData(skeleton), kRootJoint);
    int32_t count = 0;
    const Matrix4* pose = root >= 0 ? services.mpGetPose(skeleton, &count) : nullptr;
    return pose != nullptr && root < count ? pose[root] * mWorldMatrix : mWorldMatrix;
}

void RenderObject_Mesh::UpdateLightEnvGroups(const MeshDrawContext& context, const Vector3& centre) {
    if (mLightEnvGroups.empty() || context.mpLighting == nullptr)
        return;
    K3LightEnvGroupInstance::ObjectDescription object;
    object.mName = mName;
    object.mCentre = centre;
    object.mRadius = mBoundingSphere.mRadius;
    // A static object gives its tile only: it keeps no list of its own stationary lights, so
    // it chooses from the group's Stationary lights by reach as a moving object does.
    if ((mRenderCategory & mRenderCategoryMask & kCategoryStatic) != 0)
        object.mpTile = mpEnvironmentTile;
    for (const std::unique_ptr<K3LightEnvGroupInstance>& group : mLightEnvGroups)
        group->Update(*context.mpLighting, object, context.mpFrame);
    // An update at another level than the last remakes an entry's buffer: the materials take
    // the buffer of this frame, never one let go of, as the frame's lighting reads it.
    BindMaterialLightEnvGroups(context.mpLighting->GetTechniqueLevel());
}

void RenderObject_Mesh::RequestBones() {
    const MeshSkeletonServices& services = MeshSkeletonServices::Get();
    if (services.mpBeginBoneRequests == nullptr || services.mpRequestLODBones == nullptr ||
        services.mpEndBoneRequests == nullptr)
        return;
    void* skeleton = MeshSkeletonServices::FindSkeleton(mpAgent != nullptr ? mpAgent->GetNode() : nullptr);
    if (skeleton == nullptr)
        return;
    const Symbol requester = BoneRequester();
    services.mpBeginBoneRequests(skeleton, requester, mMeshInstanceList.GetSize());
    for (int32_t i = 0; i < mMeshInstanceList.GetSize(); ++i) {
        const MeshInstance& instance = mMeshInstanceList[i];
        if (instance.mhD3DMesh.GetObject() == nullptr)
            continue;  // no mesh data: no request
        const int32_t lod = instance.mBoneRequestLOD;
        const DCArray<Symbol>* bones = lod >= 0 && lod < instance.mLODs.GetSize() ? &instance.mLODs[lod].mBones : nullptr;
        services.mpRequestLODBones(skeleton, requester, i, bones != nullptr ? lod : -1, bones);
    }
    services.mpEndBoneRequests(skeleton);
}

void RenderObject_Mesh::CullViews(const RenderObjectViewList& views, uint64_t* pViewMask) {
    if (!mbDraw || views.mpNewest == nullptr || pViewMask == nullptr)
        return;
    if (mpAgent != nullptr && mpAgent->GetNode() != nullptr)
        UpdateTransform(mpAgent->GetNode()->GetWorldTransform());
    const Matrix4 object = ObjectMatrix();
    uint64_t mask = 0;
    int32_t bit = 0;
    bool unculledView = false;
    // The views in list order; past 64 views the mask has no bits left.
    RenderView* ordered[64];
    const int32_t used = CollectViews(views, ordered, 64);
    for (int32_t i = 0; i < used; ++i) {
        RenderView* view = ordered[i];
        if (!ViewCulls(*this, view)) {
            unculledView = true;
            continue;
        }
        if (bit >= 63)
            break;
        Vector4 planes[6];
        ObjectPlanes(object, *view->mParams.mpCamera, planes);
        if (SphereMeetsPlanes(planes, mBoundingSphere.mCenter, mBoundingSphere.mRadius, mMaxScale) &&
            BoxMeetsPlanes(planes, mBoundingBox, mMaxScale))
            mask |= uint64_t(1) << bit;
        ++bit;
    }
    // Bits count the culling views only; the top bit tells the frame that a view which does
    // not cull sees the object, so that its late updates still run.
    if (unculledView)
        mask |= uint64_t(1) << 63;
    *pViewMask = mask;
}

void RenderObject_Mesh::Render(const RenderObjectViewList& views, uint64_t viewMask, void* drawContext) {
    if (drawContext == nullptr)
        return;
    const MeshDrawContext context = ContextOfSubmit(*static_cast<const SceneRenderSubmit*>(drawContext));
    if (context.mpHeap == nullptr)
        return;
    RenderWith(context, views, viewMask);
    SkinBeforeTheViews(*static_cast<const SceneRenderSubmit*>(drawContext));
}

void RenderObject_Mesh::SkinBeforeTheViews(const SceneRenderSubmit& submit) {
    if (submit.mpGraph == nullptr || submit.mpSceneView == nullptr || submit.mpUses == nullptr ||
        !SupportsComputeSkinning(mTechniqueLevel))
        return;
    const bool any = std::any_of(mMeshInstanceList.begin(), mMeshInstanceList.end(), [](const MeshInstance& instance) {
        return instance.mbVisible && instance.mpSkinningOutput != nullptr && instance.mDrawnLOD >= 0;
    });
    if (!any)
        return;
    RenderView* view = submit.mpSceneView->CreateView(RenderViewParams());
    if (view == nullptr)
        return;
    RenderPassParams params;
    params.mKind = 1;  // compute
    params.mWidth = params.mHeight = 1;
    RenderPass* pass = view->AddPass(params, *submit.mpUses);
    if (pass == nullptr)
        return;
    if (SkinInstancesForFrame(submit.mpGraph->GetRenderFrame(), *pass) > 0) {
        view->SetName("%s Skinning", mpAgent != nullptr ? mpAgent->GetName().c_str() : "");
        submit.mpGraph->PrependView(view);
    }
}

bool RenderObject_Mesh::PrepareForLighting(RenderFrame* frame, uint32_t passKey) {
    if (!mbSeenByMainView)
        return false;
    Prepare(frame, false, nullptr);
    if ((mRenderDirty & 256u) != 0)
        RefreshMaterials(frame, false);
    if ((mRenderDirty & 32u) != 0 || passKey != mPassKey)
        SetUpPasses(mTechniqueLevel, passKey);
    constexpr uint32_t kShadowMapPassFlag = 1u << 6;
    return (mPassFlags & kShadowMapPassFlag) != 0 || mbCastShadows;
}

void RenderObject_Mesh::PropagateDirty() {
    const uint8_t bits = uint8_t(mRenderDirty & 0xFF);
    for (MeshInstance& instance : mMeshInstanceList)
        for (MeshLODInstance& lod : instance.mLODs)
            for (DCArray<TriangleSetInstance>& list : lod.mTriangleSets)
                for (TriangleSetInstance& set : list)
                    set.mDrawDirty |= bits;
}

void RenderObject_Mesh::RenderWith(const MeshDrawContext& context, const RenderObjectViewList& views,
                                   uint64_t viewMask) {
    mDrawnViewCount = 0;
    if (!mbDraw || views.mpNewest == nullptr || context.mpHeap == nullptr)
        return;
    Prepare(context.mpFrame, false, nullptr);
    if (mMeshInstanceList.GetSize() == 0)
        return;
    LinearHeap& heap = *context.mpHeap;
    const int32_t level = context.mTechniqueLevel;

    // Records for the views there are, not for the 64 the mask can tell: a record is large,
    // and clearing 64 of them was most of a mesh's draw.
    RenderView* ordered[64];
    const int32_t count = CollectViews(views, ordered, 64);
    MeshViewRecord* records = MeshDrawArray<MeshViewRecord>(heap, size_t(std::max(count, 1)));
    if (records == nullptr)
        return;

    // The views that accept the object, and the camera that drives the level of detail.
    const Vector3 centre = mWorldMatrix.TransformPoint(mBoundingSphere.mCenter);
    const Matrix4 objectMatrix = ObjectMatrix();
    int32_t accepted = 0;
    int32_t bit = 0;
    float chosenDepth = FLT_MAX;
    bool chosenMain = false;
    Camera* chosen = nullptr;
    int32_t mainRecord = -1;
    for (int32_t i = 0; i < count; ++i) {
        RenderView* view = ordered[i];
        Camera* camera = view->mParams.mpCamera;
        const bool culled = ViewCulls(*this, view);
        bool accept = true;
        if (culled) {
            accept = bit < 63 && ((viewMask >> bit) & 1u) != 0;
            ++bit;
        }
        const int32_t kind = view->mParams.mViewType;
        const float depth = camera != nullptr ? -camera->GetViewMatrix().TransformPoint(centre).z : 0.0f;
        if (camera != nullptr && meshdraw::TakeCameraView(kind, depth, &chosenDepth, &chosenMain))
            chosen = camera;
        if (!accept)
            continue;
        MeshViewRecord& record = records[accepted];  // fresh: each record is taken once
        record.mpView = view;
        record.mKind = kind;
        record.mDepth = depth;
        record.mPassFlags = view->mSlotMask[0];
        record.mViewFlags = view->mParams.mEnvLightGroupMask;
        record.mDrawFlags = 0;
        if (!mbLightEnvReflectionEnable)
            record.mDrawFlags &= ~4u;
        record.mbDepthClip = view->mParams.mStateFlag != 0;
        record.mbCulled = culled;
        if (culled)
            ObjectPlanes(objectMatrix, *camera, record.mPlanes);
        if (kind == 0)
            mainRecord = accepted;
        ++accepted;
    }

    // The level-of-detail projection and the bones each instance needs.
    MeshLODProjection projection;
    if (chosen != nullptr) {
        float horizontal = 0.0f, vertical = 0.0f;
        chosen->GetFieldOfView(&horizontal, &vertical);
        projection.mInvDepth = 1.0f / std::max(chosenDepth, 1e-6f);
        // Every mesh of a frame asks for the same camera's angle: its tangent is kept.
        thread_local float lastVertical = 0.0f, lastHalf = 0.0f;
        if (vertical != lastVertical || lastHalf == 0.0f) {
            lastVertical = vertical;
            lastHalf = std::tan(vertical * 0.5f);
        }
        const float half = lastHalf;
        projection.mInvTanHalfAngle = half > 0.0f ? 1.0f / half : 0.0f;
        projection.mViewHeight = float(context.mGameViewHeight);
    }
    for (MeshInstance& instance : mMeshInstanceList) {
        instance.mBoneRequestLOD = -1;
        instance.mpSizedMesh = nullptr;
        D3DMesh* mesh = instance.mhD3DMesh.GetObject();
        if (mesh == nullptr)
            continue;
        const K3MeshData& data = mesh->mMeshData;
        const int32_t lods = data.mLODs.GetSize();
        float sizes[16];
        const int32_t kept = std::min(lods, 16);
        for (int32_t l = 0; l < kept; ++l)
            sizes[l] = data.mLODs[l].mPixelSize;
        if (projection.mInvDepth > 0.0f) {
            const float size = meshdraw::ProjectedSize(data.mBoundingSphere.mRadius, projection);
            instance.mpSizedMesh = mesh;
            instance.mSizedRadius = data.mBoundingSphere.mRadius;
            instance.mProjectedSize = size;
            instance.mBoneRequestLOD =
                size >= 1.0f ? meshdraw::ChooseLOD(sizes, kept, size * mLODScale * GetGlobalLODScale(), mLODBias) : -1;
        } else {
            instance.mBoneRequestLOD = std::clamp(mLODBias, 0, std::max(kept - 1, 0));
        }
    }

    RequestBones();

    if (accepted == 0) {
        mbSeenByMainView = false;
        return;
    }
    mDrawnViewCount = accepted;
    bool onlyAuxiliary = true;
    for (int32_t i = 0; i < accepted; ++i)
        onlyAuxiliary = onlyAuxiliary && records[i].mKind >= 1 && records[i].mKind <= 4;
    mbSeenByMainView = !onlyAuxiliary;

    const bool levelChanged = level != mTechniqueLevel;
    if (levelChanged) {
        if (PropertySet* props = mpAgent != nullptr ? mpAgent->GetAgentProperties() : nullptr)
            props->CallKeyCallbacks(Symbol("Render Scene Lightmap Data"), nullptr);
        SetDirty(kAllDirtyBits, 0);
        mTechniqueLevel = level;
        for (MeshInstance& instance : mMeshInstanceList)
            CreateVertexStates(instance);  // skinned by the pass at level 0 only
        // Another level reads another light buffer: each entry fills its new one.
        for (const std::unique_ptr<K3LightEnvGroupInstance>& group : mLightEnvGroups)
            group->Invalidate();
    }
    if (context.mpFrame != nullptr) {
        for (TextureInstance& texture : mTextureInstances)
            if (K3Texture* object = texture.mhTexture.GetObject())
                context.mpFrame->RequestTexture(object, 2, 0.0f);
        // A texture swapped in by a script streams like the mesh's own: nothing else asks for
        // its surfaces, and without them it would draw black.
        for (auto& [name, texture] : mTextureOverridesByName)
            if (K3Texture* object = texture.GetHandleObjectInfo() != nullptr ? texture.GetObject() : nullptr)
                context.mpFrame->RequestTexture(object, 2, 0.0f);
        for (auto& [type, texture] : mTextureOverridesByType)
            if (K3Texture* object = texture.GetHandleObjectInfo() != nullptr ? texture.GetObject() : nullptr)
                context.mpFrame->RequestTexture(object, 2, 0.0f);
    }

    // The object block: the scaled world matrix and the object's constants.
    MeshObjectDraw object;
    // Only the block read is cleared: the group writes the blocks of its mask, and clearing all
    // 29 pointers for every mesh showed in its draw.
    void* blocks[kK3EffectBufferParameterCount];
    blocks[kObjectBlockId] = nullptr;
    const uint32_t objectMask[4] = {1u << kObjectBlockId, 0, 0, 0};
    if (object.mParameters.AddGroup(heap, context.mpFrame, MeshFrameLists(context), blocks, objectMask) == nullptr ||
        blocks[kObjectBlockId] == nullptr)
        return;
    // A scene tinted by its FX colour leaves the object out of the tint unless its "FX Color
    // Active" is set: its own scene block, the scene's with the colour-plane row cleared.
    if (context.mbSceneFXColor && !mbFXColorActive && context.mpSceneValues != nullptr) {
        void* sceneBlocks[kK3EffectBufferParameterCount] = {};
        const uint32_t sceneMask[4] = {1u << kMeshSceneBlockId, 0, 0, 0};
        if (object.mParameters.AddGroup(heap, context.mpFrame, MeshFrameLists(context), sceneBlocks, sceneMask) !=
                nullptr &&
            sceneBlocks[kMeshSceneBlockId] != nullptr) {
            RenderSceneValues values = *context.mpSceneValues;
            std::fill(std::begin(values.mColorFilter), std::end(values.mColorFilter), 0.0f);
            WriteSceneBuffer(sceneBlocks[kMeshSceneBlockId], values);
        }
    }
    AddCinematicRigBlock(context, object.mParameters);
    // The rig lights the draws through their flags: its own lights when they count, and the
    // scene's environment lights left out when the rig scales them away.
    if (const auto* rig = static_cast<const CinematicLightRig*>(mpCinLightRig)) {
        uint32_t rigFlags = 0;
        rig->ApplyIntensityFlags(rigFlags, object.mDrawFlagMask);
        for (int32_t i = 0; i < accepted; ++i)
            records[i].mDrawFlags |= rigFlags;
    }
    Matrix4 scale;
    scale.SetScale(mScale.x, mScale.y, mScale.z);
    mObjectBlockWorld = scale * mWorldMatrix;
    ObjectRecord constants;
    constants.mPreviousWorldA = mPrevWorldMatrix;
    Color diffuse = mDiffuseColor;
    diffuse.GammaToLinear();
    constants.mDiffuseColor[0] = diffuse.r;
    constants.mDiffuseColor[1] = diffuse.g;
    constants.mDiffuseColor[2] = diffuse.b;
    constants.mAlpha = mbConstantAlpha ? mAlphaMultiply * mAlphaStreamValue : 1.0f;
    constants.mMaterialTime = mMaterialTime;
    constants.mBrushScale = mBrushScale;
    constants.mBrushNearDetail = mBrushNearDetailBias;
    constants.mBrushFarDetail = mBrushFarDetailBias;
    constants.mbBrushFlag = mbBrushForceEnable;
    constants.mbBrushByVertexOff = !mbBrushScaleByVertex;
    constants.mbReceiveShadowsDoubleSided = mbRecieveShadowsDoublesided;
    constants.mReceiveShadowsIntensity = mRecShadowsIntensity;
    const bool maskTest = mRenderMaskTest.mVal != 1;
    const bool maskWrite = mRenderMaskWrite.mVal != 1;
    if (maskTest && !maskWrite) {
        constants.mStencilMask = 64;
        constants.mStencilRef = mRenderMaskTest.mVal == 2 ? 64 : 0;
    }
    BufferObject_Fill(blocks[kObjectBlockId], mObjectBlockWorld, constants);
    // A camera-facing object turns to each view's camera: every view with a camera draws it
    // with an object block of its own.
    for (int32_t i = 0; i < accepted && mbCameraFacing; ++i) {
        Camera* camera = records[i].mpView->mParams.mpCamera;
        void* facingBlocks[kK3EffectBufferParameterCount] = {};
        if (camera == nullptr || records[i].mFacingParameters.AddGroup(heap, context.mpFrame, MeshFrameLists(context),
                                                                         facingBlocks, objectMask) == nullptr ||
            facingBlocks[kObjectBlockId] == nullptr)
            continue;
        records[i].mbCameraFacing = true;
        const Matrix4 facing = meshdraw::CameraFacingWorld(camera->GetWorldMatrix(), mCamFacingType.mCameraFacingType,
                                                           mWorldTransform, mScale);
        BufferObject_Fill(facingBlocks[kObjectBlockId], facing, constants);
    }

    if ((mRenderDirty & 256u) != 0 || levelChanged)
        RefreshMaterials(context.mpFrame, levelChanged);
    // The light environment: the probes' light at the object's light-environment node.
    const bool lightEnvironment = mpScene != nullptr && mpScene->mRenderSettings.mbLightEnvEnabled && mbLightEnvEnable;
    if (lightEnvironment)
        UpdateLightEnvProbe(mpScene->mRenderSettings.mhLightEnvProbeData.GetObject(), &SampleLightProbes);
    UpdateLightEnvGroups(context, centre);
    if (lightEnvironment && mpLightEnvSample != nullptr) {
        void* lightBlocks[kK3EffectBufferParameterCount] = {};
        const uint32_t lightsMask[4] = {1u << kLightsBlockId, 0, 0, 0};
        if (object.mParameters.AddGroup(heap, context.mpFrame, MeshFrameLists(context), lightBlocks, lightsMask) != nullptr)
            FillLightProbeBlock(static_cast<float*>(lightBlocks[kLightsBlockId]));
    }

    // Motion blur, held off for a while after a camera cut.
    Camera* mainCamera = mainRecord >= 0 ? records[mainRecord].mpView->mParams.mpCamera : nullptr;
    mbMotionBlurThisFrame = false;
    if (mainCamera != nullptr) {
        const bool viewAllows = (records[mainRecord].mPassFlags & kMotionBlurPass) != 0;
        // The scene saw a camera cut this frame: blur is held off as after a camera change.
        if (mpScene != nullptr && mpScene->IsCameraCutFrame())
            mMotionBlurHoldFrames = kMotionBlurHoldFrames;
        // The camera's motion (an inverse of its last view) is measured only where blur can be
        // had at all: without it the answer is no, and nothing is held.
        if (viewAllows && mbMotionBlurEnabled && mainCamera->GetFXMotionBlurActive())
            mbMotionBlurThisFrame = meshdraw::AllowMotionBlur(true, true, BlurCameraOf(*mainCamera), mpLastCamera,
                                                              &mMotionBlurHoldFrames, kMotionBlurHoldFrames);
    }

    K3MaterialMeshValues meshValues;
    meshValues.mToonOutlineColor = mToonOutlineColor;
    meshValues.mbOverrideToonOutlineColor = mbOverrideToonOutlineColor;
    meshValues.mLineFalloff = Vector3(mNPRLineFalloff, mNPRLineBias, mNPRLineFalloffBiasOverride);
    meshValues.mLineAlphaFalloff = Vector3(mNPRLineAlphaFalloff, mNPRLineAlphaBias, mNPRLineAlphaFalloffBiasOverride);
    for (const std::unique_ptr<K3MaterialInstance>& material : mMaterials)
        material->Update(context.mpFrame, mpMaterialParameters.Get(), meshValues, mMaterialTime);

    if (levelChanged || mRenderDirty != 0)
        PropagateDirty();
    if ((mRenderDirty & 32u) != 0 || context.mPassKey != mPassKey || mPassTechnique != level)
        SetUpPasses(level, context.mPassKey);

    object.mbEnvLighting = mbLightEnvEnable;
    object.mbMotionBlur = mbMotionBlurThisFrame;
    object.mbBrushActive = context.mbBrushActive;
    object.mbLinearDepth = context.mbLinearDepth;
    for (MeshInstance& instance : mMeshInstanceList)
        RenderMeshInstance(context, instance, object, records, accepted, projection);

    mRenderDirty = 0;
    mPrevWorldMatrix = mWorldMatrix;
    if (mainCamera != nullptr)
        mpLastCamera = mainCamera;
}

// The scene's rig of this name is looked up again each frame (a short list), so a rig that
// went away is never drawn from. Only an object outside any scene keeps the rig it was given.
void RenderObject_Mesh::AddCinematicRigBlock(const MeshDrawContext& context, K3EffectParameters& parameters) {
    if (mpScene != nullptr) {
        SceneLightingData* lighting = mpScene->PeekLightingData();
        mpCinLightRig = lighting == nullptr || mCinLightRigName == Symbol() ? nullptr
                                                                            : lighting->FindCinematicLightRig(mCinLightRigName);
    }
    auto* rig = static_cast<CinematicLightRig*>(mpCinLightRig);
    if (rig == nullptr || context.mpHeap == nullptr)
        return;
    // The rig's shadow comes with its shadow pass of this frame: without one the block says
    // there is no shadow and no map is bound.
    const FrameLightingData::RigRecord* shadow = nullptr;
    if (context.mpLighting != nullptr)
        for (int32_t i = 0; i < context.mpLighting->mRigCount && context.mpLighting->mpRigs != nullptr; ++i)
            if (context.mpLighting->mpRigs[i].mpRig == rig && context.mpLighting->mpRigs[i].mbShadow)
                shadow = &context.mpLighting->mpRigs[i];
    const bool shadowMap = shadow != nullptr && shadow->mShadowTarget != -1;
    void* blocks[kK3EffectBufferParameterCount] = {};
    uint32_t rigMask[4] = {1u << kMeshRigBlockId, 0, 0, 0};
    if (shadowMap)
        rigMask[kMeshRigShadowMapId >> 5] |= 1u << (kMeshRigShadowMapId & 31);
    K3EffectParameterGroup* group =
        parameters.AddGroup(*context.mpHeap, context.mpFrame, MeshFrameLists(context), blocks, rigMask);
    if (group == nullptr || blocks[kMeshRigBlockId] == nullptr)
        return;
    CinematicRigLighting lighting;
    rig->GatherLighting(lighting);
    if (shadow != nullptr) {
        lighting.mbShadow = true;
        std::copy(std::begin(shadow->mWorldToShadow), std::end(shadow->mWorldToShadow), lighting.mWorldToShadow);
    }
    FillBufferLightCin(static_cast<float*>(blocks[kMeshRigBlockId]), lighting);
    if (shadowMap)
        group->SetRenderTarget(kMeshRigShadowMapId, uint32_t(shadow->mShadowTarget));
}

void RenderObject_Mesh::BuildCameraFacingPalettes(const MeshDrawContext& context, const K3MeshData& data,
                                                  MeshViewRecord* views, int32_t viewCount) const {
    const int32_t palettes = data.mLocalTransformPalettes.GetSize();
    if (palettes == 0 || context.mpFrame == nullptr || context.mpHeap == nullptr)
        return;
    LinearHeap& heap = *context.mpHeap;
    for (int32_t v = 0; v < viewCount; ++v) {
        Camera* camera = views[v].mpView != nullptr ? views[v].mpView->mParams.mpCamera : nullptr;
        if (camera == nullptr)
            continue;
        auto* groups = static_cast<K3EffectParameterGroup*>(
            heap.Alloc(int32_t(sizeof(K3EffectParameterGroup)) * palettes, alignof(K3EffectParameterGroup)));
        if (groups == nullptr)
            return;
        for (int32_t p = 0; p < palettes; ++p) {
            K3EffectParameterGroup* group = new (&groups[p]) K3EffectParameterGroup();
            const DCArray<K3MeshLocalTransformEntry>& palette = data.mLocalTransformPalettes[p];
            if (palette.GetSize() == 0 || !group->BuildSingle(heap, kMeshPaletteBlockId))
                continue;  // an empty group: the palette's draws bind no transforms
            auto* rows = static_cast<float*>(
                group->AllocateData(context.mpFrame, kMeshPaletteBlockId, uint32_t(BoneScalarCount(palette.GetSize()))));
            if (rows == nullptr)
                continue;
            for (int32_t t = 0; t < palette.GetSize(); ++t) {
                const Matrix4 m =
                    meshdraw::FacingPaletteTransform(camera->GetWorldMatrix(), palette[t], mWorldTransform, mScale);
                PackMatrix(rows, t, m);
            }
        }
        views[v].mpFacingPalettes = groups;
        views[v].mFacingPaletteCount = palettes;
    }
}
