#pragma once
// ParticleBucket: the render object that holds the live particles of every emitter sharing one
// ParticleBucketKey. The scene's effects registry hands an emitter the bucket of an equal key
// or makes one with Create; the concrete object is ParticleBucketImpl<N>, N the five-bit
// attribute mask computed from the key and the renderer's capabilities, which fixes the
// particle entry layout and the vertex layout for the bucket's life. A bucket no emitter holds
// that has been empty for more than 5 seconds is deleted by the registry's update.
// Main thread only; the bucket has no lock (its per-frame jobs own the particle array between
// their submission and the end of the frame's particle jobs).
#include <cstdint>
#include <memory>

#include "core/base/Ptr.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "particles/buckets/ParticleFrameContext.h"
#include "particles/emitter/ParticleBucketKey.h"
#include "render/core/RenderObjectInterface.h"
#include "render/draw/DynamicDrawData.h"
#include "render/state/K3RenderStateBlock.h"

class HandleBase;
class K3EffectParameterBuffer;
class ParticleSprite;
struct K3EffectParameters;
struct ParticleDrawRecord;
class K3LightEnvGroupInstance;
class FrameLightingData;
class LightGroupInstance;
class ParticleAffectorGroup;
class ParticleProperties;
class Scene;
class SceneEffectsData;
struct K3EffectCacheProgram;
struct ParticleSpawnRecord;

// One vertex element: format (1 one float, 2 two floats, 4 four floats, 38 four unsigned
// normalised bytes), usage (0 POSITION, 1 NORMAL, 2 TANGENT, 5 COLOR, 6 TEXCOORD) and usage
// index. Free slots hold {0, -1, 0}.
struct ParticleVertexElement {
    int32_t mFormat = 0;
    int32_t mUsage = -1;
    int32_t mUsageIndex = 0;

    constexpr bool operator==(const ParticleVertexElement&) const = default;
};

// What a bucket reads of its key's sprite at creation. The sprite resource belongs to the
// particle geometry code; until it installs a reader (ParticleBucket::SetSpriteReader) no
// sprite resolves, and a bucket without a sprite gets zeros here.
struct ParticleBucketSpriteInfo {
    Vector2 mSpriteSize;
    int32_t mBlendMode = 0;
    int32_t mTextureX = 0;  // cells across the sprite texture
    int32_t mTextureY = 0;
};

// Parameter block 11 of a bucket: the sprite's cell counts and the key's pivot.
struct ParticleSpriteBlock {
    int32_t mTextureX = 0;
    int32_t mTextureY = 0;
    float mPivotX = 0.0f;
    float mPivotY = 0.0f;
};

class ParticleBucket : public RenderObjectInterface {
public:
    static constexpr int32_t kMaxVertexElements = 12;
    // Seconds a bucket no emitter holds may stay empty before the registry deletes it.
    static constexpr float kIdleLifetime = 5.0f;

    // Renderer capability bits a bucket reads.
    static constexpr int32_t kCapInstancedQuads = 12;
    static constexpr int32_t kCapVertexTextures = 13;
    static constexpr int32_t kCapQuadPrimitive = 15;
    static constexpr int32_t kCapSoftDepth = 16;
    static constexpr int32_t kCapLinearDepth = 17;

    // Attribute mask bits.
    static constexpr int32_t kMaskProcessorAnimation = 0x1;
    static constexpr int32_t kMaskFacing = 0x2;
    static constexpr int32_t kMaskOriented = 0x4;
    static constexpr int32_t kMaskStrip = 0x8;
    static constexpr int32_t kMaskLit = 0x10;

    // Render passes of the main draw.
    static constexpr int32_t kPassOpaque = 5;
    static constexpr int32_t kPassBlended = 6;
    static constexpr int32_t kPassLowResolution = 9;

    // Blend classes of a BlendMode value.
    enum BlendClass : int32_t { eBlendOpaque = 0, eBlendAlphaTested = 1, eBlendBlended = 2 };

