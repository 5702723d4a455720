#pragma once
// The scene agent's module: attached to the node of the agent named like its scene when that
// agent inherits "module_scene.prop". It registers a key callback per scene key on the agent
// property set, fires them once to take the current values, and removes them when destroyed;
// each callback copies its key's value into the scene. The meta system names the type; it
// cannot be made through its description, only constructed for an agent.
//
// Keys handled: "Scene Render Priority" (int), "Scene Render Layer" (int), "Scene Input
// Enabled" (bool), "Scene Preloadable" (bool), "Exclude From Save Games" (bool, bit 0 of the
// save flags), "Ambient Color" and "Shadow Color" (Color); when the agent's sets hold them,
// "Scene Audio: Listener" and "Scene Audio: Player Origin" (String, agent names), and through
// the sound area's hook (scene/SceneAudio.h) the keys whose values are sound types, bound to
// the scene itself.
#include <cstdint>

#include "core/MetaTypeName.h"
#include "core/Ptr.h"
#include "meta/TypeDescription.h"

class Agent;
class Scene;
struct Color;
class String;

class SceneInstData {
public:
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
    void OnRenderPriority(const int32_t& value);
    void OnRenderLayer(const int32_t& value);
    void OnInputEnabled(const bool& value);
    void OnPreloadable(const bool& value);
    void OnExcludeFromSaveGames(const bool& value);
    void OnAmbientColor(const Color& value);
    void OnShadowColor(const Color& value);
    void OnAudioListener(const String& value);
    void OnAudioPlayerOrigin(const String& value);

    Agent* mpAgent = nullptr;
    Scene* mpScene = nullptr;
};

KV_META_CLASS_NAME(SceneInstData)
KV_META_DECLARE_TYPE(SceneInstData)
