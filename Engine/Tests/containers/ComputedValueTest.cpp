/*
 * Builds computed values of a counted pointer with MakeComputedValue and ends them with
 * DeleteWithFlags, watching reference counts and pool use. A null or too small buffer makes the
 * value come from the pool, and a large enough one is built in place. The delete flags have to
 * match that choice: kDeleteFlag_Free alone for the pool, with kDeleteFlag_CallerMemory added for
 * a buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "containers/ComputedValue.h"
#include "core/memory/FixedSizePool.h"
#include "core/base/Ptr.h"

namespace {

// A counted resource record; Ptr<Record> behaves as a handle does.
struct Record {
    int mRefs = 0;
    // Only counts and never deletes at zero, so the tests can keep records on the stack and read
    // mRefs after the last handle is gone.
    friend void PtrModifyRefCount(Record* record, int delta) { record->mRefs += delta; }
};

using HandleValue = ComputedValueDerived<Ptr<Record>>;

}  // namespace

TEST(ComputedValue, NewValueIsEmptyWithContributionZeroAndAdditiveMixOne) {
    static_assert(sizeof(HandleValue) == 32);
    HandleValue* value = MakeComputedValue<Ptr<Record>>(nullptr, 0);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetWeightFactor(), 0.0f);
    EXPECT_EQ(value->mValue.Get(), nullptr);
    EXPECT_EQ(value->mAdditiveValue.Get(), nullptr);
    EXPECT_EQ(value->mContribution, 0.0f);
    EXPECT_EQ(value->mAdditiveMix, 1.0f);
    // The address is the same through the derived type and the base, so code that holds only the
    // base can reach the typed value.
    EXPECT_EQ(value->GetValueAddress(), &value->mValue);
    EXPECT_EQ(static_cast<const ComputedValueBase*>(value)->GetValueAddress(), &value->mValue);

    // Any non-zero contribution counts fully; NaN counts as none.
    value->mContribution = 0.25f;
    EXPECT_EQ(value->GetWeightFactor(), 1.0f);
    value->mContribution = -0.25f;
    EXPECT_EQ(value->GetWeightFactor(), 1.0f);
    value->mContribution = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(value->GetWeightFactor(), 0.0f);
    DeleteWithFlags<ComputedValueBase>(value, kDeleteFlag_Free);
}

TEST(ComputedValue, ApplyAssignsAndDestructionReleasesBothValues) {
    Record current;
    Record second;
    Record target;
    HandleValue* value = MakeComputedValue<Ptr<Record>>(nullptr, 0);
    ASSERT_NE(value, nullptr);
    value->mValue = &current;
    value->mAdditiveValue = &second;
    Ptr<Record> destination(&target);
    EXPECT_EQ(value->ApplyTo(&destination, 1.0f), 0.0f);
    EXPECT_EQ(destination.Get(), &current);
    // One reference is held by value->mValue and one by destination. The assignment also dropped
    // destination's reference to target, which was its only one.
    EXPECT_EQ(current.mRefs, 2);
    EXPECT_EQ(target.mRefs, 0);
    value->ApplyTo(nullptr, 1.0f);  // nothing to apply to

    DeleteWithFlags<ComputedValueBase>(value, kDeleteFlag_Free);
    // The destination outlives the value, so current goes from 2 to 1, while second was held by
    // mAdditiveValue alone and falls to 0.
    EXPECT_EQ(current.mRefs, 1);
    EXPECT_EQ(second.mRefs, 0);
}

TEST(ComputedValue, BuiltInTheCallersBufferWhenItIsLargeEnough) {
    FixedSizePool* pool = FixedSizePool::ForSize(sizeof(HandleValue), alignof(void*));
    ASSERT_NE(pool, nullptr);
    // Later checks compare against this figure instead of zero, because the pool may already serve
    // other blocks.
    const uint64_t before = pool->GetUsedBytes();
    Record record;
    {
        alignas(16) unsigned char buffer[32];
        // With this fill, a handle the constructor left unset would hold a wild pointer, and
        // assigning mValue below would try to release it.
        std::memset(buffer, 0xAB, sizeof(buffer));
        HandleValue* value = MakeComputedValue<Ptr<Record>>(buffer, sizeof(buffer));
        EXPECT_EQ(static_cast<void*>(value), static_cast<void*>(buffer));
        EXPECT_EQ(pool->GetUsedBytes(), before);
        value->mValue = &record;
        // Caller memory: the destructor runs, nothing is freed.
        DeleteWithFlags<ComputedValueBase>(value, kDeleteFlag_Free | kDeleteFlag_CallerMemory);
        EXPECT_EQ(record.mRefs, 0);
        EXPECT_EQ(pool->GetUsedBytes(), before);
    }
    { // A buffer that is too small is ignored: the pool serves the value.
        alignas(16) unsigned char small[16];
        HandleValue* value = MakeComputedValue<Ptr<Record>>(small, sizeof(small));
        ASSERT_NE(value, nullptr);
        EXPECT_NE(static_cast<void*>(value), static_cast<void*>(small));
        // The growth is one whole value, the 32 bytes of sizeof(HandleValue). The 16-byte buffer
        // holds only half of that.
        EXPECT_EQ(pool->GetUsedBytes(), before + 32);
        DeleteWithFlags<ComputedValueBase>(value, kDeleteFlag_Free);
        EXPECT_EQ(pool->GetUsedBytes(), before);
    }
}
