#pragma once
// The effect cache: every compiled effect the renderer can draw with, read from effect
// packages (K3EffectPackage.h). An effect is found in two steps: the program (effect type,
// program features 0-36, quality level, material key), found through an index of effect-name
// hashes that holds both the requested and the canonical spelling, and inside it the variant
// (the 27-bit key of features 37-63). Variants move through the states below; the ones with
// GPU objects are kept in least-recently-used order and aged out by Evict. One global cache,
// made by Initialize and destroyed by Shutdown; without it lookups give null.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Ptr.h"
#include "core/jobs/JobHandle.h"
#include "core/text/String.h"
#include "os/sync/CriticalSection.h"
#include "render/core/JobOwnerBase.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/effects/K3EffectPackage.h"
#include "resource/streams/base/DataStream.h"

class DataStream;
class DevicePassContext;
class K3GFXVertexState;
class RenderFrame;
struct GFXPlatformProgram;
struct GFXPlatformShader;
struct GFXPlatformVertexLayout;
struct GFXVertexBinding;
struct K3ComputeInst;
struct K3RenderInst;

enum K3EffectVariantState : int32_t {
    eVariantDetached = -1,
    eVariantFailed = 1,
    eVariantCreating = 4,
    eVariantLoaded = 5,
    eVariantReady = 6,
};

struct K3EffectCacheShader {
    GFXPlatformShader* mpPlatformShader = nullptr;  // once created
    uint32_t mParameterMask[4] = {};
    uint32_t mStage = 0;
    uint32_t mDataOffset = 0;
    uint32_t mDataSize = 0;
    std::atomic<int32_t> mUsers{0};
    JobHandleBase mPendingJob;  // the creation job while one runs
};

// A graphics pass (shaders: vertex, pixel, geometry) or a compute pass (shader 0, thread
// group in mThreadGroup).
struct K3EffectCachePass {
    uint32_t mParameterMask[4] = {};
    K3EffectCacheShader* mpShaders[3] = {};
    GFXPlatformProgram* mpProgram = nullptr;
    uint32_t mRenderStateValues[3] = {};
    uint32_t mRenderStateMask[3] = {};
    uint32_t mThreadGroup[3] = {};
};

struct K3EffectCacheProgram;

// What selects a program besides its effect type.
struct K3EffectProgramKey {
    uint64_t mFeatures = 0;  // bits 0-36 count
    int32_t mQuality = -1;   // -1: the current technique level
    uint64_t mMaterialKey = 0;
};

struct K3EffectCacheVariant {
    JobOwnerBase mCreation;  // the pending creation jobs and their result
    K3EffectCacheVariant* mpPrev = nullptr;
    K3EffectCacheVariant* mpNext = nullptr;
    Ptr<DataStream> mpPackageStream;
    K3EffectCacheProgram* mpProgram = nullptr;
    uint32_t mVariantKey = 0;
    uint32_t mParameterMask[4] = {};
    std::vector<K3EffectCachePass> mPasses;
    std::vector<K3EffectPackBinding> mBindings;
    int32_t mState = eVariantDetached;
    uint32_t mLastUsedFrame = 0;
    uint16_t mPreloadMark = 0;
    uint8_t mFailedAttempts = 0;
};

struct K3EffectCacheProgramKey {
    K3EffectCacheVariant* mpVariant = nullptr;
    uint32_t mVariantKey = 0;
};

struct K3EffectCacheProgram {
    int32_t mEffectType = 0;
    uint64_t mProgramFeatures = 0;
    int32_t mQuality = -1;
    uint64_t mMaterialKey = 0;
    bool mbCompute = false;
    std::vector<K3EffectCacheProgramKey> mKeys;  // sorted by variant key
};

// A vertex layout as preload packs name it: the stride of each vertex buffer, the attributes
// (unused ones {-1, 4, 0, 0, 0, 0}), the index buffer's format value (0: none), the vertex
// state's value and the counts. The cache interns one copy per hash (InternVertexLayout).
struct K3EffectCacheLayoutDesc {
    uint32_t mStrides[16] = {};
    GFXPlatformAttributeParams mAttributes[32];
    uint32_t mIndexValue = 0;
    uint32_t mVertexStateValue = 0;
    uint32_t mBufferCount = 0;
    uint32_t mAttributeCount = 0;

