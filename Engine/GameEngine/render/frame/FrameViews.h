#pragma once
// The views one game scene adds to a frame besides its main one. The frame builder makes the
// render scene of each drawn game scene and hands it, through this, to the objects that show the
// scene a second time (viewports): they describe a view, create it here on the frame's heap with
// the scene's parameters, and the builder adds what they answer to the frame, after the views
// already in it. Main thread, while the frame is built.
class Camera;
class RenderFrameGraph;
class RenderScene;
class RenderView;
struct RenderViewParams;

class FrameViews {
public:
    FrameViews(RenderFrameGraph& graph, RenderScene& scene) : mGraph(graph), mScene(scene) {}
    FrameViews(const FrameViews&) = delete;
    FrameViews& operator=(const FrameViews&) = delete;

    // A view of the scene from `description` (copied; its kind gives the view's flags and, for
    // kinds 0 and 5-7, a parameter group of its own; without a camera an orthographic unit
    // camera is made). Not drawn until added. Null when the frame's heap is full.
    RenderView* CreateView(const RenderViewParams& description);
    // Adds a created view to the frame, after its other views (null is ignored).
    void AddView(RenderView* view);
    // Both: a new view of the scene, added to the frame.
    RenderView* AddView(const RenderViewParams& description);

    RenderScene& GetScene() const { return mScene; }

private:
    RenderFrameGraph& mGraph;
    RenderScene& mScene;
};
