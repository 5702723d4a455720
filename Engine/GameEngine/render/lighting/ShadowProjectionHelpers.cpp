/*
 * Does the geometry behind shadow maps: cameras, view rectangles and clip planes for four
 * tetrahedral faces around a light, matrices from space to shadow texture, and the fitting,
 * snapping and depth warping of shadow volumes. The face matrices are shared and built once, on
 * the first request through either getter. The texture matrix variants all end in
 * ShadowTextureMatrix, and the depth range of a box comes from clipping its surface triangles
 * plane by plane.
 */
#include "render/lighting/ShadowProjectionHelpers.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "render/frame/RenderFrameGraph.h"
#include "scene/world/Camera.h"

namespace {

constexpr float kShadowPi = std::numbers::pi_v<float>;

struct FaceOrientation {
    float mYaw, mPitch, mRoll;
};
constexpr FaceOrientation kFaceOrientations[4] = {
    {0.0f, kTetrahedralFacePitch, 0.0f},
    {kShadowPi, kTetrahedralFacePitch, kShadowPi},
    {-kShadowPi / 2.0f, -kTetrahedralFacePitch, -kShadowPi / 2.0f},
    {kShadowPi / 2.0f, -kTetrahedralFacePitch, kShadowPi / 2.0f},
};

// Each entry is width, height, x offset and y offset as fractions of the light's tile. Faces 0 and
// 1 take the lower and upper half, faces 2 and 3 the right and left half, so the rectangles
// overlap and the clip planes have to keep the faces apart.
constexpr Vector4 kFaceRects[4] = {
    {1.0f, 0.5f, 0.0f, 0.5f}, {1.0f, 0.5f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.5f, 0.0f}, {0.5f, 1.0f, 0.0f, 0.0f}};

constexpr Vector3 kFaceClipNormals[4][3] = {
    {{0.0f, -0.034773f, 0.999395f}, {-0.475109f, -0.706679f, 0.524286f}, {0.475109f, -0.706679f, 0.524286f}},
    {{0.0f, -0.034773f, -0.999395f}, {0.475109f, -0.706679f, -0.524286f}, {-0.475109f, -0.706679f, -0.524286f}},
    {{-0.524286f, 0.706679f, -0.475109f}, {-0.524286f, 0.706679f, 0.475109f}, {-0.999395f, 0.034773f, 0.0f}},
    {{0.524286f, 0.706679f, -0.475109f}, {0.999395f, 0.034773f, 0.0f}, {0.524286f, 0.706679f, 0.475109f}},
};

// The camera's field-of-view setting that gives a vertical angle of `degrees`.
constexpr float kDegreesToHFOV = 800.0f * 0.0016666667f;

Matrix4 gTetrahedralMatrices[4];
std::once_flag gTetrahedralMatricesBuilt;

// Scale (0.5, -0.5, 1) with translation (0.5, 0.5, z): clip space to texture space.
Matrix4 TextureSpaceBias(float z) {
    Matrix4 bias;
    bias.SetTranslationScale(0.5f, 0.5f, z, 0.5f, -0.5f, 1.0f);
    return bias;
}

// The cameras stand at a default position with clip distances 1 and 100, so the shared matrices
// contain no particular light's position.
void FillTetrahedralMatrices() {
    for (int32_t face = 0; face < 4; ++face) {
        Camera camera;
        SetupTetrahedralFaceCamera(camera, face, Vector3(), 100.0f, 1.0f);
        gTetrahedralMatrices[face] = camera.GetViewMatrix() * camera.GetProjectionMatrix() * TextureSpaceBias(0.0f);
    }
}

}  // namespace