    // Effect parameter ids of the bucket's own blocks: 4 the object block, 5 the light block
    // (below full feature level only), 11 the sprite block.
    static constexpr int32_t kParamObject = 4;
    static constexpr int32_t kParamLights = 5;
    static constexpr int32_t kParamSprite = 11;
    static constexpr uint32_t kObjectBlockBytes = 108;
    static constexpr uint32_t kLightBlockBytes = 960;
    static constexpr uint32_t kSpriteBlockBytes = 16;

    // The effects the bucket draws with, and the features of theirs it chooses (bit i of a
    // feature mask is feature i of the renderer's list). ENV_LIGHTING is a variant feature:
    // lit buckets (mask bit 4) draw with it, and its variants read the lighting contribution.
    static constexpr int32_t kEffectParticle = 1;             // "Particle"
    static constexpr int32_t kEffectParticleLinearDepth = 2;  // "ParticleForceLinearDepth"
    static constexpr int32_t kFeatureSoftDepth = 7;
    static constexpr int32_t kFeatureFacing = 8;
    static constexpr int32_t kFeatureFacing3D = 9;
    static constexpr int32_t kFeatureSmoothAnimation = 10;
    static constexpr int32_t kFeatureVertexTexture = 11;
    static constexpr int32_t kFeatureRotation3D = 12;
    static constexpr int32_t kFeatureRotation3DTexture = 13;
    static constexpr int32_t kFeatureTexcoord = 14;
    static constexpr int32_t kFeatureEnvLighting = 41;
    // Render-object dirty bit that makes the next frame choose the effect programs again.
    static constexpr uint32_t kDirtyEffectPrograms = 0x20;

    // Bit 0x10 of the second draw-flag word: the bucket is lit by its light environment.
    static constexpr uint32_t kDrawFlagLit = 0x10;
    // Bits 0x4000 (opaque-like) and 0x8000 (blended) of the first draw-flag word: the pass
    // kind of the bucket's blend mode, as mesh triangle sets carry it.
    static constexpr uint32_t kDrawFlagPassOpaque = 0x4000;
    static constexpr uint32_t kDrawFlagPassBlended = 0x8000;
    // Bit 0x80000 of the first draw-flag word: soft depth test.
    static constexpr uint32_t kDrawFlagSoftDepth = 0x80000;
    // Bits a frame's draws add: particle linear depth is on (the renderer feature, or a
    // low-resolution bucket), and the draw writes linear depth.
    static constexpr uint32_t kDrawFlagParticleLinearDepth = 0x40000;
    static constexpr uint32_t kDrawFlagLinearDepthWrite = 0x100000;
    // The light-environment buffer's parameter: the medium2 block at technique level 2, the
    // forward block at the others.
    static constexpr int32_t kParamLightEnvMedium2 = 17;
    static constexpr int32_t kParamLightEnvForward = 18;

    // Fills the sprite information of a key's sprite handle; false when it does not resolve.
    using SpriteReader = bool (*)(const HandleBase& sprite, ParticleBucketSpriteInfo* pOut);
    static void SetSpriteReader(SpriteReader reader);
    // A sheet of `cellsX` x `cellsY` cells can be drawn from: both counts positive and their
    // product within 32 bits.
    static bool IsUsableSpriteGrid(int32_t cellsX, int32_t cellsY);

    // The attribute mask of `key` under the renderer capability word `capabilities` and the
    // full-feature-level answer; `pOutInstanced` (may be null) tells whether particles draw
    // as instanced quads.
    static int32_t ComputeAttributeMask(const ParticleBucketKey& key, uint32_t capabilities, bool fullFeatureLevel,
                                        bool* pOutInstanced);
    // The renderer's capability word and feature level as the bucket reads them: the render
    // device's capability set (the headless device reports the Direct3D 11 renderer's), and
    // always full feature level (as on the Direct3D 11 renderer).
    static uint32_t GetRendererCapabilities();
    static bool IsFullFeatureLevel();
    // 0 opaque, 1 alpha-tested, 2 blended for a BlendMode value.
    static BlendClass GetBlendClass(int32_t blendMode);
    // The feature masks of the main and the linear-depth program of `key` under
    // `capabilities`: smooth animation (both), soft depth or low resolution (main), facing and
    // facing 3D for Streak and StripFacing, 3D rotation for Quad and Strip (with its texture
    // form when `fourthTexture`: the properties fill texture slot 3), facing for other
    // geometry with face direction (both), the strip coordinate for strips (main), vertex
    // textures with capability bit 13 (both), and ENV_LIGHTING when lit (main).
    static void ComputeEffectFeatures(const ParticleBucketKey& key, uint32_t capabilities, bool fullFeatureLevel,
                                      bool fourthTexture, uint64_t* pMain, uint64_t* pLinearDepth);

