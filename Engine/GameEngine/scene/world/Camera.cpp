/*
 * Drives a scene camera from its agent: the agent's property set feeds the lens and effect
 * settings through key callbacks, and the agent's node supplies the placement. Setters only store
 * values and raise dirty flags; the getters rebuild the world, view and projection matrices and
 * the frustum planes when next asked, each pulling what it depends on. Screen mapping, pixel
 * scales and visibility tests build on those results and on the game view's size. A camera without
 * an agent keeps its own world matrix instead, and the placement setters branch on that. Attached
 * cameras also sit in one shared list, so that all projections can be invalidated together.
 */
#include "scene/world/Camera.h"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <vector>

#include "app/prefs/PrefsSave.h"
#include "app/window/DisplaySettings.h"
#include "app/window/PlatformLayer.h"
#include "core/console/ErrorMacros.h"
#include "core/math/transforms/Transform.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/PointerTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "scene/base/TypedMethodCallback.h"

static_assert(offsetof(EnumTonemapType, mVal) == 0, "an enum wrapper's value sits at its start");
static_assert(offsetof(EnumDepthOfFieldType, mVal) == 0, "an enum wrapper's value sits at its start");

namespace {

// One camera member: its name, place and type getter, in the serialised order.
struct CameraMember {
    const char* mpName;
    int64_t mOffset;
    // A getter rather than the description itself, so the type descriptions are fetched when
    // DescribeCamera runs and not while static data is being initialised.
    MetaClassDescription* (*mpType)();
};

// The member's own identifier is turned into the recorded name, so renaming a member in the class
// also renames it in the description.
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

// The records have static storage, so they outlive this call, and their count is taken from the
// table: a new row in kCameraMembers needs no change here.
void DescribeCamera(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[kCameraMemberCount];
    desc->mpLifecycle = &MetaStandardLifecycle<Camera>::kTable;
    MetaMemberList members(desc);
    for (int i = 0; i < kCameraMemberCount; ++i)
        members.Add(sMembers[i], kCameraMembers[i].mpName, kCameraMembers[i].mOffset, kCameraMembers[i].mpType());
}

// Names and numbers are two parallel arrays paired by index. A new value needs an entry in both, a
// larger sValues and a larger count in DescribeTonemap.
constexpr const char* kTonemapNames[] = {"eTonemapType_Default", "eTonemapType_Filmic"};
constexpr int32_t kTonemapNumbers[] = {EnumTonemapType::eTonemapType_Default, EnumTonemapType::eTonemapType_Filmic};

void DescribeTonemap(MetaClassDescription* desc) {
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[2];
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<EnumTonemapType>::kTable,
                            offsetof(EnumTonemapType, mVal), MetaBaseClassOffset<EnumTonemapType, EnumBase>(), sValues,
                            kTonemapNames, kTonemapNumbers, 2);
}

// Paired by index with kDepthOfFieldNumbers; DescribeDepthOfField passes the count 2 by hand, so
// it must grow with them.
constexpr const char* kDepthOfFieldNames[] = {"eDepthOfFieldType_Default", "eDepthOfFieldType_Brush"};
constexpr int32_t kDepthOfFieldNumbers[] = {EnumDepthOfFieldType::eDepthOfFieldType_Default,
                                            EnumDepthOfFieldType::eDepthOfFieldType_Brush};

void DescribeDepthOfField(MetaClassDescription* desc) {
    static MetaEnumWrapperRecords sRecords;
    static MetaValueName sValues[2];
    MetaDescribeEnumWrapper(desc, sRecords, &MetaStandardLifecycle<EnumDepthOfFieldType>::kTable,
                            offsetof(EnumDepthOfFieldType, mVal), MetaBaseClassOffset<EnumDepthOfFieldType, EnumBase>(),
                            sValues, kDepthOfFieldNames, kDepthOfFieldNumbers, 2);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EnumDepthOfFieldType>::Get() {
    return MetaBuildDescription<EnumDepthOfFieldType>(&DescribeDepthOfField);
}

MetaClassDescription* MetaTypeDescriptor<Camera>::Get() {
    return MetaBuildDescription<Camera>(&DescribeCamera);
}
MetaClassDescription* MetaTypeDescriptor<EnumTonemapType>::Get() {
    return MetaBuildDescription<EnumTonemapType>(&DescribeTonemap);
}

namespace {

// Every camera attached to an agent, in attach order (main thread only).
std::vector<Camera*>& CameraList() {
    // A function-local static is built on first use, so the list exists however early the first
    // camera is attached.
    static std::vector<Camera*> sCameras;
    return sCameras;
}

}  // namespace

// Makes a camera only for an agent whose property set has the camera module's set among its
// parents; a null agent or one without a property set is passed over. The new camera is not
// returned: it is reached afterwards through the object data of the agent's node.
void Camera::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* camera = new Camera();
    // Attaching also fires the key callbacks, so the camera already carries the agent's settings
    // when it becomes visible as object data on the node.
    camera->AttachToAgent(agent);
    agent->GetNode()->AddObjData(camera, Symbol());
}

