#pragma once
// The three steps every cached or cascaded shadow map of a light goes through: the casters of
// the frame that touch the light's shadow cameras, sorted into new and cached, static and
// dynamic lists (CollectShadowCasters); one view per shadow camera with a shadow-map pass
// into the light's target (CreateShadowViews); and each listed caster handed the views it
// must draw itself into (AddCastersToShadowViews). A caster's key carries the mask of the
// cameras it touches in bits 58 to 63 above its static or dynamic key, so one sorted key list
// of the light's shadow state both names the casters a map holds and the views they fed.
// Everything lives on the frame heap. Main thread, while the frame is built.
#include <cstdint>

#include "core/math/vectors/Vector3.h"

class Camera;
class FrameLightingData;
class FrameRenderTargets;
class LightShadowState;
class LinearHeap;
class RenderView;
struct LightEnvParams;
struct RenderObjectViewList;
struct SceneRenderObjectEntry;

struct ShadowCasterEntry {
    uint64_t mKey = 0;  // camera mask << 58 | the caster's static or dynamic key
    uint32_t mFlags = 0;
    int32_t mObject = -1;  // in the scene's object entries
};

struct ShadowCasterLists {
    ShadowCasterEntry* mpNewDynamic = nullptr;
    ShadowCasterEntry* mpNewStatic = nullptr;
    ShadowCasterEntry* mpCachedDynamic = nullptr;
    ShadowCasterEntry* mpCachedStatic = nullptr;
    uint32_t mNewDynamicCount = 0, mNewStaticCount = 0, mCachedDynamicCount = 0, mCachedStaticCount = 0;
};

// How a light's casters are kept (its mobility): a static light keeps only static casters, a
// stationary one both, a moveable one (and the cascades of environment lights) handles every
// caster as dynamic.
enum ShadowCasterMode : int32_t {
    eShadowCasters_Static = 0,
    eShadowCasters_Stationary = 1,
    eShadowCasters_Moveable = 2,
};

constexpr int32_t kMaxShadowCameras = 4;
constexpr int32_t kShadowCasterMaskShift = 58;
constexpr uint32_t kShadowCasterStaticFlag = 0x20000;  // the caster's category: static

// The casters of `frame` that share a light group with `light`, that the light reaches and
// that touch at least one of the `count` cameras (at most four), sorted into `out`'s lists:
// with `state`, a static caster at technique level 0 outside moveable mode goes to the
// static lists by its static key, the others (not in static mode) to the dynamic ones by
// their dynamic keys; a key the state's list holds is cached, any other new. Static casters
// join only with `includeStatic`, and outside moveable mode only from the light's
// environment tile. False, `out` untouched, when every list stays empty.
bool CollectShadowCasters(const FrameLightingData& frame, LinearHeap& heap, ShadowCasterLists& out, int32_t mode,
                          const LightEnvParams& light, int32_t lightTile, const LightShadowState* state,
                          Camera* const* cameras, uint32_t count, bool includeStatic);

// For each entry: with `state` its key (and flags) join the state's static or dynamic list
// (unsorted: the cached maps sort them), and each view j whose bit 58 + j the key sets joins
// the caster object's view chain.
void AddCastersToShadowViews(LinearHeap& heap, SceneRenderObjectEntry* objects, int32_t objectCount,
                             RenderView* const* views, uint32_t viewCount, LightShadowState* state,
                             const ShadowCasterEntry* entries, uint32_t entryCount, bool isStatic);

// Where the shadow views of CreateShadowViews go and what they draw into.
struct ShadowViewSetup {
    int32_t mViewType = 1;
    uint32_t mRenderFlags = 0;  // in and out: 0x2000 added with a separate depth buffer
    uint32_t mGroupMask = 0;    // the light's groups
    float mOffset[2] = {0.0f, 0.0f};
    float mScale = 1.0f;
    int32_t mResolution = 0;
    int32_t mTarget = -1;  // the shadow map's render target
    int32_t mSlice = 0;
    bool mbSeparateDepth = false;  // the target is colour: a transient 16-bit depth buffer beside it
    bool mbKeepContents = false;   // no clears: the target's slice already holds other maps drawn this frame
    const char* mpLabel = "ShadowMap";
    const char* mpLightName = "";
};

// One child view of `parent` per camera (under a "Master <label> <light>" view when there are
// several), labelled "<label> <light> <i>", each with a shadow-map pass (slot 12) into the
// target; four cameras take the tetrahedral face layout round the first camera's position.
// Answers the number of views written to `pOutViews`.
int32_t CreateShadowViews(RenderView** pOutViews, FrameRenderTargets& targets, RenderView& parent,
                          ShadowViewSetup& setup, Camera* const* cameras, uint32_t count);

// Puts `view` at the head of an object's view chain (a new chunk when the head one is full).
bool AppendShadowViewToChain(LinearHeap& heap, RenderObjectViewList& list, RenderView* view);
