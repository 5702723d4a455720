/*
 * Finds compiled effects by hashed name, has their GPU objects created on demand and drops them
 * again when they go unused. Loading packages fills the program index and the variant records; a
 * lookup then goes from request to program to variant, and a frame's lookup starts the creation
 * jobs, whose results come back through StoreShader and FinishCreation. A variant sits in the list
 * of its state, and the ready list is kept in order of use for Evict. The program lock guards the
 * index, the variant lock the states, lists and key tables; where both are needed, the variant
 * lock is taken first.
 */
#include "render/effects/K3EffectCache.h"

#include <atomic>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/console/ConsoleBase.h"
#include "core/digest/CRC.h"
#include "core/text/String.h"
#include "core/text/SymbolTable.h"
#include "core/jobs/JobScheduler.h"
#include "core/time/FrameTimer.h"
#include "render/core/RenderFrame.h"
#include "render/dx11/GFXPlatformShader.h"
#include "render/effects/K3EffectCacheJobs.h"
#include "render/effects/K3EffectPreloadPack.h"
#include "render/effects/K3EffectTypes.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "resource/container/DataStream_Container.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"

namespace k3effectcache {

// The engine's running time (the sum of the frame steps), the clock of job deadlines and of
// the preload packs' timeline: a hitch, a pause or the time scale moves it as it moves the game.
float RunningSeconds() { return FrameTimer::Get().GetGameTime(); }

// Published with release: the render thread's frame listener reads it while the engine's
// start-up (after the render thread began) makes the cache.
std::atomic<K3EffectCache*> gpCache{nullptr};
// Makes Initialize and Shutdown exclude each other. Get does not take it, so it does not keep the
// cache alive for a caller that holds the pointer.
CriticalSection gCacheLifeLock{4000};

void OrMask(uint32_t* target, const uint32_t* source) {
    for (int i = 0; i < 4; ++i)
        target[i] |= source[i];
}

// The frame's step for a variant whose creation failed: another attempt, which the frame
// then waits for again (true), unless the attempts are used up.
bool RetryFromFrame(JobOwnerBase*, void* argument) {
    auto* variant = static_cast<K3EffectCacheVariant*>(argument);
    K3EffectCache::RetryCreation(variant);
    // Ready counts as well as creating: without a job scheduler the creation runs inside the call
    // above and may be over by now.
    return variant->mState == eVariantCreating || variant->mState == eVariantReady;
}

}  // namespace k3effectcache

// May be called again: the null test keeps the existing cache, and LoadPackagesOnce has a flag of
// its own. The life lock is let go before the packages are read, so it is not held during file
// access.
void K3EffectCache::Initialize() {
    {
        CriticalSectionGuard guard(k3effectcache::gCacheLifeLock);
        K3EffectTypes::Build();
        if (k3effectcache::gpCache.load(std::memory_order_relaxed) == nullptr) {
            k3effectcache::gpCache.store(new K3EffectCache(), std::memory_order_release);
            K3GFXVertexState::SetInputLayoutRemover(&RemoveInputLayoutsForVertexState);
        }
    }
    LoadPackagesOnce();
}

void K3EffectCache::LoadNewPackages() {
    K3EffectCache* cache = Get();
    if (!cache)
        return;
    Map<Symbol, Ptr<ResourceConcreteLocation>> locations;
    const String mask("*.k3fxpack");
    ResourceFinder::GetResourceLocations(&locations, &mask);
    for (auto& [name, location] : locations) {
        // A package counts as read by the CRC of its name alone, so a file that changes under the
        // same name is not read a second time.
        if (!location || std::find(cache->mLoadedPackages.begin(), cache->mLoadedPackages.end(), name.GetCRC()) !=
                              cache->mLoadedPackages.end())
            continue;
        Ptr<DataStream> stream = location->OpenStream(name, ResourceConcreteLocation::eStreamMode_Read, 0);
        if (!stream)
            continue;
        const String file = ResourceConcreteLocation::NameText(location.Get(), name);
        ConsolePrintf("Loading shader package %s\n", file.c_str());
        if (LoadPackage(stream, file))
            cache->mLoadedPackages.push_back(name.GetCRC());
    }
}

void K3EffectCache::LoadPackagesOnce() {
    K3EffectCache* cache = Get();
    if (!cache || cache->mbPackagesLoaded)
        return;
    LoadNewPackages();
    // Set even when no package was found or some failed, so ArePackagesLoaded tells that the pass
    // has run, and HasLoadedPackages whether it brought anything.
    cache->mbPackagesLoaded = true;
}

bool K3EffectCache::ArePackagesLoaded() {
    K3EffectCache* cache = Get();
    return cache && cache->mbPackagesLoaded;
}

