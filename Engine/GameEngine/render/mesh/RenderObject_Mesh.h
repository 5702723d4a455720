#pragma once
// The render object of an agent's meshes: the meshes it shows (one "D3D Mesh" and a list),
// the per-mesh instances built from them when first needed, the distinct textures of those
// meshes, the light groups that reach it and its drawing switches.
//
// Described for scripts, state checksums and handle collection (members in description
// order): the RenderObjectInterface base, mMeshInstanceList, mTextureInstances,
// mLightGroupInstances, the switches from mbDraw to mbFXColorActive, mConstantEmission,
// mLightGroupInstances again (the same field: a member walk visits it twice), mLightGroups,
// mDebugRender and mbDebugRenderBoneBounds. Render objects are made by their owners, so
// creating one through the description gives no object.
//
// Operation 62 (user data: a HandleObjectInfoSet) prepares the object for drawing and collects
// the records of its meshes, loading a mesh that is named but not yet loaded; operation 54
// answers 1 and loads nothing.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/math/shapes/BoundingBox.h"
#include "core/math/colour/Color.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/math/shapes/Sphere.h"
#include "core/text/Symbol.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/core/K3GFXResource.h"
#include "render/core/RenderObjectInterface.h"
#include "render/lighting/LightGroupInstance.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/mesh/MeshRenderSettings.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

struct K3MeshBatch;
struct K3MeshLOD;
struct K3MeshTexture;
class Node;

class RenderObject_Mesh : public RenderObjectInterface {
public:
    // The bone indices of one bone palette with the GPU buffer of their matrices.
    struct BonePaletteInstance {
        DCArray<int> mBoneIndices;
        Ptr<K3GFXResource> mpBuffer;
    };

    // One GPU vertex state of the mesh data, shared with the mesh.
    struct MeshVertexStateInstance {
        Ptr<K3GFXVertexState> mpVertexState;
    };

    // The draw of one batch: its index in its list and the effect parameters it needs.
    struct TriangleSetInstance {
        // Parameters every batch binds, and those of its two texture slots.
        static constexpr uint32_t kAlwaysParameters[] = {4, 5, 22};
        static constexpr uint32_t kFirstTextureParameter = 80;
        static constexpr uint32_t kSecondTextureParameter = 41;

        // The parameter mask of `batch`.
        void SetUp(const K3MeshBatch& batch, int32_t batchIndex);
        bool HasParameter(uint32_t id) const { return id < 128 && (mParameterMask[id / 64] >> (id % 64) & 1) != 0; }

        int32_t mBatchIndex = 0;
        uint64_t mParameterMask[2] = {0, 0};
    };

    // One level of detail of a mesh instance: the triangle sets of its two batch lists.
    struct MeshLODInstance {
        // Bounds, vertex state, bones and one triangle set per batch of `lod`.
        void SetUp(const K3MeshLOD& lod);

        Sphere mBoundingSphere;
        BoundingBox mBoundingBox;
        DCArray<TriangleSetInstance> mTriangleSets[2];
        uint32_t mVertexStateIndex = 0;
        DCArray<Symbol> mBones;
    };

    // The animated values that deform a mesh instance's vertices. The instance owns both and
    // deletes them through their types; a copy starts without any, so that no value is
    // deleted twice.
    struct VertexAnimationInstance {
        VertexAnimationInstance() = default;
        VertexAnimationInstance(const VertexAnimationInstance&) {}
        VertexAnimationInstance& operator=(const VertexAnimationInstance& other);
        ~VertexAnimationInstance() { Release(); }

        // Takes `value` (of `type`) into slot `slot` (0 or 1), deleting what was there.
        void Adopt(int slot, void* value, MetaClassDescription* type);
        void Release();

        void* mpValue[2] = {nullptr, nullptr};
        MetaClassDescription* mpValueType[2] = {nullptr, nullptr};
    };

    // One distinct texture of the object's meshes, with the bounds of the geometry using it.
    struct TextureInstance {
        RenderObject_Mesh* mpOwner = nullptr;  // not owned
        BoundingBox mBoundingBox;
        Sphere mBoundingSphere;
        int32_t mTextureType = -1;
        Handle<K3Texture> mhTexture;
        float mMaxObjAreaPerUVArea = 0.0f;
    };

