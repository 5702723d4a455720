#pragma once
// The agent modules' default property sets ("module_scene.prop", ...) and the fixed order in
// which modules attach to a new agent: the core steps C1-C7, the renderable module's
// completion, then the remaining steps R1-R33. A module attaches when the agent's property
// set inherits from its defaults set. The engine holds a handle to every defaults set for the
// whole run; the agent set-up asks AgentModuleAttach which modules to attach, in order.
#include <cstdint>
#include <vector>

#include "resource/Handle.h"

class PropertySet;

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
};

namespace GameEngine {

// Start-up: makes the handles of the module defaults sets (no file is loaded) and marks
// "anim_group_properties.prop" kept. Shutdown: empties them in the same order.
void OpenModulePropertySets();
void ReleaseModulePropertySets();
// The held handle of the defaults set `file`; an empty handle for other names.
const Handle<PropertySet>& GetModulePropertySet(const char* file);

}  // namespace GameEngine
