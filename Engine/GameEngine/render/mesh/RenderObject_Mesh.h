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
//
// The object follows its agent's node (as a NodeListener) and the keys of the agent's property
// set (bound by SetAgent, removed by the destructor; see RenderObject_MeshAttachment.cpp for
// the table). Floats and colour channels count as changed only when the new value is ordered
// with the stored one and differs from it, so a NaN never counts as a change.
#include <cstdint>
#include <memory>
#include <vector>

#include "containers/DCArray.h"
#include "containers/Set.h"
#include "containers/Map.h"
#include "core/math/shapes/BoundingBox.h"
#include "core/memory/BinaryBuffer.h"
#include "core/math/colour/Color.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/math/shapes/Sphere.h"
#include "core/text/Symbol.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/transforms/Transform.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/core/K3GFXResource.h"
#include "render/core/RenderObjectInterface.h"
#include "render/lighting/EnumK3LightEnvGroup.h"
#include "render/lighting/K3LightEnvGroupInstance.h"
#include "render/lighting/LightGroupInstance.h"
#include "render/lighting/modules/LightEnvTypes.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/data/K3MeshCPUSkinningJob.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/mesh/MeshRenderSettings.h"
#include "render/mesh/MeshSceneLightmapData.h"
#include "render/mesh/RenderMaskEnums.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/mesh/MeshDrawRecords.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/material/K3MaterialInstance.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/Node.h"
#include "scene/world/Agent.h"
#include "scene/world/SceneRenderEntries.h"

struct K3ComputeInst;
struct K3EffectCacheProgram;
struct K3EffectParameterGroup;
struct K3MeshBatch;
struct K3MeshLOD;
struct K3MeshMaterial;
struct K3MeshTexture;
class EnvironmentLight;
class Job;
struct K3EffectParameters;
class K3MeshCPUSkinningData;
class LightProbeData;
class RenderFrame;
class RenderPass;
class RenderView;
class Scene;
struct SceneRenderSubmit;

class RenderObject_Mesh : public NodeListener, public RenderObjectInterface {
public:
    static constexpr float kDefaultLightmapScale = 6.0f;
    // Words of one element of the batch parameters (the first four are written).
    static constexpr uint32_t kBatchParameterStride = 64;
    // Environment-light groups 0 to 16; entries are kept for 0 to 5.
    static constexpr int32_t kLightEnvGroupSlots = 17;
    // Changes of the transform copied by the next updates after a node move.
    static constexpr int32_t kTransformUpdatesAfterMove = 2;
    // Axis scales closer than this (squared distance) to the stored one are no change.
    static constexpr float kAxisScaleEpsilonSquared = 1e-8f;

    // The bone indices of one bone palette with the GPU buffer of their matrices.
    struct BonePaletteInstance {
        DCArray<int> mBoneIndices;
        Ptr<K3GFXResource> mpBuffer;
    };

    // One GPU vertex state of the mesh data, shared with the mesh.
    struct MeshVertexStateInstance {
        Ptr<K3GFXVertexState> mpVertexState;
        // Its skinning on the GPU, when the instance has one: the pass's source, the output its
        // own state reads, and the normal-like vectors per vertex.
        Ptr<K3GFXBuffer> mpSkinningInput;
        Ptr<K3GFXBuffer> mpSkinningOutput;
        uint32_t mSkinnedStreamCount = 0;
        // Its skinning on the CPU: the output buffer the jobs fill, which its state reads.
        Ptr<K3GFXBuffer> mpCPUSkinningOutput;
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
        // Element of the object's batch parameters (-1 before they are built).
        int32_t mBatchElement = -1;
        // The batch's material or one of its textures could not be had: it is not drawn,
        // while the other batches of the mesh are.
        bool mbLeftOut = false;

        // ---- Draw state (the draw path: RenderObject_MeshPasses.cpp) ----
        // Dirty bits of the set: the batch block, the batch textures, the render state.
        static constexpr uint8_t kDirtyBatchBlock = 0x2;
        static constexpr uint8_t kDirtyTextures = 0x4;
        static constexpr uint8_t kDirtyRenderState = 0x10;
        static constexpr int32_t kProgramSlotCount = 14;  // material pass types 0-13
        // Pass-class bits from the effective blend mode, ORed into every draw of the set.
        uint32_t mDrawFlags = 0;
        K3RenderStateBlock mRenderState;
        // Program features (reduced for the technique) the programs were looked up with.
        uint64_t mProgramKey = 0;
        // The set draws its rigid vertices with the view's camera-facing palette: its programs
        // are the single-bone skinned ones, reading that palette's transforms as their bones.
        bool mbFacingPalette = false;
        K3EffectCacheProgram* mpPrograms[kProgramSlotCount] = {};
        uint8_t mDrawDirty = kDirtyBatchBlock | kDirtyTextures | kDirtyRenderState;
        // The batch failed its index checks: told once on the console, never drawn.
        bool mbBadBatch = false;
        bool mbBadBatchReported = false;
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
        DCArray<int> mMaterialIndices;
        DCArray<VertexAnimationInstance> mVertexAnimationInstances;
        DCArray<BonePaletteInstance> mBonePalettes;
        // The skeleton the palettes were mapped to (its data, not owned), or null.
        const void* mpSkinningSource = nullptr;
        // Skinning on the CPU: bone indices of palette 0 and the output buffer of the vertex
        // state drawn last (each vertex state has its own, in mVertexStates).
        K3MeshCPUSkinningState mCPUSkinning;
        Handle<K3Texture> mhLightmaps[3];
        float mLightmapScale = kDefaultLightmapScale;
        uint32_t mInstanceFlags = 0;  // OR of its materials' requirement flags
        // ---- Draw state (the draw path) ----
        // Bit t: a program of material pass type t was looked for in some triangle set.
        uint32_t mInstancePassFlags = 0;
        // The level of detail the last draw chose (-1: none drawn) and the one whose bones
        // were asked of the skeleton (-1: none, the mesh is below a pixel).
        int32_t mDrawnLOD = -1;
        int32_t mBoneRequestLOD = -1;
        // The projected size the bones' choice found this frame, for the mesh and radius it was
        // found for (null: none): the draw's choice asks the same of the same projection.
        const D3DMesh* mpSizedMesh = nullptr;
        float mSizedRadius = 0.0f;
        float mProjectedSize = 0.0f;
        bool mbDeformable = false;
        bool mbInitialized = false;
        bool mbHasLightmaps = false;
        bool mbVisible = true;