    // The bucket for `key` in `manager`'s scene, of the class its mask chooses, under the
    // renderer's capabilities. Never null. Called by the registry, which links it.
    static ParticleBucket* Create(const ParticleBucketKey& key, SceneEffectsData* manager);
    // The same under explicit capabilities (tests and tools).
    static ParticleBucket* Create(const ParticleBucketKey& key, SceneEffectsData* manager, uint32_t capabilities,
                                  bool fullFeatureLevel);

    ~ParticleBucket() override;
    ParticleBucket(const ParticleBucket&) = delete;
    ParticleBucket& operator=(const ParticleBucket&) = delete;

    // The frame call, after the scene's emitters have spawned: with no particle the empty
    // time grows by the frame time and nothing runs; with particles the frame goes to
    // DispatchFrameJobs with the simulation and vertex jobs of the bucket's mask, and a refused
    // frame drops every particle.
    virtual void PrepareFrame(const ParticleFrameContext& context) = 0;
    using RenderObjectInterface::Update;  // the frame's per-frame update of render objects
    // Hands one frame of `particleCount` particles to the jobs. Refused (false, nothing
    // submitted) when the context's level of detail is not the key's, or when some view sees
    // the bucket and its sprite does not load. A view counts when it draws the bucket's pass
    // and the bounds (moved into world space by the local-space owner's world matrix) meet its
    // six planes; each such view gets vertex memory of GetVertexCount vertices from the frame's
    // heap and a vertex job context (none, and no vertices, when the count is 0 or the heap
    // refuses). The simulation job takes min(frame time, 1 s) x the scene's time scale (0 while
    // the scene is not active); its pending count is added before it is submitted and taken
    // back when the scheduler refuses it. Without a scheduler the jobs run here.
    bool DispatchFrameJobs(const ParticleFrameContext& context, int32_t particleCount, void (*simulationJob)(void*),
                           void (*vertexJob)(void*));
    // A view's draws once the frame's jobs are done (`data` is its ParticleDrawRecord): the
    // written count becomes the primitives of its draw items (one of the frame group's
    // callbacks, on the thread that finishes the group). A count of 0 changes nothing.
    static void OnFrameJobsDone(void* data);
    // The visible views of the last accepted frame (empty after a refusal or an empty frame);
    // its memory is the frame heap's and is valid until that heap is reset.
    const ParticleFrameViewJobs& GetFrameViewJobs() const { return mFrameViewJobs; }
    // Appends one particle per record, moved on by its age within the frame; the empty time
    // becomes 0. Records are read only and not kept.
    virtual void AddParticles(const ParticleSpawnRecord* records, int32_t count) = 0;
    // Removes the particles of `state`, or every particle when it is null; the reserved count
    // drops by one per particle and never below 0.
    virtual void KillParticles(ParticleEmitterState* state) = 0;
    virtual int32_t GetParticleCount() const = 0;

    // The particle array read as a chain, in array order (the order of adding while none was
    // removed): fraction `t` 0 is the first particle, 1 the last. Both are queries only, run
    // while no job of the bucket's frame runs. The base holds no particles: false, nothing
    // written.
    // The particle nearest `t` (clamped to [0, 1]; not a number counts as 0), halves rounded
    // up: its position and its velocity at unit length (a squared length below 1e-20 is
    // written as stored). False, outputs untouched, when the bucket is empty.
    virtual bool SampleNearest(float t, Vector3* pOutPosition, Vector3* pOutDirection) const;
    // The point and unit direction between the two particles around `t`, interpolated. False,
    // outputs untouched, when there is no segment at `t`: fewer than two particles, `t` below
    // 0, at 1 or above, or not a number.
    virtual bool GetPointAlongParticles(float t, Vector3* pOutPosition, Vector3* pOutDirection) const;

