#pragma once
// The shared machinery of the node instances that run part of the dialog graph themselves
// (conditional, returning jump, sequence): the class chooses where (SelectTarget), and the
// organizer runs the graph from there as a sub-run in a private executor, whose instance is a
// context of the node instance (same run id, state, queue and script table). The sub-run's
// first step runs at once: a chain that ends in that step completes the node in the same
// update; one that waits leaves the node running (2), its executor updated once per node
// update, until the update in which the executor holds no instance any more (3).
//
// Sub-runs nest to kMaxSubRunDepth: a node whose target reaches itself again (from file data)
// would otherwise start sub-runs until the stack ran out; past the depth the node completes
// with a console line naming the dialog and the node. Nodes that start several such sub-runs
// would still multiply at every level, so each outermost sub-run takes at most kMaxSubRunSteps
// nested sub-run starts and updates; past that the nodes complete, with one console line.
#include <cstdint>

#include "core/text/DlgObjID.h"
#include "dialog/runtime/execution/DlgExecutor.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"

class DlgNodeInstanceOrganizer {
public:
    static constexpr int32_t kMaxSubRunDepth = 24;
    static constexpr int32_t kMaxSubRunSteps = 4096;

    DlgNodeInstanceOrganizer() = default;
    DlgNodeInstanceOrganizer(const DlgNodeInstanceOrganizer&) = delete;
    DlgNodeInstanceOrganizer& operator=(const DlgNodeInstanceOrganizer&) = delete;
    virtual ~DlgNodeInstanceOrganizer();

    // Where the sub-run starts (the end id: nothing to run) and which child (case, element)
    // was chosen. With `runVisitors` the chosen child's instance shows itself to the run's
    // visitors; with `record` the choice counts as a live one. `dialog`, when given, comes in
    // as the caller's dialog and goes out as the one the target lies in.
    virtual void SelectTarget(DlgObjID& target, int32_t mode, DlgObjID& chosenChild, bool runVisitors, bool record,
                              Handle<Dlg>* dialog) = 0;

    // The update rule of the owner (the node instance this organizer is part of): its state.
    int32_t Organize(const Ptr<DlgNodeInstance>& owner);
    // The executor's instance when it holds exactly one, else null.
    Ptr<DlgInstance> GetSoleSubInstance() const;
    // The innermost running node instance of the sole sub-run; null without one.
    Ptr<DlgNodeInstance> GetActiveSubNodeInstance() const;

    // Counts one more level of sub-runs for `owner`; false (with the console line) past the
    // depth. Each true answer is matched by LeaveSubRun.
    static bool EnterSubRun(DlgNodeInstance& owner);
    static void LeaveSubRun();

    DlgExecutor mExecutor;
};
