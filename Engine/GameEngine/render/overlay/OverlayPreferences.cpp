/*
 * Keeps two global preference objects, each holding an overlay handle that is empty by default,
 * and hands out either their current values or the objects themselves.
 */
#include "render/overlay/OverlayPreferences.h"

namespace {

GlobalPrefsObject<Handle<K3OverlayData>> sLoadingScreenOverlay(OverlayPreferences::kCategory, "Loading Screen Overlay",
                                                               Handle<K3OverlayData>());
GlobalPrefsObject<Handle<K3OverlayData>> sSaveOverlay(OverlayPreferences::kCategory, "Save Overlay",
                                                      Handle<K3OverlayData>());

}  // namespace

const Handle<K3OverlayData>& OverlayPreferences::GetLoadingScreenOverlay() {
    return sLoadingScreenOverlay.Get();
}

const Handle<K3OverlayData>& OverlayPreferences::GetSaveOverlay() {
    return sSaveOverlay.Get();
}

// Gives the preference object rather than its handle, so one loop can run from index 0 until null.
GlobalPrefsObject<Handle<K3OverlayData>>* OverlayPreferences::GetObject(int32_t index) {
    return index == 0 ? &sLoadingScreenOverlay : index == 1 ? &sSaveOverlay : nullptr;
}
