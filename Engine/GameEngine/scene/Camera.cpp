/*
 * Turns a camera's placement and lens settings into view, projection and frustum data, and
 * describes Camera and EnumTonemapType to the meta system. Lens setters and node moves raise dirty
 * flags, and the getters rebuild on demand: the world matrix feeds the view, and the view and a
 * projection feed the frustum planes. Attaching to an agent makes the camera listen to the agent's
 * node and enters it in one shared list, through which a new game view size reaches the attached
 * cameras. The mapping between world and screen bypasses these caches and reads the agent's
 * transform directly.
 */
#include "scene/Camera.h"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <vector>

#include "app/DisplaySettings.h"
#include "core/Transform.h"
#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"
#include "meta/PointerTypes.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"

static_assert(offsetof(EnumTonemapType, mVal) == 0, "an enum wrapper's value sits at its start");

namespace {

// One camera member: its name, place and type getter, in the serialised order.
struct CameraMember {
    const char* mpName;
    int64_t mOffset;
    // A getter instead of a finished description, so filling the table builds no type description;
    // DescribeCamera calls it when it registers the member.
    MetaClassDescription* (*mpType)();
};

// The serialised name is the C++ member name turned into a string, so renaming a listed member
// also changes its name in the meta system.
#define KV_CAMERA_MEMBER(name, type) {#name, KV_META_OFFSET_OF(Camera, name), &GetTypeDescription<type>}

const CameraMember kCameraMembers[] = {
    KV_CAMERA_MEMBER(mpAgent, Ptr<PtrBase>),
    KV_CAMERA_MEMBER(mHFOV, float),
    KV_CAMERA_MEMBER(mHFOVScale, float),
    KV_CAMERA_MEMBER(mNearClip, float),
    KV_CAMERA_MEMBER(mFarClip, float),
    KV_CAMERA_MEMBER(mDOFNear, float),
    KV_CAMERA_MEMBER(mDOFFar, float),
    KV_CAMERA_MEMBER(mDOFNearRamp, float),
    KV_CAMERA_MEMBER(mDOFFarRamp, float),
    KV_CAMERA_MEMBER(mDOFNearMax, float),
    KV_CAMERA_MEMBER(mDOFFarMax, float),
    KV_CAMERA_MEMBER(mDOFDebug, float),
    KV_CAMERA_MEMBER(mDOFCoverageBoost, float),
    KV_CAMERA_MEMBER(mbDOFEnabled, bool),
    KV_CAMERA_MEMBER(mUseHQDOF, bool),
    KV_CAMERA_MEMBER(mFXColorActive, bool),
    KV_CAMERA_MEMBER(mFXColor, Color),
    KV_CAMERA_MEMBER(mFXColorOpacity, float),
    KV_CAMERA_MEMBER(mFXLevelsActive, bool),
    KV_CAMERA_MEMBER(mFXLevelsBlack, float),
    KV_CAMERA_MEMBER(mFXLevelsWhite, float),
    KV_CAMERA_MEMBER(mFXLevelsIntensity, float),
    KV_CAMERA_MEMBER(mFXRadialBlurActive, bool),
    KV_CAMERA_MEMBER(mFXRadialBlurInnerRadius, float),
    KV_CAMERA_MEMBER(mFXRadialBlurOuterRadius, float),
    KV_CAMERA_MEMBER(mFXRadialBlurIntensity, float),
    KV_CAMERA_MEMBER(mFXRadialBlurTint, Color),
    KV_CAMERA_MEMBER(mFXRadialBlurTintIntensity, float),
    KV_CAMERA_MEMBER(mFXRadialBlurScale, float),
};

#undef KV_CAMERA_MEMBER

constexpr int kCameraMemberCount = static_cast<int>(sizeof(kCameraMembers) / sizeof(kCameraMembers[0]));

// Registers the table rows in order, so the order of kCameraMembers is the member order the meta
// system sees. The records are static because they must outlive this call.
void DescribeCamera(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[kCameraMemberCount];
    desc->mpLifecycle = &MetaStandardLifecycle<Camera>::kTable;
    MetaMemberList members(desc);
    for (int i = 0; i < kCameraMemberCount; ++i)
        members.Add(sMembers[i], kCameraMembers[i].mpName, kCameraMembers[i].mOffset, kCameraMembers[i].mpType());
}

constexpr const char* kTonemapNames[] = {"eTonemapType_Default", "eTonemapType_Filmic"};
// Runs parallel to kTonemapNames: entry i here is the number of name i. A new kind needs a row in
// both arrays and a larger count in DescribeTonemap.
constexpr int32_t kTonemapNumbers[] = {EnumTonemapType::eTonemapType_Default, EnumTonemapType::eTonemapType_Filmic};

void DescribeTonemap(MetaClassDescription* desc) {
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[2];
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<EnumTonemapType>::kTable,
                            offsetof(EnumTonemapType, mVal), MetaBaseClassOffset<EnumTonemapType, EnumBase>(), sValues,
                            kTonemapNames, kTonemapNumbers, 2);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Camera>::Get() {
    return MetaBuildDescription<Camera>(&DescribeCamera);
}
MetaClassDescription* MetaTypeDescriptor<EnumTonemapType>::Get() {
    return MetaBuildDescription<EnumTonemapType>(&DescribeTonemap);
}

namespace {

// Every camera attached to an agent, in attach order (main thread only).
std::vector<Camera*>& CameraList() {
    // A local static is built on first use, so the list exists even when a camera is attached
    // during static initialisation.
    static std::vector<Camera*> sCameras;
    return sCameras;
}

}  // namespace

// Does nothing for a null agent, one without an agent set, or one whose set does not inherit the
// module set. The agent's node must already exist, since both attaching and storing the camera go
// through it.
void Camera::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* camera = new Camera();
    camera->AttachToAgent(agent);
    agent->GetNode()->AddObjData(camera, Symbol());
}

