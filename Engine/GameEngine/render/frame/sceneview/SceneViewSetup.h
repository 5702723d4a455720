#pragma once
// The views of one game scene in a frame: the camera view (the full view of the first scene
// in render order when its "After Effects Enabled" is on, a plain view otherwise), the extra
// views of its viewports, the scene's frame lighting record, and the test that decides whether
// the previous frame's camera may be blurred into this one. Main thread, while the frame is
// built.
#include <cstdint>

#include "core/time/Timer.h"

class Camera;
class FrameRenderTargets;
class LinearHeap;
class RenderFrameGraph;
class RenderView;
class Scene;
struct ScenePassContext;
struct SceneRenderContext;

// What steers one frame's views, read once per frame.
struct SceneFrameSettings {
    int32_t mTechniqueLevel = 1;
    bool mbLowFeatureLevel = false;  // the device has no high-end path
    bool mbLevelZero = false;        // technique level 0
    bool mbFullPath = false;         // technique level 0 or 3
    bool mbLevelZeroPath = false;
    bool mbScaled = false;
    // The "finalresolve" feature, and only while there is a final-resolve post effect to
    // run: without one the image would never reach the back buffer.
    bool mbFinalResolve = false;
    int32_t mFinalResolveIndex = -1;  // -1: no final-resolve post effect
    bool mbGlow = false;
    bool mbBrush = false;
    bool mbMotionBlur = false;   // the "motionblur" feature
    bool mbLowResAlpha = false;  // the "lowresalpha" feature
    bool mbLinearDepth = false;  // the "lineardepth" feature
    bool mbShadowLinearDepth = false;    // the "shadowlineardepth" feature
    bool mbParticleLinearDepth = false;  // the "particlelineardepth" feature
    bool mbDOF = false;          // the "dof" feature
    bool mbLightShadowPath = false;
    // Some visible scene wants its image resolved; cleared by the scene that resolves it.
    bool mbResolveWanted = false;
    int32_t mGameWidth = 0, mGameHeight = 0;
    float mGameViewRect[4] = {1.0f, 1.0f, 0.0f, 0.0f};  // width, height, x, y as fractions
    // Where the lighting's profile time starts (a high-resolution counter reading): the
    // frame's start, taken again by the full view as it sets up its lighting.
    uint64_t mLightingTimestamp = Timer::ReadCycles();
};

// The settings as the renderer's features, preferences and device give them now.
SceneFrameSettings ReadSceneFrameSettings();

// Where a frame's views are built.
struct SceneViewFrame {
    RenderFrameGraph* mpGraph = nullptr;
    FrameRenderTargets* mpUses = nullptr;
    LinearHeap* mpFrameHeap = nullptr;  // views, lists and lighting records
    LinearHeap* mpScratchHeap = nullptr;  // the render objects' view chunks
};

// A scene's view list holds at most this many views; a further one is left out with a console
// line (the frame's lighting and view tables hold as many).
constexpr int32_t kMaxSceneViews = 32;

// Sets up the views of `context` (which has a camera and a scene view) at sorted position
// `position`; `nextResolveWanted` is the next context's resolve-wanted byte. The views are
// added to the frame in list order and handed to the context's render objects; the first is
// the context's main view. Answers the number of views.
int32_t SetupSceneContextViews(SceneRenderContext& context, int32_t position, bool nextResolveWanted,
                               SceneFrameSettings& settings, const SceneViewFrame& frame);

// The full view's camera view and passes into `views` (room for `count`, the first entry
// filled here); `resolve` is whether this scene resolves the image. Answers the view count.
int32_t BuildFullView(SceneRenderContext& context, RenderView** views, int32_t count, const ScenePassContext& passes,
                      SceneFrameSettings& settings, bool resolve);

// The pass context of `context`'s scene with the frame's settings.
ScenePassContext MakeScenePassContext(const SceneRenderContext& context, const SceneFrameSettings& settings,
                                      FrameRenderTargets* uses);

// The environment lights' set-up for a full view's camera view `camera`: answers whether their
// shadows are drawn this frame (the scene has environment lights casting shadows and their
// set-up succeeded). The lighting code installs it; without one a frame has none. A full
// view asks it only on the light-shadow path.
using EnvironmentShadowSetup = bool (*)(SceneRenderContext& context, RenderView* camera);
void SetEnvironmentShadowSetup(EnvironmentShadowSetup setup);

// Whether `camera` may be blurred with its previous frame's position and direction. It keeps
// the last camera, position and direction seen; a new camera answers false once.
bool IsMotionBlurValid(Scene* scene, Camera* camera, float frameTime);
// The same with the engine's frame time.
bool IsMotionBlurValid(Scene* scene, Camera* camera);
// Forgets the last camera (tests).
void ResetMotionBlurHistory();
