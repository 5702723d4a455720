#pragma once
// The dialog module's defaults file, "module_dialog.prop": the classic dialog an agent names
// ("Dialog Resource", "Dialog Name", "Dialog Branch"). An agent that inherits it gains no
// module object; scripts and the dialog tool read the keys. A step of the writer of the module
// default files: a file the location already holds keeps its values and gains only the keys it
// lacks.
#include "core/base/Ptr.h"

class PropertySet;
class ResourceConcreteLocation;

// The three keys with their defaults, in this order: an empty `Handle<DialogResource>`,
// "default" and an empty branch name.
void BuildDialogModuleDefaults(PropertySet& set);
void WriteDialogModuleDefaults(Ptr<ResourceConcreteLocation>& location);