    // No user and empty for more than 5 seconds.
    bool IsFinished() const { return mUserCount == 0 && mTimeEmpty > kIdleLifetime; }
    void AddUser() { ++mUserCount; }
    void RemoveUser() { --mUserCount; }
    void AddReserved(int32_t delta) { mReservedCount += delta; }
    // Quad or Strip geometry (mask bit 2).
    bool IsOriented() const { return mKey.mGeometry == 2 || mKey.mGeometry == 4; }

    const ParticleBucketKey& GetKey() const { return mKey; }
    int32_t GetAttributeMask() const { return mAttributeMask; }
    bool IsInstanced() const { return mbInstanced; }
    int32_t GetPass() const { return mPass; }
    BlendClass GetBlendClassOfBucket() const { return mBlendClass; }
    int32_t GetBlendMode() const { return mBlendMode; }
    uint32_t GetDrawFlags(int32_t word) const { return mDrawFlags[word & 1]; }
    // The render states of the bucket's draws, in the renderer's packed words; the readers
    // below answer from them.
    const K3RenderStateBlock& GetRenderState() const { return mRenderState; }
    bool WritesDepth() const { return mRenderState.GetValue(eRSF_DepthWrite) != 0; }
    // The 4-bit colour write mask of the main draw (15 opaque and low resolution, 7 blended).
    uint32_t GetColorWriteMask() const { return mRenderState.GetValue(eRSF_ColorWriteMask); }
    // Stencil: off with mask test "None"; otherwise the reference written or tested (64 for
    // "Set", 0 for "Clear").
    bool UsesStencil() const { return mRenderState.GetValue(eRSF_StencilTest) != 0; }
    uint32_t GetStencilReference() const { return mRenderState.GetValue(eRSF_StencilRef); }
    // The buffer of the bucket's parameter blocks (one reference held), and the byte offset
    // of block `id` in it (-1 when the bucket has no such block).
    K3EffectParameterBuffer* GetParameterBuffer() const { return mpParameterBuffer.Get(); }
    int32_t GetParameterBlockOffset(int32_t id) const;
    bool TestsDepth() const { return mRenderState.GetValue(eRSF_DepthTest) != 0; }
    // Below full feature level, the bucket's own lights of the key's lighting group (null
    // without a group name or at full feature level).
    LightGroupInstance* GetLightGroupInstance() const { return mpLightGroupInstance.get(); }
    // The light-environment group the bucket registered for, or -1 when it has none.
    int32_t GetLightEnvGroup() const { return mLightEnvGroup; }
    // At full feature level, the bucket's per-object lights of that group, registered with
    // its scene's lighting data while the bucket lives (null without a group).
    K3LightEnvGroupInstance* GetLightEnvInstance() const { return mpLightEnvInstance.get(); }
    ParticleAffectorGroup* GetAffectorGroup() const { return mpAffectorGroup; }
    const Vector2& GetSpriteSize() const { return mSpriteSize; }
    // The box around the particles written by the last simulation step.
    const Vector3& GetBoundsMin() const { return mBoundsMin; }
    const Vector3& GetBoundsMax() const { return mBoundsMax; }
    const ParticleSpriteBlock& GetSpriteBlock() const { return mSpriteBlock; }
    float GetTimeEmpty() const { return mTimeEmpty; }
    int32_t GetUserCount() const { return mUserCount; }
    int32_t GetReservedCount() const { return mReservedCount; }
    const ParticleVertexElement* GetVertexElements() const { return mVertexElements; }
    uint32_t GetVertexElementCount() const { return mVertexElementCount; }
    uint32_t GetVertexLayoutHash() const { return mVertexLayoutHash; }
    // Bytes of one vertex of the bucket's layout.
    uint32_t GetVertexSize() const;
    // The vertex elements as the renderer's dynamic draws take them.
    const DynamicVertexElement* GetDrawElements() const { return mDrawElements; }

