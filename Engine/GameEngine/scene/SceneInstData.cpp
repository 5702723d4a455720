/*
 * Keeps a scene's settings in step with the properties of its scene agent.
 * Scene::AttachSceneInstData decides whether an agent qualifies and hangs a SceneInstData on its
 * node; the constructor then registers one typed callback per key and fires them, so current
 * values and later changes reach the scene through the same handlers. The destructor takes the
 * callbacks off again, as they hold plain pointers to this object and to the scene.
 */
#include "scene/SceneInstData.h"

#include "core/Color.h"
#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SceneAudio.h"
#include "scene/TypedMethodCallback.h"

namespace {

// T must match the stored value's type exactly, because TypedMethodCallback drops a value of
// another type and the scene then keeps its previous setting.
template <class T>
void AddSceneKey(PropertySet& set, const char* key, SceneInstData* target, void (SceneInstData::*method)(const T&)) {
    set.AddKeyCallback(Symbol(key), new TypedMethodCallback<SceneInstData, T>(target, method));
}

// The sound keys are taken only when the scene agent's sets hold them: a key added later
// does not reach the scene until it is set up again.
template <class T>
void AddPresentSceneKey(PropertySet& set, const char* key, SceneInstData* target,
                        void (SceneInstData::*method)(const T&)) {
    if (set.GetKeyValuePtr(Symbol(key), true) != nullptr)
        AddSceneKey(set, key, target, method);
}

}  // namespace

// Without an agent, a property set or a scene nothing is registered, which is why the handlers can
// use mpScene without a null test.
SceneInstData::SceneInstData(Agent* agent) : mpAgent(agent), mpScene(agent != nullptr ? agent->GetScene() : nullptr) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || mpScene == nullptr)
        return;
    AddSceneKey<int32_t>(*props, "Scene Render Priority", this, &SceneInstData::OnRenderPriority);
    AddSceneKey<int32_t>(*props, "Scene Render Layer", this, &SceneInstData::OnRenderLayer);
    AddSceneKey<bool>(*props, "Scene Input Enabled", this, &SceneInstData::OnInputEnabled);
    AddSceneKey<bool>(*props, "Scene Preloadable", this, &SceneInstData::OnPreloadable);
    AddSceneKey<bool>(*props, "Exclude From Save Games", this, &SceneInstData::OnExcludeFromSaveGames);
    AddSceneKey<Color>(*props, "Ambient Color", this, &SceneInstData::OnAmbientColor);
    AddSceneKey<Color>(*props, "Shadow Color", this, &SceneInstData::OnShadowColor);
    AddPresentSceneKey<String>(*props, "Scene Audio: Listener", this, &SceneInstData::OnAudioListener);
    AddPresentSceneKey<String>(*props, "Scene Audio: Player Origin", this, &SceneInstData::OnAudioPlayerOrigin);
    if (SceneAudioHooks::Get().mpAddSoundKeys != nullptr)
        SceneAudioHooks::Get().mpAddSoundKeys(mpScene, *props);
    // Firing must follow all the registrations, or a key added afterwards would not deliver its
    // current value. The second call covers the sound keys, which the hook binds to the scene
    // instead of this object.
    props->FireAllKeyCallbacks(this);
    props->FireAllKeyCallbacks(mpScene);
}

SceneInstData::~SceneInstData() {
    if (mpAgent != nullptr) {
        if (PropertySet* props = mpAgent->GetAgentProperties()) {
            props->RemoveCallbackFromKeys(this, Symbol());
            props->RemoveCallbackFromKeys(mpScene, Symbol());
        }
    }
}

void SceneInstData::OnRenderPriority(const int32_t& value) {
    mpScene->SetRenderPriority(value);
}

void SceneInstData::OnRenderLayer(const int32_t& value) {
    mpScene->mRenderLayer = value;
}

void SceneInstData::OnInputEnabled(const bool& value) {
    mpScene->mbInputEnabled = value;
}

void SceneInstData::OnPreloadable(const bool& value) {
    mpScene->mbPreloadable = value;
}

// Only this one bit changes: flags of 6 become 7 for true, and 7 goes back to 6 for false.
// GetSaveFlags gives a reference, so the assignment writes into the scene.
void SceneInstData::OnExcludeFromSaveGames(const bool& value) {
    uint32_t& flags = mpScene->GetSaveFlags();
    flags = value ? (flags | Scene::kExcludeFromSaveGames) : (flags & ~Scene::kExcludeFromSaveGames);
}

void SceneInstData::OnAmbientColor(const Color& value) {
    mpScene->mAmbientColor = value;
}

void SceneInstData::OnShadowColor(const Color& value) {
    mpScene->mShadowColor = value;
}

void SceneInstData::OnAudioListener(const String& value) {
    mpScene->OnAudioListenerChanged(value);
}

void SceneInstData::OnAudioPlayerOrigin(const String& value) {
    mpScene->OnAudioPlayerOriginChanged(value);
}

// The null tests come first because the later condition goes through the agent's scene and
// property set. The last condition admits just the agent that the scene itself reports as its
// scene agent.
void Scene::AttachSceneInstData(Agent* agent, const Handle<PropertySet>& moduleSet) {
    if (agent == nullptr || agent->IsReferenced() || agent->GetScene() == nullptr)
        return;
    PropertySet* props = agent->GetAgentProperties();
    if (props == nullptr || !props->HasParent(moduleSet, true) || agent->GetScene()->GetSceneAgent().Get() != agent)
        return;
    agent->GetNode()->AddObjData(new SceneInstData(agent), Symbol());
}
