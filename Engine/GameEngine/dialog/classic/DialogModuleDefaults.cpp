/*
 * Fills a property set with the default values of the classic dialog keys and saves it under the
 * module's file name at the given location.
 */
#include "dialog/classic/DialogModuleDefaults.h"

#include "app/prefs/PrefsSave.h"
#include "core/text/TextConstants.h"
#include "dialog/classic/DialogResource.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

void BuildDialogModuleDefaults(PropertySet& set) {
    set.SetKeyValue(Symbol("Dialog Resource"), Handle<DialogResource>());
    set.SetKeyValue(Symbol("Dialog Name"), String("default"));
    set.SetKeyValue(Symbol("Dialog Branch"), String());
}

void WriteDialogModuleDefaults(Ptr<ResourceConcreteLocation>& location) {
    // Starts empty, so just the three default keys reach the save.
    PropertySet defaults;
    BuildDialogModuleDefaults(defaults);
    SavePropertySetToLocation(location, kModuleDialogProp, &defaults);
}