// Fills in the module's default for each key. Most of these keys have a row in kCameraKeys under
// the same spelling, and a key changed in only one of the two places loses its link to the setter.
// "Audio Reverb Override" has no default here, which is why its row is marked as wanted only when
// present.
void Camera::CreateModuleProps(PropertySet& set) {
    auto f = [&set](const char* key, float value) { set.SetKeyValue(Symbol(key), value); };
    auto b = [&set](const char* key, bool value) { set.SetKeyValue(Symbol(key), value); };
    f("Field of View", 60.0f);
    f("Field of View Scale", 1.0f);
    // Zero means no fixed shape: GetAspectRatio then takes the ratio of the game view.
    f("Aspect Ratio", 0.0f);
    f("Clip Plane - Near", 0.01f);
    f("Clip Plane - Far", 200.0f);
    b("Camera Push", false);
    b("Cull Objects", true);
    f("Exposure", 0.0f);
    set.SetKeyValue(Symbol("Exclude Agents"), Set<Symbol>());
    b("Depth Of Field Enabled", false);
    b("Use High Quality DOF", true);
    f("Depth of Field - Near", 2.0f);
    f("Depth of Field - Far", 4.0f);
    f("Depth of Field Fall Off - Near", 1.0f);
    f("Depth of Field Fall Off - Far", 4.0f);
    f("Depth of Field Max - Near", 1.0f);
    f("Depth of Field Max - Far", 1.0f);
    set.SetKeyValue(Symbol("Depth Of Field Type"), EnumDepthOfFieldType());
    f("Depth Of Field Blur Strength", 1.0f);
    f("Depth Of Field Debug", 0.0f);
    f("Depth Of Field Coverage Boost", 1.5f);
    b("Exclude from Auto Director", false);
    b("FX Color Enabled", false);
    set.SetKeyValue(Symbol("FX Color Tint"), Color(1.0f, 0.0f, 0.0f, 1.0f));
    f("FX Color Opacity", 0.5f);
    b("FX Levels Enabled", false);
    f("FX Levels Black Point", 0.0f);
    f("FX Levels White Point", 1.0f);
    f("FX Levels Intensity", 1.0f);
    b("FX Radial Blur Enabled", false);
    f("FX Radial Blur Intensity", 1.0f);
    // The inner radius must stay below the outer one, as the two radius setters ignore a value
    // that would break this; 0 and 1 leave the whole range open.
    f("FX Radial Blur In Radius", 0.0f);
    f("FX Radial Blur Out Radius", 1.0f);
    set.SetKeyValue(Symbol("FX Radial Blur Tint"), Color(1.0f, 0.0f, 0.0f, 1.0f));
    f("FX Radial Blur Tint Intensity", 0.0f);
    f("FX Radial Blur Scale", 1.0f);
    b("FX Motion Blur Enabled", false);
    f("FX Motion Blur Intensity", 1.0f);
    b("FX Motion Blur Movement Threshold Enabled", true);
    f("FX Motion Blur Movement Threshold", 8.0f);
    b("FX Motion Blur Rotation Threshold Enabled", true);
    f("FX Motion Blur Rotation Threshold", 12.0f);
    b("FX Delay Motion Blur", false);
    set.SetKeyValue(Symbol("Audio Listener Override"), String());
    set.SetKeyValue(Symbol("Audio Player Origin Override"), String());
    set.SetKeyValue(Symbol("Audio Reverb Event Snapshot Override"), SoundEventName<1>());
}

void Camera::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String("module_camera.prop"), &defaults);
}

// Undoes what attaching and pushing set up, while the agent is still reachable. The scene's stack,
// the property set and the camera list refer to this object by address, so each has to let go of
// it before the memory does.
Camera::~Camera() {
    if (mpAgent != nullptr) {
        if (mbPushed && mpScene != nullptr)
            mpScene->PopCamera(this);
        mbPushed = false;
        // The callbacks were made with this camera as their target; left in place, the next write
        // to a key would call into a destroyed object.
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    }
    if (mNodeLink.mbListed) {
        std::vector<Camera*>& cameras = CameraList();
        // The result of the search goes to erase unchecked, and erasing the end position is
        // undefined. So mbListed may be true only while the list holds this camera.
        cameras.erase(std::find(cameras.begin(), cameras.end(), this));
    }
}

// Binds the camera to an agent's node, scene and settings. The listener link leaves the former
// node first, and every cache is marked stale because all of them may rest on the former placement
// or lens. With a null agent it stops there, and the camera then lives on its own world matrix.
void Camera::AttachToAgent(Agent* agent) {
    mNodeLink.DetachFromNode();
    mNodeLink.mpCamera = this;
    mpAgent = agent;
    mbWorldMatrixDirty = true;
    mbFrustumDirty = true;
    mbViewMatrixDirty = true;
    mbProjectionDirty = true;
    if (agent == nullptr)
        return;
    agent->GetNode()->AddListener(&mNodeLink);
    // Set before the key callbacks are installed: installing fires them, and SetPushed reaches the
    // camera stack only when the scene is known.
    mpScene = agent->GetScene();
    InstallKeyCallbacks();
    // Passes the flag its present value, so nothing changes for an inactive camera, while an
    // active one hands its colour effect, just read from the properties, to the scene.
    SetActiveInScene(mpScene, mbActiveInScene);
    // A camera attached a second time keeps its single entry and its place in the list.
    if (!mNodeLink.mbListed) {
        CameraList().push_back(this);
        mNodeLink.mbListed = true;
    }
}

// A moved node makes everything derived from the placement stale. The projection depends on the
// lens alone and stays valid.
void Camera::OnNodeChanged() {
    mbWorldMatrixDirty = true;
    mbFrustumDirty = true;
    mbViewMatrixDirty = true;
}

// Needed when the game view changes shape: a camera with no aspect ratio of its own reads the
// view's size while building its projection, and no setter here notices that size changing. The
// loop only raises flags, so the list cannot change under it.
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
// Pi/180, the plain conversion. It serves the focal length, while the projection's angle uses the
// factor above, which is three quarters of this one.
constexpr float kDegreesToRadians = 0.017453292f;

// A setter's rule: ignore NaN and an unchanged value, else store and report the change.
bool StoreIfChanged(float& member, float value) {
    if (std::isnan(value) || value == member)
        return false;
    member = value;
    return true;
}

// Matrices here act on row vectors: rows 0 to 2 are the camera's axes in the world and row 3 is
// its position.
Vector3 Row(const Matrix4& m, int row) {
    return {m[row][0], m[row][1], m[row][2]};
}

// The right-handed look-at of a placement matrix: eye its fourth row, looking along its
// third, up its second.
Matrix4 LookAlong(const Matrix4& world) {
    const Vector3 eye = Row(world, 3);
    Matrix4 view;
    view.SetLookAtRH(eye, eye + Row(world, 2), Row(world, 1));
    return view;
}

}  // namespace

// Takes the matrix as the placement by clearing its dirty flag. On an attached camera it lasts
// until the node next changes, when UpdateWorldMatrix reads the agent again.
void Camera::SetWorldMatrix(const Matrix4& world) {
    mWorldMatrix = world;
    mbWorldMatrixDirty = false;
    mbFrustumDirty = true;
    mbViewMatrixDirty = true;
}

