/*
 * Ties a lighting tile to its agent's node and takes it apart again. SetAgent flags the node with
 * kReportsSource, listens to it and enters the scene's tile registry. ClearAgent undoes this and
 * makes the lights and render objects that still point at the tile drop it. FindForNode is the way
 * to a tile from below: it climbs the parents until a flagged node carries one.
 */
#include "render/lighting/modules/EnvironmentTile.h"

#include "app/prefs/ModulePropertySets.h"
#include "render/core/RenderObjectInterface.h"
#include "render/lighting/modules/EnvironmentLight.h"
#include "render/lighting/modules/LightModuleSupport.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/world/Scene.h"

MetaClassDescription* MetaTypeDescriptor<EnvironmentTile>::Get() {
    return MetaBuildDescription<EnvironmentTile>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &AgentModuleLifecycle<EnvironmentTile>::kTable;
    });
}

// ClearAgent may have run before: each of its two halves nulls the pointer it tests, so a second
// pass does nothing.
EnvironmentTile::~EnvironmentTile() {
    ClearAgent();
    mpScene = nullptr;
}

void EnvironmentTile::CreateModuleProps(PropertySet& /*set*/) {}

void EnvironmentTile::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    LightModuleWriteDefaults<EnvironmentTile>(location);
}

void EnvironmentTile::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    LightModuleCreateForAgent<EnvironmentTile>(agent, moduleSet);
}

void EnvironmentTile::InstallModule() {
    AgentModuleAttach::SetRoutine(kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &EnvironmentTile::CreateForAgent);
}

void EnvironmentTile::SetAgent(Agent* agent) {
    mpScene = agent->GetScene();
    mpLighting = mpScene != nullptr ? mpScene->GetLightingData() : nullptr;
    mpAgent = agent;
    if (Node* node = agent->GetNode()) {
        node->SetFlags(Node::kReportsSource);
        node->AddListener(this);
    }
    if (mpLighting != nullptr)
        mpLighting->AddEnvironmentTile(this);
    if (PropertySet* props = agent->GetAgentProperties())
        props->FireAllKeyCallbacks(this);
}

void EnvironmentTile::ClearAgent() {
    if (mpAgent != nullptr) {
        if (Node* node = mpAgent->GetNode()) {
            node->DetachChildren(false);
            node->ClearFlags(Node::kReportsSource);
        }
        // Must run before the registry half below nulls mpLighting: without it the light lists are
        // not walked, and a light could keep a pointer to a tile that is gone.
        ForgetReferences();
        DetachFromNode();
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
        mpAgent = nullptr;
    }
    if (mpLighting != nullptr) {
        mpLighting->RemoveEnvironmentTile(this);
        mpLighting = nullptr;
    }
}

void EnvironmentTile::ForgetReferences() {
    // Lights further down than the detached children, and render objects, hold the tile by a
    // plain pointer: none may keep it once it goes.
    if (mpLighting != nullptr)
        for (int32_t index = SceneLightingData::eList_Static; index <= SceneLightingData::eList_Ambient; ++index)
            for (const SceneLightingLink* at = mpLighting->GetLightList(index).mpFirst; at != nullptr; at = at->mpNext)
                SceneLightingData::GetLight(at)->ForgetTile(this);
    if (mpScene != nullptr)
        for (RenderObjectInterface* object : mpScene->GetRenderObjects())
            if (object->GetEnvironmentTile() == this)
                object->SetEnvironmentTile(nullptr);
}

// The search starts at `node` itself, so a caller that wants the tile above a tile root must pass
// the root's parent. A null node gives null.
EnvironmentTile* EnvironmentTile::FindForNode(Node* node) {
    for (Node* at = node; at != nullptr; at = at->GetParent()) {
        // The flag only spares the lookup by type on unmarked nodes. A flagged node without a tile
        // does not end the climb.
        if ((at->GetFlags() & Node::kReportsSource) == 0)
            continue;
        if (EnvironmentTile* tile = at->GetFirstObjDataOfType<EnvironmentTile>())
            return tile;
    }
    return nullptr;
}

PropertySet* EnvironmentTile::GetAgentProperties() const {
    return mpAgent != nullptr ? mpAgent->GetAgentProperties() : nullptr;
}