    // Chooses the two effect programs for the bucket's features (K3EffectCache::FindProgram
    // at the current technique level; null while the effect cache lacks them) and clears
    // dirty bit 0x20. `properties` (may be null) tells whether texture slot 3 is filled; a
    // layout without a program that reads that map draws without it.
    void UpdateEffectPrograms(const ParticleProperties* properties);
    uint64_t GetMainFeatures() const { return mMainFeatures; }
    uint64_t GetLinearDepthFeatures() const { return mLinearDepthFeatures; }
    K3EffectCacheProgram* GetMainProgram() const { return mpMainProgram; }
    K3EffectCacheProgram* GetLinearDepthProgram() const { return mpLinearDepthProgram; }
    // The main program without the soft depth test, for views that keep no copy of their depth.
    K3EffectCacheProgram* GetMainProgramWithoutSoftDepth() const { return mpMainProgramHard; }
    // Vertices one view's buffer holds for `particleCount` particles: r = the larger of the
    // count and the reserved count; strips take 2r (2r + 2(r - 1)d with d subdivisions of the
    // unique owner's strip at the key's level of detail), instanced buckets r, others 4r.
    // Counted in 64 bits: a count above kMaxViewVertices (subdivisions from damaged data, say)
    // gives 0, and the view is not drawn.
    uint32_t GetVertexCount(int32_t particleCount) const;
    static constexpr uint32_t kMaxViewVertices = 1u << 22;
    // The records of a strip of `points` listed particles at `subdivisions`:
    // 2 (points + subdivisions (points - 1)), 0 below two points.
    static uint64_t CountStripRecords(uint64_t points, uint64_t subdivisions);
    // The request for a view's dynamic vertex buffer of `vertexCount` vertices: the bucket's
    // elements and layout hash (records of the same hash are reused first), the renderer's
    // shared quad indices for quads drawn as triangle lists, no indices for strips, for
    // instanced buckets and where the quad primitive exists (capability bit 15).
    DynamicDrawRequest GetVertexRequest(uint32_t vertexCount) const;
    // The strip subdivisions of the unique owner at the key's level of detail (0 without one),
    // rounded to the nearest integer; 0 as well when the scaled count is not a number or does
    // not fit 31 bits.
    int32_t GetStripSubdivisions() const;
    // The same rounding of `subdivisions` x `divisionScale`.
    static int32_t RoundStripSubdivisions(int32_t subdivisions, float divisionScale);

    // The frame's light choice for the bucket's light-environment record: its particles'
    // bounding sphere (the bounds' centre, half their diagonal) against the lights of its
    // group in `lighting`. False when the bucket has no record or is not lit; true when the
    // choice ran (the record's entries, count and flags are then this frame's).
    // With `frame`, a changed choice is written into the record's buffer there.
    bool ChooseLights(const FrameLightingData& lighting, RenderFrame* frame = nullptr);
    // Below full feature level: takes `instance`'s lights from its scene group (found by name
    // when it has none yet; never made) and writes them into the bucket's light block (5)
    // with the identity matrix, through `frame`'s upload batch when given. The group instance
    // keeps no needs-update mark, so every frame that sees the bucket refreshes it (lights
    // move). False, the block left as it was, without an instance, a group or a block.
    bool UpdateLightGroup(LightGroupInstance* instance, RenderFrame* frame = nullptr);

    // The registry's bucket list links.
    ParticleBucket* mpPrev = nullptr;
    ParticleBucket* mpNext = nullptr;

protected:
    ParticleBucket(Scene* scene, bool instanced);

    // Appends one vertex element and refreshes the layout hash; false when all twelve slots
    // are taken.
    bool AppendVertexElement(int32_t format, int32_t usage, int32_t usageIndex);