Camera::~Camera() {
    // Only a listed camera may be erased: for an unlisted one the search would return end(), which
    // erase does not accept.
    if (mNodeLink.mbListed) {
        std::vector<Camera*>& cameras = CameraList();
        cameras.erase(std::find(cameras.begin(), cameras.end(), this));
    }
}

void Camera::AttachToAgent(Agent* agent) {
    // Dropping the old node first keeps the camera from following two agents. The owner is set
    // again because the link of a copied camera starts with a null one.
    mNodeLink.Detach();
    mNodeLink.mpCamera = this;
    mpAgent = agent;
    mbWorldMatrixDirty = true;
    mbFrustumDirty = true;
    mbViewMatrixDirty = true;
    mbProjectionDirty = true;
    if (agent == nullptr)
        return;
    agent->GetNode()->AddListener(&mNodeLink);
    // Attaching again must not add a second entry, because the destructor erases just one and the
    // other would be left dangling.
    if (!mNodeLink.mbListed) {
        CameraList().push_back(this);
        mNodeLink.mbListed = true;
    }
}

// The projection keeps its flag, as it depends on lens settings and not on placement. The new
// transform is not read here but by the next getter that needs it.
void Camera::OnNodeChanged() {
    mbWorldMatrixDirty = true;
    mbFrustumDirty = true;
    mbViewMatrixDirty = true;
}

void Camera::InvalidateAllProjections() {
    for (Camera* camera : CameraList())
        camera->InvalidateProjection();
}

int Camera::GetCameraListCount() {
    return static_cast<int>(CameraList().size());
}

