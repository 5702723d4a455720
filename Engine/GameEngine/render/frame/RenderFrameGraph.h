#pragma once
// One frame's description of everything the render thread draws, as plain records on the
// frame's linear heap: a graph of render scenes; each scene's views; each view's ordered items,
// each a pass or a nested view (a link); each pass's draw and dispatch items. The main thread
// builds the graph and prepares it (render-target table, camera blocks); the render thread
// executes it (RenderFrameGraphExecute.cpp) and resets it. Nothing is freed one by one: the
// records go with the heap.
//
// Parameters are inherited by merging: scene set = frame set + scene group; view set = scene
// set + the view's parameters (+ its light group); pass set = view set + the pass's parameters
// + the camera block of its camera, view type, size and viewport (shared within a scene).
#include <cstdint>

#include "core/math/vectors/Vector4.h"
#include "core/math/shapes/Viewport.h"
#include "render/draw/DynamicDrawData.h"
#include "render/draw/PassItemLists.h"
#include "render/effects/K3EffectParameters.h"
#include "render/params/ParameterBlocks.h"
#include "render/target/K3RenderTargetSet.h"
#include "render/target/RenderTargetTable.h"

class Camera;
class FrameRenderTargets;
class HandleBase;
class K3Texture;
class LinearHeap;
class RenderFrame;
class RenderGraphDevice;
class RenderPass;
class RenderScene;
class RenderView;
class RenderFrameGraph;
class Scene;
struct K3ComputeInst;
struct K3EffectCacheVariant;
struct K3EffectTextureRecord;
struct K3RenderInst;

constexpr int32_t kRenderPassSlotCount = 17;  // slots 0-16 are kept per view; 17 is "no slot"

// The kind of a pass in slot `slot`: 0 for slots 0, 1 and 14; 2 for slot 17; 1 otherwise.
int32_t GetRenderPassSlotKind(int32_t slot);

struct RenderSceneParams {
    Scene* mpGameScene = nullptr;
    int32_t mKind = 0;
    uint8_t mDrawFlag = 0;
    uint8_t mbReflections = 0;
};

struct RenderViewParams {
    Camera* mpCamera = nullptr;  // null: an orthographic unit camera is made
    float mWidthFraction = 1.0f, mHeightFraction = 1.0f, mXFraction = 0.0f, mYFraction = 0.0f;
    float mMinDepth = 0.0f, mMaxDepth = 1.0f;
    int32_t mBorder = 0;  // pixels cut from every side of each pass viewport
    int32_t mViewType = 0;  // 0 main, 1 shadow map, 5 debug, 5-7 lit like 0, 8 light assignment
    K3EffectParameters mParams;
    uint32_t mFlags = 0;
    Vector4 mClipPlanes[4];
    uint32_t mClipPlaneCount = 0;
    uint8_t mCasterFlag = 1;
    uint8_t mStateFlag = 1;  // the depth clipping (render-state field 31) of the view's mesh draws
    uint8_t mEnabled = 1;  // 0: the view draws nothing and only gives back its uses
    // What scene objects read of the view: whether they cull themselves against its camera and
    // the environment-light groups it draws (0: all).
    uint8_t mbCullObjects = 1;
    uint32_t mEnvLightGroupMask = 0;
    // The instances each object draw of the view makes (a directional light's cascades drawn
    // at once into their atlas, view type 4).
    uint16_t mInstanceCount = 1;
};

struct RenderPassParams {
    float mWidthFraction = 1.0f, mHeightFraction = 1.0f, mXFraction = 0.0f, mYFraction = 0.0f;
    float mMinDepth = 0.0f, mMaxDepth = 1.0f;
    uint32_t mRequireAllSlots = 0;  // run only when every listed slot has items
    uint32_t mRequireAnySlot = 0;   // run when any listed slot has items
    int32_t mSlot = 17;
    int32_t mKind = 2;
    K3RenderTargetIDSet mTargets;
    float mClearColor[4] = {};
    float mClearDepth = 1.0f;
    int32_t mClearStencil = 0;
    uint8_t mClearColorFlag = 0, mClearDepthFlag = 0, mClearStencilFlag = 0;
    int32_t mMarkerId = 0;
    K3EffectParameters mParams;
    int32_t mWidth = 0, mHeight = 0;  // 0: derived from the targets (or the window)
    float mStateA = 0.0f, mStateB = 1.0f;
    uint8_t mBackBuffer = 0;
    uint8_t mFirstUseHook = 0;
    uint8_t mFlipSameTargets = 0;
    uint8_t mClearOnChange = 1;
    uint8_t mOwnClearValues = 0;
    uint8_t mOwnViewport = 0;
    uint8_t mEnabled = 1;