        // Skinning on the GPU (RenderObject_MeshSkinning.cpp): the source vertices the skinning
        // pass reads, the buffer it writes (a vertex stream of the instance's vertex state that
        // the draws read instead of the source) and the normal-like vectors per vertex.
        Ptr<K3GFXBuffer> mpSkinningInput;
        Ptr<K3GFXBuffer> mpSkinningOutput;
        uint32_t mSkinnedStreamCount = 0;

        // Procedural lines (RenderObject_MeshLines.cpp), per view that draws them in one
        // instance draw (in view order): the indirect arguments and one line vertex state per
        // batch of the first list. Written on the GPU only, so they are kept and reused.
        struct LineViewBuffers {
            Ptr<K3GFXBuffer> mpIndirect;
            std::vector<Ptr<K3GFXVertexState>> mVertexStates;
        };
        std::vector<LineViewBuffers> mLineBuffers;
        bool mbLinesThisFrame = false;  // the line buffers were set up by this instance draw

        void SetVisible(bool visible) { mbVisible = visible; }
    };

    // One entry of "Render Scene Lightmap Data": the lightmaps of the mesh named
    // mMeshName for one quality group.
    using SceneLightmapEntry = MeshSceneLightmapEntry;

    // Listed in no scene.
    RenderObject_Mesh();
    // Listed in `scene` (when not null) as a mesh, appended (insertion mode 0).
    explicit RenderObject_Mesh(Scene* scene);
    // Releases the derived data and the instances, then removes every key callback this
    // object bound on its agent's property set; the bases leave the scene's list, the
    // environment tile, the auto-focus set and the node.
    ~RenderObject_Mesh() override;

    // Attachment to the agent, in this order: the agent and its name; the environment tile
    // above the agent's node; the technique level; the node's world transform and matrices;
    // listening to the node; every key bound and fired once; and, when the agent has a
    // skeleton, a move into the skinned section of the scene's list.
    void SetAgent(Ptr<Agent> agent);
    Agent* GetAgent() const { return mpAgent.Get(); }

    // The node moved: the next two updates copy its transform.
    void NodeInvalidated(Node* source) override;
    // The node was re-parented: the object follows the tile now above it.
    void NodeAttachmentChanged() override;
    // The lights changed in a way the object must re-evaluate: the shadow mask is recomputed
    // and the instances are rebuilt before the next draw.
    void InvalidateLighting() override;
    void PrepareToDraw(RenderFrame*) override { PrepareToDraw(); }
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObject() override { return this; }

    // mScale, mMaxScale and mbScaledUp from mObjectScale and mAxisScale; dirty 1.
    void UpdateScale();
    // The shadow-caster group mask: "Render EnvLight Shadow Cast Groups" and the group of
    // every shadow-casting material (-1 the object's group, -2 none, others clamped to 0..16).
    void UpdateEnvLightShadowMask();
    // Constant alpha is active: the stream value is set and the product of multiply and value
    // lies in [0, 1) (a product of 1 or more is opaque).
    bool IsConstantAlphaActive() const;
    // Whether alpha geometry writes depth (asked by the line pass).
    bool WritesAlphaDepth() const;
    // Widens `box` by the spheres of `instance`'s palette bones posed by `pose` (`poseCount`
    // matrices, by joint index) and answers how many bones contributed: bones without
    // vertices, unmapped (-1) or past the pose count add nothing; radii are not scaled. An
    // instance skinned on the CPU maps its one palette in its skinning state.
    static int AccumulateSkinnedBounds(const MeshInstance& instance, const Matrix4* pose, int32_t poseCount,
                                       BoundingBox& box);

    // Brings the agent's skeleton and the animated bounds up to date for this frame, parents
    // and the meshes the skeleton depends on first. `boundsOnly` (ignored when the object is
    // never culled) moves the old box with the root instead of posing every bone; `asJob`
    // starts the work on the scheduler (the job lives on `heap`) and leaves its handle in
    // mpSkeletonJob, else it runs here after waiting for its dependencies. A second call in
    // the same frame does nothing more, unless a full update follows a bounds-only one.
    void _UpdateSkeletonAnimation(bool boundsOnly, bool asJob, LinearHeap* heap);
    // Maps the instance's bone palettes (or its CPU-skinning bone list) to the joints of
    // `skeletonData` (the skeleton the agent's skeleton instance uses): a bone the skeleton
    // lacks gets -1. Nothing when already mapped to it, or when either is missing.
    void UpdateBonePalettes(MeshInstance& instance, const void* skeletonData);
    // Words of a uniform block holding `count` bone matrices (three float4 rows each).
    static int32_t BoneScalarCount(int32_t count) { return (48 * count + 3) / 4; }
    // Writes three float4 rows per palette entry into `out` (12 floats each): row r of entry
    // j is column r of the pose matrix its index names. Entries mapped to no joint, or past
    // the pose, get the identity rows so that their vertices stay where they are.
    static void PackBoneMatrices(const DCArray<int>& indices, const Matrix4* pose, int32_t poseCount, float* out);
    // Hands the bone matrices of `instance` to its draws for this frame: one parameter group
    // per bone palette on the frame's heap (the draw of a triangle set adds the group of its
    // palette), each holding the palette's rows as its skinning block (parameter 8). Answers
    // the array and its count in `pCount`; null and 0 without palettes, frame or memory.
    static K3EffectParameterGroup* BindSkinning(RenderFrame* frame, const MeshInstance& instance, const Matrix4* pose,
                                                int32_t poseCount, int32_t* pCount);
    static constexpr int32_t kSkinningParameter = 8;

