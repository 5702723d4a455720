// A scene's camera layers, its active camera, camera cuts and the active camera's colour effect.
#include <lua.hpp>

#include <algorithm>
#include <cmath>

#include "engine/GameEngine.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/contents/CameraLayer.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"

namespace {

// Chooses the scene's active camera from a list of layers scanned front to back: the first layer
// with a top camera supplies it, and the choice is cached in mActiveCamera. OnActiveCameraChanged
// drops that cache, chooses again, moves the active state from the old camera to the new one and
// runs the Lua callbacks. One static flag decides for all scenes whether layers are kept per push
// or shared by name. The rest compares the camera between frames to detect cuts, selects the
// colour effect and stores camera matrices for the next frame.
constexpr const char* kChoreLayerName = "Chore";
constexpr const char* kActiveCameraKey = "Active Camera";
constexpr uint32_t kRenderDirtyCamera = 0x8;
constexpr uint32_t kRenderDirtyPostEffects = 0x20;

// When true, each push makes its own layer, and a pop finds it by name and tag. When false, pushes
// of the same name share one layer that counts them.
bool sLegacyChoreCameraLayers = true;
Scene::FrameEndHook sFrameEndHook = nullptr;

}  // namespace

bool Scene::IsLegacyChoreCameraLayers() {
    return sLegacyChoreCameraLayers;
}

void Scene::SetLegacyChoreCameraLayers(bool legacy) {
    sLegacyChoreCameraLayers = legacy;
}

void Scene::ReadLegacyChoreCameraLayersPreference() {
    PropertySet* preferences = GameEngine::GetPreferenceSet();
    const bool* legacy = preferences != nullptr
                             ? preferences->GetKeyValue<bool>(Symbol("Legacy Chore Camera Layers"), true)
                             : nullptr;
    // The mode stays on when there is no preference set or the lookup yields no value; only a
    // stored false turns it off.
    sLegacyChoreCameraLayers = legacy == nullptr || *legacy;
}

// The layer's counter has two meanings: the caller's tag in legacy mode, the number of open pushes
// otherwise. In shared mode two pushes of one name leave a single layer at 2; the first pop lowers
// it to 1 and the second deletes it.
CameraLayer* Scene::PushCameraLayer(const String& name, int64_t tag) {
    CameraLayer* layer = nullptr;
    if (!sLegacyChoreCameraLayers) {
        for (CameraLayer* existing : mCameraLayers) {
            if (existing->GetName() == name) {
                layer = existing;
                // A shared layer keeps its place in the list, so pushing it again does not raise
                // it above newer layers.
                layer->SetCounter(layer->GetCounter() + 1);
                break;
            }
        }
    }
    if (layer == nullptr) {
        layer = new CameraLayer(this, name, sLegacyChoreCameraLayers ? tag : 1);
        // Front insertion gives the newest layer priority, because GetActiveCamera scans from the
        // front.
        mCameraLayers.insert(mCameraLayers.begin(), layer);
    }
    Ptr<Agent> sceneAgent = GetSceneAgent();
    if (name != kChoreLayerName || !sceneAgent) {
        if (layer->GetTopCamera() != nullptr)
            OnActiveCameraChanged();
    } else if (PropertySet* props = sceneAgent->GetAgentProperties()) {
        // The layer is filled from the key's current value when callbacks are next delivered.
        props->KeyValueModified(Symbol(kActiveCameraKey));
    }
    return layer;
}

void Scene::PopCameraLayer(const String& name, int64_t tag) {
    auto found = std::find_if(mCameraLayers.begin(), mCameraLayers.end(), [&](CameraLayer* layer) {
        // The tag is compared only in legacy mode; in shared mode the counter changes with each
        // push and could not identify the layer.
        return layer->GetName() == name && (!sLegacyChoreCameraLayers || layer->GetCounter() == tag);
    });
    if (found == mCameraLayers.end())
        return;
    CameraLayer* layer = *found;
    if (!sLegacyChoreCameraLayers && layer->GetCounter() >= 2) {
        layer->SetCounter(layer->GetCounter() - 1);
        return;
    }
    // Asked before the delete, since the answer needs the layer's top camera.
    const bool wasActive = IsActiveCamera(layer->GetTopCamera());
    mCameraLayers.erase(found);
    delete layer;
    if (wasActive)
        OnActiveCameraChanged();
}

