#pragma once
// The runtime instance of one authored node: made when a running dialog reaches the node and
// updated by the dialog instance until it completes (3), waits for a later frame (2) or ends the
// dialog (4). Its visibility part decides whether the node is shown in a run at all.
//
// Node begin and end callbacks (DlgSetCallbackNodeBegin / End): per node class id the name of
// a Lua function (a global, or a field of a global table: "Hooks.OnNode"), called in live runs with the dialog's name, "dlg_id: <node id>", the
// instance id and the node's visit count; the entry of class 22 runs after the class's own for
// every class but 23 and 24. The function is looked up and called with its arguments pushed,
// so a dialog name never becomes Lua text.
#include <cstdint>

#include "core/base/WeakPtr.h"
#include "dialog/attachments/DlgStatePropKeyOwner.h"
#include "dialog/attachments/DlgVisibilityConditions.h"
#include "dialog/graph/DlgNode.h"
#include "dialog/runtime/execution/DlgContext.h"
#include "dialog/runtime/base/DlgRuntimeRefCounts.h"

class DlgChildInstance;
class DlgInstance;

// Whether an authored object (node or child) is visible in a run.
class DlgVisibilityConditionsOwnerInstance {
public:
    explicit DlgVisibilityConditionsOwnerInstance(DlgVisibilityConditions* conditions) : mpVisConds(conditions) {}
    virtual ~DlgVisibilityConditionsOwnerInstance() = default;

    // The rule, the died-off flag, the condition set and the script text, in that order.
    virtual bool IsVisible(DlgStatePropKeyOwner* keys, const Ptr<DlgContext>& context);
    virtual bool TestConditionSet() { return true; }
    // Marks a dying-off object as died off in the run's dialog state.
    void RecordDiedOff(DlgStatePropKeyOwner* keys, const Ptr<DlgContext>& context);
    // Names the died-off key of object `id` ("vis died off") unless it has one.
    static void RegisterDiedOffKey(DlgStatePropKeyOwner* keys, const DlgObjID& id);

    // The script text as it runs: trimmed, and "return <text>\n" unless it says "return ".
    static String MakeVisibilityScript(const String& text);
    // Whether a script result reads as invisible: "false" or "nil", any letter case.
    static bool ResultMeansInvisible(const String& result);

    bool mbDiedOff = false;
    WeakPtr<DlgVisibilityConditions> mpVisConds;
};

class DlgNodeInstance : public DlgContext, public WeakPointerID, public DlgVisibilityConditionsOwnerInstance {
public:
    enum State : int32_t { eNotStarted = 1, eRunning = 2, eComplete = 3, eEndDialog = 4 };

    DlgNodeInstance(Ptr<DlgContext> parent, const Handle<Dlg>& dlg, DlgNode* node);
    ~DlgNodeInstance() override;

    virtual void RegisterStateKeys();
    virtual int32_t Update() = 0;
    virtual Ptr<DlgNodeInstance> GetActiveNodeInstance() { return Ptr<DlgNodeInstance>(this); }
    // A new instance of the node's child `child` in this run; null without that child.
    virtual Ptr<DlgChildInstance> GetChildInstance(const DlgObjID& child);
    virtual void Interrupt() { StopPlayback(); }
    virtual void Pause() {}
    virtual void Resume() {}
    virtual Ptr<DlgInstance> GetSubInstance();
    virtual bool GetActiveChildID(DlgObjID& /*out*/) { return false; }
    virtual void StopPlayback() {}
    // Asks the dialog's preload data (loaded now when it can be) for the resources of the
    // node's next "Preload - Seconds of Content" seconds (0 when the node's properties do not
    // say); a dialog without preload data preloads nothing. Counted, see
    // GetPreloadRequestCount.
    virtual void Preload();

    // False when the node is gone; else the look-ahead requirement of the node's conditions,
    // met from the chain of the child the instance reports active (when there is one) or from
    // the node's next node.
    bool TestConditionSet() override;

    DlgNode* GetNode() const { return mpNode.Get(); }
    int32_t GetState() const { return mState; }
    void SetDlg(const Handle<Dlg>& dlg) { mhDlg = dlg; }
    // The run's visitors see the instance of the node's child `child`, when there is one.
    void RunChildVisitors(const DlgObjID& child);
    // The float "Preload - Seconds of Content" of the node's properties, 0 when absent.
    static float GetPreloadSeconds(const DlgNode& node);
    // Ends the node (state 4) when a finder asked it to halt.
    void CheckHalt();
    // The common start of an update: the run's visitors see the node (when it is gone or
    // visible), then a requested halt is taken. True when the node now ends the dialog (4).
    bool BeginUpdate();
    // Evaluation runs complete the node at once, mode 3 counting the visit; true in modes 2
    // and 3.
    bool CompleteEvaluation();
    // Counts the visit of a node that starts now.
    void CountStart();
    void NotifyNodeBegin() { NotifyNode(true); }
    void NotifyNodeEnd() { NotifyNode(false); }

    // The node callback tables.
    static void SetNodeBeginCallback(int32_t classID, const String& function);
    static void SetNodeEndCallback(int32_t classID, const String& function);
    static void ClearNodeCallbacks();
    // Calls the begin callback of class `classID` alone (a taken choice is class 23).
    static void CallNodeBeginCallback(int32_t classID, const String& dialogName, const DlgObjID& id,
                                      int32_t instanceID, int32_t count);
    // How many preloads live runs have asked for.
    static int32_t GetPreloadRequestCount();

    friend void PtrModifyRefCount(DlgNodeInstance* instance, int delta);

    WeakPtr<DlgNode> mpNode;
    int32_t mState = eNotStarted;
    bool mbHaltRequested = false;

private:
    void NotifyNode(bool begin);
};

// Makes the instance of `node`'s class for a run, with its state keys registered; null for a
// class without a runtime yet (with a console line) or when `node` is null.
Ptr<DlgNodeInstance> DlgCreateNodeInstance(DlgNode* node, Ptr<DlgContext> parent, const Handle<Dlg>& dlg);
