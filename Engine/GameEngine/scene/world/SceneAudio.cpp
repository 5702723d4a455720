// A scene's sound settings: the listener, player origin, reverb, snapshot suite and event
// banks that its scene agent's keys set, and the fallbacks through which the sound system
// reads them.
#include "scene/world/SceneAudio.h"

#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"

namespace {

// Looking the active camera up refreshes the scene's cached pointer to it, which the const
// sound queries may do.
Camera* ActiveCameraOf(const Scene& scene) {
    return const_cast<Scene&>(scene).GetActiveCamera();
}

// Process-wide, as the sound system applies one reverb at a time.
int32_t gReverbPreset = 0;

// The node of the agent named `name`, or null (an empty name is not looked up).
Node* ModuleNode(const Symbol& name) {
    if (name == Symbol())
        return nullptr;
    Ptr<Agent> agent = Agent::FindAgent(name);
    return agent ? agent->GetNode() : nullptr;
}

// The agent that the listener module on the agent `moduleAgentName` names as its listener
// (or player origin); null without the module or that agent.
Ptr<Agent> ListenerModuleAgent(const Symbol& moduleAgentName, bool playerOrigin) {
    Node* node = ModuleNode(moduleAgentName);
    const SceneAudioHooks& hooks = SceneAudioHooks::Get();
    String listener, origin;
    if (node == nullptr || hooks.mpGetListenerNames == nullptr || !hooks.mpGetListenerNames(node, &listener, &origin))
        return Ptr<Agent>();
    return Agent::FindAgent(Symbol(playerOrigin ? origin : listener));
}

}  // namespace

SceneAudioHooks& SceneAudioHooks::Get() {
    static SceneAudioHooks sHooks;
    return sHooks;
}

Ptr<Agent> Scene::RecordAgent(const Symbol& name) const {
    const AgentInfo* info = FindAgentInfo(name);
    return info != nullptr ? info->mpAgent : Ptr<Agent>();
}

void Scene::OnAudioListenerChanged(const String& agentName) {
    mpAudioListenerAgent = RecordAgent(Symbol(agentName));
}

void Scene::OnAudioPlayerOriginChanged(const String& agentName) {
    mpAudioPlayerOriginAgent = RecordAgent(Symbol(agentName));
}

void Scene::OnReverbDefinitionChanged(const Handle<SoundReverbDefinition>& definition) {
    mhReverbDefinition = definition;
}

void Scene::OnSnapshotSuiteChanged(const Handle<SoundBusSnapshot::SnapshotSuite>& suite) {
    mhSnapshotSuite = suite;
}

int32_t Scene::OnReverbPresetChanged(int32_t preset) {
    if (preset >= 0)
        gReverbPreset = preset;
    return gReverbPreset;
}

int32_t Scene::GetReverbPreset() {
    return gReverbPreset;
}

void Scene::OnEventBanksChanged(const DCArray<FileName<SoundEventBankDummy>>& banks) {
    const SceneAudioHooks& hooks = SceneAudioHooks::Get();
    if (hooks.mpResetSceneBanks == nullptr || hooks.mpAddSceneBank == nullptr)
        return;
    const Symbol scene(mName);
    hooks.mpResetSceneBanks(scene);
    for (const FileName<SoundEventBankDummy>& bank : banks)
        hooks.mpAddSceneBank(bank.mFileName, scene);
}

Ptr<Agent> Scene::GetAudioListenerAgent() const {
    Camera* camera = ActiveCameraOf(*this);
    if (camera != nullptr) {
        if (Ptr<Agent> agent = camera->GetAudioListenerOverride())
            return agent;
    }
    if (mpAudioListenerAgent)
        return mpAudioListenerAgent;
    if (Ptr<Agent> agent = ListenerModuleAgent(mListenerInterfaceAgentName, false))
        return agent;
    if (camera != nullptr && camera->GetAgent() != nullptr)
        return Ptr<Agent>(camera->GetAgent());
    return Ptr<Agent>();
}

Ptr<Agent> Scene::GetAudioPlayerOriginAgent() const {
    Camera* camera = ActiveCameraOf(*this);
    if (camera != nullptr) {
        if (Ptr<Agent> agent = camera->GetAudioPlayerOriginOverride())
            return agent;
    }
    if (mpAudioPlayerOriginAgent)
        return mpAudioPlayerOriginAgent;
    return ListenerModuleAgent(mListenerInterfaceAgentName, true);
}

Handle<SoundReverbDefinition> Scene::GetReverbDefinition() const {
    if (Camera* camera = ActiveCameraOf(*this)) {
        Handle<SoundReverbDefinition> reverb(camera->GetReverbOverride());
        if (reverb.GetHandleObjectInfo() != nullptr && reverb.GetHandleObjectPointer() != nullptr)
            return reverb;
    }
    return mhReverbDefinition;
}

SoundEventName<1> Scene::GetReverbSnapshotEvent() const {
    if (Camera* camera = ActiveCameraOf(*this)) {
        SoundEventName<1> snapshot = camera->GetReverbSnapshotOverride();
        if (snapshot.mEventGuid != Symbol())
            return snapshot;
    }
    SoundEventName<1> event;
    Node* node = ModuleNode(mReverbInterfaceAgentName);
    const SceneAudioHooks& hooks = SceneAudioHooks::Get();
    if (node != nullptr && hooks.mpGetReverbEvent != nullptr)
        hooks.mpGetReverbEvent(node, &event);
    return event;
}