void Scene::DestroyCameraLayers() {
    for (CameraLayer* layer : mCameraLayers)
        delete layer;
    mCameraLayers.clear();
    mActiveCamera = nullptr;
}

// The value reads as "layer:agent". In legacy mode "Chore:cam_a" fills layer "Chore" with agent
// "cam_a", and a plain "cam_a" serves as both names. In shared mode any prefix is dropped and the
// chore layer is always the target.
void Scene::OnActiveCameraPropertyChanged(const String& value) {
    const size_t colon = value.find(':');
    String layerName;
    String agentName;
    if (sLegacyChoreCameraLayers) {
        layerName = colon == String::npos ? value : value.substr(0, colon);
        agentName = colon == String::npos ? value : value.substr(colon + 1);
    } else {
        layerName = kChoreLayerName;
        agentName = colon == String::npos ? value : value.substr(colon + 1);
    }
    if (layerName.empty())
        return;
    CameraLayer* base = GetFirstCameraLayer();
    // Filling a layer may call scripts that push or pop layers: work from a copy.
    const std::vector<CameraLayer*> layers = mCameraLayers;
    for (CameraLayer* layer : layers) {
        // A layer in the copy may have been deleted by an earlier pass, so its pointer is looked
        // up in the live list before it is used.
        if (std::find(mCameraLayers.begin(), mCameraLayers.end(), layer) == mCameraLayers.end())
            continue;
        // An empty agent name is passed on to other matching layers but never to the base layer.
        if (layer->GetName() != layerName || (layer == base && agentName.empty()))
            continue;
        layer->PushCameraOfAgent(agentName);
    }
}

void Scene::ActivateCamera(Camera* camera) {
    if (CameraLayer* base = GetFirstCameraLayer())
        base->SetCamera(camera);
}

void Scene::PushCamera(Camera* camera) {
    if (CameraLayer* base = GetFirstCameraLayer())
        base->PushCamera(camera);
}

void Scene::PopCamera(Camera* camera) {
    if (CameraLayer* base = GetFirstCameraLayer())
        base->RemoveCamera(camera);
}

// Only a found camera is cached; while no layer has one, each call scans the layers again.
Camera* Scene::GetActiveCamera() {
    if (Camera* cached = mActiveCamera.Get())
        return cached;
    for (CameraLayer* layer : mCameraLayers) {
        if (Camera* camera = layer->GetTopCamera()) {
            mActiveCamera = camera;
            return camera;
        }
    }
    return nullptr;
}

void Scene::OnActiveCameraChanged() {
    Camera* previous = mActiveCamera.Get();
    MarkRenderDirty(kRenderDirtyCamera);
    // Cleared before the call below, which would otherwise return the old cached camera without
    // looking at the layers.
    mActiveCamera = nullptr;
    Camera* camera = GetActiveCamera();
    // A layer change that leaves the same camera on top (a push onto a hidden layer, clearing
    // an empty one) is no camera change: the callbacks hear only of real ones.
    if (camera == previous && camera != nullptr)
        return;
    if (previous != nullptr)
        previous->SetActiveInScene(this, false);
    if (camera == nullptr)
        return;
    camera->SetActiveInScene(this, true);
    lua_State* L = ScriptManager::GetState();
    Agent* agent = camera->GetAgent();
    if (L == nullptr || agent == nullptr || mCameraChangeCallbacks.empty())
        return;
    const String agentName = agent->GetName();
    // A copy, so a callback that changes the registered list cannot upset this loop.
    const std::vector<String> callbacks = mCameraChangeCallbacks;
    const int top = lua_gettop(L);
    for (const String& name : callbacks) {
        lua_getglobal(L, name.c_str());
        if (lua_isnil(L, -1)) {
            lua_settop(L, top);
            continue;
        }
        lua_pushstring(L, agentName.c_str());
        ScriptManager::PCall(L, 1, 0);
        // Restores the stack height for the next callback, whatever the call left behind.
        lua_settop(L, top);
    }
}

