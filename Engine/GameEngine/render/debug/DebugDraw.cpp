/*
 * Turns debug shape requests into draw items of a view's layer, and offers helpers that give an
 * item one of the default geometries. A shape function calls Begin, which finds the pass and
 * program and fills the parameter blocks, then AddItem, and finally sets geometry and primitive
 * range. Geometry is either a default vertex state or vertices written into the frame's dynamic
 * data. ShapeDraw carries the results of Begin between these steps and is only usable when Begin
 * returned true. The full-screen functions at the end build their items without Begin.
 */
#include "render/debug/DebugDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/core/RenderFrame.h"
#include "render/screen/DrawItemSupport.h"
#include "render/defaults/DefaultGeometry.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/draw/DevicePassContext.h"
#include "render/draw/DynamicDrawData.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/params/ParameterBlocks.h"
#include "render/texture/PackColor.h"

namespace debugdraw {

using namespace drawsupport;

constexpr int32_t kPrimitiveLineList = 2;
constexpr int32_t kPrimitiveLineStrip = 3;
constexpr int32_t kPrimitiveTriangleList = 4;
constexpr int32_t kPrimitiveTriangleStrip = 5;
constexpr uint32_t kVertexColorFeature = 0x40;
constexpr uint32_t kClipPlaneVariant = 0x200;
constexpr int32_t kPositionFormat = 0;       // POSITION float3
constexpr int32_t kColorLineFormat = 6;      // POSITION float3, COLOR
constexpr uint32_t kWholeStateRange = 65535;
// 32 segments need 33 points; with the centre point that makes the 34 vertices DrawArc works with.
constexpr int32_t kArcSegments = 32;
constexpr int32_t kConeSections = 18;
constexpr int32_t kMaxListVertices = 65535;  // vertex counts are 16-bit

// One shape's program, layer pass and parameters, ready for its items.
struct ShapeDraw {
    DrawContext mContext;
    RenderPass* mpPass = nullptr;
    K3EffectCacheVariant* mpVariant = nullptr;
    K3EffectParameters mSet;
    DrawBlocks mBlocks;
};

// Looks up the program and fills the blocks: the view block from the record's camera, the
// object block from `shape` times the record's world matrix, the simple block from the colour
// and shader vector (or `simple` when given). False when nothing can be drawn.
bool Begin(RenderView* view, const DebugDrawParams& params, int32_t effectType, uint32_t extraLow,
           const Matrix4& shape, const SimpleDrawRecord* simple, ShapeDraw* pOut) {
    // The checks run from cheapest to dearest, and no item has been added when one fails, so
    // callers can simply return.
    if (view == nullptr)
        return false;
    pOut->mpPass = view->GetPass(params.mLayer);
    if (pOut->mpPass == nullptr)
        return false;
    pOut->mContext = ContextOf(*pOut->mpPass);
    // The comparison with 0 is exact: a shader vector of (0, 1, 0, 0) draws unclipped, (0, 1, 0,
    // 0.5) selects the clipping program.
    const uint32_t variant = params.mShaderVector[3] != 0.0f ? kClipPlaneVariant : 0;
    pOut->mpVariant = FindProgram(pOut->mContext, effectType, params.mFeatures, extraLow, params.mBlendMode, variant);
    if (pOut->mpVariant == nullptr)
        return false;
    // The view block is asked for under the same condition that guards its fill below; the two
    // tests must stay alike.
    if (!AddBlocks(pOut->mContext, &pOut->mSet, params.mpCamera != nullptr, nullptr, &pOut->mBlocks))
        return false;
    if (params.mpCamera != nullptr) {
        const RenderPass& pass = *pOut->mpPass;
        CameraViewRecord record;
        FillCameraViewRecord(&record, *params.mpCamera, false);
        // The camera gives the view, but viewport and target size come from the pass, since that
        // is what the layer really draws into.
        record.mViewport[0] = float(pass.mViewport.mOriginX);
        record.mViewport[1] = float(pass.mViewport.mOriginY);
        record.mViewport[2] = float(pass.mViewport.mWidth);
        record.mViewport[3] = float(pass.mViewport.mHeight);
        record.mTargetWidth = pass.mWidth;
        record.mTargetHeight = pass.mHeight;
        BufferCamera_Fill(pOut->mBlocks.mpView, record, pass.mWidth, pass.mHeight);
    }
    // With row vectors the left matrix acts first: the shape is sized in its own space and then
    // placed by the world matrix. Swapping the factors would scale the world translation too.
    FillObject(pOut->mBlocks.mpObject, shape * params.mWorld);
    // A given record replaces the colour and shader vector of the request completely, so its maker
    // has to copy both into it, as DrawCone does.
    if (simple != nullptr)
        BufferSimple_Fill(pOut->mBlocks.mpSimple, *simple);
    else
        FillSimple(pOut->mBlocks.mpSimple, params.mColor, params.mShaderVector, nullptr);
    return true;
}

// The shape's first item, drawing `state` (may be null: an item without geometry).
K3RenderInst* AddItem(ShapeDraw& draw, const DebugDrawParams& params, const K3GFXVertexState* state) {
    // The item gets the program, render state and sort key of the request. With a null state the
    // caller has to supply geometry afterwards, usually through SetDefaultState.
    K3RenderInst* item = draw.mpPass->NewInstWithParameters(draw.mSet);
    if (item == nullptr)
        return nullptr;
    item->mpVariant = draw.mpVariant;
    item->mpVertexState = state;
    item->mRenderState = params.mRenderState;
    item->mSortKey = params.mSortKey;
    return item;
}

// Another item of the same shape: a copy of `first` appended to the layer.
K3RenderInst* CopyItem(ShapeDraw& draw, const K3RenderInst& first) {
    K3RenderInst* item = draw.mpPass->AddInst(first);
    if (item != nullptr) {
        // Both items point at the same parameters, so the blocks filled once by Begin serve all
        // parts of a shape.
        item->mpParameters = first.mpParameters;
        item->mpPassParameters = first.mpPassParameters;
    }
    return item;
}

K3GFXVertexState* DefaultState(const ShapeDraw& draw, int32_t index) {
    return DefaultRenderResources::GetDefaultVertexState(index, draw.mContext.mFrameNumber);
}

Matrix4 Scale(float x, float y, float z) {
    Matrix4 m;
    m.SetScale(x, y, z);
    return m;
}

// Dynamic vertices of `format` for one item; null without a frame or a record.
void* AcquireVertices(const ShapeDraw& draw, int32_t format, uint32_t vertices, DynamicDrawBuffers* pOut) {
    RenderFrame* frame = draw.mContext.mpFrame;
    // Besides the memory, pOut receives the vertex state that the caller must put on its item for
    // these vertices to be drawn.
    if (frame == nullptr || !AcquireDynamicDrawData(frame, frame->GetDynamicDrawData(), pOut, format, vertices, false))
        return nullptr;
    return pOut->mpVertexData;
}

// Writes 12 bytes and moves the caller's pointer on, so consecutive calls lay out a vertex stream.
// The copy makes no demand on the alignment of the target.
void PutPoint(uint8_t*& out, const Vector3& p) {
    const float xyz[3] = {p.x, p.y, p.z};
    std::memcpy(out, xyz, sizeof(xyz));
    out += sizeof(xyz);
}

// Packs the colour into 4 bytes. After PutPoint this completes a 16-byte vertex of
// kColorLineFormat, position first.
void PutColor(uint8_t*& out, const Color& color) {
    PackColorRGBA8(out, color);
    out += 4;
}

void SetDefaultState(K3RenderInst* item, uint32_t frameNumber, int32_t index, int32_t primitiveType,
                     uint32_t vertexCount, uint32_t primitives) {
    // A null item is accepted so that callers can pass on the result of AddItem unchecked.
    if (item == nullptr)
        return;
    K3GFXVertexState* state = DefaultRenderResources::GetDefaultVertexState(index, frameNumber);
    // The item is changed only once the state is known to exist; otherwise it keeps the geometry
    // it had, or none.
    if (state == nullptr)
        return;
    item->mpVertexState = state;
    item->SetVertexRange(0, vertexCount);
    item->SetPrimitives(primitiveType, 0, primitives, 1);
}

}  // namespace debugdraw

