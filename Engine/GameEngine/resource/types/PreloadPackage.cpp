/*
 * Describes the preload types to the reflection system and turns a scene's stored key list into
 * one batch of asynchronous load requests. Preload decides where the work runs: it samples the
 * cache clock and the skip switch, then calls PreloadNow directly or queues a ScenePreloadJob.
 * PreloadNow resolves the type of each key, fills the batch and passes it to FinishPreloadBatch,
 * which submits first and only then may wait. FindFirstSeenFrom stands apart from that path and
 * relies on its range being sorted by mfEarliest.
 */
#include "resource/types/PreloadPackage.h"

#include <atomic>

#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/ResourceOperations.h"

#include <algorithm>

#include "core/jobs/JobScheduler.h"
#include "core/threads/Thread.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/types/PreloadPackageJobs.h"

namespace {

using PreloadPackage::ResourceKey;
using PreloadPackage::ResourceSeenTimes;
using PreloadPackage::RuntimeDataScene;

void DescribeResourceSeenTimes(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaStandardLifecycle<ResourceSeenTimes>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mfEarliest", KV_META_OFFSET_OF(ResourceSeenTimes, mfEarliest), GetTypeDescription<float>());
    members.Add(sMembers[1], "mfLatest", KV_META_OFFSET_OF(ResourceSeenTimes, mfLatest), GetTypeDescription<float>());
    members.Add(sMembers[2], "mAdditionalScenes", KV_META_OFFSET_OF(ResourceSeenTimes, mAdditionalScenes),
                GetTypeDescription<Set<Symbol>>());
}

// The body of a deferred scene preload on a worker.
void PreloadPackageRunSceneJob(void* user) {
    // Takes over the job that Preload allocated: it is deleted here after its run, so a job must
    // be submitted once and not touched by the submitter afterwards.
    auto* job = static_cast<PreloadPackage::ScenePreloadJob*>(user);
    job->Run();
    delete job;
}

void DescribeResourceKey(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<ResourceKey>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mResourceName", KV_META_OFFSET_OF(ResourceKey, mResourceName),
                GetTypeDescription<Symbol>());
    members.Add(sMembers[1], "mMetaClassDescriptionCrc", KV_META_OFFSET_OF(ResourceKey, mMetaClassDescriptionCrc),
                GetTypeDescription<uint64_t>());
}

// 22: the name text.
int SetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    static_cast<RuntimeDataScene*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

// 72: the default registration; on success the record is remembered.
int Register(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    // Here the operation's user data is the record itself. When the default registration fails,
    // mpHandleInfo keeps its former value.
    if (result == eMetaOp_Succeed)
        static_cast<RuntimeDataScene*>(pObj)->mpHandleInfo = static_cast<HandleObjectInfo*>(pUserData);
    return result;
}

// 73: the default unregistration; on success the record is forgotten.
int Unregister(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_RemoveEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    // Cleared only after the default operation succeeded, so a failed unregistration leaves the
    // data still pointing at its record.
    if (result == eMetaOp_Succeed)
        static_cast<RuntimeDataScene*>(pObj)->mpHandleInfo = nullptr;
    return result;
}

void DescribeRuntimeDataScene(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOps[3];
    desc->mpLifecycle = &MetaStandardLifecycle<RuntimeDataScene>::kTable;
    desc->mpExt = "preloadpackagerts";
    MetaAddOperation(desc, sOps[0], eMetaOperation_SetName, &SetName);
    MetaAddOperation(desc, sOps[1], eMetaOperation_RegisterEmbedded, &Register);
    MetaAddOperation(desc, sOps[2], eMetaOperation_UnregisterEmbedded, &Unregister);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mResources", KV_META_OFFSET_OF(RuntimeDataScene, mResources),
                GetTypeDescription<DCArray<ResourceKey>>());
}

}  // namespace

const PreloadPackage::ResourceSeenPair* PreloadPackage::FindFirstSeenFrom(const ResourceSeenPair* first,
                                                                          const ResourceSeenPair* last, float time) {
    // The probe carries `time` as mfEarliest, the one field operator< compares. With earliest
    // times 0, 2, 2, 5 a time of 2 gives the second pair, the first of the equal ones, and a time
    // of 6 gives `last`.
    const ResourceSeenTimes key(time);
    return std::lower_bound(first, last, key,
                            [](const ResourceSeenPair& pair, const ResourceSeenTimes& value) { return pair.second < value; });
}