    explicit RenderPassParams(int32_t colorTarget = -1) { mTargets.Init(colorTarget); }
};

// What a view's main passes render to.
struct RenderTargetSetup {
    K3RenderTargetIDSet mTargets;
    float mClearColor[4] = {};
    float mClearDepth = 1.0f;
    int32_t mClearStencil = 0;
    uint8_t mClearColorFlag = 0, mClearDepthFlag = 0, mClearStencilFlag = 0;
    uint8_t mBackBuffer = 0;
    // The first pass clears with these values rather than the targets' own (or, on the back
    // buffer, the display's background colour).
    uint8_t mbOwnClearValues = 0;
};

// A list of render-target ids on the heap, appended at the tail.
struct RenderTargetIdList {
    struct Node {
        Node* mpNext;
        int32_t mID;
    };
    Node* mpHead = nullptr;
    Node* mpTail = nullptr;
    int32_t mCount = 0;
    void Append(LinearHeap& heap, int32_t id);
};

// The item links of a view: a pass (kind 0) or a nested view (kind 1).
struct RenderViewItem {
    RenderViewItem* mpPrev = nullptr;
    RenderViewItem* mpNext = nullptr;
    int32_t mItemKind = 0;
};

struct RenderViewLink : RenderViewItem {
    uint8_t mFlags[3] = {1, 1, 0};  // push, pop at end, flip on push
    RenderView* mpView = nullptr;
};

// One camera's parameters in a scene, shared by every pass with the same key.
struct RenderCameraBlock {
    RenderCameraBlock* mpNext = nullptr;
    int32_t mViewType = 0;
    Camera* mpCamera = nullptr;
    PixelViewport mViewport;
    Vector4 mClipPlanes[4];
    uint32_t mClipPlaneCount = 0;
    int32_t mWidth = 0, mHeight = 0;
    K3EffectParameterGroup* mpGroup = nullptr;
    void* mpBufferData[29] = {};
    K3EffectParameters mParams;
};

class RenderPass : public RenderViewItem {
public:
    using Callback = void (*)(RenderPass* pass, uint32_t frameCounter, void* data);

    void SetName(const char* format, ...);
    const char* GetName() const { return mpName; }
    // Items on the pass's lists (newest first), each pointing at the pass's parameter set.
    K3RenderInst* AddInst(const K3RenderInst& inst);
    K3RenderInst* NewInst();
    K3RenderInst* NewInstWithParameters(const K3EffectParameters& params);
    K3ComputeInst* AddDispatch(const K3EffectParameters& params);
    K3ComputeInst* NewDispatch();
    void AddReleaseTarget(FrameRenderTargets& uses, int32_t id);
    void AddCallback(Callback callback, void* data);
    bool HasItems() const { return mDraws.mDrawItemCount + mDraws.mComputeItemCount > 0; }

    RenderView* mpView = nullptr;
    RenderPass* mpScenePrev = nullptr;
    RenderPass* mpSceneNext = nullptr;
    LinearHeap* mpHeap = nullptr;
    RenderPassParams mParams;
    const char* mpName = "Pass";
    K3EffectParameters mPassParams;
    PassItemLists mDraws;
    PixelViewport mViewport;
    RenderTargetIdList mReleaseList;
    struct CallbackNode {
        CallbackNode* mpNext;
        Callback mpFunction;
        void* mpData;
    };
    CallbackNode* mpCallbacks = nullptr;
    CallbackNode* mpCallbacksTail = nullptr;
    int32_t mWidth = 0, mHeight = 0;
};

class RenderView {
public:
    // The flag of views that draw dialog texts: a scene's camera view carries it; insets,
    // shadow and debug views do not.
    static constexpr uint32_t kFlagText = 0x40;

    void SetName(const char* format, ...);
    const char* GetName() const { return mpName; }

