/*
 * Holds the arguments of a deferred scene or dialog preload until Run hands them to the owner.
 * Each job first stores its fields and locks the owner's record, then runs once and lets the lock
 * go.
 */
#include "resource/types/PreloadPackageJobs.h"

void PreloadPackage::LockPreloadOwner(HandleBase& lock, HandleObjectInfo* ownerRecord) {
    if (ownerRecord == nullptr)
        return;
    // The lock half of a handle lock: the new record is locked before the old one is let go.
    HandleLock<RuntimeDataScene>::AssignLocked(lock, ownerRecord);
}

void PreloadPackage::ScenePreloadJob::Set(float time, int32_t value, bool firstFlag, bool secondFlag, bool thirdFlag,
                                          RuntimeDataScene* owner, int32_t timeSourceId, float timeSourceTime) {
    mTime = time;
    mValue = value;
    mbFirstFlag = firstFlag;
    mbSecondFlag = secondFlag;
    mbThirdFlag = thirdFlag;
    mpOwner = owner;
    mTimeSourceId = timeSourceId;
    mTimeSourceTime = timeSourceTime;
    // A null owner yields a null record, which LockPreloadOwner ignores, so Run must test mpOwner
    // again.
    LockPreloadOwner(mOwnerLock, owner != nullptr ? owner->mpHandleInfo : nullptr);
}

void PreloadPackage::ScenePreloadJob::Run() {
    if (mpOwner != nullptr)
        mpOwner->PreloadNow(mTime, mValue, mbThirdFlag, mTimeSourceId, mTimeSourceTime, mbFirstFlag);
    // Released only after the preload has returned, since the lock keeps the owner in memory
    // during it. mpOwner still holds the address afterwards but no longer protects anything.
    mOwnerLock.Clear();
}

PreloadPackage::DialogPreloadJob::DialogPreloadJob(const DialogPreloadRequest& request, int32_t entryIndex,
                                                   RuntimeDataDialog* owner, int32_t timeSourceId,
                                                   float timeSourceTime)
    : mRequest(request), mEntryIndex(entryIndex), mpOwner(owner), mTimeSourceId(timeSourceId),
      mTimeSourceTime(timeSourceTime) {
    LockPreloadOwner(mOwnerLock, owner != nullptr ? owner->mpHandleInfo : nullptr);
}

void PreloadPackage::DialogPreloadJob::Run() {
    if (mpOwner != nullptr)
        mpOwner->PreloadEntryNow(mRequest, mEntryIndex, mTimeSourceId, mTimeSourceTime);
    // As for a scene job, the lock must outlast the call above.
    mOwnerLock.Clear();
}