DebugDrawParams::DebugDrawParams() {
    // Order matters: the blend setup works on the default block, and culling is switched off last
    // so that the shapes show from both sides. Blend mode 1 matches the initial mBlendMode.
    mRenderState = K3RenderStateBlock::GetDefault();
    mRenderState.InitForBlendMode(1, false);
    mRenderState.SetValue(eRSF_CullMode, 0);
}

void DebugDrawParams::SetBlendMode(int32_t blendMode) {
    // Setting the same mode again keeps any changes made to mRenderState by hand. State and
    // mBlendMode have to change together, because Begin picks the program by mBlendMode while the
    // items draw with mRenderState.
    if (blendMode == mBlendMode)
        return;
    mRenderState.InitForBlendMode(blendMode, false);
    mBlendMode = blendMode;
}

void DrawBox(RenderView* view, const DebugDrawParams& params, int32_t style, const Vector3& min, const Vector3& max) {
    using namespace debugdraw;
    if (style != eDebugDraw_Solid && style != eDebugDraw_Wire)
        return;
    Matrix4 shape;
    // The default box reaches from -1 to 1 on each axis, hence half the extent as scale and the
    // midpoint as translation. For min (0, 0, 0) and max (2, 4, 6) the scale is (1, 2, 3) and the
    // centre (1, 2, 3), which takes corner (1, 1, 1) to (2, 4, 6).
    shape.SetScaleTranslation((max - min) * 0.5f, (min + max) * 0.5f);
    ShapeDraw draw;
    if (!Begin(view, params, 3, 0, shape, nullptr, &draw))
        return;
    K3GFXVertexState* state = DefaultState(draw, style == eDebugDraw_Solid ? 9 : 8);
    if (state == nullptr)
        return;
    K3RenderInst* item = AddItem(draw, params, state);
    if (item == nullptr)
        return;
    item->SetVertexRange(0, 8);
    if (style == eDebugDraw_Solid) {
        item->SetPrimitives(kPrimitiveTriangleList, 0, 12, 1);
        return;
    }
    // Four line strips of three edges each cover the twelve edges.
    item->SetPrimitives(kPrimitiveLineStrip, 0, 3, 1);
    // A strip of three edges uses four indices, so the strips start at 0, 4, 8 and 12. A copy that
    // cannot be made loses just its own three edges.
    for (uint32_t first : {4u, 8u, 12u}) {
        K3RenderInst* next = CopyItem(draw, *item);
        if (next != nullptr)
            next->SetPrimitives(kPrimitiveLineStrip, first, 3, 1);
    }
}

