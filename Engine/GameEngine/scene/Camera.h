#pragma once
// A camera of a scene. This file holds what the meta system reaches of it; the camera's
// behaviour joins it here.
//
// Stored layout, in member order (the serialised order: the depth-of-field members come before
// the effect members, although the object holds the effect fields first): mpAgent (never
// written), mHFOV, mHFOVScale, mNearClip, mFarClip, mDOFNear, mDOFFar, mDOFNearRamp,
// mDOFFarRamp, mDOFNearMax, mDOFFarMax, mDOFDebug, mDOFCoverageBoost (float), mbDOFEnabled,
// mUseHQDOF, mFXColorActive (bool), mFXColor (Color), mFXColorOpacity (float),
// mFXLevelsActive (bool), mFXLevelsBlack, mFXLevelsWhite, mFXLevelsIntensity (float),
// mFXRadialBlurActive (bool), mFXRadialBlurInnerRadius, mFXRadialBlurOuterRadius,
// mFXRadialBlurIntensity (float), mFXRadialBlurTint (Color), mFXRadialBlurTintIntensity,
// mFXRadialBlurScale (float). Every meta operation of a camera is the default.
//
// EnumTonemapType: the enum wrapper of the tone-map kind, "eTonemapType_Default" 1 and
// "eTonemapType_Filmic" 2 (meta/EnumBase.h).
#include <cstdint>

#include "core/Color.h"
#include "core/Matrix4.h"
#include "core/Vector3.h"
#include "core/Vector4.h"
#include "core/Ptr.h"
#include "core/SoundEventName.h"
#include "meta/EnumBase.h"
#include "scene/Node.h"
#include "resource/Handle.h"

class Agent;
class PropertySet;
struct SoundReverbDefinition;

class Camera {
public:
    Camera() = default;
    // Leaves the camera list and drops its node listening.
    virtual ~Camera();

    // Binds the camera to an agent: follows its node, joins the camera list, all caches stale.
    void AttachToAgent(Agent* agent);
    Agent* GetAgent() const { return mpAgent.Get(); }
    // The agent's node moved: the world, view and frustum are stale.
    void OnNodeChanged();
    // Every attached camera's projection and frustum are stale (the game view changed size).
    static void InvalidateAllProjections();
    static int GetCameraListCount();