    // ---- Skinning on the GPU: bone buffers and the skinning pass (RenderObject_MeshSkinning.cpp) ----
    static constexpr int32_t kSkinningEffectType = 100;
    // Bytes of a source vertex of the skinning pass before its vectors: the position (3 floats),
    // four weights (UN16x4) and four bone-palette slots (bytes); each vector adds 4 (UN8x4).
    static constexpr uint32_t kSkinningSourceHeader = 24;
    // Bytes of an output vertex: the position (3 floats), then 8 per vector (SN16x4).
    static constexpr uint32_t SkinningOutputStride(uint32_t vectors) { return 12 + 8 * vectors; }
    static constexpr uint32_t SkinningSourceStride(uint32_t vectors) { return kSkinningSourceHeader + 4 * vectors; }
    // Whether skinning runs as a compute pass: technique level 0 on a device that dispatches
    // (platform capability 7).
    static bool SupportsComputeSkinning(int32_t techniqueLevel);
    // The source vertices of the skinning pass from CPU-skinning data (its runs give each
    // vertex its bones); false (nothing written) for data whose formats or runs do not fit.
    static bool PackSkinningSource(const K3MeshCPUSkinningData& data, std::vector<uint8_t>* pOut);
    // Gives `instance` its skinning input (`vertexCount` vertices of `vectors` vectors in the
    // source layout) and its output, added to `vertexState` as the stream of the position and
    // the vectors (normal, tangent, second normal). False when the device refuses a buffer.
    static bool PrepareComputeSkinning(MeshInstance& instance, K3GFXVertexState& vertexState, const uint8_t* source,
                                       uint32_t vertexCount, uint32_t vectors);
    // The source vertices of the skinning pass from a mesh's own vertex streams (their CPU
    // copies): the position (F32x3), the weights (UN8x4 or UN16x4), the palette slots (U8x4)
    // and the normal when there is one (SN16x4 or UN8x4). Answers the vertex and vector counts;
    // false (nothing written) when an element is missing, of another format or not on the CPU.
    static bool PackSkinningSource(const K3GFXVertexState& state, std::vector<uint8_t>* pOut,
                                   uint32_t* pVertexCount, uint32_t* pVectors);
    // The instance's own vertex state for skinning on the GPU: a clone of `meshState` (waited
    // for) whose position and normal are read from the instance's skinning output, which it
    // is given. Null, the instance unchanged, when the streams do not fit or the device refuses.
    static Ptr<K3GFXVertexState> CreateSkinnedVertexState(MeshInstance& instance, K3GFXVertexState& meshState);
    // Every vertex state of `instance` skinned on the GPU, each its own state, source and
    // output, all or none: false (the instance's states and skinning as they were before,
    // none) when one cannot be. The first state's skinning is the instance's until a draw
    // picks another (UseSkinnedState).
    static bool CreateSkinnedVertexStates(MeshInstance& instance);
    // Makes the skinning of vertex state `index` the instance's: the one the pass poses and the
    // draws and lines read. Nothing when that state has none.
    static void UseSkinnedState(MeshInstance& instance, uint32_t index);
    // The instance's GPU skinning, its own and every vertex state's, let go.
    static void ClearSkinning(MeshInstance& instance);
    // At a level that skins on the GPU, a mesh skinned on the GPU draws its instance's own
    // skinned states, one per vertex state of the mesh; others keep the mesh's states (a
    // console line when the streams cannot be skinned: the bone blocks then pose it). A mesh
    // with CPU-skinning data draws, at every level, states of its own with an output buffer
    // that the CPU-skinning jobs fill.
    void CreateVertexStates(MeshInstance& instance);
    // Every vertex state of `instance` cloned with a CPU-skinning output, all or none: false
    // (the mesh's states kept, drawn unposed) when one cannot be.
    static bool CreateCPUSkinnedVertexStates(MeshInstance& instance, const K3MeshData& data);
    // Before the instance is mapped to a skeleton: a palette of identities, one per entry of
    // the mesh's palette 0 (nothing when it is mapped, has a palette or the mesh has none).
    static void FillUnmappedCPUPalette(MeshInstance& instance, const K3MeshData& data);
    // The CPU-skinning job of vertex state `index` for this frame, with the agent's pose
    // (the identity without a skeleton). Nothing when that state has no output.
    void SubmitCPUSkinning(const MeshDrawContext& context, MeshInstance& instance, uint32_t index,
                           const K3MeshData& data);
    // Palette `palette`'s bone buffer ("<agent> BoneBuffer": three float4 rows per entry,
    // shader-readable, rewritten in place each frame), made when it has none or too few elements. Null when the
    // device refuses.
    static K3GFXBuffer* EnsureBoneBuffer(BonePaletteInstance& palette, const char* agentName);
    // The skinning pass of one instance: palette 0's rows into its bone buffer, the pass named
    // "<agent> Skinning" and one dispatch of effect 100 on it, a thread per source vertex,
    // reading the instance's input and the bone buffer and writing its output (the
    // BufferMesh block gives counts and strides; offsets stay -1). `objectParameters` (may be
    // null) joins the dispatch's parameters. Null when the instance has no input, output or
    // palette, the effect is missing or memory runs out.
    static K3ComputeInst* DispatchSkinning(RenderFrame* frame, RenderPass& pass, MeshInstance& instance,
                                           const Matrix4* pose, int32_t poseCount, const char* agentName,
                                           const K3EffectParameters* objectParameters = nullptr);
    // BindSkinning for the draw: the skinning pass when the instance has an output, a pass is
    // given and the level and device allow it (no groups: the draws read the output), else
    // the palette path above.
    static K3EffectParameterGroup* BindSkinning(RenderFrame* frame, RenderPass* skinningPass, MeshInstance& instance,
                                                const Matrix4* pose, int32_t poseCount, int32_t techniqueLevel,
                                                const char* agentName, int32_t* pCount);
    // The palette groups of one instance's draws this frame, with the agent's pose (identity
    // rows without a skeleton); null for an instance the compute pass skins.
    K3EffectParameterGroup* BindInstanceSkinning(const MeshDrawContext& context, MeshInstance& instance,
                                                 int32_t* pCount);
    // Skins this frame's instances that skin on the GPU (those with an output and palettes)
    // with the agent's pose, before the frame's draws: answers how many dispatches were made.
    int32_t SkinInstancesForFrame(RenderFrame* frame, RenderPass& skinningPass);
    // The frame's skinning of this object on the GPU: a compute view of its own put first in
    // the frame graph (before the shadow and main views that draw the skinned output), holding
    // SkinInstancesForFrame's dispatches. Nothing when no instance skins on the GPU.
    void SkinBeforeTheViews(const SceneRenderSubmit& submit);
    // First pass: the skeleton update (bounds only while no main view saw the object at its
    // last draw; on the scheduler when it has more than one worker). Second pass: the full
    // update for an object that turned out visible after a bounds-only one. Started jobs go
    // into `jobs`.
    void Update(JobHandleList* jobs, LinearHeap* heap, bool secondPass, bool hasViews) override;

