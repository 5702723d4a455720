#pragma once
// The path-to agent module: an agent that walks along paths over the walk boxes and whose
// property set inherits "module_path_to.prop" gets one. It mirrors the agent's path-following
// keys into a small record that the path mover and the path-agent script functions read:
// "Enable Pathing", "Distance Traveled", "Max Path Length", "Walk Radius" and "Use Direction".
// Writers change the property; the key callback brings the value in at once. "Enable Path To
// (script-enforced)" is a default only and is not mirrored. Main thread only.
#include "core/base/Ptr.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;

class PathTo {
public:
    static constexpr const char* kModuleFile = "module_path_to.prop";

    // The module defaults, in table order.
    static void CreateModuleProps(PropertySet& set);
    // Writes the defaults as "module_path_to.prop" into `location`.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    // The attach routine: a module for `agent` when its property set inherits `moduleSet`.
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // The agent's module (object data of its node under the empty name), or null.
    static PathTo* FindForAgent(const Agent* agent);

    PathTo() = default;
    // Removes the module's callbacks from the agent's property set.
    ~PathTo();
    PathTo(const PathTo&) = delete;
    PathTo& operator=(const PathTo&) = delete;

    Agent* GetAgent() const { return mpAgent.Get(); }

    Ptr<Agent> mpAgent;
    bool mEnablePathing = false;
    float mDistanceTraveled = 0.0f;
    float mMaxPathLength = 0.0f;
    float mRadius = 0.0f;
    Vector3 mUseDir;

private:
    // Registers the five key callbacks and fires them once.
    void SetAgent(Agent* agent);
    void OnEnablePathing(const bool& value) { mEnablePathing = value; }
    void OnDistanceTraveled(const float& value) { mDistanceTraveled = value; }
    void OnMaxPathLength(const float& value) { mMaxPathLength = value; }
    void OnWalkRadius(const float& value) { mRadius = value; }
    void OnUseDirection(const Vector3& value) { mUseDir = value; }
};

KV_META_CLASS_NAME(PathTo)
KV_META_DECLARE_TYPE(PathTo)