bool K3EffectCache::HasLoadedPackages() {
    K3EffectCache* cache = Get();
    return cache && !cache->mLoadedPackages.empty();
}

void K3EffectCache::Shutdown() {
    // Held through the whole teardown, so an Initialize on another thread waits and then finds
    // null and makes a new cache. With no cache the delete of null does nothing.
    CriticalSectionGuard guard(k3effectcache::gCacheLifeLock);
    // Still found while it goes: creation jobs its destructor waits for store into it.
    delete k3effectcache::gpCache.load(std::memory_order_relaxed);
    k3effectcache::gpCache.store(nullptr, std::memory_order_release);
}

// The acquire pairs with the release store in Initialize: a thread that sees the pointer also sees
// the constructed object behind it.
K3EffectCache* K3EffectCache::Get() { return k3effectcache::gpCache.load(std::memory_order_acquire); }

K3EffectCache::~K3EffectCache() {
    // Creation jobs point into the cache: let them end first.
    for (const std::unique_ptr<K3EffectCacheVariant>& variant : mVariants)
        variant->mCreation.Wait();
    K3GFXVertexState::SetInputLayoutRemover(nullptr);
    // Input layouts refer to vertex shaders by address, so they go before the shaders below.
    // Taking the last entry each time spares moving the others down.
    while (!mInputLayouts.empty())
        EraseInputLayout(mInputLayouts.size() - 1);
    for (const std::unique_ptr<K3EffectCacheVariant>& variant : mVariants)
        for (K3EffectCachePass& pass : variant->mPasses)
            ReleasePlatformProgram(pass.mpProgram);
    for (const std::unique_ptr<K3EffectCacheShader>& shader : mShaders)
        ReleasePlatformShader(shader->mpPlatformShader);
}

// The index key is the CRC-64 of the effect's name. The variant features are masked out first,
// because one program serves all its variants and must have one key whatever variant bits the
// request carries.
uint64_t K3EffectCache::HashRequest(int32_t effectType, uint64_t features, int32_t quality, uint64_t materialKey) {
    char name[1024];
    K3EffectTypes::BuildEffectName(name, sizeof(name), effectType, features & kK3ProgramFeatureMask, quality,
                                   materialKey, false, "");
    return CRC64_String(0, name);
}

// Each request maps to one slot, which is compared in full before its hash is used. Two requests
// that fall on the same slot therefore only push each other out and cost a new name, and do not
// get each other's hash. An unused slot has effect type -1, which cannot match since negative
// types return early.
uint64_t K3EffectCache::HashRequestRemembered(int32_t effectType, uint64_t features, int32_t quality,
                                              uint64_t materialKey) {
    // A request the name builder refuses says so every time.
    if (effectType < 0 || effectType >= kK3EffectTypeCount || quality < -1 || quality >= kK3TechniqueCount)
        return HashRequest(effectType, features, quality, materialKey);
    // The name also holds the feature level, which the device decides.
    const int32_t featureLevel = K3EffectTypes::GetFeatureLevel();
    // The shift by 58 below leaves the top six bits, 0 to 63, which is exactly the 64 slots; a
    // larger table would need a smaller shift to be used in full. The multiplications carry the
    // low feature bits up into those six.
    const uint64_t mixed = (features ^ (materialKey * 0x9E3779B97F4A7C15ull) ^ (uint64_t(uint32_t(effectType)) << 40) ^
                            (uint64_t(uint32_t(quality)) << 56)) *
                           0xFF51AFD7ED558CCDull;
    RememberedHash& slot = mRememberedHashes[(mixed >> 58) % kRememberedHashes];
    if (slot.mEffectType == effectType && slot.mFeatures == features && slot.mQuality == quality &&
        slot.mMaterialKey == materialKey && slot.mFeatureLevel == featureLevel)
        return slot.mHash;
    const uint64_t hash = HashRequest(effectType, features, quality, materialKey);
    slot = RememberedHash{features, materialKey, hash, effectType, quality, featureLevel};
    return hash;
}

// The caller holds the program lock. Inserting at the lower bound keeps mIndex sorted for the
// binary search in LookupProgram, which inserts a hash only after failing to find it, so no hash
// enters twice.
void K3EffectCache::InsertIndex(uint64_t hash, K3EffectCacheProgram* program) {
    auto at = std::lower_bound(mIndex.begin(), mIndex.end(), hash,
                               [](const K3EffectCacheBucketKey& key, uint64_t value) { return key.mHash < value; });
    mIndex.insert(at, K3EffectCacheBucketKey{hash, program});
}