    // Builds the derived data when mbPreparedToDraw is false: one instance per distinct
    // loaded mesh of mhMesh and mhMeshList, in that order (a mesh that cannot be loaded is
    // left out; instances are kept while the distinct meshes are unchanged), the shared
    // texture and material instances, the material parameters, the batch parameters and
    // bounds; the environment-light entries are rebuilt whenever it runs. The key callbacks
    // of the objects made fire at once, or with `noRefresh` are left to the caller: their
    // targets are added to `objects` (when given). Nothing while prepared.
    void Prepare(RenderFrame* frame, bool noRefresh, Set<void*>* objects);
    void PrepareToDraw() { Prepare(nullptr, false, nullptr); }
    // A mesh in use was reloaded or released: its instances go and the next preparation
    // rebuilds them.
    void OnMeshChanged(D3DMesh* mesh);
    // The form the mesh's release callbacks call (their argument is the mesh itself).
    void OnMeshReleased(D3DMesh& mesh) { OnMeshChanged(&mesh); }
    // The technique level or a material changed: every material is set up again; when any
    // was rebuilt, the material parameters and the environment-light entries are rebuilt.
    void RefreshMaterials(RenderFrame* frame, bool qualityChanged);
    // One environment-light entry per group 0 to 5 that the object or its materials use, in
    // ascending group order, registered with the scene's lighting data (when it has any).
    void BuildLightEnvGroups();
    // Each material of a group 0 to 5 takes its entry's light buffer in its parameter group,
    // as technique level `level` reads it.
    void BindMaterialLightEnvGroups(int32_t level);
    // The frame's choice of lights for every environment-light entry, for the object's world
    // sphere (centre `centre`; a static object names its environment tile), and the entries'
    // buffers bound again to the materials.
    void UpdateLightEnvGroups(const MeshDrawContext& context, const Vector3& centre);
    // The bones each mesh instance's chosen level of detail needs (mBoneRequestLOD; -1 asks
    // for none), asked of the agent's skeleton under BoneRequester's name; nothing without a
    // skeleton or the services.
    void RequestBones();
    // The agent's property-set name (its own name when the set has none).
    Symbol BoneRequester() const {
        if (mpAgent == nullptr)
            return Symbol();
        const Symbol name = mpAgent->GetAgentPropertiesHandle().GetObjectName();
        return name != Symbol() ? name : mpAgent->GetNameSymbol();
    }
    // Shadow mask, material property-set parents and requirement flags from the materials.
    void BuildMaterialParameters(PropertySet* sceneProperties, Set<void*>* objects);
    // Every material's four parameter blocks (in one GPU buffer, 64-word blocks material by
    // material, with their CPU copies) and its parameter group, in storage the mesh owns.
    void BuildMaterialParameterStorage();
    // Object bounds from the instances and one parameter element per batch.
    void BuildBatchParameters();
    // The lightmaps of the current quality group (0 for technique level 0, 1 for 1 and 2, 2
    // above) go to the first instance whose mesh has the entry's name. Ignored until
    // prepared.
    void SetSceneLightmapData(const DCArray<SceneLightmapEntry>& entries);
    void OnSceneLightmapData(const MeshSceneLightmapData& data) { SetSceneLightmapData(data.mEntries); }

