#pragma once
// EnvironmentTile: the agent module of agents whose property set inherits
// "module_env_tile.prop" (an empty set: only its presence matters). It makes its agent's node
// the root of a lighting tile: environment lights and render objects below find the nearest
// tile above them (FindForNode, from the parent of their own node) and follow the tile agent's
// "Runtime: Visible". Node invalidations passing through a tile root carry that node down as
// their source. Removing the tile detaches the children of its node, so the lights below
// leave it. Main thread only.
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "resource/handles/Handle.h"
#include "scene/base/Node.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;
class Scene;

class EnvironmentTile : public NodeListener {
public:
    static constexpr const char* kModuleFile = "module_env_tile.prop";

    EnvironmentTile() = default;
    ~EnvironmentTile() override;

    // The module's defaults: no keys.
    static void CreateModuleProps(PropertySet& set);
    // Writes those defaults as the module's set into `location`.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    static void InstallModule();

    // Marks the agent's node a tile root, listens to it and registers with the scene.
    void SetAgent(Agent* agent);
    // Detaches the node's children, clears the mark and leaves node and registry. Safe to repeat.
    void ClearAgent();

    // The tile of the nearest tile root at or above `node` (null: none).
    static EnvironmentTile* FindForNode(Node* node);

    Agent* GetAgent() const { return mpAgent; }
    Scene* GetScene() const { return mpScene; }
    // The tile agent's property set, whose "Runtime: Visible" lights and objects follow.
    PropertySet* GetAgentProperties() const;

    SceneLightingLink mLink{this};

private:
    // Lights and render objects still in the tile leave it.
    void ForgetReferences();

    Scene* mpScene = nullptr;               // not counted
    Agent* mpAgent = nullptr;               // not counted: the agent's node owns the tile
    SceneLightingData* mpLighting = nullptr;  // the scene's
};

KV_META_CLASS_NAME(EnvironmentTile)
KV_META_DECLARE_TYPE(EnvironmentTile)