void DrawArc(RenderView* view, const DebugDrawParams& params, int32_t style, float radius, float startDegrees,
             float endDegrees) {
    using namespace debugdraw;
    if (style != eDebugDraw_Solid && style != eDebugDraw_Wire)
        return;
    // The order of the two angles does not matter: 90 to 30 draws the same arc as 30 to 90.
    const float lo = std::min(startDegrees, endDegrees), hi = std::max(startDegrees, endDegrees);
    ShapeDraw draw;
    if (!Begin(view, params, 3, 0, Scale(radius, radius, radius), nullptr, &draw))
        return;
    // The span decides, not the angles themselves: -180 to 180 is a whole circle, 0 to 359 is
    // still an arc.
    const bool whole = std::fabs(hi - lo) >= 360.0f;
    if (whole && style == eDebugDraw_Wire) {
        // The outline of a whole circle has a prebuilt state, so no dynamic vertices are spent on
        // it.
        K3RenderInst* item = AddItem(draw, params, nullptr);
        SetDefaultState(item, draw.mContext.mFrameNumber, 15, kPrimitiveLineStrip, 34, kArcSegments);
        return;
    }
    // A filled whole circle is the sector from lo to lo + 360 (the prebuilt filled circle has no
    // index list to make triangles from the centre with).
    std::vector<Vector3> points = DefaultGeometry::ArcPoints(lo, whole ? lo + 360.0f : hi);
    // Brings the list to exactly 33 points, because 34 vertices are acquired and drawn whatever
    // the arc's extent. Taking back() needs at least one point from ArcPoints.
    points.resize(kArcSegments + 1, points.back());  // an arc of no extent: one point repeated
    RenderFrame* frame = draw.mContext.mpFrame;
    if (frame == nullptr)
        return;
    DynamicDrawBuffers buffers;
    const bool filled = style == eDebugDraw_Solid;
    const bool acquired =
        filled ? AcquireDynamicDrawDataIndexed(frame, frame->GetDynamicDrawData(), &buffers, kPositionFormat, 34,
                                               kArcSegments * 3)
               : AcquireDynamicDrawData(frame, frame->GetDynamicDrawData(), &buffers, kPositionFormat, 34, false);
    // Index memory is requested, and therefore required, only for the filled form.
    if (!acquired || buffers.mpVertexData == nullptr || (filled && buffers.mpIndexData == nullptr))
        return;
    auto* out = static_cast<uint8_t*>(buffers.mpVertexData);
    // The filled form puts the centre first, as vertex 0, with the arc in vertices 1 to 33.
    if (filled)
        PutPoint(out, Vector3(0.0f, 0.0f, 0.0f));
    for (const Vector3& p : points)
        PutPoint(out, p);
    // The outline keeps the arc in vertices 0 to 32 and the centre goes last. Its 32-segment strip
    // ends at vertex 32 and never reaches the centre; the point just completes the 34 vertices.
    if (!filled)
        PutPoint(out, Vector3(0.0f, 0.0f, 0.0f));
    K3RenderInst* item = AddItem(draw, params, buffers.mpVertexState);
    if (item == nullptr)
        return;
    item->SetVertexRange(0, 34);
    if (!filled) {
        item->SetPrimitives(kPrimitiveLineStrip, 0, kArcSegments, 1);
        return;
    }
    auto* indices = static_cast<uint16_t*>(buffers.mpIndexData);
    for (uint16_t i = 0; i < kArcSegments; ++i) {
        // A fan around the centre: the first triangle is 0, 1, 2 and the last, for i = 31, is 0,
        // 32, 33, which ends on the last vertex written.
        indices[i * 3] = 0;
        indices[i * 3 + 1] = uint16_t(i + 1);
        indices[i * 3 + 2] = uint16_t(i + 2);
    }
    item->SetPrimitives(kPrimitiveTriangleList, 0, kArcSegments, 1);
}

