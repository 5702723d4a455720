#pragma once
// The execution context every runtime object of a graph dialog carries: the running dialog
// (DlgInstance), each node instance and each child instance is a DlgContext. A run starts from
// one root context; every context made during the run is a child copied from its parent, so
// all of them report the run's id and share its execution state, request queue and script
// table.
//
// Modes: 1 a live run (callbacks, event log, visit counts, died-off visibility), 2 an
// evaluation run that looks ahead through the graph and counts nothing, 3 an evaluation run
// that counts visits like a live one.
//
// Kept in the execution state: "node_count_remaining" (int, the node budget; absent:
// unlimited), "post_exit_script_calls" (DCArray<String>), "is_paused", "game_paused" (bool).
// Kept in the global dialog state "all_dlg_state.prop": "id_execution_count_map"
// (Map<DlgObjID,int,DlgObjIDLess>, how often each node was started in runs that count
// visits). Sets saved while the map was stored as a Map<DlgObjID,int> still load: the first
// use of the counts moves such a map's counts into one of the stored type, in the set that
// holds the key.
#include <cstdint>
#include <memory>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/DlgObjID.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/ids/UID.h"
#include "dialog/runtime/execution/DlgContextVisitor.h"
#include "dialog/runtime/base/DlgRequestQueue.h"
#include "resource/handles/Handle.h"
#include "script/runtime/LuaReference.h"
#include "dialog/runtime/base/DlgRuntimeRefCounts.h"

class DlgChoiceSets;

// The node execution counts as the dialog state stores them.
using DlgExecutionCountMap = Map<DlgObjID, int, DlgObjIDLess>;
// The same counts as older saved dialog states hold them.
using DlgExecutionCountMapOld = Map<DlgObjID, int>;

// The per-run state every context of a run shares: a property set made on first use, and the
// choices the run offers.
class DlgExecutionState {
public:
    DlgExecutionState();
    ~DlgExecutionState();
    DlgExecutionState(const DlgExecutionState&) = delete;
    DlgExecutionState& operator=(const DlgExecutionState&) = delete;
    DlgChoiceSets* GetChoiceSets();
    DlgChoiceSets* FindChoiceSets() const { return mpChoiceSets.get(); }

    PropertySet* GetProps() {
        if (!mpProps)
            mpProps = std::make_unique<PropertySet>();
        return mpProps.get();
    }

    friend void PtrModifyRefCount(DlgExecutionState* state, int delta);

private:
    AtomicRefCount mRefCount;
    std::unique_ptr<PropertySet> mpProps;
    std::unique_ptr<DlgChoiceSets> mpChoiceSets;
};

class DlgContext : public UID::Owner {
public:
    enum Mode : int32_t { eModeLive = 1, eModeEvaluate = 2, eModeEvaluateCounting = 3 };
    // The node budget of a run without one.
    static constexpr int32_t kUnlimitedBudget = -999;

    // No run: id -1, no shared state, mode 1, no dialog.
    DlgContext();
    // The root context of a run: the generator's next id (DlgGetRunIDGenerator when null), the
    // dialog state (the manager's "all_dlg_state.prop" when null), new shared state and queue,
    // a new script table when a script state exists.
    DlgContext(const Handle<Dlg>& dlg, int32_t mode, UID::Generator* generator, Ptr<PropertySet> dlgStateProps);
    // A context of the parent's run: its id, state, queue, mode, visitors and table; its
    // dialog unless `dlg` names another.
    DlgContext(Ptr<DlgContext> parent, const Handle<Dlg>& dlg);
    DlgContext(const DlgContext&) = delete;
    DlgContext& operator=(const DlgContext&) = delete;
    ~DlgContext() override;

    virtual void Accept(const Ptr<DlgContextVisitor>& /*visitor*/) {}

    // ---- Visitors --------------------------------------------------------------------------
    Ptr<DlgContextVisitor> AddVisitor(DlgContextVisitorFactory& factory);
    void RunVisitors();
    void RunVisitorsOnce() {
        if (!mbVisitorsRun)
            RunVisitors();
    }

    // The Symbol of "DlgContext" followed by the decimal id.
    Symbol GetContextSymbol() const;

    // ---- Node execution counts (global dialog state) --------------------------------------
    // The map under "id_execution_count_map" (parents searched), stored empty in the set when
    // absent; null without a dialog state set.
    DlgExecutionCountMap* GetExecutionCountMap();
    void IncrementExecutionCount(const DlgObjID& id);
    int32_t GetExecutionCount(const DlgObjID& id);

    // ---- Node budget (execution state) ----------------------------------------------------
    void SetNodeBudget(int32_t budget);
    int32_t GetNodeBudget() const;
    // kUnlimitedBudget without a budget; else the budget less one, stored and answered. A node
    // instance is made only when the answer is unlimited or at least 0.
    int32_t ConsumeNodeBudget();

    // ---- Post-exit script calls (execution state) -----------------------------------------
    void AddPostExitScriptCall(const String& statement);
    void GetPostExitScriptCalls(DCArray<String>& out) const;

    // ---- Requests -------------------------------------------------------------------------
    DlgRequestQueue* GetRequestQueue();
    // A new request (the caller fills its parameters); null without a request holder.
    DlgRequest* PushRequest(int32_t type, int32_t priority);
    DlgRequest* PushStopRequest(int32_t priority) { return PushRequest(DlgRequest::eStop, priority); }
    bool IsHaltRequested() const;
    std::unique_ptr<DlgRequestSnapshot> SaveRequests() const;
    void RestoreRequests(std::unique_ptr<DlgRequestSnapshot> snapshot);

    // The execution state's set, or null without one.
    PropertySet* GetExecStateProps() const { return mpExecState ? mpExecState->GetProps() : nullptr; }
    bool CountsVisits() const { return mMode == eModeLive || mMode == eModeEvaluateCounting; }

    friend void PtrModifyRefCount(DlgContext* context, int delta);

    AtomicRefCount mRefCount;
    Ptr<PropertySet> mpDlgStateProps;
    Ptr<DlgExecutionState> mpExecState;
    Ptr<DlgRequestQueueRef> mpRequests;
    int32_t mMode = eModeLive;
    HandleLock<Dlg> mhDlg;
    bool mbVisitorsRun = false;
    Set<Ptr<DlgContextVisitor>> mVisitors;
    LuaReference mUserTable;
};

// The generator of run ids: the dialog manager's, or the process's own without a manager.
UID::Generator& DlgGetRunIDGenerator();
// Counts outside a run, in `set`; GetExecutionCount reads the manager's "all_dlg_state.prop"
// when `set` is null (0 without a manager).
void ResetExecutionCount(PropertySet* set, const DlgObjID& id);
const int& GetExecutionCount(PropertySet* set, const DlgObjID& id);
// The counts under "id_execution_count_map" in `set` (parents searched); a map of the older
// type is replaced by one of the stored type with its counts first. Null when `set` is null or
// holds neither.
DlgExecutionCountMap* FindExecutionCountMap(PropertySet* set);
