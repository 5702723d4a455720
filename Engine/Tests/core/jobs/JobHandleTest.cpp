/*
 * Pins down the rules of job handles and of the order in which jobs are picked. A job's count has
 * two parts, 0x10000 for the scheduler's reference and 1 for each handle or shared block, and the
 * tests follow it through copies, moves and combined handles. The jobs are never submitted;
 * CompleteFailed gives up the scheduler's reference at the end so that they can be deleted.
 */
#include <gtest/gtest.h>
#include <utility>

#include <atomic>
#include <cmath>
#include <limits>

#include "core/jobs/Job.h"
#include "core/jobs/JobHandle.h"
#include "core/jobs/JobScheduler.h"

namespace job_handle_test {

namespace {

std::atomic<int> gDestroyed{0};

// A job that is never run here; it counts its destructions.
class IdleJob final : public Job {
public:
    explicit IdleJob(uint32_t flags = 0) : Job(flags) {}
    ~IdleJob() override { ++gDestroyed; }
    Job* Execute(JobWorker*) override { return nullptr; }
    // Points into the job itself, so the result is readable only while some reference keeps the
    // job alive.
    void* Result(const JobHandleBase&) override { return &mValue; }
    int mValue = 42;
};

}  // namespace

TEST(JobPriority, Order) {
    struct Case {
        JobPriority mA;
        JobPriority mB;
        bool mABeforeB;
    };
    // A NaN is neither less nor greater than a number, so the deadline decides nothing and the
    // sequence does: 3 goes before 4 in one order of arguments, and 4 not before 3 in the other.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The fields are priority, deadline and sequence, compared in that order. In the last row a
    // signed comparison would read the largest sequence as -1 and put it first.
    const Case cases[] = {
        {{2, 9.0f, 9}, {1, 0.0f, 0}, true},    // higher priority first
        {{1, 9.0f, 0}, {2, 0.0f, 9}, false},
        {{0, 1.0f, 9}, {0, 2.0f, 0}, true},    // then the earlier deadline
        {{0, 2.0f, 0}, {0, 1.0f, 9}, false},
        {{0, 1.0f, 3}, {0, 1.0f, 4}, true},    // then the lower sequence
        {{0, 1.0f, 4}, {0, 1.0f, 3}, false},
        {{0, 1.0f, 4}, {0, 1.0f, 4}, false},   // equal: neither first
        {{0, nan, 3}, {0, 1.0f, 4}, true},     // unordered deadlines count as equal
        {{0, 1.0f, 4}, {0, nan, 3}, false},
        {{-1, 0.0f, 0}, {0, 0.0f, 1}, false},
        {{0, 0.0f, 0}, {0, 0.0f, ~uint64_t(0)}, true},  // sequence compares unsigned
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareJobPriority(c.mA, c.mB), c.mABeforeB) << c.mA.mPriority << "/" << c.mA.mSequence;
}

TEST(JobPriority, NowTakesGameTimeAndAFreshSequence) {
    const JobPriority a = JobPriority::Now(3);
    const JobPriority b = JobPriority::Now();
    EXPECT_EQ(a.mPriority, 3);
    EXPECT_EQ(b.mPriority, 0);
    // Each call takes a higher sequence number, so between equal priorities and deadlines the one
    // made earlier goes first.
    EXPECT_LT(a.mSequence, b.mSequence);
    EXPECT_GT(a.mSequence, 0u);
}

TEST(JobHandle, ReferencesOfASingleJob) {
    IdleJob* job = new IdleJob;
    // A new job already counts one handle, before any handle object exists.
    EXPECT_EQ(job->GetRefCount(), 0x10001u);  // the scheduler's and the first handle's
    EXPECT_EQ(job->GetResult(), Job::kResultPending);
    {
        // Adopt takes over that built-in handle reference, so the count does not change. Only one
        // handle may adopt a job; others have to be copies.
        JobHandleBase first = JobHandleBase::Adopt(job);
        EXPECT_EQ(job->GetRefCount(), 0x10001u);
        JobHandleBase copy = first;
        EXPECT_EQ(job->GetRefCount(), 0x10002u);
        copy = std::as_const(copy);  // self-assignment keeps the reference
        EXPECT_EQ(job->GetRefCount(), 0x10002u);
        // The move hands over the reference: the source is left empty and the count stays at
        // 0x10002.
        JobHandleBase moved = static_cast<JobHandleBase&&>(copy);
        EXPECT_TRUE(copy.IsEmpty());
        EXPECT_EQ(job->GetRefCount(), 0x10002u);
        EXPECT_EQ(moved.GetJobCount(), 1u);
        EXPECT_EQ(moved.GetJob(0), job);
        // An index past the last job gives null.
        EXPECT_EQ(moved.GetJob(1), nullptr);
        EXPECT_FALSE(moved.IsComplete());
        EXPECT_EQ(moved.GetPriority(), Job::kResultPending);
        // A typed handle made from an untyped one is a further reference, released at the end of
        // this block.
        JobHandle<int> typed(moved);
        ASSERT_NE(typed.GetResult(), nullptr);
        EXPECT_EQ(*typed.GetResult(), 42);
        moved.Reset();
        EXPECT_TRUE(moved.IsEmpty());
    }
    EXPECT_EQ(job->GetRefCount(), 0x10000u);  // only the scheduler's is left
    const int before = gDestroyed.load();
    JobScheduler scheduler(1);
    // The count goes from 0x10000 to 0, which deletes the job, so the pointer must not be used
    // after this.
    scheduler.CompleteFailed(job);  // drops the scheduler's reference: the job goes
    EXPECT_EQ(gDestroyed.load(), before + 1);
}

TEST(JobHandle, EmptyHandles) {
    const JobHandleBase empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetJobCount(), 0u);
    // An empty handle counts as complete with the result 0, so code that waits on a handle needs
    // no special case for it.
    EXPECT_TRUE(empty.IsComplete());
    EXPECT_EQ(empty.GetPriority(), 0);
    EXPECT_EQ(empty.GetResult(), nullptr);
    EXPECT_EQ(empty.GetJob(0), nullptr);
    const JobHandleBase fromNull(nullptr);
    EXPECT_TRUE(fromNull.IsEmpty());
}

