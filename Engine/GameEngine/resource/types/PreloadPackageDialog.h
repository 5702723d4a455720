#pragma once
// The stored preload data of a graph dialog ("preloadpackagertd"): per chain of the dialog,
// the resources the chain uses with the times at which they are first and last seen, and per
// node that can start playback inside a chain, its position in that chain. The dialog
// preloader reads it to start loads ahead of a chain or of a node inside one.
//
//   PreloadPackage::RuntimeDataDialog                              mDialogResourceVectors,
//                                                                  mStartNodeOffsets; operations
//                                                                  22, 72, 73 as the scene's
//   PreloadPackage::RuntimeDataDialog::DlgObjIdAndResourceVector   mID, mVector
//   PreloadPackage::RuntimeDataDialog::DialogResourceInfo          mResourceKey, mResourceSeenTimes
//   PreloadPackage::RuntimeDataDialog::DlgObjIdAndStartNodeOffset  mID, mOffset
//   PreloadPackage::StartNodeOffset                                mStartNodeChain,
//                                                                  fStartTimeSeconds,
//                                                                  mfMinDurationToPreload
//
// The dialog area describes these types (it owns the description of DlgObjID); reading sorts a
// resource list that is not in mfEarliest order, because the preloader searches it by halves.
#include "containers/DCArray.h"
#include "core/text/DlgObjID.h"
#include "core/text/String.h"
#include "resource/types/PreloadPackage.h"

namespace PreloadPackage {

struct DialogPreloadRequest;

struct StartNodeOffset {
    DlgObjID mStartNodeChain;
    float fStartTimeSeconds = 0.0f;
    float mfMinDurationToPreload = 0.0f;

    bool operator==(const StartNodeOffset&) const = default;
};

class RuntimeDataDialog {
public:
    struct DialogResourceInfo {
        ResourceKey mResourceKey;
        ResourceSeenTimes mResourceSeenTimes;
    };
    struct DlgObjIdAndResourceVector {
        DlgObjID mID;
        DCArray<DialogResourceInfo> mVector;
    };
    struct DlgObjIdAndStartNodeOffset {
        DlgObjID mID;
        StartNodeOffset mOffset;
    };

    RuntimeDataDialog() = default;
    // A copy holds the same lists, name and holding record.
    RuntimeDataDialog(const RuntimeDataDialog&) = default;
    RuntimeDataDialog& operator=(const RuntimeDataDialog&) = default;

    // The resource list of chain `id`, or null (the first entry that names it).
    const DlgObjIdAndResourceVector* FindResourceVector(const DlgObjID& id) const;
    // The start-node entry of node `id`, or null.
    const DlgObjIdAndStartNodeOffset* FindStartNodeOffset(const DlgObjID& id) const;
    // The index of the first resource of `list` whose mfEarliest is not before `time` (the
    // size when none): a search by halves on the list's mfEarliest order.
    static int32_t FindFirstSeenFrom(const DCArray<DialogResourceInfo>& list, float time);
    // Puts every resource list in mfEarliest order (equal times keep their order); answers
    // how many lists were out of order.
    int32_t SortResourceVectors();

    // Preloads the resources of entry `entryIndex` of `data` as `request` asks, with a
    // DialogPreloadJob that keeps the data locked until the preload ran: at once on this thread
    // when the request is synchronous (or no job scheduler runs), else on a worker job. The
    // caller gives the time source whose time stamps the requests. Main thread.
    static void SubmitPreload(RuntimeDataDialog* data, const DialogPreloadRequest& request, int32_t timeSourceId,
                              float timeSourceTime, int32_t entryIndex);
    // How many of the latest node preloads are remembered: a node among them is not asked again.
    static constexpr int32_t kRecentPreloadCount = 5;

    // Starts loading what the dialog needs from node `node` on: `lookAhead` seconds of it (all
    // of it when not above 0), each resource due max(0, first seen - start + `timeOffset`)
    // seconds from now, `batchOffset` passed to every load request. A node with a start-node
    // entry gets the entry's mfMinDurationToPreload added to the look-ahead. The node's own
    // resource list is taken from its first resource; a node without one but with a start-node
    // entry takes the entry's chain from fStartTimeSeconds on. `synchronous` asks for the
    // resources on this thread before answering, else a worker job does it; `sceneTime` gives
    // every request an expiry at the resource's last seen time, on the bottom scene's clock. A node among the latest
    // kRecentPreloadCount preloads counts as done and asks for nothing. Answers false when
    // neither list exists. A synchronous preload returns once the loads it asked for are
    // installed. Main thread.
    bool Preload(const DlgObjID& node, float timeOffset, float lookAhead, int32_t batchOffset, bool synchronous,
                 bool sceneTime);
    // Where scene timing takes its clock: the bottom scene's time source id and time, false
    // when there is none. The scenes, above the resources, install it; returns the one it
    // replaces. Without one, or when it answers id 0, the handle cache's clock is taken.
    using SceneTimeSource = bool (*)(int32_t* pId, float* pTime);
    static SceneTimeSource SetSceneTimeSource(SceneTimeSource source);
    // Forgets the latest node preloads (a new game, or a test).
    static void ClearRecentPreloads();

    // The preload itself, on whichever thread runs it: the entry's resources from the first one
    // first seen at the request's start time (from the first of the list with the from-first
    // flag, leaving out those last seen before the start), up to the first one first seen after
    // start + window when the window is above 0, each asked of the asynchronous loader due
    // max(0, first seen - start + time offset) seconds after the time source's time. With the
    // scene-time flag each request also expires max(0, last seen - start + time offset) seconds
    // after it; the requests ask with priority 0 with that flag or a synchronous request, else
    // -1. A synchronous request waits for its loads and sends its sounds to the sound system
    // at once. Unknown types, empty names and an entry index outside the list are passed over.
    void PreloadEntryNow(const DialogPreloadRequest& request, int32_t entryIndex, int32_t timeSourceId,
                         float timeSourceTime) const;

    DCArray<DlgObjIdAndResourceVector> mDialogResourceVectors;
    DCArray<DlgObjIdAndStartNodeOffset> mStartNodeOffsets;
    // Not stored: the name given by operation 22, and the record the data was loaded from.
    String mName;
    HandleObjectInfo* mpHandleInfo = nullptr;

private:
    // One attempt of Preload: the resource list of `chain` from `start` on, remembered under
    // `recentKey`. False when no list names `chain`.
    bool PreloadChain(const DlgObjID& chain, const DlgObjID& recentKey, float start, bool fromFirst,
                      const DialogPreloadRequest& base);
};

}  // namespace PreloadPackage

KV_META_STRUCT_NAME(PreloadPackage::StartNodeOffset)
KV_META_CLASS_NAME(PreloadPackage::RuntimeDataDialog)
KV_META_STRUCT_NAME(PreloadPackage::RuntimeDataDialog::DialogResourceInfo)
KV_META_STRUCT_NAME(PreloadPackage::RuntimeDataDialog::DlgObjIdAndResourceVector)
KV_META_STRUCT_NAME(PreloadPackage::RuntimeDataDialog::DlgObjIdAndStartNodeOffset)
