// The mesh render object's life with its agent: construction, attachment (SetAgent), the
// property keys it follows, node notifications, scale and alpha rules, and destruction.
//
// Keys, in the order they are bound (a handler that acts "when it changes" does nothing for the
// value it holds; "dirty N" sets those dirty bits and counts a change):
//   "Runtime: Visible"                   visible category bit
//   "D3D Mesh", "D3D Mesh List"          when changed: the meshes; instances rebuilt
//   "Camera Facing", "... Type"          stored
//   "Render Global Scale"                when changed: scale update, dirty 16
//   "Render Axis Scale"                  when 1e-8 or more away (squared): scale update, dirty 16
//   "Render Layer"                       the render layer
//   "Render Depth Test", "... Write"     when changed: dirty 16
//   "Render Depth Write Alpha", "Render 3D Alpha"   stored
//   "Render Texture Overrides"           each pair sets or adds a texture-name override, dirty 256
//   "Render Constant Alpha", "... Multiply"         the alpha rules below (the materials told)
//   "Render Color Write"                 when changed: dirty 16
//   "Render Force As Alpha"              stored
//   "Render Depth Test Function"         when changed: dirty 16
//   "Render Cull", "Motion Blur Enabled", toon outline keys   stored
//   the three NPR line keys              two handlers each: the line and the alpha-line value
//   "Render FX Color Enabled"            when changed: dirty 32
//   "Render Emission Color"              when r, g or b changed: dirty 8
//   "Render Color Correction"            when changed: the emission's a, dirty 8
//   "Force Write Linear Depth", "Render After Post-Effects"   when changed: dirty 16
//   "Render Static"                      the node listener's static bit and the static category bit
//   "Render Mask Write", "... Test"      when changed: dirty 16
//   "Render Disable Light Bake"          when changed: dirty 8
//   the five brush keys                  when changed: dirty 1
//   "Render LightEnv Enable"             when changed: dirty 136
//   "Render LightEnv Reflection Enable"  when changed: dirty 32
//   "Render LightEnv Node"               when changed: the node is resolved again
//   "Render LightEnv Intensity"          when changed: dirty 8
//   "Render LightEnv Reflection Intensity"   when changed: dirty 1
//   "Render Auto Focus Enable"           the scene's set of auto-focus objects
//   "Render LOD Scale", "Render LOD Bias"    stored
//   "Render Material Time"               when changed: dirty 1 without counting, pre-shaders rerun
//   "Render Diffuse Color"               when a channel changed: dirty 1
//   "Render EnvLight Group"              when changed: instances rebuilt, shadow mask
//   "Render EnvLight Shadow Cast Groups" when changed: shadow mask
//   "Render EnvLight Shadow Cast Enable" stored
//   "Render Scene Lightmap Data"         kept; once prepared, the instances' lightmaps, dirty 34
//   "Render CinLight Rig"                when changed: the cached rig is dropped
#include <cmath>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/features/RenderFeatures.h"
#include "render/lighting/modules/EnvironmentTile.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/SkeletonAnimationJob.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Scene.h"

RenderObject_Mesh::RenderObject_Mesh(Scene* scene) : RenderObjectInterface(scene, kCategoryMesh, 0) {
    mZFunc.mZTestType = 4;
    if (mpScene != nullptr) {
        mpScene->SetMeshRegistered(this, true);
        mpScene->AddRenderEntry(&mRenderEntry);
    }
}

RenderObject_Mesh::~RenderObject_Mesh() {
    if (mpScene != nullptr) {
        mpScene->SetMeshRegistered(this, false);
        mpScene->RemoveRenderEntry(&mRenderEntry);
    }
    ReleaseTextureAnimation();  // the mixers go before their elements
    mpLightEnvNode = nullptr;
    ClearLightEnvGroups();
    TearDownMaterials();
    TearDownTextureInstances();
    mLightGroupInstances.Truncate(0);
    for (MeshInstance& instance : mMeshInstanceList)
        ReleaseMeshInstance(instance);
    mMeshInstanceList.Truncate(0);
    if (mpAgent != nullptr)
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
}

EnvironmentTile* RenderObject_Mesh::FindEnvironmentTile() const {
    Node* node = mpAgent != nullptr ? mpAgent->GetNode() : nullptr;
    return node != nullptr ? EnvironmentTile::FindForNode(node->GetParent()) : nullptr;
}