void SetupTetrahedralFaceCamera(Camera& camera, int32_t face, const Vector3& position, float farClip, float nearClip) {
    const float th = std::tan(kTetrahedralHorizontalAngle * 0.5f * kShadowPi / 180.0f);
    const float tv = std::tan(kTetrahedralVerticalAngle * 0.5f * kShadowPi / 180.0f);
    camera.SetNearClip(nearClip);
    camera.SetFarClip(farClip);
    // Faces 2 and 3 are rolled by a quarter turn, so the horizontal and vertical angles change
    // places, and the aspect ratio is inverted to match.
    if (face == 2 || face == 3) {
        camera.SetHFOV(kTetrahedralHorizontalAngle * kDegreesToHFOV);
        camera.SetAspectRatio(tv / th);
    } else {
        camera.SetHFOV(kTetrahedralVerticalAngle * kDegreesToHFOV);
        camera.SetAspectRatio(th / tv);
    }
    Matrix4 world;
    // A face outside 0 to 3 gets no rotation but is still placed at the position.
    if (face >= 0 && face < 4) {
        const FaceOrientation& o = kFaceOrientations[face];
        world.SetRotationYawPitchRoll(o.mYaw, o.mPitch, o.mRoll);
    }
    world[3][0] = position.x;
    world[3][1] = position.y;
    world[3][2] = position.z;
    camera.SetWorldMatrix(world);
}

void BuildTetrahedralMatrices() {
    std::call_once(gTetrahedralMatricesBuilt, &FillTetrahedralMatrices);
}

const Matrix4& GetTetrahedralMatrix(int32_t face) {
    static const Matrix4 kIdentity;
    if (face < 0 || face >= 4)
        return kIdentity;
    BuildTetrahedralMatrices();
    return gTetrahedralMatrices[face];
}

const Matrix4* GetTetrahedralMatrices() {
    BuildTetrahedralMatrices();
    return gTetrahedralMatrices;
}

bool GetTetrahedralFaceRect(int32_t face, Vector4& pOut) {
    if (face < 0 || face >= 4)
        return false;
    pOut = kFaceRects[face];
    return true;
}

void SetupTetrahedralFaceView(RenderViewParams& view, int32_t face, const Vector3& lightPosition) {
    Vector4 rect;
    if (!GetTetrahedralFaceRect(face, rect))
        return;
    // The offsets must be added before the sizes shrink, since they are fractions of the whole
    // tile. For face 2 and a view at x 0.25 with width 0.5, x becomes 0.25 + 0.5 x 0.5 = 0.5 and
    // the width then 0.25.
    view.mXFraction += view.mWidthFraction * rect.z;
    view.mYFraction += view.mHeightFraction * rect.w;
    view.mWidthFraction *= rect.x;
    view.mHeightFraction *= rect.y;
    for (int32_t k = 0; k < 3; ++k) {
        const Vector3& n = kFaceClipNormals[face][k];
        // The fourth component makes each plane pass through the light, where the plane equation
        // gives 0.
        view.mClipPlanes[k] = Vector4(n.x, n.y, n.z, -Vector3::Dot(n, lightPosition));
    }
    view.mClipPlaneCount = 3;
}

void ShadowTextureMatrix(Matrix4& pOut, const Matrix4& viewProjection, float depthBias, int32_t resolution, int32_t border) {
    pOut = viewProjection * TextureSpaceBias(-depthBias);
    if (border == 0 || resolution <= 0)
        return;
    // The translation b / a centres the shrunk square in the tile: texture coordinate 0 moves
    // to b / a and 1 to (a - b) / a.
    const float a = static_cast<float>(resolution);
    const float b = static_cast<float>(border);
    // With resolution 1024 and border 4 the scale is 1016 / 1024, about 0.992, and coordinates run
    // from about 0.004 to 0.996.
    const float scale = (a - 2.0f * b) / a;
    Matrix4 inset;
    inset.SetTranslationScale(b / a, b / a, 0.0f, scale, scale, 1.0f);
    pOut = pOut * inset;
}

void ShadowTextureMatrix_FromCamera(Matrix4& pOut, Camera& camera, float depthBias, int32_t resolution, int32_t border) {
    ShadowTextureMatrix(pOut, camera.GetViewMatrix() * camera.GetProjectionMatrix(), depthBias, resolution, border);
}