// Searches for the request as spelled, then for its canonical features. A program reached the
// second way is also indexed under the requested spelling, so the next such request is answered by
// the first search without resolving anything. A request that finds nothing is not remembered and
// goes through both searches each time.
K3EffectCacheProgram* K3EffectCache::LookupProgram(int32_t effectType, uint64_t features, uint64_t materialKey,
                                                   int32_t quality, bool create) {
    // Settled before hashing, so that -1 and the explicit current level share one entry. After a
    // change of level the same -1 request leads to another program.
    if (quality < 0)
        quality = K3EffectTypes::GetCurrentLevel();
    features &= kK3ProgramFeatureMask;
    auto find = [this](uint64_t hash) -> K3EffectCacheProgram* {
        auto at = std::lower_bound(mIndex.begin(), mIndex.end(), hash,
                                   [](const K3EffectCacheBucketKey& key, uint64_t value) { return key.mHash < value; });
        return at != mIndex.end() && at->mHash == hash ? at->mpProgram : nullptr;
    };
    // Needed for plain finds too: hashing writes to the table of remembered requests, and a
    // successful find may add an alias to the index.
    CriticalSectionGuard guard(mProgramLock);
    const uint64_t requestHash = HashRequestRemembered(effectType, features, quality, materialKey);
    if (K3EffectCacheProgram* program = find(requestHash))
        return program;
    const uint64_t canonical = K3EffectTypes::ResolveProgramFeatures(effectType, features, quality);
    const uint64_t canonicalHash = HashRequestRemembered(effectType, canonical, quality, materialKey);
    K3EffectCacheProgram* program = find(canonicalHash);
    if (!program && create) {
        auto made = std::make_unique<K3EffectCacheProgram>();
        made->mEffectType = effectType;
        made->mProgramFeatures = canonical;
        made->mQuality = quality;
        made->mMaterialKey = materialKey;
        const K3EffectTypeInfo* type = K3EffectTypes::Get(effectType);
        made->mbCompute = type && type->mKind == eK3EffectKind_Compute;
        program = made.get();
        mPrograms.push_back(std::move(made));
        InsertIndex(canonicalHash, program);
    }
    // With equal hashes the entry is there already, either found or just inserted, and a second
    // one would be a duplicate.
    if (program && requestHash != canonicalHash)
        InsertIndex(requestHash, program);
    return program;
}

K3EffectCacheProgram* K3EffectCache::FindProgram(int32_t effectType, uint64_t features, uint64_t materialKey,
                                                 int32_t quality) {
    K3EffectCache* cache = Get();
    return cache ? cache->LookupProgram(effectType, features, materialKey, quality, false) : nullptr;
}

K3EffectCacheProgram* K3EffectCache::FindProgramByKey(int32_t effectType, const K3EffectProgramKey& key) {
    return FindProgram(effectType, key.mFeatures, key.mMaterialKey, key.mQuality);
}

K3EffectCacheVariant* K3EffectCache::FindVariant(K3EffectCacheProgram* program, uint32_t variantKey) {
    auto at = std::lower_bound(program->mKeys.begin(), program->mKeys.end(), variantKey,
                               [](const K3EffectCacheProgramKey& key, uint32_t value) { return key.mVariantKey < value; });
    return at != program->mKeys.end() && at->mVariantKey == variantKey ? at->mpVariant : nullptr;
}

K3EffectCacheVariant* K3EffectCache::LookupVariant(K3EffectCacheProgram* program, uint32_t variantKey) {
    K3EffectCacheVariant* variant = FindVariant(program, variantKey);
    if (!variant) {
        // The found variant is entered under the requested key as well, at its sorted place, so
        // several entries of mKeys may point to one variant and the key needs resolving only once.
        const uint32_t canonical = K3EffectTypes::ResolveVariantKey(program->mEffectType, program->mProgramFeatures,
                                                                    variantKey, program->mQuality);
        variant = FindVariant(program, canonical);
        if (!variant)
            return nullptr;
        program->mKeys.insert(std::lower_bound(program->mKeys.begin(), program->mKeys.end(), variantKey,
                                               [](const K3EffectCacheProgramKey& key, uint32_t value) {
                                                   return key.mVariantKey < value;
                                               }),
                              K3EffectCacheProgramKey{variant, variantKey});
    }
    // A variant that has used up its attempts is answered as missing, so GetEffectForFrame returns
    // before it queues a wait on it. Aliasing the key above still happens, which keeps repeated
    // lookups short.
    if (variant->mFailedAttempts >= kMaxFailedAttempts)
        return nullptr;
    if (variant->mState == eVariantReady) {
        // Most recently used goes to the tail, so eviction meets the oldest first.
        Unlink(variant);
        Append(variant, eVariantReady);
    }
    return variant;
}