void RenderObject_Mesh::SetAgent(Ptr<Agent> agent) {
    mpAgent = agent;
    mRenderEntry.mpAgent = mpAgent.Get();
    mName = mpAgent != nullptr ? mpAgent->GetNameSymbol() : Symbol();
    SetEnvironmentTile(FindEnvironmentTile());
    mTechniqueLevel = RenderFeatures::GetTechniqueLevel();
    Node* node = mpAgent != nullptr ? mpAgent->GetNode() : nullptr;
    if (node != nullptr) {
        mWorldTransform = node->GetWorldTransform();
        mWorldMatrix.SetRotationTranslation(mWorldTransform.mRot, mWorldTransform.mTrans);
        const Transform inverse = mWorldTransform.Inverse();
        mInverseWorldMatrix.SetRotationTranslation(inverse.mRot, inverse.mTrans);
        node->AddListener(this);
    }
    if (mpAgent != nullptr)
        if (PropertySet* props = mpAgent->GetAgentProperties()) {
            BindKeys(*props);
            props->FireAllKeyCallbacks(this);
        }
    // Skinned objects keep to their own section of the scene's list.
    if (mpScene != nullptr && node != nullptr && MeshSkeletonServices::FindSkeleton(node) != nullptr) {
        mpScene->RemoveRenderObject(this);
        mpScene->AddRenderObject(this, 1);
    }
}