    // CRC-64 (seed 0) of the index value, attribute count, buffer count and vertex-state value
    // (four little-endian bytes each), the used strides, then the used attributes (24 bytes
    // each). Counts beyond the arrays are taken as the arrays' sizes.
    uint64_t Hash() const;
    // The layout of a vertex state: its buffers' strides, its attributes, its index buffer's
    // format value, its vertex count per instance (the vertex-state value) and the counts.
    static K3EffectCacheLayoutDesc Describe(const K3GFXVertexState& state);
};

struct K3EffectCacheVertexLayout {
    uint64_t mHash = 0;
    K3EffectCacheLayoutDesc* mpLayout = nullptr;
};

// One input layout: made for a pair of vertex shader and vertex state on first draw, kept in
// a table sorted by the low 32 bits of the two addresses XORed. The binding (layout, streams
// and index buffer as the platform context draws them) has an address of its own, so that
// the table may move its entries.
struct K3EffectCacheVertexState {
    const GFXPlatformShader* mpVertexShader = nullptr;
    const K3GFXVertexState* mpVertexState = nullptr;
    GFXPlatformVertexLayout* mpLayout = nullptr;
    std::unique_ptr<GFXVertexBinding> mpBinding;
    uint32_t mLastUsedFrame = 0;
    uint32_t mHash = 0;
};

struct K3EffectCacheBucketKey {
    uint64_t mHash = 0;
    K3EffectCacheProgram* mpProgram = nullptr;
};

class K3EffectCache {
public:
    static constexpr int32_t kStateListCount = 7;
    static constexpr uint32_t kMaxFailedAttempts = 3;
    static constexpr uint32_t kEvictAfterFrames = 600;
    static constexpr int32_t kEvictPerFrame = 50;
    // Input layouts are aged out only while more than this many exist, 32 entries examined
    // per call, those unused for 120 GPU frames going.
    static constexpr size_t kInputLayoutKeep = 511;
    static constexpr int32_t kInputLayoutsPerCall = 32;
    static constexpr uint32_t kInputLayoutFrames = 120;

    // The start-up step "K3EffectCache::Initialize": makes the global cache (once).
    static void Initialize();
    static void Shutdown();
    static K3EffectCache* Get();

    // Reads one package (a container stream); false, with a console line, when it is no
    // container, has another magic or a directory that fails its checks: nothing is added.
    // The line names the package as `name` (by default the name of the stream's resource).
    static bool LoadPackage(const Ptr<DataStream>& package, const String& name = String());
    // Reads every "*.k3fxpack" of the resource locations not read yet, in name order; a
    // package that fails is tried again by the next call. LoadPackagesOnce does it the
    // first time only.
    static void LoadNewPackages();
    static void LoadPackagesOnce();
    static bool ArePackagesLoaded();
    // Whether a package of the resource locations was read: without one the renderer has no
    // effect to draw with, and a game's scenes show nothing.
    static bool HasLoadedPackages();

    // The program of a request (quality -1: the current technique level); null when none.
    static K3EffectCacheProgram* FindProgram(int32_t effectType, uint64_t features, uint64_t materialKey,
                                             int32_t quality);
    // The same with the request's key given as one record.
    static K3EffectCacheProgram* FindProgramByKey(int32_t effectType, const K3EffectProgramKey& key);
    // The variant of `program` with `variantKey` (canonical key first) for frame number
    // `frameNumber`: records the use, clears a preload mark and starts its creation when it
    // has no GPU objects. With a render frame that frame holds back until the creation ends
    // and retries a failed one (RetryCreation). Null when none exists or it failed for good.
    static K3EffectCacheVariant* GetEffectForFrame(RenderFrame* frame, uint32_t frameNumber,
                                                   K3EffectCacheProgram* program, uint32_t variantKey);
    static K3EffectCacheVariant* GetEffect(RenderFrame* frame, uint32_t frameNumber, int32_t effectType,
                                           uint64_t features, uint32_t variantKey, int32_t quality);

