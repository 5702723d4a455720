#pragma once
// The records a mesh's per-frame draw passes between its steps: the frame it draws into, the
// object's draw record, one record per view that accepted the object and the projection that
// chooses levels of detail; and the pure rules of that draw (projected size, level choice,
// camera choice, motion-blur hold, sort keys), kept apart so that tests can table them.
// Main thread, frame heap and stack only.
#include <cstdint>

#include "core/math/vectors/Vector4.h"
#include "render/dx11/GFXFrameResourceList.h"
#include "render/effects/K3EffectParameters.h"

class FrameLightingData;
class Matrix4;
struct Transform;
struct K3MeshLocalTransformEntry;
struct K3EffectParameterEntry;
struct Quaternion;
struct Vector3;
class FrameRenderTargets;
class K3GFXBuffer;
class K3GFXVertexState;
struct RenderSceneValues;
class LinearHeap;
class RenderFrame;
class RenderView;

// What a mesh draws into this frame.
struct MeshDrawContext {
    RenderFrame* mpFrame = nullptr;  // null: nothing is requested from a render frame
    LinearHeap* mpHeap = nullptr;    // the frame heap (required)
    uint32_t mFrameNumber = 0;
    FrameLightingData* mpLighting = nullptr;  // the scene's lighting this frame, when lit
    uint32_t mPassKey = 0;          // non-zero: baked lighting is drawn (lightmaps bind)
    int32_t mTechniqueLevel = 0;    // 0 richest to 3
    int32_t mGameViewHeight = 720;  // pixels, for the projected size
    bool mbBrushActive = false;     // the scene's brush effect
    bool mbLinearDepth = true;      // the "lineardepth" render feature
    uint32_t mGlobalFlags = 0;      // bit 0: no forced linear-depth draws
    uint32_t mShadowFaceWinding = 0;
    FrameRenderTargets* mpUses = nullptr;  // the frame's target uses (the line compute passes)
    bool mbProceduralLines = false;        // the scene draws procedural lines this frame
    float mLineAlphaFalloff = 25.0f;       // the scene's line alpha falloff
    // The scene's block values and whether its FX colour tints it (the objects that keep out of
    // the tint write their own scene block from them).
    const RenderSceneValues* mpSceneValues = nullptr;
    // The scene layer's group, whose scene block (fog, face matrices) the colour draws name.
    const K3EffectParameterGroup* mpSceneGroup = nullptr;
    bool mbSceneFXColor = false;
};

// The procedural lines of one mesh instance in one view, for one instance draw: the indirect
// arguments (five words per batch of the first list) and, per batch of that list, the
// generated line vertices and the parameters of its generation pass.
struct MeshViewLines {
    K3GFXBuffer* mpIndirectBuffer = nullptr;  // null: the view gets no lines
    K3EffectParameters* mpParameters = nullptr;
    K3GFXVertexState** mpVertexStates = nullptr;
    int32_t mBatchCount = 0;
    int32_t mDispatchCounter = 0;  // the next generation dispatch of this view, from 0
    int32_t mVertexOffset = 0;     // handed to the view's first dispatch, then 0
    int32_t mNormalFormat = 0;     // the first normal's element format for smooth lines, 0: none
};

// What every triangle set of the object shares in one draw.
struct MeshObjectDraw {
    K3EffectParameters mParameters;     // the object's parameter set
    uint32_t mDrawFlagMask = 0xFFFFFFFFu;
    bool mbEnvLighting = false;
    bool mbMotionBlur = false;          // motion blur allowed this frame
    bool mbBrushActive = false;
    bool mbLinearDepth = true;
};

// One view that accepted the object.
struct MeshViewRecord {
    RenderView* mpView = nullptr;
    K3EffectParameters mFacingParameters;  // camera-facing object block, empty otherwise
    Vector4 mPlanes[6];                    // object space; zero when the view is not culled
    uint32_t mViewFlags = 0;               // environment-light group mask (0: all)
    uint32_t mPassFlags = 0;               // bit n: the view has draw list n
    float mDepth = 0.0f;                   // view depth of the sphere centre, positive in front
    uint32_t mDrawFlags = 0;
    int32_t mKind = 0;                     // 0 main, 1-4 shadow and auxiliary views
    bool mbDepthClip = true;
    bool mbCameraFacing = false;
    bool mbCulled = false;
    MeshViewLines mLines;                  // reset by every instance draw
    // The view's camera-facing transform palettes of the instance drawn (parameter 8 each, on
    // the frame heap); reset by every instance draw.
    K3EffectParameterGroup* mpFacingPalettes = nullptr;
    int32_t mFacingPaletteCount = 0;
};