void DrawArrow(RenderView* view, const DebugDrawParams& params, float length) {
    using namespace debugdraw;
    ShapeDraw draw;
    // The arrow is modelled at unit size, so one uniform scale makes shaft and head grow together.
    if (!Begin(view, params, 3, 0, Scale(length, length, length), nullptr, &draw))
        return;
    K3GFXVertexState* state = DefaultState(draw, 13);
    if (state == nullptr)
        return;
    K3RenderInst* shaft = AddItem(draw, params, state);
    if (shaft == nullptr)
        return;
    shaft->SetVertexRange(0, 14);
    shaft->SetPrimitives(kPrimitiveLineStrip, 0, 1, 1);
    // The shaft is a line using entries 0 and 1 of the state; the head's 4 triangles follow in
    // entries 2 to 13, which adds up to the range of 14. The copy is needed because one item holds
    // one primitive type.
    K3RenderInst* head = CopyItem(draw, *shaft);
    if (head != nullptr)
        head->SetPrimitives(kPrimitiveTriangleList, 2, 4, 1);
}

void DrawAxis(RenderView* view, const DebugDrawParams& params, float length) {
    using namespace debugdraw;
    ShapeDraw draw;
    // The three colours come from the vertices, so the program is looked up with the vertex colour
    // feature.
    if (!Begin(view, params, 3, kVertexColorFeature, Scale(length, length, length), nullptr, &draw))
        return;
    K3RenderInst* item = AddItem(draw, params, nullptr);
    SetDefaultState(item, draw.mContext.mFrameNumber, 14, kPrimitiveLineList, 6, 3);
}

