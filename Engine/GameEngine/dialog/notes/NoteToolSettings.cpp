/*
 * Fills a temporary property set with the note tool's defaults and saves it to a location; the
 * writer takes its values from BuildNoteToolDefaults, so a changed default there reaches the
 * stored file's input as well.
 */
#include "dialog/notes/NoteToolSettings.h"

#include "app/prefs/PrefsSave.h"
#include "core/math/shapes/Rect.h"
#include "core/text/String.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

void BuildNoteToolDefaults(PropertySet& set) {
    set.SetKeyValue(Symbol("Note Current Category"), String());
    set.SetKeyValue(Symbol("Note Filter By Category"), false);
    set.SetKeyValue(Symbol("Note Editor Position"), Rect(100, 100, 600, 450));
}

void WriteNoteToolDefaults(Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    BuildNoteToolDefaults(set);
    SavePropertySetToLocation(location, String("tool_note.prop"), &set);
}
