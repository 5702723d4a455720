/*
 * Holds a fixed table of module property sets and runs the attach routines registered for them.
 * The handles and routines sit in arrays parallel to the table, so a row's index finds all three.
 * Attach builds the order of a stage, keeps the steps whose set the agent inherits, and calls
 * their routines. StepRenderable and ReleaseRenderableStep instead advance the renderable module
 * one call at a time. OpenModulePropertySets has to run before attaching, because a step whose
 * handle is empty is dropped.
 */
#include "app/prefs/ModulePropertySets.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceAddress.h"

namespace {

// clang-format off
constexpr ModulePropertySetInfo kModuleSets[] = {
    {"module_scene.prop", 'C', 1, 1},
    {"module_light.prop", 'C', 2, 1},
    {"module_camera.prop", 'C', 3, 1},
    {"module_selectable.prop", 'C', 4, 1},
    {"module_skeleton.prop", 'C', 5, 1},
    {"module_animation_constraints.prop", 'C', 6, 1},
    {"module_renderable.prop", 'C', 7, 1},
    {"module_path_to.prop", 'R', 1, 1},
    {"module_vfx_group.prop", 'R', 2, 1},
    {"module_nav_cam.prop", 'R', 3, 1},
    {"module_text.prop", 'R', 4, 1},
    {"module_text2.prop", 'R', 5, 1},
    {"module_rollover.prop", 'R', 6, 1},
    {"module_trigger.prop", 'R', 7, 1},
    {"module_dialog.prop", 0, 0, 0},
    {"module_footsteps.prop", 'R', 8, 1},
    {"module_footsteps2.prop", 'R', 9, 1},
    {"module_walk_animator.prop", 'R', 10, 1},
    {"module_style.prop", 'R', 11, 1},
    {"module_cursor.prop", 0, 0, 0},
    {"module_lipsync.prop", 'R', 12, 2},
    {"module_movieplayer.prop", 0, 0, 0},
    {"module_hls.prop", 'R', 13, 1},
    {"module_sound_3d.prop", 'R', 14, 1},
    {"module_particleemitter.prop", 'R', 15, 1},
    {"module_particleaffector.prop", 'R', 16, 1},
    {"module_soundsnapshot.prop", 'R', 17, 1},
    {"module_soundevent_emitter.prop", 'R', 18, 1},
    {"module_sound_ambience_interface.prop", 'R', 19, 1},
    {"module_sound_listener_interface.prop", 'R', 20, 1},
    {"module_sound_music_interface.prop", 'R', 21, 1},
    {"module_sound_reverb_interface.prop", 'R', 22, 1},
    {"module_sound_sfx_interface.prop", 'R', 23, 1},
    {"module_sound_event_preload_interface.prop", 'R', 24, 1},
    {"module_voicespeaker.prop", 'R', 25, 1},
    {"module_viewport.prop", 'R', 26, 1},
    {"module_after_effect.prop", 'R', 27, 1},
    {"module_lightprobe.prop", 'R', 28, 1},
    {"module_env_light.prop", 'R', 30, 1},
    {"module_cin_light.prop", 'R', 31, 1},
    {"module_cin_lightrig.prop", 'R', 32, 1},
    {"module_environment.prop", 'R', 33, 1},
    {"module_env_tile.prop", 'R', 29, 1},
};
// clang-format on
constexpr int32_t kModuleSetCount = static_cast<int32_t>(std::size(kModuleSets));
constexpr const char kAnimGroupProperties[] = "anim_group_properties.prop";
constexpr const char kRenderableFile[] = "module_renderable.prop";

// Entry i belongs to row i of kModuleSets, as in sRoutines; the functions below rely on this when
// they subtract kModuleSets from a row pointer.
Handle<PropertySet> shModuleSets[kModuleSetCount];
// Registered attach routines by module (two slots: lip sync has two) and the renderable
// module's completion step.
AgentModuleRoutine sRoutines[kModuleSetCount][2] = {};
// Kept apart from sRoutines because its routine number, 100, is no index into a two-slot row.
AgentModuleRoutine sRenderableCompletion = nullptr;
AgentRenderableBegin sRenderableBegin = nullptr;
AgentRenderablePoll sRenderablePoll = nullptr;
AgentRenderableRelease sRenderableRelease = nullptr;
Handle<PropertySet> shAnimGroupProperties;

// The routines of one stage ('C' or 'R') by position.
void AppendStage(char stage, std::vector<AgentModuleAttachStep>& out) {
    std::vector<const ModulePropertySetInfo*> modules;
    for (const ModulePropertySetInfo& info : kModuleSets)
        if (info.mStage == stage)
            modules.push_back(&info);
    // Table order is not attach order: module_env_tile.prop is the last row but has position 29,
    // so it goes between module_lightprobe.prop (28) and module_env_light.prop (30). Positions are
    // unique within a stage, so an unstable sort still gives one fixed result.
    std::sort(modules.begin(), modules.end(),
              [](const ModulePropertySetInfo* a, const ModulePropertySetInfo* b) { return a->mPosition < b->mPosition; });
    // A row with two routines yields two neighbouring steps, so module_lipsync.prop gives routine
    // 0 and then routine 1 before position 13 follows.
    for (const ModulePropertySetInfo* info : modules)
        for (int32_t routine = 0; routine < info->mRoutineCount; ++routine)
            out.push_back(AgentModuleAttachStep{info, routine});
}

// Matches the exact file name, which must not be null. The result points into kModuleSets itself,
// never to a copy, so callers can turn it into an index.
const ModulePropertySetInfo* FindInfo(const char* file) {
    for (const ModulePropertySetInfo& info : kModuleSets)
        if (std::strcmp(info.mpFile, file) == 0)
            return &info;
    return nullptr;
}

Handle<PropertySet> MakeHandle(const char* file) {
    Handle<PropertySet> handle;
    // Without a cache the handle is returned empty.
    if (HandleObjectCache::Get() != nullptr)
        handle.SetObject(ResourceAddress(Symbol(file)), GetTypeDescription<PropertySet>());
    return handle;
}

}  // namespace