// Compares the camera with the position and direction stored by the previous call and returns the
// frame of the latest cut. Having no camera counts as a cut.
int32_t Scene::UpdateCameraCut(Camera* camera, int32_t frame) {
    mCameraCutCheckedFrame = frame;
    if (camera == nullptr) {
        mCameraCutPosition = Vector3{};
        mCameraCutForward = Vector3{};
        mCameraCutFrame = frame;
        return frame;
    }
    const Matrix4& world = camera->GetWorldMatrix();
    const Vector3 position{world[3][0], world[3][1], world[3][2]};
    Vector3 forward = camera->GetWorldForward();
    forward.SetLength(1.0f);
    // Clamping at 0 makes any turn beyond 90 degrees measure as 90, so a turn of 120 degrees does
    // not exceed a threshold of 100.
    const float d = std::max(Vector3::Dot(forward, mCameraCutForward), 0.0f);
    const float threshold = mRenderSettings.mCameraCutPositionThreshold;
    // Squared lengths spare a square root: with a threshold of 2, a move of 3 gives 9 > 4 and is a
    // cut, while a move of exactly 2 is not.
    if ((position - mCameraCutPosition).LengthSquared() > threshold * threshold)
        mCameraCutFrame = frame;
    else if (std::acos(std::min(d, 1.0f)) * 57.295776f > mRenderSettings.mCameraCutRotationThreshold)
        mCameraCutFrame = frame;
    // Stored on every call, cut or not, so a slow drift never adds up to a cut.
    mCameraCutPosition = position;
    mCameraCutForward = forward;
    return mCameraCutFrame;
}

bool Scene::IsCameraCutFrame() const {
    const bool thresholds =
        mRenderSettings.mCameraCutPositionThreshold > 0.0f || mRenderSettings.mCameraCutRotationThreshold > 0.0f;
    // The two frames match only if the latest check found a cut. A cut at frame 10 sets both to
    // 10; a quiet check at 11 leaves 10 against 11.
    return thresholds && mCameraCutFrame == mCameraCutCheckedFrame;
}

void Scene::SetCameraFXColorActive(bool active) {
    if (active == mbCameraFXColorActive)
        return;
    mbCameraFXColorActive = active;
    MarkRenderDirty(kRenderDirtyPostEffects);
}

void Scene::SetCameraFXColor(const Color& color) {
    mCameraFXColor = color;
}

void Scene::SetCameraFXColorOpacity(float opacity) {
    mCameraFXColorOpacity = opacity;
}

bool Scene::IsFXColorEnabled() const {
    return mRenderSettings.mbFXColorEnabled || mbCameraFXColorActive;
}

Color Scene::GetFXColor() const {
    return mbCameraFXColorActive ? mCameraFXColor : mRenderSettings.mFXColorTint;
}

float Scene::GetFXColorOpacity() const {
    return mbCameraFXColorActive ? mCameraFXColorOpacity : mRenderSettings.mFXColorOpacity;
}

void Scene::EndFrame() {
    // Uses the cached camera only; no new one is chosen here.
    if (Camera* camera = mActiveCamera.Get())
        camera->StorePreviousWorldMatrix();
    if (sFrameEndHook != nullptr)
        sFrameEndHook(*this);
}

Scene::FrameEndHook Scene::SetFrameEndHook(FrameEndHook hook) {
    const FrameEndHook previous = sFrameEndHook;
    sFrameEndHook = hook;
    return previous;
}

void Scene::PrepareFrameCameras() {
    if (Camera* camera = mActiveCamera.Get())
        camera->StorePreviousWorldMatrix();
    for (SceneLightEntry* entry = mLightEntries.mpFirst; entry != nullptr; entry = entry->mpNext) {
        if (entry->mpCamera != nullptr)
            entry->mpCamera->StorePreviousWorldMatrix();
        entry->ResetFrameState();
    }
    // Reopens MarkRenderDirty, which skips bits already set in this mask.
    mRenderDirtyMask = 0;
}
