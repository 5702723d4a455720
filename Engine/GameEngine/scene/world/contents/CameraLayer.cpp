/*
 * Keeps one layer's stack of weak camera pointers and tells the scene when its active camera may
 * have changed. Setting a camera empties the stack and goes through PushCamera, whose notice then
 * serves both. Dropping dead entries in GetTopCamera sends no notice.
 */
#include "scene/world/contents/CameraLayer.h"

#include "core/text/Symbol.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

Camera* CameraLayer::GetTopCamera() {
    while (!mCameras.empty()) {
        if (Camera* camera = mCameras.front().Get())
            return camera;
        mCameras.pop_front();
    }
    return nullptr;
}

void CameraLayer::PushCameraOfAgent(const String& agentName) {
    Scene::AgentInfo* info = mpScene->FindAgentInfo(Symbol(agentName));
    if (info == nullptr) {
        SetCamera(nullptr);
        return;
    }
    if (!info->mpAgent)
        return;
    Node* node = info->mpAgent->GetNode();
    SetCamera(node != nullptr ? node->GetObjData<Camera>(Symbol()) : nullptr);
}

void CameraLayer::SetCamera(Camera* camera) {
    // Returns early only for a lone entry: with the stack A, B, setting A still goes on, to drop
    // B.
    if (mCameras.size() == 1 && camera != nullptr && mCameras.front().Get() == camera)
        return;
    mCameras.clear();
    if (camera != nullptr)
        PushCamera(camera);
    else
        mpScene->OnActiveCameraChanged();
}

void CameraLayer::PushCamera(Camera* camera) {
    if (camera == nullptr || GetTopCamera() == camera)
        return;
    // After the clear in SetCamera no top camera is left, so this push always happens there.
    mCameras.emplace_front(camera);
    mpScene->OnActiveCameraChanged();
}

void CameraLayer::RemoveCamera(Camera* camera) {
    for (auto it = mCameras.begin(); it != mCameras.end(); ++it) {
        if (it->Get() != camera)
            continue;
        mCameras.erase(it);
        if (mpScene->IsActiveCamera(camera))
            mpScene->OnActiveCameraChanged();
        return;
    }
}