const ModulePropertySetInfo* AgentModuleAttach::GetTable(int32_t* pOutCount) {
    if (pOutCount != nullptr)
        *pOutCount = kModuleSetCount;
    return kModuleSets;
}

std::vector<AgentModuleAttachStep> AgentModuleAttach::GetAttachOrder(Stage stage) {
    std::vector<AgentModuleAttachStep> order;
    if (stage != eStage_Remaining)
        AppendStage('C', order);
    // The completion goes after the last core step and before the first remaining one, and only
    // for eStage_All: 7 core steps, 1 completion and 34 remaining steps make 42. Attaching the
    // core and remaining stages in two calls does not run it.
    if (stage == eStage_All)
        order.push_back(AgentModuleAttachStep{FindInfo(kRenderableFile), AgentModuleAttachStep::eRoutine_RenderableCompletion});
    if (stage != eStage_Core)
        AppendStage('R', order);
    return order;
}

std::vector<AgentModuleAttachStep> AgentModuleAttach::GetModulesToAttach(const PropertySet& agentProps, Stage stage) {
    std::vector<AgentModuleAttachStep> steps;
    for (const AgentModuleAttachStep& step : GetAttachOrder(stage)) {
        const Handle<PropertySet>& defaults = GameEngine::GetModulePropertySet(step.mpModule->mpFile);
        // The completion step carries the renderable module's row, so it passes or fails this test
        // together with that module's ordinary step.
        if (defaults.GetHandleObjectInfo() != nullptr && agentProps.HasParent(defaults, true))
            steps.push_back(step);
    }
    return steps;
}

bool AgentModuleAttach::SetRoutine(const char* file, int32_t routine, AgentModuleRoutine function) {
    const ModulePropertySetInfo* info = FindInfo(file);
    if (info == nullptr)
        return false;
    // Tested before the slot range, which would reject 100.
    if (routine == AgentModuleAttachStep::eRoutine_RenderableCompletion)
        sRenderableCompletion = function;
    else if (routine >= 0 && routine < 2)
        sRoutines[info - kModuleSets][routine] = function;
    else
        return false;
    return true;
}

