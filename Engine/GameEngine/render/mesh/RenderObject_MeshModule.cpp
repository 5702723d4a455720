// The renderable module: the default keys of "module_renderable.prop", the attach routine that
// gives an inheriting agent its mesh object, the agent set-up's two ways of preparing it (at
// once, or one key-callback target per frame) and the staged close's release step.
#include "app/prefs/ModulePropertySets.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "scene/world/Agent.h"

namespace {

// Finds the mesh under the same default symbol that CreateForAgent attaches it with; the two must
// stay alike. A missing agent, node or mesh all give null, so callers need a single test.
RenderObject_Mesh* ModuleMeshOf(Agent* agent) {
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    return node != nullptr ? node->GetObjData<RenderObject_Mesh>(Symbol()) : nullptr;
}

// An agent without properties counts as not inheriting, so the callers below can use a non-null
// agent once this has returned true.
bool ModuleInherited(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    return props != nullptr && props->HasParent(moduleSet, true);
}

}  // namespace

void RenderObject_Mesh::WriteDefaultProperties(PropertySet& set) {
    Handle<PropertySet> parent;
    parent.SetObjectByName(kParentModuleFile);
    set.AddParentReference(parent);
    // The key is stored with the type of the argument, which is why the values are spelled
    // int32_t(0), 1.0f or Symbol(). Changing a literal's type here changes the type of the key.
    auto add = [&set](const char* key, const auto& value) { set.SetKeyValue(Symbol(key), value); };
    EnumK3LightEnvGroup group0;
    group0.mVal = 0;
    add("D3D Mesh", Handle<D3DMesh>());
    add("D3D Mesh List", DCArray<Handle<D3DMesh>>());
    add("Camera Facing", false);
    add("Camera Facing Type", CameraFacingTypes{0});
    add("Render Global Scale", 1.0f);
    add("Render Axis Scale", Vector3(1.0f, 1.0f, 1.0f));
    add("Render Layer", int32_t(0));
    add("Render Depth Test", true);
    add("Render Depth Write", true);
    add("Render Depth Write Alpha", false);
    add("Render 3D Alpha", false);
    add("Render Texture Overrides", Map<String, String>());
    add("Render Constant Alpha", -1.0f);
    add("Render Color Write", true);
    add("Render Force As Alpha", false);
    add("Render Depth Test Function", ZTestFunction{4});
    add("Render Cull", true);
    add("Render Toon Outline", true);
    add("Toon Outline Color", Color(0.0f, 0.0f, 0.0f, 1.0f));
    add("Override Toon Outline Color", false);
    add("Render NPR Line Falloff", 25.0f);
    add("Render NPR Line Bias", 0.0f);
    add("Render NPR Line Falloff Override", 0.0f);
    add("Motion Blur Enabled", true);
    add("Render FX Color Enabled", true);
    add("Render Emission Color", Color(0.0f, 0.0f, 0.0f, 0.0f));
    add("Render Color Correction", 0.0f);
    add("Render Constant Alpha Multiply", 1.0f);
    add("Render Static", false);
    add("Render Mask Write", EnumRenderMaskWrite());
    add("Render Mask Test", EnumRenderMaskTest());
    add("Render Disable Light Bake", false);
    add("Render Brush Scale", 1.0f);
    add("Render Brush Near Detail Bias", 0.0f);
    add("Render Brush Far Detail Bias", 0.0f);
    add("Render Brush Scale By Vertex", false);
    add("Render Brush Force Enable", false);
    add("Render LightEnv Reflection Enable", false);
    add("Render LightEnv Enable", false);
    add("Render LightEnv Intensity", 1.0f);
    add("Render LightEnv Reflection Intensity", 1.0f);
    add("Render LightEnv Node", Symbol("Head"));
    add("Force Write Linear Depth", false);
    add("Render After Post-Effects", false);
    add("Render Auto Focus Enable", false);
    add("Render Material Time", 0.0f);
    add("Render LOD Scale", 1.0f);
    add("Render LOD Bias", int32_t(0));
    add("Render Diffuse Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
    add("Render LightEnv Bake Enable", true);
    add("Render Lightmap Scale", 1.0f);
    add("Render Lightmap UV Generation", EnumRenderLightmapUVGenerationType());
    add("Render EnvLight Group", group0);
    add("Render EnvLight Shadow Cast Groups", FlagsK3LightEnvGroupSet());
    add("Render EnvLight Shadow Cast Enable", true);
    add("Render Scene Lightmap Data", MeshSceneLightmapData());
    add("Render CinLight Rig", Symbol());
}

// Does nothing for an agent that does not inherit the module, has no node or already carries a
// mesh, so a repeated call never adds a second one.
void RenderObject_Mesh::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    if (!ModuleInherited(agent, moduleSet) || agent->GetNode() == nullptr || ModuleMeshOf(agent) != nullptr)
        return;
    auto* mesh = new RenderObject_Mesh(agent->GetScene());
    // The agent is set before the mesh goes onto the node, so whoever finds it there sees a mesh
    // that knows its agent.
    mesh->SetAgent(Ptr<Agent>(agent));
    // Once attached, the mesh is reached through the node, and no pointer to it is kept here. If
    // the node refuses it, nobody else holds it, so it is deleted at once.
    if (agent->GetNode()->AddObjData(mesh, Symbol()) == nullptr)
        delete mesh;  // its destructor detaches it again
}

