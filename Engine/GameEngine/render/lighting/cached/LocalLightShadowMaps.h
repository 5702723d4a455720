#pragma once
// The point and spot lights' shadow maps, slice by slice of the shadow cache: each light of a
// slice collects its casters against its cameras and draws its cached map
// (RenderLightShadowMap). At technique levels 1 and 2 the maps go into the lights' tiles; a
// clear reaches a whole slice, so when one map of a slice is drawn again the slice is cleared
// once and every light in it draws again; tiles of the slice whose lights are not in this
// frame lose their place (their maps are gone); a light new to its tile clears the slice too,
// as the tile may hold another light's map. A slice where nothing changed draws nothing,
// though its lights count the frames their animated casters wait, so that those maps come due
// at their coverage's rate. At level 0 each light draws into frame targets of its own and
// converts them into its tile (exponential variance texels), so only the lights whose maps
// change draw; the converted tiles of a slice then get their mips ("EnvLight Shadow Mips
// <slice>"). Main thread, while the frame is built.
#include <cstdint>

class FrameLightingData;
class FrameRenderTargets;
class LinearHeap;
class RenderFrame;
class RenderView;
struct SceneRenderObjectEntry;

struct LocalShadowMapFrame {
    FrameLightingData* mpRecord = nullptr;  // the lights' slice lists, cameras and states
    LinearHeap* mpHeap = nullptr;
    RenderFrame* mpFrame = nullptr;
    FrameRenderTargets* mpTargets = nullptr;
    RenderView* mpParent = nullptr;  // the views go under it
    SceneRenderObjectEntry* mpObjects = nullptr;
    int32_t mObjectCount = 0;
    bool mbSeparateDepth = false;  // a colour cache with a transient depth buffer
};

struct LocalShadowMapResult {
    int32_t mSlicesDrawn = 0;  // slices cleared and drawn again
    int32_t mLightsDrawn = 0;  // lights whose map was drawn
    int32_t mViews = 0;        // shadow views made (clear passes included)
};

LocalShadowMapResult RenderLocalLightShadowMaps(const LocalShadowMapFrame& frame);