void Camera::SetViewMatrix(const Matrix4& view) {
    mWorldMatrix.SetIdentity();
    mViewMatrix = view;
    mbFrustumDirty = false;
    mbViewMatrixDirty = false;
}

void Camera::SetProjectionMatrix(const Matrix4& projection) {
    mWorldMatrix.SetIdentity();
    mViewMatrix.SetIdentity();
    mProjectionMatrix = projection;
    mbWorldMatrixDirty = false;
    mbFrustumDirty = false;
    mbViewMatrixDirty = false;
    mbProjectionDirty = false;
}

// Top comes before bottom here, while the matrix builder takes bottom first; BuildProjection swaps
// them. The camera stays orthographic from then on, as nothing else in this code resets the flag.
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

// The frustum planes are built from view and projection together, so a lens change makes them
// stale as well; the view matrix is untouched.
void Camera::MarkProjectionDirty() {
    mbFrustumDirty = true;
    mbProjectionDirty = true;
}

// Keeps the focal length in step with the angle, for an image of width 1: f = 1 / (2 tan(angle /
// 2)). The default 60 times scale 1 gives 1 / (2 x 0.577) = 0.866. Both setters of the angle must
// come through here, since nothing recomputes the value later.
void Camera::OnFieldOfViewChanged() {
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

// The agent is the source of the placement when there is one. Without an agent the stored matrix
// is already the truth, so only the flag is cleared.
void Camera::UpdateWorldMatrix() {
    if (mpAgent != nullptr) {
        const Transform world = mpAgent->GetWorldTransform();
        mWorldMatrix.SetRotationTranslation(world.mRot, world.mTrans);
    }
    mbWorldMatrixDirty = false;
}

// The returned reference is to the cached matrix, so a later move and a further call change what
// it shows; copy it to keep a placement.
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

// Asking for the world matrix here brings it up to date first, so a moved node needs only its
// flags raised and the order of the getter calls does not matter.
const Matrix4& Camera::GetViewMatrix() {
    if (mbViewMatrixDirty) {
        mViewMatrix = LookAlong(GetWorldMatrix());
        mbViewMatrixDirty = false;
    }
    return mViewMatrix;
}

Matrix4 Camera::GetPrevViewMatrix() const {
    return LookAlong(mPrevWorldMatrix);
}

// With the eye at the origin the forward axis itself serves as the target, and the result holds
// the camera's turn without its position. It is built anew on each call.
Matrix4 Camera::GetViewRotationMatrix() {
    Matrix4 view;
    view.SetLookAtRH(Vector3{}, GetWorldForward(), GetWorldUp());
    return view;
}

float Camera::GetVerticalFOV() const {
    return mHFOV * mHFOVScale * kHFOVToVerticalRadians;
}

// A positive stored ratio wins; zero or less means the shape of the game view, such as 1280 / 720
// = 1.778.
float Camera::GetAspectRatio() const {
    if (mAspectRatio > 0.0f)
        return mAspectRatio;
    const Vector2 view = DisplaySettings::GetGameViewSize();
    return view.x / view.y;
}

// The horizontal angle is the vertical angle times the aspect ratio, not the angle of the
// projected width. A setting of 60 in a 16:9 view gives 0.785 vertically and 1.396 horizontally,
// or 45 and 80 degrees.
void Camera::GetFieldOfView(float* pHorizontal, float* pVertical) const {
    const float vertical = GetVerticalFOV();
    *pHorizontal = vertical * GetAspectRatio();
    *pVertical = vertical;
}

// Builds a projection for any clip range without touching the cache. Equal or NaN distances stand
// for the camera's own, so BuildProjection(0, 0) uses mNearClip and mFarClip. If those are equal
// or NaN as well, the failure is reported and the matrix is returned as it was constructed.
Matrix4 Camera::BuildProjection(float nearClip, float farClip) const {
    if (nearClip == farClip || std::isnan(nearClip) || std::isnan(farClip)) {
        nearClip = mNearClip;
        farClip = mFarClip;
    }
    Matrix4 projection;
    // Equal clip distances would divide by zero: every term of the matrix infinite or NaN.
    KV_FAIL_COND_V_MSG(nearClip == farClip || std::isnan(nearClip) || std::isnan(farClip), projection,
                       "Camera projection refused: near and far clip distances are equal (%g)", nearClip);
    if (mbOrthographic)
        projection.SetOrthoOffCenterRH(mOrthoLeft, mOrthoRight, mOrthoBottom, mOrthoTop, nearClip, farClip);
    else
        projection.SetPerspectiveFovRH(GetVerticalFOV(), GetAspectRatio(), nearClip, farClip);
    return projection;
}

// An orthographic camera has its own pair of clip distances, set with its box; the perspective
// pair stays stored beside it.
const Matrix4& Camera::GetProjectionMatrix() {
    if (mbProjectionDirty) {
        mProjectionMatrix = mbOrthographic ? BuildProjection(mOrthoNear, mOrthoFar) : BuildProjection(mNearClip, mFarClip);
        mbProjectionDirty = false;
    }
    return mProjectionMatrix;
}

// Derives the six world-space planes from view times projection. With row vectors a clip
// coordinate is the point times a matrix column, so a clip-space plane becomes a world plane by
// multiplying the matrix with it. The left plane {1, 0, 0, 1} says x + w >= 0, and its world form
// is column 0 plus column 3. Normals point inwards: a positive distance is inside.
const Vector4* Camera::GetFrustumPlanes() {
    if (!mbFrustumDirty)
        return mFrustumPlanes;
    // Clip-space planes in the order near, left, right, top, bottom, far; near is z >= -w.
    static constexpr float kClipPlanes[eFrustumPlaneCount][4] = {
        {0, 0, 1, 1}, {1, 0, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}, {0, 0, -1, 1}};
    const Matrix4 viewProjection = GetViewMatrix() * BuildProjection(mNearClip, mFarClip);
    for (int plane = 0; plane < eFrustumPlaneCount; ++plane) {
        float world[4];
        for (int i = 0; i < 4; ++i) {
            world[i] = 0.0f;
            for (int j = 0; j < 4; ++j)
                world[i] += viewProjection[i][j] * kClipPlanes[plane][j];
        }
        // Only the normal's three parts are measured, and all four are divided by the result. That
        // makes the plane equation give true world distances, which IsSphereVisible needs to
        // compare with a radius.
        const float length = std::sqrt(world[0] * world[0] + world[1] * world[1] + world[2] * world[2]);
        // Written as a negated test so that a NaN length is caught too; a plain "length <= 0"
        // would let it through.
        if (!(length > 0.0f) || !std::isfinite(length)) {
            // A degenerate view-projection: the plane constrains nothing rather than being NaN.
            mFrustumPlanes[plane] = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
            KVReportFailure(__FILE__, __LINE__, "Camera frustum plane %d refused: its normal has no length", plane);
            continue;
        }
        mFrustumPlanes[plane] = Vector4(world[0] / length, world[1] / length, world[2] / length, world[3] / length);
    }
    mbFrustumDirty = false;
    return mFrustumPlanes;
}

// A point must not lie behind any plane; one exactly on a plane has distance 0 and counts as
// visible.
bool Camera::IsPointVisible(const Vector3& point) {
    const Vector4* planes = GetFrustumPlanes();
    for (int plane = 0; plane < eFrustumPlaneCount; ++plane) {
        const Vector4& p = planes[plane];
        if (p.x * point.x + p.y * point.y + p.z * point.z + p.w < 0.0f)
            return false;
    }
    return true;
}

// The view looks along negative z, so a point at this distance straight ahead is (0, 0, -distance,
// 1). Only the matrix's z and w columns matter for it, and the result is z / w.
float Camera::GetDepthForDistance(float distance) {
    const Matrix4& p = GetProjectionMatrix();
    return (-distance * p[2][2] + p[3][2]) / (-distance * p[2][3] + p[3][3]);
}

namespace {

// The game view's focal length in pixels, shared by both axes.
float PixelFocalLength(float viewHeight, float fovY) {
    return (viewHeight / 2.0f) / std::tan(fovY / 2.0f);
}

}  // namespace

// Gives x and y as fractions of the game view from its top left corner, and the depth along the
// camera's forward axis as z. The camera's local x points to the left of the screen, hence the
// subtractions. In a 1280 x 720 view with f = 869, local (1, 0, 10) lies 87 pixels left of the
// centre: (640 - 87) / 1280 = 0.432, 0.5, 10. A negative z tells the caller that the point is
// behind the camera.
Vector3 Camera::WorldPosToLogicalScreenPos(const Vector3& world) const {
    if (mpAgent == nullptr)
        return Vector3{};
    const Transform placement = mpAgent->GetWorldTransform();
    Vector3 local = world - placement.mTrans;
    // The conjugate of a unit rotation is its inverse, so this turns the offset from world axes
    // into the camera's own.
    local.RotateByQuaternion(placement.mRot.Conjugate());
    if (local.z == 0.0f || std::isnan(local.z))
        local.z = -0.000001f;  // in the camera's plane: far off screen rather than a divide by 0
    const Vector2 view = DisplaySettings::GetGameViewSize();
    const float f = PixelFocalLength(view.y, GetVerticalFOV());
    return {(view.x / 2.0f - local.x * f / local.z) / view.x, (view.y / 2.0f - local.y * f / local.z) / view.y, local.z};
}

// The inverse of WorldPosToLogicalScreenPos: x = 0.432 at depth 10 leads back to local x = 1. The
// depth is measured along the forward axis, not along the ray through the point. Without an agent
// the answer is the origin.
Vector3 Camera::LogicalScreenPosToWorldPos(float x, float y, float depth) const {
    if (mpAgent == nullptr)
        return Vector3{};
    const Transform placement = mpAgent->GetWorldTransform();
    const Vector2 view = DisplaySettings::GetGameViewSize();
    const float s = depth / PixelFocalLength(view.y, GetVerticalFOV());
    Vector3 local{(view.x / 2.0f - view.x * x) * s, (view.y / 2.0f - view.y * y) * s, depth};
    local.RotateByQuaternion(placement.mRot);
    return local + placement.mTrans;
}

// ---- Screen mapping beyond the logical one ----

namespace {

bool HasGameWindow() {
    return PlatformLayer::Get().HasGameWindow();
}

// Length 1, or unscaled when too short to normalise.
Vector3 Direction(Vector3 v) {
    v.SetLength(1.0f);
    return v;
}

}  // namespace

Vector3 Camera::GetScreenPos(const Vector3& world) const {
    if (!HasGameWindow())
        return Vector3{};
    return WorldPosToLogicalScreenPos(world);
}

// Takes pixels of the game view, not fractions, and places the point with the world matrix, so it
// also works for a camera without an agent. The centre pixel (640, 360) of a 1280 x 720 view gives
// the point straight ahead at the depth asked for.
Vector3 Camera::ScreenPosToWorldPos(int32_t px, int32_t py, float depth) {
    if (!HasGameWindow())
        return Vector3{};
    const Vector2 view = DisplaySettings::GetGameViewSize();
    // A view without height has a focal length of 0, which the next step would divide by.
    if (view.x == 0.0f || view.y == 0.0f)
        return Vector3{0.0f, 0.0f, 1.0f};
    const float s = depth / PixelFocalLength(view.y, GetVerticalFOV());
    const Vector3 local{(view.x / 2.0f - static_cast<float>(px)) * s, (view.y / 2.0f - static_cast<float>(py)) * s, depth};
    const Matrix4& world = GetWorldMatrix();
    return Row(world, 0) * local.x + Row(world, 1) * local.y + Row(world, 2) * local.z + Row(world, 3);
}

// A position outside the view is clamped, so it gives the ray through the nearest edge. The focal
// length serves as the forward part directly: scaling all three parts alike does not change the
// direction, and the division by depth falls away.
Vector3 Camera::ScreenPosToWorldDir(int32_t px, int32_t py) {
    const Vector2 view = DisplaySettings::GetGameViewSize();
    if (!HasGameWindow() || view.x == 0.0f || view.y == 0.0f)
        return Vector3{0.0f, 0.0f, 1.0f};
    const float x = std::clamp(static_cast<float>(px), 0.0f, view.x);
    const float y = std::clamp(static_cast<float>(py), 0.0f, view.y);
    const float f = PixelFocalLength(view.y, GetVerticalFOV());
    const Matrix4& world = GetWorldMatrix();
    return Direction(Row(world, 0) * (view.x / 2.0f - x) + Row(world, 1) * (view.y / 2.0f - y) + Row(world, 2) * f);
}

// Window positions count from the window's corner and game view positions from the view's own.
// With the view 160 pixels in, window x 800 is view x 640. The offset is cut to whole pixels to
// match the integer position.
Vector3 Camera::WindowPosToWorldDir(int32_t px, int32_t py) {
    const Vector2 offset = DisplaySettings::GetGameViewOffset();
    return ScreenPosToWorldDir(px - static_cast<int32_t>(offset.x), py - static_cast<int32_t>(offset.y));
}

Vector2 Camera::WindowPosToScreenPos(const Vector2& position) {
    const Vector2 offset = DisplaySettings::GetGameViewOffset();
    return Vector2(position.x - offset.x, position.y - offset.y);
}

Vector2 Camera::LogicalToScreenPos(const Vector2& position) {
    const Vector2 view = DisplaySettings::GetGameViewSize();
    return Vector2(view.x * std::min(std::max(position.x, 0.0f), 1.0f), view.y * std::min(std::max(position.y, 0.0f), 1.0f));
}

// Without an agent the point comes back unchanged, so the pixel scales then treat its world z as
// the depth. With one, z is never 0: a point in the camera's plane counts as just behind it.
Vector3 Camera::ToAgentFrame(const Vector3& world) const {
    if (mpAgent == nullptr)
        return world;
    const Transform placement = mpAgent->GetWorldTransform();
    Vector3 local = world - placement.mTrans;
    local.RotateByQuaternion(placement.mRot.Conjugate());
    if (local.z == 0.0f || std::isnan(local.z))
        local.z = -0.000001f;
    return local;
}

// Halves the horizontal angle as GetFieldOfView defines it: 80 degrees in a 16:9 view gives tan 40
// = 0.839. It is not interchangeable with the vertical tangent times the aspect ratio, which would
// be 0.736.
float Camera::HalfWidthTangent() const {
    return std::tan(GetVerticalFOV() * GetAspectRatio() / 2.0f);
}

// The width seen at depth z is 2 x tangent x z, so the factor 0.2 yields a tenth of it: at depth
// 10 with a tangent of 0.839, 1.678 of 16.78. The result is negative for a point behind the
// camera.
float Camera::GetPixelScale(const Vector3& world) const {
    return 0.2f * HalfWidthTangent() * ToAgentFrame(world).z;
}

// Limits the depth's size but keeps its sign, so z = -50 with a maximum of 20 counts as -20. A
// limit of 0 is switched off. The minimum is applied last and wins if the two contradict each
// other.
float Camera::GetPixelScaleClamped(const Vector3& world, float maxDepth, float minDepth) const {
    const float z = ToAgentFrame(world).z;
    float depth = std::fabs(z);
    if (maxDepth != 0.0f && maxDepth < depth)
        depth = maxDepth;
    if (minDepth != 0.0f && minDepth > depth)
        depth = minDepth;
    return 0.2f * HalfWidthTangent() * std::copysign(depth, z);
}

// Works on the size of the depth, so unlike the two scales above it does not turn negative for
// points behind the camera.
float Camera::GetPixelScaleAtLeast(const Vector3& world, float minDepth) const {
    return 0.2f * HalfWidthTangent() * std::max(minDepth, std::fabs(ToAgentFrame(world).z));
}

// The distance at which one world unit spans this many pixels across the view. For 64 pixels in a
// view 1280 wide with a tangent of 0.839 it is 640 / 53.7 = 11.9.
float Camera::GetDistanceForPixelSize(float pixels) const {
    return (DisplaySettings::GetGameViewSize().x / 2.0f) / (pixels * HalfWidthTangent());
}

// ---- Frustum corners and visibility ----

void Camera::GetFrustumCorners(float nearClip, float farClip, Vector3 (&pOutCorners)[8]) {
    // Clip-space corners, near face (z = 0) first and then the far face, each in the order lower
    // left, upper left, upper right, lower right. GetViewSpaceFrustumCorners fills its array in
    // the same order.
    static constexpr float kCorners[8][3] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0},
                                             {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1}};
    Matrix4 inverse;
    (GetViewMatrix() * BuildProjection(nearClip, farClip)).Inverse(inverse);
    for (int i = 0; i < 8; ++i) {
        float out[4];
        for (int c = 0; c < 4; ++c)
            out[c] = kCorners[i][0] * inverse[0][c] + kCorners[i][1] * inverse[1][c] + kCorners[i][2] * inverse[2][c] +
                     inverse[3][c];
        // The inverse projection leaves a w other than 1, and dividing by it turns the result back
        // into a point.
        pOutCorners[i] = Vector3{out[0] / out[3], out[1] / out[3], out[2] / out[3]};
    }
}