    // One texture animated by the older texture-animation channels: the mixers of its thirteen
    // transform values (in the order of the transform table), of "Texture" and "Visible", and
    // their current values. The mixers belong to the mesh, which deletes them first.
    struct LegacyTextureAnimatedValues {
        LegacyTextureAnimatedValues() = default;
        LegacyTextureAnimatedValues(const LegacyTextureAnimatedValues&) = default;
        LegacyTextureAnimatedValues& operator=(const LegacyTextureAnimatedValues&) = default;
        ~LegacyTextureAnimatedValues();

        Symbol mTexture;
        Symbol mName;  // prefix of the channel keys ("<name> - Move U" ...)
        void* mpScalarMixers[13] = {};
        void* mpTextureMixer = nullptr;
        void* mpVisibleMixer = nullptr;
        float mValues[13] = {0, 0, 1.0f, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        int32_t mVisible = 1;
    };

    // One distinct mesh of the object.
    struct MeshInstance {
        // Bounds, deformability, levels of detail and vertex states from the mesh data.
        void SetUp(D3DMesh* mesh);

        Sphere mBoundingSphere;
        BoundingBox mBoundingBox;
        Handle<D3DMesh> mhD3DMesh;
        HandleLock<PropertySet> mhSceneProperties;
        HandleLock<PropertySet> mhMeshProperties;
        DCArray<MeshLODInstance> mLODs;
        DCArray<MeshVertexStateInstance> mVertexStates;
        DCArray<int> mTextureInstanceIndices;
        DCArray<VertexAnimationInstance> mVertexAnimationInstances;
        DCArray<BonePaletteInstance> mBonePalettes;
        bool mbDeformable = false;
        bool mbInitialized = false;
        bool mbVisible = true;
    };

    RenderObject_Mesh();
    ~RenderObject_Mesh() override = default;

    // Rebuilds the mesh instances and texture instances when mbPreparedToDraw is false: one
    // instance per distinct loaded mesh of mhMesh and mhMeshList, in that order (a mesh that
    // cannot be loaded is left out). Nothing while prepared.
    void PrepareToDraw();
    using RenderObjectInterface::PrepareToDraw;  // the frame's per-frame preparation
    // The instances must be rebuilt before the next draw.
    void InvalidateMeshes() { mbPreparedToDraw = false; }

    // The mesh object attached (under the empty name) to the node of the agent that owns
    // `node`, else to that node's nearest ancestor that has one; null when none up to the root
    // does. The reference passed in walks up the tree and is released at the end.
    static RenderObject_Mesh* FindAttachedMesh(Ptr<Node> node);

    // The setters bound to the agent's property keys: each stores the new value and nothing
    // else. "Runtime: Visible" sets or clears the visible category bit.
    void SetMotionBlurEnabled(bool on) { mbMotionBlurEnabled = on; }
    void SetRenderToonOutline(bool on) { mbRenderToonOutline = on; }
    void SetOverrideToonOutlineColor(bool on) { mbOverrideToonOutlineColor = on; }
    void SetToonOutlineColor(const Color& color) { mToonOutlineColor = color; }
    void SetNPRLineFalloff(float value) { mNPRLineFalloff = value; }
    void SetNPRLineAlphaFalloff(float value) { mNPRLineAlphaFalloff = value; }
    void SetNPRLineBias(float value) { mNPRLineBias = value; }
    void SetNPRLineAlphaBias(float value) { mNPRLineAlphaBias = value; }
    void SetNPRLineFalloffBiasOverride(float value) { mNPRLineFalloffBiasOverride = value; }
    void SetNPRLineAlphaFalloffBiasOverride(float value) { mNPRLineAlphaFalloffBiasOverride = value; }
    static void SetRuntimeVisible(RenderObjectInterface& object, bool visible) {
        object.mRenderCategory = visible ? object.mRenderCategory | kCategoryVisible
                                         : object.mRenderCategory & ~kCategoryVisible;
    }

    // Operation 62 (user data: HandleObjectInfoSet) and operation 54.
    static int MetaOperation_CollectObjectInfos(void* pObj, MetaClassDescription* pClassDesc,
                                                MetaMemberRecord* pMember, void* pUserData);
    static int MetaOperation_Preload(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                     void* pUserData);

