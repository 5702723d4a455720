#pragma once
// Where an agent hangs in the scene graph: the value of its key "Scene: Location Info". The
// attachment names an agent (empty for none) and optionally a joint of that agent's skeleton
// (empty, or a name that is no joint, stands for the agent's node); the transform is the
// agent's initial transform relative to what it hangs on.
//
// Stored layout, in member order: mAttachmentAgent (String), mAttachmentNode (Symbol),
// mInitialLocalTransform (Transform).
#include "core/MetaTypeName.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/Transform.h"
#include "meta/TypeDescription.h"

struct LocationInfo {
    String mAttachmentAgent;
    Symbol mAttachmentNode;
    Transform mInitialLocalTransform;
};

KV_META_STRUCT_NAME(LocationInfo)
KV_META_DECLARE_TYPE(LocationInfo)