void Camera::GetViewSpaceFrustumCorners(float nearClip, float farClip, Vector3 (&pOutCorners)[8]) const {
    if (nearClip == farClip) {
        nearClip = mNearClip;
        farClip = mFarClip;
    }
    const float t = std::tan(GetVerticalFOV() / 2.0f);
    const float aspect = GetAspectRatio();
    const float depths[2] = {nearClip, farClip};
    for (int face = 0; face < 2; ++face) {
        const float h = t * depths[face];
        const float w = h * aspect;
        // View space looks along negative z, so a near distance of 1 puts its face at z = -1. At
        // 45 degrees and 16:9 that face reaches 0.414 up and 0.736 to the side.
        const float z = -depths[face];
        Vector3* corner = pOutCorners + face * 4;
        corner[0] = Vector3{-w, -h, z};
        corner[1] = Vector3{-w, h, z};
        corner[2] = Vector3{w, h, z};
        corner[3] = Vector3{w, -h, z};
    }
}

namespace {

float PlaneDistance(const Vector4& plane, const Vector3& p) {
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// The eight corners of a box carried through scale, rotation and translation.
void PlacedBoxCorners(const Vector3& boxMin, const Vector3& boxMax, const Transform& transform, const Vector3& scale,
                      Vector3 (&pOutCorners)[8]) {
    Matrix4 placement;
    placement.SetScaleRotationTranslation(scale, transform.mRot, transform.mTrans);
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i pick minimum or maximum for x, y and z: i = 5, binary 101, is
        // maximum x, minimum y, maximum z.
        const Vector3 c{(i & 1) ? boxMax.x : boxMin.x, (i & 2) ? boxMax.y : boxMin.y, (i & 4) ? boxMax.z : boxMin.z};
        pOutCorners[i] = Row(placement, 0) * c.x + Row(placement, 1) * c.y + Row(placement, 2) * c.z + Row(placement, 3);
    }
}

}  // namespace

