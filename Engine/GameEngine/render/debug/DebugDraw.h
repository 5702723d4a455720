#pragma once
// Immediate debug shapes in 3-D: each call turns one request into draw items of a debug layer
// (a pass slot) of a view being built for the current frame: boxes, arcs and circles, arrows,
// axis crosses, coloured line and triangle lists, spheres, cones and cubic curves. Every shape
// is placed by its own shape matrix followed by the record's world matrix (row vectors).
// Fixed shapes draw the renderer's default vertex states; lists and curves are written into
// the frame's dynamic draw data. A draw does nothing when its effect is not loaded yet, the
// layer has no pass or a count is not positive.
//
// Also here: the setters that point a draw item at the default full-screen quad, centred quad
// and light volumes, the SMAA full-screen item and a full-screen draw issued at once.
#include <cstdint>

#include "core/math/colour/Color.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector3.h"
#include "render/state/K3RenderStateBlock.h"

class Camera;
class DevicePassContext;
class RenderPass;
class RenderView;
struct K3EffectCacheVariant;
struct K3EffectParameters;
struct K3RenderInst;

// A debug shape request.
struct DebugDrawParams {
    const char* mpName = "Object";
    uint64_t mSortKey = ~uint64_t(0);
    int32_t mLayer = 6;  // the view's debug layer (pass slot) receiving the items
    uint32_t mFeatures[2] = {0, 0};
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    K3RenderStateBlock mRenderState;  // blend mode 1 without alpha test, no culling
    // Passed with the colour to the shader as its clip plane; a fourth component other than 0
    // turns clipping on.
    float mShaderVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Matrix4 mWorld;
    int32_t mBlendMode = 1;
    Camera* mpCamera = nullptr;  // set: the draws' view block comes from this camera

    DebugDrawParams();
    void SetBlendMode(int32_t blendMode);
};

// A coloured 3-D line (56 bytes) and a flat-coloured triangle (52 bytes).
struct DebugLine3D {
    Vector3 mStart;
    Vector3 mEnd;
    Color mStartColor;
    Color mEndColor;
};
static_assert(sizeof(DebugLine3D) == 56);

struct DebugTriangle3D {
    Vector3 mCorners[3];
    Color mColor;
};
static_assert(sizeof(DebugTriangle3D) == 52);

// The cubic ((a·t + b)·t + c)·t + d for t in [0, 1].
struct DebugCurve {
    Vector3 mA, mB, mC, mD;
};

enum DebugDrawStyle : int32_t {
    eDebugDraw_Solid = 0,  // filled for arcs
    eDebugDraw_Wire = 1,   // outline for arcs
};

// Between `min` and `max` (style solid or wire).
void DrawBox(RenderView* view, const DebugDrawParams& params, int32_t style, const Vector3& min, const Vector3& max);
// An arc in the x-z plane from the smaller to the larger angle (degrees); a whole circle at
// 360 degrees or more.
void DrawArc(RenderView* view, const DebugDrawParams& params, int32_t style, float radius, float startDegrees,
             float endDegrees);
// An arrow along the model's arrow axis, scaled by `length`.
void DrawArrow(RenderView* view, const DebugDrawParams& params, float length);
// The x, y and z axes in red, green and blue, scaled by `length`.
void DrawAxis(RenderView* view, const DebugDrawParams& params, float length);
void DrawLines(RenderView* view, const DebugDrawParams& params, const DebugLine3D* lines, int32_t count);
void DrawTriangles(RenderView* view, const DebugDrawParams& params, const DebugTriangle3D* triangles,
                   int32_t count);
void DrawSphere(RenderView* view, const DebugDrawParams& params, int32_t style, const Vector3& radii);
void DrawSphere(RenderView* view, const DebugDrawParams& params, int32_t style, float radius);
// A cone of `length` opening by `angle` radians (solid style only draws).
void DrawCone(RenderView* view, const DebugDrawParams& params, int32_t style, float length, float angle);
// The curve as a strip of 20 segments.
void DrawCurve(RenderView* view, const DebugDrawParams& params, const DebugCurve& curve);

// Point a draw item at a default vertex state, raising its last-used frame to `frameNumber`:
// the full-screen quad (state 6) and the centred quad (5) as strips of 2 triangles, the point-
// light sphere (11, 432 triangles) and the spot-light cone (12, 792 triangles). Nothing when
// the state does not exist.
void SetFullScreenQuad(K3RenderInst* item, uint32_t frameNumber);
void SetCenteredQuad(K3RenderInst* item, uint32_t frameNumber);
void SetPointLightVolume(K3RenderInst* item, uint32_t frameNumber);
void SetSpotLightVolume(K3RenderInst* item, uint32_t frameNumber);

// A full-screen quad item in `pass` drawing `program` with the SMAA lookup textures (75, 76),
// a view block of the pass and an identity object block, `merge` merged in; `value` is stored
// as the item's vertex count for the shader. The render state is `state` without culling.
K3RenderInst* DrawFullScreenSMAA(RenderPass* pass, K3EffectCacheVariant* program, const K3EffectParameters* merge,
                                 const K3RenderStateBlock& state, uint16_t value);

// What a full-screen draw issued at once tests.
struct FullScreenDepthStencil {
    bool mbDepthTest = false;    // depth test and writes, comparison always
    bool mbStencilTest = false;  // stencil replace on every outcome, comparison always
    uint8_t mStencilRef = 0;
};

// Issues a full-screen quad drawing `program` through the effect cache at once (render thread).
void DrawFullScreenNow(K3EffectCacheVariant* program, const FullScreenDepthStencil& settings,
                       DevicePassContext& context, uint32_t frameNumber);
// The render state DrawFullScreenNow draws with.
K3RenderStateBlock GetFullScreenNowState(const FullScreenDepthStencil& settings);
