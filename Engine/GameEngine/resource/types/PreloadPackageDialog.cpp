/*
 * Turns the wish to preload a dialog node into load requests for the resources its chain uses.
 * Preload tries the node's own list, then the chain named by its start-node entry; PreloadChain
 * filters out recent nodes, picks the clock and calls SubmitPreload, which runs a DialogPreloadJob
 * in place or queues it. PreloadEntryNow walks one list inside the time window and sends the
 * batch. The lists must be in mfEarliest order by then, which SortResourceVectors restores. The
 * recent nodes and the scene clock hook are shared by all RuntimeDataDialog objects.
 */
#include "resource/types/PreloadPackageDialog.h"

#include <algorithm>

#include "core/jobs/JobScheduler.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/types/PreloadPackageJobs.h"

namespace {

// The body of a deferred dialog preload on a worker.
void PreloadPackageRunDialogJob(void* user) {
    // Serves both the worker and the direct call in SubmitPreload, so the job is deleted in one
    // place whichever way it ran.
    auto* job = static_cast<PreloadPackage::DialogPreloadJob*>(user);
    job->Run();
    delete job;
}

// The nodes of the latest dialog preloads, newest first (main-thread state).
struct RecentDialogPreloads {
    // Only the first mCount elements are meaningful.
    DlgObjID mNodes[PreloadPackage::RuntimeDataDialog::kRecentPreloadCount];
    int32_t mCount = 0;

    bool Contains(const DlgObjID& node) const {
        for (int32_t i = 0; i < mCount; ++i)
            if (mNodes[i] == node)
                return true;
        return false;
    }
    // Puts `node` first; the oldest beyond the limit drops out.
    void Push(const DlgObjID& node) {
        // With 5 remembered nodes `kept` is 4: elements 0 to 3 move to 1 to 4, the old element 4
        // is overwritten and the count stays 5. With 2 nodes both are kept and the count becomes
        // 3.
        const int32_t kept = std::min<int32_t>(mCount, PreloadPackage::RuntimeDataDialog::kRecentPreloadCount - 1);
        // Source and destination overlap by all but one element, so the copy must run from the
        // back; a forward copy would repeat the first node.
        std::copy_backward(mNodes, mNodes + kept, mNodes + kept + 1);
        mNodes[0] = node;
        mCount = kept + 1;
    }
};

RecentDialogPreloads sRecentDialogPreloads;
PreloadPackage::RuntimeDataDialog::SceneTimeSource sSceneTimeSource = nullptr;

}  // namespace