// Refuses a box only when all eight corners fail the same plane. Testing corners plane by plane
// keeps a box that is larger than the view and has no corner inside it. The price is that some
// boxes near the frustum's edges pass although they are out of sight.
bool Camera::IsBoxVisible(const Vector3& boxMin, const Vector3& boxMax, const Transform& transform,
                          const Vector3& scale) {
    // With culling switched off each box counts as visible. IsBoxInside and IsSphereVisible do not
    // look at this setting.
    if (!mbCullObjects)
        return true;
    Vector3 corners[8];
    PlacedBoxCorners(boxMin, boxMax, transform, scale, corners);
    const Vector4* planes = GetFrustumPlanes();
    for (int plane = 0; plane < eFrustumPlaneCount; ++plane) {
        bool anyInside = false;
        for (const Vector3& corner : corners)
            anyInside = anyInside || PlaneDistance(planes[plane], corner) > 0.0f;
        if (!anyInside)
            return false;
    }
    return true;
}

// The stricter question: one corner behind one plane is enough to refuse. A corner exactly on a
// plane still counts as inside.
bool Camera::IsBoxInside(const Vector3& boxMin, const Vector3& boxMax, const Transform& transform,
                         const Vector3& scale) {
    Vector3 corners[8];
    PlacedBoxCorners(boxMin, boxMax, transform, scale, corners);
    const Vector4* planes = GetFrustumPlanes();
    for (int plane = 0; plane < eFrustumPlaneCount; ++plane)
        for (const Vector3& corner : corners)
            if (PlaneDistance(planes[plane], corner) < 0.0f)
                return false;
    return true;
}