K3EffectCacheVariant* K3EffectCache::GetEffectForFrame(RenderFrame* frame, uint32_t frameNumber,
                                                       K3EffectCacheProgram* program, uint32_t variantKey) {
    K3EffectCache* cache = Get();
    if (!cache || !program)
        return nullptr;
    CriticalSectionGuard guard(cache->mVariantLock);
    K3EffectCacheVariant* variant = cache->LookupVariant(program, variantKey);
    if (!variant)
        return nullptr;
    variant->mLastUsedFrame = frameNumber;
    // From here on the ordinary age rule applies: the batch mark has done its work once a frame
    // really uses the variant, and mLastUsedFrame decides about eviction.
    variant->mPreloadMark = 0;
    // A frame needs it now: a creation already under way is hurried (priority 1, deadline 0);
    // in the other states there is no pending job to hurry.
    if (variant->mState == eVariantLoaded)
        cache->StartCreation(variant, 0.0f, 1);
    else if (variant->mState == eVariantCreating)
        variant->mCreation.Hurry(1, 0.0f);
    // A pack being recorded learns of a dispatch's effect when a frame looks it up; a draw's
    // effect is recorded with the draw's render state when it is drawn (IssueDraw).
    if (program->mbCompute && K3EffectPreloadPack::IsRecording())
        RecordUse(*variant, nullptr, nullptr);
    // This test has to follow StartCreation: eviction leaves mCreation untouched, so before the
    // restart it would still tell of the earlier creation. A failed variant is not restarted
    // above; with a frame, the queued retry step does that, and without one it stays failed here.
    if (frame && !variant->mCreation.IsDoneAndSucceeded())
        frame->QueueObjectWait(&variant->mCreation, &k3effectcache::RetryFromFrame, variant);
    return variant;
}

K3EffectCacheVariant* K3EffectCache::GetEffect(RenderFrame* frame, uint32_t frameNumber, int32_t effectType,
                                               uint64_t features, uint32_t variantKey, int32_t quality) {
    return GetEffectForFrame(frame, frameNumber, FindProgram(effectType, features, 0, quality), variantKey);
}

// The pack gets the program's canonical features and the variant's own key, not the spelling a
// frame asked with, so different spellings of one effect are recorded alike.
void K3EffectCache::RecordUse(const K3EffectCacheVariant& variant, const uint32_t renderState[3],
                              const K3GFXVertexState* vertexState) {
    const K3EffectCacheProgram& program = *variant.mpProgram;
    K3EffectCacheLayoutDesc layout;
    if (vertexState != nullptr)
        layout = K3EffectCacheLayoutDesc::Describe(*vertexState);
    K3EffectPreloadPack::RecordEffectUse(program.mEffectType, program.mProgramFeatures, variant.mVariantKey,
                                         program.mMaterialKey, renderState, vertexState != nullptr ? &layout : nullptr,
                                         k3effectcache::RunningSeconds());
}

// The caller holds the variant lock. A detached variant is in no list, so there is nothing to
// undo. At either end of the list the missing neighbour's link is replaced by the list's own first
// or last pointer.
void K3EffectCache::Unlink(K3EffectCacheVariant* variant) {
    if (variant->mState < 0)
        return;
    StateList& list = mLists[variant->mState];
    (variant->mpPrev ? variant->mpPrev->mpNext : list.mpFirst) = variant->mpNext;
    (variant->mpNext ? variant->mpNext->mpPrev : list.mpLast) = variant->mpPrev;
    variant->mpPrev = variant->mpNext = nullptr;
    --list.mCount;
    variant->mState = eVariantDetached;
}

// The variant must be detached, since its links are overwritten: one still in a list would leave
// that list's neighbours and count wrong. The state value is the list index, so the states 1, 4, 5
// and 6 need seven lists, of which 0, 2 and 3 stay empty.
void K3EffectCache::Append(K3EffectCacheVariant* variant, int32_t state) {
    StateList& list = mLists[state];
    variant->mpPrev = list.mpLast;
    variant->mpNext = nullptr;
    (list.mpLast ? list.mpLast->mpNext : list.mpFirst) = variant;
    list.mpLast = variant;
    ++list.mCount;
    variant->mState = state;
}

// Failures are counted on entering the failed state, and reaching ready sets the count back to 0,
// so the limit applies to failures with no success in between. Asking for the state a variant
// already has changes neither the count nor its place in the list.
void K3EffectCache::SetState(K3EffectCacheVariant* variant, int32_t state) {
    if (variant->mState == state)
        return;
    Unlink(variant);
    if (state == eVariantFailed)
        ++variant->mFailedAttempts;
    else if (state == eVariantReady)
        variant->mFailedAttempts = 0;
    Append(variant, state);
}

