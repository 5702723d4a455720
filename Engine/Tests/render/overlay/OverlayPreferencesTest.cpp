/*
 * Binds the overlay preferences to a property set, releases them and binds them again, checking
 * that each follows its key and is not registered twice. The preference objects are static and
 * outlive the set, so values have to be given back or reset before the test ends.
 */
#include <gtest/gtest.h>

#include "render/features/RenderPreferences.h"
#include "render/overlay/OverlayPreferences.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"

namespace overlay_preferences_test {

// After a restart (everything released, then bound again) each object is bound exactly once:
// a change of its key runs one callback, and reaches the value at once.
TEST(OverlayPreferences, BindOnceAgainAfterARestart) {
    Meta_RegisterResourceOperations();
    ASSERT_TRUE(HandleObjectCache::Create());
    EXPECT_EQ(OverlayPreferences::GetObject(0)->GetKey(), Symbol("Loading Screen Overlay"));
    EXPECT_EQ(OverlayPreferences::GetObject(1)->GetKey(), Symbol("Save Overlay"));
    EXPECT_EQ(OverlayPreferences::GetObject(0)->GetCategory(), 0);
    // Before any binding the handle is null, the default that a release must return to.
    EXPECT_EQ(OverlayPreferences::GetLoadingScreenOverlay().GetHandleObjectInfo(), nullptr);

    Handle<K3OverlayData> loading, saving;
    loading.SetObject(Symbol("loading.overlay"));
    saving.SetObject(Symbol("saving.overlay"));
    {
        PropertySet prefs;
        prefs.SetKeyValue(Symbol("Loading Screen Overlay"), loading);
        prefs.SetKeyValue(Symbol("Save Overlay"), int32_t(3));  // another type: left at its default
        GlobalPrefsObjectBase::BindAll(prefs);
        EXPECT_EQ(OverlayPreferences::GetLoadingScreenOverlay(), loading);
        EXPECT_EQ(OverlayPreferences::GetSaveOverlay().GetHandleObjectInfo(), nullptr);
        GlobalPrefsObjectBase::ReleaseAll(prefs);
        EXPECT_EQ(OverlayPreferences::GetLoadingScreenOverlay().GetHandleObjectInfo(), nullptr)
            << "released, the handle gives its reference back";
        GlobalPrefsObjectBase::BindAll(prefs);
        EXPECT_EQ(OverlayPreferences::GetLoadingScreenOverlay(), loading);

        // The third key belongs to the render preferences and holds a bool, which shows that
        // binding and releasing cover more than the overlay objects.
        const struct {
            const char* mpKey;
            bool mbOverlay;
        } keys[] = {{"Loading Screen Overlay", true}, {"Save Overlay", true}, {"Text Leading Fix", false}};
        for (const auto& k : keys) {
            if (k.mbOverlay)
                prefs.SetKeyValue(Symbol(k.mpKey), saving);
            else
                prefs.SetKeyValue(Symbol(k.mpKey), true);
            // The flush returns the number of callbacks run; one left over from the first binding
            // would make it 2.
            EXPECT_EQ(prefs.FlushCallbacks(false), 1) << k.mpKey;
        }
        // The key held an int32 when bound, yet the object takes the overlay as soon as the key
        // changes to one.
        EXPECT_EQ(OverlayPreferences::GetSaveOverlay(), saving);
        EXPECT_EQ(OverlayPreferences::GetLoadingScreenOverlay(), saving);
        EXPECT_TRUE(RenderPreferences::GetTextLeadingFix());
        GlobalPrefsObjectBase::ReleaseAll(prefs);
    }
    // Clears the bool by hand for later tests. The static_cast checks nothing, so this index must
    // stay that of a bool preference.
    static_cast<GlobalPrefsObject<bool>*>(RenderPreferences::GetObject(5))->Set(false);
    HandleObjectCache::Destroy();
}

}  // namespace overlay_preferences_test