void RenderObject_Mesh::BindKeys(PropertySet& props) {
    auto bind = [&props](const char* key, FunctionBase* callback) {
        if (callback != nullptr)  // an exhausted pool
            props.AddKeyCallback(Symbol(key), callback);
    };
    using M = RenderObject_Mesh;
    bind("Runtime: Visible", MakeTypedMethodCallback(this, &M::OnVisibleChanged));
    bind("D3D Mesh", MakeTypedMethodCallback(this, &M::SetMesh));
    bind("D3D Mesh List", MakeTypedMethodCallback(this, &M::SetMeshList));
    bind("Camera Facing", MakeTypedMethodCallback(this, &M::Store<bool, &M::mbCameraFacing>));
    bind("Camera Facing Type", MakeTypedMethodCallback(this, &M::StoreValue<CameraFacingTypes, &M::mCamFacingType>));
    bind("Render Global Scale", MakeTypedMethodCallback(this, &M::SetGlobalScale));
    bind("Render Axis Scale", MakeTypedMethodCallback(this, &M::SetAxisScale));
    bind("Render Layer", MakeTypedMethodCallback(this, &M::SetRenderLayerKey));
    bind("Render Depth Test", MakeTypedMethodCallback(this, &M::StoreChangedBool<&M::mbZTest, 16>));
    bind("Render Depth Write", MakeTypedMethodCallback(this, &M::StoreChangedBool<&M::mbZWrite, 16>));
    bind("Render Depth Write Alpha", MakeTypedMethodCallback(this, &M::Store<bool, &M::mbZWriteAlpha>));
    bind("Render 3D Alpha", MakeTypedMethodCallback(this, &M::Store<bool, &M::mbZ3DAlpha>));
    bind("Render Texture Overrides", MakeTypedMethodCallback(this, &M::SetTextureOverridesKey));
    bind("Render Constant Alpha", MakeTypedMethodCallback(this, &M::SetConstantAlpha));
    bind("Render Constant Alpha Multiply", MakeTypedMethodCallback(this, &M::SetConstantAlphaMultiply));
    bind("Render Color Write", MakeTypedMethodCallback(this, &M::StoreChangedBool<&M::mbColorWrite, 16>));
    bind("Render Force As Alpha", MakeTypedMethodCallback(this, &M::Store<bool, &M::mbForceAsAlpha>));
    bind("Render Depth Test Function", MakeTypedMethodCallback(this, &M::SetDepthTestFunction));
    bind("Render Cull", MakeTypedMethodCallback(this, &M::Store<bool, &M::mbCulling>));
    bind("Motion Blur Enabled", MakeTypedMethodCallback(this, &M::SetMotionBlurEnabled));
    bind("Render Toon Outline", MakeTypedMethodCallback(this, &M::SetRenderToonOutline));
    bind("Toon Outline Color", MakeTypedMethodCallback(this, &M::SetToonOutlineColor));
    bind("Override Toon Outline Color", MakeTypedMethodCallback(this, &M::SetOverrideToonOutlineColor));
    bind("Render NPR Line Falloff", MakeTypedMethodCallback(this, &M::SetNPRLineFalloff));
    bind("Render NPR Line Falloff", MakeTypedMethodCallback(this, &M::SetNPRLineAlphaFalloff));
    bind("Render NPR Line Bias", MakeTypedMethodCallback(this, &M::SetNPRLineBias));
    bind("Render NPR Line Bias", MakeTypedMethodCallback(this, &M::SetNPRLineAlphaBias));
    bind("Render NPR Line Falloff Override", MakeTypedMethodCallback(this, &M::SetNPRLineFalloffBiasOverride));
    bind("Render NPR Line Falloff Override", MakeTypedMethodCallback(this, &M::SetNPRLineAlphaFalloffBiasOverride));
    bind("Render FX Color Enabled", MakeTypedMethodCallback(this, &M::StoreChangedBool<&M::mbFXColorActive, 32>));
    bind("Render Emission Color", MakeTypedMethodCallback(this, &M::SetEmissionColor));
    bind("Render Color Correction", MakeTypedMethodCallback(this, &M::SetColorCorrection));
    bind("Force Write Linear Depth",
         MakeTypedMethodCallback(this, &M::StoreChangedBool<&M::mbForceWriteLinearDepth, 16>));
    bind("Render After Post-Effects",
         MakeTypedMethodCallback(this, &M::StoreChangedBool<&M::mbRenderAfterPostEffects, 16>));
    bind("Render Static", MakeTypedMethodCallback(this, &M::SetRenderStatic));
    bind("Render Mask Write", MakeTypedMethodCallback(this, &M::SetRenderMaskWrite));
    bind("Render Mask Test", MakeTypedMethodCallback(this, &M::SetRenderMaskTest));
    bind("Render Disable Light Bake", MakeTypedMethodCallback(this, &M::StoreChangedBool<&M::mbDisableLightBake, 8>));
    bind("Render Brush Scale", MakeTypedMethodCallback(this, &M::StoreChangedFloat<&M::mBrushScale, 1>));
    bind("Render Brush Near Detail Bias",
         MakeTypedMethodCallback(this, &M::StoreChangedFloat<&M::mBrushNearDetailBias, 1>));
    bind("Render Brush Far Detail Bias",
         MakeTypedMethodCallback(this, &M::StoreChangedFloat<&M::mBrushFarDetailBias, 1>));
    bind("Render Brush Scale By Vertex",
         MakeTypedMethodCallback(this, &M::StoreChangedBool<&M::mbBrushScaleByVertex, 1>));
    bind("Render Brush Force Enable", MakeTypedMethodCallback(this, &M::StoreChangedBool<&M::mbBrushForceEnable, 1>));
    bind("Render LightEnv Enable", MakeTypedMethodCallback(this, &M::StoreChangedBool<&M::mbLightEnvEnable, 136>));
    bind("Render LightEnv Reflection Enable",
         MakeTypedMethodCallback(this, &M::StoreChangedBool<&M::mbLightEnvReflectionEnable, 32>));
    bind("Render LightEnv Node", MakeTypedMethodCallback(this, &M::SetLightEnvNode));
    bind("Render LightEnv Intensity", MakeTypedMethodCallback(this, &M::StoreChangedFloat<&M::mLightEnvIntensity, 8>));
    bind("Render LightEnv Reflection Intensity",
         MakeTypedMethodCallback(this, &M::StoreChangedFloat<&M::mLightEnvReflectionIntensity, 1>));
    bind("Render Auto Focus Enable", MakeTypedMethodCallback(this, &M::SetAutoFocus));
    bind("Render LOD Scale", MakeTypedMethodCallback(this, &M::Store<float, &M::mLODScale>));
    bind("Render LOD Bias", MakeTypedMethodCallback(this, &M::Store<int32_t, &M::mLODBias>));
    bind("Render Material Time", MakeTypedMethodCallback(this, &M::SetMaterialTime));
    bind("Render Diffuse Color", MakeTypedMethodCallback(this, &M::SetDiffuseColor));
    bind("Render EnvLight Group", MakeTypedMethodCallback(this, &M::SetEnvLightGroup));
    bind("Render EnvLight Shadow Cast Groups", MakeTypedMethodCallback(this, &M::SetEnvLightShadowCastGroups));
    bind("Render EnvLight Shadow Cast Enable",
         MakeTypedMethodCallback(this, &M::Store<bool, &M::mbEnvLightShadowCastEnable>));
    bind("Render Scene Lightmap Data", MakeTypedMethodCallback(this, &M::OnSceneLightmapData));
    bind("Render CinLight Rig", MakeTypedMethodCallback(this, &M::SetCinLightRig));
}