void K3EffectCache::RequestCreation(K3EffectCacheVariant* variant) {
    K3EffectCache* cache = Get();
    if (!cache || !variant)
        return;
    CriticalSectionGuard guard(cache->mVariantLock);
    // Variants being created or ready need nothing, and one that Evict has detached is left to it.
    // The deadline is the present running time, at the ordinary priority 0.
    if (variant->mState == eVariantLoaded || variant->mState == eVariantFailed)
        cache->StartCreation(variant, k3effectcache::RunningSeconds(), 0);
}

void K3EffectCache::StartCreation(K3EffectCacheVariant* variant, float deadline, int32_t priority) {
    // RequestCreation, RetryCreation and GetEffectForFrame hold this lock already, so it has to
    // remain one that the same thread can take again.
    CriticalSectionGuard guard(mVariantLock);
    SetState(variant, eVariantCreating);
    JobScheduler* scheduler = JobScheduler::Get();
    if (!scheduler) {
        // No workers: create everything here and now.
        for (K3EffectCachePass& pass : variant->mPasses)
            for (K3EffectCacheShader* shader : pass.mpShaders)
                if (shader && !shader->mpPlatformShader)
                    K3EffectCacheCreateShaderJob::CreateShader(variant, shader, nullptr);
        // The result is wrapped in a completed job, so code that waits on mCreation works the same
        // with and without workers.
        variant->mCreation.Start(JobScheduler::GetCompletedJob(K3EffectCacheCreateProgramJob::CreatePrograms(variant)));
        return;
    }
    // One job per shader record without a platform shader (a pending one is shared, and
    // hurried to this request), then the program job after all of them.
    const JobPriority order{priority, deadline, JobPriority::NextSequence()};
    std::vector<JobHandleBase> shaderJobs;
    for (K3EffectCachePass& pass : variant->mPasses)
        for (K3EffectCacheShader* shader : pass.mpShaders) {
            if (!shader || shader->mpPlatformShader)
                continue;
            // The variant lock keeps this in order: StoreShader takes it to clear mPendingJob, so
            // even a job that ends at once cannot clear the handle before it is stored here, which
            // would leave a finished job looking pending.
            if (shader->mPendingJob.IsEmpty())
                shader->mPendingJob = scheduler->Submit(new K3EffectCacheCreateShaderJob(variant, shader, order));
            else
                scheduler->RaisePriority(shader->mPendingJob, priority, deadline);
            // Passes that share a shader record give the same handle, which needs waiting for only
            // once.
            if (std::find(shaderJobs.begin(), shaderJobs.end(), shader->mPendingJob) == shaderJobs.end())
                shaderJobs.push_back(shader->mPendingJob);
        }
    JobHandleBase after;
    auto* programJob = new K3EffectCacheCreateProgramJob(variant, JobPriority{priority, deadline, JobPriority::NextSequence()});
    JobHandleBase handle;
    // An empty list means that each shader of the variant has its platform shader already, for
    // instance through another variant, so the program job is submitted with nothing to follow.
    if (shaderJobs.empty() || !JobHandleBase::Combine(shaderJobs.data(), uint32_t(shaderJobs.size()), &after))
        handle = shaderJobs.empty() ? scheduler->Submit(programJob) : scheduler->SubmitJobAfter(programJob, shaderJobs[0], true);
    else
        handle = scheduler->SubmitJobAfter(programJob, after, true);
    variant->mCreation.Start(handle);
}

// A null result leaves the record with neither shader nor pending job, which is the condition
// under which the next StartCreation submits a new job for it.
void K3EffectCache::StoreShader(K3EffectCacheShader* shader, GFXPlatformShader* created) {
    K3EffectCache* cache = Get();
    if (!cache)
        return;
    CriticalSectionGuard guard(cache->mVariantLock);
    shader->mpPlatformShader = created;
    shader->mPendingJob = JobHandleBase();
}

void K3EffectCache::FinishCreation(K3EffectCacheVariant* variant, int32_t result) {
    K3EffectCache* cache = Get();
    if (!cache || !variant)
        return;
    CriticalSectionGuard guard(cache->mVariantLock);
    // A finished variant joins the tail of the ready list, so it counts as the most recently used
    // and is among the last that Evict reaches.
    cache->SetState(variant, result == 0 ? eVariantReady : eVariantFailed);
}

