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
#include "core/Ptr.h"
#include "meta/EnumBase.h"
#include "resource/Handle.h"

class Agent;
class PropertySet;

class Camera {
public:
    virtual ~Camera() = default;

    // The camera module's attach routine: an agent whose property set inherits `moduleSet`
    // ("module_camera.prop") gets a camera in its node's object data (empty name).
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);

    Ptr<Agent> mpAgent;
    float mHFOV = 0.0f;
    float mHFOVScale = 1.0f;
    float mNearClip = 0.0f;
    float mFarClip = 0.0f;
    bool mFXColorActive = false;
    Color mFXColor;
    float mFXColorOpacity = 0.0f;
    bool mFXLevelsActive = false;
    float mFXLevelsBlack = 0.0f;
    float mFXLevelsWhite = 0.0f;
    float mFXLevelsIntensity = 0.0f;
    bool mFXRadialBlurActive = false;
    float mFXRadialBlurInnerRadius = 0.0f;
    float mFXRadialBlurOuterRadius = 0.0f;
    float mFXRadialBlurIntensity = 0.0f;
    Color mFXRadialBlurTint;
    float mFXRadialBlurTintIntensity = 0.0f;
    float mFXRadialBlurScale = 0.0f;
    float mDOFNear = 0.0f;
    float mDOFFar = 0.0f;
    float mDOFNearRamp = 0.0f;
    float mDOFFarRamp = 0.0f;
    float mDOFNearMax = 0.0f;
    float mDOFFarMax = 0.0f;
    float mDOFDebug = 0.0f;
    float mDOFCoverageBoost = 0.0f;
    bool mbDOFEnabled = false;
    bool mUseHQDOF = false;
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