namespace {

// The stored field of view times its scale, to the vertical angle in radians (pi/240 in
// single precision, so 60 gives pi/4).
constexpr float kHFOVToVerticalRadians = 0.01308997f;
// pi/180. The vertical factor above is three quarters of this, so a stored 60 means 60 degrees for
// the focal length but 45 degrees for the vertical angle.
constexpr float kDegreesToRadians = 0.017453292f;

// A setter's rule: ignore NaN and an unchanged value, else store and report the change.
bool StoreIfChanged(float& member, float value) {
    // NaN needs its own test: it equals nothing, so the comparison alone would let it through into
    // the matrices.
    if (std::isnan(value) || value == member)
        return false;
    member = value;
    return true;
}

Vector3 Row(const Matrix4& m, int row) {
    return {m[row][0], m[row][1], m[row][2]};
}

// The right-handed look-at of a placement matrix: eye its fourth row, looking along its
// third, up its second.
Matrix4 LookAlong(const Matrix4& world) {
    // The target is one step along the third row from the eye, so only the direction of that row
    // matters. The first row is not used; the look-at derives the side axis itself.
    const Vector3 eye = Row(world, 3);
    Matrix4 view;
    view.SetLookAtRH(eye, eye + Row(world, 2), Row(world, 1));
    return view;
}

}  // namespace

void Camera::SetWorldMatrix(const Matrix4& world) {
    mWorldMatrix = world;
    // Clearing the flag keeps the next getter from overwriting this matrix with the agent's
    // transform. On an attached camera it lasts until the node moves.
    mbWorldMatrixDirty = false;
    mbFrustumDirty = true;
    mbViewMatrixDirty = true;
}

void Camera::SetViewMatrix(const Matrix4& view) {
    mWorldMatrix.SetIdentity();
    mViewMatrix = view;
    mbFrustumDirty = false;
    // With the flag clear, GetViewMatrix returns the given matrix instead of deriving one from the
    // world matrix.
    mbViewMatrixDirty = false;
}

void Camera::SetProjectionMatrix(const Matrix4& projection) {
    // World and view become identity so that the given matrix alone carries the whole mapping. It
    // holds until a lens change or a new view size marks the projection stale.
    mWorldMatrix.SetIdentity();
    mViewMatrix.SetIdentity();
    mProjectionMatrix = projection;
    mbWorldMatrixDirty = false;
    mbFrustumDirty = false;
    mbViewMatrixDirty = false;
    mbProjectionDirty = false;
}

// Top comes before bottom in the parameters. These clip distances are kept apart from mNearClip
// and mFarClip, and GetProjectionMatrix picks the pair by mode.
void Camera::SetOrthographic(float left, float right, float top, float bottom, float nearClip, float farClip) {
    mOrthoLeft = left;
    mOrthoRight = right;
    mOrthoTop = top;
    mOrthoBottom = bottom;
    mOrthoNear = nearClip;
    mOrthoFar = farClip;
    mbOrthographic = true;
    MarkProjectionDirty();
}

void Camera::InvalidateProjection() {
    MarkProjectionDirty();
}

void Camera::MarkProjectionDirty() {
    mbFrustumDirty = true;
    mbProjectionDirty = true;
}

void Camera::OnFieldOfViewChanged() {
    // Focal length as a fraction of the image width: a scaled field of view of 90 degrees gives 1
    // / (2 * tan 45) = 0.5. The fields are public, and writing them directly skips this update and
    // the dirty flags.
    mFocalLength = 1.0f / (2.0f * std::tan(mHFOV * mHFOVScale * kDegreesToRadians * 0.5f));
    MarkProjectionDirty();
}

void Camera::SetHFOV(float hfov) {
    if (StoreIfChanged(mHFOV, hfov))
        OnFieldOfViewChanged();
}

void Camera::SetHFOVScale(float scale) {
    if (StoreIfChanged(mHFOVScale, scale))
        OnFieldOfViewChanged();
}

// Zero or less hands the choice back to the game view, see GetAspectRatio.
void Camera::SetAspectRatio(float aspect) {
    if (StoreIfChanged(mAspectRatio, aspect))
        MarkProjectionDirty();
}

void Camera::SetNearClip(float nearClip) {
    if (StoreIfChanged(mNearClip, nearClip))
        MarkProjectionDirty();
}

void Camera::SetFarClip(float farClip) {
    if (StoreIfChanged(mFarClip, farClip))
        MarkProjectionDirty();
}