void DrawLines(RenderView* view, const DebugDrawParams& params, const DebugLine3D* lines, int32_t count) {
    using namespace debugdraw;
    if (lines == nullptr || count <= 0)
        return;
    // At most 32767 lines are drawn, which makes 65534 vertices; further lines are dropped without
    // notice.
    count = std::min(count, kMaxListVertices / 2);
    ShapeDraw draw;
    // The identity shape matrix leaves the points to the request's world matrix alone.
    if (!Begin(view, params, 3, kVertexColorFeature, Matrix4(), nullptr, &draw))
        return;
    DynamicDrawBuffers buffers;
    auto* out = static_cast<uint8_t*>(AcquireVertices(draw, kColorLineFormat, uint32_t(count) * 2u, &buffers));
    if (out == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i) {
        // The order of writes has to follow kColorLineFormat: position, colour, position, colour,
        // 32 bytes a line.
        PutPoint(out, lines[i].mStart);
        PutColor(out, lines[i].mStartColor);
        PutPoint(out, lines[i].mEnd);
        PutColor(out, lines[i].mEndColor);
    }
    K3RenderInst* item = AddItem(draw, params, buffers.mpVertexState);
    if (item == nullptr)
        return;
    item->SetVertexRange(0, uint32_t(count) * 2u);
    item->SetPrimitives(kPrimitiveLineList, 0, uint32_t(count), 1);
}