void K3EffectCache::RetryCreation(K3EffectCacheVariant* variant) {
    K3EffectCache* cache = Get();
    if (!cache || !variant)
        return;
    CriticalSectionGuard guard(cache->mVariantLock);
    // By the time the frame's step runs, another request may have restarted or finished the
    // creation; then there is nothing to retry.
    if (variant->mState != eVariantFailed && variant->mState != eVariantLoaded)
        return;
    // With a limit of 3, a variant that has failed once or twice is started again; after the third
    // failure the message is printed and its state stays failed.
    if (variant->mFailedAttempts < kMaxFailedAttempts)
        cache->StartCreation(variant, k3effectcache::RunningSeconds(), 0);
    else
        ConsolePrintf("Effect %s failed creation after %d attempts.\n", GetVariantName(variant).c_str(),
                      int(variant->mFailedAttempts));
}

// Shader records can be shared between passes and variants, so a platform shader goes only with
// its last user. The test for a count above 0 keeps the count from dropping below zero. Evict
// calls this without the variant lock, on variants it has detached beforehand.
void K3EffectCache::ReleaseGpuObjects(K3EffectCacheVariant* variant) {
    for (K3EffectCachePass& pass : variant->mPasses) {
        ReleasePlatformProgram(pass.mpProgram);
        pass.mpProgram = nullptr;
        for (K3EffectCacheShader* shader : pass.mpShaders)
            if (shader && shader->mUsers.load() > 0 && --shader->mUsers == 0) {
                // Input layouts are keyed by the shader's address, which a new shader may reuse.
                RemoveInputLayoutsForShader(shader->mpPlatformShader);
                ReleasePlatformShader(shader->mpPlatformShader);
                // Null makes the next StartCreation create the shader again; the record itself
                // stays, with the offset and size of its data in the package.
                shader->mpPlatformShader = nullptr;
            }
    }
}

// Works in three steps so that the GPU objects are released outside the variant lock: the victims
// are detached under the lock, released without it, then appended to the loaded list under the
// lock again. In between, their state is eVariantDetached. While a batch is marking, no variant is
// taken at all.
void K3EffectCache::Evict(uint32_t completedFrame, uint32_t gpuFrame, int32_t count) {
    K3EffectCache* cache = Get();
    if (!cache)
        return;
    std::vector<K3EffectCacheVariant*> taken;
    if (count > 0 && !cache->mbPreloadMarking) {
        CriticalSectionGuard guard(cache->mVariantLock);
        K3EffectCacheVariant* variant = cache->mLists[eVariantReady].mpFirst;
        while (variant && int32_t(taken.size()) < count) {
            // Read before Unlink, which sets mpNext to null.
            K3EffectCacheVariant* next = variant->mpNext;
            // Only the current generation protects. A mark from an earlier batch no longer
            // matches, so the start of a new batch opens the last one's variants to eviction.
            if (variant->mPreloadMark != cache->mPreloadGeneration) {  // the generation is never 0
                const uint32_t used = variant->mLastUsedFrame;
                // The first comparison keeps the unsigned subtraction from wrapping when the
                // variant was used after the completed frame. With frame 1600 completed, a last
                // use at 1000 gives 600 and is evicted, one at 1001 gives 599 and ends the search,
                // since variants further on were touched more recently. Marked variants are passed
                // over and do not end it.
                if (used >= completedFrame || completedFrame - used < kEvictAfterFrames)
                    break;
                cache->Unlink(variant);
                taken.push_back(variant);
            }
            variant = next;
        }
    }
    for (K3EffectCacheVariant* variant : taken)
        cache->ReleaseGpuObjects(variant);
    {
        CriticalSectionGuard guard(cache->mVariantLock);
        for (K3EffectCacheVariant* variant : taken)
            cache->Append(variant, eVariantLoaded);
    }
    // Runs whatever the count and also during a batch, as input layouts follow their own limit and
    // the GPU's frame number.
    cache->EvictInputLayouts(gpuFrame);
}

void K3EffectCache::BeginPreloadMarking() {
    K3EffectCache* cache = Get();
    if (!cache)
        return;
    CriticalSectionGuard guard(cache->mVariantLock);
    cache->mbPreloadMarking = true;
    // The counter starts at 1, so the first batch gets 2, and after 0xFFFF comes 1. The value 0 is
    // left out because it stands for an unmarked variant.
    cache->mPreloadGeneration = cache->mPreloadGeneration == 0xFFFF ? 1 : uint16_t(cache->mPreloadGeneration + 1);
}

// The generation is kept, so the batch's variants stay protected after it ends, each until a frame
// looks it up or the next batch begins.
void K3EffectCache::EndPreloadMarking() {
    if (K3EffectCache* cache = Get())
        cache->mbPreloadMarking = false;
}

bool K3EffectCache::IsInBatch() {
    K3EffectCache* cache = Get();
    return cache != nullptr && cache->mbPreloadMarking;
}