void RuntimeDataScene::Preload(float time, int32_t value, bool, bool forceNow, bool lastFlag) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    // The clock is read here, not in the job, so the time a job spends queued does not move the
    // base its requests are counted from. Without a cache both values are zero.
    const int32_t timeSourceId = cache != nullptr ? cache->GetTimeSourceId() : 0;
    const float timeSourceTime = cache != nullptr ? cache->GetCacheTime() : 0.0f;
    JobScheduler* scheduler = JobScheduler::Get();
    // A forced preload ignores the switch. For a deferred one the value is fixed at this point,
    // and a later change of the switch does not reach the queued job.
    const bool skipRenderResources = !forceNow && GetSkipRenderResources();
    // 16 resources still run on the calling thread and 17 go to a worker, unless the preload is
    // forced or there is no scheduler to take the job.
    if (forceNow || mResources.GetSize() <= kImmediatePreloadLimit || scheduler == nullptr) {
        PreloadNow(time, value, lastFlag, timeSourceId, timeSourceTime, skipRenderResources, forceNow);
        return;
    }
    auto* job = new PreloadPackage::ScenePreloadJob();
    job->Set(time, value, skipRenderResources, false, lastFlag, this, timeSourceId, timeSourceTime);
    scheduler->SubmitGenericJob(&PreloadPackageRunSceneJob, job, Job::kDefaultLane, JobPriority::Now(1));
}

namespace {
// Relaxed order is enough because the flag stands alone: no other data is published through it.
std::atomic<bool> gbSkipRenderResources{false};
}

void RuntimeDataScene::SetSkipRenderResources(bool skip) {
    gbSkipRenderResources.store(skip, std::memory_order_relaxed);
}

bool RuntimeDataScene::GetSkipRenderResources() {
    return gbSkipRenderResources.load(std::memory_order_relaxed);
}

void RuntimeDataScene::PreloadNow(float time, int32_t value, bool, int32_t timeSourceId, float timeSourceTime,
                                  bool skipRenderResources, bool forceNow) {
    AsyncLoadManager* loader = AsyncLoadManager::Get();
    if (loader == nullptr)
        return;
    AsyncLoadBatch batch;
    // The requests carry `time` as a delay; the batch supplies the clock and the moment that delay
    // is counted from. With a base time of 100 and a `time` of 2, they are due at 102 on that
    // clock.
    batch.mTag = timeSourceId;
    batch.mBaseTime = timeSourceTime;
    const int32_t priority = forceNow ? 0 : -1;
    for (int32_t i = 0; i < mResources.GetSize(); ++i) {
        const ResourceKey& key = mResources[i];
        MetaClassDescription* type = MetaClassDescription::FindByTypeNameCrc(key.mMetaClassDescriptionCrc);
        // An unknown type or an empty name costs only its own entry; the loop goes on with the
        // remaining keys.
        if (type == nullptr || key.mResourceName.IsEmpty())
            continue;
        if (skipRenderResources && type->HasFlag(kMetaClass_CacheSpecial))
            continue;
        // The -1.0f sits in the expiry position and means that these requests do not expire. All
        // of them share the same delay, since a scene's keys carry no times of their own.
        loader->AddToBatch(batch, ResourceAddress(key.mResourceName), type, priority, time, -1.0f, value, forceNow,
                           false);
    }
    // Reached even when every key was passed over, so the batch handed on can be empty.
    FinishPreloadBatch(*loader, batch, forceNow);
}

void PreloadPackage::FinishPreloadBatch(AsyncLoadManager& loader, AsyncLoadBatch& batch, bool wait) {
    // Submission comes before the thread test, so a caller on another thread still gets its loads
    // started and merely returns without waiting for them.
    loader.SubmitBatch(batch);
    // Only the main thread installs loads, so only it can wait for them.
    if (!wait || !Thread::IsMainThread())
        return;
    loader.WaitForBatch(batch);
    // What the preload loaded may already be in frames the render thread holds: let it finish them.
    const AsyncLoadBatchHooks& hooks = AsyncLoadManager::GetBatchHooks();
    // The hook is optional. It runs after the wait, once the batch's loads are done, and not at
    // all for a preload that did not wait.
    if (hooks.mpFlushRenderThread != nullptr)
        hooks.mpFlushRenderThread();
}

MetaClassDescription* MetaTypeDescriptor<ResourceSeenTimes>::Get() {
    return MetaBuildDescription<ResourceSeenTimes>(&DescribeResourceSeenTimes);
}
MetaClassDescription* MetaTypeDescriptor<ResourceKey>::Get() {
    return MetaBuildDescription<ResourceKey>(&DescribeResourceKey);
}
MetaClassDescription* MetaTypeDescriptor<RuntimeDataScene>::Get() {
    return MetaBuildDescription<RuntimeDataScene>(&DescribeRuntimeDataScene);
}