// What picks a level of detail: all zero when no camera was chosen.
struct MeshLODProjection {
    float mInvDepth = 0.0f;         // 1 / max(depth, 1e-6)
    float mInvTanHalfAngle = 0.0f;  // 1 / tan(vertical angle / 2)
    float mViewHeight = 0.0f;       // pixels
};

// The frame's parameter-buffer lists (null without a frame).
GFXFrameResourceList* MeshFrameLists(const MeshDrawContext& context);

namespace meshdraw {

// The projected size in pixels of a sphere of `radius` under `projection`: the view height
// when it fills the view (r / depth at least 0.999), else tan(asin(r / depth)) over the
// tangent of the half angle times the height.
float ProjectedSize(float radius, const MeshLODProjection& projection);
// The level of detail for a projected size: the first level whose successor's pixel size is
// below `size` (the last level otherwise), plus `bias`, clamped to the levels. `pixelSizes`
// holds `count` values; 0 for no level.
int32_t ChooseLOD(const float* pixelSizes, int32_t count, float size, int32_t bias);
// Camera choice over the views in order: until a main view is chosen a view replaces the
// choice when nearer than it or when it is a main view; afterwards only main views do.
// Answers whether `kind`/`depth` replaces the choice held in `pChosenDepth`/`pChosenMain`.
bool TakeCameraView(int32_t kind, float depth, float* pChosenDepth, bool* pChosenMain);

// The world matrix of a camera-facing object in the view of the camera at `cameraWorld`: the
// facing rotation of `facingType` (0 facing it fully, 1 upright about +Y, 2 about the axis
// the object's rotation turns +Y to), then the object's axis scale, then its position.
Matrix4 CameraFacingWorld(const Matrix4& cameraWorld, int32_t facingType, const Transform& world, const Vector3& scale);
// That facing rotation alone (no translation).
Matrix4 CameraFacingRotation(const Matrix4& cameraWorld, int32_t facingType, const Quaternion& rotation);
// One transform of a camera-facing palette in the view of the camera at `cameraWorld`, in the
// object's space (the draw's object block, scale(`scale`) times `world`, follows it). Types 1 to
// 3 face the camera fully, upright, or about the axis the object's rotation turns +Y to, at the
// transform's position, keeping the object's scale; other types keep their own rotation and
// translation.
Matrix4 FacingPaletteTransform(const Matrix4& cameraWorld, const K3MeshLocalTransformEntry& entry,
                               const Transform& world, const Vector3& scale);

// The camera of the main view, as the motion-blur rule reads it.
struct MotionBlurCamera {
    const void* mpIdentity = nullptr;
    bool mbEnabled = false;            // the camera enables motion blur
    bool mbCheckDistance = false;
    float mDistanceThreshold = 0.0f;
    float mMovedDistance = 0.0f;       // between its previous and current positions
    bool mbCheckAngle = false;
    float mAngleThresholdDegrees = 0.0f;
    float mForwardDot = 1.0f;          // of its previous and current forward directions
};
// Motion blur for this draw: allowed by the view, the object and the camera, and then only
// when no cut (another camera, a jump past the distance or angle threshold) restarted the
// hold of `kHoldFrames`, counted down in `pHoldFrames` one draw at a time.
bool AllowMotionBlur(bool viewAllows, bool objectAllows, const MotionBlurCamera& camera, const void* lastCamera,
                     int32_t* pHoldFrames, int32_t holdFrames);

// The sort keys of the mesh draws.
uint64_t SortKeyBlended(int32_t sortClass, int32_t value, int32_t order, float depth);
uint64_t SortKeyDepth(float depth);
uint64_t SortKeyOpaque(int32_t sortClass, int32_t value, float distance, uint64_t program);
uint64_t SortKeyPreZ(bool flag, int32_t value, bool maskWrite, float depth, uint64_t program);
// Sort class of an opaque draw by effective blend mode: 1, 5, 6, 7, 8, 9 give 2; 2, 3, 4 and
// 10 to 14 give 1; others 0.
int32_t SortClassOfBlendMode(int32_t blendMode);

// The set as one group on `heap`: every id takes the entry of the newest group that lists it.
// The bind cache stops walking a set at the first group that gives a program nothing it still
// needs, so a draw or dispatch whose layers are not all read by its program keeps its bindings
// in one group. Null when the heap refuses.
K3EffectParameters* FlattenParameters(LinearHeap& heap, const K3EffectParameters& set);
// The same with `newest` (may be null) as an entry newer than every group of the set: a draw's
// default for an id nothing else gave, without a group of its own to be flattened away.
K3EffectParameters* FlattenParameters(LinearHeap& heap, const K3EffectParameters& set,
                                      const K3EffectParameterEntry* newest);

// The pass-class bits of a blend mode (0x4000 opaque-like, 0x8000 blended) for the set's flag word.
uint32_t PassClassFlags(int32_t blendMode);

}  // namespace meshdraw
