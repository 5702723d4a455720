#pragma once
// A handle on one job or on a shared block of jobs: one word that owns references, so the
// jobs it names stay readable (result, completion) for as long as the handle lives.
//
// The word: 0 or 1 is an empty handle; a value with low bits 2 points to a JobSharedBlock;
// any other value is a Job pointer holding one reference.
#include <atomic>
#include <cstdint>

class Job;

// Several jobs under one handle: allocated on the engine heap with (count - 1) * 8 + 16
// bytes; each listed job holds one reference, the block itself is shared by count.
struct JobSharedBlock {
    std::atomic<int32_t> mRefCount;
    uint32_t mCount;
    Job* mJobs[1];  // mCount entries
};
static_assert(sizeof(JobSharedBlock) == 16);

class JobHandleBase {
public:
    // The two words of an empty handle; jobs keep 1 for "no dependencies".
    static constexpr uint64_t kEmpty = 0;
    static constexpr uint64_t kNoDependencies = 1;
    static constexpr uint64_t kSharedBlockTag = 2;

    constexpr JobHandleBase() = default;
    // A handle on `job`, taking a new reference; null gives an empty handle.
    explicit JobHandleBase(Job* job);
    JobHandleBase(const JobHandleBase& other);
    JobHandleBase(JobHandleBase&& other) noexcept : mWord(other.mWord) { other.mWord = kEmpty; }
    ~JobHandleBase() { Reset(); }
    JobHandleBase& operator=(const JobHandleBase& other) {
        Assign(other);
        return *this;
    }
    JobHandleBase& operator=(JobHandleBase&& other) noexcept;

    // A handle that takes over a reference the caller already holds on `job` (the one a job
    // is created with, for instance); null gives an empty handle.
    static JobHandleBase Adopt(Job* job);
    // Stores in `pOut` one handle on every job of the `count` handles (shared blocks among
    // them are flattened): empty for no jobs, the job itself for one, else a new shared block
    // listing them all. Returns false, leaving `pOut` empty, when the block cannot be
    // allocated; the caller must then keep the handles it has.
    static bool Combine(const JobHandleBase* handles, uint32_t count, JobHandleBase* pOut);

    // Releases the handle's references (a job or block at zero is deleted) and empties it.
    void Reset();
    // Makes this handle name what `other` names: the new reference is taken before the old
    // one is released, so assigning a handle to itself is safe.
    void Assign(const JobHandleBase& other);

    bool IsEmpty() const { return mWord < 4; }
    // Jobs named: the block's count, 1 for a single job, 0 when empty.
    uint32_t GetJobCount() const;
    // Job `index` (0 <= index < GetJobCount()), else null.
    Job* GetJob(uint32_t index) const;
    // Whether every job has completed; true for an empty handle.
    bool IsComplete() const;
    // The largest result among the handle's jobs (0 when empty; a pending job counts as -1):
    // positive when any job failed.
    int32_t GetPriority() const;
    // The typed result of the single job of a one-job handle; null otherwise.
    void* GetResult() const;

    uint64_t GetWord() const { return mWord; }
    bool operator==(const JobHandleBase& other) const { return mWord == other.mWord; }

private:
    static void AddReference(uint64_t word);
    static void ReleaseReference(uint64_t word);
    JobSharedBlock* Block() const { return reinterpret_cast<JobSharedBlock*>(mWord & ~uint64_t(3)); }
    bool IsBlock() const { return mWord >= 4 && (mWord & 3) == kSharedBlockTag; }

    uint64_t mWord = kEmpty;
};

// A handle whose job's result has type T.
template <class T>
class JobHandle : public JobHandleBase {
public:
    JobHandle() = default;
    JobHandle(const JobHandleBase& handle) : JobHandleBase(handle) {}
    JobHandle(JobHandleBase&& handle) noexcept : JobHandleBase(static_cast<JobHandleBase&&>(handle)) {}

    // The single job's result, or null (see JobHandleBase::GetResult).
    T* GetResult() const { return static_cast<T*>(JobHandleBase::GetResult()); }
};