    ParticleBucketKey mKey;
    ParticleAffectorGroup* mpAffectorGroup = nullptr;  // not owned
    Vector2 mSpriteSize;
    ParticleSpriteBlock mSpriteBlock;
    float mTimeEmpty = 0.0f;
    int32_t mUserCount = 0;
    int32_t mReservedCount = 0;
    Vector3 mBoundsMin;
    Vector3 mBoundsMax;
    int32_t mAttributeMask = 0;
    int32_t mPass = 0;
    int32_t mBlendMode = 0;
    BlendClass mBlendClass = eBlendOpaque;
    K3RenderStateBlock mRenderState = K3RenderStateBlock::GetDefault();
    Ptr<K3EffectParameterBuffer> mpParameterBuffer;
    int32_t mLightBlockOffset = -1;
    uint32_t mDrawFlags[2] = {0, 0};
    int32_t mLightEnvGroup = -1;
    std::unique_ptr<LightGroupInstance> mpLightGroupInstance;
    std::unique_ptr<K3LightEnvGroupInstance> mpLightEnvInstance;
    ParticleVertexElement mVertexElements[kMaxVertexElements];
    DynamicVertexElement mDrawElements[kMaxVertexElements];
    uint32_t mVertexElementCount = 0;
    uint32_t mVertexLayoutHash = 0;
    bool mbInstanced = false;
    uint32_t mCapabilities = 0;  // the renderer capabilities the bucket was made under
    bool mbFullFeatureLevel = true;
    uint64_t mMainFeatures = 0;
    uint64_t mLinearDepthFeatures = 0;
    K3EffectCacheProgram* mpMainProgram = nullptr;  // owned by the effect cache
    K3EffectCacheProgram* mpLinearDepthProgram = nullptr;
    K3EffectCacheProgram* mpMainProgramHard = nullptr;  // mpMainProgram's features less soft depth
    // Set by the first simulation step that could not get its scratch memory, so that the
    // console hears of it once per bucket, not every frame.
    bool mbScratchFailureReported = false;
    ParticleFrameViewJobs mFrameViewJobs;

private:
    // The parameters every view's draw shares this frame, on the context's heap: the object
    // block (the local-space owner's world matrix or the identity), the sheet block, the
    // sprite's texture (slot 40) and the properties' four (113-116), each only when described,
    // and for the soft depth test the linear depth (53; quarter size at low resolution). A lit
    // bucket merges its group's lights (their flags ORed into `pFlags`) and binds its own
    // light-environment buffer, filled for this frame.
    bool BuildFrameParameters(const ParticleFrameContext& context, const ParticleProperties* properties,
                              const ParticleSprite& sprite, K3EffectParameters* pOut, uint32_t* pFlags);
    // The lit bucket's own light choice this frame, its buffer written into `frame` and bound
    // in `pOut` (17 at technique level 2, else 18). False when the heap refuses.
    bool BindLightEnvBuffer(const FrameLightingData& lighting, RenderFrame* frame, LinearHeap& heap,
                            K3EffectParameters* pOut);
    // `shared` with target `depthCopy` as the depth buffer (52) a soft-depth draw reads.
    const K3EffectParameters* BuildSoftDepthParameters(LinearHeap& heap, const K3EffectParameters& shared,
                                                       int32_t depthCopy) const;
    // One view's dynamic vertex buffer of `vertexCount` vertices and its draw items (the main
    // pass, and pass 13 for linear depth where the main draw cannot write it), the record
    // filled and its callback queued on the context's group. False, nothing drawn in the
    // view, without a pass, frame, group, program or buffer.
    bool AddViewDraws(const ParticleFrameContext& context, const ParticleFrameView& view,
                      const K3EffectParameters& parameters, uint32_t flags, uint32_t vertexCount,
                      void** pOutVertices, ParticleDrawRecord* record);
    // The steps of Create after construction.
    void SetUp(const ParticleBucketKey& key, SceneEffectsData* manager, uint32_t capabilities, bool fullFeatureLevel);
    void SetUpRenderState();
    // Sizes the parameter buffer for the bucket's blocks and writes the object, sprite and
    // (below full feature level) constant light blocks.
    void SetUpParameterBlocks(bool fullFeatureLevel);
    void CreateLightEnvInstance();
    // Unregisters the light-environment record from the scene's lighting data and deletes it.
    void ReleaseLightEnvInstance();
};