// ---- Node notifications ----------------------------------------------------------------------

void RenderObject_Mesh::NodeInvalidated(Node* source) {
    mTransformUpdateCountdown = kTransformUpdatesAfterMove;
    ++mRenderParamChangeCount;
    if (source == nullptr)
        ++mRenderChangeCount;
}

void RenderObject_Mesh::NodeAttachmentChanged() {
    SetEnvironmentTile(FindEnvironmentTile());
}

void RenderObject_Mesh::InvalidateLighting() {
    UpdateEnvLightShadowMask();
    mbPreparedToDraw = false;
}

// ---- Derived values --------------------------------------------------------------------------

bool RenderObject_Mesh::FloatChanged(float stored, float value) {
    return !std::isunordered(stored, value) && stored != value;
}

void RenderObject_Mesh::UpdateScale() {
    mScale = {mObjectScale * mAxisScale.x, mObjectScale * mAxisScale.y, mObjectScale * mAxisScale.z};
    // y, z, then x: a comparison that fails on a NaN keeps the later value.
    float largest = std::fabs(mScale.y);
    for (const float component : {std::fabs(mScale.z), std::fabs(mScale.x)})
        if (!(largest > component))
            largest = component;
    mMaxScale = largest;
    mbScaledUp = mMaxScale > 1.0f;
    SetDirty(1, 2);
}

void RenderObject_Mesh::UpdateEnvLightShadowMask() {
    uint32_t mask = mEnvLightShadowCastGroups.mFlags;
    // Shadow-casting materials add their groups (a material's -1 follows the object's group),
    // so that a change of the object's group keeps them.
    for (const auto& material : mMaterials)
        if ((material->mFlags & K3MaterialInstance::eCastsShadows) != 0) {
            const int32_t group = ResolveLightEnvGroup(material->mLightEnvGroup);
            if (group >= 0)
                mask |= 1u << group;
        }
    mEnvLightShadowMask = mask;
}

bool RenderObject_Mesh::IsConstantAlphaActive() const {
    const float product = mAlphaMultiply * mAlphaStreamValue;
    return mbConstantAlpha && product >= 0.0f && product < 1.0f;
}

bool RenderObject_Mesh::WritesAlphaDepth() const {
    if (mbConstantAlpha && mbZ3DAlpha && mbZWrite) {
        const float product = mAlphaMultiply * mAlphaStreamValue;
        if (product == 0.0f || product == 1.0f || std::isnan(product))
            return true;
    }
    return mbForceAsAlpha ? mbZWrite : mbZWriteAlpha;
}

void RenderObject_Mesh::UpdateAlpha() {
    // Built materials hear of it at once (a fade picks their blended mode at the next update);
    // materials built later read it at their set-up.
    const bool active = IsConstantAlphaActive();
    for (const auto& material : mMaterials)
        material->SetAlphaBlend(active);
    SetDirty(17, 2);
}

// ---- Key handlers ----------------------------------------------------------------------------

void RenderObject_Mesh::SetMesh(const Handle<D3DMesh>& mesh) {
    if (mhMesh == mesh)
        return;
    mhMesh = mesh;
    mbPreparedToDraw = false;
}

void RenderObject_Mesh::SetMeshList(const DCArray<Handle<D3DMesh>>& meshes) {
    bool same = meshes.GetSize() == mhMeshList.GetSize();
    for (int32_t i = 0; same && i < meshes.GetSize(); ++i)
        same = meshes[i] == mhMeshList[i];
    if (same)
        return;
    mhMeshList = meshes;
    mbPreparedToDraw = false;
}

void RenderObject_Mesh::SetGlobalScale(float scale) {
    if (!FloatChanged(mObjectScale, scale))
        return;
    mObjectScale = scale;
    UpdateScale();
    SetDirty(16, 2);
}

void RenderObject_Mesh::SetAxisScale(const Vector3& scale) {
    const float dx = scale.x - mAxisScale.x, dy = scale.y - mAxisScale.y, dz = scale.z - mAxisScale.z;
    // A NaN distance fails the test too.
    if (!(dx * dx + dy * dy + dz * dz >= kAxisScaleEpsilonSquared))
        return;
    mAxisScale = scale;
    UpdateScale();
    SetDirty(16, 2);
}

