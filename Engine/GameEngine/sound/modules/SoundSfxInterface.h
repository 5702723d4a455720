#pragma once
// The sound-effects module: an agent whose property set inherits
// "module_sound_sfx_interface.prop" (an empty set) names itself its scene's sound-effects
// agent; any such module's destruction clears the name. Nothing reads it yet. Main thread only.
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;
class Scene;

class SoundSfxInterface {
public:
    static constexpr const char* kModuleFile = "module_sound_sfx_interface.prop";

    static void CreateModuleProps(PropertySet&) {}
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    static Symbol GetSceneAgentName(const Scene& scene);

    explicit SoundSfxInterface(Agent* agent) : mpAgent(agent) {}
    SoundSfxInterface(const SoundSfxInterface&) = delete;
    SoundSfxInterface& operator=(const SoundSfxInterface&) = delete;
    ~SoundSfxInterface();

private:
    Agent* mpAgent;
};

KV_META_CLASS_NAME(SoundSfxInterface)
KV_META_DECLARE_TYPE(SoundSfxInterface)
