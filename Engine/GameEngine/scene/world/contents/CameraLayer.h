#pragma once
// A named layer of a scene's cameras: a stack of weak camera pointers, newest first. The
// scene's layers are ordered newest first too; the newest layer that holds a live camera
// decides the scene's active camera. A destroyed camera is dropped from the front of its
// stack when met. Main thread only.
#include <cstdint>
#include <list>

#include "core/text/String.h"
#include "core/base/WeakPtr.h"

class Camera;
class Scene;

class CameraLayer {
public:
    CameraLayer(Scene* scene, const String& name, int64_t counter) : mpScene(scene), mName(name), mCounter(counter) {}
    CameraLayer(const CameraLayer&) = delete;
    CameraLayer& operator=(const CameraLayer&) = delete;

    // The first live camera of the stack after dropping dead ones from its front; null when none.
    Camera* GetTopCamera();
    // Makes the layer's camera that of the scene's agent record `agentName`: no record empties
    // the layer; a record whose agent has a camera sets it (null when the agent has none); a
    // record without an agent changes nothing.
    void PushCameraOfAgent(const String& agentName);
    // Leaves `camera` as the only entry (null: an empty stack) and tells the scene.
    void SetCamera(Camera* camera);
    // Pushes `camera` unless it is already on top, and tells the scene.
    void PushCamera(Camera* camera);
    // Erases the first entry of `camera`; tells the scene when it was the active camera.
    void RemoveCamera(Camera* camera);

    const String& GetName() const { return mName; }
    int64_t GetCounter() const { return mCounter; }
    void SetCounter(int64_t counter) { mCounter = counter; }
    int GetStackSize() const { return static_cast<int>(mCameras.size()); }

private:
    Scene* mpScene;
    String mName;
    // Legacy layers: the tag given when pushed; otherwise the pushes not yet popped.
    int64_t mCounter;
    std::list<WeakPtr<Camera>> mCameras;
};
