/*
 * Builds and saves the dialog tool's default preferences, and manages the conflict settings set
 * shared by the whole process. Requests go through one static slot: the first makes the set,
 * clearing empties it in place, and destroying frees it and resets the slot.
 */
#include "dialog/classic/DialogToolSettings.h"

#include "app/prefs/PrefsSave.h"
#include "dialog/classic/DialogItem.h"
#include "core/text/String.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// Returned by reference, so creation and destruction change the same stored pointer.
PropertySet*& DialogConflictSettingsSlot() {
    static PropertySet* sSet = nullptr;
    return sSet;
}

}  // namespace

void BuildDialogToolDefaults(PropertySet& set) {
    set.SetKeyValue(Symbol("Default Item Playback Mode"), DialogItem::EnumPlaybackMode{});
    set.SetKeyValue(Symbol("Default Branch Background Chore Persist Across Jumps"), true);
    set.SetKeyValue(Symbol("Dialog - Postfix Solo Items"), true);
    set.SetKeyValue(Symbol("Dialog - Postfix Text Items"), true);
    set.SetKeyValue(Symbol("Cut/Paste Between Editors Warning On"), true);
    set.SetKeyValue(Symbol("Suppress post-localization edit warning"), false);
}

void WriteDialogToolDefaults(Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    BuildDialogToolDefaults(set);
    SavePropertySetToLocation(location, String("tool_dialog.prop"), &set);
}

PropertySet& GetDialogConflictSettingsSet() {
    PropertySet*& set = DialogConflictSettingsSlot();
    if (set == nullptr)
        set = new PropertySet();
    return *set;
}

Handle<PropertySet> GetDialogConflictSettings() { return GetDialogConflictSettingsSet().GetHandle(); }

void ClearDialogConflictSettings() {
    // Reads the slot directly, so clearing before any request does not create a set.
    if (PropertySet* set = DialogConflictSettingsSlot())
        set->Clear(0);
}

void DestroyDialogConflictSettings() {
    PropertySet*& set = DialogConflictSettingsSlot();
    delete set;
    // Without this reset the next request would return the deleted set.
    set = nullptr;
}
