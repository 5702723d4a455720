#include "resource/types/PreloadPackageDialog.h"

#include <algorithm>

#include "core/jobs/JobScheduler.h"
#include "meta/MetaClassDescription.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/types/PreloadPackageJobs.h"

namespace {

// The body of a deferred dialog preload on a worker.
void PreloadPackageRunDialogJob(void* user) {
    auto* job = static_cast<PreloadPackage::DialogPreloadJob*>(user);
    job->Run();
    delete job;
}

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
    auto* job = new DialogPreloadJob(request, entryIndex, data, timeSourceId, timeSourceTime);
    JobScheduler* scheduler = JobScheduler::Get();
    if (request.mbSynchronous || scheduler == nullptr) {
        PreloadPackageRunDialogJob(job);
        return;
    }
    scheduler->SubmitGenericJob(&PreloadPackageRunDialogJob, job, Job::kDefaultLane, JobPriority::Now(1));
}

void RuntimeDataDialog::PreloadEntryNow(const DialogPreloadRequest& request, int32_t entryIndex, int32_t,
                                        float) const {
    AsyncLoadManager* loader = AsyncLoadManager::Get();
    if (loader == nullptr || entryIndex < 0 || entryIndex >= mDialogResourceVectors.GetSize())
        return;
    const DCArray<DialogResourceInfo>& list = mDialogResourceVectors[entryIndex].mVector;
    const float start = request.mStartTime;
    const float end = start + request.mWindow;
    for (int32_t i = request.mbFromFirst ? 0 : FindFirstSeenFrom(list, start); i < list.GetSize(); ++i) {
        const DialogResourceInfo& info = list[i];
        const ResourceSeenTimes& seen = info.mResourceSeenTimes;
        if (request.mWindow > 0.0f && seen.mfEarliest > end)
            break;
        if (seen.mfLatest < start)
            continue;
        MetaClassDescription* type = MetaClassDescription::FindByTypeNameCrc(info.mResourceKey.mMetaClassDescriptionCrc);
        if (type == nullptr || info.mResourceKey.mResourceName.IsEmpty())
            continue;
        const float delay = std::max(0.0f, seen.mfEarliest - start + request.mTimeOffset);
        loader->LoadAsync(ResourceAddress(info.mResourceKey.mResourceName), type, 0, delay, -1.0f, request.mValue);
    }
}

}  // namespace PreloadPackage