    // Variant life: creation requested (eVariantLoaded → eVariantCreating), its end (result
    // 0 → eVariantReady, else eVariantFailed with one more failed attempt), and the retry
    // step a frame calls for a failed variant (up to 3 failed attempts in all).
    // Creation runs as jobs (K3EffectCacheJobs.h) when a job scheduler runs, else at once.
    static void RequestCreation(K3EffectCacheVariant* variant);
    static void FinishCreation(K3EffectCacheVariant* variant, int32_t result);
    // Stores a shader job's platform shader (or null) and clears its pending job.
    static void StoreShader(K3EffectCacheShader* shader, GFXPlatformShader* created);
    static void RetryCreation(K3EffectCacheVariant* variant);

    // Information for the post effects: each waits for the variant's pending creation first
    // (GetEffectInfo and GetPassInfo handing the device to the render thread meanwhile).
    // False for null or a pass index not below the pass count. The thread-group size is
    // written for compute passes only.
    static bool GetEffectInfo(K3EffectCacheVariant* variant, uint32_t parameterMask[4], uint32_t* pPassCount);
    static bool GetPassInfo(K3EffectCacheVariant* variant, uint32_t pass, uint32_t parameterMask[4],
                            uint32_t threadGroup[3]);
    // The creation result (0: success); -1 for null.
    static int32_t WaitForEffect(K3EffectCacheVariant* variant);
    // Starts the creation of the variant of (type, program and variant features, material
    // key) at the current technique level, marking it for the current preload generation when
    // marking is on. The handle completes when its GPU objects exist; empty when the effect
    // is missing ("*** Trying to preload missing effect ...") or its creation was not started
    // here (under way already: hurried; or done).
    static JobHandleBase PreloadEffect(int32_t effectType, uint64_t features, uint64_t materialKey,
                                       const uint32_t renderState[3], const K3EffectCacheLayoutDesc* layout,
                                       float deadline, int32_t priority);
    // Drops the GPU objects of every ready variant (each back to eVariantLoaded).
    static void ReleaseAllPrograms();
    // The render thread's effect-cache listener: Evict(retired frame, completed GPU frame, 50).
    static void FrameListener(uint32_t retiredFrame, uint32_t completedGpuFrame);

    // Drawing (render thread). IssueDraw draws an item with its variant's pass: nothing when
    // the variant, vertex state, pass, program or input layout is missing. IssueDispatch
    // answers whether it dispatched.
    static void IssueDraw(const K3RenderInst& item, DevicePassContext& context);
    // The sampler word of texture parameter `id` under the variant's overrides: `base` (the
    // bound texture's own word) with the overridden bits replaced.
    static uint32_t GetSamplerWord(const K3EffectCacheVariant& variant, int32_t id, uint32_t base);
    static bool IssueDispatch(const K3ComputeInst& item, DevicePassContext& context);
    // The input layout of a vertex state for a pass program, made on first use; the binding
    // the platform context draws with, or null.
    static const GFXVertexBinding* GetInputLayout(const K3GFXVertexState* state, const GFXPlatformProgram* program,
                                                  uint32_t frameNumber);
    // The cache's copy of a layout description with the same hash; null without a cache.
    static const K3EffectCacheLayoutDesc* InternVertexLayout(const K3EffectCacheLayoutDesc& layout);
    // Frees every input layout made for the vertex state (installed as the vertex states'
    // remover while the cache exists).
    static void RemoveInputLayoutsForVertexState(K3GFXVertexState* state);
    static size_t GetInputLayoutCount();
    static size_t GetInternedLayoutCount();

    // The per-frame eviction: ready variants unused for 600 frames before `completedFrame`
    // (at most `count`) drop their GPU objects and go back to eVariantLoaded; then, while more
    // than 511 input layouts exist, 32 entries from the cursor on are examined and those
    // unused for 120 frames before `gpuFrame` freed.
    static void Evict(uint32_t completedFrame, uint32_t gpuFrame, int32_t count);
    // A batch (a scene open): the variants used while it runs are marked with its number (a
    // 16-bit counter that skips 0), and the per-frame eviction leaves marked ones alone.
    static void BeginPreloadMarking();
    static void EndPreloadMarking();
    static bool IsInBatch();
    static uint16_t GetPreloadGeneration();
    // Marks the variant for the current generation when marking is on (the preload lookup).
    static void MarkPreloaded(K3EffectCacheVariant* variant);

    // "Cache Status:" and the name of every variant matching `filter` (wildcards; empty:
    // all), state list by state list.
    static void PrintStatus(const std::string& filter);
    // The variant's effect name, at most 127 characters.
    static std::string GetVariantName(const K3EffectCacheVariant* variant);

