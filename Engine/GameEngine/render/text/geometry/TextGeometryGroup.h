#pragma once
// The geometry of one build of a dialog text: its vertex chunks in build order and, when the
// text has a background, the plate behind it (an octagon-like shape of 12 vertices and 14
// triangles: a rectangle around the text with its corners cut by the extrude margins). The
// build adds the chunks, then sets the bounds, which sizes the background. Draw adds the
// background and every chunk to a view's pass each frame. Main thread only.
#include <cstdint>
#include <vector>

#include "core/base/Ptr.h"
#include "core/math/vectors/Vector2.h"

class Camera;
class K3GFXVertexState;
class RenderFrame;
class RenderPass;
class RenderView;
class TextGeometry;
struct K3EffectParameters;
struct TextDrawParams;

class TextGeometryGroup {
public:
    // Flag bits of the owner's flag word read here.
    static constexpr uint32_t kFlagLeft = 0x1;
    static constexpr uint32_t kFlagCentred = 0x2;
    static constexpr uint32_t kFlagTop = 0x8;
    static constexpr uint32_t kFlagBottom = 0x20;
    static constexpr uint32_t kFlagBackground = 0x80;
    static constexpr int32_t kBackgroundVertexCount = 12;
    static constexpr int32_t kBackgroundTriangleCount = 14;

    TextGeometryGroup(float minWidth, float minHeight, float extrudeX, float extrudeY, uint32_t flags);
    TextGeometryGroup(const TextGeometryGroup&) = delete;
    TextGeometryGroup& operator=(const TextGeometryGroup&) = delete;
    // Destroys the chunks, the last first.
    ~TextGeometryGroup();

    // Takes the chunk over.
    void AddGeometry(TextGeometry* geometry);
    // The text's box (layout units, y upwards). With a background it grows to the minimum
    // size, the plate's vertices are written for `frame` and the bounds take in the margins.
    void SetBounds(RenderFrame* frame, float minX, float maxX, float minY, float maxY);
    // Draw items of the background and the chunks into the view's pass params.mPass, seen
    // through `camera`.
    void Draw(RenderView& view, Camera* camera, const TextDrawParams& params);
    // The camera block of `camera` for the view's pass `pass`, in a group of its own on the
    // frame's heap that every item of one text draw shares. False when the heap refuses.
    static bool MakeCameraParameters(RenderView& view, RenderPass& pass, Camera& camera, K3EffectParameters* pOut);

    const Vector2& GetBoundsMin() const { return mBoundsMin; }
    const Vector2& GetBoundsMax() const { return mBoundsMax; }
    const std::vector<TextGeometry*>& GetChunks() const { return mChunks; }
    const K3GFXVertexState* GetBackgroundState() const { return mpBackground.Get(); }
    // The plate's vertices as (x, y) pairs, as written by the last SetBounds.
    const float* GetBackgroundVertices() const { return mBackgroundVertices; }

private:
    void DrawBackground(RenderView& view, const TextDrawParams& params, const K3EffectParameters& camera);

    float mMinWidth = 0.0f;
    float mMinHeight = 0.0f;
    float mExtrudeX = 0.0f;
    float mExtrudeY = 0.0f;
    uint32_t mFlags = 0;
    Ptr<K3GFXVertexState> mpBackground;
    std::vector<TextGeometry*> mChunks;
    Vector2 mBoundsMin;
    Vector2 mBoundsMax;
    float mBackgroundVertices[kBackgroundVertexCount * 2] = {};
};
