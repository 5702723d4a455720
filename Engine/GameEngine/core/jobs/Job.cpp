#include "core/jobs/Job.h"

#include "core/time/FrameTimer.h"

namespace {
std::atomic<uint64_t> sNextSequence{1};

constexpr uint32_t kSchedulerReference = 0x10000;
constexpr uint64_t kCompleteBit = 1;
}  // namespace

JobPriority JobPriority::Now(int32_t priority) {
    return JobPriority{priority, FrameTimer::Get().GetGameTime(), NextSequence()};
}

uint64_t JobPriority::NextSequence() {
    return sNextSequence.fetch_add(1, std::memory_order_relaxed);
}

bool CompareJobPriority(const JobPriority& a, const JobPriority& b) {
    if (a.mPriority != b.mPriority)
        return a.mPriority > b.mPriority;
    if (a.mDeadline < b.mDeadline)
        return true;
    if (b.mDeadline < a.mDeadline)
        return false;
    return a.mSequence < b.mSequence;
}

bool CompareJob::operator()(const Job* a, const Job* b) const {
    return CompareJobPriority(a->GetPriority(), b->GetPriority());
}

void JobWaitCounter::Init(int32_t pending, JobWaitCallback callback, void* user, JobWaiterNode* nodes, Owner owner) {
    mLargestResult.store(0, std::memory_order_relaxed);
    mpCallback = callback;
    mpUser = user;
    mpNodes = nodes;
    mOwner = owner;
    mPending.store(pending, std::memory_order_release);
}

bool JobWaitCounter::Arrive(int32_t result) {
    int32_t largest = mLargestResult.load(std::memory_order_relaxed);
    while (result > largest && !mLargestResult.compare_exchange_weak(largest, result, std::memory_order_relaxed)) {
    }
    // The decrement publishes the result above to whoever brings the count to zero.
    return mPending.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

Job::Job(uint32_t flags, int32_t lane, const JobPriority& priority)
    : mFlags(flags), mLane(lane), mPriority(priority) {}

Job::~Job() = default;

void* Job::Result(const JobHandleBase&) {
    return nullptr;
}

void Job::AddRefs(uint32_t count) {
    if (!IsStatic())
        mRefCount.fetch_add(count, std::memory_order_relaxed);
}

void Job::Release() {
    if (!IsStatic() && mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void Job::ReleaseSchedulerReference() {
    if (!IsStatic() && mRefCount.fetch_sub(kSchedulerReference, std::memory_order_acq_rel) == kSchedulerReference)
        delete this;
}

bool Job::AddWaiter(JobWaiterNode* node) {
    uint64_t word = mCompletion.load(std::memory_order_acquire);
    for (;;) {
        if ((word & 3) != 0)
            return false;
        node->mpNext = reinterpret_cast<JobWaiterNode*>(word);
        if (mCompletion.compare_exchange_weak(word, reinterpret_cast<uint64_t>(node), std::memory_order_acq_rel,
                                              std::memory_order_acquire))
            return true;
    }
}

JobWaiterNode* Job::TakeWaitersAndComplete() {
    const uint64_t word = mCompletion.exchange(kCompleteBit, std::memory_order_acq_rel);
    return reinterpret_cast<JobWaiterNode*>(word & ~uint64_t(3));
}

Job* GenericJob::Execute(JobWorker*) {
    mpFunction(mpUser);
    SetResult(kResultSuccess);
    return nullptr;
}
