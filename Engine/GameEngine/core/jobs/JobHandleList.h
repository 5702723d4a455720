#pragma once
// The jobs a frame's render objects start while the frame is set up: each phase collects
// them here, and the frame waits for all of them, combined into one handle, before the next
// phase reads what they wrote. Main thread.
#include <cstdint>
#include <vector>

#include "core/jobs/JobHandle.h"

class JobHandleList {
public:
    // Keeps `handle` until the next wait; an empty handle is not kept.
    void Add(const JobHandleBase& handle);
    int32_t GetCount() const { return static_cast<int32_t>(mHandles.size()); }
    bool IsEmpty() const { return mHandles.empty(); }
    // Waits until every kept job has completed and lets them go; returns their largest
    // result (0 with none). Without a scheduler no job can be pending: nothing is waited for.
    int32_t WaitAll();
    // Lets every kept job go without waiting.
    void Clear() { mHandles.clear(); }

private:
    std::vector<JobHandleBase> mHandles;
};