void DrawTriangles(RenderView* view, const DebugDrawParams& params, const DebugTriangle3D* triangles, int32_t count) {
    using namespace debugdraw;
    if (triangles == nullptr || count <= 0)
        return;
    // The cap is 21845 triangles, exactly 65535 vertices; the rest is dropped.
    count = std::min(count, kMaxListVertices / 3);
    ShapeDraw draw;
    if (!Begin(view, params, 3, kVertexColorFeature, Matrix4(), nullptr, &draw))
        return;
    DynamicDrawBuffers buffers;
    auto* out = static_cast<uint8_t*>(AcquireVertices(draw, kColorLineFormat, uint32_t(count) * 3u, &buffers));
    if (out == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        for (const Vector3& corner : triangles[i].mCorners) {
            PutPoint(out, corner);
            // The one colour is repeated at each corner, so interpolation across the triangle
            // leaves it flat.
            PutColor(out, triangles[i].mColor);
        }
    K3RenderInst* item = AddItem(draw, params, buffers.mpVertexState);
    if (item == nullptr)
        return;
    item->SetVertexRange(0, uint32_t(count) * 3u);
    item->SetPrimitives(kPrimitiveTriangleList, 0, uint32_t(count), 1);
}

void DrawSphere(RenderView* view, const DebugDrawParams& params, int32_t style, const Vector3& radii) {
    using namespace debugdraw;
    if (style != eDebugDraw_Solid && style != eDebugDraw_Wire)
        return;
    ShapeDraw draw;
    // A separate scale on each axis turns the default sphere into an ellipsoid when the radii
    // differ.
    if (!Begin(view, params, 3, 0, Scale(radii.x, radii.y, radii.z), nullptr, &draw))
        return;
    K3RenderInst* item = AddItem(draw, params, nullptr);
    // The solid form shares its geometry with the point-light volume, so a change to that setter
    // changes this shape too. Both setters accept a null item.
    if (style == eDebugDraw_Solid)
        SetPointLightVolume(item, draw.mContext.mFrameNumber);
    else
        SetDefaultState(item, draw.mContext.mFrameNumber, 10, kPrimitiveLineList, kWholeStateRange, 400);
}

void DrawSphere(RenderView* view, const DebugDrawParams& params, int32_t style, float radius) {
    DrawSphere(view, params, style, Vector3(radius, radius, radius));
}

void DrawCone(RenderView* view, const DebugDrawParams& params, int32_t style, float length, float angle) {
    using namespace debugdraw;
    SimpleDrawRecord simple;
    // Begin does not use the request's colour and shader vector when it gets a record, so they are
    // copied here.
    simple.mColor = ShaderColor(params.mColor);
    std::memcpy(simple.mClipPlane, params.mShaderVector, sizeof(simple.mClipPlane));
    simple.mSegmentCount = kConeSections;  // 1 / cos(pi / 18): the 18-sided section encloses the circle
    // An angle of 1 radian ends up as a half angle of 0.5; an angle of 4 would give 2 and is held
    // at the upper limit.
    simple.mConeAngle = angle;             // halved and clamped to [0, 1.5707954] by the fill
    simple.mExtra = length;
    ShapeDraw draw;
    // The matrix stays identity because length and angle reach the shader through the record
    // instead of through a scale.
    if (!Begin(view, params, 5, 0, Matrix4(), &simple, &draw))
        return;
    K3RenderInst* item = AddItem(draw, params, nullptr);
    if (style == eDebugDraw_Solid)
        SetSpotLightVolume(item, draw.mContext.mFrameNumber);
    // Any other style leaves an item without geometry, which draws nothing.
}

void DrawCurve(RenderView* view, const DebugDrawParams& params, const DebugCurve& curve) {
    using namespace debugdraw;
    ShapeDraw draw;
    if (!Begin(view, params, 3, 0, Matrix4(), nullptr, &draw))
        return;
    DynamicDrawBuffers buffers;
    auto* out = static_cast<uint8_t*>(AcquireVertices(draw, kPositionFormat, 21, &buffers));
    if (out == nullptr)
        return;
    // Evaluates the cubic by nested multiplication. With a = (1, 0, 0) and the rest zero, t = 0.5
    // gives (0.125, 0, 0).
    const auto at = [&curve](float t) { return ((curve.mA * t + curve.mB) * t + curve.mC) * t + curve.mD; };
    uint32_t written = 0;
    // Writes the points for t = 0, 0.05 and so on up to 0.95. The sum of float steps may land just
    // beside 1, so the limit lies a little below it, and the count bound keeps the last of the 21
    // slots free.
    for (float t = 0.0f; t < 0.999f && written < 20; t += 0.05f, ++written)
        PutPoint(out, at(t));
    // Normally runs once. Adding the coefficients gives the end point without the rounding
    // gathered in t, and the loop form ensures that no acquired vertex stays unwritten.
    for (; written < 21; ++written)  // the end point (a + b + c + d)
        PutPoint(out, curve.mA + curve.mB + curve.mC + curve.mD);
    K3RenderInst* item = AddItem(draw, params, buffers.mpVertexState);
    if (item == nullptr)
        return;
    item->SetVertexRange(0, 21);
    item->SetPrimitives(kPrimitiveLineStrip, 0, 20, 1);
}

void SetFullScreenQuad(K3RenderInst* item, uint32_t frameNumber) {
    debugdraw::SetDefaultState(item, frameNumber, 6, debugdraw::kPrimitiveTriangleStrip, 4, 2);
}

void SetCenteredQuad(K3RenderInst* item, uint32_t frameNumber) {
    debugdraw::SetDefaultState(item, frameNumber, 5, debugdraw::kPrimitiveTriangleStrip, 4, 2);
}

void SetPointLightVolume(K3RenderInst* item, uint32_t frameNumber) {
    // The vertex range is given as the widest one, so it does not depend on how many vertices the
    // sphere has; the 432 triangles limit what is drawn.
    debugdraw::SetDefaultState(item, frameNumber, 11, debugdraw::kPrimitiveTriangleList,
                               debugdraw::kWholeStateRange, 432);
}

void SetSpotLightVolume(K3RenderInst* item, uint32_t frameNumber) {
    debugdraw::SetDefaultState(item, frameNumber, 12, debugdraw::kPrimitiveTriangleList,
                               debugdraw::kWholeStateRange, 792);
}

K3RenderInst* DrawFullScreenSMAA(RenderPass* pass, K3EffectCacheVariant* program, const K3EffectParameters* merge,
                                 const K3RenderStateBlock& state, uint16_t value) {
    using namespace drawsupport;
    // Each early return comes before an item is added, so a null result means that the pass is
    // unchanged.
    if (pass == nullptr || program == nullptr)
        return nullptr;
    const DrawContext context = ContextOf(*pass);
    if (context.mpHeap == nullptr)
        return nullptr;
    constexpr int32_t kAreaLookup = 75, kSearchLookup = 76;
    // One bit for each parameter, 32 to a word. The lookups 75 and 76 fall into the third word,
    // which starts at 64, as bits 11 and 12.
    const uint32_t mask[4] = {(1u << kViewBlock) | (1u << kObjectBlock), 0,
                              (1u << (kAreaLookup - 64)) | (1u << (kSearchLookup - 64)), 0};
    void* buffers[kK3EffectBufferParameterCount] = {};
    K3EffectParameters set;
    GFXFrameResourceList* lists = context.mpFrame != nullptr ? context.mpFrame->GetParameterLists() : nullptr;
    K3EffectParameterGroup* group = set.AddGroup(*context.mpHeap, context.mpFrame, lists, buffers, mask);
    // AddGroup hands back the memory of the requested blocks through this array; both are written
    // below, so both must be present.
    if (group == nullptr || buffers[kViewBlock] == nullptr || buffers[kObjectBlock] == nullptr)
        return nullptr;
    // Slot sizes count 4-byte units. Clearing first means that anything the fills do not write
    // reads as zero, not as leftover memory.
    std::memset(buffers[kViewBlock], 0, K3EffectParameterTables::GetSlot(kViewBlock)->mSize * 4u);
    std::memset(buffers[kObjectBlock], 0, K3EffectParameterTables::GetSlot(kObjectBlock)->mSize * 4u);
    FillOrthographicView(buffers[kViewBlock], pass->mViewport, pass->mWidth, pass->mHeight, 0.0f, 1.0f, 1.0f, 0.0f);
    FillObject(buffers[kObjectBlock], Matrix4());
    // The lookup textures come through the same routine as the post effects' own.
    DefaultRenderResources::BindLookupTextures(
        *group, DefaultRenderResources::kNeedsSMAAArea | DefaultRenderResources::kNeedsSMAASearch, context.mpFrame);
    // Merging comes before the item is made, because the item is created from the finished set.
    if (merge != nullptr && !set.Merge(*context.mpHeap, *merge))
        return nullptr;
    K3RenderInst* item = pass->NewInstWithParameters(set);
    if (item == nullptr)
        return nullptr;
    item->mpVariant = program;
    item->mRenderState = state;
    // Set after the caller's state is copied in, so it overrides whatever culling that state asked
    // for.
    item->mRenderState.SetValue(eRSF_CullMode, 0);
    SetFullScreenQuad(item, context.mFrameNumber);
    // Has to follow SetFullScreenQuad, which sets a vertex range of its own and would overwrite
    // the value.
    item->mVertexCount = value;  // read by the shader, not a vertex range
    return item;
}

K3RenderStateBlock GetFullScreenNowState(const FullScreenDepthStencil& settings) {
    K3RenderStateBlock state = K3RenderStateBlock::GetDefault();
    if (settings.mbDepthTest) {
        // The test is switched on even though every pixel passes, because with depth testing off
        // the graphics hardware does not write depth either.
        state.SetValue(eRSF_DepthTest, 1);
        state.SetValue(eRSF_DepthWrite, 1);
        state.SetValue(eRSF_DepthFunc, 7);
    } else {
        state.SetValue(eRSF_DepthTest, 0);
        state.SetValue(eRSF_DepthWrite, 0);
    }
    if (settings.mbStencilTest) {
        state.SetValue(eRSF_StencilTest, 1);
        state.SetValue(eRSF_StencilFunc, 7);
        // All three outcomes replace the stored value, so a reference of 3 leaves 3 in each
        // covered pixel even where the depth test fails. The mask of 255 lets all eight bits
        // through.
        state.SetValue(eRSF_StencilPassOp, 2);
        state.SetValue(eRSF_StencilFailOp, 2);
        state.SetValue(eRSF_StencilDepthFailOp, 2);
        state.SetValue(eRSF_StencilWriteMask, 255);
        state.SetValue(eRSF_StencilRef, settings.mStencilRef);
    } else {
        state.SetValue(eRSF_StencilTest, 0);
    }
    return state;
}

void DrawFullScreenNow(K3EffectCacheVariant* program, const FullScreenDepthStencil& settings,
                       DevicePassContext& context, uint32_t frameNumber) {
    if (program == nullptr)
        return;
    // The item lives on the stack for this one draw and joins no pass, so it is neither sorted nor
    // kept. If the default quad does not exist, it is issued without geometry.
    K3RenderInst item;
    item.mpVariant = program;
    item.mRenderState = GetFullScreenNowState(settings);
    SetFullScreenQuad(&item, frameNumber);
    K3EffectCache::IssueDraw(item, context);
}
