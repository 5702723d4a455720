#pragma once
// The dialog tool's settings: the defaults new classic dialog elements take from the
// preferences, stored as "tool_dialog.prop".
#include "core/base/Ptr.h"
#include "resource/handles/Handle.h"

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

// The dialog text tools' conflict settings ("apply conflict to all", "conflict action"): one
// set for the process, in memory only, made empty on the first request and kept until the
// engine shuts down.
// A handle on the set (anonymous); empty when no handle can be had (no object cache).
Handle<PropertySet> GetDialogConflictSettings();
// The set itself, made on first use like GetDialogConflictSettings.
PropertySet& GetDialogConflictSettingsSet();
// Removes every key and parent of the set when it exists.
void ClearDialogConflictSettings();
// Destroys the set when it exists; the next request makes a new empty one.
void DestroyDialogConflictSettings();