void ShadowTextureMatrix_FromCameraNoBorder(Matrix4& pOut, Camera& camera, float depthBias) {
    // Border 0 makes ShadowTextureMatrix return before the inset.
    ShadowTextureMatrix_FromCamera(pOut, camera, depthBias, 0, 0);
}

void ShadowTextureMatrix_FromCameraNode(Matrix4& pOut, Camera& camera, float depthBias) {
    // The world matrix has to be current first, because eye, forward and up are read straight from
    // its rows and the view is rebuilt from them.
    camera.UpdateWorldMatrix();
    const Matrix4& world = camera.GetWorldMatrix();
    const Vector3 eye(world[3][0], world[3][1], world[3][2]);
    const Vector3 forward(world[2][0], world[2][1], world[2][2]);
    const Vector3 up(world[1][0], world[1][1], world[1][2]);
    Matrix4 view;
    view.SetLookAtRH(eye, eye + forward, up);
    ShadowTextureMatrix(pOut, view * camera.GetProjectionMatrix(), depthBias, 0, 0);
}

namespace {

struct ClipTriangle {
    Vector3 mV[3];
};

// Enough for one starting triangle: each of the four planes can at most double the count, 1 to 2,
// 4, 8 and 16.
constexpr int kClipListCapacity = 16;

// Signed distance of `v` to the inner side of clip plane `plane`: x >= lo.x, x <= hi.x,
// y >= lo.y, y <= hi.y for planes 0-3.
float ClipInsideDistance(const Vector3& v, int plane, const Vector2& lo, const Vector2& hi) {
    switch (plane) {
        case 0: return v.x - lo.x;
        case 1: return hi.x - v.x;
        case 2: return v.y - lo.y;
        default: return hi.y - v.y;
    }
}

Vector3 ClipCrossing(const Vector3& inside, float di, const Vector3& outside, float dout) {
    // The inside distance is at least 0 and the outside one below 0, so the divisor is above 0.
    // Distances 1 and -3 give t = 0.25, a quarter of the way out.
    const float t = di / (di - dout);
    return inside + (outside - inside) * t;
}

// Clips the triangles of `list` against one plane into `out`: a triangle wholly outside
// dies, one partly inside keeps its inner part (a quad becomes two triangles while there is
// room).
int ClipListAgainstPlane(const ClipTriangle* list, int count, ClipTriangle* out, int plane, const Vector2& lo,
                         const Vector2& hi) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const ClipTriangle& tri = list[i];
        float d[3];
        int inside = 0;
        for (int k = 0; k < 3; ++k) {
            d[k] = ClipInsideDistance(tri.mV[k], plane, lo, hi);
            inside += d[k] >= 0.0f ? 1 : 0;
        }
        if (inside == 0 || kept == kClipListCapacity)
            continue;
        if (inside == 3) {
            out[kept++] = tri;
        } else if (inside == 1) {
            // One corner is inside: it stays, and the other two slide along their edges to the
            // plane.
            const int in = d[0] >= 0.0f ? 0 : (d[1] >= 0.0f ? 1 : 2);
            ClipTriangle cut = tri;
            for (int k = 0; k < 3; ++k)
                if (k != in)
                    cut.mV[k] = ClipCrossing(tri.mV[in], d[in], tri.mV[k], d[k]);
            out[kept++] = cut;
        } else {
            // Two corners are inside: the quad a, b, cb, ca is split along the diagonal from a to
            // cb.
            const int outer = d[0] < 0.0f ? 0 : (d[1] < 0.0f ? 1 : 2);
            const int a = (outer + 1) % 3, b = (outer + 2) % 3;
            const Vector3 ca = ClipCrossing(tri.mV[a], d[a], tri.mV[outer], d[outer]);
            const Vector3 cb = ClipCrossing(tri.mV[b], d[b], tri.mV[outer], d[outer]);
            out[kept++] = ClipTriangle{{tri.mV[a], tri.mV[b], cb}};
            if (kept < kClipListCapacity)
                out[kept++] = ClipTriangle{{tri.mV[a], cb, ca}};
        }
    }
    return kept;
}

}  // namespace