    // Counts for tests and the status line.
    static size_t GetProgramCount();
    static size_t GetIndexSize();
    static size_t GetShaderCount();
    static size_t GetStateCount(int32_t state);
    static std::vector<K3EffectCacheVariant*> GetStateList(int32_t state);

private:
    struct StateList {
        size_t mCount = 0;
        K3EffectCacheVariant* mpFirst = nullptr;
        K3EffectCacheVariant* mpLast = nullptr;
    };

    ~K3EffectCache();
    // A use of the variant for the preload pack being recorded, at the engine's running time:
    // a draw gives its render state and the layout of its vertex state, other uses the default
    // state and no layout.
    static void RecordUse(const K3EffectCacheVariant& variant, const uint32_t renderState[3],
                          const K3GFXVertexState* vertexState);
    // The jobs take the request's deadline (engine running time, seconds) and priority.
    void StartCreation(K3EffectCacheVariant* variant, float deadline, int32_t priority);
    static uint64_t HashRequest(int32_t effectType, uint64_t features, int32_t quality, uint64_t materialKey);
    // HashRequest through a small table of the requests hashed last (the name it hashes is
    // built with printf-style formatting). The caller holds the program lock.
    uint64_t HashRequestRemembered(int32_t effectType, uint64_t features, int32_t quality, uint64_t materialKey);
    K3EffectCacheProgram* LookupProgram(int32_t effectType, uint64_t features, uint64_t materialKey, int32_t quality,
                                        bool create);
    K3EffectCacheVariant* FindVariant(K3EffectCacheProgram* program, uint32_t variantKey);
    // The variant lookup: the key, else the canonical key (aliasing the key to it); null when
    // none, or when it failed its last allowed attempt. The caller holds the variant lock (its
    // callers take it for what they do with the variant after, so a lock here was taken twice).
    K3EffectCacheVariant* LookupVariant(K3EffectCacheProgram* program, uint32_t variantKey);
    bool AddPackage(const Ptr<DataStream>& content, const K3EffectPackDirectory& directory);
    void InsertIndex(uint64_t hash, K3EffectCacheProgram* program);
    void Unlink(K3EffectCacheVariant* variant);
    void Append(K3EffectCacheVariant* variant, int32_t state);
    void SetState(K3EffectCacheVariant* variant, int32_t state);
    void ReleaseGpuObjects(K3EffectCacheVariant* variant);
    void RemoveInputLayoutsForShader(const GFXPlatformShader* shader);
    void EraseInputLayout(size_t index);
    void EvictInputLayouts(uint32_t gpuFrame);

    CriticalSection mProgramLock{4000};
    CriticalSection mVariantLock{4000};
    CriticalSection mLayoutLock{4000};
    // The input-layout table is used on the render thread only, and by vertex-state removal
    // and GPU-object release; its lock guards it against the last two running elsewhere.
    CriticalSection mInputLayoutLock{4000};
    std::vector<K3EffectCacheVertexState> mInputLayouts;  // sorted by hash
    size_t mInputLayoutCursor = 0;
    std::vector<K3EffectCacheVertexLayout> mVertexLayouts;  // sorted by hash
    std::vector<std::unique_ptr<K3EffectCacheLayoutDesc>> mLayoutCopies;
    std::vector<K3EffectCacheBucketKey> mIndex;  // sorted by hash
    struct RememberedHash {
        uint64_t mFeatures = 0, mMaterialKey = 0, mHash = 0;
        int32_t mEffectType = -1, mQuality = 0, mFeatureLevel = 0;
    };
    static constexpr size_t kRememberedHashes = 64;
    RememberedHash mRememberedHashes[kRememberedHashes];
    std::vector<std::unique_ptr<K3EffectCacheProgram>> mPrograms;
    std::vector<std::unique_ptr<K3EffectCacheVariant>> mVariants;
    std::vector<std::unique_ptr<K3EffectCacheShader>> mShaders;
    StateList mLists[kStateListCount];
    uint16_t mPreloadGeneration = 1;
    bool mbPreloadMarking = false;
    std::vector<uint64_t> mLoadedPackages;  // Symbol values of the packages read
    bool mbPackagesLoaded = false;
};