void AgentModuleAttach::Attach(Agent* agent, const PropertySet& agentProps, Stage stage) {
    // The list is complete before the first routine runs, so a routine that changes the agent's
    // parents does not alter which steps follow.
    for (const AgentModuleAttachStep& step : GetModulesToAttach(agentProps, stage)) {
        const AgentModuleRoutine routine = step.mRoutine == AgentModuleAttachStep::eRoutine_RenderableCompletion
                                               ? sRenderableCompletion
                                               : sRoutines[step.mpModule - kModuleSets][step.mRoutine];
        // A module without a registered routine is passed over and the later steps still run.
        if (routine != nullptr)
            routine(agent, GameEngine::GetModulePropertySet(step.mpModule->mpFile));
    }
}

void AgentModuleAttach::SetRenderablePreparation(AgentRenderableBegin begin, AgentRenderablePoll poll) {
    sRenderableBegin = begin;
    sRenderablePoll = poll;
}

bool AgentModuleAttach::StepRenderable(Agent* agent, const PropertySet& agentProps, AgentModuleSetupState& progress) {
    if (!progress.mbStarted) {
        progress.mbStarted = true;
        // With no begin function, mbHasWork keeps what the caller put there, which is how the
        // plain counting further down is reached.
        if (sRenderableBegin != nullptr) {
            const Handle<PropertySet>& module = GameEngine::GetModulePropertySet(kRenderableFile);
            // Begin runs only for an agent that inherits the module, and its answer decides
            // whether further calls are needed.
            progress.mbHasWork = module.GetHandleObjectInfo() != nullptr && agentProps.HasParent(module, true) &&
                                 sRenderableBegin(agent, module, progress);
        }
        return !progress.mbHasWork;
    }
    // Once polling applies, the poll function alone decides when the set-up is complete; the
    // counter below is not touched here.
    if (sRenderablePoll != nullptr && progress.mbHasWork)
        return sRenderablePoll(agent, progress);
    // With mStepCount 3 and mbHasWork set by the caller, the starting call returns false, the next
    // two count to 1 and 2, and the fourth reaches 3 and returns true. The check before the
    // increment keeps further calls from running past the count.
    if (progress.mNextStep < progress.mStepCount)
        ++progress.mNextStep;
    return progress.mNextStep >= progress.mStepCount;
}

bool AgentModuleAttach::ReleaseRenderableStep(Agent* agent, int32_t step) {
    // With no release function the first step already reports completion, so a caller repeating
    // until true stops at once.
    return sRenderableRelease == nullptr || sRenderableRelease(agent, step);
}

void AgentModuleAttach::SetRenderableRelease(AgentRenderableRelease release) {
    sRenderableRelease = release;
}

namespace GameEngine {

void OpenModulePropertySets() {
    for (int32_t i = 0; i < kModuleSetCount; ++i)
        shModuleSets[i] = MakeHandle(kModuleSets[i].mpFile);
    shAnimGroupProperties = MakeHandle(kAnimGroupProperties);
    // The mark is set on the handle's info object, so the handle must be made first; an empty
    // handle has nothing to mark.
    if (HandleObjectInfo* info = shAnimGroupProperties.GetHandleObjectInfo())
        info->SetEvictLast(true);
}

void ReleaseModulePropertySets() {
    for (Handle<PropertySet>& handle : shModuleSets)
        handle.Clear();
    shAnimGroupProperties.Clear();
}

const Handle<PropertySet>& GetModulePropertySet(const char* file) {
    // The function returns a reference, so an unknown name needs an object that outlives the call.
    static const Handle<PropertySet> sEmpty;
    const ModulePropertySetInfo* info = FindInfo(file);
    // The caller gets the held handle itself, not a copy, so a kept reference sees it change when
    // the sets are opened or released.
    return info != nullptr ? shModuleSets[info - kModuleSets] : sEmpty;
}

const Handle<PropertySet>& GetAnimGroupPropertySet() {
    return shAnimGroupProperties;
}

}  // namespace GameEngine