namespace PreloadPackage {

const RuntimeDataDialog::DlgObjIdAndResourceVector* RuntimeDataDialog::FindResourceVector(const DlgObjID& id) const {
    for (const DlgObjIdAndResourceVector& entry : mDialogResourceVectors)
        if (entry.mID == id)
            return &entry;
    return nullptr;
}

const RuntimeDataDialog::DlgObjIdAndStartNodeOffset* RuntimeDataDialog::FindStartNodeOffset(
    const DlgObjID& id) const {
    for (const DlgObjIdAndStartNodeOffset& entry : mStartNodeOffsets)
        if (entry.mID == id)
            return &entry;
    return nullptr;
}

int32_t RuntimeDataDialog::FindFirstSeenFrom(const DCArray<DialogResourceInfo>& list, float time) {
    // For earliest times 0, 2, 2, 5 a `time` of 2 answers 1 and a `time` of 6 answers 4, the size.
    const ResourceSeenTimes probe(time);
    const DialogResourceInfo* first = list.begin();
    const DialogResourceInfo* found =
        std::lower_bound(first, list.end(), probe, [](const DialogResourceInfo& info, const ResourceSeenTimes& value) {
            return info.mResourceSeenTimes < value;
        });
    return static_cast<int32_t>(found - first);
}

int32_t RuntimeDataDialog::SortResourceVectors() {
    auto earlier = [](const DialogResourceInfo& a, const DialogResourceInfo& b) {
        return a.mResourceSeenTimes < b.mResourceSeenTimes;
    };
    int32_t sorted = 0;
    for (DlgObjIdAndResourceVector& entry : mDialogResourceVectors) {
        // Lists already in order are left alone, so the count covers only those that had to be
        // changed.
        if (std::is_sorted(entry.mVector.begin(), entry.mVector.end(), earlier))
            continue;
        std::stable_sort(entry.mVector.begin(), entry.mVector.end(), earlier);
        ++sorted;
    }
    return sorted;
}

void RuntimeDataDialog::SubmitPreload(RuntimeDataDialog* data, const DialogPreloadRequest& request,
                                      int32_t timeSourceId, float timeSourceTime, int32_t entryIndex) {
    if (data == nullptr)
        return;
    // The job gets its own clock values and entry index, so it does not depend on the caller's
    // state when a worker picks it up later.
    auto* job = new DialogPreloadJob(request, entryIndex, data, timeSourceId, timeSourceTime);
    JobScheduler* scheduler = JobScheduler::Get();
    if (request.mbSynchronous || scheduler == nullptr) {
        PreloadPackageRunDialogJob(job);
        return;
    }
    scheduler->SubmitGenericJob(&PreloadPackageRunDialogJob, job, Job::kDefaultLane, JobPriority::Now(1));
}

bool RuntimeDataDialog::Preload(const DlgObjID& node, float timeOffset, float lookAhead, int32_t batchOffset,
                                bool synchronous, bool sceneTime) {
    const DlgObjIdAndStartNodeOffset* startNode = FindStartNodeOffset(node);
    DialogPreloadRequest request;
    request.mTimeOffset = timeOffset;
    // A look-ahead of 2 seconds and a minimum duration of 1.5 give a window of 3.5; without a
    // start-node entry it stays 2.
    request.mWindow = lookAhead + (startNode != nullptr ? startNode->mOffset.mfMinDurationToPreload : 0.0f);
    request.mValue = batchOffset;
    request.mbSynchronous = synchronous;
    request.mbSceneTime = sceneTime;
    // The node's own list is preferred and taken from time 0. The second attempt changes the chain
    // and the start but keeps `node` as the key, so either success is remembered under the node
    // that was asked for.
    if (PreloadChain(node, node, 0.0f, true, request))
        return true;
    return startNode != nullptr && PreloadChain(startNode->mOffset.mStartNodeChain, node,
                                                startNode->mOffset.fStartTimeSeconds, false, request);
}

RuntimeDataDialog::SceneTimeSource RuntimeDataDialog::SetSceneTimeSource(SceneTimeSource source) {
    SceneTimeSource previous = sSceneTimeSource;
    sSceneTimeSource = source;
    return previous;
}

void RuntimeDataDialog::ClearRecentPreloads() {
    sRecentDialogPreloads = RecentDialogPreloads();
}

bool RuntimeDataDialog::PreloadChain(const DlgObjID& chain, const DlgObjID& recentKey, float start, bool fromFirst,
                                     const DialogPreloadRequest& base) {
    // Checked before any list is searched and by node alone: a repeat with another window or
    // offset is also answered as done. A hit does not move the node forward in the list.
    if (sRecentDialogPreloads.Contains(recentKey))
        return true;
    int32_t entryIndex = -1;
    for (int32_t i = 0; i < mDialogResourceVectors.GetSize() && entryIndex < 0; ++i)
        if (mDialogResourceVectors[i].mID == chain)
            entryIndex = i;
    if (entryIndex < 0)
        return false;
    DialogPreloadRequest request = base;
    request.mDialogEntryKey = chain.mID.GetCRC();
    // The two keys are equal when the node's own list is used and differ when the list comes from
    // its start-node chain.
    request.mRequesterKey = recentKey.mID.GetCRC();
    request.mStartTime = start;
    request.mbFromFirst = fromFirst;
    // Scene timing runs on the bottom scene's clock when that scene has one; else the cache's.
    int32_t timeSourceId = 0;
    float timeSourceTime = 0.0f;
    // The order of the tests matters: the source is called only for scene timing and only when
    // installed. On any fallback both id and time are overwritten, so values from the two clocks
    // are never mixed.
    if (!request.mbSceneTime || sSceneTimeSource == nullptr || !sSceneTimeSource(&timeSourceId, &timeSourceTime) ||
        timeSourceId == 0) {
        HandleObjectCache* cache = HandleObjectCache::Get();
        timeSourceId = cache != nullptr ? cache->GetTimeSourceId() : 0;
        timeSourceTime = cache != nullptr ? cache->GetCacheTime() : 0.0f;
    }
    SubmitPreload(this, request, timeSourceId, timeSourceTime, entryIndex);
    // Remembered only after a list was found and submitted, so a node without any list is looked
    // up again next time.
    sRecentDialogPreloads.Push(recentKey);
    return true;
}

void RuntimeDataDialog::PreloadEntryNow(const DialogPreloadRequest& request, int32_t entryIndex, int32_t timeSourceId,
                                        float timeSourceTime) const {
    AsyncLoadManager* loader = AsyncLoadManager::Get();
    if (loader == nullptr || entryIndex < 0 || entryIndex >= mDialogResourceVectors.GetSize())
        return;
    const DCArray<DialogResourceInfo>& list = mDialogResourceVectors[entryIndex].mVector;
    const float start = request.mStartTime;
    const float end = start + request.mWindow;
    const int32_t priority = request.mbSceneTime || request.mbSynchronous ? 0 : -1;
    // A waited preload starts at the first resource: what is still in use at the start is
    // wanted now too, not only what is first seen from there on.
    const bool fromFirst = request.mbFromFirst || request.mbSynchronous;
    AsyncLoadBatch batch;
    batch.mTag = timeSourceId;
    batch.mBaseTime = timeSourceTime;
    for (int32_t i = fromFirst ? 0 : FindFirstSeenFrom(list, start); i < list.GetSize(); ++i) {
        const DialogResourceInfo& info = list[i];
        const ResourceSeenTimes& seen = info.mResourceSeenTimes;
        // The list is sorted by mfEarliest, so nothing after this entry can fall inside the
        // window. With start 10 and window 5, a resource first seen at 15 is still taken and one
        // at 15.5 ends the loop.
        if (request.mWindow > 0.0f && seen.mfEarliest > end)
            break;
        // Last-seen times are not sorted, so this skips one entry and does not end the loop.
        if (seen.mfLatest < start)
            continue;
        MetaClassDescription* type = MetaClassDescription::FindByTypeNameCrc(info.mResourceKey.mMetaClassDescriptionCrc);
        if (type == nullptr || info.mResourceKey.mResourceName.IsEmpty())
            continue;
        // With start 10 and offset 0.5, a resource seen from 12 to 14 is due after 2.5 seconds
        // and, under scene timing, expires after 4.5. One first seen at 8 would come out at -1.5
        // and is clamped to 0, due at once.
        const float delay = std::max(0.0f, seen.mfEarliest - start + request.mTimeOffset);
        const float expiry = request.mbSceneTime ? std::max(0.0f, seen.mfLatest - start + request.mTimeOffset) : -1.0f;
        // Not marked as waited for, so the sound system still gets its sounds; a waited
        // preload sends them at once.
        loader->AddToBatch(batch, ResourceAddress(info.mResourceKey.mResourceName), type, priority, delay, expiry,
                           request.mValue, false, request.mbSynchronous);
    }
    FinishPreloadBatch(*loader, batch, request.mbSynchronous);
}

}  // namespace PreloadPackage