    // The camera module's attach routine: an agent whose property set inherits `moduleSet`
    // ("module_camera.prop") gets a camera in its node's object data (empty name).
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);

    // World-space frustum planes (a, b, c, d), inside where a x + b y + c z + d >= 0.
    enum FrustumPlane { eNear, eLeft, eRight, eTop, eBottom, eFar, eFrustumPlaneCount };

    // Placement by whole matrices (render cameras).
    void SetWorldMatrix(const Matrix4& world);
    void SetViewMatrix(const Matrix4& view);
    void SetProjectionMatrix(const Matrix4& projection);
    void SetOrthographic(float left, float right, float top, float bottom, float nearClip, float farClip);
    void StorePreviousWorldMatrix() { mPrevWorldMatrix = mWorldMatrix; }
    // Marks the projection and frustum stale (the game view changed size).
    void InvalidateProjection();

    // Field of view and clip settings; a value equal to the stored one or NaN is ignored.
    void SetHFOV(float hfov);
    void SetHFOVScale(float scale);
    void SetAspectRatio(float aspect);
    void SetNearClip(float nearClip);
    void SetFarClip(float farClip);

    // Matrices and planes, rebuilt lazily behind their dirty flags.
    void UpdateWorldMatrix();
    const Matrix4& GetWorldMatrix();
    Vector3 GetWorldForward();
    Vector3 GetWorldUp();
    const Matrix4& GetViewMatrix();
    Matrix4 GetPrevViewMatrix() const;
    Matrix4 GetViewRotationMatrix();
    const Matrix4& GetProjectionMatrix();
    const Vector4* GetFrustumPlanes();
    bool IsPointVisible(const Vector3& point);
    float GetDepthForDistance(float distance);

    // Game-view mapping of an agent camera (the zero vector without an agent): x runs 0 to 1
    // left to right, y top to bottom, z is the depth along the view (positive in front).
    Vector3 WorldPosToLogicalScreenPos(const Vector3& world) const;
    Vector3 LogicalScreenPosToWorldPos(float x, float y, float depth) const;

    // Vertical angle in radians, aspect ratio (the game view's when none is set), and both
    // angles (the horizontal one is the vertical one stretched by the aspect ratio).
    float GetVerticalFOV() const;
    float GetAspectRatio() const;
    void GetFieldOfView(float* pHorizontal, float* pVertical) const;
    float GetFocalLength() const { return mFocalLength; }
    bool IsOrthographic() const { return mbOrthographic; }

    // The projection for these clip distances (the clip members when they are equal or NaN).
    Matrix4 BuildProjection(float nearClip, float farClip) const;

    // What this camera overrides of its scene's sound while it is the active camera (copies).
    Ptr<Agent> GetAudioListenerOverride() const { return mpAudioListenerOverride; }
    Ptr<Agent> GetAudioPlayerOriginOverride() const { return mpAudioPlayerOriginOverride; }
    Handle<SoundReverbDefinition> GetReverbOverride() const { return mhAudioReverbOverride; }
    SoundEventName<1> GetReverbSnapshotOverride() const { return mAudioReverbSnapshotOverride; }

    Ptr<Agent> mpAgent;
    bool mbCullObjects = false;
    Vector4 mFrustumPlanes[eFrustumPlaneCount] = {};
    Matrix4 mWorldMatrix;
    Matrix4 mPrevWorldMatrix;
    Matrix4 mViewMatrix;
    Matrix4 mProjectionMatrix;
    bool mbWorldMatrixDirty = false;
    bool mbFrustumDirty = true;
    bool mbViewMatrixDirty = true;
    bool mbProjectionDirty = true;
    float mAspectRatio = 0.0f;
    float mHFOV = -1.0f;
    float mHFOVScale = 1.0f;
    float mFocalLength = 0.0f;
    float mNearClip = -1.0f;
    float mFarClip = -1.0f;
    bool mbOrthographic = false;
    float mOrthoLeft = 0.0f;
    float mOrthoRight = 1.0f;
    float mOrthoBottom = 0.0f;
    float mOrthoTop = 1.0f;
    float mOrthoNear = 0.0f;
    float mOrthoFar = 1.0f;
    Color mFXColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    bool mFXColorActive = false;
    float mFXColorOpacity = 0.0f;
    bool mFXLevelsActive = false;
    float mFXLevelsBlack = 0.0f;
    float mFXLevelsWhite = 0.0f;
    float mFXLevelsIntensity = 0.0f;
    bool mFXRadialBlurActive = false;
    float mFXRadialBlurInnerRadius = 0.0f;
    float mFXRadialBlurOuterRadius = 1.0f;
    float mFXRadialBlurIntensity = 0.0f;
    Color mFXRadialBlurTint = Color(0.0f, 0.0f, 0.0f, 1.0f);
    float mFXRadialBlurTintIntensity = 0.0f;
    float mFXRadialBlurScale = 0.0f;
    float mDOFNear = 2.0f;
    float mDOFFar = 4.0f;
    float mDOFNearRamp = 1.0f;
    float mDOFFarRamp = 4.0f;
    float mDOFNearMax = 1.0f;
    float mDOFFarMax = 1.0f;
    float mDOFDebug = 0.0f;
    float mDOFCoverageBoost = 0.0f;
    bool mbDOFEnabled = false;
    bool mUseHQDOF = true;
    Ptr<Agent> mpAudioListenerOverride;
    Ptr<Agent> mpAudioPlayerOriginOverride;
    Handle<SoundReverbDefinition> mhAudioReverbOverride;
    SoundEventName<1> mAudioReverbSnapshotOverride;

private:
    // The camera's own link to its agent's node and to the camera list. A copy of a camera
    // starts fresh: it listens to no node and is in no list.
    class NodeLink : public NodeListener {
    public:
        explicit NodeLink(Camera* camera) : mpCamera(camera) {}
        // The copy's owner is set when it is attached.
        NodeLink(const NodeLink&) : NodeListener(), mpCamera(nullptr) {}
        NodeLink& operator=(const NodeLink&) { return *this; }
        void NodeInvalidated(Node* /*source*/) override { mpCamera->OnNodeChanged(); }

        Camera* mpCamera;
        bool mbListed = false;
    };

    NodeLink mNodeLink{this};

    // A field-of-view or clip member changed: keep the focal length, mark what depends on it.
    void OnFieldOfViewChanged();
    void MarkProjectionDirty();
};

class EnumTonemapType : public EnumBase {
public:
    enum : int32_t { eTonemapType_Default = 1, eTonemapType_Filmic = 2 };
    int32_t mVal = eTonemapType_Default;
};

KV_META_CLASS_NAME(Camera)
KV_META_CLASS_NAME(EnumTonemapType)
KV_META_DECLARE_TYPE(Camera)
KV_META_DECLARE_TYPE(EnumTonemapType)