    // The renderable module: agents whose property set inherits "module_renderable.prop" are
    // drawn as a mesh. The default keys of that set (written by the game-data tool), whose
    // one parent is the chore recorder's module set, named and not loaded (the tool writes
    // that set, with no keys, into every game's data).
    static constexpr const char* kModuleFile = "module_renderable.prop";
    static constexpr const char* kParentModuleFile = "module_chorecorder.prop";
    static void WriteDefaultProperties(PropertySet& set);
    // The module's attach routine: a mesh object for an agent that inherits `moduleSet`
    // (parents of parents included), attached to it and added to its node as object data
    // under the empty name. Nothing for other agents.
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // The agent's mesh prepared at once (its key callbacks fired).
    static void PrepareForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // Staged preparation: `state` is reset and, for an agent with the module, given the
    // targets whose key callbacks are still to fire; false when nothing is pending.
    static bool BeginAgentPreparation(Agent* agent, const Handle<PropertySet>& moduleSet,
                                      struct AgentModuleSetupState& state);
    // Fires the key callbacks of the next pending target; true once none is left.
    static bool PollAgentPreparation(Agent* agent, struct AgentModuleSetupState& state);
    // One release step of a scene's step-by-step close (Agent::ReleaseStep, step `index`):
    // material `index` leaves the scene properties (its sets that no later material uses stop
    // being parents there); the last index destroys every material, and whatever asks for the
    // instances next builds them again. True when index + 1 reaches the material count (at
    // once without materials).
    bool ReleaseMaterialsStep(int32_t index);
    // The module's release step for `agent`: the release step of the mesh on its node, true
    // without one.
    static bool ReleaseStepForAgent(Agent* agent, int32_t step);
    // Registers the module's routines with the agent set-up.
    static void InstallModule();
    // The quality group of the technique level.
    static int32_t LightmapQualityGroup(int32_t techniqueLevel);
    // The environment-light group `group` (a material's -1 follows the object, -2 is none)
    // clamped to 0..16, or -1 for none.
    int32_t ResolveLightEnvGroup(int32_t group) const;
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
    void OnVisibleChanged(bool visible) { SetRuntimeVisible(*this, visible); }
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

