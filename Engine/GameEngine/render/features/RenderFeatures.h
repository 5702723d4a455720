#pragma once
// The renderer's technique level (0 richest to 3) and the fourteen named render features each
// level enables (normal maps, shadows, depth of field ...), which can also be switched off at
// run time by scripts or preferences. Every renderer part asks IsEnabled before it builds a
// pass or picks a shader variant. One object, made at renderer start-up (after the device
// exists) and deleted at shutdown; without it every query gives its "absent" answer. Read
// from the main and render threads without locks; written only from the main thread.
#include <cstdint>

#include "core/text/Symbol.h"

enum RenderFeature : int32_t {
    eRenderFeature_NormalMap = 0,
    eRenderFeature_Shadows,
    eRenderFeature_ShadowsHQ,
    eRenderFeature_DOF,
    eRenderFeature_Glow,
    eRenderFeature_MotionBlur,
    eRenderFeature_Brush,
    eRenderFeature_LowResAlpha,
    eRenderFeature_LinearDepth,
    eRenderFeature_ShadowLinearDepth,
    eRenderFeature_ParticleLinearDepth,
    eRenderFeature_FinalResolve,
    eRenderFeature_BakeLit,
    eRenderFeature_NPRLines,
    eRenderFeature_Count
};

class RenderFeatures {
public:
    static constexpr int32_t kLevelClassCount = 15;
    // The level class of this platform (the desktop platform's number).
    static constexpr int32_t kPlatformLevelClass = 2;

    // Makes the object (once): level masks from the renderer capability set, "shadowshq"
    // disabled, and the lowest level the platform allows as the technique level.
    static void Create();
    static void Destroy();
    static bool Exists();

    // Feature `n` is in the current level and not switched off. False without the object.
    static bool IsEnabled(int32_t feature);
    // Feature `n` is in the current level, switched off or not.
    static bool IsInLevel(int32_t feature);
    static bool ShadowsEnabled() { return IsEnabled(eRenderFeature_Shadows); }
    // Switches a feature on or off; when that changes anything, every scene refreshes its
    // render objects (mask 511).
    static void SetEnabled(int32_t feature, bool enabled);
    // The feature named `name`, or -1.
    static int32_t Find(const Symbol& name);
    static Symbol GetName(int32_t feature);

    static int32_t GetTechniqueLevel();
    // Stores a new level and rebuilds the post-effect graph for it; the same level does nothing.
    static void SetTechniqueLevel(int32_t level);
    // The allowed technique levels (bit i: level i) of a level class; -1: this platform's.
    static uint32_t GetAllowedLevels(int32_t levelClass = -1);
    static uint32_t GetLevelMask(int32_t level);
    // Level 0 on a platform with capability bit 7.
    static bool UsesLevelZeroPath();

    // Render scale (clears the target height) or a target height (scale 1).
    static void SetRenderScale(float scale);
    static void SetRenderHeight(int32_t height);
    // The scale, or with a target height min(height / game view height, 1). 1 without the object.
    static float GetRenderScale();
    // The target height, 0 while a plain scale is set (or without the object).
    static int32_t GetRenderHeight();
    static bool IsScaled();

    // What the renderer's neighbours do when a feature or preference asks for a refresh:
    // every scene marks its render objects with the mask. Installed by the scene side.
    using RefreshHandler = void (*)(int32_t mask);
    static void SetRefreshHandler(RefreshHandler handler);
    static void RequestRefresh(int32_t mask);
    // Called with the new level whenever the post-effect graph must be built for it.
    using LevelHandler = void (*)(int32_t level);
    static void SetLevelHandler(LevelHandler handler);

private:
    uint32_t mLevelMasks[4] = {};
    uint32_t mDisabled = 0;
    Symbol mNames[eRenderFeature_Count];
    int32_t mTechniqueLevel = -1;
    float mRenderScale = 1.0f;
    int32_t mTargetHeight = 0;
    uint32_t mAllowedLevels[kLevelClassCount] = {};
};