void Camera::UpdateWorldMatrix() {
    // Without an agent the matrix stays as it was last set, and only the flag is cleared.
    if (mpAgent != nullptr) {
        const Transform world = mpAgent->GetWorldTransform();
        mWorldMatrix.SetRotationTranslation(world.mRot, world.mTrans);
    }
    mbWorldMatrixDirty = false;
}

const Matrix4& Camera::GetWorldMatrix() {
    if (mbWorldMatrixDirty)
        UpdateWorldMatrix();
    return mWorldMatrix;
}

Vector3 Camera::GetWorldForward() {
    return Row(GetWorldMatrix(), 2);
}

Vector3 Camera::GetWorldUp() {
    return Row(GetWorldMatrix(), 1);
}

const Matrix4& Camera::GetViewMatrix() {
    if (mbViewMatrixDirty) {
        // Going through GetWorldMatrix refreshes a stale placement first; reading mWorldMatrix
        // here could give the view of an old position.
        mViewMatrix = LookAlong(GetWorldMatrix());
        mbViewMatrixDirty = false;
    }
    return mViewMatrix;
}

Matrix4 Camera::GetPrevViewMatrix() const {
    return LookAlong(mPrevWorldMatrix);
}

Matrix4 Camera::GetViewRotationMatrix() {
    Matrix4 view;
    // With the eye at the origin, the forward vector is itself the target, so the result turns
    // directions but carries no translation.
    view.SetLookAtRH(Vector3{}, GetWorldForward(), GetWorldUp());
    return view;
}

float Camera::GetVerticalFOV() const {
    return mHFOV * mHFOVScale * kHFOVToVerticalRadians;
}

float Camera::GetAspectRatio() const {
    if (mAspectRatio > 0.0f)
        return mAspectRatio;
    // Read at the time of the call, so a cached projection goes stale when the view is resized;
    // InvalidateAllProjections covers that for attached cameras.
    const Vector2 view = DisplaySettings::GetGameViewSize();
    return view.x / view.y;
}

// The angle itself is multiplied, not its tangent: 45 degrees vertical at 16:9 gives 80
// horizontal. Both pointers are written without a check and must be valid.
void Camera::GetFieldOfView(float* pHorizontal, float* pVertical) const {
    const float vertical = GetVerticalFOV();
    *pHorizontal = vertical * GetAspectRatio();
    *pVertical = vertical;
}

Matrix4 Camera::BuildProjection(float nearClip, float farClip) const {
    // Equal distances would make the depth range zero and divide by it, so the clip members stand
    // in for both values.
    if (nearClip == farClip || std::isnan(nearClip) || std::isnan(farClip)) {
        nearClip = mNearClip;
        farClip = mFarClip;
    }
    Matrix4 projection;
    if (mbOrthographic)
        projection.SetOrthoOffCenterRH(mOrthoLeft, mOrthoRight, mOrthoBottom, mOrthoTop, nearClip, farClip);
    else
        projection.SetPerspectiveFovRH(GetVerticalFOV(), GetAspectRatio(), nearClip, farClip);
    return projection;
}

const Matrix4& Camera::GetProjectionMatrix() {
    if (mbProjectionDirty) {
        mProjectionMatrix = mbOrthographic ? BuildProjection(mOrthoNear, mOrthoFar) : BuildProjection(mNearClip, mFarClip);
        mbProjectionDirty = false;
    }
    return mProjectionMatrix;
}

