#pragma once
// The dialog tool's settings: the defaults new classic dialog elements take from the
// preferences, stored as "tool_dialog.prop".
#include "core/base/Ptr.h"

class PropertySet;
class ResourceConcreteLocation;

// The six keys with their defaults, in this order: "Default Item Playback Mode" (0,
// sequential looping), "Default Branch Background Chore Persist Across Jumps", "Dialog -
// Postfix Solo Items", "Dialog - Postfix Text Items", "Cut/Paste Between Editors Warning On"
// (true each) and "Suppress post-localization edit warning" (false).
void BuildDialogToolDefaults(PropertySet& set);
// Writes them as "tool_dialog.prop" into `location`: merged into a stored file (saved only
// when that changed it), else written whole.
void WriteDialogToolDefaults(Ptr<ResourceConcreteLocation>& location);