    // Derived by Prepare (owned; the records stay where they are while listed).
    std::vector<std::unique_ptr<K3MaterialInstance>> mMaterials;
    std::vector<std::unique_ptr<K3LightEnvGroupInstance>> mLightEnvGroups;
    int32_t mLightEnvGroupSlot[kLightEnvGroupSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    DCArray<Handle<PropertySet>> mMaterialPropertySets;
    std::vector<uint32_t> mBatchParameters;  // kBatchParameterStride words per batch
    Ptr<K3EffectParameterBuffer> mpMaterialParameters;  // the materials' blocks (ids 25-28)
    BinaryBuffer mMaterialParameterData;  // group headers, block copies and pre-shader inputs
    uint32_t mMaterialFlags = 0;
    DCArray<SceneLightmapEntry> mSceneLightmaps;
    int32_t mPreparationCount = 0;  // rebuilds of the instances, for tests and statistics

    Ptr<Agent> mpAgent;
    // The agent's entry in the scene's render entries, listed while the object lives.
    SceneRenderEntry mRenderEntry;
    int32_t mLODBias = 0;
    int32_t mTechniqueLevel = 4;
    BoundingBox mAnimatedBoundingBox;  // written by the skeleton job
    Vector3 mScale{1.0f, 1.0f, 1.0f};
    float mMaxScale = 1.0f;
    bool mbScaledUp = false;
    EnumRenderMaskWrite mRenderMaskWrite;
    EnumRenderMaskTest mRenderMaskTest;
    bool mbDisableLightBake = false;
    bool mbSeenByMainView = true;
    float mMaterialTime = 0.0f;
    Color mDiffuseColor;
    Symbol mLightEnvNodeName;
    Ptr<Node> mpLightEnvNode;
    Vector3 mLightEnvSamplePos;
    float mLightEnvIntensity = 0.0f;
    float mLightEnvReflectionIntensity = 0.0f;
    bool mbLightEnvEnable = false;
    bool mbLightEnvReflectionEnable = false;
    Symbol mCinLightRigName;
    void* mpCinLightRig = nullptr;  // the scene's, cached
    uint32_t mEnvLightShadowMask = 0;
    EnumK3LightEnvGroup mEnvLightGroup = MakeEnvLightGroup(EnumK3LightEnvGroup::eGroup0);
    FlagsK3LightEnvGroupSet mEnvLightShadowCastGroups;
    bool mbEnvLightShadowCastEnable = true;
    bool mbForceWriteLinearDepth = false;
    bool mbRenderAfterPostEffects = false;
    float mBrushScale = 0.0f;
    float mBrushNearDetailBias = 0.0f;
    float mBrushFarDetailBias = 0.0f;
    bool mbBrushForceEnable = false;
    bool mbBrushScaleByVertex = false;
    int32_t mSkeletonUpdateFrame = -1;
    int32_t mBoundsUpdateFrame = -1;
    Job* mpSkeletonJob = nullptr;
    Transform mWorldTransform;
    Matrix4 mWorldMatrix;
    Matrix4 mInverseWorldMatrix;
    Matrix4 mPrevWorldMatrix;
    int32_t mTransformUpdateCountdown = 1;

    // ---- Services: texture overrides, level-of-detail scale, lighting and lookups (RenderObject_MeshServices.cpp) ----
    static constexpr uint32_t kTextureOverrideDirty = 256;
    static constexpr uint32_t kLightEnvSampleDirty = 8;
    static constexpr uint32_t kLightEnvForceDirty = 0x80;
    // Moves of the light-environment node up to this (squared distance) keep the sample.
    static constexpr float kLightEnvResampleDistanceSquared = 0.001f;
    static constexpr float kMaxGlobalLODScale = 1000.0f;
    // The level-of-detail scale shared by every mesh (1 at start): a value below 0 or not a
    // number stores 0, 1000 or more stores 1000. Answers the stored value.
    static float GetGlobalLODScale();
    static float SetGlobalLODScale(float scale);
    // Textures the materials take instead of their own, by texture name and by texture type
    // (read when they are set up or refreshed); each change marks the object dirty 256 so that
    // the next draw refreshes the materials.
    void SetTextureOverrideByName(const Symbol& name, const Handle<K3Texture>& texture);
    void SetTextureOverrideByType(int32_t type, const Handle<K3Texture>& texture);
    void ClearTextureOverrides();
    // Texture visibility: a material is left out of the draw while the "<texture> - Visible"
    // key (its texture's name without extension, or the texture's own name) is false in the
    // agent's properties, parents searched. Read when the materials are set up and refreshed,
    // and again whenever a script changes such a key.
    void UpdateHiddenTextures();
    // "Render Texture Overrides": each (texture name, texture resource name) pair sets or adds
    // the name's override (dirty 256 per pair); names absent from the map keep theirs.
    void SetTextureOverridesKey(const Map<String, String>& overrides);
    // The mesh keeps no light-group instances (it is always lit by the environment), so no
    // light lights it, casts or receives its shadows through a group of it.
    bool IsLitByLight(const EnvironmentLight* light) const;
    bool CastsShadowFromLight(const EnvironmentLight* light);
    bool ReceivesShadowFromLight(const EnvironmentLight* light);
    // The first instance whose mesh's resource name is `name`; null when none.
    MeshInstance* FindMeshInstance(const Symbol& name);
    // The mesh of the first instance; empty without instances.
    Handle<D3DMesh> GetMainMesh() const;
    // Prepares the object (for `frame`) and answers its material count, or material `i`
    // (the caller keeps `i` below the count).
    int32_t GetNumMaterials(RenderFrame* frame);
    K3MaterialInstance* GetMaterial(RenderFrame* frame, int32_t i);
    // mBoundingSphere's centre turned by the agent node's world rotation and moved by its
    // translation (no scale), with the unscaled radius.
    Vector3 GetWorldCenter(float* pRadius);
    // A material instance of the mesh takes the override material `material` ("Material
    // Override") only when every material slot of a loaded mesh that maps to it lists the
    // override in its mesh data, and at least one does.
    bool AcceptsMaterialOverride(K3MaterialInstance* instance, const Handle<PropertySet>& material) override;
    // The world bounds for the light set-up: prepared for `frame` and its skeleton brought up
    // to date first (bounds only while no main view saw it, never as a job); the corners of
    // the animated box through the scale, the node's world rotation and translation, their
    // mean as the centre, and, when asked, the sphere through the same transform with its
    // radius times the largest scale component (a signed comparison).
    void GetWorldBounds(RenderFrame* frame, Vector3& centre, Vector3 (&corners)[8], Sphere* pSphere = nullptr);
    // The light set-up's question, asked before the views cull: whether the mesh draws into the
    // shadow maps this frame. Not when no main view saw it in its last draw; otherwise it is
    // prepared for `frame`, its materials refreshed (dirty 256) and its passes set up again
    // (dirty 32 or another pass key, the baked-lighting switch) first, so that a mesh casts
    // from its first frame on. Yes when a pass of the "ShadowMap" type was found, or when the
    // reflected mbCastShadows is set.
    bool PrepareForLighting(RenderFrame* frame, uint32_t passKey);
    // The light-environment node (the agent's skeleton node named by "Render Light Env Node",
    // else the agent's node) is sampled again when it moved more than 0.001 (squared distance)
    // from the last sample, or when dirty 0x80 asks: the sample position moves, dirty 8 is set
    // and `sampler` (when given) fills the sample record. Answers whether it sampled.
    using LightEnvSampler = void (*)(const LightProbeData* probes, const Vector3& position, float* pRecord);
    static constexpr int32_t kLightEnvSampleFloats = 41;  // the 164-byte sample record
    bool UpdateLightEnvProbe(const LightProbeData* probes, LightEnvSampler sampler);
    // The sampler the draw hands UpdateLightEnvProbe: the probes' light at `position`, the walk
    // starting from the cell the record kept.
    static void SampleLightProbes(const LightProbeData* probes, const Vector3& position, float* pRecord);
    // The object's "BufferLights" block (kLightsBlockWords) with the last probe sample's nine
    // spherical-harmonic terms (red, green, blue) at its SH members, the rest zero; false (the
    // block untouched) without a sample.
    static constexpr int32_t kLightsBlockId = 5;
    static constexpr int32_t kLightsBlockWords = 240;
    static constexpr int32_t kLightsSHWord = 20;  // sSHParam0, then sSHParam123 and sSHParam45678
    bool FillLightProbeBlock(float* pBlock) const;
    // Animated texture values. Their mixers belong to the animation area, above this one: the
    // mesh keeps them as opaque pointers and works them through these hooks (installed by that
    // area; any may be null, and without them no value is taken).
    struct TextureAnimationHooks {
        // A new empty mixer for values like `value`; null when its type makes none.
        void* (*mpMakeMixer)(void* value) = nullptr;
        // Adds `value` under `controller` to the mixer at full contribution.
        void (*mpAddValue)(void* mixer, void* controller, void* value) = nullptr;
        // A scalar mixer's value, contribution and additive part.
        void (*mpMixFloat)(void* mixer, float* pValue, float* pContribution, float* pAdditive) = nullptr;
        // A texture mixer's name at time 0: its value at half contribution or more, else empty.
        void (*mpMixString)(void* mixer, String* pValue) = nullptr;
        void (*mpMixBool)(void* mixer, bool* pValue, float* pContribution) = nullptr;
        void (*mpRemoveController)(void* mixer, void* controller) = nullptr;
        void (*mpDeleteMixer)(void* mixer) = nullptr;
    };
    static void SetTextureAnimationHooks(const TextureAnimationHooks& hooks);
    // Display names of the thirteen channels ("Move U" ... "Rotate").
    static const char* const kTextureChannelNames[13];
    // The mixer slot of a value type code: 0-12 the channels, 13 the texture, 14 visibility;
    // -1 for codes the mesh does not animate.
    static int32_t TextureAnimationSlot(int32_t typeCode);
    // Binds an animated texture value (of `typeCode`, aimed at the material texture named
    // `target`) under `controller`: the element of that texture, made from the first material
    // that names it, and its mixer of the code's slot, made when missing. False (nothing
    // changed) for other codes, names no material knows or without the hooks.
    bool ApplyTextureAnimation(void* controller, int32_t typeCode, const Symbol& target, void* value);
    // Vertex animation is not taken by meshes.
    bool ApplyVertexAnimation(void*, void*) { return false; }
    // Every texture mixer drops `controller`'s contributions.
    void RemovePlaybackController(void* controller);
    // The animated texture values into the agent's runtime properties: "<texture> - <channel>"
    // floats (the stored value moved toward the mix by its contribution, plus the additive
    // part), "<texture> - Texture" when the mix names one, "<texture> - Visible".
    void PublishAnimatedTextureValues();
    // Folds the published move and scale of the animated textures that `material` samples into
    // a texture-coordinate transform (u * scale + offset), as the batch block hands it on.
    void ApplyAnimatedTexCoordTransform(const K3MaterialInstance& material, float& scaleU, float& scaleV,
                                        float& offsetU, float& offsetV) const;
    // Deletes every mixer, then the elements.
    void ReleaseTextureAnimation();
    DCArray<LegacyTextureAnimatedValues> mLegacyTextureAnimatedValues;
    std::unique_ptr<float[]> mpLightEnvSample;
    Map<Symbol, Handle<K3Texture>> mTextureOverridesByName;
    Map<int, Handle<K3Texture>> mTextureOverridesByType;

    // ---- Procedural lines (RenderObject_MeshLines.cpp) ----
    static constexpr uint32_t kLineVertexStride = 32;  // end and side, other end and alpha
    static constexpr uint32_t kLineArgumentWords = 5;  // indirect arguments per batch
    static constexpr uint32_t kLinePassBit = 0x4000;   // a view's pass word: it draws lines
    static constexpr int32_t kLineGenerationEffect = 101;
    static constexpr int32_t kLineClearEffect = 102;
    // The line kinds `material` generates, as draw flags (crease 0x200000, boundary 0x400000,
    // jagged 0x800000, smooth 0x1000000): its flags, only while it has the generation pass.
    static uint32_t LineKindFlags(const K3MaterialInstance& material);
    // Whether a material of `instance` generates lines.
    bool InstanceGeneratesLines(const MeshInstance& instance) const;
    // The line buffers of one instance draw: for each main, fifth or sixth kind of view whose
    // depth less the object's radius is within the line fade distance, its indirect arguments,
    // line vertices and the generation parameters of every batch of the first list of `lod`;
    // then each view that draws lines clears those arguments in its line compute pass. Nothing
    // without lines in the scene, a material that makes them, compute passes, or a position
    // and a second input (texture coordinate or colour) the generation can read.
    void PrepareInstanceLines(const MeshDrawContext& context, MeshInstance& instance, const K3MeshLOD& lod,
                              const K3GFXVertexState& state, MeshViewRecord* views, int32_t viewCount);
    // The generation pass of batch `batchIndex` in `record`'s view (its compute pass), with the
    // line kinds in `variantKey`; answers its block of the view's indirect arguments, or -1.
    int32_t AddLineGeneration(const MeshDrawContext& context, MeshViewRecord& record, int32_t batchIndex,
                              const K3MeshBatch& batch, const K3MaterialInstance& material,
                              const TriangleSetInstance& set, uint32_t variantKey,
                              const K3EffectParameters& objectParameters);
    // The view's line compute pass, made on first use in a sub-view run before its passes.
    static RenderPass* LineComputePass(const MeshDrawContext& context, RenderView& view);

    // ---- Per-frame draw (the draw path: RenderObject_MeshDraw.cpp, RenderObject_MeshPasses.cpp) ----
    static constexpr int32_t kMotionBlurHoldFrames = 40;  // frames without blur after a cut
    static constexpr uint32_t kShadowListMask = 0x1000;   // the second batch list's lists
    // Copies the node's transform while the move countdown runs (twice after a move).
    void UpdateTransform(const Transform& transform);
    // The object matrix culling and the views' object-space planes take: the world matrix,
    // after the posed matrix of the "root" joint when the agent's skeleton has one.
    Matrix4 ObjectMatrix() const;
    // One mask bit per culling view, set when the object's sphere and box meet its frustum.
    void CullViews(const RenderObjectViewList& views, uint64_t* pViewMask) override;
    // The per-frame draw into the accepted views; `drawContext` is a SceneRenderSubmit.
    void Render(const RenderObjectViewList& views, uint64_t viewMask, void* drawContext) override;
    // The draw with the frame's submit record spelled out (what Render calls).
    void RenderWith(const MeshDrawContext& context, const RenderObjectViewList& views, uint64_t viewMask);
    // With the scene's cinematic light rig named by "Render CinLight Rig": its three lights and
    // scales as the object's rig block (parameter 7) in `parameters`.
    void AddCinematicRigBlock(const MeshDrawContext& context, K3EffectParameters& parameters);
    // Every view's camera-facing transform palettes of `data`: one group of parameter 8 per
    // palette, the transforms of its facing types turned to the view's camera.
    void BuildCameraFacingPalettes(const MeshDrawContext& context, const K3MeshData& data, MeshViewRecord* views,
                                   int32_t viewCount) const;
    // The programs of every triangle set for technique class `techniqueClass` and pass key.
    void SetUpPasses(int32_t techniqueClass, uint32_t passKey);
    bool SetUpTriangleSetPasses(MeshInstance& instance, TriangleSetInstance& set, const K3MeshData& data,
                                const K3MeshBatch& batch, K3MaterialInstance* material, int32_t techniqueClass,
                                uint32_t passKey);
    void RenderMeshInstance(const MeshDrawContext& context, MeshInstance& instance, const MeshObjectDraw& object,
                            MeshViewRecord* views, int32_t viewCount, const MeshLODProjection& projection);
    void RenderTriangleSet(const MeshDrawContext& context, uint32_t passMask, MeshInstance& instance,
                           MeshLODInstance& lodInstance, const K3MeshData& data, const K3MeshBatch& batch,
                           TriangleSetInstance& set, const MeshObjectDraw& object, MeshViewRecord* views,
                           int32_t viewCount, int32_t order);
    // The batch's indices against the mesh: material, textures, bone palette, local transform,
    // vertex state, index range. False for a batch that must not be drawn.
    bool CheckBatch(const MeshInstance& instance, const K3MeshData& data, const MeshLODInstance& lodInstance,
                    const K3MeshBatch& batch) const;
    // The material a batch draws with, or null when its index leads nowhere.
    K3MaterialInstance* BatchMaterial(const MeshInstance& instance, const K3MeshBatch& batch) const;
    // ORs the object's dirty bits into every triangle set.
    void PropagateDirty();

    uint32_t mPassFlags = 0;  // OR of the instances' pass flags (bit 6: a shadow-map pass)
    uint32_t mPassKey = 0;
    int32_t mPassTechnique = -1;  // the technique class of the last pass set-up
    // The main camera of the last draw: compared only, never followed.
    const void* mpLastCamera = nullptr;
    int32_t mMotionBlurHoldFrames = 0;
    bool mbMotionBlurThisFrame = false;  // the last draw allowed motion blur
    int32_t mDrawnViewCount = 0;         // views the last draw accepted
    Matrix4 mObjectBlockWorld;           // the world matrix the object block was last written with

    // Key handlers (see the table in RenderObject_MeshAttachment.cpp).
    void SetMesh(const Handle<D3DMesh>& mesh);
    void SetMeshList(const DCArray<Handle<D3DMesh>>& meshes);
    void SetGlobalScale(float scale);
    void SetAxisScale(const Vector3& scale);
    void SetConstantAlpha(float value);
    void SetConstantAlphaMultiply(float value);
    void SetEmissionColor(const Color& color);
    void SetColorCorrection(float value);
    void SetRenderStatic(bool on);
    void SetAutoFocus(bool on);
    void SetMaterialTime(float time);
    void SetDiffuseColor(const Color& color);
    void SetEnvLightGroup(const EnumK3LightEnvGroup& group);
    void SetEnvLightShadowCastGroups(const FlagsK3LightEnvGroupSet& groups);
    void SetLightEnvNode(const Symbol& name);
    void SetCinLightRig(const Symbol& name);
    void SetRenderLayerKey(int layer) { mRenderLayer = layer; }
    void SetDepthTestFunction(const ZTestFunction& function);
    void SetRenderMaskWrite(const EnumRenderMaskWrite& mask);
    void SetRenderMaskTest(const EnumRenderMaskTest& mask);
    // Stores the value; no test, no dirty bit.
    template <class V, V RenderObject_Mesh::*kMember>
    void Store(V value) { this->*kMember = value; }
    template <class V, V RenderObject_Mesh::*kMember>
    void StoreValue(const V& value) { this->*kMember = value; }
    // Stores a changed value and sets dirty bits `kDirty`, counting the change.
    template <bool RenderObject_Mesh::*kMember, uint32_t kDirty>
    void StoreChangedBool(bool value) {
        if (this->*kMember != value) {
            this->*kMember = value;
            SetDirty(kDirty, 2);
        }
    }
    template <float RenderObject_Mesh::*kMember, uint32_t kDirty>
    void StoreChangedFloat(float value) {
        if (FloatChanged(this->*kMember, value)) {
            this->*kMember = value;
            SetDirty(kDirty, 2);
        }
    }
    // Ordered with the stored value and different from it.
    static bool FloatChanged(float stored, float value);
    static EnumK3LightEnvGroup MakeEnvLightGroup(int32_t value) {
        EnumK3LightEnvGroup group;
        group.mVal = value;
        return group;
    }

private:
    void AddMeshInstance(D3DMesh* mesh, const Handle<D3DMesh>& handle, const Handle<PropertySet>& sceneProperties,
                         Set<void*>* objects);
    void ReleaseMeshInstance(MeshInstance& instance);
    void TearDownTextureInstances();
    void TearDownMaterials();
    // Material `index`'s sets stop being parents of the scene properties, unless a later
    // material uses them too.
    void ReleaseMaterialFromScene(size_t index);
    void BuildMaterialInstances();
    int AddMaterialInstance(const K3MeshMaterial& record);
    K3MaterialInstance::SetUpSettings MaterialSettings(bool force) const;
    // Marks the batches whose material or texture could not be had.
    void MarkLeftOutBatches();
    void ClearLightEnvGroups();
    // The last set of the agent's property set and its parents, breadth first, whose
    // property flags have bit 0 set; empty when none has.
    Handle<PropertySet> FindScenePropertySet() const;
    // Folds `texture` into an existing instance of the same type and texture, or appends one;
    // answers its index.
    int AddTextureInstance(const K3MeshTexture& texture);
    void BuildTextureInstances();
    void BindKeys(PropertySet& props);
    // Tells the materials whether constant alpha is active, then dirty 17.
    void UpdateAlpha();
    // The tile above the agent's node, or null.
    EnvironmentTile* FindEnvironmentTile() const;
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
