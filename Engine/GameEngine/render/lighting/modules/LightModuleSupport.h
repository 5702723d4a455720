#pragma once
// What the light agent modules (light probes, tiles, environment lights, environments) share:
// the attach step that gives an agent a module when its property set inherits the module's
// set, however deep, the writer of a module's defaults set into a location, and the
// compare-and-store rule of their key handlers.
#include <cmath>

#include "app/prefs/PrefsSave.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/Node.h"
#include "scene/world/Agent.h"

// Gives `agent` a new T when its property set inherits `moduleSet`: the module attaches
// (T::SetAgent) and is then kept by the agent's node as object data under the empty name.
// Null when the agent does not carry the module.
template <class T>
T* LightModuleCreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || agent->GetNode() == nullptr || !props->HasParent(moduleSet, true))
        return nullptr;
    auto* module = new T();
    module->SetAgent(agent);
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr) {
        delete module;  // its destructor detaches it again
        return nullptr;
    }
    return module;
}

// The module's defaults (T::CreateModuleProps) saved as T's set into `location`.
template <class T>
void LightModuleWriteDefaults(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    T::CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(T::kModuleFile), &defaults);
}

// The handlers' test: a value that compares unordered (a NaN) counts as no change.
inline bool LightModuleFloatChanged(float stored, float value) {
    return std::islessgreater(stored, value);
}
