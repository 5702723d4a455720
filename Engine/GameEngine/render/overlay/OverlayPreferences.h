#pragma once
// The overlays the preferences name: "Loading Screen Overlay", shown while the engine loads,
// and "Save Overlay", shown while it saves. Both are empty until the preferences name one.
#include "app/prefs/GlobalPrefsObject.h"
#include "render/overlay/K3OverlayData.h"

class OverlayPreferences {
public:
    static constexpr int32_t kCategory = 0;

    static const Handle<K3OverlayData>& GetLoadingScreenOverlay();
    static const Handle<K3OverlayData>& GetSaveOverlay();
    // The two objects, in that order (0 and 1); null for other indices.
    static GlobalPrefsObject<Handle<K3OverlayData>>* GetObject(int32_t index);
};
