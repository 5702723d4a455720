#pragma once
// Chore: a timed sequence of animation, sound and property changes over agents (a resource of
// the chore system, extension "chore"). What animated values and handles need of it: its name,
// its length and a description that carries the type name and extension, so that handles to
// chores are stored, found and locked. The description lists no members yet, so a chore is
// never read or written through the meta system.
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/TypeDescription.h"

class Chore {
public:
    String mName;
    float mLength = 0.0f;
};

KV_META_CLASS_NAME(Chore)
KV_META_DECLARE_TYPE(Chore)