    // A pass of this view, not listed anywhere yet.
    RenderPass* CreatePass(const RenderPassParams& params, FrameRenderTargets& uses);
    // Lists `pass` in this view; a pass with slot 0-16 takes that slot of its own view (a
    // later one replaces an earlier one; both stay listed). Counts its target uses.
    void RegisterPass(RenderPass* pass, FrameRenderTargets& uses);
    RenderPass* AddPass(const RenderPassParams& params, FrameRenderTargets& uses);
    RenderPass* AddPassOf(RenderView* owner, const RenderPassParams& params, FrameRenderTargets& uses);
    // Nested views, executed in place with the link's three flags.
    void AddSubView(const uint8_t flags[3], RenderView* view);
    RenderView* CreateSubView(const uint8_t flags[3], const RenderViewParams& params);
    RenderView* CreateSubViewLike(const uint8_t flags[3]);
    // A nested view like this one, executed just before `before` (an item of this view; at
    // the end when null), so that it can prepare what that pass reads.
    RenderView* CreateSubViewLikeBefore(const uint8_t flags[3], RenderViewItem* before);
    // The same with its own parameters.
    RenderView* CreateSubViewBefore(const uint8_t flags[3], const RenderViewParams& params, RenderViewItem* before);
    // The six main passes (slots 3-8) after the light-assignment view.
    void AddMainPasses(FrameRenderTargets& uses, const RenderTargetSetup& setup, int32_t gameWidth, int32_t gameHeight);
    RenderView* GetLightAssignmentView(FrameRenderTargets& uses, int32_t width, int32_t height);
    RenderPass* GetPass(int32_t slot) const { return slot >= 0 && slot < kRenderPassSlotCount ? mpSlots[slot] : nullptr; }
    Scene* GetGameScene() const;
    void AddReleaseTarget(FrameRenderTargets& uses, int32_t id);
    // An item on the pass of `slot`; null when the slot has no pass.
    K3RenderInst* NewInst(int32_t slot);
    K3RenderInst* AppendInst(int32_t slot, const K3RenderInst& inst);
    K3ComputeInst* AddDispatch(const K3EffectParameters& params);
    // Passes that regenerate the mip chain of `regionCount` regions (x, y, width, height in
    // texture coordinates, 4 floats each) of array slice `slice` of target `id`
    // (GenerateArraySliceMips). False when the target cannot be described.
    bool GenerateRegionMips(FrameRenderTargets& uses, int32_t id, int32_t slice, const float* regions,
                            int32_t regionCount, int32_t quality);

    RenderView* mpPrev = nullptr;  // the graph's view list
    RenderView* mpNext = nullptr;
    RenderView* mpScenePrev = nullptr;  // the scene's view list
    RenderView* mpSceneNext = nullptr;
    LinearHeap* mpHeap = nullptr;
    uint32_t mFrameNumber = 0;
    const char* mpName = "View";
    RenderScene* mpScene = nullptr;
    RenderViewParams mParams;
    uint32_t mFlags = 0;
    RenderViewItem* mpFirstItem = nullptr;
    RenderViewItem* mpLastItem = nullptr;
    uint32_t mSlotMask[2] = {};
    RenderPass* mpSlots[kRenderPassSlotCount] = {};
    RenderView* mpLightAssignment = nullptr;
    RenderTargetIdList mReleaseList;
    K3EffectParameters mViewParams;
    K3EffectParameterGroup* mpLightGroup = nullptr;
    // The compute pass, run before the view's passes, that clears the indirect arguments and
    // generates the procedural lines its line passes draw; made by the first mesh with lines.
    RenderPass* mpLineCompute = nullptr;

private:
    void AppendItem(RenderViewItem* item);
};

// The scene values the scene block is written from.
struct RenderSceneValues {
    float mFogColor[4] = {};
    float mColorFilter[4] = {};
    float mShadowColor[4] = {};
    float mEnvShadowMomentBias = 0, mEnvShadowDepthBias = 0, mEnvShadowLightBleedReduction = 0;
    float mCinShadowMomentBias = 0, mCinShadowDepthBias = 0, mCinShadowLightBleedReduction = 0;
    float mFogNear = 0, mFogFar = 0;
    uint8_t mDrawFlag = 0;
    float mNprLinesFalloff = 0, mNprLinesBias = 0, mNprLinesAlphaFalloff = 0, mNprLinesAlphaBias = 0;
    float mLevelWhitePoint = 1, mLevelBlackPoint = 0, mLevelIntensity = 1;
};

