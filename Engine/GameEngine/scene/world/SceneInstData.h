#pragma once
// The scene agent's module: attached to the node of the agent named like its scene when that
// agent inherits "module_scene.prop". It registers a key callback per scene key on the agent
// property set (the table of SceneInstData.cpp, in its order), fires them once to take the
// current values, and removes them when destroyed; each callback copies its key's value into
// the scene (SceneRenderSettings and the scene's own members) and pushes the key's
// render-dirty mark when the value changed. The meta system names the type; it cannot be made
// through its description, only constructed for an agent.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class Agent;
class MetaClassDescription;
class Scene;

class SceneInstData {
public:
    // One scene key: its text, its value type (or, for types of higher areas, the raw type
    // name), how its value reaches the scene, the render-dirty mark pushed on a change, and
    // whether it is registered only when the set (or a parent) holds it at attach time.
    struct Key {
        const char* mpKey;
        MetaClassDescription* (*mpType)();
        const char* mpTypeName;
        // Applies the value; true when it changed what the scene holds.
        bool (*mpApply)(Scene& scene, const Key& key, const void* value);
        int64_t mOffset;  // the member of SceneRenderSettings, for the table's generic rules
        uint32_t mMark;
        bool mbOnlyWhenPresent;
        bool mbRenderSetting;  // applied by the table's rules to mOffset

    };
    // The keys in registration order.
    static const Key* GetKeys(int* pOutCount);

    SceneInstData() = default;
    // Keeps the agent and its scene and registers the key callbacks.
    explicit SceneInstData(Agent* agent);
    // Removes every key callback it registered from the agent property set.
    ~SceneInstData();
    SceneInstData(const SceneInstData&) = delete;
    SceneInstData& operator=(const SceneInstData&) = delete;

    Agent* GetAgent() const { return mpAgent; }
    Scene* GetScene() const { return mpScene; }

private:
    Agent* mpAgent = nullptr;
    Scene* mpScene = nullptr;
};

KV_META_CLASS_NAME(SceneInstData)
KV_META_DECLARE_TYPE(SceneInstData)
