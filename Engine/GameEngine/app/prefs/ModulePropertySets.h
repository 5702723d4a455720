#pragma once
// The agent modules' default property sets ("module_scene.prop", ...) and the fixed order in
// which modules attach to a new agent: the core steps C1-C7, the renderable module's
// completion, then the remaining steps R1-R33. A module attaches when the agent's property
// set inherits from its defaults set. The engine holds a handle to every defaults set for the
// whole run; the agent set-up asks AgentModuleAttach which modules to attach, in order.
#include <cstdint>
#include <vector>

#include "resource/handles/Handle.h"

class Agent;
class PropertySet;

// A module's attach routine: attaches the module to `agent` when the agent's property set
// inherits `moduleSet` (the module's defaults set). Modules of the areas above the shell
// register theirs at start-up (AgentModuleAttach::SetRoutine).
using AgentModuleRoutine = void (*)(Agent* agent, const Handle<PropertySet>& moduleSet);

// The progress of an agent's staged set-up (a scene opening step by step): a started flag,
// whether the renderable module has work, and the position in its pending steps. The
// renderable module's preparation lists the objects whose key callbacks are still to fire
// (mPendingTargets, served one per step at mNextStep); they are compared, never used.
struct AgentModuleSetupState {
    bool mbStarted = false;
    bool mbHasWork = false;
    int32_t mNextStep = 0;
    int32_t mStepCount = 0;
    std::vector<const void*> mPendingTargets;
};

// The renderable module's staged preparation: the first step begins it (true when work is
// pending), each later step serves one pending target (true once none is left).
using AgentRenderableBegin = bool (*)(Agent* agent, const Handle<PropertySet>& moduleSet,
                                      AgentModuleSetupState& progress);
using AgentRenderablePoll = bool (*)(Agent* agent, AgentModuleSetupState& progress);
// The renderable module's release during a step-by-step close: step `step` (0, 1, ...) of it;
// true once it is done.
using AgentRenderableRelease = bool (*)(Agent* agent, int32_t step);

// One module defaults set. Stage 'C' (core) or 'R' (remaining) with its position in that
// stage; stage 0 for sets that are held but attach no module.
struct ModulePropertySetInfo {
    const char* mpFile;
    char mStage;
    int32_t mPosition;
    int32_t mRoutineCount;  // attach routines run in turn (two lip-sync generations)
};

// One attach routine to run: the module and which of its routines.
struct AgentModuleAttachStep {
    enum Routine : int32_t {
        eRoutine_Attach = 0,                 // the first (or only) attach routine
        eRoutine_SecondGeneration = 1,       // lip sync's second generation
        eRoutine_RenderableCompletion = 100, // the renderable module's completion step
    };
    const ModulePropertySetInfo* mpModule = nullptr;
    int32_t mRoutine = eRoutine_Attach;
};

class AgentModuleAttach {
public:
    enum Stage : int32_t {
        eStage_Core = 0,       // AttachCoreModules: C1-C7
        eStage_Remaining = 1,  // AttachRemainingModules: R1-R33
        eStage_All = 2,        // AttachAll: core, renderable completion, remaining
    };

    // The module defaults sets in the order their handles are made.
    static const ModulePropertySetInfo* GetTable(int32_t* pOutCount);
    // The routines of `stage` in attachment order, whatever the agent inherits.
    static std::vector<AgentModuleAttachStep> GetAttachOrder(Stage stage);
    // The routines to run for an agent whose property set is `agentProps`: those of `stage`
    // whose module's defaults set `agentProps` inherits, in attachment order.
    static std::vector<AgentModuleAttachStep> GetModulesToAttach(const PropertySet& agentProps, Stage stage);

    // Registers the attach routine `routine` (AgentModuleAttachStep::Routine) of the module
    // whose defaults set is `file`; null removes it. False for an unknown file.
    static bool SetRoutine(const char* file, int32_t routine, AgentModuleRoutine function);
    // Runs the registered routines of `stage` for `agent` whose property set is
    // `agentProps`, in attachment order, for the modules the set inherits.
    static void Attach(Agent* agent, const PropertySet& agentProps, Stage stage);
    // Full attachment of an agent created at once: core, renderable completion, remaining.
    static void AttachAll(Agent* agent, const PropertySet& agentProps) { Attach(agent, agentProps, eStage_All); }
    static void AttachCoreModules(Agent* agent, const PropertySet& agentProps) {
        Attach(agent, agentProps, eStage_Core);
    }
    static void AttachRemainingModules(Agent* agent, const PropertySet& agentProps) {
        Attach(agent, agentProps, eStage_Remaining);
    }
    // One step of the staged renderable set-up; true once it is complete. Without a
    // renderable module that has work, the first call completes it. With the module's
    // preparation registered, the first step begins it for an agent inheriting the module and
    // the later ones poll it; without, the steps only count mStepCount down.
    static bool StepRenderable(Agent* agent, const PropertySet& agentProps, AgentModuleSetupState& progress);
    // Registers (null: removes) the renderable module's staged preparation.
    static void SetRenderablePreparation(AgentRenderableBegin begin, AgentRenderablePoll poll);
    // One step of releasing the agent's renderable module in a step-by-step close; true once
    // done (at once without the module's release registered).
    static bool ReleaseRenderableStep(Agent* agent, int32_t step);
    // Registers (null: removes) the renderable module's staged release.
    static void SetRenderableRelease(AgentRenderableRelease release);
};

namespace GameEngine {

// Start-up: makes the handles of the module defaults sets (no file is loaded) and marks
// "anim_group_properties.prop" kept. Shutdown: empties them in the same order.
void OpenModulePropertySets();
void ReleaseModulePropertySets();
// The held handle of the defaults set `file`; an empty handle for other names.
const Handle<PropertySet>& GetModulePropertySet(const char* file);
// The held handle of "anim_group_properties.prop" (empty before OpenModulePropertySets).
const Handle<PropertySet>& GetAnimGroupPropertySet();

}  // namespace GameEngine