bool Camera::IsSphereVisible(const Vector3& centre, float radius, const Transform& transform, const Vector3& scale) {
    Vector3 placed = centre;
    placed.RotateByQuaternion(transform.mRot);
    placed = placed + transform.mTrans;
    // The largest axis scale is used so that the sphere encloses the stretched shape: radius 2
    // under scale (1, 3, 1) becomes 6.
    const float r = radius * std::max({scale.x, scale.y, scale.z});
    const Vector4* planes = GetFrustumPlanes();
    for (int plane = 0; plane < eFrustumPlaneCount; ++plane)
        if (PlaneDistance(planes[plane], placed) < -r)
            return false;
    return true;
}

// ---- Placement ----

void Camera::MarkPlacementDirty() {
    mbFrustumDirty = true;
    mbViewMatrixDirty = true;
}

// An attached camera moves its node and leaves the matrix alone, since the next update from the
// agent would overwrite it. The other placement setters follow the same rule.
void Camera::SetWorldPosition(const Vector3& position) {
    if (mpAgent != nullptr) {
        mpAgent->GetNode()->SetWorldPosition(position, false);
        return;
    }
    mWorldMatrix[3][0] = position.x;
    mWorldMatrix[3][1] = position.y;
    mWorldMatrix[3][2] = position.z;
    mWorldMatrix[3][3] = 1.0f;
    MarkPlacementDirty();
}

void Camera::SetWorldRotation(const Quaternion& rotation) {
    if (mpAgent != nullptr) {
        mpAgent->GetNode()->SetWorldRotation(rotation, false);
        return;
    }
    // The position is read first because the next call rewrites the whole matrix.
    const Vector3 position = Row(GetWorldMatrix(), 3);
    mWorldMatrix.SetRotationTranslation(rotation, position);
    MarkPlacementDirty();
}

void Camera::SetWorldTransform(const Transform& transform) {
    if (mpAgent != nullptr) {
        mpAgent->GetNode()->SetWorldTransform(transform, false);
        return;
    }
    mWorldMatrix.SetRotationTranslation(transform.mRot, transform.mTrans);
    MarkPlacementDirty();
}

// Places the camera, then turns it towards the target. The position has to come first for an
// attached camera, as the direction to face depends on where the node stands.
void Camera::SetPositionAndTarget(const Vector3& position, const Vector3& target) {
    if (mpAgent != nullptr) {
        mpAgent->GetNode()->SetWorldPosition(position, false);
        LookAt(target);
        return;
    }
    Vector3 direction = target - position;
    Quaternion rotation;
    // Too short a direction cannot be normalised into a rotation, which happens when the target
    // lies at the position.
    if (direction.LengthSquared() < kNormalizeMinLengthSquared) {
        // No direction to face: the rotation stays as it is.
        Matrix4 kept = mWorldMatrix;
        kept[3][0] = position.x;
        kept[3][1] = position.y;
        kept[3][2] = position.z;
        mWorldMatrix = kept;
    } else {
        rotation.SetDirection(Direction(direction));
        mWorldMatrix.SetRotationTranslation(rotation, position);
    }
    MarkPlacementDirty();
}

// This and SetPositionAndTarget call each other, but never in a circle: that one comes here only
// with an agent, and this one goes there only without.
void Camera::LookAt(const Vector3& target) {
    if (mpAgent != nullptr) {
        // The node turns within its parent's frame, so a camera carried by a tilted parent
        // keeps the parent's up.
        mpAgent->GetNode()->FacePos(target);
        return;
    }
    SetPositionAndTarget(Row(GetWorldMatrix(), 3), target);
}

