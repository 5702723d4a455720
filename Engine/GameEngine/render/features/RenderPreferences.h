#pragma once
// The ten global render preferences, bound to keys of the user's preferences (category 3).
// Each getter returns the current value; some changes ask the scenes to refresh what they
// render (through RenderFeatures::RequestRefresh).
#include <cstdint>

class GlobalPrefsObjectBase;

class RenderPreferences {
public:
    static constexpr int32_t kCategory = 3;

    static bool GetEnableBrushOutline();        // "Enable Brush Outline", false
    static int32_t GetFeatureLevel();           // "Render - Feature Level", 0
    static bool GetForceLoadFullTextures();     // "Force Load Full Textures", false
    static bool GetLegacyLightLimits();         // "Legacy Light Limits", true
    static bool GetLegacyUseDefaultLightingGroup();  // "Legacy Use Default Lighting Group", true
    static bool GetTextLeadingFix();            // "Text Leading Fix", false
    static bool GetUseLegacyDOF();              // "Use Legacy DOF", true
    static float GetLevelBlackPoint();          // "Render - Level Black Point", 0
    static float GetLevelIntensity();           // "Render - Level Intensity", 1
    static float GetLevelWhitePoint();          // "Render - Level White Point", 1

    // The preference objects, in the order above (for tests and the preference lists).
    static GlobalPrefsObjectBase* GetObject(int32_t index);
    static constexpr int32_t kCount = 10;

    // Refresh masks and what the neighbours refresh, asked for when a value changes.
    static constexpr int32_t kRefreshAll = 511;
    static constexpr int32_t kRefreshLights = 72;
    // A light-instance refresh (3) and a text refresh ask through RenderFeatures too, with
    // these values.
    static constexpr int32_t kRefreshLightInstances = -3;
    static constexpr int32_t kRefreshText = -4;
};