uint16_t K3EffectCache::GetPreloadGeneration() {
    K3EffectCache* cache = Get();
    return cache ? cache->mPreloadGeneration : 0;
}

void K3EffectCache::MarkPreloaded(K3EffectCacheVariant* variant) {
    K3EffectCache* cache = Get();
    if (!cache || !variant)
        return;
    CriticalSectionGuard guard(cache->mVariantLock);
    // Tested under the lock that BeginPreloadMarking holds while it changes flag and generation,
    // so a mark cannot pair the new flag with the old number.
    if (cache->mbPreloadMarking)
        variant->mPreloadMark = cache->mPreloadGeneration;
}

std::string K3EffectCache::GetVariantName(const K3EffectCacheVariant* variant) {
    const K3EffectCacheProgram* program = variant->mpProgram;
    char name[128];
    // Puts the feature word back together, the reverse of the split in AddPackage: the shift binds
    // before the OR, so variant key 1 becomes feature bit 37, just above the program features 0 to
    // 36.
    const uint64_t features = program->mProgramFeatures | uint64_t(variant->mVariantKey) << kK3ProgramFeatureCount;
    K3EffectTypes::BuildEffectName(name, sizeof(name), program->mEffectType, features, program->mQuality,
                                   program->mMaterialKey, false, "");
    return name;
}

void K3EffectCache::PrintStatus(const std::string& filter) {
    K3EffectCache* cache = Get();
    if (!cache)
        return;
    ConsolePrintf("Cache Status:\n%s\n", "");
    ConsolePrintf("Using filter: %s\n", filter.c_str());
    // Held while printing, so that no variant changes lists during the walk; creations that end
    // meanwhile wait to report. A variant that is detached at that moment is in no list and is not
    // printed.
    CriticalSectionGuard guard(cache->mVariantLock);
    for (const StateList& list : cache->mLists)
        for (const K3EffectCacheVariant* variant = list.mpFirst; variant; variant = variant->mpNext) {
            const std::string name = GetVariantName(variant);
            if (filter.empty() || String::WildcardMatch(filter.c_str(), name.c_str()))
                ConsolePrintf("\t%s\n", name.c_str());
        }
}

bool K3EffectCache::LoadPackage(const Ptr<DataStream>& package, const String& name) {
    K3EffectCache* cache = Get();
    if (!cache || !package)
        return false;
    // Its lines name the package's file; the address's numbers only when nothing names it.
    String file = name;
    if (file.empty()) {
        const Symbol& resource = package->GetAddress().GetResource();
        file = resource.IsEmpty() ? package->GetAddress().AsString() : SymbolTable::NameOf(resource);
    }
    Ptr<DataStream> content = DataStream_Container::Create(package, 0);
    if (!content) {
        ConsolePrintf("Effect package %s is not a container stream\n", file.c_str());
        return false;
    }
    K3EffectPackDirectory directory;
    std::string why;
    // The directory is read in full before AddPackage touches the cache, so a rejected package
    // leaves no partial records behind.
    if (!K3EffectPackage::ReadDirectory(content.Get(), &directory, &why)) {
        ConsolePrintf("Effect package %s rejected: %s\n", file.c_str(), why.c_str());
        return false;
    }
    return cache->AddPackage(content, directory);
}