// ---- The camera stack ----

void Camera::SetPushed(bool pushed) {
    if (pushed == mbPushed)
        return;
    mbPushed = pushed;
    if (mpScene == nullptr)
        return;
    if (pushed)
        mpScene->PushCamera(this);
    else
        mpScene->PopCamera(this);
}

// The scene holds one colour effect, so a camera that becomes active hands over all of its values.
// Becoming inactive takes nothing back: the scene keeps them until another camera or caller sets
// new ones.
void Camera::SetActiveInScene(Scene* scene, bool active) {
    if (active && scene != nullptr) {
        scene->SetCameraFXColorActive(mFXColorActive);
        scene->SetCameraFXColorOpacity(mFXColorOpacity);
        scene->SetCameraFXColor(mFXColor);
    }
    mbActiveInScene = active;
}

void Camera::Activate() {
    if (mpAgent != nullptr && mpScene != nullptr)
        mpScene->ActivateCamera(this);
}

// ---- Key-driven settings ----

void Camera::SetFXColorActive(bool active) {
    if (active == mFXColorActive)
        return;
    mFXColorActive = active;
    if (mbActiveInScene && mpScene != nullptr)
        mpScene->SetCameraFXColorActive(active);
}

void Camera::SetFXColor(const Color& color) {
    if (color == mFXColor)
        return;
    mFXColor = color;
    if (mbActiveInScene && mpScene != nullptr)
        mpScene->SetCameraFXColor(color);
}

void Camera::SetFXColorOpacity(float opacity) {
    if (!StoreIfChanged(mFXColorOpacity, opacity))
        return;
    if (mbActiveInScene && mpScene != nullptr)
        mpScene->SetCameraFXColorOpacity(opacity);
}

namespace {

// NaN goes to the lower bound.
float ClampSetting(float value, float low, float high) {
    // NaN needs its own test because comparisons with it are false, so min and max would hand it
    // through.
    return std::isnan(value) ? low : std::min(std::max(value, low), high);
}

}  // namespace

void Camera::SetFXRadialBlurIntensity(float value) {
    mFXRadialBlurIntensity = ClampSetting(value, 0.0f, 2.0f);
}

void Camera::SetFXRadialBlurInnerRadius(float value) {
    const float radius = ClampSetting(value, 0.0f, 1.0f);
    // A radius that would reach or pass the outer one is ignored, not clamped: with an outer
    // radius of 0.5, setting 0.7 leaves the inner radius as it was. To move both upwards, set the
    // outer one first.
    if (radius < mFXRadialBlurOuterRadius)
        mFXRadialBlurInnerRadius = radius;
}

void Camera::SetFXRadialBlurOuterRadius(float value) {
    const float radius = ClampSetting(value, 0.0f, 1.0f);
    if (radius > mFXRadialBlurInnerRadius)
        mFXRadialBlurOuterRadius = radius;
}

void Camera::SetFXRadialBlurTintIntensity(float value) {
    mFXRadialBlurTintIntensity = ClampSetting(value, 0.0f, 2.0f);
}

void Camera::SetFXRadialBlurScale(float value) {
    mFXRadialBlurScale = std::isnan(value) || value < 0.0f ? 0.0f : value;
}

// Clears the setting through the property set rather than in the member, so that the two do not
// drift apart; the key is bound to SetFXDelayMotionBlur, which updates the member.
void Camera::ClearDelayMotionBlur() {
    if (!mFXDelayMotionBlur || mpAgent == nullptr)
        return;
    if (PropertySet* props = mpAgent->GetAgentProperties())
        props->SetKeyValue(Symbol("FX Delay Motion Blur"), false);
}

// Looks only among the records of the camera's own scene, so an agent of another scene with that
// name is not found. A camera without agent or scene, or an unknown name, gives null.
Ptr<Agent> Camera::FindSceneAgent(const String& agentName) const {
    Scene* scene = mpAgent != nullptr ? mpAgent->GetScene() : nullptr;
    Scene::AgentInfo* info = scene != nullptr ? scene->FindAgentInfo(Symbol(agentName)) : nullptr;
    return info != nullptr ? info->mpAgent : Ptr<Agent>();
}

// A name that matches no agent leaves the override empty instead of keeping the former agent. The
// name is resolved once, when the key fires, so an agent added to the scene later is not picked up
// by itself.
void Camera::SetAudioListenerOverride(const String& agentName) {
    mpAudioListenerOverride = nullptr;
    mpAudioListenerOverride = FindSceneAgent(agentName);
}

void Camera::SetAudioPlayerOriginOverride(const String& agentName) {
    mpAudioPlayerOriginOverride = nullptr;
    mpAudioPlayerOriginOverride = FindSceneAgent(agentName);
}

// Far comes before near in each pair. All parameters are of one type, so a swapped pair compiles
// unnoticed, and all eight pointers are written without a test.
void Camera::GetDOFParams(float* pOutFar, float* pOutNear, float* pOutFarRamp, float* pOutNearRamp, float* pOutFarMax,
                          float* pOutNearMax, float* pOutDebug, float* pOutCoverageBoost) const {
    *pOutFar = mDOFFar;
    *pOutNear = mDOFNear;
    *pOutFarRamp = mDOFFarRamp;
    *pOutNearRamp = mDOFNearRamp;
    *pOutFarMax = mDOFFarMax;
    *pOutNearMax = mDOFNearMax;
    *pOutDebug = mDOFDebug;
    *pOutCoverageBoost = mDOFCoverageBoost;
}

// ---- The key callbacks ----

