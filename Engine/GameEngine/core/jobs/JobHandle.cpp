/*
 * Packs ownership of one job or of a shared block into a single tagged word. Copying goes through
 * AddReference and letting go through ReleaseReference; both read the tag to decide whether a
 * job's count or a block's count changes. Readers go through GetJobCount and GetJob, so they need
 * not know which form the word has. Combine builds the block form and stores flat lists only.
 */
#include "core/jobs/JobHandle.h"

#include "core/memory/EngineHeap.h"
#include "core/jobs/Job.h"

namespace {
// mJobs already holds one pointer, so only count - 1 more are added: two jobs take 8 + 16 = 24
// bytes. count must be at least 1, since 0 would wrap around.
uint64_t BlockBytes(uint32_t count) {
    return uint64_t(count - 1) * sizeof(Job*) + sizeof(JobSharedBlock);
}

// Appends the jobs of `handle` to `jobs`, each with a new reference.
void AppendJobs(const JobHandleBase& handle, Job** jobs, uint32_t* pCount) {
    const uint32_t count = handle.GetJobCount();
    for (uint32_t i = 0; i < count; ++i) {
        Job* job = handle.GetJob(i);
        job->AddRef();
        jobs[(*pCount)++] = job;
    }
}
}  // namespace

JobHandleBase::JobHandleBase(Job* job) : mWord(reinterpret_cast<uint64_t>(job)) {
    if (job != nullptr)
        job->AddRef();
}

JobHandleBase::JobHandleBase(const JobHandleBase& other) : mWord(other.mWord) {
    AddReference(mWord);
}

JobHandleBase& JobHandleBase::operator=(JobHandleBase&& other) noexcept {
    if (this != &other) {
        // The handle already names its new word when the old references go, so whatever a job's
        // deletion runs sees a settled handle.
        const uint64_t old = mWord;
        mWord = other.mWord;
        other.mWord = kEmpty;
        ReleaseReference(old);
    }
    return *this;
}

JobHandleBase JobHandleBase::Adopt(Job* job) {
    JobHandleBase handle;
    handle.mWord = reinterpret_cast<uint64_t>(job);
    return handle;
}

bool JobHandleBase::Combine(const JobHandleBase* handles, uint32_t count, JobHandleBase* pOut) {
    // pOut is emptied before the handles are counted, so it must not be one of them.
    pOut->Reset();
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
        total += handles[i].GetJobCount();
    if (total == 0)
        return true;
    if (total == 1) {
        for (uint32_t i = 0; i < count; ++i) {
            if (handles[i].GetJobCount() == 1) {
                *pOut = JobHandleBase(handles[i].GetJob(0));
                break;
            }
        }
        return true;
    }
    auto* block = static_cast<JobSharedBlock*>(EngineHeap::Alloc(BlockBytes(total), alignof(JobSharedBlock)));
    if (block == nullptr)
        return false;
    // This one reference belongs to pOut; each listed job's reference belongs to the block and
    // goes when the block does.
    block->mRefCount.store(1, std::memory_order_relaxed);
    uint32_t filled = 0;
    for (uint32_t i = 0; i < count; ++i)
        AppendJobs(handles[i], block->mJobs, &filled);
    block->mCount = filled;
    pOut->mWord = reinterpret_cast<uint64_t>(block) | kSharedBlockTag;
    return true;
}

void JobHandleBase::AddReference(uint64_t word) {
    if (word < 4)
        return;
    if ((word & 3) == kSharedBlockTag)
        reinterpret_cast<JobSharedBlock*>(word & ~uint64_t(3))->mRefCount.fetch_add(1, std::memory_order_relaxed);
    else
        reinterpret_cast<Job*>(word)->AddRef();
}

void JobHandleBase::ReleaseReference(uint64_t word) {
    if (word < 4)
        return;
    if ((word & 3) != kSharedBlockTag) {
        reinterpret_cast<Job*>(word)->Release();
        return;
    }
    auto* block = reinterpret_cast<JobSharedBlock*>(word & ~uint64_t(3));
    // fetch_sub returns the count before the subtraction, so 1 means this was the last handle. The
    // acquire half makes what other threads did before letting go visible before the jobs are
    // released.
    if (block->mRefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    for (uint32_t i = 0; i < block->mCount; ++i)
        block->mJobs[i]->Release();
    EngineHeap::Free(block);
}

void JobHandleBase::Reset() {
    const uint64_t old = mWord;
    mWord = kEmpty;
    ReleaseReference(old);
}

void JobHandleBase::Assign(const JobHandleBase& other) {
    const uint64_t word = other.mWord;
    AddReference(word);
    const uint64_t old = mWord;
    mWord = word;
    ReleaseReference(old);
}

uint32_t JobHandleBase::GetJobCount() const {
    if (mWord < 4)
        return 0;
    return IsBlock() ? Block()->mCount : 1;
}

Job* JobHandleBase::GetJob(uint32_t index) const {
    if (index >= GetJobCount())
        return nullptr;
    return IsBlock() ? Block()->mJobs[index] : reinterpret_cast<Job*>(mWord);
}

bool JobHandleBase::IsComplete() const {
    const uint32_t count = GetJobCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (!GetJob(i)->IsComplete())
            return false;
    }
    return true;
}

int32_t JobHandleBase::GetPriority() const {
    const uint32_t count = GetJobCount();
    // The first job's result seeds the maximum, so a handle with only pending jobs gives -1 and
    // not 0.
    int32_t largest = count > 0 ? GetJob(0)->GetResult() : 0;
    for (uint32_t i = 1; i < count; ++i) {
        const int32_t result = GetJob(i)->GetResult();
        if (result > largest)
            largest = result;
    }
    return largest;
}

void* JobHandleBase::GetResult() const {
    if (GetJobCount() != 1)
        return nullptr;
    return GetJob(0)->Result(*this);
}
