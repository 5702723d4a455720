#pragma once
// Steps a set of running dialog instances once per frame. An instance gets at most 25
// request-driven passes in one frame (a pass ends waiting, finished, or with a request taken,
// which earns another); one that takes them all, or more node steps in one update than its
// dialog has nodes, is ended with a console warning and its own end callbacks are called, so
// that scripts waiting on it resume.
//
// Flags decide which requests instances act on: 1 or 2 allow jumps, 1 or 4 allow stops, 2
// without 1 allows cancels. The dialog manager runs with 3; evaluation runs add 2.
#include <cstdint>
#include <memory>

#include "containers/DCArray.h"
#include "containers/Set.h"
#include "dialog/runtime/DlgInstance.h"

class DlgVisibilityConditionsOwnerInstance;

class DlgExecutor {
public:
    static constexpr int32_t kMaxPassesPerFrame = 25;

    DlgExecutor() = default;
    DlgExecutor(const DlgExecutor&) = delete;
    DlgExecutor& operator=(const DlgExecutor&) = delete;
    virtual ~DlgExecutor();

    // Interrupts the instance's node, calls its end callbacks when asked, and removes it now or
    // at the end of the next Update.
    virtual void StopInstance(int32_t id, bool removeNow, bool callEndCallbacks);
    virtual void OnInstanceStarted(const Ptr<DlgInstance>& /*instance*/) {}
    virtual void OnInstanceEnded(const Ptr<DlgInstance>& /*instance*/) {}
    virtual bool CanStart(DlgVisibilityConditionsOwnerInstance* /*visibility*/, DlgStatePropKeyOwner* /*keys*/,
                          const Ptr<DlgContext>& /*context*/) {
        return true;
    }

    Ptr<DlgInstance> FindInstance(int32_t id) const;
    void RemoveInstance(int32_t id);
    void RemoveAllInstances();
    void StopAllInstances();
    int32_t GetRequestMask() const;
    void Update();

    // Starts the context's dialog at `node`: the instance id, or -1 when the node is missing or
    // CanStart refuses. With `stepNow` the instance takes one update and one request pass.
    int32_t RunByNode(Ptr<DlgContext> context, const DlgObjID& node, bool stepNow);
    void StopAfterNodeCompletes(int32_t id, bool flag);
    void Pause(int32_t id);
    void Resume(int32_t id);
    // Runs the context's dialog from `node` invisibly (at most 3 passes) and removes it again;
    // the context's request queue is as it was before.
    void EvaluateRun(Ptr<DlgContext> context, const DlgObjID& node);
    int32_t GetInstanceCount() const { return static_cast<int32_t>(mInstances.size()); }

    Set<Ptr<DlgInstance>> mInstances;
    DCArray<int32_t> mPendingRemovals;
    int32_t mFlags = 0;

private:
    void EndStuckInstance(const Ptr<DlgInstance>& instance, DCArray<int32_t>& ended);
};