// Prepares the mesh in a single call: with false and no target set, nothing is left over for later
// frames, unlike in BeginAgentPreparation.
void RenderObject_Mesh::PrepareForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    if (!ModuleInherited(agent, moduleSet))
        return;
    if (RenderObject_Mesh* mesh = ModuleMeshOf(agent))
        mesh->Prepare(nullptr, false, nullptr);
}

// Starts the staged preparation: Prepare collects the callback targets in place of finishing the
// work, and PollAgentPreparation then fires them. The state is reset before any test, so a false
// result leaves zero steps and nothing from an earlier run.
bool RenderObject_Mesh::BeginAgentPreparation(Agent* agent, const Handle<PropertySet>& moduleSet,
                                              AgentModuleSetupState& state) {
    state.mPendingTargets.clear();
    state.mNextStep = 0;
    state.mStepCount = 0;
    RenderObject_Mesh* mesh = ModuleInherited(agent, moduleSet) ? ModuleMeshOf(agent) : nullptr;
    if (mesh == nullptr)
        return false;
    Set<void*> targets;
    mesh->Prepare(nullptr, true, &targets);
    // Copied from the set into a vector so that mNextStep can index the targets from one poll to
    // the next. Coming from a set, each target appears once.
    state.mPendingTargets.assign(targets.begin(), targets.end());
    state.mStepCount = static_cast<int32_t>(state.mPendingTargets.size());
    return true;
}

// Fires at most one target per call and returns true from the call that handles the last one.
// Three targets give false, false, true; an empty list gives true at once.
bool RenderObject_Mesh::PollAgentPreparation(Agent* agent, AgentModuleSetupState& state) {
    const int32_t count = static_cast<int32_t>(state.mPendingTargets.size());
    if (state.mNextStep < count) {
        if (PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr)
            props->FireAllKeyCallbacks(state.mPendingTargets[static_cast<size_t>(state.mNextStep)]);
        // The step advances even when the agent or its properties are gone, so the polling still
        // comes to an end.
        ++state.mNextStep;
    }
    return state.mNextStep >= count;
}

// True means that nothing is left to release. An agent without a mesh is therefore done at the
// first step; otherwise the mesh decides for each step number.
bool RenderObject_Mesh::ReleaseStepForAgent(Agent* agent, int32_t step) {
    RenderObject_Mesh* mesh = ModuleMeshOf(agent);
    return mesh == nullptr || mesh->ReleaseMaterialsStep(step);
}

// CreateForAgent is the routine that makes the mesh. The preparation and release routines only
// look it up, and do nothing or report completion when it is absent.
void RenderObject_Mesh::InstallModule() {
    AgentModuleAttach::SetRoutine(kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &RenderObject_Mesh::CreateForAgent);
    AgentModuleAttach::SetRoutine(kModuleFile, AgentModuleAttachStep::eRoutine_RenderableCompletion,
                                  &RenderObject_Mesh::PrepareForAgent);
    AgentModuleAttach::SetRenderablePreparation(&RenderObject_Mesh::BeginAgentPreparation,
                                                &RenderObject_Mesh::PollAgentPreparation);
    AgentModuleAttach::SetRenderableRelease(&RenderObject_Mesh::ReleaseStepForAgent);
}