// Makes records only; GPU objects come later through StartCreation. Each new variant keeps a
// reference to the package stream, since its shader records hold just offsets and sizes. Programs
// may already exist from earlier packages and then gain variants. The answer is true even if every
// key was known, and LoadNewPackages then counts the package as read.
bool K3EffectCache::AddPackage(const Ptr<DataStream>& content, const K3EffectPackDirectory& directory) {
    std::vector<K3EffectCacheShader*> records(directory.mShaders.size(), nullptr);
    // Makes a shader record the first time a pass names its index and returns the same one
    // afterwards, so passes and variants of this package share a single platform shader. A
    // negative index means that the pass has no shader for that stage. mShaders owns the records;
    // the local table only points to them.
    auto shaderFor = [&](int32_t index) -> K3EffectCacheShader* {
        if (index < 0)
            return nullptr;
        if (!records[index]) {
            const K3EffectPackShaderEntry& entry = directory.mShaders[index];
            auto shader = std::make_unique<K3EffectCacheShader>();
            std::copy(entry.mParameterMask, entry.mParameterMask + 4, shader->mParameterMask);
            shader->mStage = entry.mStage;
            shader->mDataOffset = entry.mDataOffset;
            shader->mDataSize = entry.mDataSize;
            records[index] = shader.get();
            mShaders.push_back(std::move(shader));
        }
        return records[index];
    };
    std::vector<K3EffectCacheVariant*> added;
    CriticalSectionGuard guard(mVariantLock);
    for (const K3EffectPackProgram& record : directory.mPrograms) {
        K3EffectCacheProgram* program =
            LookupProgram(record.mEffectType, record.mFeatures, record.mMaterialKey, record.mQuality, true);
        // The 64 feature bits less the 37 of the program leave 27, so the key fits 32 bits with
        // nothing cut off.
        const uint32_t key = uint32_t(record.mFeatures >> kK3ProgramFeatureCount);
        // Only the variants of earlier packages are known here: a key repeated inside this
        // package gives a second variant, which lookups never reach (the first in reading
        // order sorts ahead of it).
        if (FindVariant(program, key))
            continue;
        auto variant = std::make_unique<K3EffectCacheVariant>();
        variant->mpProgram = program;
        variant->mVariantKey = key;
        variant->mpPackageStream = content;
        variant->mBindings = record.mBindings;
        variant->mPasses.resize(record.mPasses.size());
        for (size_t i = 0; i < record.mPasses.size(); ++i) {
            const K3EffectPackPass& source = record.mPasses[i];
            K3EffectCachePass& pass = variant->mPasses[i];
            if (record.mbCompute) {
                // A compute record carries its thread-group size in the fields that hold
                // render-state values for graphics, and its only shader at index 0.
                std::copy(source.mRenderStateValues, source.mRenderStateValues + 3, pass.mThreadGroup);
                pass.mpShaders[0] = shaderFor(source.mShaders[0]);
            } else {
                std::copy(source.mRenderStateValues, source.mRenderStateValues + 3, pass.mRenderStateValues);
                std::copy(source.mRenderStateMask, source.mRenderStateMask + 3, pass.mRenderStateMask);
                for (int stage = 0; stage < 3; ++stage)
                    pass.mpShaders[stage] = shaderFor(source.mShaders[stage]);
            }
            for (K3EffectCacheShader* shader : pass.mpShaders)
                if (shader) {
                    // The pass mask is the union over its shaders and the variant mask the union
                    // over its passes: shader masks 0x5 and 0x2 give 0x7 in both.
                    k3effectcache::OrMask(pass.mParameterMask, shader->mParameterMask);
                    k3effectcache::OrMask(variant->mParameterMask, shader->mParameterMask);
                }
        }
        added.push_back(variant.get());
        mVariants.push_back(std::move(variant));
    }
    // Entered only after the loop, because FindVariant searches mKeys by halving: keys pushed
    // unsorted while the loop still looks things up could make it miss variants of earlier
    // packages.
    for (K3EffectCacheVariant* variant : added) {
        Append(variant, eVariantLoaded);
        variant->mpProgram->mKeys.push_back(K3EffectCacheProgramKey{variant, variant->mVariantKey});
    }
    // The sort must be stable, since the lookup takes the first of equal keys and that has to be
    // the one read first. Programs that gained nothing are sorted already and come out unchanged.
    for (const std::unique_ptr<K3EffectCacheProgram>& program : mPrograms)
        std::stable_sort(program->mKeys.begin(), program->mKeys.end(),
                         [](const K3EffectCacheProgramKey& a, const K3EffectCacheProgramKey& b) {
                             return a.mVariantKey < b.mVariantKey;
                         });
    return true;
}

size_t K3EffectCache::GetProgramCount() {
    K3EffectCache* cache = Get();
    return cache ? cache->mPrograms.size() : 0;
}

// Can exceed the program count, as each spelling found by way of its canonical form adds an entry
// of its own.
size_t K3EffectCache::GetIndexSize() {
    K3EffectCache* cache = Get();
    return cache ? cache->mIndex.size() : 0;
}

size_t K3EffectCache::GetShaderCount() {
    K3EffectCache* cache = Get();
    return cache ? cache->mShaders.size() : 0;
}

size_t K3EffectCache::GetStateCount(int32_t state) {
    K3EffectCache* cache = Get();
    // The range test also turns away eVariantDetached, whose value -1 is no list index.
    return cache && state >= 0 && state < kStateListCount ? cache->mLists[state].mCount : 0;
}

// A copy of the list as it stood under the lock. The variants belong to mVariants, which nothing
// here shrinks before Shutdown, so the pointers last that long, but their states may change as
// soon as this returns.
std::vector<K3EffectCacheVariant*> K3EffectCache::GetStateList(int32_t state) {
    std::vector<K3EffectCacheVariant*> out;
    K3EffectCache* cache = Get();
    if (!cache || state < 0 || state >= kStateListCount)
        return out;
    CriticalSectionGuard guard(cache->mVariantLock);
    for (K3EffectCacheVariant* variant = cache->mLists[state].mpFirst; variant; variant = variant->mpNext)
        out.push_back(variant);
    return out;
}