// The depth-of-field and post settings of a game scene ("FX DOF Enabled", "FX DOF Near" ...).
struct ScenePostSettings {
    bool mbDofEnabled = false;
    float mDofNear = 0, mDofFar = 0, mDofNearFalloff = 0, mDofFarFalloff = 0, mDofNearMax = 0, mDofFarMax = 0;
    float mDofDebug = 0, mDofCoverageBoost = 0, mDofVignetteMax = 0;
    bool mbDofFovAdjust = false;
    // "FX DOF Auto Focus Enabled": the focus range is the scene's automatic one, (near, far)
    // (Scene::GetAutoFocusRange for each camera block's camera); an empty range (near not
    // below far) focuses from 0 to the camera's far clip.
    bool mbAutoFocus = false;
    float mAutoFocusNear = 0, mAutoFocusFar = 0;
};

// The scene values of `scene` (zeros without one, the level terms from the render
// preferences), converted to linear colour when `linear`.
void FillRenderSceneValues(const Scene* scene, uint8_t drawFlag, bool linear, RenderSceneValues* pOut);
// The depth-of-field settings of `scene`.
void ReadScenePostSettings(const Scene& scene, ScenePostSettings* pOut);
// The levels, tone-map, bloom and vignette values of `scene` into `pOut` (the vignette tint
// converted to linear colour when `linear`).
void FillScenePostValues(const Scene& scene, bool linear, RenderPostValues* pOut);
// The brush values of `scene` into `pOut`.
void FillSceneBrushValues(const Scene& scene, RenderBrushValues* pOut);
// "BufferScene" from scene values.
void WriteSceneBuffer(void* block, const RenderSceneValues& values);

// The camera's part of a camera block's post values: its far clip, focal length and radial
// blur (the tint converted to linear colour when `linear`).
void FillCameraPostValues(const Camera& camera, bool linear, RenderPostValues* pOut);

// The depth-of-field part of a camera block's post values: the camera's own when it has depth
// of field enabled, else the scene's when enabled, else nothing. Far 0 becomes the camera's
// far clip; falloffs are at least 0.01; maxima and the coverage boost within [0, 1].
void BuildDepthOfFieldValues(const Camera& camera, const ScenePostSettings& scene, int32_t techniqueLevel,
                             int32_t gameViewMax, RenderPostValues* pOut);

class RenderScene {
public:
    void SetName(const char* format, ...);
    const char* GetName() const { return mpName; }
    RenderView* CreateView(const RenderViewParams& params);
    // The parameters of the camera block for this key, made on first request.
    K3EffectParameters GetCameraParameters(int32_t viewType, Camera* camera, const Vector4* clipPlanes,
                                           uint32_t clipPlaneCount, int32_t width, int32_t height,
                                           const PixelViewport& viewport);
    // Writes every camera block's buffers (at prepare time).
    void UpdateCameraBuffers();
    // The texture of `handle` for sampler `id` (40-116), loaded first when it is not and marked
    // used in `frame`, written into slots[id - 40]; null (the slot left) without one.
    K3Texture* BindSceneTexture(int32_t id, const HandleBase& handle, K3EffectTextureRecord* slots, RenderFrame* frame);
    // The scene layer: the game scene's textures, values and "BufferScene" in one group.
    bool BuildSceneLayer(const RenderSceneParams& params);

    static constexpr uint32_t kFlagReflections = 1u << 2;  // the reflection texture resolved
    int32_t GetCameraBlockCount() const;

    RenderScene* mpPrev = nullptr;
    RenderScene* mpNext = nullptr;
    LinearHeap* mpHeap = nullptr;
    uint32_t mFrameNumber = 0;
    const char* mpName = "Scene";
    RenderFrameGraph* mpGraph = nullptr;
    Scene* mpGameScene = nullptr;
    int32_t mKind = 0;
    RenderSceneValues mValues;
    ScenePostSettings mPostSettings;
    uint32_t mFlags = 0;
    K3EffectParameters mSceneParams;
    K3EffectParameterGroup* mpSceneGroup = nullptr;
    K3Texture* mpGoboTexture = nullptr;
    RenderCameraBlock* mpCameraBlocks = nullptr;
    RenderCameraBlock* mpCameraBlocksTail = nullptr;
    RenderView* mpFirstView = nullptr;
    RenderView* mpLastView = nullptr;
    RenderPass* mpFirstPass = nullptr;
    RenderPass* mpLastPass = nullptr;
};

