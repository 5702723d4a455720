/*
 * Keeps ten preferences as global objects built with a category, a key, a default value and, for
 * four of them, a function that asks RenderFeatures for a refresh. The getters read the object
 * directly, so the refresh functions need not pass the new value on. GetObject gives access to the
 * same objects by index. Six preferences have no refresh function, so nothing here reacts when one
 * of them changes.
 */
#include "render/features/RenderPreferences.h"

#include "app/prefs/GlobalPrefsObject.h"
#include "render/features/RenderFeatures.h"

namespace renderpreferences {

// The parameter only fits the type of the preference the function is attached to, int32_t here and
// bool for the three below; the value itself is not read.
void RefreshAll(int32_t*) { RenderFeatures::RequestRefresh(RenderPreferences::kRefreshAll); }
void RefreshLights(bool*) { RenderFeatures::RequestRefresh(RenderPreferences::kRefreshLights); }
void RefreshLightInstances(bool*) { RenderFeatures::RequestRefresh(RenderPreferences::kRefreshLightInstances); }
void RefreshText(bool*) { RenderFeatures::RequestRefresh(RenderPreferences::kRefreshText); }

constexpr int32_t kCat = RenderPreferences::kCategory;
GlobalPrefsObject<bool> sEnableBrushOutline(kCat, "Enable Brush Outline", false);
GlobalPrefsObject<int32_t> sFeatureLevel(kCat, "Render - Feature Level", 0, RefreshAll);
GlobalPrefsObject<bool> sForceLoadFullTextures(kCat, "Force Load Full Textures", false);
GlobalPrefsObject<bool> sLegacyLightLimits(kCat, "Legacy Light Limits", true, RefreshLights);
GlobalPrefsObject<bool> sLegacyUseDefaultLightingGroup(kCat, "Legacy Use Default Lighting Group", true, RefreshLightInstances);
GlobalPrefsObject<bool> sTextLeadingFix(kCat, "Text Leading Fix", false, RefreshText);
GlobalPrefsObject<bool> sUseLegacyDOF(kCat, "Use Legacy DOF", true);
GlobalPrefsObject<float> sLevelBlackPoint(kCat, "Render - Level Black Point", 0.0f);
GlobalPrefsObject<float> sLevelIntensity(kCat, "Render - Level Intensity", 1.0f);
GlobalPrefsObject<float> sLevelWhitePoint(kCat, "Render - Level White Point", 1.0f);

}  // namespace renderpreferences

bool RenderPreferences::GetEnableBrushOutline() { return renderpreferences::sEnableBrushOutline.Get(); }
int32_t RenderPreferences::GetFeatureLevel() { return renderpreferences::sFeatureLevel.Get(); }
bool RenderPreferences::GetForceLoadFullTextures() { return renderpreferences::sForceLoadFullTextures.Get(); }
bool RenderPreferences::GetLegacyLightLimits() { return renderpreferences::sLegacyLightLimits.Get(); }
bool RenderPreferences::GetLegacyUseDefaultLightingGroup() { return renderpreferences::sLegacyUseDefaultLightingGroup.Get(); }
bool RenderPreferences::GetTextLeadingFix() { return renderpreferences::sTextLeadingFix.Get(); }
bool RenderPreferences::GetUseLegacyDOF() { return renderpreferences::sUseLegacyDOF.Get(); }
float RenderPreferences::GetLevelBlackPoint() { return renderpreferences::sLevelBlackPoint.Get(); }
float RenderPreferences::GetLevelIntensity() { return renderpreferences::sLevelIntensity.Get(); }
float RenderPreferences::GetLevelWhitePoint() { return renderpreferences::sLevelWhitePoint.Get(); }

// The array order is the order of the getters in the header, and callers address preferences by
// that position: index 1 is the feature level, while -1 and 10 give null. The pointers stay valid
// after the local array is gone, since they point to global objects.
GlobalPrefsObjectBase* RenderPreferences::GetObject(int32_t index) {
    using namespace renderpreferences;
    // A preference added here needs kCount raised with it: too many entries do not compile, and
    // too few leave null entries at the end.
    GlobalPrefsObjectBase* objects[kCount] = {&sEnableBrushOutline, &sFeatureLevel,    &sForceLoadFullTextures,
                                              &sLegacyLightLimits,  &sLegacyUseDefaultLightingGroup,
                                              &sTextLeadingFix,     &sUseLegacyDOF,    &sLevelBlackPoint,
                                              &sLevelIntensity,     &sLevelWhitePoint};
    return (index >= 0 && index < kCount) ? objects[index] : nullptr;
}