bool ClipBoxDepthRange(float& pOutNear, float& pOutFar, const Vector2& rectMin, const Vector2& rectMax,
                       const Vector3 (&corners)[8]) {
    // Two triangles for each side of the box. The indices need corners numbered with one bit per
    // axis, so that 0 to 3 form one side and 4 to 7 the opposite one.
    static constexpr int kTriangles[12][3] = {{0, 1, 2}, {1, 2, 3}, {4, 5, 6}, {5, 6, 7}, {0, 2, 4}, {2, 4, 6},
                                              {1, 3, 5}, {3, 5, 7}, {0, 1, 4}, {1, 4, 5}, {2, 3, 6}, {3, 6, 7}};
    float zmin = 3.4028235e38f, zmax = -3.4028235e38f;
    for (const auto& triangle : kTriangles) {
        ClipTriangle lists[2][kClipListCapacity];
        lists[0][0] = ClipTriangle{{corners[triangle[0]], corners[triangle[1]], corners[triangle[2]]}};
        int count = 1;
        int current = 0;
        // `current` flips after each pass, so it names the list written last when the loop ends.
        for (int plane = 0; plane < 4 && count > 0; ++plane, current ^= 1)
            count = ClipListAgainstPlane(lists[current], count, lists[current ^ 1], plane, rectMin, rectMax);
        for (int i = 0; i < count; ++i)
            for (const Vector3& v : lists[current][i].mV) {
                zmin = std::min(zmin, v.z);
                zmax = std::max(zmax, v.z);
            }
    }
    // Depth is the negated z: surviving points with z from -50 to -10 give near 10 and far 50. If
    // nothing survives, the result is false and near is left above far.
    pOutNear = -zmax;
    pOutFar = -zmin;
    return zmin < zmax;
}

void SnapBoxToGrid(float (&min)[3], float (&max)[3], int32_t cells) {
    if (cells < 1)
        return;
    const float g = 1.0f / static_cast<float>(cells);
    for (int axis = 0; axis < 3; ++axis) {
        // Widening by half a cell at each end and flooring both ends to the new cell size keeps
        // the size at `cells` whole cells, and small moves often leave the box unchanged. With 4
        // cells, 1.5 to 9.5 widens to 0.5 to 10.5, the cell is 2.5, and the result is 0 to 10; 1.7
        // to 9.7 gives the same.
        const float half = (max[axis] - min[axis]) * 0.5f * g;
        max[axis] += half;
        min[axis] -= half;
        const float cell = (max[axis] - min[axis]) * g;
        if (!(cell > 0.0f))
            continue;  // an empty or inverted axis has no grid
        min[axis] = std::floor(min[axis] / cell) * cell;
        max[axis] = std::floor(max[axis] / cell) * cell;
    }
}

// `b` has to be above 0, as its root is the divisor; a = 2, b = 4, c = 1024 give 512.
float ShadowTexelDensity(float a, float b, float c) {
    return a * 0.5f * c / std::sqrt(b);
}

void EVSMWarpDepth(Vector4& pOut, float depth, float positiveExponent, float negativeExponent) {
    const float x = std::exp(depth * positiveExponent);
    // The minus sign makes this term grow with depth as well, for a positive exponent.
    const float y = -std::exp(-depth * negativeExponent);
    const auto clampHalf = [](float v) { return std::clamp(v, -65504.0f, 65504.0f); };  // the half-float range
    // The squares are taken before clamping and reach the limit first, once x passes about 255.9,
    // which is a depth times exponent of about 5.54.
    pOut = Vector4(clampHalf(x), clampHalf(y), clampHalf(x * x), clampHalf(y * y));
}
