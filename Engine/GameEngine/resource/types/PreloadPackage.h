#pragma once
// The stored preload data of a scene ("preloadpackagerts"): the keys of the resources that
// the scene uses, which the preload machinery loads ahead of the scene.
//
//   PreloadPackage::ResourceKey         mResourceName (Symbol), mMetaClassDescriptionCrc (uint64,
//                                       the name CRC of the resource's type)
//   PreloadPackage::RuntimeDataScene    mResources (DCArray<ResourceKey>); operations 22 (the
//                                       name text), 72 and 73 (remember and forget the record
//                                       the data was loaded from)
//   PreloadPackage::ResourceSeenTimes   mfEarliest, mfLatest (float seconds into the package's
//                                       timeline), mAdditionalScenes (Set<Symbol>)
#include <compare>
#include <cstdint>
#include <utility>

#include "containers/DCArray.h"
#include "containers/Set.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class AsyncLoadManager;
class HandleObjectInfo;
struct AsyncLoadBatch;

namespace PreloadPackage {

// Keys order by resource name (its 64-bit value), then by type-name CRC, as maps keyed by
// them store their pairs.
struct ResourceKey {
    Symbol mResourceName;
    uint64_t mMetaClassDescriptionCrc = 0;

    bool operator==(const ResourceKey&) const = default;
    std::strong_ordering operator<=>(const ResourceKey&) const = default;
};

// When a resource is first and last seen in a package's timeline, and the other scenes that
// use it. Runtime data keeps (key, seen times) pairs sorted by mfEarliest.
struct ResourceSeenTimes {
    ResourceSeenTimes() = default;
    // Both times `time`, no other scenes: the value a time is compared as.
    explicit ResourceSeenTimes(float time) : mfEarliest(time), mfLatest(time) {}
    bool operator<(const ResourceSeenTimes& other) const { return mfEarliest < other.mfEarliest; }

    float mfEarliest = 0.0f;
    float mfLatest = 0.0f;
    Set<Symbol> mAdditionalScenes;
};

using ResourceSeenPair = std::pair<ResourceKey, ResourceSeenTimes>;

// Lower bound in [first, last), sorted by mfEarliest: the first pair whose mfEarliest is not
// below `time`, or last.
// Submits a preload's batch; a waited one is waited for and, on the main thread, the render
// thread then finishes the frames it holds.
void FinishPreloadBatch(AsyncLoadManager& loader, AsyncLoadBatch& batch, bool wait);

const ResourceSeenPair* FindFirstSeenFrom(const ResourceSeenPair* first, const ResourceSeenPair* last, float time);

class RuntimeDataScene {
public:
    RuntimeDataScene() = default;
    // A copy holds the same keys and name but belongs to no record: the record the source
    // was loaded from stays the source's alone.
    RuntimeDataScene(const RuntimeDataScene& other) : mResources(other.mResources), mName(other.mName) {}
    RuntimeDataScene& operator=(const RuntimeDataScene& other) {
        mResources = other.mResources;
        mName = other.mName;
        return *this;
    }

    // Resources listed up to this count preload at once on the calling thread; a longer list
    // goes to a worker job (a ScenePreloadJob) that keeps the data locked until it ran.
    static constexpr int32_t kImmediatePreloadLimit = 16;

    // Preloads the listed resources through the asynchronous loader, their requests due `time`
    // seconds from now and stamped with the handle cache's time source. `value` is passed to every
    // request (the preload batch offset); `unusedFlag` is not read. A forced preload returns once
    // its loads are installed. Main thread.
    // While the skip switch is set, a preload that is not forced now leaves out the resources
    // whose type is a render resource (the handle cache's special types: textures, meshes).
    void Preload(float time, int32_t value, bool unusedFlag, bool forceNow, bool lastFlag);
    // The preload itself, on whichever thread runs it: one batch of requests on the time source
    // `timeSourceId`, counted from its time `timeSourceTime`. A forced preload (`forceNow`) asks
    // with priority 0 and waits for the batch; any other asks with -1 and does not wait.
    void PreloadNow(float time, int32_t value, bool lastFlag, int32_t timeSourceId, float timeSourceTime,
                    bool skipRenderResources = false, bool forceNow = false);
    // The engine-wide "skip render resources during preload" switch (false at start).
    static void SetSkipRenderResources(bool skip);
    static bool GetSkipRenderResources();

    DCArray<ResourceKey> mResources;
    // Not stored: the name text given by operation 22 (or by the scene that owns the data),
    // and the record the data was loaded from (null when detached).
    String mName;
    HandleObjectInfo* mpHandleInfo = nullptr;
};

}  // namespace PreloadPackage

KV_META_STRUCT_NAME(PreloadPackage::ResourceSeenTimes)
KV_META_DECLARE_TYPE(PreloadPackage::ResourceSeenTimes)
KV_META_STRUCT_NAME(PreloadPackage::ResourceKey)
KV_META_CLASS_NAME(PreloadPackage::RuntimeDataScene)
KV_META_DECLARE_TYPE(PreloadPackage::ResourceKey)
KV_META_DECLARE_TYPE(PreloadPackage::RuntimeDataScene)
