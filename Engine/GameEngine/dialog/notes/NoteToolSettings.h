#pragma once
// The note tool's settings: the defaults the note editor starts from, stored as
// "tool_note.prop".
#include "core/base/Ptr.h"

class PropertySet;
class ResourceConcreteLocation;

// The three keys with their defaults, in this order: "Note Current Category" (empty),
// "Note Filter By Category" (false) and "Note Editor Position" (a Rect from 100, 100 to
// 600, 450).
void BuildNoteToolDefaults(PropertySet& set);
// Writes them as "tool_note.prop" into `location`: merged into a stored file (saved only when
// that changed it), else written whole.
void WriteNoteToolDefaults(Ptr<ResourceConcreteLocation>& location);