void RenderObject_Mesh::SetConstantAlpha(float value) {
    const float stream = value >= 0.0f ? value : -1.0f;  // a NaN fails the test: none
    if (!FloatChanged(mAlphaStreamValue, stream))
        return;
    mAlphaStreamValue = stream;
    mbConstantAlpha = stream >= 0.0f;
    UpdateAlpha();
}

void RenderObject_Mesh::SetConstantAlphaMultiply(float value) {
    if (!FloatChanged(mAlphaMultiply, value))
        return;
    mAlphaMultiply = value;
    UpdateAlpha();
}

void RenderObject_Mesh::SetEmissionColor(const Color& color) {
    if (!FloatChanged(mConstantEmission.r, color.r) && !FloatChanged(mConstantEmission.g, color.g) &&
        !FloatChanged(mConstantEmission.b, color.b))
        return;
    mConstantEmission.r = color.r;
    mConstantEmission.g = color.g;
    mConstantEmission.b = color.b;
    SetDirty(8, 2);
}

void RenderObject_Mesh::SetColorCorrection(float value) {
    if (!FloatChanged(mConstantEmission.a, value))
        return;
    mConstantEmission.a = value;
    SetDirty(8, 2);
}

void RenderObject_Mesh::SetRenderStatic(bool on) {
    NodeListener::SetStatic(on);
    SetCategoryFlag(kCategoryStatic, on);
}

void RenderObject_Mesh::SetAutoFocus(bool on) {
    if (mpScene != nullptr)
        mpScene->SetAutoFocusObject(this, on);
}

void RenderObject_Mesh::SetMaterialTime(float time) {
    if (!FloatChanged(mMaterialTime, time))
        return;
    mMaterialTime = time;
    // Their pre-shaders read the time: every material runs them again at its next update.
    for (const auto& material : mMaterials)
        material->mFlags |= K3MaterialInstance::ePreShaderInputsChanged;
    SetDirty(1, 0);
}

void RenderObject_Mesh::SetDiffuseColor(const Color& color) {
    if (!FloatChanged(mDiffuseColor.r, color.r) && !FloatChanged(mDiffuseColor.g, color.g) &&
        !FloatChanged(mDiffuseColor.b, color.b) && !FloatChanged(mDiffuseColor.a, color.a))
        return;
    mDiffuseColor = color;
    SetDirty(1, 2);
}

void RenderObject_Mesh::SetEnvLightGroup(const EnumK3LightEnvGroup& group) {
    if (mEnvLightGroup.mVal == group.mVal)
        return;
    mEnvLightGroup.mVal = group.mVal;
    mbPreparedToDraw = false;
    UpdateEnvLightShadowMask();
}

void RenderObject_Mesh::SetEnvLightShadowCastGroups(const FlagsK3LightEnvGroupSet& groups) {
    if (mEnvLightShadowCastGroups.mFlags == groups.mFlags)
        return;
    mEnvLightShadowCastGroups = groups;
    UpdateEnvLightShadowMask();
}

void RenderObject_Mesh::SetLightEnvNode(const Symbol& name) {
    if (mLightEnvNodeName.GetCRC() == name.GetCRC())
        return;
    mLightEnvNodeName = name;
    mpLightEnvNode = nullptr;  // resolved again at the next sample
}

void RenderObject_Mesh::SetCinLightRig(const Symbol& name) {
    if (mCinLightRigName.GetCRC() == name.GetCRC())
        return;
    mCinLightRigName = name;
    mpCinLightRig = nullptr;
}

void RenderObject_Mesh::SetDepthTestFunction(const ZTestFunction& function) {
    if (mZFunc.mZTestType == function.mZTestType)
        return;
    mZFunc = function;
    SetDirty(16, 2);
}

void RenderObject_Mesh::SetRenderMaskWrite(const EnumRenderMaskWrite& mask) {
    if (mRenderMaskWrite.mVal == mask.mVal)
        return;
    mRenderMaskWrite.mVal = mask.mVal;
    SetDirty(16, 2);
}

void RenderObject_Mesh::SetRenderMaskTest(const EnumRenderMaskTest& mask) {
    if (mRenderMaskTest.mVal == mask.mVal)
        return;
    mRenderMaskTest.mVal = mask.mVal;
    SetDirty(16, 2);
}