namespace {

using ReverbOverrideCallback =
    NamedTypeMethodCallback<Camera, HandleBase, kSoundReverbDefinitionHandleName>;

// Expands to one row: the key, a function that makes the callback for a given camera, and false
// for a key that is bound whether or not it has a value. The lambda captures nothing, so one
// constant table serves all cameras.
#define KV_CAMERA_KEY(key, setter) \
    {key, [](Camera* camera) { return MakeTypedMethodCallback(camera, &Camera::setter); }, false}

// Registration order; the radial-blur inner radius is tested against the outer radius that is
// current when it fires.
const Camera::KeyBinding kCameraKeys[] = {
    KV_CAMERA_KEY("Field of View", SetHFOV),
    KV_CAMERA_KEY("Field of View Scale", SetHFOVScale),
    KV_CAMERA_KEY("Aspect Ratio", SetAspectRatio),
    KV_CAMERA_KEY("Clip Plane - Near", SetNearClip),
    KV_CAMERA_KEY("Clip Plane - Far", SetFarClip),
    KV_CAMERA_KEY("Camera Push", SetPushed),
    KV_CAMERA_KEY("Cull Objects", SetCullObjects),
    KV_CAMERA_KEY("Exclude Agents", SetExcludeAgents),
    KV_CAMERA_KEY("Depth Of Field Enabled", SetDOFEnabled),
    KV_CAMERA_KEY("Use High Quality DOF", SetUseHQDOF),
    KV_CAMERA_KEY("Depth of Field - Near", SetDOFNear),
    KV_CAMERA_KEY("Depth of Field - Far", SetDOFFar),
    KV_CAMERA_KEY("Depth of Field Fall Off - Near", SetDOFNearRamp),
    KV_CAMERA_KEY("Depth of Field Fall Off - Far", SetDOFFarRamp),
    KV_CAMERA_KEY("Depth of Field Max - Near", SetDOFNearMax),
    KV_CAMERA_KEY("Depth of Field Max - Far", SetDOFFarMax),
    KV_CAMERA_KEY("Depth Of Field Debug", SetDOFDebug),
    KV_CAMERA_KEY("Depth Of Field Coverage Boost", SetDOFCoverageBoost),
    KV_CAMERA_KEY("Exposure", SetExposure),
    KV_CAMERA_KEY("FX Color Enabled", SetFXColorActive),
    KV_CAMERA_KEY("FX Color Tint", SetFXColor),
    KV_CAMERA_KEY("FX Color Opacity", SetFXColorOpacity),
    KV_CAMERA_KEY("FX Levels Enabled", SetFXLevelsActive),
    KV_CAMERA_KEY("FX Levels Black Point", SetFXLevelsBlack),
    KV_CAMERA_KEY("FX Levels White Point", SetFXLevelsWhite),
    KV_CAMERA_KEY("FX Levels Intensity", SetFXLevelsIntensity),
    KV_CAMERA_KEY("FX Radial Blur Enabled", SetFXRadialBlurActive),
    KV_CAMERA_KEY("FX Radial Blur Intensity", SetFXRadialBlurIntensity),
    KV_CAMERA_KEY("FX Radial Blur In Radius", SetFXRadialBlurInnerRadius),
    KV_CAMERA_KEY("FX Radial Blur Out Radius", SetFXRadialBlurOuterRadius),
    KV_CAMERA_KEY("FX Radial Blur Tint", SetFXRadialBlurTint),
    KV_CAMERA_KEY("FX Radial Blur Tint Intensity", SetFXRadialBlurTintIntensity),
    KV_CAMERA_KEY("FX Radial Blur Scale", SetFXRadialBlurScale),
    KV_CAMERA_KEY("FX Motion Blur Enabled", SetFXMotionBlurActive),
    KV_CAMERA_KEY("FX Motion Blur Intensity", SetFXMotionBlurIntensity),
    KV_CAMERA_KEY("FX Motion Blur Movement Threshold Enabled", SetFXMotionBlurMovementThresholdActive),
    KV_CAMERA_KEY("FX Motion Blur Movement Threshold", SetFXMotionBlurMovementThreshold),
    KV_CAMERA_KEY("FX Motion Blur Rotation Threshold Enabled", SetFXMotionBlurRotationThresholdActive),
    KV_CAMERA_KEY("FX Motion Blur Rotation Threshold", SetFXMotionBlurRotationThreshold),
    KV_CAMERA_KEY("FX Delay Motion Blur", SetFXDelayMotionBlur),
    KV_CAMERA_KEY("Audio Listener Override", SetAudioListenerOverride),
    KV_CAMERA_KEY("Audio Player Origin Override", SetAudioPlayerOriginOverride),
    {"Audio Reverb Override", [](Camera* camera) -> FunctionBase* { return new ReverbOverrideCallback(camera, &Camera::SetReverbOverride); }, true},
    KV_CAMERA_KEY("Audio Reverb Event Snapshot Override", SetReverbSnapshotOverride),
};

#undef KV_CAMERA_KEY

}  // namespace

// Hands out the constant table itself: it lives as long as the program and is not the caller's to
// free.
const Camera::KeyBinding* Camera::GetKeyBindings(int* pOutCount) {
    *pOutCount = static_cast<int>(sizeof(kCameraKeys) / sizeof(kCameraKeys[0]));
    return kCameraKeys;
}

// Binds each key of the table to its setter, then fires them so that the members take the set's
// values. Needs an agent. Without a property set the camera keeps the member values it had.
void Camera::InstallKeyCallbacks() {
    PropertySet* props = mpAgent->GetAgentProperties();
    if (props == nullptr)
        return;
    for (const KeyBinding& binding : kCameraKeys) {
        const Symbol key(binding.mpKey);
        // Skips a row marked this way when the set has no value for its key, so no callback is
        // added for it; a value written later does not bind it either.
        if (binding.mbOnlyWhenPresent && props->GetKeyValuePtr(key, true) == nullptr)
            continue;
        if (FunctionBase* callback = binding.mpMakeCallback(this))
            props->AddKeyCallback(key, callback);
    }
    // Fired once, after the loop, so that the whole table is registered before the first setter
    // runs.
    props->FireAllKeyCallbacks(this);
}

Ptr<Agent> Camera::GetAudioListenerOverride() const { return mpAudioListenerOverride; }
Ptr<Agent> Camera::GetAudioPlayerOriginOverride() const { return mpAudioPlayerOriginOverride; }

Camera::Camera() = default;
Camera::Camera(const Camera& other) = default;
