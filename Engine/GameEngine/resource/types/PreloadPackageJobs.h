#pragma once
// The records that carry a deferred preload of a scene's or a dialog's preload data to a worker
// job: the preload's arguments, a snapshot of the time source that stamps its load requests,
// and a lock on the owner's own cache record, so that the preload data stays in memory until
// the job has run (a locked record is never unloaded). A record is made and locked on the main
// thread and read, unlocked and deleted by whoever runs the preload.
#include <cstdint>

#include "resource/handles/Handle.h"
#include "resource/types/PreloadPackage.h"
#include "resource/types/PreloadPackageDialog.h"

namespace PreloadPackage {

// What a dialog preload passes on (40 bytes).
struct DialogPreloadRequest {
    uint64_t mDialogEntryKey = 0;  // the dialog entry to preload
    uint64_t mRequesterKey = 0;    // the dialog object that asked
    float mTimeOffset = 0.0f;      // added to every resource's time after the start
    float mWindow = 0.0f;          // above 0: stop at the first resource first seen after start + window
    float mStartTime = 0.0f;
    int32_t mValue = 0;            // passed on to every load request
    bool mbFromFirst = false;
    bool mbUnused = false;
    bool mbSynchronous = false;
    bool mbSceneTime = false;      // take the bottom scene's time source
};
static_assert(sizeof(DialogPreloadRequest) == 40, "a dialog preload request is 40 bytes");

class ScenePreloadJob {
public:
    // Time-source id 0 and an empty owner lock; the rest waits for Set.
    ScenePreloadJob() = default;

    // Stores the arguments in field order, then locks the owner.
    void Set(float time, int32_t value, bool firstFlag, bool secondFlag, bool thirdFlag, RuntimeDataScene* owner,
             int32_t timeSourceId, float timeSourceTime);
    // Runs the preload with the stored fields, then gives the owner's lock and reference back.
    void Run();

    float mTime = 0.0f;
    int32_t mValue = 0;
    bool mbFirstFlag = false;  // the preload leaves out render resources
    bool mbSecondFlag = false;
    bool mbThirdFlag = false;
    RuntimeDataScene* mpOwner = nullptr;
    int32_t mTimeSourceId = 0;
    float mTimeSourceTime = 0.0f;
    HandleLock<RuntimeDataScene> mOwnerLock;
};

class DialogPreloadJob {
public:
    // Copies the request, stores the rest in field order, then locks the owner.
    DialogPreloadJob(const DialogPreloadRequest& request, int32_t entryIndex, RuntimeDataDialog* owner,
                     int32_t timeSourceId, float timeSourceTime);
    // Preloads the owner's entry with the stored fields, then gives the owner's lock and
    // reference back.
    void Run();

    DialogPreloadRequest mRequest;
    int32_t mEntryIndex = 0;
    RuntimeDataDialog* mpOwner = nullptr;
    int32_t mTimeSourceId = 0;
    float mTimeSourceTime = 0.0f;
    HandleLock<RuntimeDataDialog> mOwnerLock;
};

// Points `lock` at the owner's own cache record (one lock and one reference, the old ones given
// back); an owner the cache does not hold leaves the lock as it is.
void LockPreloadOwner(HandleBase& lock, HandleObjectInfo* ownerRecord);

}  // namespace PreloadPackage