const Vector4* Camera::GetFrustumPlanes() {
    if (!mbFrustumDirty)
        return mFrustumPlanes;
    // Clip-space planes in the order near, left, right, top, bottom, far; near is z >= -w.
    static constexpr float kClipPlanes[eFrustumPlaneCount][4] = {
        {0, 0, 1, 1}, {1, 0, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}, {0, 0, -1, 1}};
    // Points are row vectors, so the view comes first in the product. A point's clip position
    // dotted with a clip plane equals the point dotted with this matrix times that plane; the loop
    // computes that product. For the left plane, coefficient i is column 0 plus column 3 of row i.
    const Matrix4 viewProjection = GetViewMatrix() * BuildProjection(mNearClip, mFarClip);
    for (int plane = 0; plane < eFrustumPlaneCount; ++plane) {
        float world[4];
        for (int i = 0; i < 4; ++i) {
            world[i] = 0.0f;
            for (int j = 0; j < 4; ++j)
                world[i] += viewProjection[i][j] * kClipPlanes[plane][j];
        }
        // Scaling the normal to length 1 makes the plane equation yield a signed distance in world
        // units.
        const float length = std::sqrt(world[0] * world[0] + world[1] * world[1] + world[2] * world[2]);
        mFrustumPlanes[plane] = Vector4(world[0] / length, world[1] / length, world[2] / length, world[3] / length);
    }
    mbFrustumDirty = false;
    return mFrustumPlanes;
}

bool Camera::IsPointVisible(const Vector3& point) {
    const Vector4* planes = GetFrustumPlanes();
    for (int plane = 0; plane < eFrustumPlaneCount; ++plane) {
        const Vector4& p = planes[plane];
        // A point exactly on a plane gives 0 and counts as visible.
        if (p.x * point.x + p.y * point.y + p.z * point.z + p.w < 0.0f)
            return false;
    }
    return true;
}

float Camera::GetDepthForDistance(float distance) {
    const Matrix4& p = GetProjectionMatrix();
    // Projects the view-space point (0, 0, -distance, 1), as a right-handed view looks along
    // negative z, and divides z by w. In a perspective projection w is the distance, which
    // therefore must not be 0.
    return (-distance * p[2][2] + p[3][2]) / (-distance * p[2][3] + p[3][3]);
}

namespace {

// The game view's focal length in pixels, shared by both axes.
float PixelFocalLength(float viewHeight, float fovY) {
    return (viewHeight / 2.0f) / std::tan(fovY / 2.0f);
}

}  // namespace

Vector3 Camera::WorldPosToLogicalScreenPos(const Vector3& world) const {
    if (mpAgent == nullptr)
        return Vector3{};
    const Transform placement = mpAgent->GetWorldTransform();
    Vector3 local = world - placement.mTrans;
    // The conjugate undoes a unit rotation, taking the offset into the agent's own axes. In a 1280
    // by 720 view with a 90 degree vertical angle the focal length is 360, so local (1, 0, 2) maps
    // to x = (640 - 180) / 1280 = 0.359375, y = 0.5. A point behind the camera still gets an x and
    // y, mirrored, so callers must check the sign of z.
    local.RotateByQuaternion(placement.mRot.Conjugate());
    if (local.z == 0.0f || std::isnan(local.z))
        local.z = -0.000001f;  // in the camera's plane: far off screen rather than a divide by 0
    const Vector2 view = DisplaySettings::GetGameViewSize();
    const float f = PixelFocalLength(view.y, GetVerticalFOV());
    return {(view.x / 2.0f - local.x * f / local.z) / view.x, (view.y / 2.0f - local.y * f / local.z) / view.y, local.z};
}

Vector3 Camera::LogicalScreenPosToWorldPos(float x, float y, float depth) const {
    if (mpAgent == nullptr)
        return Vector3{};
    const Transform placement = mpAgent->GetWorldTransform();
    const Vector2 view = DisplaySettings::GetGameViewSize();
    // Inverts the mapping above: x = 0.359375 at depth 2 gives (640 - 460) * 2 / 360 = 1 again.
    // Depth is measured along the view axis, not along the ray, and depth 0 yields the camera
    // position for any x and y.
    const float s = depth / PixelFocalLength(view.y, GetVerticalFOV());
    Vector3 local{(view.x / 2.0f - view.x * x) * s, (view.y / 2.0f - view.y * y) * s, depth};
    local.RotateByQuaternion(placement.mRot);
    return local + placement.mTrans;
}