TEST(JobHandle, CombineFlattensAndCounts) {
    IdleJob* a = new IdleJob;
    IdleJob* b = new IdleJob;
    IdleJob* c = new IdleJob;
    JobHandleBase ha = JobHandleBase::Adopt(a);
    JobHandleBase hb = JobHandleBase::Adopt(b);
    JobHandleBase hc = JobHandleBase::Adopt(c);
    {
        JobHandleBase out;
        JobHandleBase none[2];
        ASSERT_TRUE(JobHandleBase::Combine(none, 2, &out));
        EXPECT_EQ(out.GetWord(), 0u);  // no jobs: the empty word
        const JobHandleBase one[2] = {JobHandleBase(), ha};
        // Empty handles are left out first. With one job remaining no shared block is needed, and
        // the handle's word is simply the job's address.
        ASSERT_TRUE(JobHandleBase::Combine(one, 2, &out));
        EXPECT_EQ(out.GetWord(), reinterpret_cast<uint64_t>(a));  // one job: the job itself
        EXPECT_EQ(a->GetRefCount(), 0x10003u);                    // ha, one[1], out
    }
    JobHandleBase pair;
    const JobHandleBase firstTwo[2] = {ha, hb};
    ASSERT_TRUE(JobHandleBase::Combine(firstTwo, 2, &pair));
    // The low two bits of the word tell a shared block from a single job, whose address leaves
    // them zero.
    EXPECT_EQ(pair.GetWord() & 3, JobHandleBase::kSharedBlockTag);
    EXPECT_EQ(pair.GetJobCount(), 2u);
    EXPECT_EQ(pair.GetResult(), nullptr);  // several jobs: no single result
    // Copying pair shares its block and adds no reference to the jobs, which is why nested[0] is
    // missing from the count for a below.
    const JobHandleBase nested[2] = {pair, hc};
    JobHandleBase all;
    ASSERT_TRUE(JobHandleBase::Combine(nested, 2, &all));
    ASSERT_EQ(all.GetJobCount(), 3u);  // the inner block is flattened
    EXPECT_EQ(all.GetJob(0), a);
    EXPECT_EQ(all.GetJob(1), b);
    EXPECT_EQ(all.GetJob(2), c);
    EXPECT_EQ(a->GetRefCount(), 0x10004u);  // ha, firstTwo[0], pair's block, all's block
    JobHandleBase copy = all;  // copies share the block
    EXPECT_EQ(a->GetRefCount(), 0x10004u);
    // The copy still holds the block, so its jobs keep their references.
    all.Reset();
    EXPECT_EQ(a->GetRefCount(), 0x10004u);
    copy.Reset();  // the last reference to the block releases its jobs
    EXPECT_EQ(a->GetRefCount(), 0x10003u);
    EXPECT_EQ(c->GetRefCount(), 0x10002u);  // hc, nested[1]
    JobScheduler scheduler(1);
    // This drops the scheduler's references alone. The jobs are deleted when the handles above go
    // out of scope.
    for (IdleJob* job : {a, b, c})
        scheduler.CompleteFailed(job);
}

TEST(JobHandle, CompletedJobsAreStatic) {
    for (int32_t result = 0; result <= 3; ++result) {
        // These jobs exist once for each result from 0 to 3 and are not counted, so handles to
        // them can be taken and dropped freely.
        const JobHandleBase handle = JobScheduler::GetCompletedJob(result);
        ASSERT_EQ(handle.GetJobCount(), 1u);
        EXPECT_TRUE(handle.IsComplete());
        EXPECT_EQ(handle.GetPriority(), result);
        EXPECT_TRUE(handle.GetJob(0)->IsStatic());
    }
    { // Results out of range give the failed job.
        // Such values are not clamped to the nearest result: 7 does not give 3, nor does -1 give
        // 0.
        EXPECT_EQ(JobScheduler::GetCompletedJob(7).GetPriority(), Job::kResultFailed);
        EXPECT_EQ(JobScheduler::GetCompletedJob(-1).GetPriority(), Job::kResultFailed);
    }
    const JobHandleBase mixed[2] = {JobScheduler::GetCompletedJob(0), JobScheduler::GetCompletedJob(2)};
    JobHandleBase both;
    ASSERT_TRUE(JobHandleBase::Combine(mixed, 2, &both));
    // A combined handle is complete when all its jobs are, whether they succeeded or failed.
    EXPECT_TRUE(both.IsComplete());
    EXPECT_EQ(both.GetPriority(), 2);  // the largest result
}

}  // namespace job_handle_test
