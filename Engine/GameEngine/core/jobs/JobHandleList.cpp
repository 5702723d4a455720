/*
 * Collects job handles and waits for them together, so that one combined handle needs a single
 * wait for the whole list.
 */
#include "core/jobs/JobHandleList.h"

#include <algorithm>

#include "core/jobs/JobScheduler.h"

void JobHandleList::Add(const JobHandleBase& handle) {
    if (!handle.IsEmpty())
        mHandles.push_back(handle);
}

int32_t JobHandleList::WaitAll() {
    if (mHandles.empty())
        return 0;
    JobScheduler* scheduler = JobScheduler::Get();
    int32_t result = 0;
    if (scheduler != nullptr) {
        JobHandleBase combined;
        if (JobHandleBase::Combine(mHandles.data(), uint32_t(mHandles.size()), &combined)) {
            result = scheduler->Wait(combined);
        } else {
            // No room for the shared block: each handle is waited for on its own.
            for (const JobHandleBase& handle : mHandles)
                result = std::max(result, scheduler->Wait(handle));
        }
    }
    // Reached with or without a scheduler, so the list's references go even when nothing was
    // waited for.
    mHandles.clear();
    return result;
}
