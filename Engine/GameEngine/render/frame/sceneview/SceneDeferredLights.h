#pragma once
// The shadowed deferred lights of a frame's first visible scene: after its views are set up,
// the scene's render objects (their world boxes and shadow flags) and its lights are handed
// to the shadow scheduling, which adds the lights' shadow views to the objects' view lists
// and starts the grid jobs; the apply passes are laid out in the scene's main view. Once the
// objects have submitted their draws (shadow views included), the apply draws are made.
// Main thread, while the frame is built.
#include <cstdint>

class FrameRenderTargets;
class RenderObjectInterface;
class RenderView;
struct BoundingBox;
struct DeferredLightFrame;
struct SceneRenderContext;
struct SceneFrameSettings;
struct SceneViewFrame;

// A mesh's world box: its bounds scaled by its scales and moved by its world transform.
// False for objects that are not meshes.
bool GetMeshWorldBox(RenderObjectInterface* object, BoundingBox& out);

// Schedules `context`'s shadowed lights and adds their passes. Null when the render features
// turn shadows off, the scene has no main view or camera, or no light made an entry.
DeferredLightFrame* ScheduleSceneLightShadows(SceneRenderContext& context, const SceneFrameSettings& settings,
                                              const SceneViewFrame& frame);

// The number of shadow entries (shadow and coloured projected-texture lights, a cascade or a
// caster each) the last call of ScheduleSceneLightShadows made: 0 when it made none. Main
// thread.
int32_t GetLastSceneShadowEntryCount();

// The apply draws of a frame ScheduleSceneLightShadows made. Answers the number of draws.
int32_t DrawSceneDeferredLights(SceneRenderContext& context, const SceneFrameSettings& settings,
                                const SceneViewFrame& frame, DeferredLightFrame& lights);

// The environment lights' shadow set-up the full view asks for its camera view `camera`
// (installed with SetEnvironmentShadowSetup at render start-up): true when the render features
// turn shadows on and the scene has a directional shadow light turned on. At levels 0 and 3 it
// then declares the occlusion target, which those lights write before the full view's
// occlusion filter reads it.
// False outside a frame's view set-up (see SetEnvironmentShadowFrame).
bool SetupSceneEnvironmentShadows(SceneRenderContext& context, RenderView* camera);

// The targets of the frame whose scene views are being set up; null once they are.
void SetEnvironmentShadowFrame(FrameRenderTargets* uses);