    Handle<D3DMesh> mhMesh;
    DCArray<Handle<D3DMesh>> mhMeshList;
    DCArray<MeshInstance> mMeshInstanceList;
    DCArray<TextureInstance> mTextureInstances;
    DCArray<LightGroupInstance> mLightGroupInstances;
    BoundingBox mBoundingBox;
    Sphere mBoundingSphere;
    bool mbDraw = true;
    float mLODScale = 1.0f;
    bool mbCameraFacing = false;
    CameraFacingTypes mCamFacingType;
    bool mbZTest = true;
    bool mbZWrite = true;
    bool mbZWriteAlpha = false;
    bool mbZ3DAlpha = false;
    ZTestFunction mZFunc{4};
    bool mbColorWrite = true;
    bool mbCulling = true;
    bool mbShowNormals = false;
    bool mbShowTangents = false;
    bool mbShowBitangents = false;
    bool mbShowBounds = false;
    float mObjectScale = 1.0f;
    Vector3 mAxisScale{1.0f, 1.0f, 1.0f};
    bool mbPreparedToDraw = false;
    bool mbCastShadows = false;
    bool mbReceiveShadowsNew = true;
    bool mbRecieveShadowsDecal = false;
    bool mbRecieveShadowsDoublesided = false;
    float mRecShadowsIntensity = 1.0f;
    bool mbMotionBlurEnabled = false;  // not described: set through "Motion Blur Enabled" only
    bool mbConstantAlpha = false;
    bool mbRenderToonOutline = true;
    bool mbOverrideToonOutlineColor = false;
    Color mToonOutlineColor;
    float mNPRLineFalloff = 25.0f;
    float mNPRLineBias = 0.0f;
    float mNPRLineFalloffBiasOverride = 0.0f;
    float mNPRLineAlphaFalloff = 25.0f;
    float mNPRLineAlphaBias = 0.0f;
    float mNPRLineAlphaFalloffBiasOverride = 0.0f;
    float mAlphaStreamValue = -1.0f;
    float mAlphaMultiply = 1.0f;
    bool mbForceAsAlpha = false;
    bool mbHasGlow = false;
    bool mbHasAlpha = false;
    bool mbFXColorActive = false;
    Color mConstantEmission;
    Map<Symbol, Symbol> mLightGroups;
    EnumMeshDebugRenderType mDebugRender;
    bool mbDebugRenderBoneBounds = false;

private:
    void AddMeshInstance(D3DMesh* mesh, const Handle<D3DMesh>& handle);
    // Folds `texture` into an existing instance of the same type and texture, or appends one;
    // answers its index.
    int AddTextureInstance(const K3MeshTexture& texture);
    void BuildTextureInstances();
    void BuildBounds();
};

KV_META_CLASS_NAME(RenderObject_Mesh)
KV_META_STRUCT_NAME(RenderObject_Mesh::BonePaletteInstance)
KV_META_STRUCT_NAME(RenderObject_Mesh::MeshVertexStateInstance)
KV_META_STRUCT_NAME(RenderObject_Mesh::TriangleSetInstance)
KV_META_STRUCT_NAME(RenderObject_Mesh::MeshLODInstance)
KV_META_STRUCT_NAME(RenderObject_Mesh::VertexAnimationInstance)
KV_META_STRUCT_NAME(RenderObject_Mesh::TextureInstance)
KV_META_STRUCT_NAME(RenderObject_Mesh::MeshInstance)
KV_META_STRUCT_NAME(RenderObject_Mesh::LegacyTextureAnimatedValues)
KV_META_DECLARE_TYPE(RenderObject_Mesh)
KV_META_DECLARE_TYPE(RenderObject_Mesh::BonePaletteInstance)
KV_META_DECLARE_TYPE(RenderObject_Mesh::MeshVertexStateInstance)
KV_META_DECLARE_TYPE(RenderObject_Mesh::TriangleSetInstance)
KV_META_DECLARE_TYPE(RenderObject_Mesh::MeshLODInstance)
KV_META_DECLARE_TYPE(RenderObject_Mesh::VertexAnimationInstance)
KV_META_DECLARE_TYPE(RenderObject_Mesh::TextureInstance)
KV_META_DECLARE_TYPE(RenderObject_Mesh::MeshInstance)
KV_META_DECLARE_TYPE(RenderObject_Mesh::LegacyTextureAnimatedValues)