class RenderFrameGraph {
public:
    // Flag copied into scenes and views when linear depth is off.
    static constexpr uint32_t kFlagNoLinearDepth = 0x20000;

    RenderFrameGraph(LinearHeap& heap, uint32_t frameNumber, RenderFrame* renderFrame);
    RenderFrameGraph(const RenderFrameGraph&) = delete;
    RenderFrameGraph& operator=(const RenderFrameGraph&) = delete;

    // The frame layer of every scene's parameters (main thread, once per frame, before the
    // scenes): the frame's depth, linear depth, stencil, G-buffer, occlusion and shadow targets
    // and the random and tetrahedral lookup textures as samplers 52-59, 77 and 78; the null
    // effect; and marks the default parameter buffer used. False when the heap refuses.
    bool BuildFrameParameters();
    // Starts making the null effect that every frame's parameters take, once the effect
    // packages are read: made by the first frame, it kept that frame from being drawn until
    // a render thread retry after its jobs.
    static void StartNullEffectCreation();
    K3EffectCacheVariant* GetNullEffect() const { return mpNullEffect; }
    K3EffectParameterGroup* GetFrameGroup() const { return mpFrameGroup; }

    RenderScene* CreateScene(const RenderSceneParams& params);
    RenderScene* CreateEmptyScene();
    void AppendView(RenderView* view);
    void PrependView(RenderView* view);
    RenderView* CreateView(RenderScene* scene, const RenderViewParams& params);
    RenderView* CreateViewFirst(RenderScene* scene, const RenderViewParams& params);

    // Main thread, after the build: the target table from the counted uses, then the camera
    // blocks of every scene.
    bool Prepare(const FrameRenderTargets& uses);
    // Render thread: runs every view, then `second`'s (may be null, with its own table), on
    // `device`. True when a pass drew to the back buffer.
    bool Execute(RenderGraphDevice& device, RenderFrameGraph* second, uint32_t frameCounter);
    // Gives the graph's dynamic draw data back and unlinks every scene, view and pass
    // (nothing is freed).
    void Reset();

    int32_t GetViewCount() const { return mViewCount; }
    RenderView* GetFirstView() const { return mpFirstView; }
    RenderScene* GetFirstScene() const { return mpFirstScene; }
    RenderTargetTable& GetTargets() { return mTargets; }
    LinearHeap& GetHeap() { return mHeap; }
    uint32_t GetFrameNumber() const { return mFrameNumber; }
    RenderFrame* GetRenderFrame() const { return mpRenderFrame; }
    const K3EffectParameters& GetFrameParams() const { return mFrameParams; }
    // The dynamic vertex and index blocks the graph's draws use, given back after execution.
    DynamicDrawDataList& GetDynamicData() { return mDynamicData; }
    // The game view size camera blocks and main passes use (the device's, unless set).
    void SetGameViewSize(int32_t width, int32_t height);
    void GetGameViewSize(int32_t* pWidth, int32_t* pHeight) const;

    bool mbSuppressPresent = false;
    bool mbForced = false;

private:
    friend class RenderScene;
    LinearHeap& mHeap;
    uint32_t mFrameNumber;
    uint32_t mFlags = 0;
    RenderFrame* mpRenderFrame;
    RenderTargetTable mTargets;
    K3EffectParameters mFrameParams;
    K3EffectParameterGroup* mpFrameGroup = nullptr;
    DynamicDrawDataList mDynamicData;
    K3EffectCacheVariant* mpNullEffect = nullptr;
    RenderView* mpFirstView = nullptr;
    RenderView* mpLastView = nullptr;
    int32_t mViewCount = 0;
    RenderScene* mpFirstScene = nullptr;
    RenderScene* mpLastScene = nullptr;
    int32_t mGameWidth = -1, mGameHeight = -1;
};
