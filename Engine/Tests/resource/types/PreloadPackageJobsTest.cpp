/*
 * Checks the search for the first pair seen at or after a given time, and the way job records lock
 * their owner. The search runs over a small array in ascending order of time. The lock test builds
 * jobs for owners with and without a record in the handle cache and compares the record's counts
 * around a job's life.
 */
#include <gtest/gtest.h>

#include <vector>

#include "resource/handles/HandleObjectCache.h"
#include "resource/types/PreloadPackage.h"
#include "resource/types/PreloadPackageJobs.h"

namespace {

using PreloadPackage::ResourceSeenPair;
using PreloadPackage::ResourceSeenTimes;

TEST(PreloadPackage, FindFirstSeenFromIsALowerBoundOnTheEarliestTime) {
    std::vector<ResourceSeenPair> pairs;
    for (float time : {0.0f, 1.5f, 1.5f, 4.0f})
        pairs.push_back({PreloadPackage::ResourceKey{Symbol("r"), 0}, ResourceSeenTimes(time)});
    const ResourceSeenPair* first = pairs.data();
    const ResourceSeenPair* last = first + pairs.size();
    struct Case {
        float mTime;
        int mExpected;
    };
    // With times 0, 1.5, 1.5 and 4, asking for 1.5 gives index 1, the first of the equal pairs,
    // while 2.0 skips both and gives 3. A time past the last one, such as 9, gives 4, the end of
    // the range.
    const Case kCases[] = {{-1.0f, 0}, {0.0f, 0}, {0.5f, 1}, {1.5f, 1}, {2.0f, 3}, {4.0f, 3}, {9.0f, 4}};
    for (const Case& test : kCases)
        EXPECT_EQ(PreloadPackage::FindFirstSeenFrom(first, last, test.mTime) - first, test.mExpected) << test.mTime;
    EXPECT_EQ(PreloadPackage::FindFirstSeenFrom(first, first, 1.0f), first);

    const ResourceSeenTimes one(2.5f);
    EXPECT_EQ(one.mfEarliest, 2.5f);
    EXPECT_EQ(one.mfLatest, 2.5f);
    EXPECT_TRUE(one.mAdditionalScenes.empty());
}

TEST(PreloadPackage, JobRecordsLockOnlyAnOwnerTheCacheHolds) {
    ASSERT_TRUE(HandleObjectCache::Create());
    {
        PreloadPackage::ScenePreloadJob job;  // between construction and Set
        EXPECT_EQ(job.mTimeSourceId, 0);
        EXPECT_EQ(job.mOwnerLock.GetHandleObjectInfo(), nullptr);

        PreloadPackage::RuntimeDataScene detached;  // no record of its own
        job.Set(1.0f, 2, true, false, true, &detached, 7, 3.0f);
        EXPECT_EQ(job.mOwnerLock.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(job.mTimeSourceId, 7);
        EXPECT_EQ(job.mValue, 2);
        EXPECT_TRUE(job.mbFirstFlag && !job.mbSecondFlag && job.mbThirdFlag);

        PreloadPackage::RuntimeDataDialog dialog;
        PreloadPackage::DialogPreloadRequest request;
        request.mDialogEntryKey = 11;
        {
            // The dialog's mpHandleInfo is not set yet, so the job has nothing to lock, but it
            // still carries the request.
            PreloadPackage::DialogPreloadJob unheld(request, 3, &dialog, 5, 1.0f);
            EXPECT_EQ(unheld.mOwnerLock.GetHandleObjectInfo(), nullptr);
            EXPECT_EQ(unheld.mRequest.mDialogEntryKey, 11u);
        }

        HandleBase record = HandleObjectCache::Get()->SetCachedObject(
            ResourceAddress(Symbol("dialog.preload"), ResourceAddress::eScheme_Cache), nullptr, nullptr);
        ASSERT_NE(record.GetHandleObjectInfo(), nullptr);
        dialog.mpHandleInfo = record.GetHandleObjectInfo();
        // Read while record is alive, so the checks below see just the lock and the reference that
        // the job adds and gives back.
        const int32_t references = dialog.mpHandleInfo->GetRefCount();
        {
            PreloadPackage::DialogPreloadJob held(request, 3, &dialog, 5, 1.0f);
            EXPECT_EQ(dialog.mpHandleInfo->GetLockCount(), 1);
            EXPECT_EQ(dialog.mpHandleInfo->GetRefCount(), references + 1);
        }
        EXPECT_EQ(dialog.mpHandleInfo->GetLockCount(), 0);
        EXPECT_EQ(dialog.mpHandleInfo->GetRefCount(), references);
    }
    // The jobs and the record handle went out of scope with the block above, before the cache goes
    // away.
    HandleObjectCache::Destroy();
}

}  // namespace
