#pragma once
// The viewport agent module: an agent whose property set inherits "module_viewport.prop" gets
// a viewport record that shows its scene through the camera of another agent in a rectangle
// of the screen. The record mirrors the agent's four "Viewport ..." keys, stands in its
// scene's viewport list while it lives, and finds its camera by name, caching it weakly until
// the name changes or the camera dies. The frame builder asks each viewport of a drawn scene
// for one extra view (AddView). Main thread only.
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/math/vectors/Vector2.h"
#include "core/text/MetaTypeName.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class Agent;
class Camera;
class FrameViews;
class PropertySet;
class RenderView;
class ResourceConcreteLocation;
class Scene;

class RenderObject_Viewport {
public:
    static constexpr const char* kModuleFile = "module_viewport.prop";
    static constexpr int32_t kViewKind = 6;  // the kind of a viewport's view

    // The module defaults: "Viewport Origin" (0, 0), "Viewport Size" (0.2, 0.2), "Viewport
    // Camera" "cam_default", "Viewport Relative" true.
    static void CreateModuleProps(PropertySet& set);
    // Writes the defaults as "module_viewport.prop" into `location`.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    // The attach routine: a viewport for `agent`'s scene when its property set inherits
    // `moduleSet` and it has none yet (a second attach keeps the first).
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // The agent's viewport (object data of its node under the empty name), or null.
    static RenderObject_Viewport* FindForAgent(const Agent* agent);

    // Holds `scene` and joins its viewport list; origin and size (0, 0), relative, no camera.
    explicit RenderObject_Viewport(Scene* scene);
    // Leaves the scene's list, removes its callbacks from the agent's set and lets both go.
    ~RenderObject_Viewport();
    RenderObject_Viewport(const RenderObject_Viewport&) = delete;
    RenderObject_Viewport& operator=(const RenderObject_Viewport&) = delete;

    // Keeps `agent`, follows its four keys and takes their current values at once.
    void SetAgent(Agent* agent);
    // The camera the view is seen by: the cached one while it lives, else the first camera
    // (under the empty name) of the scene's agent named mCameraName, which is then cached.
    // Null without scene, agent of that name or camera; the next call looks again.
    Camera* FindCamera();
    // This frame's view of the scene through the camera, placed at mViewportOrigin with the
    // size mViewportSize (fractions of the game view), depths 0 to 1, kind 6; created through
    // `views` and not yet added to the frame. Null without scene or camera (no view this frame;
    // the camera is looked for again next frame). The view holds no passes: the frame set-up
    // gives it the scene's passes, and the scene's objects draw into it.
    RenderView* AddView(FrameViews& views);

    Scene* GetScene() const { return mpScene.Get(); }
    Agent* GetAgent() const { return mpAgent.Get(); }

    Vector2 mViewportOrigin;
    Vector2 mViewportSize;
    bool mbViewportRelative = true;  // followed, but the view does not read it
    Symbol mCameraName;

private:
    void OnOrigin(const Vector2& value) { mViewportOrigin = value; }
    void OnSize(const Vector2& value) { mViewportSize = value; }
    void OnRelative(const bool& value) { mbViewportRelative = value; }
    void OnCamera(const Symbol& value);

    Ptr<Scene> mpScene;
    Ptr<Agent> mpAgent;
    WeakPtr<Camera> mCamera;
};

KV_META_CLASS_NAME(RenderObject_Viewport)
KV_META_DECLARE_TYPE(RenderObject_Viewport)
