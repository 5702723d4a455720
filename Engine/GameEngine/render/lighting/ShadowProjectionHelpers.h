#pragma once
// Shadow projection maths shared by the shadow passes and the light set-up: the four
// tetrahedral face views with which a point light renders its shadow into one atlas tile, the
// texture matrices that carry world positions into a shadow map, the depth range a box covers
// inside a screen rectangle, texel-grid snapping and two scalar helpers. Matrices are row-vector
// (translation in row 3), as everywhere in the engine.
#include <cstdint>

#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"

class Camera;
struct RenderViewParams;

constexpr float kTetrahedralHorizontalAngle = 145.97844f;  // degrees
constexpr float kTetrahedralVerticalAngle = 128.05035f;    // degrees
constexpr float kTetrahedralFacePitch = 0.4776583f;        // radians

// Sets `camera` up as tetrahedral face `face` (0-3) of a point light at `position`: clip
// distances, field of view and aspect of the face, world matrix of the face's orientation.
// Other face numbers keep the orientation identity.
void SetupTetrahedralFaceCamera(Camera& camera, int32_t face, const Vector3& position, float farClip, float nearClip);

// Builds the four face matrices (view x projection x texture-space bias) of a light at the
// origin, once; later calls do nothing. The renderer's default resources call it at start-up.
void BuildTetrahedralMatrices();
// Face `face` (0-3) of the built matrices (built on first use); the identity for other faces.
const Matrix4& GetTetrahedralMatrix(int32_t face);
// The four built matrices in face order (built on first use).
const Matrix4* GetTetrahedralMatrices();

// (x scale, y scale, x offset, y offset) of face `face` inside a shadow tile, as fractions of
// the tile; false, `pOut` untouched, for other face numbers.
bool GetTetrahedralFaceRect(int32_t face, Vector4& pOut);
// Narrows the view's rectangle to the face's part of it and gives it the face's three clip
// planes through `lightPosition`. Other face numbers leave the view as it is.
void SetupTetrahedralFaceView(RenderViewParams& view, int32_t face, const Vector3& lightPosition);

// pOut = viewProjection x (scale (0.5, -0.5, 1), translation (0.5, 0.5, -depthBias)). With a
// border of `border` texels in a map of `resolution` texels (both above 0), the result is then
// shrunk by (resolution - 2 border) / resolution and moved by border / resolution, so that it
// covers the tile without its border, centred.
void ShadowTextureMatrix(Matrix4& pOut, const Matrix4& viewProjection, float depthBias, int32_t resolution, int32_t border);
// The same for the camera's (cached) view and projection.
void ShadowTextureMatrix_FromCamera(Matrix4& pOut, Camera& camera, float depthBias, int32_t resolution, int32_t border);
void ShadowTextureMatrix_FromCameraNoBorder(Matrix4& pOut, Camera& camera, float depthBias);
// Without border, the view rebuilt from the camera's current world placement (not the cached
// view matrix).
void ShadowTextureMatrix_FromCameraNode(Matrix4& pOut, Camera& camera, float depthBias);

// The view-depth range (near = -largest z, far = -smallest z) of the surface of the box with
// `corners` (indexed by bits: 1 x, 2 y, 4 z) inside the rectangle rectMin..rectMax of x and y.
// False, outputs as computed, when nothing of the box lies inside or its depth range is empty.
bool ClipBoxDepthRange(float& pOutNear, float& pOutFar, const Vector2& rectMin, const Vector2& rectMax,
                       const Vector3 (&corners)[8]);

// Grows the box by half a cell of `cells` per axis on each side, then snaps both bounds down
// to the grid of the grown cell size. Cell counts below 1 leave the box as it is.
void SnapBoxToGrid(float (&min)[3], float (&max)[3], int32_t cells);

// a x 0.5 x c / sqrt(b): the texel density of a shadow (a: the light's setting, b: the area the
// shadow covers, c: the shadow resolution).
float ShadowTexelDensity(float a, float b, float c);

// The exponential variance moments of depth d: x = exp(d kp), y = -exp(-d kn); (x, y, x^2, y^2)
// each clamped to the half-float range -65504..65504.
void EVSMWarpDepth(Vector4& pOut, float depth, float positiveExponent, float negativeExponent);
